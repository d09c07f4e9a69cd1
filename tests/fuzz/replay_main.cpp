// fuzz_replay_<name>: the target's entry point on every seed, every
// truncation of a seed and every single-byte overwrite of a seed with 0x00,
// 0x7F, 0x80 and 0xFF. It only has to finish: the sanitizers of the test
// build report what goes wrong.

#include <cstdio>

#include "tests/fuzz/fuzz_target.h"
#include "tests/support/mutations.h"

#if defined(BM_LSAN_DEFAULT_SUPPRESSIONS)
extern "C" const char* __lsan_default_suppressions() {
    return BM_LSAN_DEFAULT_SUPPRESSIONS;
}
#endif

int main() {
    const std::vector<std::vector<uint8_t>> seeds = bm::fuzz::FuzzSeeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz replay: the target has no seeds\n");
        return 1;
    }
    size_t runs = 0;
    for (const std::vector<uint8_t>& seed : seeds) {
        bm::test::ForEachMutation(seed, [&](std::span<const uint8_t> bytes) {
            bm::fuzz::FuzzOne(bytes);
            ++runs;
        });
    }
    std::printf("fuzz replay: %zu inputs from %zu seeds\n", runs, seeds.size());
    return 0;
}
