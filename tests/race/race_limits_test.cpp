/*
 * Checks how the goals of a race block become the limits the race runs by. A test marks goals as
 * set, calls ApplyRaceLimits and reads the derived fields from the same block. The goal values
 * stay the source, so one block can be applied again with the other speed unit. Without its goal a
 * limit such as the start time keeps its old value, while the speed limit is overwritten.
 */
#include "race/race_limits.h"

#include <gtest/gtest.h>

#include "platform/units.h"

namespace bm {
namespace {

void SetGoal(RaceInfoBlock& race, int32_t goal, int32_t value) {
    race.GoalSet[goal] = 1;
    race.GoalValues[goal] = value;
}

TEST(RaceLimits, GoalSpeedsInMph) {
    struct Case {
        int32_t kmh;
        int32_t mph;
    };
    // Speeds round to the nearest whole number: 100 km/h is 62.1 mph and gives 62, while 1 km/h is
    // 0.62 mph and gives 1, where cutting off the fraction would give 0.
    for (const Case c : {Case{100, 62}, Case{161, 100}, Case{0, 0}, Case{1, 1}}) {
        EXPECT_EQ(KmhGoalToMph(c.kmh), c.mph) << c.kmh;
        RaceInfoBlock race;
        SetGoal(race, kGoalAverageSpeed, c.kmh);
        SetGoal(race, kGoalFastDriveSpeed, c.kmh);
        ApplyRaceLimits(race, true);
        EXPECT_EQ(race.AverageSpeedTarget, c.mph) << c.kmh;
        EXPECT_EQ(race.FastDriveSpeed, c.mph) << c.kmh;
        ApplyRaceLimits(race, false);
        EXPECT_EQ(race.AverageSpeedTarget, c.kmh) << "converted from the goal again, not from mph";
        EXPECT_EQ(race.FastDriveSpeed, c.kmh);
    }
}

TEST(RaceLimits, EveryGoalItsLimit) {
    RaceInfoBlock race;
    race.TotalLaps = 2;
    SetGoal(race, kGoalRaceTimeTotal, 1200);
    SetGoal(race, kGoalGridBack, 1);
    SetGoal(race, kGoalMaxOppDamage, 70);
    SetGoal(race, kGoalRaceSpeedLimit, 90);
    SetGoal(race, kGoalMinRampJumps, 4);
    SetGoal(race, kGoalMinTankBooms, 5);
    SetGoal(race, kGoalMaxDamageCaused, 6000);
    ApplyRaceLimits(race, false);
    EXPECT_EQ(race.TimeAllowanceStart, 1200);
    EXPECT_EQ(race.GridBackDistance, 300);
    EXPECT_EQ(race.DestroyDamageThreshold, 70.0f);
    EXPECT_EQ(race.RaceSpeedLimit, 90.0f);
    EXPECT_EQ(race.NumRamps, 4);
    EXPECT_EQ(race.BombTarget, 5);
    EXPECT_EQ(race.DamageCausedLimit, 6000);
}

TEST(RaceLimits, AGridSetBackNeedsTwoLaps) {
    RaceInfoBlock race;
    race.TotalLaps = 1;
    SetGoal(race, kGoalGridBack, 1);
    ApplyRaceLimits(race, false);
    EXPECT_EQ(race.GridBackDistance, 0);
}

TEST(RaceLimits, LimitsWithoutTheirGoalKeepTheirValues) {
    RaceInfoBlock race;
    race.DestroyDamageThreshold = 100.0f;
    race.TimeAllowanceStart = 33;
    race.RaceSpeedLimit = 80.0f;
    race.GoalValues[kGoalMaxOppDamage] = 5;  // given a value, not set
    ApplyRaceLimits(race, false);
    EXPECT_EQ(race.DestroyDamageThreshold, 100.0f);
    EXPECT_EQ(race.TimeAllowanceStart, 33);
    // The speed limit follows goal 12 always: one that was not given is 0.
    EXPECT_EQ(race.RaceSpeedLimit, 0.0f);
}

TEST(RaceLimits, ApplyingTwiceGivesTheSameLimits) {
    RaceInfoBlock race;
    race.TotalLaps = 3;
    // All goals are set, both speeds among them. With mph chosen, a second pass that read its own
    // output would shrink the speeds again, and the comparison of the whole blocks would fail.
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
        SetGoal(race, goal, 100 + goal);
    ApplyRaceLimits(race, true);
    const RaceInfoBlock once = race;
    ApplyRaceLimits(race, true);
    EXPECT_TRUE(race == once);
}

}  // namespace
}  // namespace bm
