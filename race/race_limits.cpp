/*
 * Copies mission goals into the race block's working limits, nearly all of them guarded by the
 * goal's GoalSet flag. The goal values are only read, so a rerun after a unit change converts from
 * the original km/h figures, not from an earlier result.
 */
#include "race/race_limits.h"

#include "platform/units.h"

namespace bm {

void ApplyRaceLimits(RaceInfoBlock& race, bool speedInMph) {
    const auto set = [&race](int32_t goal) { return race.GoalSet[goal] != 0; };
    const auto value = [&race](int32_t goal) { return race.GoalValues[goal]; };
    const auto speed = [&](int32_t goal) { return speedInMph ? KmhGoalToMph(value(goal)) : value(goal); };

    if (set(kGoalAverageSpeed)) race.AverageSpeedTarget = speed(kGoalAverageSpeed);
    if (set(kGoalRaceTimeTotal)) race.TimeAllowanceStart = value(kGoalRaceTimeTotal);
    if (set(kGoalFastDriveSpeed)) race.FastDriveSpeed = speed(kGoalFastDriveSpeed);
    // Needs the goal and at least two laps: with TotalLaps 1 the distance keeps its value, with 2
    // it becomes 300.
    if (set(kGoalGridBack) && race.TotalLaps > 1) race.GridBackDistance = kGridBackDistance;
    if (set(kGoalMaxOppDamage)) race.DestroyDamageThreshold = static_cast<float>(value(kGoalMaxOppDamage));
    if (set(kGoalMinRampJumps)) race.NumRamps = value(kGoalMinRampJumps);
    if (set(kGoalMinTankBooms)) race.BombTarget = value(kGoalMinTankBooms);
    // Always: a goal 12 that was not given holds 0, which switches the speed
    // rule of the "Speed" mode off.
    race.RaceSpeedLimit = static_cast<float>(value(kGoalRaceSpeedLimit));
    if (set(kGoalMaxDamageCaused)) race.DamageCausedLimit = value(kGoalMaxDamageCaused);
}

}  // namespace bm
