#pragma once
// The working limits of a race, made from its mission goals: the time
// allowance, the speed thresholds of goals 5 and 6, the grid set-back of
// goal 4, the destroy threshold, the speed limit of the "Speed" mode and the
// ramp, bomb and damage-caused targets. The front end applies them at the
// end of filling the race block and again whenever the game options are
// applied (the speed unit enters two of them).

#include "race/race_info.h"

namespace bm {

// Writes the limits of `race` from its GoalValues and GoalSet; speeds of
// goals 5 and 6 become whole mph when speedInMph. A limit whose goal is not
// set keeps its value, except RaceSpeedLimit, which always takes goal 12's
// value. Converting from the goal values every time, applying twice gives
// the same limits.
void ApplyRaceLimits(RaceInfoBlock& race, bool speedInMph);

// The grid set-back of goal 4 in a race of two laps or more.
inline constexpr int32_t kGridBackDistance = 300;

}  // namespace bm
