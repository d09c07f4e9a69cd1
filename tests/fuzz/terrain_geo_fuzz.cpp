// Terrain meshes (.geo): the reader on the bytes in memory, its buffers made
// on a recording device and released again after each input.

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/terrain_writers.h"
#include "world/terrain_geometry.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    UseFuzzDevice();
    MemorySource source(data);
    (void)ReadTerrainGeometry(source);
    ReleaseTerrainBuffers();
    FreeTerrainIndices();
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::GeoFileData two = test::MakeSmallTerrain(1, 1, 3).geo;
    test::GeoFileData one = two;
    one.version = 1;
    test::GeoFileData spread = two;
    spread.chunks[63] = spread.chunks[0];
    spread.chunks[0].clear();
    return {test::WriteGeo(two), test::WriteGeo(one), test::WriteGeo(spread), test::WriteGeo({})};
}

}  // namespace bm::fuzz
