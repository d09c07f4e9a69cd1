// Shadow geometry (.shg): the reader on the bytes in memory, its buffers
// made on a recording device and released again after each input.

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/terrain_writers.h"
#include "world/static_shadow_geometry.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    UseFuzzDevice();
    MemorySource source(data);
    (void)ReadShadowGeometry(source);
    ReleaseShadowGeometry();
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::ShadowGeometryFileData two = test::MakeSmallShadowGeometry(1, 2);
    two.buffers.push_back({std::nullopt, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}});
    two.cells[1].buffer = 1;
    two.cells[1].firstVertex = 0;
    two.cells[1].vertexCount = 3;
    two.cells[1].firstIndex = static_cast<uint32_t>(two.indices.size());
    two.cells[1].triangleCount = 1;
    for (uint16_t i : {2, 1, 0})
        two.indices.push_back(i);
    return {test::WriteShg(test::MakeSmallShadowGeometry(1, 1)), test::WriteShg(two)};
}

}  // namespace bm::fuzz
