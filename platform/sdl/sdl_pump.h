#pragma once
// The message pump of the main thread. Each call handles at most one pending
// SDL event: it is translated into the window messages that the window
// procedure expects (key downs with virtual-key codes, typed characters as
// Windows-1252 bytes, the close request, pointer movement) and handed to the
// procedure of the main window, in order.

#include <cstdint>

#include "platform/window/window_message.h"

union SDL_Event;

namespace bm {

// Handles one pending event; false when none was pending.
bool PumpMessage();

// Handles every pending event.
void PumpPendingMessages();

// The procedure that receives the translated messages (set with the window).
void SetWindowProcedure(WindowProcedure procedure);

// The messages one event turns into: a key down can bring a typed character
// with it, and one text event carries up to 32 bytes of text.
struct TranslatedMessages {
    static constexpr int kCapacity = 33;
    WindowMessage items[kCapacity];
    int count = 0;
};

// Translates one event. modifiers are SDL's modifier bits at the time
// (SDL_Keymod), which decide whether a key belongs to the window menu and how
// the keypad reads.
void TranslateSdlEvent(const SDL_Event& event, uint32_t modifiers, TranslatedMessages& out);

// Other parts of the platform layer (the input devices) see every event the
// pump takes, before it is translated.
using SdlEventListener = void (*)(const SDL_Event& event);
void AddSdlEventListener(SdlEventListener listener);
void RemoveSdlEventListener(SdlEventListener listener);

}  // namespace bm
