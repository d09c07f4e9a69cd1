/*
 * Takes events from SDL's queue one at a time and turns each into zero or more window messages for
 * a single procedure. PumpMessage shows the raw event to the listeners first, then lets the window
 * system claim its own requests, and translates only what is left. Translation uses none of the
 * globals here: it fills a buffer given by the caller, so it also works without a window or a
 * procedure. The procedure and the listener list have no lock, so changing them belongs on the
 * pumping thread.
 */
#include "platform/sdl/sdl_pump.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window/text_encoding.h"
#include "platform/window/virtual_keys.h"

namespace bm {
namespace {

WindowProcedure g_procedure = nullptr;
std::vector<SdlEventListener> g_listeners;

// A full buffer drops further messages, so the fixed array is never overrun.
void Add(TranslatedMessages& out, const WindowMessage& message) {
    if (out.count < TranslatedMessages::kCapacity) out.items[out.count++] = message;
}

// Keys that go to the window menu rather than to the game: the Alt keys,
// F10, and any key while Alt is held without Control.
bool IsMenuKey(int32_t virtualKey, uint32_t modifiers) {
    // Control is tested first, so Control+Alt combinations and Control+F10 remain ordinary key
    // downs.
    if ((modifiers & KMOD_CTRL) != 0) return false;
    return virtualKey == vk::Menu || virtualKey == vk::F10 || (modifiers & KMOD_ALT) != 0;
}

// The characters that typing a control key delivers; SDL's text input
// carries printable text only.
uint8_t ControlCharacter(int32_t virtualKey) {
    switch (virtualKey) {
        case vk::Back:
            return 8;
        case vk::Tab:
            return 9;
        case vk::Return:
            return 13;
        case vk::Escape:
            return 27;
        default:
            return 0;
    }
}

void TranslateKey(const SDL_KeyboardEvent& key, uint32_t modifiers, TranslatedMessages& out) {
    const bool numLock = (modifiers & KMOD_NUM) != 0;
    const int32_t code = VirtualKeyFromSdl(key.keysym.sym, key.keysym.scancode, numLock);
    if (code == 0) return;
    WindowMessage message;
    message.virtualKey = code;
    // Releases are handled before the menu test, so a key pressed as SysKeyDown still ends with a
    // plain KeyUp.
    if (key.type == SDL_KEYUP) {
        message.kind = WindowMessageKind::KeyUp;
        Add(out, message);
        return;
    }
    if (IsMenuKey(code, modifiers)) {
        message.kind = WindowMessageKind::SysKeyDown;
        Add(out, message);
        return;
    }
    message.kind = WindowMessageKind::KeyDown;
    message.repeat = key.repeat != 0;
    Add(out, message);
    // The Char follows its KeyDown, so Return gives KeyDown and then character 13; menu keys have
    // returned above, so Alt+Return types nothing.
    if (const uint8_t c = ControlCharacter(code); c != 0) {
        WindowMessage typed;
        typed.kind = WindowMessageKind::Char;
        typed.character = c;
        Add(out, typed);
    }
}

void TranslateText(const char* text, uint32_t modifiers, TranslatedMessages& out) {
    // Text typed with Alt held belongs to the window menu.
    if ((modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_CTRL) == 0) return;
    for (const char c : Utf8ToWindows1252(text)) {
        WindowMessage typed;
        typed.kind = WindowMessageKind::Char;
        // Through uint8_t a byte above 127 stays positive where char is signed: 0xE9 arrives as
        // 233, not -23.
        typed.character = static_cast<uint8_t>(c);
        Add(out, typed);
    }
}

}  // namespace

void TranslateSdlEvent(const SDL_Event& event, uint32_t modifiers, TranslatedMessages& out) {
    // Resetting the count lets a caller reuse one buffer; an event that matches no case leaves it
    // empty.
    out.count = 0;
    WindowMessage message;
    switch (event.type) {
        case SDL_QUIT:
            message.kind = WindowMessageKind::Close;
            Add(out, message);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                message.kind = WindowMessageKind::Close;
                Add(out, message);
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                message.kind = WindowMessageKind::Paint;
                Add(out, message);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key, modifiers, out);
            break;
        case SDL_TEXTINPUT:
            TranslateText(event.text.text, modifiers, out);
            break;
        case SDL_MOUSEMOTION:
            message.kind = WindowMessageKind::MouseMove;
            message.x = event.motion.x;
            message.y = event.motion.y;
            Add(out, message);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT) break;
            message.kind = event.type == SDL_MOUSEBUTTONDOWN ? WindowMessageKind::LButtonDown
                                                             : WindowMessageKind::LButtonUp;
            message.x = event.button.x;
            message.y = event.button.y;
            Add(out, message);
            break;
        default:
            break;
    }
}

bool PumpMessage() {
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return false;
    // Listeners run in the order they were added and must not add or remove one from inside the
    // call, as that can invalidate this loop's iterators.
    for (const SdlEventListener listener : g_listeners)
        listener(event);
    if (HandleWindowSystemEvent(event)) return true;
    TranslatedMessages messages;
    TranslateSdlEvent(event, static_cast<uint32_t>(SDL_GetModState()), messages);
    if (g_procedure != nullptr) {
        for (int i = 0; i < messages.count; ++i)
            g_procedure(messages.items[i]);
    }
    // True means an event was taken, even if it gave no message or no procedure is set; otherwise
    // PumpPendingMessages would stop with events still queued.
    return true;
}

void PumpPendingMessages() {
    while (PumpMessage()) {
    }
}

void SetWindowProcedure(WindowProcedure procedure) {
    g_procedure = procedure;
}

void AddSdlEventListener(SdlEventListener listener) {
    // A listener already in the list is not added again, so it runs once per event.
    if (std::find(g_listeners.begin(), g_listeners.end(), listener) == g_listeners.end())
        g_listeners.push_back(listener);
}

void RemoveSdlEventListener(SdlEventListener listener) {
    std::erase(g_listeners, listener);
}

}  // namespace bm
