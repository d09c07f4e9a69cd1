// The main function of every test executable. It sets the environment that
// all tests run in before GoogleTest starts, so that a test binary behaves
// the same under ctest and when started by hand: headless SDL drivers, a
// single-threaded software renderer, and a data folder inside the build tree
// instead of the user's home. Programs that tests start inherit it.
#include <gtest/gtest.h>

#include <cstdlib>

// Leaks inside system libraries (GL drivers, SDL) that the tests cannot
// release, from cmake/lsan.supp; read by LeakSanitizer at exit.
#if defined(BM_LSAN_DEFAULT_SUPPRESSIONS)
extern "C" const char* __lsan_default_suppressions() {
    return BM_LSAN_DEFAULT_SUPPRESSIONS;
}
#endif

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// No test asks for 2 GB in one block: a reader that does has trusted a size
// the input gave it, and AddressSanitizer stops the test there instead of
// letting it fill memory.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=2048";
}

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Mesa's software renderer draws on the calling thread: no driver
    // threads are left running at exit, where the leak checker's tracer has
    // to stop every thread (it has been seen to crash on a busy machine).
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("XDG_DATA_HOME", BM_TEST_DATA_HOME, 0);
    setenv("BM_SOURCE_DIR", BM_SOURCE_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
