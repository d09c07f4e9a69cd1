#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/render_view.h"
#include "race/action_replay.h"
#include "race/replay_state.h"
#include "replay/replay.h"
#include "replay/replay_playback.h"

namespace bm {
namespace {

constexpr size_t kRecorderMemory = size_t{1} << 28;

// A race of no vehicles: the recorder samples the view only, which moves
// along x with the clock.
struct RecorderWorld {
    RecorderWorld() {
        sources.View = &view;
        view.projectionDistance = 1.5f;
    }
    void Setup(int32_t seconds, size_t memory = kRecorderMemory) {
        SetupRewindBuffer(*replay, clock, sources, seconds, memory);
    }
    // One race frame of dt seconds, the view placed at x = 50 x clock.
    void Frame(float dt) {
        view.position[0] = 50.0f * (clock.RaceClock + dt);
        RecordFrame(*replay, clock, dt, sources);
    }
    float FrameX(int32_t n) {
        snapshot->FrameTag = -1;
        EXPECT_TRUE(DecodeMainFrame(replay->Rings, *snapshot, n)) << n;
        return snapshot->Camera.Position[0];
    }
    std::unique_ptr<Replay> replay = std::make_unique<Replay>();
    ReplayState clock;
    RenderView view;
    ReplaySources sources;
    std::unique_ptr<ReplaySnapshot> snapshot = std::make_unique<ReplaySnapshot>();
};

TEST(ReplayRecorder, FramesFallOnTheGridBetweenTwoSamples) {
    RecorderWorld w;
    w.Setup(10);
    EXPECT_EQ(w.clock.ReplayRecording, 1);
    // The first call records frame 0 from its own sample.
    w.Frame(0.01f);
    ASSERT_EQ(w.replay->Rings.Recorded, 1);
    EXPECT_FLOAT_EQ(w.FrameX(0), 0.5f);
    EXPECT_TRUE(w.replay->Recorder.FrameRecorded);
    // A frame shorter than the grid records nothing.
    w.Frame(0.02f);
    EXPECT_EQ(w.replay->Rings.Recorded, 1);
    EXPECT_FALSE(w.replay->Recorder.FrameRecorded);
    // 0.2 s: five frames (0.04 ... 0.20) blended between the samples at
    // 0.03 and 0.23.
    w.Frame(0.2f);
    ASSERT_EQ(w.replay->Rings.Recorded, 6);
    for (int32_t n = 1; n <= 5; ++n)
        EXPECT_NEAR(w.FrameX(n), 50.0f * 0.04f * static_cast<float>(n), 1e-3f) << n;
    EXPECT_NEAR(w.clock.RaceClock, 0.23f, 1e-6f);
}

TEST(ReplayRecorder, TheClockStandsStillWhileAReplayPlays) {
    RecorderWorld w;
    w.Setup(10);
    w.Frame(0.04f);
    const int32_t recorded = w.replay->Rings.Recorded;
    w.clock.ReplayPlaying = 1;
    w.Frame(0.2f);
    EXPECT_FLOAT_EQ(w.clock.RaceClock, 0.04f);
    EXPECT_EQ(w.replay->Rings.Recorded, recorded);
}

TEST(ReplayRecorder, TheLastFrameOfARaceIsRecordedOnce) {
    RecorderWorld w;
    w.Setup(1);
    w.Frame(0.04f);
    // As if 44,999 frames had been recorded.
    ReplayRings& rings = w.replay->Rings;
    rings.Recorded = kReplayMaxFrames - 1;
    w.replay->Recorder.LastFrameTime = static_cast<float>(kReplayMaxFrames - 2) * kReplayFrameTime;
    w.clock.RaceClock = w.replay->Recorder.LastFrameTime;
    w.Frame(0.2f);
    EXPECT_EQ(rings.Recorded, kReplayMaxFrames);
    w.Frame(0.2f);
    EXPECT_EQ(rings.Recorded, kReplayMaxFrames);
}

TEST(ReplayRecorder, WithoutItsMemoryTheRaceIsNotRecorded) {
    RecorderWorld w;
    w.Setup(10, 1000);
    EXPECT_FALSE(w.replay->Recorder.Enabled);
    EXPECT_EQ(w.clock.ReplayRecording, 0);
    w.Frame(0.2f);
    // The clock still runs; no frame is kept or read.
    EXPECT_FLOAT_EQ(w.clock.RaceClock, 0.2f);
    EXPECT_EQ(w.replay->Rings.Recorded, 0);
    EXPECT_FALSE(DecodeMainFrame(w.replay->Rings, *w.snapshot, 0));
    // A ring of no seconds still holds one second.
    w.Setup(0);
    EXPECT_TRUE(w.replay->Recorder.Enabled);
    EXPECT_EQ(w.replay->Rings.Main.Capacity, 25);
    w.Setup(-5);
    EXPECT_EQ(w.replay->Rings.Main.Capacity, 25);
}

TEST(ReplayRewind, TheRewindStartsWithinTheRingAndItsOldestKeyBlock) {
    struct Case {
        int32_t ringSeconds;
        int32_t recordFrames;
        int32_t rewindSeconds;
        bool starts;
        int32_t startFrame;  // -1: the oldest key block's
    };
    const Case cases[] = {
        {10, 9, 10, false, 0},     // fewer than 10 frames: no playback
        {20, 400, 10, true, 150},  // 250 frames back
        {5, 400, 10, true, -1},    // the ring's 125 frames, or its oldest key block
        {20, 400, 0, true, 398},   // no seconds back: the play end
    };
    for (const Case& c : cases) {
        RecorderWorld w;
        w.Setup(c.ringSeconds);
        for (int32_t i = 0; i < c.recordFrames; ++i)
            w.Frame(kReplayFrameTime);
        ReplayRings& rings = w.replay->Rings;
        ReplayPlayState play;
        ActionReplayRequest request;
        ASSERT_EQ(EnterRewind(*w.replay, play, w.clock, request, c.rewindSeconds), c.starts)
            << c.recordFrames;
        if (!c.starts) {
            EXPECT_EQ(w.clock.ReplayPlaying, 0);
            continue;
        }
        const int32_t recorded = rings.Recorded;
        EXPECT_EQ(w.clock.ReplayPlaying, 1);
        EXPECT_FLOAT_EQ(play.PlayEnd, static_cast<float>(recorded - 2) * kReplayFrameTime);
        int32_t start = c.startFrame;
        if (start < 0) {
            // The oldest frame both the rewind ring and a key block hold.
            start = std::max(recorded - rings.Main.Capacity + 1, rings.Pylo.OldestFrame);
            EXPECT_GE(start, recorded - 124);
        }
        EXPECT_GE(play.PlayStart,
                  static_cast<float>(std::max(recorded - rings.Main.Capacity + 1, 0)) * 0.04f - 1e-4f);
        if (c.startFrame >= 0) {
            EXPECT_NEAR(play.PlayPosition, static_cast<float>(start) * 0.04f, 1e-4f);
        }
        // Every frame of the play range decodes.
        for (int32_t n = PlayFrameNumber(play.PlayStart + 0.001f); n <= recorded - 1; ++n)
            EXPECT_TRUE(DecodeMainFrame(rings, *w.snapshot, n)) << n;
    }
}

TEST(ReplayRewind, PlaysToTheEndThenFadesAndHandsTheViewBack) {
    RecorderWorld w;
    w.Setup(20);
    for (int32_t i = 0; i < 100; ++i)
        w.Frame(kReplayFrameTime);
    w.view.position[1] = 77.0f;
    ReplayPlayState play;
    ActionReplayRequest request;
    ASSERT_TRUE(EnterRewind(*w.replay, play, w.clock, request, 1));
    ReplayTargets targets;
    targets.View = &w.view;
    int32_t frames = 0;
    bool ending = false;
    while (w.clock.ReplayPlaying != 0 && frames < 200) {
        RunReplayFrame(*w.replay, play, w.clock, kReplayFrameTime, targets, nullptr);
        ending = ending || play.Ending;
        ++frames;
        if (w.clock.ReplayPlaying != 0) {
            // The recorded camera: x = 50 x the frame's time.
            EXPECT_NEAR(w.view.position[0],
                        50.0f * static_cast<float>(play.FrameNumber) * 0.04f + 50.0f * play.Fraction * 0.04f,
                        1e-2f);
        }
    }
    EXPECT_TRUE(ending);
    // 1 s back to the play end, then the closing 0.75 s once more.
    EXPECT_GE(frames, 25 - 2 + 18);
    EXPECT_LE(frames, 25 + 20);
    EXPECT_EQ(w.view.position[1], 77.0f);
    EXPECT_FLOAT_EQ(w.view.position[0], 50.0f * w.clock.RaceClock);
    // A leave request returns at once.
    ASSERT_TRUE(EnterRewind(*w.replay, play, w.clock, request, 1));
    play.Leave = true;
    RunReplayFrame(*w.replay, play, w.clock, kReplayFrameTime, targets, nullptr);
    EXPECT_EQ(w.clock.ReplayPlaying, 0);
    EXPECT_EQ(w.view.position[1], 77.0f);
}

// The replay frame brings the world's looks up to date once the recorded
// state of the play position is in place and before the views are drawn:
// the animation clock's step is the play speed times the frame time when
// the play position moved in the previous advance (none on the first frame
// and after a paused one; backwards while playing backwards).
TEST(ReplayRewind, TheWorldsLooksFollowThePlayBeforeTheViewsAreDrawn) {
    class Host final : public ReplayFrameHost {
    public:
        explicit Host(const ReplayState& clock) : clock_(clock) {}
        void UpdateWorld(float frameTime, float clockStep) override {
            calls.push_back("world");
            frameTimes.push_back(frameTime);
            steps.push_back(clockStep);
            shownAt.push_back(clock_.ReplayTime);
        }
        void DrawViews(float) override { calls.push_back("views"); }
        void UpdateSound() override { calls.push_back("sound"); }
        std::vector<std::string> calls;
        std::vector<float> frameTimes, steps, shownAt;

    private:
        const ReplayState& clock_;
    };
    RecorderWorld w;
    w.Setup(20);
    for (int32_t i = 0; i < 100; ++i)
        w.Frame(kReplayFrameTime);
    ReplayPlayState play;
    ActionReplayRequest request;
    ASSERT_TRUE(EnterRewind(*w.replay, play, w.clock, request, 2));
    ReplayTargets targets;
    targets.View = &w.view;
    Host host(w.clock);
    struct Step {
        const char* name;
        float speed;
        bool paused;
        float clockStep;
    };
    constexpr float dt = 0.02f;
    const Step steps[] = {
        // clang-format off
        {"the first frame", 1.0f, false, 0.0f},
        {"playing", 1.0f, false, 1.0f * dt},
        {"slow motion", 0.2f, false, 0.2f * dt},
        {"paused", 0.2f, true, 0.2f * dt},
        {"still paused", 0.2f, true, 0.0f},
        {"backwards after the pause", -1.0f, false, 0.0f},
        {"backwards on", -1.0f, false, -1.0f * dt},
        // clang-format on
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        host.calls.clear();
        const float position = play.PlayPosition;
        play.PlaySpeed = step.speed;
        play.Paused = step.paused;
        RunReplayFrame(*w.replay, play, w.clock, dt, targets, &host);
        ASSERT_EQ(w.clock.ReplayPlaying, 1);
        ASSERT_GE(host.calls.size(), 2u);
        EXPECT_EQ(host.calls[0], "world");
        EXPECT_EQ(host.calls[1], "views");
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "world"), 1);
        EXPECT_FLOAT_EQ(host.frameTimes.back(), dt);
        EXPECT_NEAR(host.steps.back(), step.clockStep, 1e-6f);
        EXPECT_FLOAT_EQ(host.shownAt.back(), position) << "the frame's recorded state";
    }
}

}  // namespace
}  // namespace bm
