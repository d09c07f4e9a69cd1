// fuzz_replay_<name>: the target's entry point on every seed, every
// truncation of a seed and every single-byte overwrite of a seed with 0x00,
// 0x7F, 0x80 and 0xFF. It only has to finish: the sanitizers of the test
// build report what goes wrong.
//
//   fuzz_replay_<name>                    every input
//   fuzz_replay_<name> <shard> <shards>   every input whose number (from 0,
//                                         in the order above) leaves the
//                                         remainder shard divided by shards

#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_target.h"
#include "tests/support/mutations.h"

#if defined(BM_LSAN_DEFAULT_SUPPRESSIONS)
extern "C" const char* __lsan_default_suppressions() {
    return BM_LSAN_DEFAULT_SUPPRESSIONS;
}
#endif

namespace {

// A whole decimal number of at most 1000, or -1.
long ShardNumber(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 && value <= 1000 ? value : -1;
}

}  // namespace

int main(int argc, char** argv) {
    long shard = 0;
    long shards = 1;
    if (argc == 3) {
        shard = ShardNumber(argv[1]);
        shards = ShardNumber(argv[2]);
    }
    if ((argc != 1 && argc != 3) || shards < 1 || shard < 0 || shard >= shards) {
        std::fprintf(stderr, "usage: %s [<shard> <shards>] (0 <= shard < shards <= 1000)\n", argv[0]);
        return 2;
    }
    const std::vector<std::vector<uint8_t>> seeds = bm::fuzz::FuzzSeeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz replay: the target has no seeds\n");
        return 1;
    }
    size_t inputs = 0;
    size_t runs = 0;
    for (const std::vector<uint8_t>& seed : seeds) {
        bm::test::ForEachMutation(seed, [&](std::span<const uint8_t> bytes) {
            if (inputs++ % static_cast<size_t>(shards) != static_cast<size_t>(shard)) return;
            bm::fuzz::FuzzOne(bytes);
            ++runs;
        });
    }
    std::printf("fuzz replay: %zu of %zu inputs from %zu seeds\n", runs, inputs, seeds.size());
    return 0;
}
