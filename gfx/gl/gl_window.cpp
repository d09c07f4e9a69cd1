#include "gfx/gl/gl_window.h"

#include <SDL.h>

#include "platform/log.h"

namespace bm {

namespace {

// SDL video and the GL library stay loaded for the rest of the process once
// a window was made: tests and benchmarks open many windows one after the
// other, and reloading the driver each time costs time (and leaves the leak
// checker unable to name the driver's allocations).
bool InitVideoOnce() {
    static const bool ok = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            LogLine("GlWindow: SDL video: %s\n", SDL_GetError());
            return false;
        }
        if (SDL_GL_LoadLibrary(nullptr) != 0) {
            LogLine("GlWindow: GL library: %s\n", SDL_GetError());
            return false;
        }
        return true;
    }();
    return ok;
}

}  // namespace

std::unique_ptr<GlWindow> GlWindow::Create(int width, int height) {
    if (!InitVideoOnce()) return nullptr;
    std::unique_ptr<GlWindow> result(new GlWindow());
    result->window_ = SDL_CreateWindow("Brindle March", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (result->window_ == nullptr) {
        LogLine("GlWindow: %s\n", SDL_GetError());
        return nullptr;
    }
    return result;
}

GlWindow::~GlWindow() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void* CreateGlContext(SDL_Window* window) {
    if (window == nullptr) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        LogLine("GL context: %s\n", SDL_GetError());
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        LogLine("GL context: %s\n", SDL_GetError());
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    return context;
}

}  // namespace bm
