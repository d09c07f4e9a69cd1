#include "frontend/frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace bm {
namespace {

// A display that claims to pace the presents is trusted unless this many of
// them came in less than half its interval each.
constexpr int32_t kClaimCheckFrames = 30;

}  // namespace

void FramePacer::FramePresented(int32_t displayHz) {
    const double now = clock_.Seconds();
    if (displayHz > 0 && !displayFast_) {
        if (claimedFrames_ == 0) claimedSince_ = now;
        if (++claimedFrames_ > kClaimCheckFrames) {
            const double interval = 1.0 / displayHz;
            displayFast_ = now - claimedSince_ < 0.5 * interval * kClaimCheckFrames;
            claimedFrames_ = 0;
        }
        if (!displayFast_) {
            capping_ = false;
            deadline_ = -1.0;
            return;
        }
    }
    capping_ = true;
    const double interval = 1.0 / (displayHz > 0 ? displayHz : kFrameCapHz);
    // The first frame, or one that came after its deadline, starts a new
    // count; otherwise the frame waits for its deadline.
    if (deadline_ < 0.0 || now >= deadline_) {
        deadline_ = now + interval;
        return;
    }
    const double wait = deadline_ - now;
    clock_.Sleep(static_cast<uint32_t>(std::ceil(wait * 1000.0)));
    deadline_ += interval;
}

}  // namespace bm
