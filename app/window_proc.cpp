#include "app/window_proc.h"

#include "frontend/cheat_words.h"
#include "frontend/front_end.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window/window_state.h"

namespace bm {
namespace {

MousePoint g_heldMousePoint;

// Whether the race pins the pointer (its free camera is on and its debug
// cursor off). The race control has no free camera yet, so the pointer is
// never pinned.
bool RacePinsPointer() {
    return false;
}

void OnChar(uint8_t c) {
    // The front end's text input first, then the cheat words, then the game's
    // keyboard state: a character that advances a cheat word still reaches
    // the text input.
    // A full queue drops the character, as typing ahead of the front end may.
    if (CurrentFrontEnd != nullptr && CurrentFrontEnd->Input != nullptr)
        static_cast<void>(CurrentFrontEnd->Input->QueueTypedChar(c));
    if (MatchCheatWord(c)) return;
    KeyEvent = 1;
    TypedChar = c;
}

}  // namespace

MouseMoveResult ApplyMouseMove(MousePoint held, MousePoint moved, bool pointerPinned) {
    if (pointerPinned) return {held, !(moved == held)};
    return {moved, false};
}

MousePoint HeldMousePoint() {
    return g_heldMousePoint;
}

void WindowProc(const WindowMessage& message) {
    switch (message.kind) {
        case WindowMessageKind::Close:
            // Closing only asks the main loop to end; the window stays until
            // the game main has shut everything down.
            QuitRequested = true;
            break;
        case WindowMessageKind::KeyDown:
            LastKeyCode = static_cast<int8_t>(message.virtualKey & 0xFF);
            KeyEvent = 1;
            if (!message.repeat) KeyPressed = 1;
            break;
        case WindowMessageKind::Char:
            OnChar(message.character);
            break;
        case WindowMessageKind::MouseMove: {
            const MouseMoveResult result =
                ApplyMouseMove(g_heldMousePoint, {message.x, message.y}, RacePinsPointer());
            g_heldMousePoint = result.held;
            if (result.warpToHeld) WarpPointer(result.held.x, result.held.y);
            break;
        }
        case WindowMessageKind::Paint:
            // The main loop draws the whole client area every frame.
            break;
        case WindowMessageKind::SysKeyDown:  // the window menu key and its combinations do nothing
        case WindowMessageKind::KeyUp:
        case WindowMessageKind::LButtonDown:
        case WindowMessageKind::LButtonUp:
            break;
    }
}

}  // namespace bm
