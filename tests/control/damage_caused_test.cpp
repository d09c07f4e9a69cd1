// Damage caused: the car's total stops at the largest 32-bit value, a
// linked drone or carrier shares it, and only what the player caused reaches
// the race's total and the statistics.

#include "control/damage_caused.h"

#include <gtest/gtest.h>

#include <limits>

#include "control/car_wrecks.h"
#include "race/action_replay.h"
#include "race/player_statistics.h"
#include "race/race_info.h"
#include "replay/replay_playback.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Puts the cars and the global race info back to a cleared state around each test and points the
// statistics view at two plain counters, so a test reads a credit straight from a member. SetUp
// leaves the counters alone: a test that calls it again between table rows has to zero them
// itself.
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
    // Ten points of room are left, so of the 25 only 10 fit: the total stops at the limit and the
    // statistics get 10, not 25.
    car.DamageCaused = std::numeric_limits<int32_t>::max() - 10;
    AddDamageCaused(25, car, &stats);
    EXPECT_EQ(car.DamageCaused, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(caused, 10) << "only what fitted is credited";
    // With the total already at its limit there is no room at all, so neither the statistics nor
    // the recent damage moves on from 10.
    AddDamageCaused(5, car, &stats);
    EXPECT_EQ(caused, 10) << "further damage is not credited at all";
    EXPECT_EQ(car.DamageCausedRecent, 10);
}

TEST_F(DamageCausedTest, WhoIsCredited) {
    struct Case {
        const char* name;
        bool computer;
        // Picks which index field of car 0 is set to 1. The 2 stands for the carrier field, not
        // for a car number; the linked car is car 1 in both cases.
        int32_t link;  // -1 none, 1 a drone, 2 a carrier
        bool linkComputer;
        bool splitScreen;
        // One expectation for three places: the general counter, the mission counter and the
        // goal's progress.
        int64_t statistics;
    };
    // The player is credited when either the car or the car linked to it is not computer driven,
    // and split screen is off. The cars' own totals rise in every row, even where the statistics
    // stay at 0.
    const Case cases[] = {
        {"the player's car", false, -1, false, false, 40},
        {"a computer car alone", true, -1, false, false, 0},
        {"a computer car with a player-driven drone", true, 1, false, false, 40},
        {"a computer car with a player-driven carrier", true, 2, false, false, 40},
        {"a computer car with a computer drone", true, 1, true, false, 0},
        {"split screen counts nothing", false, -1, false, true, 0},
    };
    for (const Case& c : cases) {
        // Flags, links and race info set by the previous row would otherwise leak into this one,
        // since the framework calls SetUp just once per test.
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
        // The linked car gets the full 40, not a share of it; without a link car 1 stays at 0.
        EXPECT_EQ(other.DamageCaused, c.link >= 0 ? 40 : 0) << c.name;
        EXPECT_EQ(caused, c.statistics) << c.name;
        EXPECT_EQ(causedMission, c.statistics) << c.name;
        EXPECT_EQ(RaceInfo.GoalProgress[kGoalMaxDamageCaused], c.statistics)
            << c.name << ": the race's total is goal 15's progress";
    }
}

