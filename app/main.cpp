#include "app/win_main.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds: the GL drivers and SDL keep allocations until the process
// ends; they are not the program's leaks (cmake/lsan.supp).
extern "C" const char* __lsan_default_suppressions() {
    return BM_LSAN_DEFAULT_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) {
    return bm::WinMain(argc, argv);
}
