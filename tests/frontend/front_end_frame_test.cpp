// The main loop's frames on the recording backend: each one presented
// through the render device, the lost device handled once per iteration, and
// idle frames paced by the frame cap (a test clock; the recording backend
// has no display to wait for).

#include <gtest/gtest.h>

#include "control/race_frame.h"
#include "frontend/front_end.h"
#include "render/render_frame.h"
#include "tests/render/graphics_fixture.h"
#include "tests/support/manual_clock.h"

namespace bm {
namespace {

using test::GraphicsTest;
using test::ManualClock;

TEST_F(GraphicsTest, EveryFrontEndFrameIsClearedAndPresentedThroughTheDevice) {
    struct Case {
        uint8_t raceReady;
        int32_t backgrounds;
        size_t clears;
    };
    // A loaded race draws the whole screen itself: the front end clears
    // nothing beyond what the race frame clears.
    const Case cases[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 1}};
    Start();
    ManualClock clock;
    FrontEnd frontEnd(windows_, clock);
    frontEnd.Settle();
    uint64_t frames = 0;
    for (const Case& c : cases) {
        RaceReady = c.raceReady;
        frontEnd.RaceMenu.BackgroundCount = c.backgrounds;
        size_t raceClears = 0;
        if (c.raceReady != 0 && c.backgrounds == 0) {
            backend_->ClearCalls();
            RunRaceModeFrame(SessionOf(frontEnd));
            raceClears = backend_->Count(Call::Clear);
            PresentFrame();
        }
        backend_->ClearCalls();
        EXPECT_TRUE(frontEnd.RunFrame());
        EXPECT_EQ(backend_->Count(Call::Present), 1u);
        EXPECT_EQ(backend_->Count(Call::Clear), c.clears + raceClears)
            << int{c.raceReady} << " " << c.backgrounds;
        EXPECT_EQ(frontEnd.FramesPresented(), ++frames);
        EXPECT_FALSE(Graphics.FrameOpen);
    }
}

TEST_F(GraphicsTest, TheMainLoopWaitsWhileTheDeviceIsLostAndResetsItWhenItCan) {
    Start();
    ManualClock clock;
    FrontEnd frontEnd(windows_, clock);
    frontEnd.Settle();

    backend_->SetCooperativeLevel(DeviceStatus::Lost);
    EXPECT_TRUE(frontEnd.RunFrame());
    EXPECT_TRUE(frontEnd.RunFrame());
    EXPECT_EQ(backend_->Count(Call::Present), 0u);
    EXPECT_EQ(backend_->Count(Call::Reset), 0u);
    EXPECT_EQ(frontEnd.FramesPresented(), 0u);

    // Ready to be reset: this iteration resets and draws nothing, the next
    // one presents again.
    backend_->SetCooperativeLevel(DeviceStatus::NotReset);
    EXPECT_TRUE(frontEnd.RunFrame());
    EXPECT_EQ(backend_->Count(Call::Reset), 1u);
    EXPECT_EQ(backend_->Count(Call::Present), 0u);
    EXPECT_TRUE(ExposureRestart);
    EXPECT_TRUE(frontEnd.RunFrame());
    EXPECT_EQ(backend_->Count(Call::Present), 1u);

    // A reset that fails ends the loop.
    backend_->SetCooperativeLevel(DeviceStatus::NotReset);
    backend_->FailNext(Call::Reset);
    EXPECT_FALSE(frontEnd.RunFrame());
    EXPECT_TRUE(QuitRequested);
    EXPECT_TRUE(DeviceResetFailed);
    EXPECT_EQ(backend_->Count(Call::Present), 1u);
}

TEST_F(GraphicsTest, IdleFramesComeAtTheFrameCapWhenPresentsDoNotWait) {
    Start();
    // The device presents at the display's interval.
    EXPECT_EQ(CurrentRenderDevice->present_parameters().presentationInterval, PresentInterval::Default);
    ManualClock clock;
    FrontEnd frontEnd(windows_, clock);
    frontEnd.Settle();
    const double start = clock.Seconds();
    for (int i = 0; i < 121; ++i)
        ASSERT_TRUE(frontEnd.RunFrame());
    // 121 frames: two seconds at 60 frames a second, held by sleeps.
    EXPECT_NEAR(clock.Seconds() - start, 2.0, 0.002);
    EXPECT_EQ(clock.Sleeps(), 120);
    EXPECT_EQ(frontEnd.FramesPresented(), 121u);
}

// A listener that lets frames go without the cap: those frames do not wait
// and do not move the count of the frames that do.
TEST_F(GraphicsTest, FramesTheListenerLetsGoDoNotWaitForTheFrameCap) {
    struct EveryNthHeld final : FrameListener {
        void OnFramePresented(uint64_t) override {}
        bool HoldsToFrameCap(uint64_t frame) override { return every != 0 && frame % every == 0; }
        uint64_t every = 1;
    };
    struct Case {
        uint64_t every;  // 0: none held
        double seconds;
        int32_t sleeps;
    };
    // 121 frames held: two seconds; every second one held (60): the first of
    // them starts the count and 59 wait.
    const Case cases[] = {{1, 2.0, 120}, {2, 59.0 / 60.0, 59}, {0, 0.0, 0}};
    Start();
    for (const Case& c : cases) {
        ManualClock clock;
        FrontEnd frontEnd(windows_, clock);
        EveryNthHeld listener;
        listener.every = c.every;
        frontEnd.Listener = &listener;
        frontEnd.Settle();
        const double start = clock.Seconds();
        for (int i = 0; i < 121; ++i)
            ASSERT_TRUE(frontEnd.RunFrame());
        EXPECT_NEAR(clock.Seconds() - start, c.seconds, 0.002) << c.every;
        EXPECT_EQ(clock.Sleeps(), c.sleeps) << c.every;
        EXPECT_EQ(frontEnd.FramesPresented(), 121u);
    }
}

}  // namespace
}  // namespace bm
