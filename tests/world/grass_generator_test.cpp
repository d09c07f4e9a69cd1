// The grass generator: the jittered samples, the placement and kind rules,
// the plants' fields, and the reference hashes of a planting at every
// grass detail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "tests/world/planting_fixture.h"

namespace bm {
namespace {

using test::CoveredCell;
using test::GrassTest;
using test::HashEntry;
using test::PlantCount;
using test::PlgFile;

// Builds small plantings in memory, generates single grass cells and compares the plants with
// values the test works out separately. SetUpGrass fills the shared Grass state that GenerateCell
// works from, so a change of planting or detail needs a new set-up before the next cell. The
// expected plants come from JitteredSamples, whose positions are matched with the generated ones
// by exact float equality. A generated entry keeps its batches until FreeGrassBatches. The
// triangle weights, the kind choice and the map sampling are also tested on their own, and whole
// cells are pinned by hash.
class GrassGeneratorTest : public GrassTest {};

// The plants of an entry by position.
std::map<std::pair<float, float>, GrassInstance> PlantsByPosition(
    const GrassCacheEntry& entry, std::map<std::pair<float, float>, int32_t>* sets = nullptr) {
    // Keyed by the exact x and z floats, so a lookup succeeds just when the test computes the same
    // bits as the generator. Two plants on one spot would collapse into one entry.
    std::map<std::pair<float, float>, GrassInstance> plants;
    for (int32_t b = 0; b < entry.BatchCount; ++b) {
        for (int32_t p = 0; p < entry.Batches[b].Count; ++p) {
            const GrassInstance& plant = entry.Batches[b].Instances[p];
            plants[{plant.Position[0], plant.Position[2]}] = plant;
            if (sets != nullptr) (*sets)[{plant.Position[0], plant.Position[2]}] = entry.Batches[b].Set;
        }
    }
    return plants;
}

TEST_F(GrassGeneratorTest, AFullLayerPlacesAPlantOnEverySampleAtEachDetail) {
    struct Case {
        int32_t detail;
        int32_t n;
    };
    // The grid side is 8 + 8 x detail, which makes 256, 576, 1024 and 1600 samples.
    for (const Case c : {Case{1, 16}, Case{2, 24}, Case{3, 32}, Case{4, 40}}) {
        SetUpGrass(CoveredCell(2, 100), c.detail);
        ASSERT_TRUE(Grass.SetUp);
        EXPECT_EQ(Grass.SampleResolution, c.n);
        GrassCacheEntry entry = test::GenerateCell(0);
        EXPECT_EQ(PlantCount(entry), c.n * c.n) << "detail " << c.detail;
        // Every plant stands on its jittered sample, inside its own square of
        // the grid at least a tenth of the spacing from its edges.
        const auto plants = PlantsByPosition(entry);
        const float spacing = 512.0f / static_cast<float>(c.n);
        for (const test::ExpectedSample& s : test::JitteredSamples(777, c.n, 0.0f, 0.0f)) {
            ASSERT_EQ(plants.count({s.x, s.z}), 1u) << s.x << " " << s.z;
            // The remainder drops the column number and leaves the place within the square: at n =
            // 16 the spacing is 32, so x = 40 gives 8 / 32 = 0.25. The 1e-5 allows for rounding.
            const float fx = std::fmod(s.x, spacing) / spacing;
            EXPECT_GE(fx, 0.1f - 1e-5f);
            EXPECT_LE(fx, 0.9f + 1e-5f);
        }
        FreeGrassBatches(entry);
    }
}

TEST_F(GrassGeneratorTest, DensityDrawsAgainstLayerAndMapDensity) {
    struct Case {
        uint8_t layerPercent;
        float mapDensity;
    };
    // The draw is limited by the layer density and by its product with the map density; the
    // smaller one decides, here 0.5, 0.5 and 0.15.
    const Case cases[] = {{50, 2.0f}, {50, 1.0f}, {30, 0.5f}};
    for (const Case& c : cases) {
        SetUpGrass(CoveredCell(2, c.layerPercent, c.mapDensity), 1);
        GrassCacheEntry entry = test::GenerateCell(0);
        const float density = static_cast<float>(c.layerPercent) / 100.0f;
        int32_t expected = 0;
        int32_t atMostDensity = 0;
        for (const test::ExpectedSample& s : test::JitteredSamples(777, 16, 0.0f, 0.0f)) {
            // The two conditions differ at equality: a draw equal to the layer density passes the
            // first, but one equal to the product fails the second. At 50 % and a map density of
            // 1, a draw of exactly 0.5 places nothing.
            if (!(s.densityDraw > density) && s.densityDraw < c.mapDensity * density) ++expected;
            if (s.densityDraw <= density) ++atMostDensity;
        }
        EXPECT_EQ(PlantCount(entry), expected) << static_cast<int>(c.layerPercent) << " " << c.mapDensity;
        EXPECT_GT(expected, 0);
        EXPECT_LT(expected, 256);
        // A map density of 2 doubles the factor; the first test caps it: a
        // plant wherever the draw is at most the layer density.
        if (c.mapDensity == 2.0f) {
            EXPECT_EQ(expected, atMostDensity);
        }
        FreeGrassBatches(entry);
    }
}

TEST_F(GrassGeneratorTest, TheKindDrawPicksByTheRunningWeights) {
    // The running sums are 0.25 and 1.0, and a kind is taken when the draw is below its sum. So
    // the float just under 0.25 picks kind 0 and 0.25 itself picks kind 1.
    const PlantKind quarter[2] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0},
                                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.75f, 0}};
    EXPECT_EQ(ChoosePlantKind(quarter, 2, 0.0f), 0u);
    EXPECT_EQ(ChoosePlantKind(quarter, 2, std::nextafter(0.25f, 0.0f)), 0u);
    EXPECT_EQ(ChoosePlantKind(quarter, 2, 0.25f), 1u);
    EXPECT_EQ(ChoosePlantKind(quarter, 2, 0.9999f), 1u);
    const PlantKind zero[3] = {};
    // No draw is below a sum of zero, so the choice falls through to the last index. The next case
    // does the same with one kind, as 0.9 lies beyond its sum of 0.25.
    EXPECT_EQ(ChoosePlantKind(zero, 3, 0.0f), 2u) << "all weights zero: the last kind";
    EXPECT_EQ(ChoosePlantKind(quarter, 1, 0.9f), 0u);

    // In a cell: every plant's texture set follows its sample's kind draw.
    SetUpGrass(CoveredCell(2, 100), 1);
    GrassCacheEntry entry = test::GenerateCell(0);
    std::map<std::pair<float, float>, int32_t> sets;
    PlantsByPosition(entry, &sets);
    int32_t firstKind = 0;
    for (const test::ExpectedSample& s : test::JitteredSamples(777, 16, 0.0f, 0.0f)) {
        const int32_t kind = s.kindDraw < 0.25f ? 0 : 1;
        EXPECT_EQ(sets.at({s.x, s.z}), Grass.KindToSet[static_cast<size_t>(kind)]);
        firstKind += kind == 0 ? 1 : 0;
    }
    // A quarter of 256 samples is 64; the wide bounds make sure that both kinds occur without
    // fixing the number.
    EXPECT_GT(firstKind, 20);
    EXPECT_LT(firstKind, 120);
    FreeGrassBatches(entry);
}

