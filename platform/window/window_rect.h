#pragma once
// Placement of the main window. The client area is made exactly as large as
// the chosen resolution: the client rectangle is grown by the window frame.

#include <cstdint>

namespace bm {

// A whole-window rectangle: position and size.
struct WindowRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Extents of the window frame around the client area (0 where the window
// system places client areas itself).
struct WindowFrame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct WindowRectParams {
    bool windowed = false;
    bool centerWindow = true;     // "DoCenterWindow"
    int32_t windowWidth = 0;      // WinXres
    int32_t windowHeight = 0;     // WinYres
    int32_t screenResWidth = 0;   // Xres (the full-screen size)
    int32_t screenResHeight = 0;  // Yres
    int32_t desktopWidth = 0;     // size of the desktop the window is centred on
    int32_t desktopHeight = 0;
    WindowFrame frame;
};

// Windowed and centred: the client rectangle WinXres x WinYres is centred on
// the desktop (signed division toward zero, so a window larger than the
// desktop starts at negative coordinates; nothing clamps it) and grown by the
// frame. Every other case: the rectangle (0, 0, W, H) of the windowed or the
// full-screen size grown by the frame, with x = y = 0.
WindowRect ComputeWindowRect(const WindowRectParams& params);

}  // namespace bm
