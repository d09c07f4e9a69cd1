/*
 * Keeps the career's progress on top of the text database, whose tables hold one case, mission,
 * car, track or location per column. LoadCaseRecords builds sorted case records from those tables,
 * and ResetProgress puts them at their start. Release states live in the database cells
 * themselves: ReleaseRows writes them and the Is...Released methods read them back. The day and
 * clock are worked out from the progress in the records, so UpdateClock has to follow a change
 * there. The location list and the available cars are likewise derived, and are rebuilt from the
 * records, the releases and the current location.
 */
#include "frontend/missions_cases_data.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frontend/game_options.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"

namespace bm {

namespace {

// These are row numbers. The id of the case, car, track or location is the column, so a lookup
// reads Cell(table, row, id).
constexpr int32_t kCaseCountedRow = 1;
constexpr int32_t kCaseOrderRow = 3;
constexpr int32_t kCaseReleasedRow = 4;
constexpr int32_t kCaseMainRow = 5;
constexpr int32_t kCaseDayRow = 6;
constexpr int32_t kCaseConditionRow = 14;
constexpr int32_t kCaseScenarioRow = 15;
constexpr int32_t kCaseLocationRow = 20;
constexpr int32_t kCaseCarsRow = 24;
constexpr int32_t kCarReleasedRow = 5;
constexpr int32_t kCarConditionRow = 6;
constexpr int32_t kTrackReleasedRow = 6;
constexpr int32_t kTrackConditionRow = 14;
constexpr int32_t kLocationShownRow = 1;
constexpr int32_t kLocationScenarioRow = 2;
constexpr int32_t kLocationRouteRow = 3;
constexpr int32_t kLocationReleasedRow = 6;
constexpr int32_t kLocationConditionRow = 14;
constexpr int32_t kLocationMarkerRow = 27;
constexpr int32_t kLocationCollectableRow = 28;
constexpr int32_t kScenarioNameRow = 2;
// Has two uses in ReleaseRows: inside a condition list it ends the reading of that list, and as
// the case id it releases each entry it reaches.
constexpr int32_t kConditionAnyCase = 999;

// The columns of a row: its cell count (column 0 holds the row's name).
int32_t RowColumns(const TextDatabase& db, int32_t table, int32_t row) {
    // The count includes column 0, so loops over ids run from 1 to below this value.
    return db.GetTable(table).GetRow(row).CellCount();
}

// Parses "n,n,n": decimal numbers separated by single commas. False for
// anything else, the empty text included.
bool ParseNumberList(const char* text, std::vector<int32_t>& out) {
    out.clear();
    const char* p = text;
    if (*p == '\0') return false;
    for (;;) {
        if (*p < '0' || *p > '9') return false;
        int64_t value = 0;
        while (*p >= '0' && *p <= '9') {
            // Capped after each digit in 64 bits, so a long run of digits ends at INT32_MAX
            // instead of overflowing.
            value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
            ++p;
        }
        out.push_back(static_cast<int32_t>(value));
        if (*p == '\0') return true;
        if (*p != ',') return false;
        // After a comma the loop starts again by demanding a digit, which is why "1," and "1,,2"
        // are rejected.
        ++p;
    }
}

}  // namespace

// The last two digits are hundredths of an hour and are rounded up to the next quarter: 1425 gives
// 14:15, 1460 gives 14:45 and 1480 gives 15:00. The hour does not wrap, so 2380 is shown as 24:00.
void FormatDayTime(int32_t time, char* text, size_t size) {
    if (text == nullptr || size == 0) return;
    uint32_t hours = static_cast<uint32_t>(time) / 100;
    const uint32_t hundredths = static_cast<uint32_t>(time) % 100;
    uint32_t minutes = 0;
    if (hundredths == 0)
        minutes = 0;
    else if (hundredths <= 25)
        minutes = 15;
    else if (hundredths <= 50)
        minutes = 30;
    else if (hundredths <= 75)
        minutes = 45;
    else
        ++hours;
    std::snprintf(text, size, "%u:%02u", hours, minutes);
}

MissionsCasesData::MissionsCasesData(TextDatabase& database, GameOptions* options)
    : database_(&database), options_(options) {
    // Both clock values are provisional; Reset reaches ResetProgress, which sets them again from
    // the loaded cases.
    TimeOfDay = ClockStart;
    TimeStep = (ClockEnd - ClockStart) / 10;
    Reset();
}

int32_t MissionsCasesData::Cell(int32_t table, int32_t row, int32_t column) const {
    return database_->GetCell(table, row, column).GetInt();
}

void MissionsCasesData::Reset() {
    Cases.clear();
    Locations.clear();
    CurrentCaseIndex = 0;
    StartCarIndex = -1;
    CurrentLocation = 1;
    std::snprintf(ScenarioName, sizeof ScenarioName, "%s", "undefined");
    CaseMarker = -1;
    MadCopFlag = 0;
    // Reads the records anew and resets their progress, the releases and the clock along with
    // them.
    LoadCaseRecords();
    // With true this only sizes the car flags to the car table and clears them.
    CollectCaseCars(true);
}

// Makes one record for each case column, so the ids run from 1 without gaps; MarkCaseLocations
// counts on that. The final sort breaks the link between id and index, which is why lookups by id
// go through FindCaseIndex.
void MissionsCasesData::LoadCaseRecords() {
    const TextDatabase& db = *database_;
    const int32_t caseColumns = RowColumns(db, kCareerCaseTable, kCaseCountedRow);
    const int32_t missionColumns = RowColumns(db, kCareerMissionTable, kMissionCaseRow);
    Cases.clear();
    CountedCases = 0;
    for (int32_t c = 1; c < caseColumns; ++c) {
        CaseRecord record;
        record.Id = c;
        record.Order = Cell(kCareerCaseTable, kCaseOrderRow, c);
        record.Counted = Cell(kCareerCaseTable, kCaseCountedRow, c) > 0 ? 1 : 0;
        record.Day = static_cast<uint16_t>(Cell(kCareerCaseTable, kCaseDayRow, c));
        // The row is read inverted: 0 marks a main case.
        record.MainCase = Cell(kCareerCaseTable, kCaseMainRow, c) == 0 ? 1 : 0;
        record.CarFilter.Parse(CellTextOrEmpty(db.GetCell(kCareerCaseTable, kCaseCarsRow, c)));
        std::vector<std::pair<int32_t, int32_t>> missions;  // {order, column}
        for (int32_t m = 1; m < missionColumns; ++m)
            if (Cell(kCareerMissionTable, kMissionCaseRow, m) == c)
                missions.emplace_back(Cell(kCareerMissionTable, kMissionOrderRow, m), m);
        // Missions with the same order value stay in column order. The place in this sorted list
        // becomes the Ordinal, which is the value CurrentMission holds.
        std::stable_sort(missions.begin(), missions.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < missions.size(); ++i)
            record.Missions.push_back({missions[i].second, static_cast<int32_t>(i)});
        // A case without missions is kept as a record but leaves the count, so it has no part in
        // GetDonePercent or CountOpenCases.
        if (record.Missions.empty()) record.Counted = 0;
        if (record.Counted != 0) ++CountedCases;
        Cases.push_back(std::move(record));
    }
    // Counted cases come first, by day, then order, then id. UpdateClock walks the list in this
    // order to find the first open main case. The id as last key makes the result unambiguous.
    std::stable_sort(Cases.begin(), Cases.end(), [](const CaseRecord& a, const CaseRecord& b) {
        if (a.Counted != b.Counted) return a.Counted > b.Counted;
        if (a.Day != b.Day) return a.Day < b.Day;
        if (a.Order != b.Order) return a.Order < b.Order;
        return a.Id < b.Id;
    });
    ResetProgress();
}

void MissionsCasesData::ResetCaseProgress(CaseRecord& record) {
    record.DoneState = -1;
    record.StartMarker = -1;
    record.CurrentMission = 0;
    record.Started = 0;
    record.SecondFlag = 0;
    record.ChosenCar = -1;
    std::fill(std::begin(record.Statistics), std::end(record.Statistics), 0);
}

// The records are reset first, because UpdateReleases asks them which cases are done.
void MissionsCasesData::ResetProgress() {
    for (CaseRecord& record : Cases)
        ResetCaseProgress(record);
    ProgressValid = 1;
    PendingCase = -1;
    ChangePointMarker = -1;
    ProgressFlag = 1;
    // The first call withdraws the releases that depend on conditions, and the second grants those
    // due at the start. A condition "0" is met at once, while "0,5" also waits for case 5.
    UpdateReleases(-1);
    UpdateReleases(0);
    Day = 1;
    TimeOfDay = ClockStart;
    int32_t missions = 0;
    for (const CaseRecord& record : Cases)
        if (record.Day == 1) missions += record.MissionCount();
    // A first day without missions keeps the clock at its start.
    TimeStep = missions > 0 ? (ClockEnd - ClockStart) / missions : 0;
}

bool MissionsCasesData::CaseDoneById(int32_t caseId) const {
    const CaseRecord* record = FindCase(caseId);
    return record != nullptr && record->Done();
}

// A negative caseId withdraws releases and 999 grants them. Other ids are looked for in each
// condition list, and an entry is released when the remaining cases of its list are done too. With
// "3,7" and caseId 7, case 3 must be done; case 7 itself is not tested, so the caller vouches for
// it.
void MissionsCasesData::ReleaseRows(int32_t table, int32_t releasedRow, int32_t conditionRow, int32_t caseId,
                                    uint32_t kind) {
    TextDatabase& db = *database_;
    const int32_t columns = RowColumns(db, table, releasedRow);
    std::vector<int32_t> list;
    for (int32_t c = 1; c < columns; ++c) {
        // A condition that is no number list ends the pass over this table; the columns after it
        // keep their state.
        if (!ParseNumberList(CellTextOrEmpty(db.GetCell(table, conditionRow, c)), list)) return;
        DbCell& released = db.GetCell(table, releasedRow, c);
        // Read before the loop changes the cell, so that an entry released earlier is not reported
        // as newly unlocked.
        const bool wasReleased = released.GetInt() != 0;
        for (const int32_t entry : list) {
            // A list that starts with 999 is left alone by each kind of call, withdrawal included,
            // so its cell keeps the value it has in the database.
            if (entry == kConditionAnyCase) break;
            if (caseId == kConditionAnyCase) {
                released.SetInt(1);
            } else if (caseId < 0) {
                released.SetInt(0);
            } else if (entry == caseId) {
                bool othersDone = true;
                for (const int32_t other : list)
                    if (other != caseId && !CaseDoneById(other)) othersDone = false;
                if (othersDone) {
                    released.SetInt(1);
                    // The kind sits in the upper 16 bits and the column in the lower: kind 2 with
                    // column 7 gives 0x20007.
                    if (!wasReleased) Unlocked.push_back(kind << 16 | static_cast<uint32_t>(c));
                }
            }
        }
    }
}

// Unlocked holds the result of the latest call only; a caller that wants to show it must read it
// before the next one.
void MissionsCasesData::UpdateReleases(int32_t caseId) {
    Unlocked.clear();
    ReleaseRows(kCareerCaseTable, kCaseReleasedRow, kCaseConditionRow, caseId, kUnlockCase);
    ReleaseRows(kCareerCarTable, kCarReleasedRow, kCarConditionRow, caseId, kUnlockCar);
    ReleaseRows(kCareerTrackTable, kTrackReleasedRow, kTrackConditionRow, caseId, kUnlockTrack);
    ReleaseRows(kCareerLocationTable, kLocationReleasedRow, kLocationConditionRow, caseId, kUnlockLocation);
}

// The time follows from the share of the day's missions that are done. With a clock from 900 to
// 1900 and 4 missions on the day, 3 of them done, the step is 250 and the time 1650.
void MissionsCasesData::UpdateClock(int32_t extraMissions) {
    int32_t day = 1;
    bool openMain = false;
    for (const CaseRecord& record : Cases) {
        // Takes the latest day met up to and including the first open main case; day 0 does not
        // count.
        if (record.Day != 0) day = std::max<int32_t>(day, record.Day);
        if (record.MainCase != 0 && !record.Done()) {
            openMain = true;
            break;
        }
    }
    Day = static_cast<int16_t>(openMain ? day : kCareerDayAllMainDone);
    int64_t done = 0;
    int64_t count = 0;
    if (Day == kCareerDayAllMainDone) {
        // With no story day left, progress is read back from the clock itself: the full hours
        // since the start plus the extra missions, in steps of a tenth of the span.
        done = int64_t{TimeOfDay / 100} - ClockStart / 100 + extraMissions;
        count = 10;
    } else {
        for (const CaseRecord& record : Cases) {
            if (record.Day != Day) continue;
            // A done case counts with its full number of missions, whatever its CurrentMission
            // says.
            done += record.Done() ? record.MissionCount() : record.CurrentMission;
            count += record.MissionCount();
        }
    }
    if (count <= 0) {
        // A day without missions keeps the clock at its start.
        TimeStep = 0;
        TimeOfDay = ClockStart;
        return;
    }
    TimeStep = static_cast<int32_t>((ClockEnd - ClockStart) / count);
    int64_t time = ClockStart + int64_t{TimeStep} * done;
    // Past the end, the time after the main cases starts over, while a story day stops at its end.
    if (time > ClockEnd) time = Day == kCareerDayAllMainDone ? ClockStart : ClockEnd;
    // A late start hour lets the span run beyond midnight: 2500 becomes 100, but 2400 itself
    // stays.
    if (time > 2400) time -= 2400;
    TimeOfDay = static_cast<int32_t>(time);
}

// Keeps the time elapsed since the start: at 1400 with a start of 900, a new start of 1500 gives
// 2000. The old ClockStart is needed for this, so it is replaced last.
void MissionsCasesData::ShiftDayTime(int32_t newStart) {
    int64_t time = int64_t{TimeOfDay} + newStart - ClockStart;
    time %= 2400;
    // The remainder of a negative number is negative in C++, so it is lifted back into 0 to 2399.
    if (time < 0) time += 2400;
    TimeOfDay = static_cast<int32_t>(time);
    ClockStart = newStart;
    ClockEnd = newStart + 1000;
}

bool MissionsCasesData::IsTrackReleased(int32_t track) const {
    return Cell(kCareerTrackTable, kTrackReleasedRow, track) != 0;
}
bool MissionsCasesData::IsCaseReleased(int32_t caseId) const {
    return Cell(kCareerCaseTable, kCaseReleasedRow, caseId) != 0;
}
bool MissionsCasesData::IsCarReleased(int32_t car) const {
    return Cell(kCareerCarTable, kCarReleasedRow, car) != 0;
}
bool MissionsCasesData::IsLocationReleased(int32_t location) const {
    return Cell(kCareerLocationTable, kLocationReleasedRow, location) != 0;
}
int32_t MissionsCasesData::GetCaseScenario(int32_t caseId) const {
    return Cell(kCareerCaseTable, kCaseScenarioRow, caseId);
}
int32_t MissionsCasesData::GetLocationScenario(int32_t location) const {
    return Cell(kCareerLocationTable, kLocationScenarioRow, location);
}

bool MissionsCasesData::IsCollectableMissing(int32_t location) const {
    const int32_t k = Cell(kCareerLocationTable, kLocationCollectableRow, location);
    // Collectable numbers start at 1 and 0 means none. A number out of range or absent options
    // count as not missing, so BuildLocationList hides a collectable location in that case.
    if (k < 1 || k > kCollectableCount || options_ == nullptr) return false;
    return options_->Collectables[k - 1] == 0;
}

// Falls back to car 1 when no car is released, so the result is always usable as a car id.
int32_t MissionsCasesData::FindFirstReleasedCar() const {
    const int32_t columns = RowColumns(*database_, kCareerCarTable, kCarReleasedRow);
    for (int32_t c = 1; c < columns; ++c)
        if (IsCarReleased(c)) return c;
    return 1;
}

int32_t MissionsCasesData::FindCaseIndex(int32_t caseId) const {
    for (size_t i = 0; i < Cases.size(); ++i)
        if (Cases[i].Id == caseId) return static_cast<int32_t>(i);
    return -1;
}

// An unknown id yields the first record, and null comes back only when there are no records at
// all. Code that must tell an unknown id apart has to use FindCaseIndex and check for -1.
CaseRecord* MissionsCasesData::FindCase(int32_t caseId) {
    if (Cases.empty()) return nullptr;
    const int32_t index = FindCaseIndex(caseId);
    return &Cases[static_cast<size_t>(std::max(index, 0))];
}

const CaseRecord* MissionsCasesData::FindCase(int32_t caseId) const {
    return const_cast<MissionsCasesData*>(this)->FindCase(caseId);
}

CaseRecord* MissionsCasesData::CurrentCase() {
    if (Cases.empty()) return nullptr;
    // An index outside the list, such as one left from another list, counts as the first record.
    if (CurrentCaseIndex < 0 || static_cast<size_t>(CurrentCaseIndex) >= Cases.size()) return &Cases[0];
    return &Cases[static_cast<size_t>(CurrentCaseIndex)];
}

const CaseRecord* MissionsCasesData::CurrentCase() const {
    return const_cast<MissionsCasesData*>(this)->CurrentCase();
}

// A case can be started when it is released, neither done nor begun, and its filter takes the car
// of the current case. Without a current case the filter is asked about car -1.
bool MissionsCasesData::CanStartCase(int32_t caseId) const {
    const CaseRecord* record = FindCase(caseId);
    if (record == nullptr) return false;
    const CaseRecord* current = CurrentCase();
    const int32_t car = current != nullptr ? current->ChosenCar : -1;
    return !record->Done() && record->CurrentMission == 0 && IsCaseReleased(caseId) &&
           record->CarFilter.Accepts(car);
}

// Lists the locations that share the scenario of CurrentLocation, so that must be set beforehand.
void MissionsCasesData::BuildLocationList() {
    const TextDatabase& db = *database_;
    const int32_t l0 = CurrentLocation;
    const int32_t scenario = GetLocationScenario(l0);
    std::snprintf(ScenarioName, sizeof ScenarioName, "%s",
                  CellTextOrEmpty(db.GetCell(kCareerScenarioTable, kScenarioNameRow, scenario)));
    StartLocation = Cell(kCareerLocationTable, kLocationRouteRow, l0);
    StartLocationIndex = l0;
    Locations.clear();
    const int32_t columns = RowColumns(db, kCareerLocationTable, kLocationScenarioRow);
    for (int32_t l = 1; l < columns; ++l) {
        if (GetLocationScenario(l) != scenario) continue;
        // The table counts routes from 1 and the entries from 0; a location with route 0 is left
        // out. StartLocation above keeps the table's own counting.
        const int32_t route = Cell(kCareerLocationTable, kLocationRouteRow, l) - 1;
        if (route < 0) continue;
        LocationEntry entry;
        entry.Route = route;
        entry.LocationId = l;
        entry.MarkerValue = Cell(kCareerLocationTable, kLocationMarkerRow, l);
        entry.Collectable = Cell(kCareerLocationTable, kLocationCollectableRow, l);
        entry.Released = IsLocationReleased(l) ? 1 : 0;
        // A collectable takes precedence over a marker value, so a location with both gets kind 2.
        entry.Kind = entry.Collectable != 0 ? 2 : (entry.MarkerValue > 0 ? 1 : 0);
        // Hidden when the table does not show the location, or when its collectable has already
        // been found.
        entry.Hidden = (Cell(kCareerLocationTable, kLocationShownRow, l) == 0 ||
                        (entry.Kind == 2 && !IsCollectableMissing(l)))
                           ? 1
                           : 0;
        Locations.push_back(entry);
    }
    MarkCaseLocations();
}

void MissionsCasesData::MarkCaseLocations() {
    // Sorted by id first, because the binary search below needs that order; the last sort then
    // sets the order the list is used in.
    std::sort(Locations.begin(), Locations.end(),
              [](const LocationEntry& a, const LocationEntry& b) { return a.LocationId < b.LocationId; });
    for (LocationEntry& entry : Locations)
        entry.Marked = 0;
    const int32_t records = static_cast<int32_t>(Cases.size());
    // Here c is a case id, not an index into Cases; the ids are exactly 1 to the number of
    // records.
    for (int32_t c = 1; c <= records; ++c) {
        const int32_t location = Cell(kCareerCaseTable, kCaseLocationRow, c);
        if (location == 0 || !CanStartCase(c)) continue;
        const auto it =
            std::lower_bound(Locations.begin(), Locations.end(), location,
                             [](const LocationEntry& entry, int32_t id) { return entry.LocationId < id; });
        if (it != Locations.end() && it->LocationId == location) it->Marked = 1;
    }
    // Order by kind, released before unreleased, then id. Race zones are matched to this list by
    // index, so sorting it differently during a race makes KeepLocationZones skip the entries that
    // moved.
    std::sort(Locations.begin(), Locations.end(), [](const LocationEntry& a, const LocationEntry& b) {
        if (a.Kind != b.Kind) return a.Kind < b.Kind;
        if ((a.Released != 0) != (b.Released != 0)) return a.Released != 0;
        return a.LocationId < b.LocationId;
    });
}

// Flags the cars accepted by at least one case that is released, not begun and set in the current
// scenario. The flags are indexed by car id, with entry 0 for the name column.
void MissionsCasesData::CollectCaseCars(bool clearOnly) {
    const int32_t cars = std::max(RowColumns(*database_, kCareerCarTable, 1), 0);
    CarAvailable.assign(static_cast<size_t>(cars), 0);
    if (clearOnly) return;
    const int32_t scenario = GetLocationScenario(CurrentLocation);
    for (const CaseRecord& record : Cases) {
        if (record.Done() || record.CurrentMission != 0 || !IsCaseReleased(record.Id) ||
            GetCaseScenario(record.Id) != scenario)
            continue;
        // An empty filter takes any car, so all flags are set and the remaining cases cannot add
        // anything.
        if (record.CarFilter.Ids.empty()) {
            std::fill(CarAvailable.begin(), CarAvailable.end(), 1);
            return;
        }
        if (record.CarFilter.Exclude) {
            for (int32_t car = 0; car < cars; ++car)
                if (record.CarFilter.Accepts(car)) CarAvailable[static_cast<size_t>(car)] = 1;
        } else {
            // The ids come from table text, so they are checked against the car count before they
            // serve as an index.
            for (const int32_t car : record.CarFilter.Ids)
                if (car >= 0 && car < cars) CarAvailable[static_cast<size_t>(car)] = 1;
        }
    }
}

int32_t MissionsCasesData::CountOpenCases() const {
    int32_t open = 0;
    for (const CaseRecord& record : Cases)
        if (record.Counted != 0 && !record.Done() && IsCaseReleased(record.Id)) ++open;
    return open;
}

int32_t MissionsCasesData::GetDonePercent() const {
    // No counted case: nothing is done.
    if (CountedCases <= 0) return 0;
    int64_t done = 0;
    for (const CaseRecord& record : Cases)
        if (record.Counted != 0 && record.Done()) ++done;
    // Rounded down: 2 of 3 cases give 66, and 100 is reached only when each counted case is done.
    return static_cast<int32_t>(std::clamp<int64_t>(done * 100 / CountedCases, 0, 100));
}

int32_t MissionsCasesData::GetCaseRating() const {
    int64_t points = 0;
    int64_t entries = 0;
    for (const CaseRecord& record : Cases) {
        points += record.Statistics[0];
        entries += record.Statistics[1];
    }
    if (entries < 1) return static_cast<int32_t>(points);
    // Twice the average points per entry, rounded to the nearest whole number: 7 points from 4
    // entries give (2 + 14) / 4 = 4. The early return above keeps the division from meeting zero.
    return static_cast<int32_t>((entries / 2 + 2 * points) / entries);
}

// Moves both the current case and that case's position to the mission; an unknown number changes
// nothing.
bool MissionsCasesData::SelectMission(int32_t mission) {
    for (size_t i = 0; i < Cases.size(); ++i) {
        for (const CaseMission& m : Cases[i].Missions) {
            if (m.Number != mission) continue;
            CurrentCaseIndex = static_cast<int32_t>(i);
            Cases[i].CurrentMission = m.Ordinal;
            return true;
        }
    }
    return false;
}

namespace {

// The sum is formed in 64 bits and then limited, so a full counter stays at its maximum instead of
// turning negative.
int32_t SaturatingAdd(int32_t value, int64_t add) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + add, INT32_MIN, INT32_MAX));
}

}  // namespace

