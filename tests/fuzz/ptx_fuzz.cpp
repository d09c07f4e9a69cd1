// PTX textures: the reader on the bytes in memory, with and without a width
// limit, and the size reader.

#include "gfx/ptx_file.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/texture_writers.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    for (const uint32_t limit : {0u, 16u}) {
        MemorySource source(data);
        PtxImage image;
        (void)ReadPtxImage(source, true, limit, &image);
    }
    MemorySource source(data);
    uint32_t width = 0;
    uint32_t height = 0;
    (void)ReadPtxSize(source, &width, &height);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {
        test::MakePtx(32, false, 16, 8, 5),  // A8R8G8B8 with mips
        test::MakePtx(8, true, 16, 16, 3),   // DXT1
        test::MakePtx(16, true, 8, 8, 4),    // DXT5
        test::MakePtx(16, false, 4, 4, 1),
    };
}

}  // namespace bm::fuzz
