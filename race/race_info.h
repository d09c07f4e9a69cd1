#pragma once
// RaceInfo: the block that describes the race being loaded or run: where it
// takes place, its mode and laps, its participants with their cars, drivers
// and grid positions, its options and goals, and the race-wide and
// per-participant values that the race rules, objectives and results keep
// during the race. It is never written to a file.
//
// Three blocks of this layout exist side by side:
//  - RaceInfo, the live block;
//  - RaceInfoAtStart, a copy taken right after the front end filled the live
//    block; the race start copies it back at every start and restart, so
//    every restart begins from the same parameters;
//  - PrevRaceInfo, a copy of the live block taken just before the fill; the
//    car swap compares the participants with it.
// The front end fills and copies them (frontend/race_start.h).
//
// Thread rule: the main thread writes the blocks (the fill, the rules, the
// scripts); the race loading thread reads the live block only while the main
// thread shows the loading page and leaves it alone, so no lock guards it.
//
// The block is plain data of standard layout: the script view
// (race/race_info_script.h) addresses its fields by offset.

#include <cstdint>

#include "race/track_records.h"

namespace bm {

inline constexpr int32_t kRaceCarCount = 16;  // participants of a race at most
inline constexpr int kScenarioNameSize = 64;  // at most 63 characters and the terminator
inline constexpr int kDriverNameSize = 64;    // at most 63 characters and the terminator
inline constexpr int kSetupTextSize = 32;     // plate, vinyl and rim texts
inline constexpr int32_t kGoalCount = 26;

// The race modes. The numbers are what mission scripts and the setup carry;
// WayPointFree and SplitRace are rewritten when the race block is filled, so
// no race runs in them.
enum RaceModeNumber : int32_t {
    kModeSingleRace = 1,
    kModeTraining = 2,
    kModeWaypoint = 3,
    kModeCheckpoint = 4,
    kModeTrackCheckpoint = 5,
    kModeFreeRide = 6,
    kModeKORace = 7,
    kModeFoxHunting = 8,
    kModeRallye = 9,
    kModeTestDrive = 10,
    kModeMarginTime = 11,
    kModeMarginSpace = 12,
    kModeDestroy = 13,
    kModeHitCount = 14,
    kModeStop = 15,
    kModeContact = 16,
    kModeSpeed = 17,
    kModeBrakeFail = 18,
    kModeWayPointFree = 19,
    kModeFreeMode = 20,
    kModeSplitRace = 21,
};
inline constexpr int32_t kRaceModeCount = 22;  // 0 (no mode) ... 21
// The names of the modes by number; entry 0 is the empty name.
inline constexpr const char* kRaceModeNames[kRaceModeCount] = {
    "",          "SingleRace", "Training", "Waypoint",  "Checkpoint", "TrackCheckpoint", "FreeRide",
    "KORace",    "FoxHunting", "Rallye",   "TestDrive", "MarginTime", "MarginSpace",     "Destroy",
    "HitCount",  "Stop",       "Contact",  "Speed",     "BrakeFail",  "WayPointFree",    "FreeMode",
    "SplitRace",
};

// Indices of the mission goals in GoalValues, GoalSet and the goal tables.
enum GoalIndex : int32_t {
    kGoalMinPlacement = 0,
    kGoalMaxCarDamage = 2,
    kGoalRaceTimeTotal = 3,  // tenths of a second
    kGoalGridBack = 4,       // set by code only: start the grid back from the track's end
    kGoalFastDriveSpeed = 5,
    kGoalAverageSpeed = 6,
    kGoal7 = 7,
    kGoalMinOppHitCount = 9,
    kGoalNumOppKills = 10,
    kGoalMaxOppDamage = 11,
    kGoalRaceSpeedLimit = 12,  // km/h
    kGoalMinRampJumps = 13,
    kGoalMinTankBooms = 14,
    kGoalMaxDamageCaused = 15,
    kGoalObjectiveStop = 16,
    kGoalObjectiveDestroy = 17,
    kGoalObjectiveObserve = 18,
    kGoalObjectiveFollow = 19,
    kGoalObjectiveContact = 20,
    kGoalObjectiveHitCount = 21,
    kGoalObjectiveWaypoint = 22,
    kGoalObjectiveEscape = 23,
};

// The keys of the "Goals" table of a mission's "StartParams" and the goal
// each one sets. Goals without a key are set by code only.
struct GoalKey {
    const char* key;
    int32_t goal;
};
inline constexpr GoalKey kGoalKeys[] = {
    {"MinPlacement", kGoalMinPlacement},
    {"MaxCarDamage", kGoalMaxCarDamage},
    {"RaceTimeTotal", kGoalRaceTimeTotal},
    {"MinOppHitCount", kGoalMinOppHitCount},
    {"NumOppKills", kGoalNumOppKills},
    {"MaxOppDamage", kGoalMaxOppDamage},
    {"MinRampJumps", kGoalMinRampJumps},
    {"MinTankBooms", kGoalMinTankBooms},
    {"MaxDamageCaused", kGoalMaxDamageCaused},
    {"ObjectiveStop", kGoalObjectiveStop},
    {"ObjectiveDestroy", kGoalObjectiveDestroy},
    {"ObjectiveObserve", kGoalObjectiveObserve},
    {"ObjectiveFollow", kGoalObjectiveFollow},
    {"ObjectiveContact", kGoalObjectiveContact},
    {"ObjectiveHitCount", kGoalObjectiveHitCount},
    {"ObjectiveWayPoint", kGoalObjectiveWaypoint},
    {"ObjectiveWaypoint", kGoalObjectiveWaypoint},
    {"ObjectiveEscape", kGoalObjectiveEscape},
};

// Car-swap states of a participant.
enum CarLoadState : int32_t { kCarKeep = 0, kCarLoad = 1, kCarRemove = 2 };

// Start modes of a participant.
enum CarStartMode : int16_t { kCarModeNormal = 0, kCarModeInvisible = 1, kCarModeIdle = 2 };

// One participant of the race. The car loader reads it from CarId on.
struct CarSetup {
    int32_t DriverId = 0;  // a column of the driver table; split screen: controller number + 1
    int32_t Unused1 = 0;
    int32_t Unused2 = 0;
    int32_t CarId = 0;   // a column of the car table, at least 1 after the fill
    int32_t Colour = 0;  // colour of the car
    int32_t Unused3 = 0;
    int32_t Model = 0;        // driver and arms model number (the car loader clamps it to 0 ... 11)
    int32_t SecondModel = 0;  // the car loader takes it minus 1, clamped to 0 ... 11
    char PlateText[kSetupTextSize] = {};
    char VinylName[kSetupTextSize] = {};  // "", a text with ':' or ">>LEER<<" mean no vinyl
    char RimName[kSetupTextSize] = {};    // the same rules
    char DriverName[kDriverNameSize] = {};
    int32_t LoadState = kCarKeep;   // CarLoadState
    int16_t GridPos = 0;            // grid position 1 ... n
    int16_t RacePosition = 0;       // copied by the position ordering for the results
    int16_t Mode = kCarModeNormal;  // CarStartMode; 0 for the player's car
    // The waypoint route a computer car drives (0 ... route count - 1;
    // anything else is none).
    int16_t StartWaypoint = 0;
    int16_t RouteStartPoint = 0;  // first point of that route, -1 none (race start)
    int32_t Unfair = 0;           // unfair-driving points
    int32_t UeberholPunkte = 0;   // overtaking points
    int32_t MogelPunkte = 0;      // cheating points
    int32_t SlideScore = 0;       // slide points
    int32_t MissGeschickPt = 0;   // clumsiness points

