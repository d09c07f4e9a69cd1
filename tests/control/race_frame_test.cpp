// The race frame entry: the frame time from the millisecond clock, the end
// of a completed, failed or replay load, and the menu page that holds the
// race, on the data pack's Demo.
#include <vector>

#include "control/race_frame.h"
#include "race/frame_time.h"
#include "race/replay_state.h"
#include "render/render_frame.h"
#include "tests/control/race_load_fixture.h"

namespace bm::test {
namespace {

// MeasureFrameTime averages the previous interval with the new one, converts to seconds, applies
// the time scale and remembers the new interval for the next call. For 16 and 18 ms that gives 17
// ms, or 0.017 s.
TEST(RaceFrameTime, TheMeanOfTwoIntervalsScaledAndCapped) {
    struct Case {
        const char* what;
        int32_t startFrames;  // frames already run since the load
        uint32_t previousInterval;
        uint32_t interval;
        float timeScale;
        uint8_t capture;
        float frameTime;
        uint32_t rememberedInterval;
    };
    // The limits are 200 ms in normal running and 30 ms in the first two frames after a load. The
    // stall averages (16 + 400) / 2 = 208 ms and is cut to 0.2 s, yet 400 is remembered in full.
    // The first frame averages (20 + 50) / 2 = 35 ms, is cut to 30, and 30 is also what it
    // remembers. Capture ignores the clock and gives a fixed 0.04 s before scaling, though the
    // real interval is still remembered.
    const Case cases[] = {
        {"16 and 18 ms", 2, 16, 18, 1.0f, 0, 0.017f, 18},
        {"a stall", 2, 16, 400, 1.0f, 0, 0.2f, 400},
        {"the scale", 2, 20, 20, 0.25f, 0, 0.005f, 20},
        {"the first frame after a load", 0, 20, 50, 1.0f, 0, 0.03f, 30},
        {"the second frame", 1, 30, 20, 1.0f, 0, 0.025f, 20},
        {"capture", 2, 100, 300, 1.0f, 1, 0.04f, 300},
        {"capture at a quarter", 2, 100, 300, 0.25f, 1, 0.01f, 300},
        {"a clock that runs a second backwards", 2, 20, 0xFFFFFC18u, 1.0f, 0, 0.2f, 0xFFFFFC18u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceFrameState frame;
        // The count selects the limit: 0 and 1 are the short frames after a load, 2 is normal
        // running.
        frame.StartFrameCount = c.startFrames;
        frame.PreviousInterval = c.previousInterval;
        frame.LastFrameStamp = 1000;
        frame.FrameCapture = c.capture;
        // Set again for each case, because measuring puts the scale back to 1.
        CurrentFrameTime().TimeScale = c.timeScale;
        // The addition wraps in 32 bits. In the backwards case 1000 + 0xFFFFFC18 gives a stamp of
        // 0, and the unsigned difference is the huge 0xFFFFFC18 again, so the result meets the
        // upper limit instead of turning negative.
        const float t = MeasureFrameTime(frame, 1000 + c.interval);
        EXPECT_FLOAT_EQ(t, c.frameTime);
        EXPECT_EQ(CurrentFrameTime().FrameTime, t);
        EXPECT_EQ(frame.PreviousInterval, c.rememberedInterval);
        EXPECT_EQ(frame.LastFrameStamp, 1000 + c.interval);
        EXPECT_EQ(CurrentFrameTime().TimeScale, 1.0f) << "the scale holds for one frame";
        if (c.capture != 0) {
            EXPECT_EQ(frame.PreviousFrameTime, t);
        }
    }
    // The frame time is global and this test has no fixture, so it restores the defaults for the
    // tests that follow.
    CurrentFrameTime() = FrameTimeState{};
}

// Counts how often a frame asks for the options to be applied; the other host calls keep the base
// class behaviour.
class CountingHost final : public RaceFrameHost {
public:
    void ApplyOptions() override { ++optionsApplied; }
    int optionsApplied = 0;
};

// Runs single race frames on a loaded race with a clock that moves only when a test advances it,
// so every interval is exact.
class RaceFrameTest : public RaceLoadTest {
protected:
    void SetUp() override {
        RaceLoadTest::SetUp();
        // The frame and time states are global. They are reset after the base set-up, so each test
        // starts without intervals or counts from an earlier one.
        CurrentRaceFrame() = RaceFrameState{};
        CurrentFrameTime() = FrameTimeState{};
        session.FrameClock = &clock;
        session.Events = &events;
        session.Host = &host;
    }
    void TearDown() override {
        CurrentReplayState() = ReplayState{};
        RaceLoadTest::TearDown();
    }
    // One frame, ms after the last; the device then lets go of what the
    // frame bound, as the present does in the main loop.
    void Frame(uint32_t ms) {
        // The clock advances in seconds, hence the factor 0.001. The time passes before the frame
        // runs, so this frame is the one that measures it.
        clock.Advance(ms * 0.001);
        RunRaceModeFrame(session);
        device_->UnbindAll();
        Graphics.FrameOpen = false;
    }
    // Names in the order of posting, so a comparison checks count and order together; event
    // arguments are not looked at.
    std::vector<std::string> Posted() const {
        std::vector<std::string> names;
        for (const auto& e : events.events)
            names.push_back(e.name);
        return names;
    }

    RecordingRaceEvents events;
    CountingHost host;
};

TEST_F(RaceFrameTest, ACompletedLoadIsAnnouncedOnceAndItsFirstFramesAreShort) {
    // The load's end restarts the frame clock: 20 ms as the previous interval.
    Frame(40);
    EXPECT_TRUE(Posted().empty()) << "no race";
    LoadRaceNow(session, false);
    EXPECT_EQ(CurrentRaceFrame().LastFrameStamp, FrameClockMs(clock));
    EXPECT_EQ(CurrentRaceFrame().PreviousInterval, 20u);
    ASSERT_EQ(RaceReady.load(), 1);
    Frame(100);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"LoadReadyRace"}));
    EXPECT_EQ(host.optionsApplied, 1);
    // The delay starts at 0.5 s and the first frame runs it down.
    EXPECT_FLOAT_EQ(CurrentRaceFrame().PortCheckDelay, 0.47f);
    // The mean is (20 + 100) / 2 = 60 ms, above the 30 ms limit. The same 0.03 s is what the port
    // check delay lost, 0.5 - 0.03 = 0.47.
    EXPECT_FLOAT_EQ(CurrentFrameTime().FrameTime, 0.03f) << "100 ms after the load's end: capped";
    EXPECT_FLOAT_EQ(CurrentReplayState().RaceClock, 0.03f) << "the race frame advanced the replay clock";
    Frame(50);
    EXPECT_FLOAT_EQ(CurrentFrameTime().FrameTime, 0.03f) << "30 ms remembered, then 50: capped";
    Frame(50);
    EXPECT_FLOAT_EQ(CurrentFrameTime().FrameTime, 0.04f) << "30 ms remembered, then 50";
    // Past the short frames the full 50 ms was remembered, so this one gives (50 + 40) / 2 = 45
    // ms.
    Frame(40);
    EXPECT_FLOAT_EQ(CurrentFrameTime().FrameTime, 0.045f);
    EXPECT_EQ(Posted().size(), 1u);
    EXPECT_EQ(CurrentRaceFrame().FramesRun, 4u);
}