TEST_F(GrassGeneratorTest, ThePlantsFieldsFollowTheirLayerKindAndVertices) {
    PlgFile f = CoveredCell(2, 100);
    // With equal normals, shades and colours at the vertices, interpolation gives the same values
    // at any sample, so the plants can be compared with constants.
    for (test::PlgVertex& v : f.vertices) {
        v.normal[0] = 0;
        v.normal[1] = 127;
        v.normal[2] = 0;
        v.shade = 64;       // 4.5 - 2.008: clamped to 1
        v.colour = 0xF800;  // pure red, 31 of 31
    }
    // Heights are stored as 16-bit fractions of the cell's range, so 32768 lies at 10 + 20 x 32768
    // / 65535, about 20.
    f.cells[0].minY = 10.0f;
    f.cells[0].maxY = 30.0f;
    for (test::PlgVertex& v : f.vertices)
        v.y = 32768;  // halfway
    f.layers[0].size = 50;
    SetUpGrass(f, 1);
    GrassCacheEntry entry = test::GenerateCell(0);
    ASSERT_EQ(entry.BatchCount, 2);
    // Texture sets in table order; the untinted kind's set is the first.
    EXPECT_LT(entry.Batches[0].Set, entry.Batches[1].Set);
    // The colour bytes 128, 192 and 64 are divided by 255 and squared, then scaled and rounded
    // back to bytes: 64.25, 144.56 and 16.06 become 64, 145 and 16.
    const double linear[3] = {std::pow(128.0 / 255.0, 2.0), std::pow(192.0 / 255.0, 2.0),
                              std::pow(64.0 / 255.0, 2.0)};
    uint32_t tinted = 0xFF000000u;
    // Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, under a full alpha:
    // 0xFF409110.
    for (int ch = 0; ch < 3; ++ch)
        tinted |= static_cast<uint32_t>(std::floor(linear[ch] * 255.0 + 0.5)) << (16 - 8 * ch);
    for (int32_t b = 0; b < entry.BatchCount; ++b) {
        const GrassBatch& batch = entry.Batches[b];
        const bool untinted = b == 0;
        for (int32_t p = 0; p < batch.Count; ++p) {
            const GrassInstance& plant = batch.Instances[p];
            EXPECT_EQ(plant.Tint, untinted ? kUntintedPlantColour : tinted);
            EXPECT_NEAR(plant.Position[1], 10.0f + 20.0f * 32768.0f / 65535.0f, 1e-4f);
            EXPECT_EQ(plant.Normal[0], 127);  // floor(0 * 127 + 127.5)
            EXPECT_EQ(plant.Normal[1], 254);
            EXPECT_EQ(plant.Normal[3], 0);
            EXPECT_EQ(plant.GroundColour, 0xFFFF0000u) << "red ground, the shade clamped to 1";
            EXPECT_EQ(plant.Extra[0], 255) << "a one-map layer";
            EXPECT_EQ(plant.Extra[1], 0);
            EXPECT_LE(plant.Extra[2], 15);
            EXPECT_EQ(plant.Extra[3], 0);
            EXPECT_GE(plant.Size, 0.25f);  // (0.5 ... 1.5) x 50 %
            EXPECT_LT(plant.Size, 0.75f);
        }
    }
    FreeGrassBatches(entry);
}

