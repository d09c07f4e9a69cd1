/*
 * Turns menu choices and game options into a filled race setup, looking up tracks, cars and
 * drivers in the text database. Both builders follow one path: StartBuild resets the script and
 * goals and resolves the track, the participants are written slot by slot, NumberGrid turns their
 * order keys into grid positions, and TakeOptions copies the options. The order matters, because
 * NumberGrid reads CarCount and each StartPos, and the split-screen builder overrides a value that
 * TakeOptions writes. Fields that neither builder writes, such as WaypointObj, carry over from
 * earlier use.
 */
#include "race/race_setup.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/random.h"
#include "platform/text/text_database.h"
#include "race/race_interfaces.h"

namespace bm {
namespace {

// Tables and rows of the text database that the setup reads.
constexpr int32_t kDriverTable = 9;
constexpr int32_t kDriverNameRow = 2;
constexpr int32_t kDriverColourRow = 3;
constexpr int32_t kTrackTable = 13;
constexpr int32_t kTrackScenarioRow = 2;
constexpr int32_t kTrackNumberRow = 3;
constexpr int32_t kScenarioTable = 15;
constexpr int32_t kScenarioNameRow = 2;
constexpr int32_t kCarTable = 23;
constexpr int32_t kCarExistsRow = 1;
constexpr int32_t kCarClassRow = 4;
constexpr int32_t kCarForOpponentsRow = 7;

// The class window of the opponents' cars around the player's car.
constexpr int64_t kClassBelow = -100;
// Both bounds are inclusive and apply to the candidate's class minus the player's: with a player
// class of 500, classes 400 to 800 qualify.
constexpr int64_t kClassAbove = 300;

}  // namespace

void IdFilter::Parse(const char* text) {
    Ids.clear();
    Exclude = false;
    if (text == nullptr) return;
    int64_t number = 0;
    for (const char* p = text;; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Clamping after every digit keeps number * 10 + 9 inside 64 bits, however long the
            // run of digits is.
            number = std::min<int64_t>(number * 10 + (*p - '0'), INT32_MAX);
        } else if (*p == ',' || *p == '\0') {
            // The terminator closes the last field just as a comma does, so "4,7" yields 7 without
            // a trailing comma.
            if (number != 0) Ids.push_back(static_cast<int32_t>(number));
            number = 0;
            if (*p == '\0') break;
        }
    }
    if (Ids.empty()) return;
    // Only the very first character counts: "#12,5" excludes 5 and 12, while " #12" is an ordinary
    // list because the "#" is skipped like any other character.
    Exclude = text[0] == '#';
    // Accepts uses a binary search, which needs ascending ids; duplicates do no harm there.
    std::sort(Ids.begin(), Ids.end());
}

bool IdFilter::Accepts(int32_t id) const {
    if (Ids.empty()) return true;
    // The comparison flips the search result when Exclude is set: a listed id gives true != true,
    // which rejects it.
    return std::binary_search(Ids.begin(), Ids.end(), id) != Exclude;
}

void InsertionSortIntPairs(int32_t count, IntKeyPair* pairs) {
    InsertionSortByInt(pairs, count);
}

RaceSetup::RaceSetup(const TextDatabase& database) : database_(&database) {
    Reset();
    // Ids start at 1, so the highest id is one less than the cell count: 21 cells give drivers 1
    // to 20.
    const int32_t drivers = database.GetTable(kDriverTable).GetRow(kDriverNameRow).CellCount() - 1;
    OpponentCount = std::clamp(drivers, 0, kMaxOpponentIds);
    for (int32_t i = 0; i < OpponentCount; ++i)
        OpponentIds[i] = i + 1;
}

void RaceSetup::Reset() {
    ChosenTrack = 1;
    ChosenCar = 1;
    ChosenColour = 0;
    Scenario.clear();
    RaceMode = kModeSingleRace;
    FlyingStart = 0;
    FlyingFinish = 1;
    LeadMeter = 0;
    LeadPos = 0;
    JumpZonePos = 0;
    WaypointObj = 5;
    ContactSize = 1.2f;
    StopTime = 0.0f;
    for (int32_t k = 0; k < kRaceCarCount; ++k) {
        RaceSetupSlot& slot = Slots[k];
        // Slot 0 gets the highest key and therefore the last grid place until other keys are
        // stored.
        slot.GridKey = kRaceCarCount - k;
        char name[32];
        std::snprintf(name, sizeof name, "Driver #%i", k + 1);
        slot.Name = name;
    }
    Mission = 0;
    MissionID = 0;
    std::fill(std::begin(GoalValues), std::end(GoalValues), 0);
    std::fill(std::begin(GoalSet), std::end(GoalSet), uint8_t{0});
    LocationState = 0;
}

