// The race environment and the nearest light dummy.
#include "world/race_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/config.h"
#include "tests/world/world_fixture.h"

namespace bm {
namespace {

// Checks three pieces of world code: the fog and light settings derived from the race mode and
// view distance, the float-to-integer floor that clamps to the int32_t range, and the search for
// the nearest light dummy around a point. The settings test writes the globals Config and
// RaceEnvironment, calls ApplyRaceEnvironment and reads the result back from RaceEnvironment. The
// light tests lay dummies out cell by cell in the global Scenario through AddLight, then query
// them through Find. Because this state is shared, each test that changes it puts it back or
// resets it.
TEST(RaceEnvironmentTest, ModesAndViewDistancesGiveTheTable) {
    struct Mode {
        int32_t mode;
        bool dense;  // fixed density, grey clear colour, dense-fog flag
        bool carLights;
    };
    const Mode modes[] = {{0, false, false}, {1, false, true},  {2, true, true},
                          {3, true, true},   {4, false, false}, {-1, false, false}};
    const float fogByLevel[] = {0.00014f, 0.000175f, 0.00024f};
    const int32_t savedLevel = Config.ViewDistLevel;
    for (const Mode& m : modes) {
        for (int32_t level = 0; level <= 2; ++level) {
            // A fresh state keeps the flags of one mode from passing as the result of the next.
            // The marker colour 0x123456 then shows that modes without dense fog leave the clear
            // colour alone.
            RaceEnvironment = RaceEnvironmentState{};
            RaceEnvironment.FogClearColour = 0x123456;
            RaceEnvironment.RaceEnvironmentMode = m.mode;
            Config.ViewDistLevel = level;
            ApplyRaceEnvironment();
            SCOPED_TRACE(testing::Message() << "mode " << m.mode << " level " << level);
            EXPECT_EQ(RaceEnvironment.FogDensity, m.dense ? 0.001f : fogByLevel[level]);
            EXPECT_EQ(RaceEnvironment.UseFogClearColour, m.dense);
            EXPECT_EQ(RaceEnvironment.FogClearColour, m.dense ? 0x606060u : 0x123456u);
            EXPECT_EQ(RaceEnvironment.EnvCarLightFlag, m.carLights);
            EXPECT_EQ(RaceEnvironment.EnvDenseFogFlag, m.dense);
        }
    }
    // A level outside 0 ... 2 counts as the middle one.
    RaceEnvironment.RaceEnvironmentMode = 0;
    Config.ViewDistLevel = 5;
    ApplyRaceEnvironment();
    EXPECT_EQ(RaceEnvironment.FogDensity, 0.000175f);
    Config.ViewDistLevel = savedLevel;
    RaceEnvironment = RaceEnvironmentState{};
}

TEST(SaturatingFloorTest, EveryFloatGivesANumberInRange) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(SaturatingFloorToInt(1.5f), 1);
    // Rounds down, not towards zero: a plain cast would give -1.
    EXPECT_EQ(SaturatingFloorToInt(-1.5f), -2);
    EXPECT_EQ(SaturatingFloorToInt(-0.0f), 0);
    EXPECT_EQ(SaturatingFloorToInt(1e30f), kMax);
    EXPECT_EQ(SaturatingFloorToInt(-1e30f), kMin);
    // As a float this is 2^31, one more than kMax, so it must clamp, while -2^31 on the next line
    // is kMin itself. 2147483520 is 2^31 - 128, the largest float below the limit, and must pass
    // unchanged.
    EXPECT_EQ(SaturatingFloorToInt(2147483648.0f), kMax);
    EXPECT_EQ(SaturatingFloorToInt(-2147483648.0f), kMin);
    EXPECT_EQ(SaturatingFloorToInt(2147483520.0f), 2147483520);
    EXPECT_EQ(SaturatingFloorToInt(INFINITY), kMax);
    EXPECT_EQ(SaturatingFloorToInt(-INFINITY), kMin);
    EXPECT_EQ(SaturatingFloorToInt(NAN), kMin);
}

// A 4 x 4 grid (cells from -2048 to 2048 on both axes) filled by hand.
class LightDummyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetWorldRecords();
        Scenario.GX = 4;
        Scenario.GZ = 4;
        Scenario.Quads.resize(16);
    }
    void TearDown() override { test::ResetWorldRecords(); }

    // Adds a dummy to the cell that holds (x, z); the cells' ranges are
    // rebuilt so that each cell's dummies follow each other.
    void AddLight(float x, float y, float z, uint32_t colour, uint32_t kind = kDummyKindLight) {
        // Cells are 1024 wide and the offset 2 moves the grid's edge at -2048 to column 0. Floor
        // matters for negative values: x = -100 gives -1 + 2 = 1, where truncation would give 2.
        // Coordinates must lie from -2048 up to but not including 2048, because 2048 gives column
        // 4, which cz * 4 + cx turns into the next row.
        const int cx = static_cast<int>(std::floor(x / 1024.0f)) + 2;
        const int cz = static_cast<int>(std::floor(z / 1024.0f)) + 2;
        pending_.push_back({cz * 4 + cx, x, y, z, colour, kind});
        Rebuild();
    }

    bool Find(float x, float y, float z, LightDummyHit* hit) { return FindNearestLightDummy(x, y, z, hit); }

