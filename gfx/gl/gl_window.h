#pragma once
// A hidden SDL window for OpenGL, for tests and benchmarks (the game's own
// window comes from the program entry). With SDL_VIDEODRIVER=offscreen it
// needs no display.

#include <memory>

struct SDL_Window;

namespace bm {

class GlWindow {
public:
    // Null when SDL video or the window cannot be set up.
    static std::unique_ptr<GlWindow> Create(int width, int height);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    SDL_Window* window() const { return window_; }

private:
    GlWindow() = default;
    SDL_Window* window_ = nullptr;
};

// Asks SDL for an OpenGL 3.3 core context on the window, makes it current and
// returns it (null on failure). The caller deletes it with
// SDL_GL_DeleteContext.
void* CreateGlContext(SDL_Window* window);

}  // namespace bm
