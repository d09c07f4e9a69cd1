#pragma once
// RaceInfos:SetObjective, the race's side: an objective whose arguments
// passed their checks (script/objective_arguments.h) becomes its kind's
// objective of race control (control/objectives.h) under its name,
// with its script callback, listed flag and custom text; the race fields
// the kind sets (the target cars, the stop time and value) are set. Kinds
// that replace their target (Observe, Follow, Escape, Destroy, Stop,
// HitCount, Contact, Marker, Waypoint, Fake) settle and retire an
// objective already under the name before the new one is built, the
// others when it takes its place.
//
// Thread rule: the thread that drives the mission script state (the main
// thread, or the race loading thread during the loading callbacks while
// the main thread waits).

#include <cstdint>

#include "script/trigger_system.h"

namespace bm {

class Objective;

// The objective placed under the name, or null for a kind it does not know;
// callback: the script function's registry reference (-1 none), which the
// objective holds from here on.
Objective* CreateScriptObjective(const ScriptObjective& objective, int32_t callback);

}  // namespace bm