// Whatever the race draws, the frame leaves the device as the front end
// expects it: the render target and depth surface bound before it, and the
// device's default blend, sampler, depth and rasterizer states without a
// pixel program.
TEST_F(RaceFrameTest, TheFrameLeavesTheTargetsItFoundAndTheDefaultStates) {
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    Frame(40);
    // A blend state that differs from the default is bound first; otherwise the check below could
    // pass without the frame restoring anything.
    BlendDesc additive;
    additive.blendEnable[0] = 1;
    additive.destBlend = 2;
    BlendState* other = device_->CreateBlendState(additive);
    ASSERT_NE(other, nullptr);
    device_->SetBlendState(other);
    device_->SetRasterizerState(nullptr);
    RenderTarget* before = device_->render_target(0);
    clock.Advance(0.04);
    // Called directly and not through Frame, whose UnbindAll would clear the bindings before they
    // can be checked.
    RunRaceModeFrame(session);
    EXPECT_EQ(device_->render_target(0), before);
    EXPECT_EQ(device_->bound_blend_state(), device_->default_blend_state());
    EXPECT_EQ(device_->bound_sampler_state(0), device_->default_sampler_state());
    EXPECT_EQ(device_->bound_depth_stencil_state(), device_->default_depth_stencil_state());
    EXPECT_EQ(device_->bound_rasterizer_state(), device_->default_rasterizer_state());
    PixelShader* pixel = device_->GetBoundPixelShader();
    EXPECT_EQ(pixel, nullptr);
    RefCounted::Release(pixel);
    device_->UnbindAll();
    Graphics.FrameOpen = false;
    // The test's own reference goes last, after UnbindAll has taken the state off the device.
    RefCounted::Release(other);
}

