// The phase machine: when the cars leave the grid in each kind of start, how
// long the ending lasts, the free ride that never ends, the exit delay and
// the far-off-track flag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/race_phase.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Multiples of 0.5 add up without rounding, so the tests can compare timers and clocks with
// EXPECT_EQ. A step such as 0.1 would collect rounding error, and a release could fall one step
// early or late.
constexpr float kStep = 0.5f;  // exact in binary: the timers hit 1.0 and 4.0 exactly

// Runs the phase machine by hand: a test fills the grid, changes flags or inputs, then calls Step
// and reads what it left in state_ and in Cars(). The phase and its timer carry over from step to
// step, so the order of the calls matters.
class RacePhaseTest : public ::testing::Test {
protected:
    // The table tests call this again for each row, because the row before leaves the phase, the
    // timer and the car flags changed. inputs_ is not reset here.
    void SetUp() override {
        Cars().ResetAll();
        ClearRaceInfo(race_);
        state_ = RaceState{};
    }
    // Cars() lives outside the fixture, so without this the flags set by one test would reach the
    // next.
    void TearDown() override { Cars().ResetAll(); }

    // n participants held on the grid, the player in slot 0.
    void Grid(int32_t mode, int32_t n) {
        // Grid leaves RacePhase and PhaseTimer alone. A test that begins in the running phase sets
        // the phase itself and, where it matters, takes the held flag off the cars.
        state_.RaceMode = mode;
        Cars().NumCars = n;
        Cars().PlayerCar = 0;
        for (int32_t i = 0; i < n; ++i) {
            Car& car = Cars()[i];
            car.IsParticipant = 1;
            car.Flags |= kCarHeldAtStart;
            car.Gear = 0;
        }
    }
    // The result is true in the step in which the race is to be left, so a loop over Step() ends
    // there.
    bool Step() {
        inputs_.FrameTime = kStep;
        return UpdateRacePhase(state_, Cars(), race_, inputs_);
    }
    static bool Held(int32_t i) { return (Cars()[i].Flags & kCarHeldAtStart) != 0; }

    RaceInfoBlock race_;
    RaceState state_;
    RacePhaseInputs inputs_;
};

struct ReleaseCase {
    int32_t mode;
    // Gives the number of held steps: 3.5 means seven and release in the eighth, 4.0 means eight
    // and release in the ninth, 1.0 means two and release in the third.
    float lastHeldAt;  // PhaseTimer of the last step in which the cars still wait
    int32_t phaseAfter;
    uint8_t lapFinishRule;
};

TEST_F(RacePhaseTest, CarsLeaveTheGridWhenTheirModesCountdownRunsOut) {
    const ReleaseCase cases[] = {
        // The standard start: away in the step in which the timer reaches 4.0.
        {kModeSingleRace, 3.5f, kPhaseRunning, 1},
        {kModeTrackCheckpoint, 3.5f, kPhaseRunning, 1},
        {kModeKORace, 3.5f, kPhaseRunning, 1},
        {kModeFoxHunting, 3.5f, kPhaseRunning, 1},
        {kModeRallye, 3.5f, kPhaseRunning, 1},
        {kModeDestroy, 3.5f, kPhaseRunning, 1},
        {kModeHitCount, 3.5f, kPhaseRunning, 1},
        {kModeStop, 3.5f, kPhaseRunning, 1},
        {kModeContact, 3.5f, kPhaseRunning, 1},
        {kModeBrakeFail, 3.5f, kPhaseRunning, 1},
        {kModeSpeed, 3.5f, kPhaseRunning, 0},
        // The fixed countdowns: away once the timer exceeds 4.0 ...
        {kModeWaypoint, 4.0f, kPhaseRunning, 0},
        {kModeCheckpoint, 4.0f, kPhaseRunning, 0},
        {kModeMarginTime, 4.0f, kPhaseRunning, 0},
        {kModeMarginSpace, 4.0f, kPhaseRunning, 0},
        {kModeFreeMode, 4.0f, kPhaseRunning, 0},
        {0, 4.0f, kPhaseRunning, 0},
        {40, 4.0f, kPhaseRunning, 0},
        // ... or 1.0.
        {kModeTraining, 1.0f, kPhaseRunning, 0},
        {kModeTestDrive, 1.0f, kPhaseRunning, 1},
        {kModeFreeRide, 1.0f, kPhaseFreeRide, 0},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        Grid(c.mode, 3);
        float timer = 0.0f;
        // The local timer mirrors PhaseTimer. With 3.5 the body runs at 0.5, 1.0 and so on up to
        // 3.5, and the step after the loop must release the cars.
        while (timer < c.lastHeldAt) {
            ASSERT_FALSE(Step());
            timer += kStep;
            EXPECT_EQ(state_.RacePhase, kPhaseStart) << "at " << timer;
            EXPECT_TRUE(Held(0) && Held(1) && Held(2)) << "at " << timer;
            EXPECT_EQ(state_.RaceClockRunning, 0);
        }
        EXPECT_FALSE(Step());
        EXPECT_FALSE(Held(0) || Held(1) || Held(2));
        EXPECT_EQ(Cars()[1].Gear, 1) << "released into first gear";
        EXPECT_EQ(state_.RacePhase, c.phaseAfter);
        EXPECT_EQ(state_.RaceClockRunning, 1);
        // The release restarts the timer, so the next phase counts from zero and not from 4.0 or
        // 4.5.
        EXPECT_EQ(state_.PhaseTimer, 0.0f);
        EXPECT_EQ(state_.LapFinishRule, c.lapFinishRule);
    }
}

