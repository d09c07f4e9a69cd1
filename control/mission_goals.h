#pragma once
// The mission goals during the race: after the objectives of each step the
// goals that can fail early are checked (placing out of reach, time,
// damage, damage caused, opponents out). The first broken limit is reported
// to the mission script's "OnFailure" with its reason; a script that does
// not handle it (or a limit broken again after its report) puts the
// player's car out of the race. The unmet-goal text shows once per race.
// The results decide every goal at the end (control/race_results.h).
//
// Thread rule: main thread (the simulation step).

#include <cstdint>

#include "vehicles/car_parts.h"

namespace bm {

struct CarCore;
struct CarRaceState;
struct CarRespawnState;
struct CarScriptFields;
struct ObjectiveLinks;

// What the goals read of the cars (their flags, places, damage and race
// states), and of the player's car what a failed goal changes (its flags and
// the set-back it asks for).
using GoalCars = CarPartsList<CarCore, const CarScriptFields, const CarRaceState, CarRespawnState>;

// The UI text cell of the unmet-goal text in the front end's current text
// row.
inline constexpr int32_t kUnmetGoalTextColumn = 575;

// The failure reasons in the order they are tested, with their goal.
struct GoalFailureReason {
    int32_t goal;
    const char* reason;
};
inline constexpr GoalFailureReason kGoalFailureReasons[] = {
    {3, "TimeOut"},
    {2, "MaxDamagePlayer"},
    {11, "MaxDamageOpponent"},
    {15, "MaxDamageCaused"},
};

// Recomputes GoalMet and reports or acts on the first broken limit.
void CheckMissionGoals(const ObjectiveLinks& links, GoalCars cars);

// A text of the front end's current text row, "" when there is none.
const char* CurrentRowText(const ObjectiveLinks& links, int32_t column);

}  // namespace bm
