#pragma once
// The career: cases, each a sequence of missions, played in scenarios from
// start locations on a calendar of days with a time of day. The cases, the
// missions and the locations are rows of the front end's text database
// ("FrontEnd2\FrontEnd.ds"): one column per item, one row per property. A
// cell (t, r, c) below is property r of item c of table t; a missing cell
// reads as 0 or the empty text.
//
// The front end owns the one object (created with it, saved with the
// savegame). The mission loader and the mission scripts read and change it;
// the scripts see it as "MissionData".
//
// Thread rule: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "race/location_records.h"
#include "race/race_setup.h"
#include "script/mission_data_class.h"

namespace bm {

class RaceSetup;
class TextDatabase;
struct GameOptions;

// Tables and rows of the career.
inline constexpr int32_t kCareerTrackTable = 13;
inline constexpr int32_t kCareerScenarioTable = 15;
inline constexpr int32_t kCareerCaseTable = 18;
inline constexpr int32_t kCareerCarTable = 23;
inline constexpr int32_t kCareerMissionTable = 50;
inline constexpr int32_t kCareerLocationTable = 113;
inline constexpr int32_t kMissionCaseRow = 31;   // the mission's case id
inline constexpr int32_t kMissionOrderRow = 32;  // its place in the case
inline constexpr int32_t kMissionFileRow = 82;   // the script's name, "" for "m%02i"

// The item kinds of the unlock list (kind << 16 | column).
inline constexpr uint32_t kUnlockCase = 1;
inline constexpr uint32_t kUnlockCar = 2;
inline constexpr uint32_t kUnlockTrack = 3;
inline constexpr uint32_t kUnlockLocation = 4;

// The career clock: hours x 100, the last two digits hundredths of an hour.
inline constexpr int32_t kCareerClockStart = 1100;
inline constexpr int32_t kCareerClockEnd = 2100;
inline constexpr int16_t kCareerDayAllMainDone = 9;

struct CaseMission {
    int32_t Number = 0;   // the mission's column of the mission table
    int32_t Ordinal = 0;  // 0, 1, 2 ... in play order
};

struct CaseRecord {
    int32_t Id = 0;  // the case's column of the case table
    int32_t Order = 0;
    uint8_t Counted = 0;       // counts for the completion percentage
    uint16_t Day = 0;          // career day of the case, 0 none
    uint16_t DayOverride = 0;  // a later day the case moves to, 0 none
    int32_t StartMarker = -1;
    int32_t DoneState = -1;  // -1 while not done
    uint8_t MainCase = 0;
    uint8_t Started = 0;
    uint8_t SecondFlag = 0;
    int32_t Statistics[4] = {};  // points, scored entries, two more
    std::vector<CaseMission> Missions;
    int32_t CurrentMission = 0;  // index into Missions
    int32_t ChosenCar = -1;
    IdFilter CarFilter;  // the cars the case allows

    bool Done() const { return DoneState >= 0; }
    int32_t MissionCount() const { return static_cast<int32_t>(Missions.size()); }
};

struct LocationEntry {
    uint8_t Entered = 0;  // the race's zone rules set it while the player is there
    uint8_t Marked = 0;   // an open case starts here, or the script selected it
    int32_t Route = 0;    // waypoint route that marks the location (0-based)
    int32_t LocationId = 0;
    int32_t MarkerValue = 0;
    int32_t Collectable = 0;
    int32_t Released = 0;
    int32_t Hidden = 0;
    int32_t Kind = 0;  // 2 collectable, 1 marker, 0 plain
    float ZoneTimer = 1.0f;
};

// Writes the time as "h:mm", the minutes rounded up to quarter hours.
// Nothing when text is null; size is the buffer's size.
void FormatDayTime(int32_t time, char* text, size_t size);

class MissionsCasesData : public MissionDataFields {
public:
    // options may be null (no collectables are then missing).
    explicit MissionsCasesData(TextDatabase& database, GameOptions* options = nullptr);

    // A new career: case records from the database, no current location.
    void Reset();
    // Every case back to its start, releases evaluated from scratch, day 1.
    void ResetProgress();
    static void ResetCaseProgress(CaseRecord& record);

