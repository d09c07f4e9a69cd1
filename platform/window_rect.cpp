/*
 * Works with edges: it places the client area, moves each edge outward by its frame extent and
 * takes the size from opposite edges. The start position cancels out, so centring does not alter
 * the size.
 */
#include "platform/window_rect.h"

namespace bm {

WindowRect ComputeWindowRect(const WindowRectParams& p) {
    const int32_t w = p.windowed ? p.windowWidth : p.screenResWidth;
    const int32_t h = p.windowed ? p.windowHeight : p.screenResHeight;
    int32_t left = 0;
    int32_t top = 0;
    const bool centred = p.windowed && p.centerWindow;
    if (centred) {
        left = (p.desktopWidth - w) / 2;
        top = (p.desktopHeight - h) / 2;
    }
    // The client rectangle grown by the frame.
    const int32_t adjustedLeft = left - p.frame.left;
    const int32_t adjustedTop = top - p.frame.top;
    const int32_t adjustedRight = left + w + p.frame.right;
    const int32_t adjustedBottom = top + h + p.frame.bottom;
    WindowRect rect;
    rect.width = adjustedRight - adjustedLeft;
    rect.height = adjustedBottom - adjustedTop;
    // Otherwise x and y stay 0: with a left frame of 8, adjustedLeft is -8 and is not used as the
    // position, though the width still counts the 8.
    if (centred) {
        rect.x = adjustedLeft;
        rect.y = adjustedTop;
    }
    return rect;
}

}  // namespace bm
