#include "app/win_main.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: the GL drivers and SDL keep allocations until the process
// ends; they are not the program's leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\nleak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\n"
           "leak:libdbus\nleak:libSDL2\nleak:libX11\n";
}
#endif

int main() { return bm::WinMain(); }
