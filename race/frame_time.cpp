/*
 * Keeps the shared frame time record, built on first use.
 */
#include "race/frame_time.h"

namespace bm {

FrameTimeState& CurrentFrameTime() {
    static FrameTimeState state;
    return state;
}

}  // namespace bm