    // Recomputes the career day, the time of day and the time step.
    void UpdateClock(int32_t extraMissions);
    // Moves the time by the shift of the clock's start (the savegame's
    // clock) and makes the clock run from newStart for ten hours.
    void ShiftDayTime(int32_t newStart);

    // The start locations of the current location's scenario.
    void BuildLocationList();
    void MarkCaseLocations();
    // Which cars the open cases of the current scenario offer.
    void CollectCaseCars(bool clearOnly);
    // Releases (or, with a negative id, locks) what the end of the case
    // unlocks; the unlock list holds what became released.
    void UpdateReleases(int32_t caseId);

    int32_t CountOpenCases() const;
    // The record of the case, or the first record; null without records.
    // The release conditions rely on the first record standing for a case
    // id that no record has; readers that must match the id exactly use
    // FindCaseIndex.
    CaseRecord* FindCase(int32_t caseId);
    const CaseRecord* FindCase(int32_t caseId) const;
    int32_t FindCaseIndex(int32_t caseId) const;  // -1 none
    int32_t GetDonePercent() const;
    int32_t GetCaseRating() const;
    bool CanStartCase(int32_t caseId) const;
    // After a mission race: every result row of the setup that is scored
    // and succeeded adds one scored entry and its points to the current
    // case; the player statistics count the race (and a race of case 1),
    // the race's decided objectives and those points. Sums saturate.
    void RecordRaceResults(const RaceSetup& setup);
    void AdvanceMission();
    // Makes the case that holds the mission current, at that mission (a
    // start at a mission of the player's choosing); false when no case
    // holds it.
    [[nodiscard]] bool SelectMission(int32_t mission);

    // Cell readers.
    bool IsTrackReleased(int32_t track) const;
    bool IsCaseReleased(int32_t caseId) const;
    bool IsCarReleased(int32_t car) const;
    bool IsLocationReleased(int32_t location) const;
    int32_t GetCaseScenario(int32_t caseId) const;
    int32_t GetLocationScenario(int32_t location) const;
    bool IsCollectableMissing(int32_t location) const;
    int32_t FindFirstReleasedCar() const;

    // The current case record; null without records.
    CaseRecord* CurrentCase();
    const CaseRecord* CurrentCase() const;

    TextDatabase& Database() const { return *database_; }
    GameOptions* Options() const { return options_; }

    int32_t CurrentCaseIndex = 0;
    int32_t CurrentLocation = 1;
    int32_t CaseMarker = -1;
    int32_t PendingCase = -1;
    int32_t PendingDifficulty = 0;
    uint8_t CarryOver = 0;
    int32_t ChangePointMarker = -1;
    uint8_t ProgressFlag = 0;
    std::vector<uint32_t> Unlocked;
    std::vector<int32_t> CarAvailable;  // one per car column
    std::vector<CaseRecord> Cases;
    int32_t CountedCases = 0;
    int32_t ProgressValid = 0;
    std::vector<LocationEntry> Locations;
    int32_t SelectedLocation = -1;
    // The zones of the race the career's locations were handed to
    // (FillLocationZones); null: none. The script's location choice reaches
    // the race through it.
    LocationZoneSet* RaceZones = nullptr;
    int16_t Day = 1;
    int32_t TimeOfDay = kCareerClockStart;
    int32_t TimeStep = 0;
    int32_t ClockStart = kCareerClockStart;
    int32_t ClockEnd = kCareerClockEnd;
    // What the mission scripts reach through "MissionData" (made by the
    // mission loader).
    std::unique_ptr<CareerScriptHost> ScriptHost;

private:
    void LoadCaseRecords();
    void ReleaseRows(int32_t table, int32_t releasedRow, int32_t conditionRow, int32_t caseId, uint32_t kind);
    int32_t Cell(int32_t table, int32_t row, int32_t column) const;
    bool CaseDoneById(int32_t caseId) const;

    TextDatabase* database_;
    GameOptions* options_;
};

}  // namespace bm
