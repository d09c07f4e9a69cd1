// fuzz_<name>_seeds <folder>: writes the target's seeds as seed_<n> files.

#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_target.h"

// Exits with 2 on a wrong argument count and 1 at the first file that fails. The folder must
// already exist, since fopen does not create it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::vector<std::vector<uint8_t>> seeds = bm::fuzz::FuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed_" + std::to_string(i);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return 1;
        const size_t written = std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
        // Closing comes first so that it happens after a short write too.
        if (std::fclose(file) != 0 || written != seeds[i].size()) return 1;
    }
    return 0;
}
