/*
 * Translates an SDL key event's keycode, scancode and Num Lock state into a virtual key code. The
 * keycode, which follows the user's layout, is tried first: as a letter, digit or function key by
 * range, then as a keypad key, then by name. Only when none of these match does the physical
 * position decide, read as on a US keyboard. Both helpers use 0 for "no match", and a final 0
 * means that the key has no virtual key here. Nothing is stored between calls.
 */
#include "platform/sdl/sdl_keys.h"

#include "platform/window/virtual_keys.h"

namespace bm {
namespace {

// Keys by position, for keys whose code is not a plain ASCII character
// (letters of other alphabets, dead keys): the key at that place on a US
// keyboard.
int32_t VirtualKeyFromScancode(SDL_Scancode sc) {
    // SDL numbers the letter scancodes in alphabetical order, so the offset carries over directly.
    // On a Russian layout the key at Q reports a Cyrillic keycode; its scancode lies 16 after A,
    // and 'A' + 16 is 'Q'.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    // SDL places 0 after 9 in its scancodes, as on the keyboard's top row, so 0 cannot join this
    // range and has its own case below.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    switch (sc) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_MINUS:
            return vk::OemMinus;
        case SDL_SCANCODE_EQUALS:
            return vk::OemPlus;
        case SDL_SCANCODE_LEFTBRACKET:
            return vk::Oem4;
        case SDL_SCANCODE_RIGHTBRACKET:
            return vk::Oem6;
        case SDL_SCANCODE_BACKSLASH:
            return vk::Oem5;
        // ISO keyboards have this key in place of the US backslash key, so both positions give the
        // same code.
        case SDL_SCANCODE_NONUSHASH:
            return vk::Oem5;
        case SDL_SCANCODE_SEMICOLON:
            return vk::Oem1;
        case SDL_SCANCODE_APOSTROPHE:
            return vk::Oem7;
        case SDL_SCANCODE_GRAVE:
            return vk::Oem3;
        case SDL_SCANCODE_COMMA:
            return vk::OemComma;
        case SDL_SCANCODE_PERIOD:
            return vk::OemPeriod;
        case SDL_SCANCODE_SLASH:
            return vk::Oem2;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return vk::Oem102;
        default:
            return 0;
    }
}

// Returns 0 for anything that is not a keypad key, which the caller takes as a sign to go on
// searching. Num Lock matters only for the digits and the period: SDLK_KP_7 is Numpad0 + 7 with it
// and Home without it.
int32_t KeypadKey(SDL_Keycode key, bool numLock) {
    // Without Num Lock the keypad reads as the navigation block.
    switch (key) {
        case SDLK_KP_0:
            return numLock ? vk::Numpad0 + 0 : vk::Insert;
        case SDLK_KP_1:
            return numLock ? vk::Numpad0 + 1 : vk::End;
        case SDLK_KP_2:
            return numLock ? vk::Numpad0 + 2 : vk::Down;
        case SDLK_KP_3:
            return numLock ? vk::Numpad0 + 3 : vk::Next;
        case SDLK_KP_4:
            return numLock ? vk::Numpad0 + 4 : vk::Left;
        case SDLK_KP_5:
            return numLock ? vk::Numpad0 + 5 : vk::Clear;
        case SDLK_KP_6:
            return numLock ? vk::Numpad0 + 6 : vk::Right;
        case SDLK_KP_7:
            return numLock ? vk::Numpad0 + 7 : vk::Home;
        case SDLK_KP_8:
            return numLock ? vk::Numpad0 + 8 : vk::Up;
        case SDLK_KP_9:
            return numLock ? vk::Numpad0 + 9 : vk::Prior;
        case SDLK_KP_PERIOD:
            return numLock ? vk::Decimal : vk::Delete;
        // SDL has this keycode besides SDLK_KP_PERIOD; it stays a decimal point whatever the state
        // of Num Lock.
        case SDLK_KP_DECIMAL:
            return vk::Decimal;
        case SDLK_KP_COMMA:
            return vk::Separator;
        case SDLK_KP_MULTIPLY:
            return vk::Multiply;
        case SDLK_KP_PLUS:
            return vk::Add;
        case SDLK_KP_MINUS:
            return vk::Subtract;
        case SDLK_KP_DIVIDE:
            return vk::Divide;
        // Same code as the main Return key, so the two cannot be told apart from the result.
        case SDLK_KP_ENTER:
            return vk::Return;
        case SDLK_KP_EQUALS:
            return vk::OemPlus;
        default:
            return 0;
    }
}

}  // namespace

