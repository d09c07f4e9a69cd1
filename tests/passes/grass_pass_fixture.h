#pragma once
// Grass for the tests of the drawing: a planting set of 5 x 5 cells with the
// grass set up on the current device, cache entries filled by hand, and a
// view at the centre of a cell.

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "camera/render_view.h"
#include "platform/byte_source.h"
#include "platform/config.h"
#include "tests/support/planting_writer.h"
#include "world/grass.h"
#include "world/planting_file.h"

namespace bm::test {

inline constexpr uint32_t kPassGrid = 5;

// Every cell of a 5 x 5 grid planted with a flat square at height 0, and one
// kind of the given quad on the texture `texture` (u 0 ... 1, v 0 ... 1).
inline PlgFile PassPlanting(float quadWidth = 20.0f, float quadHeight = 10.0f,
                            const char* texture = "t.tga") {
    PlgFile f;
    f.names = {texture};
    PlgKind kind;
    kind.quadWidth = quadWidth;
    kind.quadHeight = quadHeight;
    f.kinds = {kind};
    f.groups = {{0, 1}};
    f.maps = {f.SolidMap(0xFFFFFFFFu)};
    f.gridWidth = kPassGrid;
    f.gridHeight = kPassGrid;
    PlgLayer layer;
    for (uint32_t j = 0; j < kPassGrid; ++j) {
        for (uint32_t i = 0; i < kPassGrid; ++i)
            f.AddFlatCell(i, j, 1, 0.0f, {layer}, 1 + j * kPassGrid + i);
    }
    return f;
}

// Reads the planting and sets the grass up on the current device.
inline void SetUpPassGrass(const PlgFile& file) {
    const std::vector<uint8_t> bytes = file.Build();
    MemorySource source(std::span<const uint8_t>(bytes.data(), bytes.size()));
    ASSERT_TRUE(ReadPlanting(source, Planting));
    Config.GrassDetail = 1;
    SetupGrass();
    ASSERT_TRUE(Grass.SetUp);
    Grass.Range = 1536.0f;
    Grass.InstanceBudget = kGrassInstanceCapacity;
}

inline void ReleasePassGrass() {
    ReleaseGrass();
    FreePlanting();
}

inline uint32_t PassCell(uint32_t i, uint32_t j) {
    return j * kPassGrid + i;
}

// The centre of a cell in world units.
inline float PassCellCentre(uint32_t i) {
    return static_cast<float>((static_cast<int32_t>(i) - static_cast<int32_t>(kPassGrid / 2)) * 512 + 256);
}

// Puts cell (i, j) into cache entry `slot` with batches of texture set 0 and
// the given plant counts; every plant stands at the cell's centre with size
// 1, an upright normal and its number in its variant byte.
inline void PlaceEntry(int32_t slot, uint32_t i, uint32_t j, std::vector<int32_t> counts, float key = 0.0f) {
    GrassCacheEntry& entry = Grass.Cache[slot];
    entry.Cell = static_cast<int32_t>(PassCell(i, j));
    entry.Key = key;
    std::vector<int32_t> sets(counts.size(), 0);
    AllocateGrassBatches(entry, sets.data(), counts.data(), static_cast<int32_t>(counts.size()));
    for (int32_t b = 0; b < entry.BatchCount; ++b) {
        for (int32_t p = 0; p < entry.Batches[b].Count; ++p) {
            GrassInstance& plant = entry.Batches[b].Instances[p];
            plant.Position[0] = PassCellCentre(i);
            plant.Position[2] = PassCellCentre(j);
            plant.Normal[0] = 127;
            plant.Normal[1] = 254;
            plant.Normal[2] = 127;
            plant.Size = 1.0f;
            plant.Tint = 0xFFFFFFFFu;
            plant.GroundColour = 0xFFFFFFFFu;
            plant.Extra[2] = static_cast<uint8_t>(p & 15);
        }
    }
    Grass.CellStates[entry.Cell] = slot;
}

// A view at the centre of cell (i, j), 20 units up, looking along +z with a
// field of 90 degrees each way (frustum normals only; no projection).
inline void PassView(RenderView& view, uint32_t i, uint32_t j) {
    view = RenderView{};
    view.position[0] = PassCellCentre(i);
    view.position[1] = 20.0f;
    view.position[2] = PassCellCentre(j);
    const float h = std::sqrt(0.5f);
    const float normals[15] = {0, 0, 1, h, 0, h, -h, 0, h, 0, -h, h, 0, h, h};
    for (int k = 0; k < 15; ++k)
        view.frustum[k] = normals[k];
    view.followedCar = 0;
}

}  // namespace bm::test
