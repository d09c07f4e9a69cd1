// Damage caused: the car's total stops at the largest 32-bit value, a
// linked drone or carrier shares it, and only what the player caused reaches
// the race's total and the statistics.

#include "race/control/damage_caused.h"

#include <gtest/gtest.h>

#include <limits>

#include "race/player_statistics.h"
#include "race/race_info.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// The cars and RaceInfo are globals, so they are reset both before and after a test and nothing
// leaks into the next one. The statistics hold pointers to the two counters of the fixture, which
// is where a test reads what was credited.
class DamageCausedTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        stats.DamageCaused = &caused;
        stats.DamageCausedMission = &causedMission;
    }
    void TearDown() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
    }
    int64_t caused = 0;
    int64_t causedMission = 0;
    PlayerStatistics stats;
};

TEST_F(DamageCausedTest, TheTotalSaturatesAtTheLargestValue) {
    Car& car = Cars()[0];
    // Room for 10 points is left, so of the 25 added only 10 count, for the car, its recent damage
    // and the statistics alike; the 5 after that find no room.
    car.DamageCaused = std::numeric_limits<int32_t>::max() - 10;
    AddDamageCaused(25, car, &stats);
    EXPECT_EQ(car.DamageCaused, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(caused, 10) << "only what fitted is credited";
    AddDamageCaused(5, car, &stats);
    EXPECT_EQ(caused, 10) << "further damage is not credited at all";
    EXPECT_EQ(car.DamageCausedRecent, 10);
}

TEST_F(DamageCausedTest, WhoIsCredited) {
    struct Case {
        const char* name;
        bool computer;
        // Only selects which index field of the car is set; the linked car is in slot 1 either
        // way.
        int32_t link;  // -1 none, 1 a drone, 2 a carrier
        bool linkComputer;
        bool splitScreen;
        int64_t statistics;
    };
    const Case cases[] = {
        {"the player's car", false, -1, false, false, 40},
        {"a computer car alone", true, -1, false, false, 0},
        {"a computer car with a player-driven drone", true, 1, false, false, 40},
        {"a computer car with a player-driven carrier", true, 2, false, false, 40},
        {"a computer car with a computer drone", true, 1, true, false, 0},
        {"split screen counts nothing", false, -1, false, true, 0},
    };
    for (const Case& c : cases) {
        // Called again by hand so that flags, links and goal progress of one case do not reach the
        // next. It leaves the two counters alone, hence the line after it.
        SetUp();
        caused = causedMission = 0;
        Car& car = Cars()[0];
        Car& other = Cars()[1];
        if (c.computer) car.Flags |= kCarComputerDriven;
        if (c.linkComputer) other.Flags |= kCarComputerDriven;
        if (c.link == 1) car.DroneIndex = 1;
        if (c.link == 2) car.CarrierIndex = 1;
        RaceInfo.SplitScreen = c.splitScreen ? 1 : 0;
        RaceInfo.Mission = 1;
        AddDamageCaused(40, car, &stats);
        EXPECT_EQ(car.DamageCaused, 40) << c.name;
        // The linked car shares the 40 points whoever drives it; the driver matters only for the
        // statistics and the race's total below.
        EXPECT_EQ(other.DamageCaused, c.link >= 0 ? 40 : 0) << c.name;
        EXPECT_EQ(caused, c.statistics) << c.name;
        EXPECT_EQ(causedMission, c.statistics) << c.name;
        EXPECT_EQ(RaceInfo.GoalProgress[kGoalMaxDamageCaused], c.statistics)
            << c.name << ": the race's total is goal 15's progress";
    }
}

TEST_F(DamageCausedTest, NothingForNoPointsOrACarOutOfTheRace) {
    Car& car = Cars()[0];
    AddDamageCaused(0, car, &stats);
    AddDamageCaused(-5, car, &stats);
    car.Flags |= kCarOutOfRace;
    AddDamageCaused(5, car, &stats);
    EXPECT_EQ(car.DamageCaused, 0);
    EXPECT_EQ(caused, 0);
    RaceInfo.Mission = 0;
    // Clears the out-of-race flag, without which the car would go on scoring nothing.
    car.Flags = 0;
    AddDamageCaused(5, car, nullptr);
    EXPECT_EQ(car.DamageCaused, 5) << "without statistics the car still scores";
    // Exactly 5 also shows that the three rejected calls added nothing to the race's total.
    EXPECT_EQ(RaceInfo.GoalProgress[kGoalMaxDamageCaused], 5);
}

}  // namespace
}  // namespace bm
