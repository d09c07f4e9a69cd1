#pragma once
// The race setup: the front end's description of the next race: scenario and
// track, race mode, laps, the participants with their cars, drivers, colours
// and grid positions, the mission goals and a handful of race options. The
// front-end object owns the one setup for the whole run (FrontEnd::Setup);
// the mission loader fills it from a mission's "StartParams", the free-race
// builders below from the selection pages and the game options. At race
// start the front end fills the race block from it (frontend/race_start.h).
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sorts.h"
#include "race/objective_records.h"
#include "race/race_info.h"

namespace bm {

class MissionScript;
class TextDatabase;

inline constexpr int32_t kMaxOpponentIds = 32;
inline constexpr int32_t kPlayerNameText = 25;  // UI text: the player's name in a free race

// One possible participant.
struct RaceSetupSlot {
    int32_t Driver = 0;  // driver id (the player 1; split screen: controller number + 1)
    int32_t Car = 0;     // car id
    int32_t Color = 0;   // -1 = the car's default colour
    int32_t Model = 0;   // model variant; the builders set 1
    int32_t StartPos = 0;
    int32_t GridKey = 0;       // order key from which the builders number the grid
    int32_t Waypoint = 0;      // start waypoint, -1 none
    int32_t Mode = 0;          // 0 "normal", 1 "invisible", 2 "idle"
    std::string Name;          // driver name shown in the race
    std::string ExtraText[2];  // not taken into the race block
    // The results of the last race (BuildRaceResults); the final position
    // goes into GridKey.
    int32_t ResultDamageCaused = 0;
    std::string ResultText;   // finishing time, gap, laps behind or the out text
    std::string BestLapText;  // best lap time or "-:--.--"
    uint8_t Finished = 0;     // the participant is not out
};

// A carried-over car and where it stands.
struct StartPose {
    float Position[3] = {};
    float Orientation[3][3] = {};
    int32_t CarId = 0;
    int32_t Colour = 0;
    int32_t Model = 0;
    uint8_t PoseValid = 0;
    uint8_t Carried = 0;
};

// The cars that may be given to opponents; an empty filter accepts all.
struct IdFilter {
    // Replaces the ids with those of a text: comma-separated decimal numbers,
    // a leading "#" making it a list of ids that are not allowed. Within a
    // field every other character is skipped ("3x4" is 34); empty fields and
    // zeros are dropped; a number beyond the 32-bit range counts as the
    // largest. Null or a text without numbers gives the empty filter.
    void Parse(const char* text);
    // The empty filter accepts every id; otherwise a listed id is accepted
    // unless the list excludes, an unlisted one only when it does.
    bool Accepts(int32_t id) const;

    std::vector<int32_t> Ids;  // ascending
    bool Exclude = false;
};

// What the free-race builders take from the game options.
struct FreeRaceOptions {
    int32_t Opponents = 0;  // number of opponents
    bool OpponentsInOtherCars = false;
    int32_t Laps = 1;
    bool Nitro = false;
    int32_t Difficulty = 0;  // 0 ... 2
    bool IdealLine = false;
    bool Night = false;
    int32_t Traffic = 0;  // 0 ... 3
};

// One entry of a split-screen race: the controller, the car and its colour.
struct SplitRaceEntry {
    int32_t Controller = 0;
    int32_t Car = 0;
    int32_t Colour = 0;
};

class RaceSetup {
public:
    // Empty texts, Reset, cleared outcome flags and the opponent list: ids 1
    // ... n for the n drivers of the driver table (at most 32).
    explicit RaceSetup(const TextDatabase& database);
    RaceSetup(const RaceSetup&) = delete;
    RaceSetup& operator=(const RaceSetup&) = delete;

    // The defaults: chosen track 1, car 1, colour 0; empty Scenario; mode 1;
    // no flying start, a flying finish; LeadMeter, LeadPos, JumpZonePos 0;
    // WaypointObj 5; ContactSize 1.2; StopTime 0; grid keys 16 ... 1 and
    // names "Driver #1" ... "Driver #16"; no mission; goals cleared;
    // location state 0. Every other field keeps its value.
    void Reset();

