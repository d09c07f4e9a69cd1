#pragma once
// The one main window of the program on SDL, and the process set-up of the
// window system. Everything here runs on the main thread except the two Post
// functions.

#include <cstdint>
#include <vector>

#include "platform/window/window_message.h"
#include "platform/window/window_rect.h"
#include "platform/window/window_system.h"

struct SDL_Window;
union SDL_Event;

namespace bm {

// The main window; null before it is created and after it is destroyed. The
// render device, the sound output, the input devices, the video player and
// the screenshot code use it.
extern SDL_Window* MainWindow;

// Starts SDL's video and event handling and keeps the screen saver off while
// the game runs. False when the window system cannot be used.
[[nodiscard]] bool StartWindowSystem();
void StopWindowSystem();

// Size of the desktop the window is placed on.
void GetDesktopSize(int32_t* width, int32_t* height);

// The frame the window system adds around a client area at creation; SDL
// places the client area itself, so the frame is empty.
WindowFrame MainWindowFrame();

// Creates the main window with the given title, the client area at the
// rectangle's position and of its size. The window is made for OpenGL
// rendering. False when it cannot be created.
[[nodiscard]] bool CreateMainWindow(const char* title, const WindowRect& rect, WindowProcedure procedure);

// Shows the window (maximized in full screen), raises it and gives it the
// keyboard focus.
void ShowMainWindow(bool fullScreen);

void DestroyMainWindow();

// The first display's modes of 24-bit colour (SDL lists them largest
// first, one per refresh rate), the desktop's mode among them also when the
// display does not list it, and the desktop's mode; false when SDL cannot
// list them.
[[nodiscard]] bool ListDisplayModes(std::vector<ScreenMode>& modes, ScreenMode& desktop);

// Sizes the client area, centres a window when asked, and maximizes it in
// full screen as ShowMainWindow does (restores it otherwise).
void PlaceMainWindow(int32_t width, int32_t height, bool fullScreen, bool centre);

// Restores a minimized window and raises it (the answer to a second start).
void RestoreAndRaiseMainWindow();

// Thread-safe: queue a close request for the main window (handled exactly
// like the player closing it), or a request to restore and raise it.
void PostMainWindowClose();
void PostRaiseRequest();

// The pump's hook for the requests above; true when the event was one.
bool HandleWindowSystemEvent(const SDL_Event& event);

// A message box with an OK button over the main window (when there is one),
// for a failed start or a failed device reset; also written to the log.
// Without a display the box cannot be shown and only the log line remains.
void ShowErrorMessage(const char* caption, const char* text);

void ShowPointer(bool show);

// Puts the pointer at a client-area position.
void WarpPointer(int32_t x, int32_t y);

}  // namespace bm
