// Static shadow maps (.smp): the reader on the bytes in memory and the
// shadow test at points inside, outside and on the edge of the grid.

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/terrain_writers.h"
#include "world/static_shadow_map.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    if (ReadStaticShadowMap(source)) {
        const float points[][3] = {
            {0, 0, 0}, {256, 10, 256}, {-5000, 0, 9000}, {1e30f, -1e30f, 3}, {-0.5f, 0, 1}};
        for (const auto& p : points)
            (void)IsInStaticShadow(p[0], p[1], p[2]);
    }
    FreeStaticShadowMap();
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::ShadowMapFileData small;
    small.width = 2;
    small.height = 3;
    small.grid = {1, 2, 3, 4, 5, 6};
    return {test::WriteSmp(test::MakeSmallShadowMap(1, 1)), test::WriteSmp(small)};
}

}  // namespace bm::fuzz