TEST_F(GrassGeneratorTest, LayersThatPlaceNothing) {
    struct Case {
        const char* what;
        void (*edit)(PlgFile&);
    };
    const Case cases[] = {
        {"mode 1", [](PlgFile& f) { f.layers[0].mode = 1; }},
        {"mode 3", [](PlgFile& f) { f.layers[0].mode = 3; }},
        {"density 0", [](PlgFile& f) { f.layers[0].density = 0; }},
        {"map density 0", [](PlgFile& f) { f.maps[0].density = 0.0f; }},
        {"a blend layer under an opaque blend map of density 0",
         [](PlgFile& f) {
             // At full weight the opaque map covers the ones below it, so its density of 0
             // replaces theirs and no draw can pass.
             f.layers[0].mode = 0;
             f.maps[2] = f.SolidMap(0xFFFFFFFFu, 0.0f);
             for (test::PlgVertex& v : f.vertices)
                 v.blend2 = 144;  // w2 = 1
         }},
        {"a group without kinds",
         [](PlgFile& f) {
             // A group is a first kind and a count, so {2, 0} holds no kind to choose from.
             f.groups.push_back({2, 0});
             f.layers[0].group = 1;
         }},
        {"triangles without area",
         [](PlgFile& f) {
             // Two equal corners leave a triangle of zero area, in which PlantSampleWeights finds
             // no point.
             for (test::PlgTriangle& t : f.triangles)
                 t.c = t.b;
         }},
    };
    for (const Case& c : cases) {
        PlgFile f = CoveredCell(2, 100);
        c.edit(f);
        SetUpGrass(f, 2);
        GrassCacheEntry entry = test::GenerateCell(0);
        EXPECT_EQ(entry.BatchCount, 0) << c.what;
        // An empty cell is a zero count with a null array, and FreeGrassBatches has to accept such
        // an entry too.
        EXPECT_EQ(entry.Batches, nullptr) << c.what;
        FreeGrassBatches(entry);
    }
    // The blend layer places plants with a transparent blend map.
    PlgFile f = CoveredCell(0, 100);
    SetUpGrass(f, 1);
    GrassCacheEntry entry = test::GenerateCell(0);
    EXPECT_EQ(PlantCount(entry), 256);
    for (int32_t b = 0; b < entry.BatchCount; ++b)
        EXPECT_EQ(entry.Batches[b].Instances[0].Extra[0], 0) << "a blend layer";
    FreeGrassBatches(entry);
}

