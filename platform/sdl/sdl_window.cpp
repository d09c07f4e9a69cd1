#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>

#include "platform/log.h"
#include "platform/sdl/sdl_pump.h"

namespace bm {

SDL_Window* MainWindow = nullptr;

namespace {

// Event type for the raise request of a second start (registered once).
constexpr uint32_t kNoEvent = static_cast<uint32_t>(-1);
std::atomic<uint32_t> g_raiseEvent{kNoEvent};

}  // namespace

bool StartWindowSystem() {
    // The game keeps the display awake while it runs.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        LogLine("Window: SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_DisableScreenSaver();
    // The GL driver stays loaded for the whole process (this reference is
    // never given back): unloading it at the end frees none of the driver's
    // own allocations and only hides where they came from.
    if (SDL_GL_LoadLibrary(nullptr) != 0) LogLine("Window: no OpenGL library: %s\n", SDL_GetError());
    g_raiseEvent = SDL_RegisterEvents(1);
    return true;
}

void StopWindowSystem() {
    SDL_Quit();
    g_raiseEvent = kNoEvent;
}

void GetDesktopSize(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        mode.w = 0;
        mode.h = 0;
    }
    *width = mode.w;
    *height = mode.h;
}

WindowFrame MainWindowFrame() {
    return {};
}

bool CreateMainWindow(const char* title, const WindowRect& rect, WindowProcedure procedure) {
    MainWindow = SDL_CreateWindow(title, rect.x, rect.y, rect.width, rect.height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (MainWindow == nullptr) {
        LogLine("Window: SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(MainWindow, &width, &height);
    LogLine("Window: client area %dx%d\n", width, height);
    SetWindowProcedure(procedure);
    SDL_StartTextInput();
    return true;
}

void ShowMainWindow(bool fullScreen) {
    if (MainWindow == nullptr) return;
    SDL_ShowWindow(MainWindow);
    if (fullScreen) SDL_MaximizeWindow(MainWindow);
    SDL_RaiseWindow(MainWindow);
}

bool ListDisplayModes(std::vector<ScreenMode>& modes, ScreenMode& desktop) {
    modes.clear();
    desktop = {};
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        LogLine("Window: the desktop mode cannot be read: %s\n", SDL_GetError());
        return false;
    }
    desktop = {mode.w, mode.h, mode.refresh_rate};
    const int count = SDL_GetNumDisplayModes(0);
    if (count < 1) {
        LogLine("Window: the display lists no modes: %s\n", SDL_GetError());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        // 24-bit colour in 24 or 32 bits per pixel.
        if (SDL_BITSPERPIXEL(mode.format) != 24 || SDL_ISPIXELFORMAT_ALPHA(mode.format)) continue;
        modes.push_back({mode.w, mode.h, mode.refresh_rate});
    }
    // Full screen fills the desktop, so its mode is always one; a display
    // that lists no mode of its size (an offscreen one lists a single empty
    // mode) still offers it.
    const bool listed = std::any_of(modes.begin(), modes.end(), [&](const ScreenMode& m) {
        return m.width == desktop.width && m.height == desktop.height;
    });
    if (!listed && desktop.width > 0 && desktop.height > 0) modes.push_back(desktop);
    return true;
}

void PlaceMainWindow(int32_t width, int32_t height, bool fullScreen, bool centre) {
    if (MainWindow == nullptr || width <= 0 || height <= 0) return;
    SDL_RestoreWindow(MainWindow);
    SDL_SetWindowSize(MainWindow, width, height);
    if (centre && !fullScreen)
        SDL_SetWindowPosition(MainWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    if (fullScreen) SDL_MaximizeWindow(MainWindow);
    SDL_RaiseWindow(MainWindow);
}

void DestroyMainWindow() {
    if (MainWindow == nullptr) return;
    SDL_StopTextInput();
    SetWindowProcedure(nullptr);
    SDL_DestroyWindow(MainWindow);
    MainWindow = nullptr;
}

void RestoreAndRaiseMainWindow() {
    if (MainWindow == nullptr) return;
    SDL_RestoreWindow(MainWindow);
    SDL_RaiseWindow(MainWindow);
}

void PostMainWindowClose() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = MainWindow != nullptr ? SDL_GetWindowID(MainWindow) : 0;
    SDL_PushEvent(&event);
}

void PostRaiseRequest() {
    const uint32_t type = g_raiseEvent;
    if (type == kNoEvent) return;
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

bool HandleWindowSystemEvent(const SDL_Event& event) {
    const uint32_t type = g_raiseEvent;
    if (type == kNoEvent || event.type != type) return false;
    RestoreAndRaiseMainWindow();
    return true;
}

// The headless video drivers have no screen to show a box on. SDL would
// still try the desktop's message boxes, one of which forks a helper
// program from a process that may run other threads: nothing to gain there,
// and a child that can hang on a lock another thread held at the fork.
namespace {
bool HeadlessVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver == nullptr) return false;
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}
}  // namespace

void ShowErrorMessage(const char* caption, const char* text) {
    LogLine("%s: %s\n", caption, text);
    if (HeadlessVideoDriver()) {
        LogLine("Window: no message box on a headless video driver\n");
        return;
    }
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, MainWindow) != 0)
        LogLine("Window: no message box: %s\n", SDL_GetError());
}

void ShowPointer(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void WarpPointer(int32_t x, int32_t y) {
    if (MainWindow != nullptr) SDL_WarpMouseInWindow(MainWindow, x, y);
}

}  // namespace bm
