// The plain baseline of the start-up measurement: an SDL program that opens
// an OpenGL-capable window, shows one black frame through the window surface,
// reports it on stderr and ends.
#include <SDL.h>

#include <cstdio>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 800, 600, SDL_WINDOW_OPENGL);
    if (window == nullptr) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
    std::fputs("FirstFrame\n", stderr);
    std::fflush(stderr);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
