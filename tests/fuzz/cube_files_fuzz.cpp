// The two cube-map files: the vertical-cross TGA of the environment cube and
// the DDS of the showroom cube. The first byte chooses the reader.

#include "gfx/cube_map_files.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/texture_writers.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    if (data.empty()) return;
    MemorySource file(data.subspan(1));
    if (data[0] & 1) {
        CrossCubeImage image;
        (void)ReadCrossCubeImage(file, &image);
    } else {
        DdsCubeImage image;
        (void)ReadDdsCubeFile(file, &image);
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    auto tagged = [](uint8_t tag, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), tag);
        return bytes;
    };
    const uint32_t edge = 4;
    const std::vector<uint32_t> cross = test::MakeCrossImage(
        edge, [](int face, uint32_t x, uint32_t y) { return (face << 16) | (x << 8) | y; });
    return {
        tagged(1, test::WriteTga32(3 * edge, 4 * edge, cross)),
        tagged(0, test::WriteDds(test::DdsCubeHeader(4, 3), test::MakeDdsCubeData(4, 3))),
        tagged(0, test::WriteDds(test::DdsCubeHeader(2, 1), test::MakeDdsCubeData(2, 1), true)),
    };
}

}  // namespace bm::fuzz
