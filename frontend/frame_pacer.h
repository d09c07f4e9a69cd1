#pragma once
// Pacing of the main loop. Frames are presented at the display's interval
// (vertical sync), so a loop with little to do waits in the present. Where
// presents do not wait - no display, vertical sync not in effect, or a
// display that claims it but presents faster - the pacer sleeps after each
// frame so that frames come at most at the frame cap: 60 per second, or the
// display's rate where it tells one. A frame that took longer than the
// interval is not waited for, and the lost time is not made up later.

#include <cstdint>

#include "platform/clock.h"

namespace bm {

inline constexpr int32_t kFrameCapHz = 60;

class FramePacer {
public:
    explicit FramePacer(Clock& clock) : clock_(clock) {}

    // After each present: displayHz is the render device's
    // DisplayRefreshRate (0 when presents do not wait for the display).
    void FramePresented(int32_t displayHz);

    // Whether the last frame was held to the cap (tests and measurements).
    bool Capping() const { return capping_; }

private:
    Clock& clock_;
    double deadline_ = -1.0;  // when the next frame may be presented; < 0 before the first
    // Presents of a display that claims to wait: how many, and since when.
    int32_t claimedFrames_ = 0;
    double claimedSince_ = 0.0;
    bool displayFast_ = false;  // its presents came far faster than its rate
    bool capping_ = false;
};

}  // namespace bm
