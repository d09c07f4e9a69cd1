/*
 * Feeds a target's seeds and their mutations to FuzzOne, or saves the seeds to disk. Replay
 * numbers its inputs in one sequence across the seeds, so processes given the same shard count and
 * different shards divide the work without overlap, as long as FuzzSeeds returns the same seeds in
 * each. Replay's exit status is 2 for bad arguments and 1 for a target without seeds.
 */
#include "tests/fuzz/fuzz_modes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_target.h"
#include "tests/support/mutations.h"

namespace bm::fuzz {

namespace {

// A whole decimal number of at most 1000, or -1.
long ShardNumber(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text without digits leaves end at text, and "3x" leaves it on the x; strtol clamps overflow
    // to a limit of long, which the range test rejects.
    return end != text && *end == '\0' && value >= 0 && value <= 1000 ? value : -1;
}

}  // namespace

int RunReplay(const char* program, int argc, char** args) {
    long shard = 0;
    long shards = 1;
    if (argc == 2) {
        shard = ShardNumber(args[0]);
        shards = ShardNumber(args[1]);
    }
    if ((argc != 0 && argc != 2) || shards < 1 || shard < 0 || shard >= shards) {
        std::fprintf(stderr, "usage: %s [<shard> <shards>] (0 <= shard < shards <= 1000)\n", program);
        return 2;
    }
    const std::vector<std::vector<uint8_t>> seeds = FuzzSeeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz replay: the target has no seeds\n");
        return 1;
    }
    size_t inputs = 0;
    size_t runs = 0;
    for (const std::vector<uint8_t>& seed : seeds) {
        test::ForEachMutation(seed, [&](std::span<const uint8_t> bytes) {
            // Skipped inputs are counted too, which keeps the numbering equal in all shards: shard
            // 1 of 3 runs inputs 1, 4, 7.
            if (inputs++ % static_cast<size_t>(shards) != static_cast<size_t>(shard)) return;
            FuzzOne(bytes);
            ++runs;
        });
    }
    std::printf("fuzz replay: %zu of %zu inputs from %zu seeds\n", runs, inputs, seeds.size());
    return 0;
}

int WriteSeeds(const char* folder) {
    const std::vector<std::vector<uint8_t>> seeds = FuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(folder) + "/seed_" + std::to_string(i);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return 1;
        const size_t written = std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
        // Closing flushes buffered bytes, so a full disk may show only here.
        if (std::fclose(file) != 0 || written != seeds[i].size()) return 1;
    }
    return 0;
}

}  // namespace bm::fuzz