TEST_F(RacePhaseTest, TheStartDelayCountsDownOnlyInTheCountdownModes) {
    Grid(kModeSingleRace, 2);
    Step();
    // One step of 0.5 s into the 4-s countdown leaves 3.5 s.
    EXPECT_EQ(Cars()[0].StartDelay, 3.5f);
    EXPECT_EQ(state_.RaceKeyState, 0);
    // The same test goes on in the other mode: the cars are held again and the timer restarts,
    // while the phase is still the start. Here -1 stands in place of a remaining time.
    Grid(kModeTraining, 2);
    state_.PhaseTimer = 0.0f;
    Step();
    EXPECT_EQ(Cars()[0].StartDelay, -1.0f);
}

TEST_F(RacePhaseTest, TheCountdownWaitsForTheFlyBy) {
    Grid(kModeSingleRace, 1);
    state_.IntroWait = 1;
    // Twenty steps are 10 s, far more than the 4-s countdown, so the car would be gone if the wait
    // did not hold the timer back.
    for (int i = 0; i < 20; ++i)
        ASSERT_FALSE(Step());
    EXPECT_TRUE(Held(0));
    EXPECT_EQ(state_.RaceClock, 0.0f);
    EXPECT_EQ(state_.RaceClockAll, 20 * kStep) << "the second clock runs on";
    EXPECT_EQ(state_.RaceKeyState, 1) << "the player's countdown has not begun";
}

