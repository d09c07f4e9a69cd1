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

namespace bm {

struct ObjectiveLinks;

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
void CheckMissionGoals(const ObjectiveLinks& links);

// A text of the front end's current text row, "" when there is none.
const char* CurrentRowText(const ObjectiveLinks& links, int32_t column);

}  // namespace bm