// Points and entries come from rows that are both scored and succeeded, and go to the current
// case, where GetCaseRating reads them. This must run before the current case changes, or the
// result lands in another record.
void MissionsCasesData::RecordRaceResults(const RaceSetup& setup) {
    int64_t entries = 0;
    int64_t points = 0;
    for (const ObjectiveDisplayInfo& row : setup.ObjectiveResults) {
        if (row.Scored == 0 || row.Succeeded == 0) continue;
        ++entries;
        points += row.Points;
    }
    CaseRecord* record = CurrentCase();
    if (record != nullptr) {
        record->Statistics[0] = SaturatingAdd(record->Statistics[0], points);
        record->Statistics[1] = SaturatingAdd(record->Statistics[1], entries);
    }
    if (options_ == nullptr) return;
    int32_t* stats = options_->PlayerStats;
    stats[kPlayerStatRaces] = SaturatingAdd(stats[kPlayerStatRaces], 1);
    if (record != nullptr && record->Id == 1)
        stats[kPlayerStatCaseOneRaces] = SaturatingAdd(stats[kPlayerStatCaseOneRaces], 1);
    // Counts each result row, including those the loop above skipped.
    stats[kPlayerStatDecidedObjectives] = SaturatingAdd(stats[kPlayerStatDecidedObjectives],
                                                        static_cast<int64_t>(setup.ObjectiveResults.size()));
    stats[kPlayerStatResultPoints] = SaturatingAdd(stats[kPlayerStatResultPoints], points);
}

// Stops at the last mission: with 3 missions, index 2 stays 2, and an empty case stays at 0. The
// clock is updated afterwards because it counts CurrentMission.
void MissionsCasesData::AdvanceMission() {
    CaseRecord* record = CurrentCase();
    if (record != nullptr)
        record->CurrentMission =
            std::max(0, std::min(record->CurrentMission + 1, record->MissionCount() - 1));
    UpdateClock(0);
}

}  // namespace bm