TEST(PlantSampleWeightsTest, APointOnAnEdgeIsOutside) {
    // Twice the triangle's area is 100, and the weights are the shares of the parts opposite a, b
    // and c: for (2, 3) these are 50, 20 and 30, hence 0.5, 0.2 and 0.3.
    const float a[2] = {0.0f, 0.0f};
    const float b[2] = {10.0f, 0.0f};
    const float c[2] = {0.0f, 10.0f};
    float w[3];
    EXPECT_TRUE(PlantSampleWeights(2.0f, 3.0f, a, b, c, w));
    EXPECT_FLOAT_EQ(w[0], 0.5f);
    EXPECT_FLOAT_EQ(w[1], 0.2f);
    EXPECT_FLOAT_EQ(w[2], 0.3f);
    EXPECT_TRUE(PlantSampleWeights(2.0f, 3.0f, a, c, b, w)) << "either winding";
    // A weight of exactly zero counts as outside; at (5, 0) it is the weight of c.
    EXPECT_FALSE(PlantSampleWeights(5.0f, 0.0f, a, b, c, w)) << "on edge ab";
    EXPECT_FALSE(PlantSampleWeights(0.0f, 5.0f, a, b, c, w)) << "on edge ca";
    EXPECT_FALSE(PlantSampleWeights(5.0f, 5.0f, a, b, c, w)) << "on edge bc";
    EXPECT_FALSE(PlantSampleWeights(0.0f, 0.0f, a, b, c, w)) << "a corner";
    EXPECT_FALSE(PlantSampleWeights(11.0f, 1.0f, a, b, c, w));
    // No area: nothing is inside, and nothing is divided by zero.
    EXPECT_FALSE(PlantSampleWeights(5.0f, 0.0f, a, b, b, w));
    const float d[2] = {20.0f, 0.0f};
    EXPECT_FALSE(PlantSampleWeights(5.0f, 0.0f, a, b, d, w));
}

TEST(SamplePlantMapTest, BilinearWithWrapAround) {
    LinearPlantMap map;
    map.Texels[0][0] = 1.0f;             // row 0, column 0
    map.Texels[15 * 16 + 15][1] = 1.0f;  // row 15, column 15
    float out[4];
    SamplePlantMap(map, out, 0.0f, 0.0f);
    EXPECT_EQ(out[0], 1.0f);
    // Texel 0 sits at coordinate 0, not half a texel in: 0.5 / 16 lies midway between columns 0
    // and 1, giving (1 + 0) / 2.
    SamplePlantMap(map, out, 0.5f / 16.0f, 0.0f);
    EXPECT_EQ(out[0], 0.5f);
    SamplePlantMap(map, out, -0.5f / 16.0f, 0.0f);
    EXPECT_EQ(out[0], 0.5f) << "column -1 is column 15";
    // Midway between columns 15 and 0 and between rows 15 and 0, four texels count a quarter each;
    // the two that are set show up in separate channels.
    SamplePlantMap(map, out, -0.5f / 16.0f, -0.5f / 16.0f);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.25f);
    SamplePlantMap(map, out, 3.0f, -2.0f);
    EXPECT_EQ(out[0], 1.0f) << "whole maps wrap";
    // 1e9 maps are 1.6e10 columns, beyond the range of int32_t.
    SamplePlantMap(map, out, 1e9f, -1e9f);
    EXPECT_TRUE(std::isfinite(out[0]));
}