TEST_F(RaceFrameTest, AMenuPageHoldsTheRaceAndTheNextFrameMeasuresTheGap) {
    LoadRaceNow(session, false);
    Frame(40);
    Frame(40);
    Frame(40);
    const float before = CurrentFrameTime().FrameTime;
    // A nonzero count holds the race: the two frames below neither measure time nor add to
    // FramesRun, and the last stamp stays where it was.
    CurrentRaceMenuState().BackgroundCount = 1;
    Frame(40);
    Frame(40);
    EXPECT_EQ(CurrentFrameTime().FrameTime, before);
    EXPECT_EQ(CurrentRaceFrame().FramesRun, 3u);
    CurrentRaceMenuState().BackgroundCount = 0;
    // The interval runs from the last measured frame across both held ones, 3 x 40 = 120 ms, and
    // the remembered one is still 40. The mean of 80 ms is under the 200 ms limit, so it passes
    // uncut.
    Frame(40);
    EXPECT_FLOAT_EQ(CurrentFrameTime().FrameTime, 0.08f) << "(40 + 120) ms / 2";
}

TEST_F(RaceFrameTest, AFailedLoadPostsBadDiscOnceAndUnloadsUnlessAReplayPlays) {
    for (const bool playback : {false, true}) {
        SCOPED_TRACE(playback);
        events.events.clear();
        RaceInfo.Cars[1].CarId = kMissingCar;
        // The missing car goes into both the current race info and the copy kept from the start,
        // so the two agree when the load runs.
        RaceInfoAtStart = RaceInfo;
        LoadRaceNow(session, false);
        ASSERT_EQ(LoadFailed.load(), 1);
        // Set only after the load has failed, so both passes fail alike and differ just in how the
        // frame handles it.
        CurrentReplayState().ReplayPlaying = playback ? 1 : 0;
        Frame(40);
        // The second frame shows that the failure is consumed by the first: there is still one
        // BadDisc.
        Frame(40);
        EXPECT_EQ(Posted(), (std::vector<std::string>{"BadDisc"}));
        EXPECT_EQ(RaceUnloaded.load(), playback ? 0 : 1);
        EXPECT_EQ(host.optionsApplied, 0);
        // Playback ends before the unload, so the next pass starts without it.
        CurrentReplayState().ReplayPlaying = 0;
        UnloadRace(session, false);
    }
}

TEST_F(RaceFrameTest, AReplayLoadPostsNothing) {
    LoadRaceNow(session, false);
    // The load itself succeeds. Playback alone keeps the frame from posting LoadReadyRace and
    // applying the options, and the frame records that a replay ran.
    CurrentReplayState().ReplayPlaying = 1;
    Frame(40);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(host.optionsApplied, 0);
    EXPECT_EQ(CurrentRaceFrame().ReplayRanLast, 1);
}

}  // namespace
}  // namespace bm::test
