// The grass set-up: the cell states, the texture-set table with its
// textures, the linear maps, the vertex buffers, the release; and the
// grass of a scenario load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/texture_loader.h"
#include "tests/support/texture_writers.h"
#include "tests/world/planting_fixture.h"

namespace bm {
namespace {

using test::GrassTest;
using test::PlgFile;

class GrassSetupTest : public GrassTest {
protected:
    // The textures of SmallPlanting in the variant folder of scenario "G".
    void WriteTextures(bool flowers = true) {
        std::strcpy(Scenario.ScenarioName, "G");
        Scenario.ScenarioVariant = 1;
        dir.Write("Scenarios/G/V1/Extra/grass.PTX", test::MakePtx(32, false, 8, 8, 1));
        if (flowers) dir.Write("Scenarios/G/V1/Extra/flowers.PTX", test::MakePtx(32, false, 8, 8, 1));
    }
};

TEST_F(GrassSetupTest, TheSetUpBuildsItsTables) {
    WriteTextures();
    const int32_t texturesBefore = LoadedTextureCount();
    SetUpGrass(test::SmallPlanting(), 2);
    ASSERT_TRUE(Grass.SetUp);
    EXPECT_EQ(Grass.SampleResolution, 24);
    EXPECT_FLOAT_EQ(Grass.SampleSpacing, 512.0f / 24.0f);
    EXPECT_EQ(Grass.GridWidth, 2u);
    EXPECT_EQ(Grass.GridHeight, 1u);
    EXPECT_EQ(Grass.CellStates, (std::vector<int32_t>{kGrassCellUncached, kGrassCellEmpty}));
    for (const GrassCacheEntry& entry : Grass.Cache) {
        EXPECT_EQ(entry.Cell, -1);
        EXPECT_EQ(entry.BatchCount, 0);
    }
    // Three sets: grass, and the two flowers that differ in their left edge.
    ASSERT_EQ(Grass.TexSets.size(), 3u);
    EXPECT_EQ(Grass.TexSets[0].NameIndex, 0u);
    EXPECT_EQ(Grass.TexSets[1].NameIndex, 1u);
    EXPECT_EQ(Grass.TexSets[1].TexLeft, 0.0f);
    EXPECT_EQ(Grass.TexSets[2].TexLeft, 0.5f);
    EXPECT_EQ(Grass.KindToSet, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Grass.GroupToSet, (std::vector<int32_t>{0, 1}));
    for (const PlantTexSet& set : Grass.TexSets)
        EXPECT_EQ(set.BatchSlot, 0);
    // Sets of one name share its texture.
    ASSERT_NE(Grass.TexSets[0].Tex, nullptr);
    ASSERT_NE(Grass.TexSets[1].Tex, nullptr);
    EXPECT_EQ(Grass.TexSets[1].Tex, Grass.TexSets[2].Tex);
    EXPECT_EQ(Grass.TexSets[1].Tex->UseCount(), 2);
    EXPECT_EQ(LoadedTextureCount(), texturesBefore + 2);
    // Linear maps: (R/255)^2, (G/255)^2, (B/255)^2, A/255.
    ASSERT_EQ(Grass.LinearMaps.size(), 2u);
    const float* texel = Grass.LinearMaps[1].Texels[7];
    EXPECT_FLOAT_EQ(texel[0], 1.0f);
    EXPECT_FLOAT_EQ(texel[1], 0.0f);
    EXPECT_FLOAT_EQ(texel[3], 128.0f / 255.0f);
    EXPECT_EQ(Grass.LinearMaps[1].MapDensity, 0.5f);
    EXPECT_FLOAT_EQ(Grass.LinearMaps[0].Texels[0][1], (192.0f / 255.0f) * (192.0f / 255.0f));
    // Scratch and buffers.
    EXPECT_EQ(Grass.DecodedVertices.size(), 9u * 18u);
    EXPECT_EQ(Grass.SampleGrid.size(), 24u * 24u * 4u);
    ASSERT_NE(Grass.CurrentBuffer, nullptr);
    ASSERT_NE(Grass.SpareBuffer, nullptr);
    EXPECT_EQ(Grass.CurrentBuffer->size(), 2097152u);
    EXPECT_EQ(Grass.CurrentBuffer->kind(), ResourceUsage::Dynamic);
    EXPECT_EQ(Grass.InstanceBudget, 16384);
    EXPECT_EQ(Grass.FillCount, 0);

    // A second set-up releases the first; the release gives everything back.
    SetupGrass();
    EXPECT_EQ(LoadedTextureCount(), texturesBefore + 2);
    ReleaseGrass();
    EXPECT_FALSE(Grass.SetUp);
    EXPECT_EQ(LoadedTextureCount(), texturesBefore);
    EXPECT_TRUE(Grass.TexSets.empty());
    EXPECT_TRUE(Grass.CellStates.empty());
    EXPECT_EQ(Grass.CurrentBuffer, nullptr);
    EXPECT_EQ(Grass.SpareBuffer, nullptr);
    EXPECT_EQ(Grass.InstanceBudget, 0);
    ReleaseGrass();  // harmless twice
}

TEST_F(GrassSetupTest, MissingTexturesAndBuffersStayNull) {
    WriteTextures(false);
    backend_->FailNext(Call::CreateVertexBuffer);
    SetUpGrass(test::SmallPlanting(), 1);
    ASSERT_TRUE(Grass.SetUp);
    EXPECT_NE(Grass.TexSets[0].Tex, nullptr);
    EXPECT_EQ(Grass.TexSets[1].Tex, nullptr);
    EXPECT_EQ(Grass.TexSets[2].Tex, nullptr);
    EXPECT_EQ(Grass.CurrentBuffer, nullptr);
    EXPECT_NE(Grass.SpareBuffer, nullptr);
    // The plants of a set without a texture are made all the same.
    GrassCacheEntry entry = test::GenerateCell(0);
    EXPECT_GT(test::PlantCount(entry), 0);
    FreeGrassBatches(entry);
}

TEST_F(GrassSetupTest, GrassDetailZeroLeavesTheGrassOff) {
    SetUpGrass(test::SmallPlanting(), 0);
    EXPECT_FALSE(Grass.SetUp);
    EXPECT_TRUE(Grass.CellStates.empty());
    EXPECT_EQ(Grass.CurrentBuffer, nullptr);
    EXPECT_EQ(GrassSampleResolution(0), 0);
    EXPECT_EQ(GrassSampleResolution(1), 16);
    EXPECT_EQ(GrassSampleResolution(3), 32);
    EXPECT_EQ(GrassSampleResolution(5), 0);
}

// Kinds of one name whose first float is given.
PlgFile KindsAt(std::initializer_list<float> lefts) {
    PlgFile f = test::SmallPlanting();
    f.kinds.clear();
    for (const float left : lefts) {
        test::PlgKind kind;
        kind.texLeft = left;
        f.kinds.push_back(kind);
    }
    f.groups = {{0, static_cast<uint32_t>(f.kinds.size())}, {0, 1}};
    return f;
}

TEST_F(GrassSetupTest, TextureSetsMergeWithinTheTolerance) {
    const float a = 0.25f;
    SetUpGrass(KindsAt({a, a + 0.5e-6f}), 1);
    EXPECT_EQ(Grass.TexSets.size(), 1u) << "0.5e-6 apart: one set";
    EXPECT_EQ(Grass.KindToSet, (std::vector<int32_t>{0, 0}));

    SetUpGrass(KindsAt({a + 2e-6f, a}), 1);
    ASSERT_EQ(Grass.TexSets.size(), 2u) << "2e-6 apart: two sets";
    EXPECT_EQ(Grass.TexSets[0].TexLeft, a);
    EXPECT_EQ(Grass.KindToSet, (std::vector<int32_t>{1, 0}));

    // A chain whose neighbours are equal but whose ends are not: every run
    // gives the same tables, and each kind's set lies within the tolerance.
    const PlgFile chain = KindsAt({a + 1.4e-6f, a, a + 0.7e-6f});
    SetUpGrass(chain, 1);
    const std::vector<PlantTexSet> sets = Grass.TexSets;
    const std::vector<int32_t> kinds = Grass.KindToSet;
    for (int run = 0; run < 3; ++run) {
        SetUpGrass(chain, 1);
        ASSERT_EQ(Grass.TexSets.size(), sets.size());
        for (size_t s = 0; s < sets.size(); ++s)
            EXPECT_EQ(Grass.TexSets[s].TexLeft, sets[s].TexLeft);
        EXPECT_EQ(Grass.KindToSet, kinds);
    }
    for (size_t k = 0; k < Planting.Kinds.size(); ++k) {
        const PlantTexSet& set = Grass.TexSets[static_cast<size_t>(Grass.KindToSet[k])];
        EXPECT_LE(std::fabs(set.TexLeft - Planting.Kinds[k].TexLeft), 1e-6f) << k;
    }
}

TEST(PlantTexSetTest, SortUniqueAndFindAgreeOnSaneData) {
    // Keys far apart but for exact repeats and repeats within the tolerance.
    std::vector<PlantTexSet> table;
    const float lefts[] = {0.5f, 0.0f, 0.25f, 0.5f + 0.2e-6f, 0.75f, 0.0f, 0.25f};
    const uint32_t names[] = {1, 0, 0, 1, 0, 2, 0};
    for (size_t i = 0; i < std::size(lefts); ++i) {
        PlantTexSet s;
        s.NameIndex = names[i];
        s.TexLeft = lefts[i];
        s.QuadWidth = 1.0f;
        table.push_back(s);
    }
    const std::vector<PlantTexSet> keys = table;
    SortPlantTexSets(table.data(), static_cast<int32_t>(table.size()));
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_FALSE(PlantTexSetLess(table[i], table[i - 1])) << i;
    std::vector<int32_t> merged(table.size());
    const int32_t count = UniquePlantTexSets(table.data(), static_cast<int32_t>(table.size()), merged.data());
    EXPECT_EQ(count, 5);
    for (int32_t i = 1; i < count; ++i)
        EXPECT_TRUE(PlantTexSetLess(table[i - 1], table[i])) << "sorted, no two equal";
    for (const PlantTexSet& key : keys) {
        const int32_t at = FindPlantTexSet(table.data(), key, count);
        ASSERT_LT(at, count);
        EXPECT_FALSE(PlantTexSetLess(table[at], key) || PlantTexSetLess(key, table[at]));
    }
    // A key that is not there: the lower bound.
    PlantTexSet missing;
    missing.NameIndex = 0;
    missing.TexLeft = 0.1f;
    missing.QuadWidth = 1.0f;
    EXPECT_EQ(FindPlantTexSet(table.data(), missing, count), 1);
    // The tolerance: equal within 1e-6 in a field, else ordered by it.
    PlantTexSet x = keys[0];
    PlantTexSet y = keys[0];
    y.QuadHeight += 0.9e-6f;
    EXPECT_FALSE(PlantTexSetLess(x, y) || PlantTexSetLess(y, x));
    y.QuadHeight += 2e-6f;
    EXPECT_TRUE(PlantTexSetLess(x, y));
    EXPECT_FALSE(PlantTexSetLess(y, x));
    // NaNs sort to the ends of their name and do not stop the walk.
    std::vector<PlantTexSet> odd(3, keys[1]);
    odd[1].TexLeft = std::nanf("");
    SortPlantTexSets(odd.data(), 3);
    EXPECT_TRUE(std::isnan(odd[2].TexLeft));
    EXPECT_GE(UniquePlantTexSets(odd.data(), 3), 1);
}

class GrassScenarioTest : public GrassTest {};

TEST_F(GrassScenarioTest, TheScenarioLoadSetsUpTheGrassAndTheUnloadFreesIt) {
    WriteMinimalScenario("Meadow", 1);
    dir.Write(VariantFolder("Meadow", 1) + "Extra/Planting.plg", test::CoveredCell(2, 60).Build());
    dir.Write(VariantFolder("Meadow", 1) + "Extra/a.PTX", test::MakePtx(32, false, 8, 8, 1));
    RaceInfo.ScenarioVariant = 1;
    Config.GrassDetail = 3;
    uint64_t hash = 0;
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(Load("Meadow"));
        ASSERT_TRUE(Grass.SetUp);
        EXPECT_EQ(Planting.Cells.size(), 1u);
        EXPECT_EQ(Grass.SampleResolution, 32);
        EXPECT_NE(Grass.TexSets[0].Tex, nullptr);
        EXPECT_EQ(Grass.TexSets[1].Tex, nullptr) << "b.PTX is missing";
        GrassCacheEntry entry = test::GenerateCell(0);
        EXPECT_GT(test::PlantCount(entry), 0);
        if (load == 1) {
            EXPECT_EQ(test::HashEntry(entry), hash) << "the same plants after loading again";
        }
        hash = test::HashEntry(entry);
        FreeGrassBatches(entry);
        UnloadScenario(false, roads);
        EXPECT_FALSE(Grass.SetUp);
        EXPECT_TRUE(Planting.Cells.empty());
    }
}

TEST_F(GrassScenarioTest, AScenarioWithoutOrWithABrokenPlantingHasNoGrass) {
    WriteMinimalScenario("Bare", 1);
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("Bare"));
    EXPECT_FALSE(Grass.SetUp);
    UnloadScenario(false, roads);
    std::vector<uint8_t> broken = test::SmallPlanting().Build();
    broken[PlgFile::kGroupsAt] = 0;  // the layers' groups beyond the groups
    dir.Write(VariantFolder("Bare", 1) + "Extra/Planting.plg", broken);
    ASSERT_TRUE(Load("Bare")) << "the load goes on";
    EXPECT_FALSE(Grass.SetUp);
    EXPECT_TRUE(Planting.Cells.empty());
}

}  // namespace
}  // namespace bm
