/*
 * Checks two things: that SortKeyPairs orders pairs repeatably, and that AssignWorldLevel turns
 * the global Scenario tables into the global WorldLevel. The level tests build a small level with
 * WorldLevelBuilder, call Finish, change Scenario by hand and then call AssignWorldLevel, so a
 * change has to sit between those two calls. What came out is read from WorldLevel.
 */
#include "passes/world_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "passes/sort_key_pairs.h"
#include "tests/passes/passes_fixture.h"
#include "tests/support/log_capture.h"

namespace bm {
namespace {

using test::PassesTest;
using test::WorldLevelBuilder;

TEST(SortKeyPairs, AscendingAndTheSameOnEveryRun) {
    std::mt19937 random(7);
    std::vector<KeyPair> pairs;
    // Only 200 keys (-50 to 149) for 3000 pairs force many equal keys, and the value is the input
    // position, so a changed order among equal keys shows in the values.
    for (uint32_t i = 0; i < 3000; ++i)
        pairs.push_back({static_cast<int32_t>(random() % 200) - 50, i});
    std::vector<KeyPair> a = pairs;
    std::vector<KeyPair> b = pairs;
    SortKeyPairs(a.data(), static_cast<int32_t>(a.size()));
    SortKeyPairs(b.data(), static_cast<int32_t>(b.size()));
    EXPECT_TRUE(
        std::is_sorted(a.begin(), a.end(), [](const KeyPair& x, const KeyPair& y) { return x.key < y.key; }));
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i].value, b[i].value);
    // Sorted values must read 0 to 2999, which catches a pair lost or copied twice; the key check
    // alone would miss both.
    std::vector<uint32_t> values;
    for (const KeyPair& p : a)
        values.push_back(p.value);
    std::sort(values.begin(), values.end());
    for (uint32_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i) << "a permutation";
    // Float keys of squared distances sort as their bits.
    EXPECT_LT(FloatSortKey(2.0f), FloatSortKey(2.5f));
    EXPECT_LT(FloatSortKey(0.0f), FloatSortKey(1e-30f));
    SortKeyPairs(nullptr, 0);
}

class WorldLevelTest : public PassesTest {};

TEST_F(WorldLevelTest, DamagedValuesAreRefusedOnceWhenTheLevelArrives) {
    std::vector<std::string> log;
    test::LogToVector capture(log);
    SetLogObserver(&capture);
    struct Case {
        const char* what;
        void (*damage)();
        int32_t dropped;
        void (*check)();
    };
    // Both ranges use material 0, so its bad class drops two, while a fault in one range drops
    // one. Each range has 2 triangles, thus 6 indices, and index 7 belongs to the second range.
    // The last three faults are corrected in place and drop nothing.
    const Case cases[] = {
        {"range material", [] { Scenario.QuadChunks[1].texChunk = 9; }, 1, nullptr},
        {"range vertex buffer", [] { Scenario.QuadChunks[1].terrainChunk = 70; }, 1, nullptr},
        {"empty vertex buffer", [] { Scenario.QuadChunks[1].terrainChunk = 5; }, 1, nullptr},
        {"range triangles", [] { Scenario.QuadChunks[1].firstTriangle = 1000; }, 1, nullptr},
        {"vertex index", [] { Scenario.TerrainIndices[7] = 900; }, 1, nullptr},
        {"material class", [] { Scenario.TexChunks[0].material = 28 << 4; }, 2, nullptr},
        {"texture animation", [] { Scenario.TexChunks[0].value16 = 16; }, 0,
         [] { EXPECT_EQ(WorldLevel.materials[0].uvAnim, 0); }},
        {"texture slot", [] { Scenario.TexChunks[0].textures[1] = 5; }, 0,
         [] { EXPECT_EQ(WorldLevel.materials[0].textures[1], nullptr); }},
        {"range run", [] { Scenario.Quads[0].quadChunkCount = 7; }, 0,
         [] { EXPECT_EQ(WorldLevel.chunks[0].rangeCount, 2); }},
    };
    for (const Case& c : cases) {
        WorldLevelBuilder::Release();
        WorldLevelBuilder level(1, 1);
        const int16_t ground = level.AddMaterial(1, {level.AddTexture(nullptr), -1, -1, -1});
        level.AddHeightfield(
            0, 0, 2, [](float, float) { return 0.0f; }, ground);
        level.AddHeightfield(
            0, 0, 2, [](float, float) { return 5.0f; }, ground);
        level.Finish();
        c.damage();
        // Cleared right before the call, so only messages from AssignWorldLevel can satisfy the
        // check that something was logged.
        log.clear();
        ASSERT_TRUE(AssignWorldLevel()) << c.what;
        EXPECT_EQ(WorldLevel.droppedRanges, c.dropped) << c.what;
        EXPECT_FALSE(log.empty()) << c.what;
        if (c.check != nullptr) c.check();
        int32_t valid = 0;
        for (const LevelView::Range& r : WorldLevel.ranges)
            valid += r.valid ? 1 : 0;
        EXPECT_EQ(valid, 2 - c.dropped) << c.what;
    }
    // A grid that does not match its cells is not drawn at all.
    Scenario.GX = 3;
    // The one-cell level of the last case is still in Scenario. Unlike the faults above, this one
    // makes the call return false.
    EXPECT_FALSE(AssignWorldLevel());
    EXPECT_FALSE(WorldLevel.loaded);
    // The observer points to a local object, so it is detached before that object goes out of
    // scope.
    SetLogObserver(nullptr);
}