// A sudden jump of a car's damage schedules an action replay of camera mode
// 2 three seconds later, from three seconds before the jump, unless a
// script's on-cancel function waits, the cool-down runs or another replay
// is scheduled.
TEST(RaceDamageLinksTest, ADamageJumpSchedulesAnActionReplay) {
    struct Case {
        const char* name;
        bool onCancel;
        float coolDown;
        float countdown;  // of a replay scheduled before
        bool scheduled;
    };
    // Each row after the first changes a single input, so a failing row names the condition at
    // fault. The cool-down lets a replay through at 3.0 but not at 2.9, and a countdown of -1
    // means that no replay is scheduled.
    const Case cases[] = {
        {"nothing holds it", false, 3.0f, -1.0f, true},
        {"an on-cancel function waits", true, 3.0f, -1.0f, false},
        {"the cool-down runs", false, 2.9f, -1.0f, false},
        {"another replay is scheduled", false, 3.0f, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionReplayRequest request;
        request.CoolDown = c.coolDown;
        request.Countdown = c.countdown;
        ActionReplayHold hold;
        hold.OnCancelPending = c.onCancel;
        RaceDamageLinks links(nullptr, &request, &hold);
        CarDamageLinks& damage = links;
        // The three arguments come back as camera mode, start time and countdown; 17 is stored as
        // it is given.
        damage.RequestActionReplay(2, 17.0f, 3.0f);
        EXPECT_EQ(request.CameraMode, c.scheduled ? 2 : 0);
        // A refused request must leave the countdown as it was: in the last row it stays at 0.5,
        // so the replay already scheduled is not pushed back.
        EXPECT_EQ(request.Countdown, c.scheduled ? 3.0f : c.countdown);
        EXPECT_EQ(request.StartTime, c.scheduled ? 17.0f : 0.0f);
        // Requesting only schedules the replay; the start flag stays down even in the accepted
        // row.
        EXPECT_FALSE(request.Start);
    }
}

TEST_F(DamageCausedTest, NothingForNoPointsOrACarOutOfTheRace) {
    Car& car = Cars()[0];
    AddDamageCaused(0, car, &stats);
    AddDamageCaused(-5, car, &stats);
    // The points are positive now, so it is this flag alone that makes the call do nothing.
    car.Flags |= kCarOutOfRace;
    AddDamageCaused(5, car, &stats);
    EXPECT_EQ(car.DamageCaused, 0);
    EXPECT_EQ(caused, 0);
    RaceInfo.Mission = 0;
    // Clears the out-of-race bit as well, so the next call counts again.
    car.Flags = 0;
    AddDamageCaused(5, car, nullptr);
    EXPECT_EQ(car.DamageCaused, 5) << "without statistics the car still scores";
    EXPECT_EQ(RaceInfo.GoalProgress[kGoalMaxDamageCaused], 5);
}

// The per-step statistics: the statistics view over a game options-like
// block of counters.
class PlayerStatisticsTest : public DamageCausedTest {
protected:
    // The base part runs first: it clears the cars and binds the damage counters, and this adds
    // the remaining ones. As in the base, the counters keep their values when SetUp is called
    // again.
    void SetUp() override {
        DamageCausedTest::SetUp();
        stats.Distance = &distance;
        stats.DistanceCarPark = &carPark;
        stats.DistanceManual = &manual;
        stats.DistanceMission = &mission;
        stats.Ramps = &ramps;
        stats.OpponentsWrecked = &wrecked;
        stats.Airborne = &airborne;
    }
    float distance = 0.0f, carPark = 0.0f, manual = 0.0f, mission = 0.0f;
    int32_t ramps = 0, wrecked = 0, airborne = 0;
};

TEST_F(PlayerStatisticsTest, DistanceCountsInMetresOnlyWithEveryIntactWheelDown) {
    struct Case {
        const char* name;
        int32_t onGround;
        int32_t attached;
        bool carPark;
        bool automatic;
        float counted;  // metres of a 100-unit move
    };
    // What decides is that the wheels on the ground equal the wheels still attached and are not
    // zero: 3 of 3 counts, 3 of 4 does not.
    const Case cases[] = {
        {"all four down", 4, 4, false, true, 10.0f},
        {"a wheel in the air", 3, 4, false, true, 0.0f},
        {"every intact wheel down, one broken off", 3, 3, true, false, 10.0f},
        {"all in the air", 0, 4, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        distance = carPark = manual = mission = 0.0f;
        RaceInfo.Mission = 1;
        Car& car = Cars()[0];
        car.Body.wheelsOnGround = c.onGround;
        car.Body.wheelsAttached = c.attached;
        car.IsInCarPark = c.carPark ? 1 : 0;
        // The move runs from the origin to (60, 80), which is sqrt(3600 + 6400) = 100 units, or 10
        // metres.
        car.Pos[0] = 60.0f;
        car.Pos[2] = 80.0f;
        car.Body.contactPairCount = 1;
        UpdatePlayerStatistics(car, 0.01f, c.automatic, &stats);
        EXPECT_FLOAT_EQ(distance, c.counted) << c.name;
        EXPECT_FLOAT_EQ(mission, c.counted) << c.name;
        EXPECT_FLOAT_EQ(carPark, c.carPark ? c.counted : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(manual, c.automatic ? 0.0f : c.counted) << c.name;
        // The last ground position follows the car only in a step that counts; in the other rows
        // it stays at the origin.
        EXPECT_EQ(car.LastGroundPos[0], c.counted > 0.0f ? 60.0f : 0.0f) << c.name;
    }
    RaceInfo.SplitScreen = 1;
    distance = 0.0f;
    UpdatePlayerStatistics(Cars()[0], 0.01f, true, &stats);
    EXPECT_EQ(distance, 0.0f) << "nothing in split screen";
}

TEST_F(PlayerStatisticsTest, AnAirborneRunCountsOnceAndRampsByTheirDifference) {
    Car& car = Cars()[0];
    for (int step = 0; step < 300; ++step)  // three seconds clear of everything
        UpdatePlayerStatistics(car, 0.01f, true, &stats);
    // The run lasts 300 x 0.01 = 3 s, yet it adds a single count and not one per step.
    EXPECT_EQ(airborne, 1);
    // One contact pair ends the run and sets the air time back to 0, so the next run is timed from
    // the start.
    car.Body.contactPairCount = 1;
    UpdatePlayerStatistics(car, 0.01f, true, &stats);
    EXPECT_EQ(car.AirTime, 0.0f);
    car.Body.contactPairCount = 0;
    for (int step = 0; step < 50; ++step)  // half a second
        UpdatePlayerStatistics(car, 0.01f, true, &stats);
    EXPECT_EQ(airborne, 1);
    // The counter grows by the change in the goal's progress: 0 to 3 adds 3, the second call sees
    // no change and adds nothing, and 3 to 4 adds 1.
    RaceInfo.GoalProgress[kGoalMinRampJumps] = 3;
    UpdatePlayerStatistics(car, 0.01f, true, &stats);
    UpdatePlayerStatistics(car, 0.01f, true, &stats);
    EXPECT_EQ(ramps, 3);
    RaceInfo.GoalProgress[kGoalMinRampJumps] = 4;
    UpdatePlayerStatistics(car, 0.01f, true, &stats);
    EXPECT_EQ(ramps, 4);
}

TEST_F(PlayerStatisticsTest, AnOpponentWreckedWithinASecondOfThePlayersTouchCountsOnce) {
    struct Case {
        const char* name;
        float sinceTouch;  // seconds between the touch and the wreck
        int16_t reason;
        int32_t counted;
    };
    // All rows set the wrecked flag, so in the last one it is only the end reason that keeps the
    // car from counting.
    const Case cases[] = {
        {"wrecked by damage 0.5 s after", 0.5f, kEndWrecked, 1},
        {"blown up 0.5 s after", 0.5f, kEndExploded, 1},
        {"wrecked after the window", 1.2f, kEndWrecked, 0},
        {"out of time", 0.5f, kEndTimeUp, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        wrecked = 0;
        Car& car = Cars()[1];
        car.Flags |= kCarComputerDriven;
        car.PlayerContactFlag = 1.0f;
        // Adding 0.5 rounds to the nearest step, because a float quotient just below a whole
        // number would lose one when truncated: 0.5 s gives 5 steps, 1.2 s gives 12.
        const int steps = static_cast<int>(c.sinceTouch / 0.1f + 0.5f);
        for (int i = 0; i < steps; ++i)
            UpdatePlayerStatistics(car, 0.1f, true, &stats);
        car.Wrecked = 1;
        car.EndReason = c.reason;
        UpdatePlayerStatistics(car, 0.1f, true, &stats);
        // The car is still wrecked in this second step and must not be counted again.
        UpdatePlayerStatistics(car, 0.1f, true, &stats);
        EXPECT_EQ(wrecked, c.counted) << c.name;
        EXPECT_EQ(car.PlayerContactFlag, 0.0f) << c.name;
    }
}

TEST_F(PlayerStatisticsTest, KnockedSceneryCreditsTheCarThatKnockedIt) {
    int32_t knocked = 0;
    stats.KnockedObjects = &knocked;
    RaceKnockCredit credit(Cars(), &stats);
    Car& player = Cars()[0];
    Car& computer = Cars()[1];
    computer.Flags |= kCarComputerDriven;
    EXPECT_EQ(credit.CreditedCar(player.Body), 0);
    EXPECT_EQ(credit.CreditedCar(computer.Body), 1);
    // The calls stand for the player's car, a computer car and no car at all; -1 has to be
    // accepted without counting.
    credit.CountKnockedObject(0);
    credit.CountKnockedObject(1);
    credit.CountKnockedObject(-1);
    EXPECT_EQ(knocked, 1) << "only what a player-driven car knocks is counted";
    // The arguments are the car, the number of knocks and the time. The counts add up to 1 + 2 =
    // 3, while the later time 5.0 does not replace the first.
    credit.AddKnocks(0, 1, 4.0f);
    credit.AddKnocks(0, 2, 5.0f);
    EXPECT_EQ(player.KnockCount, 3);
    EXPECT_EQ(player.KnockStartTime, 4.0f) << "the time of the first knock";
    EXPECT_EQ(player.KnockIntensity, 1.0f);
    // Damage credited this way reaches the statistics too, not only the car's total.
    credit.AddDamageCaused(0, 30);
    EXPECT_EQ(player.DamageCaused, 30);
    EXPECT_EQ(caused, 30);
}

}  // namespace
}  // namespace bm
