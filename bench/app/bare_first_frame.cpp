// The plain baseline of the start-up measurement: an SDL program that opens
// an OpenGL window with a 3.3 core context, shows one black frame, reports
// it on stderr and ends.
#include <SDL.h>

#include <cstdio>

namespace {
constexpr unsigned kColorBufferBit = 0x4000;  // GL_COLOR_BUFFER_BIT
}

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 800, 600, SDL_WINDOW_OPENGL);
    if (window == nullptr) return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return 1;
    using ClearColorFn = void (*)(float, float, float, float);
    using ClearFn = void (*)(unsigned);
    auto clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    if (clearColor == nullptr || clear == nullptr) return 1;
    clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    clear(kColorBufferBit);
    SDL_GL_SwapWindow(window);
    std::fputs("FirstFrame\n", stderr);
    std::fflush(stderr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
