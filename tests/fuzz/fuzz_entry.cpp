// The libFuzzer executable of a fuzz target, fuzz_<name>. Besides fuzzing
// (libFuzzer's own arguments) it has two modes of its own, taken before
// libFuzzer reads its arguments, so that one link serves the three uses:
//
//   fuzz_<name> --replay [<shard> <shards>]   the replay (ctest's entries)
//   fuzz_<name> --seeds <folder>              writes the seeds (tools/fuzz.sh)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzz_modes.h"
#include "tests/fuzz/fuzz_target.h"

#if defined(BM_LSAN_DEFAULT_SUPPRESSIONS)
extern "C" const char* __lsan_default_suppressions() {
    return BM_LSAN_DEFAULT_SUPPRESSIONS;
}
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char** args = *argv;
    if (*argc >= 2 && std::strcmp(args[1], "--replay") == 0) {
        std::exit(bm::fuzz::RunReplay(args[0], *argc - 2, args + 2));
    }
    if (*argc >= 2 && std::strcmp(args[1], "--seeds") == 0) {
        if (*argc != 3) {
            std::fprintf(stderr, "usage: %s --seeds <folder>\n", args[0]);
            std::exit(2);
        }
        std::exit(bm::fuzz::WriteSeeds(args[2]));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bm::fuzz::FuzzOne({data, size});
    return 0;
}
