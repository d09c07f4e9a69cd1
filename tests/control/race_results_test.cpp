// The race results: the time texts, the standings with gaps, laps behind
// and the out text, the best lap, the knock-out places, and a mission's
// goals and outcome.
#include <gtest/gtest.h>

#include <string>

#include "control/objective_kinds.h"
#include "control/race_results.h"
#include "tests/control/objective_fixture.h"

namespace bm {
namespace {

// 83.456 s must end in .45, where rounding would give .46. An hour stays 60 minutes, as the text
// has no hours field.
TEST(RaceTimeText, HundredthsAreTruncated) {
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {{83.456f, "1:23.45"}, {3600.0f, "60:00.00"}, {2.5f, "0:02.50"}, {0.0f, "0:00.00"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatRaceTime(c.seconds), c.text) << c.seconds;
}

// Each test sets the mode, gives the cars their places with Standings, fills in times, flags or
// goals, and lets Build turn them into texts and outcomes in setup_. The slots are indexed by car,
// not by place.
class RaceResultsTest : public test::ObjectiveFixture {
protected:
    // count cars placed in the given order (car indices, winner first).
    void Standings(std::initializer_list<int32_t> order) {
        // Places count from 1 in list order: {2, 1, 0} makes car 2 the winner and car 0 third.
        int16_t place = 1;
        for (const int32_t car : order)
            RaceInfo.Cars[car].RacePosition = place++;
        RaceInfo.CarCount = static_cast<int32_t>(order.size());
        Cars().NumCars = RaceInfo.CarCount;
    }
    // Works from the current cars and RaceInfo, so a test may change them and build again.
    void Build() { BuildRaceResults(*setup_, ObjectiveLinks{}, false); }
};

TEST_F(RaceResultsTest, StandingsShowTimeGapLapsBehindAndOut) {
    CurrentRaceState().RaceMode = kModeSingleRace;
    Standings({1, 0, 2});
    Cars()[1].DriveTime = 83.456f;
    Cars()[1].Lap = 3;
    Cars()[0].DriveTime = 85.956f;
    Cars()[0].Lap = 3;
    Cars()[2].DriveTime = 99.0f;
    Cars()[2].Lap = 2;
    Build();
    EXPECT_EQ(setup_->Slots[1].ResultText, "1:23.45");
    // The gap to the winner: 85.956 - 83.456 = 2.5 s. It applies because both cars are on lap 3;
    // car 2 is on lap 2 and shows laps behind instead of its time.
    EXPECT_EQ(setup_->Slots[0].ResultText, "0:02.50+");
    EXPECT_EQ(setup_->Slots[2].ResultText, "1 +");  // one lap behind (no text database: "")
    EXPECT_EQ(setup_->Slots[0].GridKey, 2);
    // Being out takes precedence over the laps behind, but the best lap of the car is still shown.
    Cars()[2].Wrecked = 1;
    Cars()[2].BestLapTime = 40.0f;
    Build();
    EXPECT_EQ(setup_->Slots[2].ResultText, "");  // the out text (none without the text row)
    EXPECT_EQ(setup_->Slots[2].Finished, 0);
    EXPECT_EQ(setup_->Slots[2].BestLapText, "0:40.00");
    EXPECT_EQ(setup_->Slots[0].BestLapText, kNoLapTime);
}

TEST_F(RaceResultsTest, EqualBestLapsGoToTheBetterPlacedCar) {
    CurrentRaceState().RaceMode = kModeSingleRace;
    // Car 1 is placed ahead of car 0, so a tie settled by the lower index would give the wrong
    // car. The winner, car 2, has a best lap of 0, which means no lap time and must not count as
    // the fastest.
    Standings({2, 1, 0});
    Cars()[0].BestLapTime = 30.0f;
    Cars()[1].BestLapTime = 30.0f;
    Build();
    EXPECT_EQ(setup_->BestLapCar, 1);
    Cars()[0].BestLapTime = Cars()[1].BestLapTime = 0.0f;
    Build();
    EXPECT_EQ(setup_->BestLapCar, 2);  // no lap times: the winner
}

TEST_F(RaceResultsTest, KnockOutMarksTheLastPlaces) {
    CurrentRaceState().RaceMode = kModeKORace;
    Cars().NumCars = 6;
    // Car 5 wins and car 0 is last. With six cars and three laps the last three places, held by
    // cars 2, 1 and 0, are marked as knocked out.
    Standings({5, 4, 3, 2, 1, 0});
    RaceInfo.TotalLaps = 3;
    Build();
    for (int32_t car = 0; car < 6; ++car)
        EXPECT_EQ(Cars()[car].Wrecked, car <= 2 ? 1 : 0) << car;
    EXPECT_EQ(Cars()[0].EndReason, 2);
}

TEST_F(RaceResultsTest, AMissionWithoutGoalsIsPassedUnlessThePlayerFailed) {
    struct Case {
        int32_t mode;
        bool failed;
        // The outcome and the pass are separate values: in the speed row a failed player still
        // gets outcome 1, but the mission is not passed.
        uint8_t outcome;
        uint8_t passed;
    };
    const Case cases[] = {
        {kModeSingleRace, false, 1, 1},
        {kModeSingleRace, true, 0, 0},
        {kModeSpeed, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CurrentRaceState().RaceMode = c.mode;
        Standings({0, 1, 2});
        RaceInfo.Mission = 1;
        // Assigns the whole flag word, so the failed flag of one row does not stay for the next.
        Cars()[0].Flags = c.failed ? kCarFailed : 0u;
        Build();
        EXPECT_EQ(RaceInfo.ShowFailureText, c.outcome);
        EXPECT_EQ(setup_->MissionPassed, c.passed);
    }
}

TEST_F(RaceResultsTest, TheOpponentsGoalCountsOpponentsOfTheRaceOnly) {
    struct Case {
        int32_t mode;
        // Three cars leave two opponents. A value of 20 or 40 is not cut down to that number, so
        // those goals stay unmet, while 1 is met with a progress of 2.
        int32_t value;
        int32_t progress;
        bool met;
    };
    // Cars 1 and 2 are stopped (out, reason 6) and failed with a ruined
    // engine; the value is a number of opponents.
    const Case cases[] = {
        {kModeStop, 2, 2, true},      {kModeStop, 20, 2, false},
        {kModeDestroy, 0, 2, true},  // 0: every opponent
        {kModeDestroy, 40, 2, false}, {kModeSingleRace, 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.value);
        CurrentRaceState().RaceMode = c.mode;
        Standings({0, 1, 2});
        RaceInfo.Mission = 1;
        RaceInfo.DestroyDamageThreshold = 100.0f;
        RaceInfo.GoalSet[kGoalNumOppKills] = 1;
        RaceInfo.GoalValues[kGoalNumOppKills] = c.value;
        for (const int32_t car : {1, 2}) {
            // Both opponents get every mark at once, with the engine damage exactly at the
            // threshold, so the same cars can serve all the modes of the table.
            Cars()[car].Wrecked = 1;
            Cars()[car].EndReason = 6;
            Cars()[car].Flags = kCarFailed;
            Cars()[car].EngineDamage = 100.0f;
        }
        Build();
        EXPECT_EQ(setup_->GoalProgressList[kGoalNumOppKills], c.progress);
        EXPECT_EQ(setup_->GoalMetList[kGoalNumOppKills], c.met ? 1 : 0);
    }
}

// Goals 24 and 25 have no rule of the results, and neither has goal 10 in
// the FreeMode and Waypoint races: each keeps the met value and progress
// the race left, and a set one that the race left unmet fails the mission.
TEST_F(RaceResultsTest, GoalsWithoutARuleKeepWhatTheRaceLeft) {
    struct Case {
        int32_t mode;
        int32_t goal;
        uint8_t set;
        uint8_t met;  // as the race left it
        uint8_t passed;
    };
    const Case cases[] = {
        {kModeSingleRace, 24, 0, 0, 1},
        {kModeSingleRace, 24, 1, 0, 0},
        {kModeSingleRace, 25, 1, 1, 1},
        {kModeSingleRace, 25, 1, 0, 0},
        {kModeWaypoint, kGoalNumOppKills, 1, 0, 0},
        {kModeFreeMode, kGoalNumOppKills, 0, 0, 1},
        {kModeFreeMode, kGoalNumOppKills, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mode << " goal " << c.goal << " set " << int{c.set} << " met " << int{c.met});
        CurrentRaceState().RaceMode = c.mode;
        Standings({0, 1, 2});
        RaceInfo.Mission = 1;
        // The rows share one setup_ and one RaceInfo, so this and the goals are cleared to keep an
        // earlier row from deciding a later one.
        setup_->MissionPassedFixed = 0;
        for (int32_t i = 0; i < kGoalCount; ++i) {
            RaceInfo.GoalSet[i] = 0;
            RaceInfo.GoalMet[i] = 0;
        }
        RaceInfo.GoalSet[c.goal] = c.set;
        RaceInfo.GoalValues[c.goal] = 1;
        RaceInfo.GoalMet[c.goal] = c.met;
        // 17 is no count that three cars could produce, so a rule that wrote the progress would
        // show. It is also above the goal value of 1, yet the rows left unmet must stay unmet:
        // progress alone does not meet the goal.
        RaceInfo.GoalProgress[c.goal] = 17;
        Build();
        EXPECT_EQ(RaceInfo.GoalMet[c.goal], c.met);
        EXPECT_EQ(RaceInfo.GoalProgress[c.goal], 17);
        EXPECT_EQ(setup_->GoalMetList[c.goal], c.met);
        EXPECT_EQ(setup_->GoalProgressList[c.goal], 17);
        // A goal that is not set does not hold the mission back, even when it is unmet.
        EXPECT_EQ(setup_->MissionPassed, c.passed);
    }
}

TEST_F(RaceResultsTest, SpeedModeCountsTheTimeOfACarThatIsOut) {
    CurrentRaceState().RaceMode = kModeSpeed;
    Standings({0, 1, 2});
    RaceInfo.Mission = 1;
    RaceInfo.GoalSet[kGoalRaceTimeTotal] = 1;
    RaceInfo.GoalValues[kGoalRaceTimeTotal] = 600;
    Cars()[0].RaceTime = 59.0f;
    Cars()[0].Wrecked = 1;
    Cars()[0].Landed = 1;
    Build();
    EXPECT_EQ(setup_->GoalMetList[kGoalRaceTimeTotal], 1);
    // This goal was not set by the test, yet the results still mark it as met in the list.
    EXPECT_EQ(setup_->GoalMetList[kGoalRaceSpeedLimit], 1);
    // Only the mode changes before the second build. The same car, out with the same time, no
    // longer meets the total time goal.
    CurrentRaceState().RaceMode = kModeSingleRace;
    Build();
    EXPECT_EQ(setup_->GoalMetList[kGoalRaceTimeTotal], 0);
}

TEST_F(RaceResultsTest, OpenObjectivesAreSettledWithoutCallbacks) {
    CurrentRaceState().RaceMode = kModeFreeRide;
    // The unique_ptr is handed over, so the plain pointer kept here is only for looking at the
    // objective after the build.
    Objective* escape = SetNamedObjective("e", std::make_unique<EscapeObjective>(1, 1));
    Objective* damage = SetNamedObjective("d", std::make_unique<DmgPlayerObjective>(2, 10, 50));
    EvaluateObjectives(kStep, Cars());
    Build();
    // The two kinds are settled in opposite ways: an escape still open at the end has failed,
    // while a damage objective still open has succeeded.
    EXPECT_EQ(escape->State, ObjectiveState::Failed);
    EXPECT_EQ(damage->State, ObjectiveState::Success);
    // Covers the evaluation step as well as the build: neither may have called the script.
    EXPECT_TRUE(script_.calls.empty());
}

}  // namespace
}  // namespace bm
