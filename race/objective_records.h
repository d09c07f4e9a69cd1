#pragma once
// The plain records of the mission objectives that readers above race
// control use: the objective states and kinds, and the display record of an
// objective that the HUD's objective list, the race setup's result list and
// the front end's results page read. The objectives themselves live in
// control (control/objectives.h).

#include <cstdint>
#include <string>

namespace bm {

enum class ObjectiveState : int32_t {
    Ignore = 0,   // created, not yet activated
    Active = 1,   // running: the kind watches its condition
    Success = 2,  // achieved
    Failed = 3,   // failed
    Pending = 4,  // suspended because the player's car left the race
};

// The kinds of objective by type id.
enum ObjectiveTypeId : int32_t {
    kObjectiveBombs = 1,
    kObjectiveContact = 2,
    kObjectiveDestroy = 3,
    kObjectiveDmgOpp = 4,
    kObjectiveDmgPlayer = 5,
    kObjectiveDmgProp = 6,
    kObjectiveEscape = 7,
    kObjectiveHitCount = 8,
    kObjectiveMarker = 9,
    kObjectiveObserve = 10,  // also "Follow"
    kObjectiveRamps = 11,
    kObjectiveRange = 12,
    kObjectiveStop = 13,
    kObjectiveTime = 14,
    kObjectiveWaypoint = 15,
    kObjectiveShoot = 16,
    kObjectiveFake = 17,
    kObjectiveFlipper = 18,
};

// The kind names a mission script gives RaceInfos:SetObjective, with the
// kind's type id and whether the script call refuses it outside the race
// mode FreeMode.
struct ObjectiveKindName {
    const char* name;
    int32_t typeId;
    bool freeModeOnly;
};
inline constexpr ObjectiveKindName kObjectiveKindNames[] = {
    {"Bombs", kObjectiveBombs, true},
    {"Contact", kObjectiveContact, true},
    {"Destroy", kObjectiveDestroy, true},
    {"DmgOpp", kObjectiveDmgOpp, true},
    {"DmgPlayer", kObjectiveDmgPlayer, false},
    {"DmgProp", kObjectiveDmgProp, true},
    {"Escape", kObjectiveEscape, false},
    {"HitCount", kObjectiveHitCount, true},
    {"Marker", kObjectiveMarker, false},
    {"Observe", kObjectiveObserve, false},
    {"Follow", kObjectiveObserve, false},
    {"Ramps", kObjectiveRamps, false},
    {"Range", kObjectiveRange, true},
    {"Stop", kObjectiveStop, true},
    {"Time", kObjectiveTime, true},
    {"Waypoint", kObjectiveWaypoint, true},
    {"Shoot", kObjectiveShoot, true},
    {"Fake", kObjectiveFake, false},
    {"Flipper", kObjectiveFlipper, true},
};

// How the values of a display record are shown.
enum ObjectiveDisplayStyle : int32_t {
    kDisplayNoValues = 0,
    kDisplayCounter = 1,
    kDisplayTimes = 2,
    kDisplayDamageCaused = 3,
    kDisplayShots = 4,
    kDisplayTextOnly = 5,
};

// What an objective shows. The three values hold whole numbers for every
// kind but the Time objective, whose values are seconds; a double holds
// both exactly.
struct ObjectiveDisplayInfo {
    double Target = 0.0;   // the target or lower limit
    double Limit = 0.0;    // the upper limit or maximum
    double Current = 0.0;  // the current value
    int32_t Extra = 0;     // shots fired (Shoot)
    int32_t Style = kDisplayTextOnly;
    std::string Text;
    uint8_t HasText = 0;
    uint8_t Scored = 0;  // Points count for the case score
    int32_t TypeId = 0;
    int32_t Points = 0;
    uint8_t Succeeded = 0;
    uint8_t Decided = 0;  // set only in the result list's copy

    bool operator==(const ObjectiveDisplayInfo&) const = default;
};

}  // namespace bm