// A planting of several cells with varied heights, normals, weights, maps
// and kinds, for the reference hashes.
PlgFile VariedPlanting() {
    PlgFile f;
    f.names = {"grass.tga", "flowers.tga", "reed.tga"};
    // Names repeat after three kinds and left edges after four, so no two of the six kinds share
    // both, and each has a texture set of its own.
    for (uint32_t k = 0; k < 6; ++k) {
        test::PlgKind kind;
        kind.nameIndex = k % 3;
        kind.texLeft = 0.25f * static_cast<float>(k % 4);
        kind.texRight = kind.texLeft + 0.25f;
        kind.quadWidth = 10.0f + static_cast<float>(k);
        kind.quadHeight = 8.0f + 2.0f * static_cast<float>(k);
        kind.minSize = 0.6f;
        kind.maxSize = 1.4f;
        kind.weight = 1.0f + static_cast<float>(k);
        kind.flags = k % 2;
        f.kinds.push_back(kind);
    }
    // First kind and count: kinds 0 to 2 with the weights 1, 2 and 3, then kinds 3 to 5 with 4, 5
    // and 6.
    f.groups = {{0, 3}, {3, 3}};
    std::vector<uint32_t> gradient(256);
    std::vector<uint32_t> blotches(256);
    for (uint32_t t = 0; t < 256; ++t) {
        // The masks wrap the channels: red reaches 255 at t = 85 and goes on from 2. This map is
        // opaque throughout, while the next one varies in alpha.
        gradient[t] = 0xFF000000u | ((t * 3) & 0xFF) << 16 | ((255 - t) & 0xFF) << 8 | (t / 2);
        blotches[t] = ((t * 37) & 0xFF) << 24 | ((t * 11) & 0xFF) << 16 | 0x8040u;
    }
    f.maps = {{gradient, 1.0f}, {blotches, 0.6f}, {gradient, 0.3f}};
    // Cells are numbered row by row, y x 3 + x, so the four added below are 0, 1, 5 and 4, and
    // cells 2 and 3 stay empty.
    f.gridWidth = 3;
    f.gridHeight = 2;
    test::PlgLayer blend;
    blend.mode = 0;
    blend.group = 0;
    blend.maps[0] = 0;
    blend.maps[1] = 2;
    blend.maps[2] = 1;
    blend.texScale = 120;
    blend.uOffset = 64;
    blend.density = 70;
    blend.size = 90;
    test::PlgLayer single;
    single.mode = 2;
    single.group = 1;
    single.maps[0] = 1;
    single.density = 40;
    single.size = 120;
    f.AddFlatCell(0, 0, 3, 12.0f, {blend, single}, 11);
    f.AddFlatCell(1, 0, 4, -5.0f, {single}, 22, 40.0f);
    f.AddFlatCell(2, 1, 2, 0.0f, {blend}, 33);
    f.AddFlatCell(1, 1, 5, 3.0f, {blend, single}, 44, 100.0f);
    // The values depend on a vertex's place in the common list, so adding the cells in another
    // order would change the hashes. The casts wrap: vertex 9 gets y = 71271 - 65536 = 5735.
    for (size_t v = 0; v < f.vertices.size(); ++v) {
        test::PlgVertex& x = f.vertices[v];
        x.y = static_cast<uint16_t>(v * 7919u);
        x.normal[0] = static_cast<int8_t>(static_cast<int>(v * 13 % 60) - 30);
        x.normal[2] = static_cast<int8_t>(static_cast<int>(v * 29 % 50) - 25);
        x.blend1 = static_cast<uint8_t>(v * 37);
        x.blend2 = static_cast<uint8_t>(v * 53 + 100);
        x.shade = static_cast<uint8_t>(v * 17);
        x.colour = static_cast<uint16_t>(v * 2477u);
    }
    // The range of 40 gives the 16-bit heights their effect: vertex 9, at 5735, stands about 3.5
    // above minY.
    for (test::PlgCell& cell : f.cells)
        cell.maxY = cell.minY + 40.0f;
    return f;
}

// Hashes of the cells of VariedPlanting, at details 1 to 4 (cells 0, 1, 5
// and 4). Remade by printing them when the generator changes on purpose.
constexpr uint64_t kReferenceHashes[4][4] = {
    {0xfe3cf1e60bda76f9u, 0x886f7f590676045du, 0x9c314e5147ce2f37u, 0x0fc8ea27dd4c49c3u},
    {0x3d08458e7876faa5u, 0x711ea23a4005e64cu, 0x490be26ff6e85699u, 0x34e1ef876a1f244cu},
    {0x3556c12d5476bccau, 0x80f3ddbc6f02de6cu, 0x5cf1c99d594536d7u, 0x823e21f3d69474a9u},
    {0x824dc8ce537313c3u, 0x1d29b9fdbad1f9adu, 0x7b1dc3114f8d9ef2u, 0x045ce0769fc9ff33u},
};
constexpr int32_t kHashedCells[4] = {0, 1, 5, 4};

TEST_F(GrassGeneratorTest, CellsMatchTheirReferenceHashesAtEveryDetail) {
    for (int32_t detail = 1; detail <= 4; ++detail) {
        SetUpGrass(VariedPlanting(), detail);
        for (int c = 0; c < 4; ++c) {
            GrassCacheEntry first = test::GenerateCell(kHashedCells[c]);
            // Generating the same cell again shows that the result does not depend on anything the
            // first run left behind.
            GrassCacheEntry second = test::GenerateCell(kHashedCells[c]);
            EXPECT_GT(PlantCount(first), 0);
            EXPECT_EQ(HashEntry(first), HashEntry(second)) << "the same plants every time";
            EXPECT_EQ(HashEntry(first), kReferenceHashes[detail - 1][c])
                << "detail " << detail << " cell " << kHashedCells[c] << ": 0x" << std::hex
                << HashEntry(first);
            FreeGrassBatches(first);
            FreeGrassBatches(second);
        }
    }
    // Empty cells have no plants.
    GrassCacheEntry empty = test::GenerateCell(3);
    EXPECT_EQ(empty.BatchCount, 0);
}

}  // namespace
}  // namespace bm
