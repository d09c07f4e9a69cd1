/*
 * Builds, at compile time, the table that ties script field names to a type and a byte offset in
 * RaceInfoBlock, and a list of method names. Fields backed by a mission goal get their offset from
 * GoalValue or GoalProgress, the others straight from offsetof. kRaceInfoScriptView joins both
 * tables under the class name; the methods appear here by name only.
 */
#pragma once
// The script class "RaceInfo": the view of the live race block that mission
// scripts see as the global "RaceInfos". Offsets are into RaceInfoBlock.

#include <cstddef>
#include <type_traits>

#include "race/race_info.h"
#include "race/script_view.h"

namespace bm {

// offsetof is only guaranteed for standard-layout types, so a virtual function added to the block
// stops the build here.
static_assert(std::is_standard_layout_v<RaceInfoBlock>, "the script view addresses the block by offset");

namespace race_info_script {

// Array start plus four bytes per goal: index 3 lies 12 bytes past GoalValues. The index is not
// range-checked here, so pass only goal constants.
constexpr uint32_t GoalValue(int32_t goal) {
    return ScriptOffset(offsetof(RaceInfoBlock, GoalValues) + sizeof(int32_t) * static_cast<size_t>(goal));
}
constexpr uint32_t GoalProgress(int32_t goal) {
    return ScriptOffset(offsetof(RaceInfoBlock, GoalProgress) + sizeof(int32_t) * static_cast<size_t>(goal));
}

// NumRamps reads the working limit that ApplyRaceLimits fills from the ramp goal, while RampsDone
// reads that goal's progress.
inline constexpr ScriptField kFields[] = {
    {"Mission", ScriptFieldType::Bool, ScriptOffset(offsetof(RaceInfoBlock, Mission)), false},
    {"MissionID", ScriptFieldType::Int32, ScriptOffset(offsetof(RaceInfoBlock, MissionID)), false},
    {"TotalLaps", ScriptFieldType::Int32, ScriptOffset(offsetof(RaceInfoBlock, TotalLaps)), false},
    {"LeadPos", ScriptFieldType::Int32, GoalValue(kGoalMinPlacement), false},
    {"MaxDamage", ScriptFieldType::Int32, GoalValue(kGoalMaxCarDamage), false},
    {"MaxDamageCaused", ScriptFieldType::Int32, GoalValue(kGoalMaxDamageCaused), false},
    {"NumRamps", ScriptFieldType::Int32, ScriptOffset(offsetof(RaceInfoBlock, NumRamps)), false},
    {"TankBooms", ScriptFieldType::Int32, GoalProgress(kGoalMinTankBooms), true},
    {"RampsDone", ScriptFieldType::Int32, GoalProgress(kGoalMinRampJumps), true},
    {"DroneAllowed", ScriptFieldType::Bool, ScriptOffset(offsetof(RaceInfoBlock, DroneAllowed)), true},
    {"LocationsMode", ScriptFieldType::Bool, ScriptOffset(offsetof(RaceInfoBlock, LocationsMode)), true},
};

inline constexpr const char* kMethods[] = {
    "SetCountdown",
    "SetEngineExit",
    "ExitDemo",
    "SetObjective",
    "DelObjective",
    "SetObjectiveValue",
    "SetObjectiveText",
    "SetObjectiveList",
    "SetOppMaxSpeed",
    "FinishRace",
    "WaypointsNum",
    "StartTraffic",
    "StopTraffic",
    "SetStopTime",
    "SetPlayerControlEnabled",
    "SetDestroyDamageFactor",
    "ShowMirror",
    "ResetDmgProp",
};

}  // namespace race_info_script

inline constexpr ScriptClassView kRaceInfoScriptView{"RaceInfo", race_info_script::kFields,
                                                     race_info_script::kMethods};

}  // namespace bm
