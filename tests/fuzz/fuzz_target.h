#pragma once
// One fuzz target per binary format the game reads. A target's file defines
// FuzzOne, the entry point that hands bytes to the format's reader, and
// FuzzSeeds, valid files made by the writers of tests/support.
// tests/fuzz/CMakeLists.txt links each target once (tests/fuzz/fuzz_modes.h):
//  - with libFuzzer (clang, BM_FUZZ=ON, as tools/clang_build.sh builds):
//    fuzz_<name>, libFuzzer driving FuzzOne from the seeds (tools/fuzz.sh),
//    which also writes the seeds (--seeds <folder>) and replays (--replay);
//  - otherwise fuzz_replay_<name>, the replay alone.
//  The replay (ctest "fuzz_replay.<name>" in every test build) runs FuzzOne
//  on every seed, every truncation of it and every single-byte overwrite
//  with 0x00, 0x7F, 0x80 and 0xFF; the sanitizers of the build catch what
//  goes wrong.
// FuzzOne must not keep state between calls that changes what later calls
// do, and must not take longer than a few milliseconds on a small input.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data);
std::vector<std::vector<uint8_t>> FuzzSeeds();

// For readers that take a path: the bytes written to a file of the given
// name in a folder of the process's own; returns its path. The first write
// of a name makes the file known to the path resolver; later ones replace
// the file under the same name (no new directory listing per input).
inline std::string WriteFuzzFile(const std::string& name, std::span<const uint8_t> data) {
    static const test::TempDir dir;
    const std::string path = dir / name;
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) return dir.Write(name, std::vector<uint8_t>(data.begin(), data.end()));
    std::fclose(file);
    // A new file rather than the old one cut to nothing: the file system
    // flushes a file that is truncated and written again, which costs
    // milliseconds per input.
    std::remove(path.c_str());
    file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), file);
        std::fclose(file);
    }
    return path;
}

}  // namespace bm::fuzz