// A script's countdown: the player's car leaves the given seconds after the
// call, on a staggered grid and with a flying start too.
TEST_F(RacePhaseTest, AScriptsCountdownSetsTheTimerSoThatThePlayerLeavesOnTime) {
    struct Case {
        const char* what;
        bool flying;
        float flyingSpeed;  // m/s; the run-up is 70 times it
        bool staggered;
        float interval;
        int32_t leadPos;
        int16_t playerGrid;
        float timerBefore;
        // The timer is set, not advanced: from 1.0 the common start goes to 4 - 10 = -6. A stagger
        // that delays the player raises the value, since part of the 10 s is then spent waiting
        // behind the others.
        float expected;  // PhaseTimer after SetScriptCountdown(..., 10)
    };
    const Case cases[] = {
        {"common start", false, 27.8f, false, 0.0f, 0, 3, 1.0f, -6.0f},
        // (1946 - 120) / 27.8 x 0.1 - 6 = 0.5683453 more.
        {"flying start", true, 27.8f, false, 0.0f, 0, 3, 1.0f, -5.4316547f},
        {"flying start without a speed", true, 0.0f, false, 0.0f, 0, 3, 1.0f, -6.0f},
        {"staggered, grid 3 of 2 s", false, 27.8f, true, 2.0f, 0, 3, 1.0f, -2.0f},
        {"staggered behind the lead", false, 27.8f, true, 2.0f, 2, 3, 1.0f, -5.0f},
        {"staggered in the lead group", false, 27.8f, true, 2.0f, 4, 3, 1.0f, -6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Grid(kModeSingleRace, 3);
        race_.FlyingStart = c.flying ? 1 : 0;
        state_.FlyingStartSpeed = c.flyingSpeed;
        // 27.8 m/s gives the 1946 of the worked row. A speed of 0 gives no run-up and must fall
        // back to -6 instead of dividing by zero.
        state_.RunUpDistance = c.flyingSpeed * 70.0f;
        race_.StaggeredStart = c.staggered ? 1 : 0;
        race_.StaggerInterval = c.interval;
        race_.LeadPos = c.leadPos;
        race_.Cars[0].GridPos = c.playerGrid;
        state_.PhaseTimer = c.timerBefore;
        ASSERT_TRUE(SetScriptCountdown(state_, race_, 10.0f));
        EXPECT_NEAR(state_.PhaseTimer, c.expected, 1e-5f);
        EXPECT_EQ(state_.FlyingStartTimed, 1);
        ASSERT_TRUE(std::isfinite(state_.PhaseTimer));
        if (!c.staggered) {
            // The phase machine gives the player's car exactly that long.
            Step();
            // For the common start the step moves the timer from -6 to -5.5, and 4 - (-5.5) is 9.5
            // s. The flying start must give the same delay although its timer differs.
            EXPECT_NEAR(Cars()[0].StartDelay, 10.0f - kStep, 1e-5f);
        }
    }
    // After the start nothing changes.
    state_.RacePhase = kPhaseRunning;
    state_.PhaseTimer = 2.0f;
    // The state is still that of the last row; only the phase and the timer were replaced, so the
    // refusal comes from the phase.
    EXPECT_FALSE(SetScriptCountdown(state_, race_, 10.0f));
    EXPECT_EQ(state_.PhaseTimer, 2.0f);
}

// A script ends the race: the player's car finishes and the next step enters
// the ending; once the race is ending, nothing changes.
TEST_F(RacePhaseTest, AScriptsFinishEndsThePlayersRace) {
    Grid(kModeSingleRace, 2);
    state_.RacePhase = kPhaseRunning;
    Cars()[0].Flags &= ~kCarHeldAtStart;
    Cars()[1].Flags &= ~kCarHeldAtStart;
    // The call marks only the player's car and the scripted finish. The change of phase is left to
    // the next step.
    ASSERT_TRUE(FinishPlayerByScript(state_, Cars()));
    EXPECT_NE(Cars()[0].Flags & kCarOutOfRace, 0u);
    EXPECT_EQ(Cars()[1].Flags & kCarOutOfRace, 0u);
    EXPECT_EQ(state_.ScriptedFinish, 1);
    EXPECT_FALSE(Step());
    EXPECT_EQ(state_.RacePhase, kPhaseEnding);
    // Both marks are taken back so that a second call that still acted would show.
    Cars()[0].Flags &= ~kCarOutOfRace;
    state_.ScriptedFinish = 0;
    EXPECT_FALSE(FinishPlayerByScript(state_, Cars()));
    EXPECT_EQ(Cars()[0].Flags & kCarOutOfRace, 0u);
    EXPECT_EQ(state_.ScriptedFinish, 0);
}

struct EndingCase {
    int32_t mode;
    bool playerFailed;
    bool splitScreen;
    float seconds;  // from the step in which the player dropped out
};

TEST_F(RacePhaseTest, TheEndingLastsByModeAndEndsSoonerForAFailedPlayer) {
    const EndingCase cases[] = {
        {kModeSingleRace, false, false, 10.5f},  // the first step beyond 10 s
        {kModeSingleRace, true, false, 5.0f},    // at most 4 s remain after the first step
        {kModeStop, false, false, 4.5f},        {kModeStop, true, false, 4.5f},
        {kModeSingleRace, false, true, 5.5f},
    };
    for (const EndingCase& c : cases) {
        // Packs the row into one number: the last digit is split screen, the one before it the
        // failed player, and the rest the mode.
        SCOPED_TRACE(c.mode * 100 + c.playerFailed * 10 + c.splitScreen);
        SetUp();
        Grid(c.mode, 2);
        race_.SplitScreen = c.splitScreen;
        state_.RacePhase = kPhaseRunning;
        Cars()[0].Flags &= ~kCarHeldAtStart;
        Cars()[1].Flags &= ~kCarHeldAtStart;
        Cars()[0].Flags |= kCarOutOfRace;
        if (c.splitScreen) Cars()[1].Flags |= kCarOutOfRace;
        if (c.playerFailed) Cars()[0].Flags |= kCarFailed;
        // Starts at 1 because the step that returns true leaves the loop uncounted. The 10.5-s row
        // thus ends with 21 steps.
        int32_t steps = 1;
        while (!Step()) {
            // The limit turns an ending that never finishes into a failure instead of a hang.
            ASSERT_LT(++steps, 1000);
            EXPECT_EQ(state_.RacePhase, kPhaseEnding);
            EXPECT_EQ(state_.RaceKeyState, 2);
        }
        EXPECT_EQ(static_cast<float>(steps) * kStep, c.seconds);
    }
}

TEST_F(RacePhaseTest, TheFreeRideNeverLeaves) {
    Grid(kModeFreeRide, 2);
    // The free ride releases once the timer exceeds 1.0, which is the third step, at 1.5.
    for (int i = 0; i < 3; ++i)
        Step();
    ASSERT_EQ(state_.RacePhase, kPhaseFreeRide);
    Cars()[0].Flags |= kCarOutOfRace;
    Cars()[1].Flags |= kCarOutOfRace;
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(Step());
    EXPECT_EQ(state_.RacePhase, kPhaseFreeRide);
    EXPECT_EQ(state_.PhaseTimer, 0.0f) << "nothing beyond the clocks";
    EXPECT_EQ(state_.RaceClockAll, 1003 * kStep);
}

TEST_F(RacePhaseTest, AnExitDelayOfZeroLeavesInTheFirstStepOfTheEnding) {
    Grid(kModeSingleRace, 2);
    state_.RacePhase = kPhaseRunning;
    state_.ExitDelay = 0.0f;
    // With the player still racing, a delay of zero must not end anything. Only the out flag in
    // the next step starts the ending, whose first 0.5 s already exceeds 0.
    EXPECT_FALSE(Step());
    Cars()[0].Flags |= kCarOutOfRace;
    EXPECT_TRUE(Step());
}

TEST_F(RacePhaseTest, ACareerLocationRequestEndsTheRaceAtOnce) {
    Grid(kModeSingleRace, 2);
    state_.RacePhase = kPhaseRunning;
    race_.LocationsMode = 1;
    inputs_.Career.PendingCount = 1;
    EXPECT_FALSE(Step()) << "the ending's first step is not beyond the 0.5-s exit delay";
    EXPECT_EQ(state_.RacePhase, kPhaseEnding);
    EXPECT_NE(Cars()[0].Flags & kCarOutOfRace, 0u);
    EXPECT_EQ(state_.ExitDelay, 0.5f);
    // The second step of the ending brings the timer to 1.0, beyond the 0.5-s delay.
    EXPECT_TRUE(Step());
}

TEST_F(RacePhaseTest, FarOffTrackIsSetBeyond240AndClearedWithin120) {
    TrackRoads track;
    track.segments.resize(3);
    track.count = 2;
    std::vector<TrackPosition> positions(1);
    positions[0].leftEdge = -50.0f;
    positions[0].rightEdge = 50.0f;
    inputs_.Track = &track;
    // The loop below writes new lateral values into the vector without assigning it again, so the
    // expected flags depend on inputs_ seeing those changes.
    inputs_.TrackPositions = positions;
    Grid(kModeSingleRace, 1);
    struct Case {
        float lateral;
        uint8_t flag;
    };
    // The order of the rows matters, since between the two limits the flag keeps its last value.
    // With the edge at 50, 290 is exactly 240 out and does not set it, 291 does, 171 is 121 out
    // and keeps it, and 170 is 120 out and clears it. The negative rows check the left edge.
    const Case walk[] = {
        {280.0f, 0}, {290.0f, 0},  {291.0f, 1},  {200.0f, 1},  {171.0f, 1},
        {170.0f, 0}, {-289.0f, 0}, {-291.0f, 1}, {-170.0f, 0},
    };
    for (const Case& c : walk) {
        positions[0].lateral = c.lateral;
        Step();
        EXPECT_EQ(Cars()[0].FarOffTrack, c.flag) << c.lateral;
    }
    state_.RaceMode = kModeFreeRide;
    // This is 950 beyond the edge, and the flag was cleared by the last row, so only the mode can
    // keep it at 0.
    positions[0].lateral = 1000.0f;
    Step();
    EXPECT_EQ(Cars()[0].FarOffTrack, 0) << "no far-off-track test in the free ride";
}

}  // namespace
}  // namespace bm
