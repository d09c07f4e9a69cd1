// The program cache file of the data folder: read from memory for one driver.

#include "gfx/program_cache.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    ProgramCache cache("llvmpipe");
    MemorySource source(data);
    (void)cache.Read(source);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    ProgramCache two("llvmpipe");
    two.Store(ProgramCache::KeyOf("vertex", "pixel"), 0x875F, std::vector<uint8_t>{1, 2, 3, 4});
    two.Store(ProgramCache::KeyOf("vertex", "other pixel"), 0x875F, std::vector<uint8_t>(40, 0x5A));
    return {ProgramCache("llvmpipe").Write(), two.Write()};
}

}  // namespace bm::fuzz