void RaceSetup::ShuffleOpponents() {
    const int32_t n = std::clamp(OpponentCount, 0, kMaxOpponentIds);
    // Besides having nothing to swap, a count of zero would make the modulo below divide by zero.
    if (n < 2) return;
    const uint32_t count = static_cast<uint32_t>(n);
    for (int32_t swap = 0; swap < 2 * n; ++swap) {
        const uint32_t a = SimpleRandom() % count;
        const uint32_t b = SimpleRandom() % count;
        // Swapping only reorders the list, so no id is lost or doubled; each shuffle continues
        // from the order the previous one left.
        std::swap(OpponentIds[a], OpponentIds[b]);
    }
}

void RaceSetup::LoadOpponentName(int32_t slot) {
    if (slot < 0 || slot >= kRaceCarCount) return;
    RaceSetupSlot& s = Slots[slot];
    // Reads the slot's Driver, which must therefore be assigned before this call; the same holds
    // for LoadOpponentValue.
    s.Name = CellTextOrEmpty(database_->GetCell(kDriverTable, kDriverNameRow, s.Driver));
}

void RaceSetup::LoadOpponentValue(int32_t slot) {
    if (slot < 0 || slot >= kRaceCarCount) return;
    RaceSetupSlot& s = Slots[slot];
    s.Color = database_->GetCell(kDriverTable, kDriverColourRow, s.Driver).GetInt();
}

// Numbers the grid 1 ... n in the order of the participants' grid keys
// (stable, so equal keys keep their slot order).
void RaceSetup::NumberGrid() {
    // Holds one pair per possible slot, so CarCount must not exceed kRaceCarCount; both builders
    // clamp it first.
    IntKeyPair pairs[kRaceCarCount];
    for (int32_t i = 0; i < CarCount; ++i)
        pairs[i] = {Slots[i].StartPos, i};
    // The value carries the slot index through the sort. Keys 16, 15, 14 in slots 0 to 2 come out
    // as slots 2, 1, 0, so slot 0 receives position 3.
    InsertionSortIntPairs(CarCount, pairs);
    for (int32_t k = 0; k < CarCount; ++k)
        Slots[pairs[k].value].StartPos = k + 1;
}

void RaceSetup::TakeOptions(const FreeRaceOptions& options) {
    Laps = options.Laps;
    Nitro = options.Nitro ? 1.0f : 0.0f;
    Arcade = 50;
    static constexpr int32_t kStrength[3] = {65, 75, 100};
    // An out-of-range difficulty takes the nearest entry instead of indexing outside the table;
    // Traffic below is handled the same way.
    OppStrength = kStrength[std::clamp(options.Difficulty, 0, 2)];
    IdealLine = options.IdealLine ? 1 : 0;
    DayTime = options.Night ? 24 : 12;
    static constexpr int32_t kTraffic[4] = {0, 40, 70, 100};
    Traffic = kTraffic[std::clamp(options.Traffic, 0, 3)];
    Mission = 0;
}

// The first steps of both builders: a fresh mission script state, no goals,
// and the scenario and track of the chosen track.
void RaceSetup::StartBuild(MissionScript& script) {
    const TextDatabase& db = *database_;
    script.ClearAndPrepare();
    std::fill(std::begin(GoalValues), std::end(GoalValues), 0);
    std::fill(std::begin(GoalSet), std::end(GoalSet), uint8_t{0});
    // ChosenTrack is a column of the track table; its scenario cell is in turn a column of the
    // scenario table, where the name stands.
    const int32_t scenarioColumn = db.GetCell(kTrackTable, kTrackScenarioRow, ChosenTrack).GetInt();
    Scenario = CellTextOrEmpty(db.GetCell(kScenarioTable, kScenarioNameRow, scenarioColumn));
    Track = db.GetCell(kTrackTable, kTrackNumberRow, ChosenTrack).GetInt();
}

