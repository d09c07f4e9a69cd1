#pragma once
// Translation of SDL keys into Windows virtual-key codes.

#include <SDL_keyboard.h>

#include <cstdint>

namespace bm {

// The virtual-key code of a key, or 0 when the key has none. The key code
// decides (it follows the keyboard layout, as virtual keys do); keys whose
// code is no ASCII character fall back to the key's position. numLock tells
// how the keypad keys read (digits, or the navigation keys without it).
int32_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode, bool numLock);

}  // namespace bm