    // A single race from the chosen track, car and colour and the options.
    // The mission script state is cleared first (script.ClearAndPrepare).
    void SetupFreeRace(const FreeRaceOptions& options, MissionScript& script);
    // A split-screen race from the entries (at most 16 are taken).
    void SetupRaceFromCarList(const SplitRaceEntry* entries, int32_t count, const FreeRaceOptions& options,
                              MissionScript& script);

    // 2n swaps of the n opponent ids with the program's SimpleRandom.
    void ShuffleOpponents();
    // The slot's Name: its driver's name (driver table, row 2).
    void LoadOpponentName(int32_t slot);
    // The slot's Color: its driver's colour (driver table, row 3).
    void LoadOpponentValue(int32_t slot);

    const TextDatabase& Database() const { return *database_; }

    int32_t ChosenTrack = 1;  // track id of the selection pages (a column of the track table)
    int32_t ChosenCar = 1;    // car id chosen by the player
    int32_t ChosenColour = 0;
    int32_t OpponentIds[kMaxOpponentIds] = {};  // driver ids in the order opponents are handed out
    int32_t OpponentCount = 0;                  // 0 ... 32
    std::string Scenario;                       // folder under "Scenarios\"
    int32_t Track = 0;
    int32_t RaceMode = kModeSingleRace;
    int32_t CarCount = 0;  // participants
    int32_t PlayerSlot = 0;
    int32_t Laps = 0;
    int32_t OppStrength = 0;  // percent
    int32_t DayTime = 0;      // hour of day; 8 to 18 is day
    uint8_t IdealLine = 0;
    float Nitro = 0.0f;   // 0 ... 1
    int32_t Traffic = 0;  // percent
    int32_t Arcade = 0;   // percent
    uint8_t FlyingStart = 0;
    uint8_t FlyingFinish = 1;
    int32_t LeadMeter = 0;
    int32_t LeadPos = 0;
    int32_t JumpZonePos = 0;
    int32_t WaypointObj = 5;
    float ContactSize = 1.2f;
    float StopTime = 0.0f;
    RaceSetupSlot Slots[kRaceCarCount];
    uint8_t Mission = 0;
    int32_t MissionID = 0;
    int32_t GoalValues[kGoalCount] = {};
    uint8_t GoalSet[kGoalCount] = {};
    // The results of the last race: the listed objectives as they were
    // decided (appended during the race, cleared at race start), the car
    // with the best lap, the mission goals and the outcome.
    std::vector<ObjectiveDisplayInfo> ObjectiveResults;
    int32_t BestLapCar = 0;
    int32_t GoalMetList[kGoalCount] = {};
    int32_t GoalProgressList[kGoalCount] = {};
    uint8_t MissionPassed = 0;
    uint8_t MissionPassedFixed = 0;  // set by the front end: MissionPassed is kept
    // Per-race outcome flags: cleared at construction and at race start,
    // written by the race rules, the results and the script call FinishRace.
    uint8_t OutcomeFlags[3] = {};
    int32_t OutcomeValue = 0;
    int32_t LocationState = 0;  // 1: the next race runs in locations mode
    IdFilter CarFilter;
    StartPose StartPoses[kRaceCarCount];
    int32_t CarriedPose = 0;        // start pose of the player's carried-over car
    std::string StartPoseScenario;  // the scenario the start poses were stored in
    int32_t DamageBonus = 0;        // added by the mission scripts
    uint8_t StolenListChanged = 0;  // a mission script changed the list of stolen cars
    // The menu pages' mode value (0, 1, 2 or 4); the options' damage rule
    // reads it.
    int32_t Mode = 0;

private:
    void StartBuild(MissionScript& script);
    void NumberGrid();
    void TakeOptions(const FreeRaceOptions& options);
    const TextDatabase* database_;
};

// Sorts the pairs {key, value} ascending by key in place; equal keys keep
// their order.
void InsertionSortIntPairs(int32_t count, IntKeyPair* pairs);

}  // namespace bm
