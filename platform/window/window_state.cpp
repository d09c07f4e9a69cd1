/*
 * Defines the shared window variables; only the quit flag is atomic, and ClearKeyboardState leaves
 * it alone.
 */
#include "platform/window/window_state.h"

namespace bm {

std::atomic<bool> QuitRequested{false};

uint8_t TypedChar = 0;
uint8_t KeyEvent = 0;
uint8_t KeyPressed = 0;
int32_t LastKeyCode = 0;

void ClearKeyboardState() {
    TypedChar = 0;
    KeyEvent = 0;
    KeyPressed = 0;
    LastKeyCode = 0;
}

}  // namespace bm
