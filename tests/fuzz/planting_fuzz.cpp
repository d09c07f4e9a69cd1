// Planting files (.plg): the reader on the bytes in memory; an accepted set
// is then set up and every cell generated, so that the generator meets what
// the reader lets through.

#include "platform/byte_source.h"
#include "platform/config.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/planting_writer.h"
#include "world/grass.h"
#include "world/planting_file.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    if (!ReadPlanting(source, Planting)) return;
    // No render device: no textures and no vertex buffers, the plants all
    // the same. Small grids only, to keep an input fast.
    if (Planting.CellCount <= 64) {
        Config.GrassDetail = 1;
        SetupGrass();
        for (uint32_t c = 0; c < Planting.CellCount; ++c) {
            GrassCacheEntry entry;
            entry.Cell = static_cast<int32_t>(c);
            GenerateGrassCell(entry);
            FreeGrassBatches(entry);
        }
        ReleaseGrass();
    }
    FreePlanting();
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const uint32_t version : {test::kPlgVersion10, test::kPlgVersion11}) {
        test::PlgFile f;
        f.version = version;
        f.names = {"grass.tga", "flowers.tga"};
        test::PlgKind grass;
        test::PlgKind flower;
        flower.nameIndex = 1;
        flower.flags = 1;
        flower.weight = 3.0f;
        f.kinds = {grass, flower, flower};
        f.groups = {{0, 1}, {1, 2}};
        f.maps = {f.SolidMap(0xFF80C040u), f.SolidMap(0x80FF0000u, 0.5f)};
        f.gridWidth = 2;
        f.gridHeight = 1;
        test::PlgLayer blend;
        blend.mode = 0;
        blend.group = 1;
        blend.maps[1] = 1;
        blend.maps[2] = 1;
        blend.density = 60;
        test::PlgLayer single;
        single.maps[0] = 1;
        single.density = 80;
        f.AddFlatCell(0, 0, 1, 3.0f, {blend, single}, 42);
        f.AddFlatCell(1, 0, 1, 0.0f, {single}, 43);
        seeds.push_back(f.Build());
    }
    seeds.push_back(test::PlgFile{}.Build());
    return seeds;
}

}  // namespace bm::fuzz