private:
    struct Pending {
        int cell;
        float x, y, z;
        uint32_t colour;
        uint32_t kind;
    };
    // Lists the dummies cell by cell, keeping the order of adding within a cell. An empty cell
    // gets count 0 and the start of the next filled one.
    void Rebuild() {
        Scenario.Dummies.clear();
        for (int cell = 0; cell < 16; ++cell) {
            TerrainQuad& quad = Scenario.Quads[static_cast<size_t>(cell)];
            quad.firstDummy = static_cast<uint16_t>(Scenario.Dummies.size());
            quad.dummyCount = 0;
            for (const Pending& p : pending_) {
                if (p.cell != cell) continue;
                DummyNode dummy;
                dummy.kind = p.kind;
                dummy.colour = p.colour;
                dummy.worldPosition[0] = p.x;
                dummy.worldPosition[1] = p.y;
                dummy.worldPosition[2] = p.z;
                Scenario.Dummies.push_back(dummy);
                ++quad.dummyCount;
            }
        }
    }
    std::vector<Pending> pending_;
};

TEST_F(LightDummyTest, NoDummiesNoLight) {
    LightDummyHit hit;
    hit.colour = 0xABCDEF;
    hit.direction[0] = 5.0f;
    EXPECT_FALSE(Find(0, 0, 0, &hit));
    EXPECT_EQ(hit.direction[0], 0.0f);
    EXPECT_EQ(hit.colour, 0xABCDEFu) << "the colour is left as it was";
}

TEST_F(LightDummyTest, TheNearestLightGivesItsWeightedDirection) {
    AddLight(100, 0, 0, 0xFF0000FF);
    AddLight(0, 0, 50, 0xFF00FF00);
    AddLight(0, 0, -300, 0xFFFF0000, kDummyKindEmitter);  // no light
    LightDummyHit hit;
    ASSERT_TRUE(Find(0, 0, 0, &hit));
    EXPECT_EQ(hit.colour, 0xFF00FF00u);
    // d = 50: f = 300 / 2800 * 20 = 2.14, at most 1.
    EXPECT_FLOAT_EQ(hit.direction[2], 1.0f);
    EXPECT_FLOAT_EQ(hit.direction[0], 0.0f);

    // Farther away the weight falls below 1.
    ASSERT_TRUE(Find(-50, 0, -100, &hit));
    // From here the first light is 180.3 away and the second 158.1, so the second still wins. Its
    // weight is 6000 / 25300 = 0.237.
    EXPECT_EQ(hit.colour, 0xFF00FF00u);
    const float d = std::sqrt(50.0f * 50.0f + 150.0f * 150.0f);
    const float f = 300.0f / (d * d + 300.0f) * 20.0f;
    EXPECT_FLOAT_EQ(hit.direction[0], 50.0f / d * f);
    EXPECT_FLOAT_EQ(hit.direction[2], 150.0f / d * f);
}

