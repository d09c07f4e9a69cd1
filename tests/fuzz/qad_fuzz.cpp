// Terrain table files (.qad) against a fixed small terrain mesh: the reader
// on the bytes in memory, then what the load computes from the tables (face
// normals, quad chunk numbers) and a light search over the dummies; the
// tables are freed after each input, the mesh stays.

#include <cstdlib>

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/terrain_writers.h"
#include "world/qad_file.h"
#include "world/race_environment.h"
#include "world/terrain_geometry.h"

namespace bm::fuzz {
namespace {

void LoadFixedMesh() {
    static const bool loaded = [] {
        UseFuzzDevice();
        const std::vector<uint8_t> geo = test::WriteGeo(test::MakeSmallTerrain().geo);
        MemorySource source(geo);
        return ReadTerrainGeometry(source);
    }();
    if (!loaded) std::abort();
}

}  // namespace

void FuzzOne(std::span<const uint8_t> data) {
    LoadFixedMesh();
    MemorySource source(data);
    if (ReadQadFile(source)) {
        ComputeTerrainFaceNormals();
        CopyQuadChunkNumbers();
        LightDummyHit hit;
        (void)FindNearestLightDummy(100.0f, 0.0f, 100.0f, &hit);
    }
    FreeQadTables();
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const test::QadFileData current = test::MakeSmallTerrain().qad;
    std::vector<std::vector<uint8_t>> seeds = {test::WriteQad(current)};
    // Every layout: versions, object definition and dummy formats.
    struct Layout {
        bool magic;
        uint32_t version;
        uint32_t objectDefFormat;
        uint32_t dummyFormat;
    };
    for (const Layout& l : {Layout{false, 0, 0, 0}, Layout{true, 0x10000, 1, 1}, Layout{true, 0x10002, 0, 1},
                            Layout{true, 0x10003, 0x10000, 0}}) {
        test::QadFileData qad = current;
        qad.magic = l.magic;
        qad.version = l.version;
        qad.objectDefFormat = l.objectDefFormat;
        qad.dummyFormat = l.dummyFormat;
        seeds.push_back(test::WriteQad(qad));
    }
    test::QadFileData bare = current;
    bare.surfaces.clear();
    bare.emitters.clear();
    seeds.push_back(test::WriteQad(bare));
    return seeds;
}

}  // namespace bm::fuzz
