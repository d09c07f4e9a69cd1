// The window's drawable as the window system has it. SDL answers the size it
// asked the window system for: without a window manager a window asked to
// fill the screen keeps its size, and SDL's offscreen windows keep the
// surface they were made with, while SDL reports the new size. The GL window
// system (GLX on X11, EGL elsewhere) answers the drawable's real size.
//
// Its functions are looked up through SDL's GL loader, so that no window
// system header is needed here.

#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "gfx/gl/gl_internal.h"

namespace bm::gl {
namespace {

// GLX (X11): display and drawable handles of the current context.
using GlxGetCurrentDisplay = void* (*)();
using GlxGetCurrentDrawable = unsigned long (*)();
using GlxQueryDrawable = void (*)(void* display, unsigned long drawable, int attribute, unsigned int* value);
constexpr int kGlxWidth = 0x801D;
constexpr int kGlxHeight = 0x801E;

// EGL: display and surface handles of the current context.
using EglGetCurrentDisplay = void* (*)();
using EglGetCurrentSurface = void* (*)(int32_t which);
using EglQuerySurface = unsigned int (*)(void* display, void* surface, int32_t attribute, int32_t* value);
constexpr int32_t kEglHeight = 0x3056;
constexpr int32_t kEglWidth = 0x3057;
constexpr int32_t kEglDraw = 0x3059;

template <typename F>
F Lookup(const char* name) {
    return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

bool GlxSize(int* width, int* height) {
    const auto display = Lookup<GlxGetCurrentDisplay>("glXGetCurrentDisplay");
    const auto drawable = Lookup<GlxGetCurrentDrawable>("glXGetCurrentDrawable");
    const auto query = Lookup<GlxQueryDrawable>("glXQueryDrawable");
    if (display == nullptr || drawable == nullptr || query == nullptr) return false;
    void* d = display();
    const unsigned long current = drawable();
    if (d == nullptr || current == 0) return false;
    unsigned int w = 0;
    unsigned int h = 0;
    query(d, current, kGlxWidth, &w);
    query(d, current, kGlxHeight, &h);
    if (w == 0 || h == 0 || w > 65536 || h > 65536) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool EglSize(int* width, int* height) {
    const auto display = Lookup<EglGetCurrentDisplay>("eglGetCurrentDisplay");
    const auto surface = Lookup<EglGetCurrentSurface>("eglGetCurrentSurface");
    const auto query = Lookup<EglQuerySurface>("eglQuerySurface");
    if (display == nullptr || surface == nullptr || query == nullptr) return false;
    void* d = display();
    void* s = surface(kEglDraw);
    if (d == nullptr || s == nullptr) return false;
    int32_t w = 0;
    int32_t h = 0;
    if (query(d, s, kEglWidth, &w) == 0 || query(d, s, kEglHeight, &h) == 0) return false;
    if (w <= 0 || h <= 0 || w > 65536 || h > 65536) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace

bool WindowSystemDrawableSize(int* width, int* height) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0 && GlxSize(width, height)) return true;
    // Every other driver of SDL's that makes GL contexts does so through EGL
    // (and X11 may be told to).
    if (driver != nullptr && std::strcmp(driver, "x11") != 0 && EglSize(width, height)) return true;
    return false;
}

}  // namespace bm::gl
