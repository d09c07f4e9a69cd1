#pragma once
// What the game needs of the window system once the main window exists: the
// message pump, the pointer, the message box, the display's modes and the
// main window's size. The program makes the one implementation (on SDL) and
// hands it to the front end, the graphics and the input; tests hand in their
// own.

#include <cstdint>
#include <vector>

namespace bm {

// A mode of the display: its size in pixels and refresh rate in hertz (0:
// not known).
struct ScreenMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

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

    // The full-screen modes of the first display with 24-bit colour, in the
    // system's order (a size may repeat with other refresh rates), and the
    // desktop's mode; false when the display cannot be asked. Without a
    // display there is none.
    virtual bool ListScreenModes(std::vector<ScreenMode>& modes, ScreenMode& desktop) {
        modes.clear();
        desktop = {};
        return false;
    }

    // Gives the main window a client area of the size; full screen fills
    // the display with it, a window is centred on the desktop when asked.
    // Without a window nothing happens.
    virtual void PlaceMainWindow(int32_t width, int32_t height, bool fullScreen, bool centre) {
        static_cast<void>(width);
        static_cast<void>(height);
        static_cast<void>(fullScreen);
        static_cast<void>(centre);
    }
};

}  // namespace bm
