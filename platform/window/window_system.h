#pragma once
// What the game needs of the window system once the main window exists: the
// message pump, the pointer and the message box. The program makes the one
// implementation (on SDL) and hands it to the front end, the graphics and
// the input; tests hand in their own.

namespace bm {

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Handles one pending window message through the window procedure; false
    // when none was waiting.
    virtual bool PumpMessage() = 0;

    // Handles every pending window message.
    virtual void PumpPendingMessages() = 0;

    // Tells the player about a failure in a message box (and logs it).
    virtual void ShowErrorMessage(const char* caption, const char* text) = 0;

    // Shows or hides the mouse pointer over the window.
    virtual void ShowPointer(bool show) = 0;
};

}  // namespace bm