void RaceSetup::SetupFreeRace(const FreeRaceOptions& options, MissionScript& script) {
    const TextDatabase& db = *database_;
    // 1 ... 3. Script state, goals, scenario and track.
    StartBuild(script);
    // 4. Participants: the player in slot 0 and the opponents (16 at most,
    //    whatever the option holds).
    CarCount = std::clamp(options.Opponents + 1, 1, kRaceCarCount);
    PlayerSlot = 0;

    // 5. Cars.
    if (!options.OpponentsInOtherCars) {
        for (int32_t i = 0; i < CarCount; ++i)
            Slots[i].Car = ChosenCar;
    } else {
        // Zero marks a slot that still needs a car; the hand-out loop below fills exactly those.
        for (int32_t i = 0; i < CarCount; ++i)
            Slots[i].Car = 0;
        Slots[PlayerSlot].Car = ChosenCar;
        // Candidates {class - player's class, car id}: the chosen car and
        // every car for opponents within the class window.
        const int32_t cars = db.GetTable(kCarTable).GetRow(kCarExistsRow).CellCount() - 1;
        const int64_t playerClass = db.GetCell(kCarTable, kCarClassRow, ChosenCar).GetInt();
        std::vector<IntKeyPair> candidates;
        bool chosenListed = false;
        for (int32_t id = 1; id <= cars; ++id) {
            const int64_t difference = db.GetCell(kCarTable, kCarClassRow, id).GetInt() - playerClass;
            // The chosen car skips the window, table and filter tests because its place in the
            // sorted list is the centre of the hand-out.
            if (id == ChosenCar) {
                chosenListed = true;
            } else if (difference < kClassBelow || difference > kClassAbove ||
                       db.GetCell(kCarTable, kCarExistsRow, id).GetInt() == 0 ||
                       db.GetCell(kCarTable, kCarForOpponentsRow, id).GetInt() == 0 ||
                       !CarFilter.Accepts(id)) {
                continue;
            }
            // The narrowing loses nothing: a tested difference lies within the class window, and
            // the chosen car's is 0.
            candidates.push_back({static_cast<int32_t>(difference), id});
        }
        // A chosen car that the table does not list is a candidate of its
        // own, so that the list is never empty.
        if (!chosenListed) candidates.push_back({0, ChosenCar});
        const int32_t size = static_cast<int32_t>(candidates.size());
        // Orders the candidates by class; cars of equal class stay in id order.
        InsertionSortIntPairs(size, candidates.data());
        int32_t k = 0;
        while (k < size && candidates[static_cast<size_t>(k)].value != ChosenCar)
            ++k;
        // The slots without a car take the candidates at k - 1, k + 1, k - 2,
        // k + 2 ..., wrapping around the ends of the list.
        int32_t step = 0;
        for (int32_t i = 0; i < CarCount; ++i) {
            if (Slots[i].Car != 0) continue;
            // With 5 candidates and k = 1, the offsets -1, 1, -2, 2 pick indices 0, 2, 4, 3.
            // Further slots repeat cars, and a list holding only the chosen car gives it to
            // everyone.
            const int32_t offset = (step % 2 == 0) ? -(step / 2 + 1) : step / 2 + 1;
            ++step;
            // In C++ the remainder of a negative number is negative, so size is added before the
            // second modulo: -1 % 5 is -1, which becomes 4.
            const int32_t index = ((k + offset) % size + size) % size;
            Slots[i].Car = candidates[static_cast<size_t>(index)].value;
        }
    }

    // 6. The opponents in a new order.
    ShuffleOpponents();

    // 7. Drivers.
    for (int32_t i = 0; i < CarCount; ++i) {
        RaceSetupSlot& slot = Slots[i];
        if (i == PlayerSlot) {
            slot.Driver = 1;
            slot.Color = ChosenColour;
            slot.Name = db.GetUiText(kPlayerNameText);
        } else {
            // With fewer ids than slots the list wraps: given 4 ids, slots 2 and 6 both take
            // OpponentIds[2]. Driver 1 stands in when there are no ids, which also avoids a modulo
            // by zero.
            slot.Driver = OpponentCount > 0 ? OpponentIds[i % OpponentCount] : 1;
            LoadOpponentName(i);
            LoadOpponentValue(i);
        }
        slot.Model = 1;
        // NumberGrid overwrites StartPos with the final position, while GridKey stays intact for
        // the next build.
        slot.StartPos = slot.GridKey;
        slot.Waypoint = -1;
        slot.Mode = 0;
    }
    // 8. Grid.
    NumberGrid();
    // 9. Options.
    TakeOptions(options);
    RaceMode = kModeSingleRace;
    // 10. No carried-over cars.
    for (int32_t i = 0; i < CarCount; ++i)
        StartPoses[i].Carried = 0;
}

void RaceSetup::SetupRaceFromCarList(const SplitRaceEntry* entries, int32_t count,
                                     const FreeRaceOptions& options, MissionScript& script) {
    StartBuild(script);
    // Null entries or a count of zero or less leave no participants, and the loops below then do
    // nothing.
    CarCount = entries != nullptr ? std::clamp(count, 0, kRaceCarCount) : 0;
    PlayerSlot = CarCount > 0 ? entries[0].Controller : 0;
    for (int32_t i = 0; i < CarCount; ++i) {
        RaceSetupSlot& slot = Slots[i];
        slot.Driver = entries[i].Controller + 1;
        slot.Car = entries[i].Car;
        slot.Color = entries[i].Colour;
        slot.Model = 1;
        slot.StartPos = slot.GridKey;
        slot.Waypoint = -1;
        slot.Mode = 0;
    }
    NumberGrid();
    TakeOptions(options);
    static constexpr int32_t kSplitStrength[3] = {65, 75, 95};
    // Must follow TakeOptions, which has just written the free-race strength; only the top
    // difficulty differs, 95 instead of 100.
    OppStrength = kSplitStrength[std::clamp(options.Difficulty, 0, 2)];
    RaceMode = kModeSplitRace;
    for (int32_t i = 0; i < CarCount; ++i)
        StartPoses[i].Carried = 0;
}

}  // namespace bm
