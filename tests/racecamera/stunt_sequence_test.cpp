/*
 * Plays short two-key camera flights against a fake script and a plain render view, and checks
 * when they end, fade, chain and skip. A test starts a flight through Play at the fixture's clock
 * and then calls Frame in a loop. The sequence reaches the script, the view and the cars through
 * the links that SetUp fills in, so SetUp has to run before either helper. The active path, the
 * cut flag and the car array are globals that outlive a test and have to be put back.
 */
#include "racecamera/stunt_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "camera/render_view.h"
#include "race/race_state.h"
#include "racecamera/stunt_path.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// The mission script's side as the sequence sees it: what it was asked,
// and what "OnStuntCameraDone" does.
class FakeScript final : public StuntCameraScript {
public:
    // The answer of HasSuccessor, whatever value is asked about. It has to be set before the
    // flight ends, since CallDone is made at the end of a flight with a successor.
    bool successor = false;
    // Runs after the value is recorded, so a callback already finds its own call counted in
    // doneValues. Left empty, the call is recorded and no new flight follows.
    std::function<void(int32_t)> done;
    std::vector<int32_t> doneValues;
    std::vector<int32_t> released;
    bool HasSuccessor(int32_t) override { return successor; }
    void CallDone(int32_t value) override {
        doneValues.push_back(value);
        if (done) done(value);
    }
    void Release(int32_t value) override { released.push_back(value); }
};

// The second key moves to x = 100 so that the flight has somewhere to go. The first time may lie
// above 0: Play(2, 10, 7) still ends 10 s after Play.
std::vector<StuntCameraKey> Keys(float first, float last) {
    std::vector<StuntCameraKey> keys(2);
    keys[0].time = first;
    keys[1].time = last;
    keys[0].flags = keys[1].flags = kStuntKeyPosition;
    keys[1].position[0] = 100.0f;
    return keys;
}

class StuntSequenceTest : public ::testing::Test {
protected:
    // StopTimes calls this again for each case. It leaves sequence_, clock_ and the script's
    // records as they are, so a case has to end its own flight.
    void SetUp() override {
        ActiveStuntCameraPath().count = 0;
        links_.Sequence = &sequence_;
        links_.Script = &script_;
        links_.View = &view_;
        CameraCutFlag = false;
    }
    // One race frame of the sequence: the stop countdown, the camera's steps
    // and fade, then the game clock.
    bool Frame(float dt) {
        CountDownStuntCameraStop(dt, false, links_);
        const bool shown = AdvanceStuntCamera(clock_, dt, false, links_);
        if (shown) StuntCameraFade(sequence_, blackout_);
        // The clock moves last, so the first step after Play sees the same clock value that Play
        // was given.
        clock_ += dt;
        return shown;
    }
    void Play(float first, float last, int32_t value) {
        const std::vector<StuntCameraKey> keys = Keys(first, last);
        // A failed ASSERT leaves this helper but not the calling test, which would go on without a
        // sequence.
        ASSERT_TRUE(PlayStuntCamera(keys.data(), 2, value, clock_, links_));
    }

    FakeScript script_;
    RenderView view_;
    StuntCameraSequence sequence_;
    StuntCameraLinks links_;
    float clock_ = 100.0f;
    float blackout_ = 0.0f;
};

TEST_F(StuntSequenceTest, EndsAtItsLastKeyTimeThroughTheStopTimeWithAFade) {
    Play(2.0f, 10.0f, 7);
    EXPECT_TRUE(view_.cut);
    EXPECT_TRUE(CameraCutFlag);
    int frames = 0;
    float maxBlackout = 0.0f;
    // 1000 frames are 40 s. The bound lets a flight that does not end fail the checks below
    // instead of hanging the test.
    while (sequence_.Running && frames < 1000) {
        Frame(0.04f);
        maxBlackout = std::max(maxBlackout, blackout_);
        ++frames;
    }
    // 250 frames of 0.04 s make the 10 s. Counted from the first key's time of 2 s, the flight
    // would last 8 s, or 200 frames.
    EXPECT_NEAR(frames * 0.04f, 10.0f, 0.05f) << "key times count from Play";
    EXPECT_TRUE(script_.doneValues.empty()) << "no notification without a successor";
    EXPECT_GT(maxBlackout, 1.9f) << "faded through black in the last second";
    EXPECT_EQ(script_.released, std::vector<int32_t>{7});
}

