#pragma once
// Process-wide state of the main window that the rest of the program reads:
// the quit request and the small keyboard state that the window procedure
// fills from the window messages of one frame.

#include <atomic>
#include <cstdint>

namespace bm {

// Set when the window is closed (and by the main menu's quit entry, the video
// player and a failed device reset); the main loop, the video player and the
// binding capture end when they see it. Cleared before the configuration is
// read at start.
extern std::atomic<bool> QuitRequested;

// Keyboard state of the window procedure. The procedure only ever sets these;
// the input poll clears them at the start of each poll, pumps the pending
// messages and then reads them, so they describe the messages of one frame.
extern uint8_t TypedChar;    // the last typed character the cheat words did not take
extern uint8_t KeyEvent;     // a key went down or a character was typed
extern uint8_t KeyPressed;   // a key went down that was not an auto-repeat
extern int32_t LastKeyCode;  // low byte of the virtual-key code, sign-extended

// Clears the four keyboard fields (the start of an input poll).
void ClearKeyboardState();

}  // namespace bm
