#pragma once
// The career's option record: the settings of the option lists, the free-race
// settings, the player statistics, the collectables, the garage of stolen
// cars and a few script values. The front-end object owns exactly one; the
// savegame stores most of it chunk by chunk. Plain data, little-endian
// two's complement integers, fields in savegame order.

#include <cstdint>

#include "race/location_records.h"  // kCollectableCount
#include "race/player_statistics.h"

namespace bm {

// Indices into GameOptions::RaceOptions.
enum RaceOptionIndex : int {
    kRaceOptNitro = 0,         // free race: Nitro 1.0 when on
    kRaceOptDamage = 1,        // damage switch for races of mode 2 and above
    kRaceOptTraffic = 2,       // 0..3: traffic 0, 40, 70, 100
    kRaceOptTrackVariant = 3,  // track variant choice of the track selection
    kRaceOptLaps = 4,          // 1..30
    kRaceOptOpponents = 5,     // 1..5
    kRaceOptOpponentCars = 6,  // opponents in other cars
    kRaceOptOppStrength = 7,   // 0..2: 65, 75, 100
    kRaceOptInputSlot = 8,     // controller slot 0..3 of the player's car
    kRaceOptEffectLevel = 9,   // graphics effect level of the race frame
    kRaceOptHint1 = 10,        // hint indices of the hint categories 1..3
    kRaceOptHint2 = 11,
    kRaceOptHint3 = 12,
    kRaceOptRacesWon = 13,  // starts at 1
    kRaceOptCase40Solved = 14,
    kRaceOptUnused15 = 15,   // kept and saved, read by nothing
    kRaceOptNight = 16,      // 0: day time 12, else 24
    kRaceOptStartHour = 17,  // 0..10: career day-time base (value + 9) x 100
    kRaceOptPicture0 = 18,   // 18..21: in-race picture settings, -10..10
    kRaceOptionCount = 22
};

// Indices into GameOptions::GameValues (the game options list). Which
// runtime setting a switch drives is decided by ApplyOptions
// (platform/config.h); the names below follow that use.
enum GameOptionIndex : int {
    kGameOptGearbox = 0,         // two-value choice; the automatic gearbox is on when 0
    kGameOptLevel = 1,           // number copied unchanged (no list row)
    kGameOptAllWheel = 2,        // switch: all-wheel drivetrain of the player's car
    kGameOptViewMode = 3,        // view mode 0..4; written back when a race is paused or left
    kGameOptDrivingLine = 4,     // switch; runtime mode 2 when on, 0 when off
    kGameOptActionReplay = 5,    // switch: automatic action replays
    kGameOptMinimap = 6,         // switch; written back when a race is paused or left
    kGameOptSpeedUnit = 7,       // two-value choice: 0 km/h, 1 mph
    kGameOptMirror = 8,          // switch; written back when a race is paused or left
    kGameOptHudDisplay = 9,      // switch: event messages and race HUD elements
    kGameOptEffectsVolume = 10,  // percent
    kGameOptEngineVolume = 11,   // percent; the world-sound level
    kGameOptSpeakerVolume = 12,  // percent
    kGameOptMusicVolume = 13,    // percent
    kGameOptDialogText = 14,     // mission dialog texts
    kGameOptInvertLook = 15,     // race camera
    kGameOptReverseCamera = 16,  // race camera: look from the front while reversing
    kGameOptArrow = 17,          // switch: the arrows in front of the camera (no list row)
    kGameOptIdealLine = 18,      // copied into the race setup's IdealLine
    kGameOptionCount = 19
};

inline constexpr int kPlayerStatCount = 17;
inline constexpr int kPlayerStatRedHerring = 1;  // the scripts' PlayerStats red-herring flag
// The career's race totals (MissionsCasesData::RecordRaceResults).
inline constexpr int kPlayerStatRaces = 10;
inline constexpr int kPlayerStatCaseOneRaces = 11;
inline constexpr int kPlayerStatDecidedObjectives = 12;
inline constexpr int kPlayerStatResultPoints = 13;
inline constexpr int kPlayerStatWaypointRecord = 16;  // default 24
// The race's counters (PlayerStatistics), in entries nothing else counts in
// (entry 0 is the mission loader's count of mission starts).
inline constexpr int kPlayerStatOpponentsWrecked = 7;
inline constexpr int kPlayerStatTrafficHit = 2;
inline constexpr int kPlayerStatTrafficDestroyed = 9;
inline constexpr int kPlayerStatRamps = 3;
inline constexpr int kPlayerStatAirborne = 4;
inline constexpr int kPlayerStatShotsFired = 5;
inline constexpr int kPlayerStatKnockedObjects = 6;
// The 64-bit statistics: the damage the player caused (all races, the races
// that count it) and the missions' damage bonus (MissionData.AddDamageBonus).
inline constexpr int kPlayerStat64DamageCaused = 0;
inline constexpr int kPlayerStat64DamageCausedMission = 1;
inline constexpr int kPlayerStat64DamageBonus = 2;
inline constexpr int kControllerSlotCount = 4;
inline constexpr int kGarageSlotCount = 42;

struct GameOptions {
    // Sets every field to its default. The next mission car slot has no
    // documented start value; it starts at 0 (the scripts set it before they
    // read it).
    GameOptions();

    uint64_t PreviewValues[4];  // 0: career completion in percent, written before a save
    int32_t RaceOptions[kRaceOptionCount];
    int32_t GameValues[kGameOptionCount];
    int32_t PlayerStats[kPlayerStatCount];
    int64_t PlayerStats64[3];
    float PlayerStatsFloat[4];
    int32_t Collectables[kCollectableCount];  // 0 or 1 each
    int32_t SplitSels[kControllerSlotCount];  // last car chosen per controller slot
    int32_t NextMissionCarSlot;               // not saved
    int32_t CarsToSteal[kGarageSlotCount];    // not saved; car ids of text table 23
    int32_t StolenCars[kGarageSlotCount];     // 0 or 1 each
};

class FrontEnd;

// The reset before every new career and every loaded savegame: the options
// to their defaults, the cars to steal from the new-game table (145, row 1),
// the player's car colours from the default colours (table 30, row 80 into
// row 25), nothing driven (row 8 of the car and track tables), the savegame
// name (null: none), the race setup and the career reset, the career clock
// moved to the options' start hour, the first released car as the start
// car, and the front end's race and music state cleared. The releases of
// the database are kept.
void ResetGameState(FrontEnd& frontEnd, const char* name);

// The career's day-time base, hours x 100: (start hour offset + 9) x 100,
// 9:00 to 19:00; an offset outside 0 to 10 (a damaged savegame) counts as
// the nearest end.
int32_t CareerDayTimeBase(const GameOptions& options);

// The statistics the race raises, over their entries of the record: the
// damage caused (64-bit entries 0 and 1) and the four distances (the float
// entries in the order driven, car park, manual gearbox, missions) and the
// race's counters (the kPlayerStat entries above).
PlayerStatistics StatisticsView(GameOptions& options);

}  // namespace bm
