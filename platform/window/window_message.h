#pragma once
// The messages that the message pump hands to the window procedure. The pump
// translates the events of the window system into these, so that the window
// procedure and its keyboard state behave the same on every window system.

#include <cstdint>

namespace bm {

enum class WindowMessageKind : uint8_t {
    Paint,        // the window needs its client area drawn
    Close,        // the window was asked to close
    KeyDown,      // a key went down (virtualKey, repeat)
    SysKeyDown,   // a key went down with the menu modifier (or the menu key itself)
    KeyUp,        // a key was released (virtualKey)
    Char,         // a typed character, one Windows-1252 byte
    MouseMove,    // the pointer moved inside the client area (x, y)
    LButtonDown,  // the left mouse button went down
    LButtonUp,    // the left mouse button went up
};

struct WindowMessage {
    WindowMessageKind kind = WindowMessageKind::Paint;
    int32_t virtualKey = 0;  // KeyDown, SysKeyDown, KeyUp: Windows virtual-key code (see virtual_keys.h)
    bool repeat = false;     // KeyDown: the key was already down (auto-repeat)
    uint8_t character = 0;   // Char
    int32_t x = 0;           // MouseMove, button messages: client-area position
    int32_t y = 0;
};

// The window procedure that the pump calls for every message.
using WindowProcedure = void (*)(const WindowMessage& message);

}  // namespace bm
