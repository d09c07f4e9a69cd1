// Level files (.lvl): the reader on the bytes in memory.

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/scenario_writers.h"
#include "world/scenario_files.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    // A file the reader rejects is as good an outcome as one it reads, so the result is dropped.
    MemorySource source(data);
    (void)ReadLevelFile(source);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::LevelFileData oneBlock;
    oneBlock.colours = false;
    test::LevelFileData noSun;
    // All three components at zero give a direction without length, which cannot be normalised by
    // dividing by its length.
    noSun.sunDirection[0] = noSun.sunDirection[1] = noSun.sunDirection[2] = 0.0f;
    return {test::WriteLevelFile({}), test::WriteLevelFile(oneBlock), test::WriteLevelFile(noSun)};
}

}  // namespace bm::fuzz
