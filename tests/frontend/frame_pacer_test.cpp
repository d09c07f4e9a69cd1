// The frame pacer on a test clock: the frame cap without a display, frames
// slower than the cap, and a display that paces the presents or only claims
// to.

#include "frontend/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/manual_clock.h"

namespace bm {
namespace {

using test::ManualClock;

// Presents `frames` frames that each take `work` seconds before their
// present; the display tells `displayHz`, and when `displayWaits` each present
// also waits for the display's next refresh.
double PresentFrames(FramePacer& pacer, ManualClock& clock, int frames, double work, int32_t displayHz,
                     bool displayWaits) {
    const double start = clock.Seconds();
    for (int i = 0; i < frames; ++i) {
        clock.Advance(work);
        if (displayWaits) {
            const double interval = 1.0 / displayHz;
            const double sinceStart = clock.Seconds() - start;
            clock.Advance(interval * std::ceil(sinceStart / interval - 1e-9) - sinceStart);
        }
        pacer.FramePresented(displayHz);
    }
    return clock.Seconds() - start;
}

TEST(FramePacer, WithoutADisplayFramesComeAtTheCap) {
    struct Case {
        double work;     // seconds a frame takes
        double seconds;  // 61 frames take this long
        bool sleeps;
    };
    // Idle frames wait for the cap; frames slower than the cap are not held
    // back, and no lost time is made up.
    for (const Case c : {Case{0.0, 1.0, true}, Case{0.005, 1.005, true}, Case{0.025, 61 * 0.025, false}}) {
        ManualClock clock;
        FramePacer pacer(clock);
        EXPECT_NEAR(PresentFrames(pacer, clock, 61, c.work, 0, false), c.seconds, 0.002) << c.work;
        EXPECT_EQ(clock.Sleeps() > 0, c.sleeps) << c.work;
        EXPECT_TRUE(pacer.Capping());
    }
}

TEST(FramePacer, ASlowFrameStartsTheCountAgain) {
    ManualClock clock;
    FramePacer pacer(clock);
    PresentFrames(pacer, clock, 10, 0.0, 0, false);
    clock.Advance(0.5);  // a long frame (a load)
    // The next idle frames come at the cap from there, not in a burst.
    const double seconds = PresentFrames(pacer, clock, 31, 0.0, 0, false);
    EXPECT_NEAR(seconds, 0.5, 0.002);
}

TEST(FramePacer, ADisplayThatWaitsIsNotWaitedForAgain) {
    ManualClock clock;
    FramePacer pacer(clock);
    EXPECT_NEAR(PresentFrames(pacer, clock, 200, 0.002, 75, true), 200.0 / 75.0, 0.02);
    EXPECT_EQ(clock.Sleeps(), 0);
    EXPECT_FALSE(pacer.Capping());
}

TEST(FramePacer, ADisplayThatOnlyClaimsToWaitGetsTheCapAtItsRate) {
    ManualClock clock;
    FramePacer pacer(clock);
    // 31 instant presents show that the display does not wait; from then on
    // each frame comes one of its intervals after the one before.
    PresentFrames(pacer, clock, 31, 0.0, 75, false);
    EXPECT_TRUE(pacer.Capping());
    EXPECT_NEAR(PresentFrames(pacer, clock, 75, 0.0, 75, false), 1.0, 0.002);
}

}  // namespace
}  // namespace bm