    bool operator==(const CarSetup&) const = default;
};

struct RaceInfoBlock {
    char ScenarioName[kScenarioNameSize] = {};  // folder under "Scenarios\"
    // 1 light haze, 2 and 3 dense fog (3 also leaves the rolling sound on
    // asphalt unloaded), other values clear.
    int32_t EnvironmentMode = 0;
    // Forced variant of the scenario, 1 ... 3; any other value (the fill
    // writes -1) chooses by DayTime.
    int32_t ScenarioVariant = 0;
    int32_t DayTime = 0;          // hour of the race
    int32_t Track = 0;            // track number inside the scenario
    int32_t LapRecordColumn = 0;  // column of the stored lap records (1 after the fill)
    int32_t RaceMode = 0;         // RaceModeNumber
    int32_t CarCount = 0;         // participants, 1 ... 16
    int32_t PlayerCar = 0;        // index of the player's car
    int32_t ObjectiveTargetCar = 0;
    int32_t HitCountTargetCar = 0;
    int32_t TotalLaps = 0;
    uint8_t IdealLine = 0;           // draw the ideal driving line
    int32_t Arcade = 0;              // handling arcade level, percent
    int32_t CurrentOppStrength = 0;  // opponent strength in force, percent
    int32_t PresetOppStrength = 0;   // the current strength at the end of the fill
    int32_t OpponentStrength = 0;    // the setup's strength, percent
    int32_t LapWord = 0;             // 2 after the fill; read by the computer drivers' pace
    int32_t TrafficDensity = 0;      // percent
    uint8_t SplitScreen = 0;         // one view and one controller per car
    uint8_t StaticHitFlag = 0;       // hits against the scenery score no clumsiness points
    uint8_t ScoringFlag = 0;         // the scores are counted (1 after the fill)
    float LapRecordTime = 0.0f;      // seconds
    int32_t LapRecordHolder = 0;     // car holding the lap record, -1 the stored record
    uint8_t WaypointsFree = 0;       // waypoints in any order
    uint8_t LocationsMode = 0;
    uint8_t BannerOff = 0;  // the finish banner is not shown
    uint8_t StartPoseGiven[kRaceCarCount] = {};
    float StartPosition[kRaceCarCount][3] = {};
    float StartOrientation[kRaceCarCount][3][3] = {};
    uint8_t Mission = 0;  // a career mission
    int32_t MissionID = 0;
    int32_t LeadPos = 0;    // grid position of the lead car
    int32_t LeadMeter = 0;  // lead distance in steps of 10 units
    // A staggered start: the grid positions leave one interval apart. The
    // setup has no such option, so the fill leaves both 0 (a common start).
    uint8_t StaggeredStart = 0;
    float StaggerInterval = 0.0f;  // seconds between two grid positions
    int32_t GridBackDistance = 0;  // ApplyRaceLimits: 300 with goal 4 in a race of two laps or more
    uint8_t NitroOn = 0;
    float Nitro = 0.0f;  // 0 ... 1
    uint8_t GoalSet[kGoalCount] = {};
    int32_t GoalValues[kGoalCount] = {};
    int32_t GoalProgress[kGoalCount] = {};
    int32_t GoalCounters[kGoalCount] = {};
    uint8_t GoalMet[kGoalCount] = {};
    uint8_t GoalFailureReported[kGoalCount] = {};
    uint8_t ShowFailureText = 0;
    // The working limits (ApplyRaceLimits, race/race_limits.h).
    int32_t TimeAllowanceStart = 0;  // tenths of a second
    int32_t FastDriveSpeed = 0;      // in the display unit
    int32_t Goal7Value = 0;
    int32_t AverageSpeedTarget = 0;   // in the display unit
    float OppMaxSpeed = 0.0f;         // m/s; 0 = the computer cars' own
    uint8_t NightLights = 0;          // the hour lies outside 8 ... 18
    uint8_t FlyingStart = 0;          // every car starts rolling
    uint8_t FlyingStartWaypoint = 0;  // the player's car starts rolling (modes 3 and 20)
    uint8_t NoFlyingFinish = 0;
    float DestroyDamageThreshold = 0.0f;  // 100 after the fill
    float StopTime = 0.0f;
    float StopValue = 0.0f;
    int32_t WaypointObj = 0;  // marker style of the waypoints
    float ContactSize = 0.0f;
    int32_t JumpZonePos = 0;
    float RaceSpeedLimit = 0.0f;  // km/h, the limit of mode 17
    int32_t NumRamps = 0;
    int32_t BombTarget = 0;
    int32_t DamageCausedLimit = 0;
    uint8_t DestructionMode = 0;
    uint8_t HitCountMode = 0;
    uint8_t ShootingEnabled = 0;
    uint8_t PlayerControlEnabled = 0;
    uint8_t PlayerKiModule = 0;
    float DestroyDamageFactor = 0.0f;
    uint8_t ShootingTargets[kRaceCarCount] = {};
    int32_t ResultPointsSum = 0;
    int32_t ResultPointsCount = 0;
    uint8_t DroneAllowed = 0;
    CarSetup Cars[kRaceCarCount] = {};
    // Per participant: the input-control record that steers the car, -1 for
    // a computer driver.
    int32_t Controller[kRaceCarCount] = {};
    // Per checkpoint: its track segment and time bonus. The fill leaves them
    // zero; the track load of the checkpoint modes writes them.
    CheckpointRecords Checkpoints;

    bool operator==(const RaceInfoBlock&) const = default;
};

// The live block and its two copies.
extern RaceInfoBlock RaceInfo;
extern RaceInfoBlock RaceInfoAtStart;
extern RaceInfoBlock PrevRaceInfo;

// Puts every field of a block back to its default. Copies from one default
// block rather than assigning a temporary: some compilers fail on a
// temporary of this size under the thread sanitizer.
void ClearRaceInfo(RaceInfoBlock& block);

}  // namespace bm
