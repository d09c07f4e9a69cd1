#pragma once
// Planting files for the tests: a small valid file of each version, and a
// world on the recording backend with a planting set and the grass set up.

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "platform/config.h"
#include "tests/support/planting_writer.h"
#include "tests/world/world_fixture.h"
#include "world/grass.h"
#include "world/planting_file.h"

namespace bm::test {

// Two names, three kinds in two groups, two maps, and a grid of 2 x 1 cells
// whose cell 0 carries a flat mesh of 2 x 2 squares with a blend layer and
// a one-map layer; cell 1 is empty.
inline PlgFile SmallPlanting(uint32_t version = kPlgVersion11) {
    PlgFile f;
    f.version = version;
    f.names = {"grass.tga", "flowers.tga"};
    PlgKind grass;
    grass.nameIndex = 0;
    grass.weight = 1.0f;
    PlgKind daisy;
    daisy.nameIndex = 1;
    daisy.weight = 3.0f;
    daisy.flags = 1;
    PlgKind poppy = daisy;
    poppy.texLeft = 0.5f;
    f.kinds = {grass, daisy, poppy};
    f.groups = {{0, 1}, {1, 2}};
    f.maps = {f.SolidMap(0xFF80C040u, 1.0f), f.SolidMap(0x80FF0000u, 0.5f)};
    f.gridWidth = 2;
    f.gridHeight = 1;
    PlgLayer blend;
    blend.mode = 0;
    blend.group = 1;
    blend.maps[0] = 0;
    blend.maps[1] = 1;
    blend.maps[2] = 1;
    PlgLayer single;
    single.mode = 2;
    single.group = 0;
    single.maps[0] = 1;
    f.AddFlatCell(0, 0, 2, 5.0f, {blend, single}, 1234);
    return f;
}

// One cell (a grid of 1 x 1) covered by a flat mesh of 4 x 4 squares from 1
// unit inside its edges, with one layer of the given mode over all of it,
// group 0 of two kinds (weights 0.25 and 0.75, of two texture sets; the
// second tinted) and one solid map of the given density.
inline PlgFile CoveredCell(uint8_t mode, uint8_t densityPercent, float mapDensity = 1.0f,
                           uint32_t seed = 777) {
    PlgFile f;
    f.names = {"a.tga", "b.tga"};
    PlgKind first;
    first.nameIndex = 0;
    first.weight = 0.25f;
    first.minSize = 0.5f;
    first.maxSize = 1.5f;
    PlgKind second = first;
    second.nameIndex = 1;
    second.weight = 0.75f;
    second.flags = 1;
    f.kinds = {first, second};
    f.groups = {{0, 2}};
    f.maps = {f.SolidMap(0xFF80C040u, mapDensity), f.SolidMap(0xFF80C040u, mapDensity),
              f.SolidMap(0x00FFFFFFu, mapDensity)};
    f.gridWidth = 1;
    f.gridHeight = 1;
    PlgLayer layer;
    layer.mode = mode;
    layer.maps[0] = 0;
    layer.maps[1] = 1;
    layer.maps[2] = 2;
    layer.density = densityPercent;
    f.AddFlatCell(0, 0, 4, 0.0f, {layer}, seed);
    return f;
}

// The jittered samples of a cell whose vertices cover all its samples:
// x, z, density draw and kind draw, row by row, drawn as the generator
// draws them.
struct ExpectedSample {
    float x, z, densityDraw, kindDraw;
};
inline std::vector<ExpectedSample> JitteredSamples(uint32_t seed, int32_t n, float x0, float z0) {
    MwcState state{seed, kGrassCarry};
    const float spacing = 512.0f / static_cast<float>(n);
    std::vector<float> row(static_cast<size_t>(4 * n));
    std::vector<ExpectedSample> samples;
    for (int32_t j = 0; j < n; ++j) {
        FillRandomFloats(state, row.data(), 4 * n);
        for (int32_t i = 0; i < n; ++i) {
            const float* r = row.data() + 4 * i;
            samples.push_back({x0 + (static_cast<float>(i) + 0.1f) * spacing + 0.8f * spacing * r[0],
                               z0 + (static_cast<float>(j) + 0.1f) * spacing + 0.8f * spacing * r[1], r[2],
                               r[3]});
        }
    }
    return samples;
}

inline bool ReadBytes(const std::vector<uint8_t>& bytes, PlantingData& out) {
    MemorySource source(std::span<const uint8_t>(bytes.data(), bytes.size()));
    return ReadPlanting(source, out);
}

// Reads a planting file into the process's set; fails the test when it is
// refused.
inline void UsePlanting(const PlgFile& file) {
    ASSERT_TRUE(ReadBytes(file.Build(), Planting));
}

// A world on the recording backend whose planting set and grass are freed
// after each test.
class GrassTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Config.GrassDetail = 2;
    }
    void TearDown() override {
        ReleaseGrass();
        FreePlanting();
        ResetConfigForTesting();
        WorldTest::TearDown();
    }

    // The planting set of the file, set up with a grass detail.
    void SetUpGrass(const PlgFile& file, int32_t detail) {
        ReleaseGrass();
        UsePlanting(file);
        Config.GrassDetail = detail;
        SetupGrass();
    }
};

// A hash of a cache entry's plants: batch sets and counts and every plant's
// bytes, in order (FNV-1a, 64 bits).
inline uint64_t HashEntry(const GrassCacheEntry& entry) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    mix(&entry.BatchCount, sizeof entry.BatchCount);
    for (int32_t b = 0; b < entry.BatchCount; ++b) {
        const GrassBatch& batch = entry.Batches[b];
        mix(&batch.Set, sizeof batch.Set);
        mix(&batch.Count, sizeof batch.Count);
        mix(batch.Instances, sizeof(GrassInstance) * static_cast<size_t>(batch.Count));
    }
    return h;
}

// The plants of an entry.
inline int32_t PlantCount(const GrassCacheEntry& entry) {
    int32_t n = 0;
    for (int32_t b = 0; b < entry.BatchCount; ++b)
        n += entry.Batches[b].Count;
    return n;
}

// Generates one cell into a fresh entry (freed by the caller's
// FreeGrassBatches).
inline GrassCacheEntry GenerateCell(int32_t cell) {
    GrassCacheEntry entry;
    entry.Cell = cell;
    GenerateGrassCell(entry);
    return entry;
}

}  // namespace bm::test