TEST_F(WorldLevelTest, TheFieldsOfTheScenarioTablesAsTheLevelReadsThem) {
    WorldLevelBuilder level(2, 1);
    const int16_t slot = level.AddTexture(nullptr);
    const int16_t water = level.AddMaterial(21, {slot, -1, -1, -1}, 3, {2.0f, 3.0f, 0.5f, 0.25f}, 44);
    level.AddHeightfield(
        1, 0, 3, [](float, float) { return 10.0f; }, water);
    level.AddObjectDef(4, 0, 10.0f, 100.0f, -1, "Richtungspf");
    level.AddSceneObject(0, 100.0f, 10.0f, 100.0f);
    level.Finish();
    Scenario.Quads[1].firstDummy = 2;
    Scenario.Quads[1].dummyCount = 3;
    ASSERT_TRUE(AssignWorldLevel());
    const LevelView::Chunk& c = WorldLevel.chunks[1];
    EXPECT_EQ(c.firstSceneObject, 0);
    EXPECT_EQ(c.sceneObjectCount, 1);
    EXPECT_EQ(c.firstRange, 0);
    EXPECT_EQ(c.rangeCount, 1);
    EXPECT_EQ(c.firstDummy, 2);
    EXPECT_EQ(c.dummyCount, 3);
    // Two cells of 1024 are centred on x = 0, so cell 1 spans 0 to 1024 with its middle at 512.
    // The radius must reach the corners: 512 times the root of 2 is about 724.
    EXPECT_FLOAT_EQ(c.centre[0], 512.0f);
    EXPECT_FLOAT_EQ(c.centre[1], 10.0f);
    EXPECT_GE(c.radius, 724.0f);
    const LevelView::Material& m = WorldLevel.materials[0];
    EXPECT_EQ(m.materialClass, 21);
    EXPECT_EQ(m.group, kGroupWater);
    EXPECT_EQ(m.uvAnim, 3);
    EXPECT_EQ(m.uvModifier1[0], 2.0f);
    EXPECT_EQ(m.uvModifier1Id, 44u);
    EXPECT_EQ(WorldLevel.directionArrowModel, 4);
    // 3 x 3 points make 2 x 2 squares of two triangles each.
    EXPECT_EQ(WorldLevel.ranges[0].triangleCount, 8u);
}

}  // namespace
}  // namespace bm