TEST_F(LightDummyTest, LightsBelowCountAsFartherAndTooLowOnesAreSkipped) {
    AddLight(0, 90, 0, 0x01);  // 10 below the point: used
    LightDummyHit hit;
    ASSERT_TRUE(Find(0, 100, 0, &hit));
    EXPECT_EQ(hit.colour, 0x01u);
    // d = 10 x (1 + 1) = 20; f = 300 / 700 x 20 > 1, so f = 1; direction
    // (0, -10, 0) / 20.
    EXPECT_FLOAT_EQ(hit.direction[1], -0.5f);

    EXPECT_FALSE(Find(0, 100.5f, 0, &hit)) << "10.5 below is skipped";

    // A light 5 below and 11.2 away counts as 16.8 away: farther than one
    // 12 away on the level.
    AddLight(0, 100, 12, 0x02);
    AddLight(10, 95, 0, 0x03);  // d = sqrt(125) x 1.5 = 16.8
    // By plain distance the light 10 below would win over those at 11.2 and 12. The factor 1 +
    // depth / 10 makes it 20, so the level light at 12 is nearest.
    ASSERT_TRUE(Find(0, 100, 0, &hit));
    EXPECT_EQ(hit.colour, 0x02u);
}

TEST_F(LightDummyTest, OnATieTheEarlierCellWins) {
    // Equal distance 100 in two cells: the lower row comes first.
    AddLight(0, 0, 100, 0xB);   // cell row 2
    AddLight(0, 0, -100, 0xA);  // cell row 1
    LightDummyHit hit;
    ASSERT_TRUE(Find(0, 0, 0, &hit));
    // The light added last wins: z = -100 lies in cell 6 and z = 100 in cell 10, and the lower
    // cell comes first in the table.
    EXPECT_EQ(hit.colour, 0xAu);
    // Within one cell the earlier dummy of the range wins.
    AddLight(300, 0, 100, 0xC);
    AddLight(300, 0, 300, 0xD);
    ASSERT_TRUE(Find(300, 0, 200, &hit));
    EXPECT_EQ(hit.colour, 0xCu);
}

TEST_F(LightDummyTest, PointsOutsideTheGridFindNothing) {
    AddLight(2000, 0, 2000, 0x1);
    LightDummyHit hit;
    // 2500 - 800 = 1700 still lies in the last column, which ends at 2048; 2900 - 800 = 2100 does
    // not.
    EXPECT_TRUE(Find(2500, 0, 2000, &hit)) << "within 800 units of the last cell";
    EXPECT_FALSE(Find(2900, 0, 2000, &hit)) << "the range begins beyond the grid";
    EXPECT_FALSE(Find(-2900, 0, 0, &hit));
    EXPECT_FALSE(Find(1e30f, 0, 0, &hit));
    EXPECT_FALSE(Find(-1e30f, 0, -1e30f, &hit));
    EXPECT_FALSE(Find(NAN, 0, 0, &hit));
    EXPECT_FALSE(Find(0, 0, INFINITY, &hit));
    EXPECT_FALSE(Find(2000, NAN, 2000, &hit)) << "no distance to compare";
}

TEST_F(LightDummyTest, ALightAtThePointGivesItsColourAndNoDirection) {
    AddLight(10, 20, 30, 0xFFFFFF00);
    LightDummyHit hit;
    // At distance 0 a division by d would give NaN, so the direction has to come out as zero.
    ASSERT_TRUE(Find(10, 20, 30, &hit));
    EXPECT_EQ(hit.colour, 0xFFFFFF00u);
    EXPECT_EQ(hit.direction[0], 0.0f);
    EXPECT_EQ(hit.direction[1], 0.0f);
    EXPECT_EQ(hit.direction[2], 0.0f);
}

TEST_F(LightDummyTest, CellRangesBeyondTheDummyTableAreCut) {
    AddLight(0, 0, 10, 0x7);
    // Cell 10 holds the one light but claims 500 dummies; cell 5, within 800 units of the origin
    // too, starts far past the table's end. Both ranges must be cut before reading.
    Scenario.Quads[10].dummyCount = 500;
    Scenario.Quads[5].firstDummy = 60000;
    Scenario.Quads[5].dummyCount = 10;
    LightDummyHit hit;
    ASSERT_TRUE(Find(0, 0, 0, &hit));
    EXPECT_EQ(hit.colour, 0x7u);
}

}  // namespace
}  // namespace bm