// The order of the steps matters, because the layout must win over the position. On a French
// layout the key at the US Q place reports 'a' and gives 'A', not 'Q'. The key at the US 1 place
// may report '&', which no step knows, so its scancode turns it into '1'.
int32_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode, bool numLock) {
    // SDL reports letters in lower case whether or not Shift is held, while virtual key codes for
    // letters are the upper case ASCII values.
    if (key >= 'a' && key <= 'z') return 'A' + (key - 'a');
    if (key >= '0' && key <= '9') return key;
    if (key >= SDLK_F1 && key <= SDLK_F12) return vk::F1 + (key - SDLK_F1);
    // SDL's keycodes for F13 to F24 do not follow on from F12, so they need a range of their own.
    // The virtual keys are consecutive: SDLK_F14 gives F1 + 13.
    if (key >= SDLK_F13 && key <= SDLK_F24) return vk::F1 + 12 + (key - SDLK_F13);
    // Must stay ahead of the switch, which has no keypad cases; a keypad key that got past this
    // point would reach the position fallback, which does not know it either.
    if (const int32_t keypad = KeypadKey(key, numLock); keypad != 0) return keypad;
    switch (key) {
        case SDLK_BACKSPACE:
            return vk::Back;
        case SDLK_TAB:
            return vk::Tab;
        case SDLK_CLEAR:
            return vk::Clear;
        case SDLK_RETURN:
            return vk::Return;
        case SDLK_RETURN2:
            return vk::Return;
        // Left and right modifiers are merged into one code here, as are Control and Alt below; a
        // caller that needs the side has to look at the scancode.
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return vk::Shift;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return vk::Control;
        case SDLK_LALT:
        case SDLK_RALT:
            return vk::Menu;
        case SDLK_PAUSE:
            return vk::Pause;
        case SDLK_CAPSLOCK:
            return vk::Capital;
        case SDLK_ESCAPE:
            return vk::Escape;
        case SDLK_SPACE:
            return vk::Space;
        case SDLK_PAGEUP:
            return vk::Prior;
        case SDLK_PAGEDOWN:
            return vk::Next;
        case SDLK_END:
            return vk::End;
        case SDLK_HOME:
            return vk::Home;
        case SDLK_LEFT:
            return vk::Left;
        case SDLK_UP:
            return vk::Up;
        case SDLK_RIGHT:
            return vk::Right;
        case SDLK_DOWN:
            return vk::Down;
        case SDLK_SELECT:
            return vk::Select;
        case SDLK_EXECUTE:
            return vk::Execute;
        case SDLK_PRINTSCREEN:
            return vk::Snapshot;
        case SDLK_INSERT:
            return vk::Insert;
        case SDLK_DELETE:
            return vk::Delete;
        case SDLK_HELP:
            return vk::Help;
        case SDLK_LGUI:
            return vk::LWin;
        case SDLK_RGUI:
            return vk::RWin;
        case SDLK_APPLICATION:
            return vk::Apps;
        case SDLK_MENU:
            return vk::Apps;
        case SDLK_SLEEP:
            return vk::Sleep;
        case SDLK_NUMLOCKCLEAR:
            return vk::NumLock;
        case SDLK_SCROLLLOCK:
            return vk::Scroll;
        case SDLK_AC_BACK:
            return vk::BrowserBack;
        case SDLK_AC_FORWARD:
            return vk::BrowserForward;
        case SDLK_AC_REFRESH:
            return vk::BrowserRefresh;
        case SDLK_AC_STOP:
            return vk::BrowserStop;
        case SDLK_AC_SEARCH:
            return vk::BrowserSearch;
        case SDLK_AC_BOOKMARKS:
            return vk::BrowserFavorites;
        case SDLK_AC_HOME:
            return vk::BrowserHome;
        case SDLK_MUTE:
        case SDLK_AUDIOMUTE:
            return vk::VolumeMute;
        case SDLK_VOLUMEDOWN:
            return vk::VolumeDown;
        case SDLK_VOLUMEUP:
            return vk::VolumeUp;
        case SDLK_AUDIONEXT:
            return vk::MediaNextTrack;
        case SDLK_AUDIOPREV:
            return vk::MediaPrevTrack;
        case SDLK_AUDIOSTOP:
            return vk::MediaStop;
        case SDLK_AUDIOPLAY:
            return vk::MediaPlayPause;
        case SDLK_MAIL:
            return vk::LaunchMail;
        case SDLK_SEMICOLON:
            return vk::Oem1;
        case SDLK_EQUALS:
            return vk::OemPlus;
        // Some layouts give '+' a key of its own, which gets the same code as the '=' key.
        case SDLK_PLUS:
            return vk::OemPlus;
        case SDLK_COMMA:
            return vk::OemComma;
        case SDLK_MINUS:
            return vk::OemMinus;
        case SDLK_PERIOD:
            return vk::OemPeriod;
        case SDLK_SLASH:
            return vk::Oem2;
        case SDLK_BACKQUOTE:
            return vk::Oem3;
        case SDLK_LEFTBRACKET:
            return vk::Oem4;
        case SDLK_BACKSLASH:
            return vk::Oem5;
        case SDLK_RIGHTBRACKET:
            return vk::Oem6;
        case SDLK_QUOTE:
            return vk::Oem7;
        // The extra key beside the left Shift on many ISO layouts; the code agrees with what
        // SDL_SCANCODE_NONUSBACKSLASH gives by position.
        case SDLK_LESS:
            return vk::Oem102;
        // Matching '#' here comes before the position, so a key at SDL_SCANCODE_NONUSHASH that
        // reports '#' gives Oem2, not the Oem5 of the fallback.
        case SDLK_HASH:
            return vk::Oem2;
        // Reached by letters of other alphabets, accented characters and symbols not listed above.
        // The result is still 0 if the position is unknown as well, so callers must expect that
        // value.
        default:
            return VirtualKeyFromScancode(scancode);
    }
}

}  // namespace bm
