#pragma once
// The window procedure of the main window: it turns window messages into the
// keyboard state, hands typed characters to the front end's text input and to
// the typed cheat words, keeps the pointer in place while the race pins it,
// and turns a close into the quit request.

#include <cstdint>

#include "platform/window/window_message.h"

namespace bm {

void WindowProc(const WindowMessage& message);

// The pointer rule of a mouse move. While the race pins the pointer (free
// camera on, debug cursor off) a move away from the held point puts the
// pointer back there and the held point stays; otherwise the move becomes the
// held point.
struct MousePoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const MousePoint&, const MousePoint&) = default;
};
struct MouseMoveResult {
    MousePoint held;
    bool warpToHeld = false;
};
MouseMoveResult ApplyMouseMove(MousePoint held, MousePoint moved, bool pointerPinned);

// The last client-area point of the pointer.
MousePoint HeldMousePoint();

}  // namespace bm
