/*
 * Adds the frame to both sides of the chosen client size and works out a position only for a
 * centred window.
 */
#include "platform/window/window_rect.h"

namespace bm {

WindowRect ComputeWindowRect(const WindowRectParams& p) {
    const int32_t w = p.windowed ? p.windowWidth : p.screenResWidth;
    const int32_t h = p.windowed ? p.windowHeight : p.screenResHeight;
    // The client rectangle grown by the frame.
    WindowRect rect;
    rect.width = p.frame.left + w + p.frame.right;
    rect.height = p.frame.top + h + p.frame.bottom;
    if (p.windowed && p.centerWindow) {
        // Desktop 1920, client 800, left frame 8: x = 560 - 8 = 552, so the client area itself
        // starts at 560.
        rect.x = (p.desktopWidth - w) / 2 - p.frame.left;
        rect.y = (p.desktopHeight - h) / 2 - p.frame.top;
    }
    return rect;
}

}  // namespace bm
