/*
 * Checks how SDL events turn into Windows-style window messages. Two helpers build events by hand,
 * Describe translates one event and renders the resulting messages as a line of words, and most
 * tests compare that line with an expected one, with no SDL start-up needed. The last test goes
 * through the real SDL queue instead: it installs Record as the window procedure, pushes events
 * and counts what each PumpMessage call adds to the shared g_received.
 */
#include "platform/sdl/sdl_pump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/sdl_keys.h"
#include "platform/window/virtual_keys.h"

namespace bm {
namespace {

// The event's own keysym.mod stays zero, because the translation takes the modifiers as a separate
// argument; a case that needs Alt or Num Lock passes them to Describe.
SDL_Event KeyEvent(uint32_t type, SDL_Keycode key, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event TextEvent(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event starts zeroed and the copy stops one byte short of the array, so the text stays
    // terminated even when it is cut.
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

// Renders the messages as short words so that a table can state them.
std::string Describe(const SDL_Event& event, uint32_t modifiers = KMOD_NONE) {
    // An event that yields no message leaves the text empty, which is how the tests state that an
    // event is swallowed.
    TranslatedMessages out;
    TranslateSdlEvent(event, modifiers, out);
    std::string text;
    for (int i = 0; i < out.count; ++i) {
        const WindowMessage& m = out.items[i];
        if (!text.empty()) text += ' ';
        switch (m.kind) {
            case WindowMessageKind::KeyDown:
                text += (m.repeat ? "repeat:" : "down:") + std::to_string(m.virtualKey);
                break;
            case WindowMessageKind::SysKeyDown:
                text += "sys:" + std::to_string(m.virtualKey);
                break;
            case WindowMessageKind::KeyUp:
                text += "up:" + std::to_string(m.virtualKey);
                break;
            case WindowMessageKind::Char:
                text += "char:" + std::to_string(m.character);
                break;
            case WindowMessageKind::Close:
                text += "close";
                break;
            case WindowMessageKind::Paint:
                text += "paint";
                break;
            case WindowMessageKind::MouseMove:
                text += "move:" + std::to_string(m.x) + "," + std::to_string(m.y);
                break;
            case WindowMessageKind::LButtonDown:
                text += "ldown";
                break;
            case WindowMessageKind::LButtonUp:
                text += "lup";
                break;
        }
    }
    return text;
}

TEST(SdlPump, KeysBecomeVirtualKeyDownsWithTheCharactersWindowsTypes) {
    struct Case {
        SDL_Event event;
        uint32_t modifiers;
        const char* expected;
    };
    // Left Alt turns Return into sys:13 and drops its character, while Ctrl together with Alt, the
    // form AltGr takes on Windows, leaves Q a plain down:81. Keypad 7 is 103 with Num Lock and 36,
    // the Home key, without it. For 0xE4 the scancode decides and gives 222. An unknown key gives
    // no message at all.
    const Case cases[] = {
        {KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), KMOD_NONE, "down:65"},
        {KeyEvent(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, true), KMOD_NONE, "repeat:65"},
        {KeyEvent(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A), KMOD_NONE, "up:65"},
        // Backspace, Tab, Return (both) and Escape type a character as well,
        // auto-repeats included.
        {KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), KMOD_NONE, "down:8 char:8"},
        {KeyEvent(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB), KMOD_NONE, "down:9 char:9"},
        {KeyEvent(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, true), KMOD_NONE, "repeat:13 char:13"},
        {KeyEvent(SDL_KEYDOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), KMOD_NONE, "down:13 char:13"},
        {KeyEvent(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), KMOD_NONE, "down:27 char:27"},
        // Codes of 128 and more.
        {KeyEvent(SDL_KEYDOWN, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON), KMOD_NONE, "down:186"},
        {KeyEvent(SDL_KEYDOWN, SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH), KMOD_NONE, "down:226"},
        // A letter of another alphabet reads as the key at its place.
        {KeyEvent(SDL_KEYDOWN, 0xE4, SDL_SCANCODE_APOSTROPHE), KMOD_NONE, "down:222"},
        {KeyEvent(SDL_KEYDOWN, SDLK_RCTRL, SDL_SCANCODE_RCTRL), KMOD_NONE, "down:17"},
        {KeyEvent(SDL_KEYDOWN, SDLK_F12, SDL_SCANCODE_F12), KMOD_NONE, "down:123"},
        {KeyEvent(SDL_KEYDOWN, SDLK_UP, SDL_SCANCODE_UP), KMOD_NONE, "down:38"},
        // The keypad follows Num Lock.
        {KeyEvent(SDL_KEYDOWN, SDLK_KP_7, SDL_SCANCODE_KP_7), KMOD_NUM, "down:103"},
        {KeyEvent(SDL_KEYDOWN, SDLK_KP_7, SDL_SCANCODE_KP_7), KMOD_NONE, "down:36"},
        // Alt, F10 and keys with Alt held belong to the window menu: no key
        // state, no character.
        {KeyEvent(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT), KMOD_LALT, "sys:18"},
        {KeyEvent(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10), KMOD_NONE, "sys:121"},
        {KeyEvent(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN), KMOD_LALT, "sys:13"},
        {KeyEvent(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q), KMOD_LCTRL | KMOD_RALT, "down:81"},
        {KeyEvent(SDL_KEYDOWN, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN), KMOD_NONE, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(c.event, c.modifiers), c.expected)
            << SDL_GetKeyName(c.event.key.keysym.sym) << " mods " << c.modifiers;
    }
}

TEST(SdlPump, TypedTextBecomesOneCharacterMessagePerWindows1252Byte) {
    // The characters take 1, 2 and 3 bytes in UTF-8 but give one message each: a is 97, U+00E4 is
    // 228, and the euro sign U+20AC is 128, its place in Windows-1252 and not its Unicode number.
    EXPECT_EQ(Describe(TextEvent("a\xC3\xA4\xE2\x82\xAC")), "char:97 char:228 char:128");
    EXPECT_EQ(Describe(TextEvent("\xF0\x9F\x98\x80")), "");  // no byte for it
    EXPECT_EQ(Describe(TextEvent("x"), KMOD_LALT), "");      // the window menu's
    // Ctrl with Alt counts as AltGr, which types characters such as @ on many layouts, so this
    // text must pass although Alt is held.
    EXPECT_EQ(Describe(TextEvent("@"), KMOD_LCTRL | KMOD_LALT), "char:64");
    // A full text event of 32 bytes fits.
    const std::string longText(SDL_TEXTINPUTEVENT_TEXT_SIZE - 1, 'k');
    // 31 letters and the terminator fill the event's array, and each letter becomes a message, so
    // TranslatedMessages needs room for at least 31.
    TranslatedMessages out;
    TranslateSdlEvent(TextEvent(longText.c_str()), KMOD_NONE, out);
    EXPECT_EQ(out.count, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
}

TEST(SdlPump, WindowAndPointerEvents) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(Describe(close), "close");
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // a termination signal arrives this way
    EXPECT_EQ(Describe(quit), "close");
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    EXPECT_EQ(Describe(exposed), "paint");
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = -5;
    motion.motion.y = 700;
    EXPECT_EQ(Describe(motion), "move:-5,700");
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    EXPECT_EQ(Describe(button), "");
    // Nothing but the button number changes here, so it alone decides between no message and
    // ldown.
    button.button.button = SDL_BUTTON_LEFT;
    EXPECT_EQ(Describe(button), "ldown");
}

// The pump hands each event to the window procedure, one event per call.
std::vector<WindowMessage> g_received;
// A plain function has no object to write to, so it collects into the global; a test that counts
// messages must clear that first.
void Record(const WindowMessage& message) {
    g_received.push_back(message);
}

TEST(SdlPump, PumpsOneEventPerCallIntoTheWindowProcedure) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Events that SDL queued while starting would be pumped before the test's own and upset the
    // counts below.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SetWindowProcedure(&Record);
    g_received.clear();
    SDL_Event backspace = KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    SDL_PushEvent(&backspace);
    SDL_Event text = TextEvent("hi");
    SDL_PushEvent(&text);
    // Backspace gives two messages in one call and "hi" two in the next, so the total goes from 0
    // to 2 to 4. The third call finds the queue empty and returns false.
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_received.size(), 2u);  // the key down and its character
    EXPECT_TRUE(PumpMessage());
    EXPECT_EQ(g_received.size(), 4u);
    EXPECT_FALSE(PumpMessage());
    // Taken out again so that a later pump in this process does not write into g_received.
    SetWindowProcedure(nullptr);
    SDL_Quit();
}

}  // namespace
}  // namespace bm
