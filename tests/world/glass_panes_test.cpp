// Breakable glass panes: the box search, the axis order, the sample grid
// and its cap, and the panes of a model's nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/random.h"
#include "tests/world/model_fixture.h"
#include "world/glass_panes.h"

namespace bm::test {
namespace {

float Length(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Expansion along the first row. A right-handed set of unit axes gives +1 and a mirrored one gives
// -1.
float Determinant(const float m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Only the positions are filled in; the rest of each vertex keeps its default values.
std::vector<MoxVertex> Vertices(const std::vector<std::array<float, 3>>& points) {
    std::vector<MoxVertex> vertices(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        for (int k = 0; k < 3; ++k)
            vertices[i].position[k] = points[i][k];
    return vertices;
}

// Bits 0, 1 and 2 of i choose x, y and z, so i = 5 gives (x, 0, z). An extent of 0 makes the
// corners coincide in pairs, which is how the flat pane is made.
std::vector<MoxVertex> BoxCorners(float x, float y, float z) {
    std::vector<std::array<float, 3>> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({(i & 1) != 0 ? x : 0.0f, (i & 2) != 0 ? y : 0.0f, (i & 4) != 0 ? z : 0.0f});
    return Vertices(corners);
}

TEST(GlassBox, AnAxisAlignedBoxStopsAfterOneRound) {
    const GlassBox box = FitGlassBox(BoxCorners(4.0f, 3.0f, 0.5f));
    EXPECT_EQ(box.rounds, 1);
    EXPECT_FLOAT_EQ(box.maximum[0] - box.minimum[0], 4.0f);
    EXPECT_FLOAT_EQ(box.maximum[1] - box.minimum[1], 3.0f);
    EXPECT_FLOAT_EQ(box.maximum[2] - box.minimum[2], 0.5f);
    // A flat pane too: turns about its normal keep the volume at 0.
    const GlassBox flat = FitGlassBox(BoxCorners(10.0f, 5.0f, 0.0f));
    EXPECT_EQ(flat.rounds, 1);
    EXPECT_FLOAT_EQ(flat.maximum[0] - flat.minimum[0], 10.0f);
    EXPECT_FLOAT_EQ(flat.maximum[1] - flat.minimum[1], 5.0f);
}

// The last two cases are ties: among equal extents the later world axis is expected last, so 2, 2,
// 2 gives z and 1, 1, 3 gives y.
TEST(GlassBox, TheThinnestAxisComesLastAndTheBasisStaysRightHanded) {
    struct Case {
        float x, y, z;
        int thin;  // the world axis of the thinnest extent
    } cases[] = {{0.2f, 3, 4, 0}, {3, 0.2f, 4, 1}, {3, 4, 0.2f, 2}, {2, 2, 2, 2}, {1, 1, 3, 1}};
    for (const Case& c : cases) {
        const GlassBox box = FitGlassBox(BoxCorners(c.x, c.y, c.z));
        // Elements 6 to 8 are the third axis. Its component along the thin world axis must be 1 in
        // size, while its sign is left open.
        EXPECT_NEAR(std::fabs(box.axes[6 + c.thin]), 1.0f, 1e-6f) << c.x << " " << c.y << " " << c.z;
        // Swapping two axes to bring the thinnest last would alone turn this to -1.
        EXPECT_NEAR(Determinant(box.axes), 1.0f, 1e-6f);
        const float e2 = box.maximum[2] - box.minimum[2];
        EXPECT_LE(e2, box.maximum[0] - box.minimum[0] + 1e-6f);
        EXPECT_LE(e2, box.maximum[1] - box.minimum[1] + 1e-6f);
    }
}

TEST(GlassBox, ATiltedPaneIsFound) {
    // A 10 x 5 pane tilted by 20 degrees about x: the search turns the box
    // onto it in 5 degree steps.
    const float c = std::cos(0.34906584f), s = std::sin(0.34906584f);
    // 20 degrees is four whole steps of 5, so the box can lie exactly on the pane: its thickness
    // comes out as 0, and the sides of 10 and 5 are not enlarged by a leftover angle.
    const GlassBox box =
        FitGlassBox(Vertices({{0, 0, 0}, {10, 0, 0}, {10, 5 * c, 5 * s}, {0, 5 * c, 5 * s}}));
    EXPECT_GT(box.rounds, 1);
    EXPECT_LT(box.rounds, 32);
    EXPECT_NEAR(box.maximum[2] - box.minimum[2], 0.0f, 1e-3f);
    EXPECT_NEAR(box.maximum[0] - box.minimum[0], 10.0f, 1e-3f);
    EXPECT_NEAR(box.maximum[1] - box.minimum[1], 5.0f, 1e-3f);
}

class GlassTest : public ModelTest {
protected:
    // Parts of materials 1 (glass) and 2 (paint).
    const Model& LoadGlass(const MoxData& mox) {
        // A part's material is an index into the mesh's materialIds; with {1, 2} there, index 0
        // means "#1" and index 1 means "#2".
        WriteModel(
            "car", mox,
            MtlText({"#1", "MatClass 0 0 0 0", "Tex1Name Shattglass.tga", "#2", "Tex1Name paint.tga"}));
        const int32_t slot = Load("car");
        EXPECT_GE(slot, 0);
        return *ModelAt(slot);
    }
};

// One rectangle in the plane z = 0 with a corner at the origin, made of material index 0, the
// glass.
MoxData Window(float width, float height) {
    MoxData mox;
    mox.AddRectXY(0, 0, width, height, 0, 0);
    mox.materialIds = {1, 2};
    return mox;
}

// Each side is divided by the cell size and rounded to the nearest count: at detail 1 the size is
// 1.5, so 10 / 1.5 = 6.67 gives 7 and 5 / 1.5 = 3.33 gives 3.
TEST_F(GlassTest, TheWindowGridFollowsTheDetail) {
    struct Case {
        int32_t detail;
        size_t points;
    } cases[] = {{3, 50}, {2, 8 * 4}, {1, 7 * 3}, {0, 6 * 3}};
    for (const Case& c : cases) {
        Config.ParticleDetail = c.detail;
        // A known start state lets the number of draws made by the load be checked below.
        SetRandomState(MwcState{});
        const Model& m = LoadGlass(Window(10, 5));
        ASSERT_EQ(m.panes.size(), 1u);
        const GlassPane& pane = m.panes[0];
        EXPECT_EQ(pane.points.size(), c.points) << c.detail;
        EXPECT_FLOAT_EQ(Length(pane.halfAxes[0]), 5.0f);
        EXPECT_FLOAT_EQ(Length(pane.halfAxes[1]), 2.5f);
        EXPECT_EQ(Length(pane.halfAxes[2]), 0.0f);
        EXPECT_FLOAT_EQ(pane.centre[0], 5.0f);
        EXPECT_FLOAT_EQ(pane.centre[1], 2.5f);
        for (const auto& p : pane.points) {
            EXPECT_EQ(p[2], 0.0f);
            EXPECT_GT(p[0], 0.0f);
            EXPECT_LT(p[0], 10.0f);
        }
        // Two draws per grid cell.
        MwcState expected{};
        // Points can stand for cells here because each cell's ray hits the window. Detail 3 takes
        // 100 steps, and any other draw during the load would break the match.
        for (size_t i = 0; i < 2 * c.points; ++i)
            MwcStep(expected);
        EXPECT_EQ(GetRandomState(), expected) << c.detail;
        EXPECT_EQ(m.nodes[0].firstPane, 0);
        EXPECT_EQ(m.nodes[0].paneCount, 1);
        // Each case writes and loads the same model name, so the model state is cleared before the
        // next detail.
        ResetModelStateForTesting();
    }
}

TEST_F(GlassTest, APaneFacingAwayIsHitFromItsBack) {
    Config.ParticleDetail = 3;
    MoxData away;
    const float corners[4][3] = {{0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}};  // the other winding
    away.AddQuad(corners, 0);
    away.materialIds = {1, 2};
    // 50 is the full 10 x 5 grid at detail 3: no sample is lost because of the winding.
    EXPECT_EQ(LoadGlass(away).panes[0].points.size(), 50u);
}

TEST_F(GlassTest, RaysThatMeetNothingLeaveTheCentre) {
    MoxData mox = Window(10, 5);
    // Triangles without area.
    for (size_t i = 0; i < mox.indices.size(); i += 3)
        mox.indices[i + 1] = mox.indices[i];
    // The vertices are untouched, so the pane keeps its 10 x 5 box; with no triangle to hit, its
    // centre is the single point left.
    const Model& m = LoadGlass(mox);
    ASSERT_EQ(m.panes[0].points.size(), 1u);
    EXPECT_FLOAT_EQ(m.panes[0].points[0][0], 5.0f);
    EXPECT_FLOAT_EQ(m.panes[0].points[0][1], 2.5f);
}

TEST_F(GlassTest, ALargePaneStaysWithinTheCap) {
    Config.ParticleDetail = 3;
    // Cells of size 1 would make 10000 a side; the cap holds each side to 64, so a cell grows to
    // 156.25.
    const Model& m = LoadGlass(Window(10000, 10000));
    const GlassPane& pane = m.panes[0];
    EXPECT_EQ(pane.points.size(), 64u * 64u);
    for (const auto& p : pane.points) {
        ASSERT_GE(p[0], 0.0f);
        ASSERT_LE(p[0], 10000.0f);
        ASSERT_LE(p[1], 10000.0f);
    }
    // The points spread over the whole pane.
    float largest = 0.0f;
    for (const auto& p : pane.points)
        largest = std::max(largest, p[0]);
    // The last column starts at 63 * 156.25 = 9843.75. Cells kept at size 1 and cut off after 64
    // would not get past 64.
    EXPECT_GT(largest, 9800.0f);
}

TEST_F(GlassTest, NonFiniteVerticesGiveTheCentre) {
    MoxData mox = Window(10, 5);
    // One infinite coordinate is enough: the pane must still exist, with one point. Only the count
    // is checked, not where the point lies.
    mox.vertices[2].position[0] = std::numeric_limits<float>::infinity();
    const Model& m = LoadGlass(mox);
    ASSERT_EQ(m.panes.size(), 1u);
    EXPECT_EQ(m.panes[0].points.size(), 1u);
}

TEST_F(GlassTest, EightPanesANode) {
    MoxData mox;
    // Node 0: a paint part, then ten glass parts; node 1: two glass parts.
    mox.AddRectXY(0, 0, 1, 1, 0, 1);
    for (int i = 0; i < 12; ++i)
        mox.AddRectXY(static_cast<float>(i), 2, static_cast<float>(i) + 1, 3, 0, 0);
    mox.materialIds = {1, 2};
    MoxNodeData root;
    root.name = "Root";
    root.firstChild = 1;
    // Parts 0 to 10 are the paint and the glass at x = 0 to 9; the door's parts 11 and 12 are the
    // glass at x = 10 and 11.
    root.partCount = 11;
    MoxNodeData door;
    door.name = "Door";
    door.parent = 0;
    door.firstPart = 11;
    door.partCount = 2;
    mox.nodes = {root, door};
    const Model& m = LoadGlass(mox);
    EXPECT_EQ(m.nodes[0].paneCount, 8);
    // The root's last two glass parts get no pane and leave no gap, so the door's panes follow
    // directly at 8.
    EXPECT_EQ(m.nodes[1].firstPane, 8);
    EXPECT_EQ(m.nodes[1].paneCount, 2);
    ASSERT_EQ(m.panes.size(), 10u);
    // In part order: the first pane is the first glass part's.
    EXPECT_FLOAT_EQ(m.panes[0].centre[0], 0.5f);
    // The door's first part spans x = 10 to 11. A centre of 8.5 would mean the root's ninth glass
    // part had taken this place.
    EXPECT_FLOAT_EQ(m.panes[8].centre[0], 10.5f);
}

TEST_F(GlassTest, NoGlassNoPanes) {
    const Model& m = LoadGlass([] {
        MoxData mox = Window(10, 5);
        // The shape stays that of the window; only the switch to the paint material takes the pane
        // away.
        mox.parts[0].material = 1;
        return mox;
    }());
    EXPECT_TRUE(m.panes.empty());
    EXPECT_EQ(m.nodes[0].paneCount, 0);
}

// The size falls by 0.25 a level from 1.75, and details outside 0 to 3 act as the nearest end.
// Quarters are exact in a float, so plain equality works.
TEST(GlassCells, ByDetail) {
    EXPECT_EQ(GlassCellSize(0), 1.75f);
    EXPECT_EQ(GlassCellSize(1), 1.5f);
    EXPECT_EQ(GlassCellSize(2), 1.25f);
    EXPECT_EQ(GlassCellSize(3), 1.0f);
    EXPECT_EQ(GlassCellSize(9), 1.0f);
    EXPECT_EQ(GlassCellSize(-1), 1.75f);
}

}  // namespace
}  // namespace bm::test