TEST_F(StuntSequenceTest, StopTimes) {
    struct Case {
        const char* name;
        float seconds;
        bool have;
        bool beforePlay;
        float runs;  // seconds the sequence runs on
    } cases[] = {
        {"0 stops at once", 0.0f, true, false, 0.0f},
        {"-1 stops at once", -1.0f, true, false, 0.0f},
        {"no argument stops at once", 0.0f, false, false, 0.0f},
        {"2 runs 2 more seconds", 2.0f, true, false, 2.0f},
        {"2 before Play carries over", 2.0f, true, true, 2.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.beforePlay) StopStuntCamera(c.seconds, c.have, links_);
        Play(0.0f, 30.0f, 3);
        // Where the stop came before Play, this frame can already use 0.04 of the 2 s; the 0.05
        // tolerance covers that.
        Frame(0.04f);
        if (!c.beforePlay) StopStuntCamera(c.seconds, c.have, links_);
        float ran = 0.0f;
        // The bound of 20 s lies below the flight's own 30 s, so a sequence that has ended here
        // was ended by the stop time.
        while (sequence_.Running && ran < 20.0f) {
            Frame(0.04f);
            ran += 0.04f;
        }
        EXPECT_NEAR(ran, c.runs, 0.05f) << c.name;
        EXPECT_FALSE(sequence_.Running) << c.name;
    }
}

TEST_F(StuntSequenceTest, StopWithoutSequenceCutsAndTurnsAFadeOutIntoTheFadeIn) {
    CarArray& cars = Cars();
    cars.NumCars = 2;
    cars[0].Active = 1;
    cars[0].BlackoutTimer = 1.6f;
    cars[1].Active = 1;
    cars[1].BlackoutTimer = 0.5f;
    links_.Cars = cars;
    StopStuntCamera(0.0f, false, links_);
    EXPECT_TRUE(view_.cut);
    EXPECT_TRUE(CameraCutFlag);
    // A timer above 1 belongs to the fade-out and is pulled to 1.0, where the fade-in begins. The
    // 0.5 of the other car is already in the fade-in and stays.
    EXPECT_EQ(cars[0].BlackoutTimer, 1.0f);
    EXPECT_EQ(cars[1].BlackoutTimer, 0.5f);
    cars.ResetAll();
}

TEST_F(StuntSequenceTest, ASuccessorStartsAtTheEndInstantWithoutFade) {
    script_.successor = true;
    float secondStart = -1.0f;
    script_.done = [&](int32_t value) {
        EXPECT_EQ(value, 7) << "Play alone stores the camera object itself";
        if (script_.doneValues.size() == 1) {
            const std::vector<StuntCameraKey> keys = Keys(0.0f, 5.0f);
            script_.successor = false;
            // The flight's start is read from the running sequence below.
            static_cast<void>(PlayStuntCamera(keys.data(), 2, 8, clock_, links_));
            secondStart = sequence_.StartClock;
        }
    };
    const float start = clock_;
    Play(0.0f, 3.0f, 7);
    bool gap = false;
    // 100 frames are 4 s: the 3 s of the first flight and 1 s of the second's 5, well before the
    // closing fade of the second.
    for (int i = 0; i < 100; ++i)
        gap |= !Frame(0.04f) && sequence_.Running;
    EXPECT_FLOAT_EQ(secondStart, start + 3.0f) << "joins at the end instant of the first";
    EXPECT_FALSE(gap);
    EXPECT_TRUE(sequence_.Running) << "the second runs on";
    EXPECT_EQ(blackout_, 0.0f) << "no fade between the two";
}

TEST_F(StuntSequenceTest, AFailingDoneCallbackLeavesNoSequence) {
    script_.successor = true;  // the script's own error is caught by its side
    Play(0.0f, 1.0f, 5);
    // 1.6 s run past the flight's 1 s, so a repeated notification would show as a second entry.
    for (int i = 0; i < 40; ++i)
        Frame(0.04f);
    EXPECT_EQ(script_.doneValues.size(), 1u);
    EXPECT_FALSE(sequence_.Running);
    // A stop time left behind here would carry over into the next Play, as StopTimes shows.
    EXPECT_EQ(sequence_.StopAfter, -1.0f);
}

TEST_F(StuntSequenceTest, SkipAdvancesTheRaceClocksByTheTimeLeft) {
    RaceState race;
    race.PhaseTimer = -8.0f;
    race.RaceClockAll = -8.0f;
    Play(0.0f, 8.0f, 1);
    for (int i = 0; i < 125; ++i)
        Frame(0.04f);  // 5 s in (the shown time looks one frame ahead)
    // Has to be read before the skip ends the sequence. Both clocks gain this amount, from -8 to
    // about -5.
    const float left = 8.0f - sequence_.Time;
    EXPECT_NEAR(left, 3.0f, 0.05f);
    SkipStuntCamera(race, links_);
    EXPECT_FALSE(sequence_.Running);
    EXPECT_FLOAT_EQ(race.PhaseTimer, -8.0f + left);
    EXPECT_FLOAT_EQ(race.RaceClockAll, -8.0f + left);
    SkipStuntCamera(race, links_);
    EXPECT_FLOAT_EQ(race.PhaseTimer, -8.0f + left) << "nothing without a sequence";
}

}  // namespace
}  // namespace bm
