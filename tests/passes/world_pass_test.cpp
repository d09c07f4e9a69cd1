/*
 * Tests the world pass at two depths: single steps called on a WorldPassContext, and whole passes
 * through RenderWorld. The steps hand results on through the context and through globals such as
 * VisibleChunks and TriangleRanges, so they run in the order SetupViewRange, BuildFrustumPlanes,
 * CollectVisibleChunks, CollectTriangleRanges. Tests of a whole pass assign a level, place a
 * camera, render and then inspect the recorded draws or the pass markers. Level, views and
 * settings are globals, so each test sets up the ones it depends on.
 */
#include "passes/world_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/config.h"
#include "tests/passes/passes_fixture.h"

namespace bm {
namespace {

using test::DrawSeen;
using test::PassesTest;
using test::WorldLevelBuilder;

TEST(ViewRange, TheTableOfViewsSettingsAndScenarios) {
    struct Case {
        const char* what;
        int32_t level;
        int32_t views;
        bool split;
        bool city;
        bool fog;
        bool mirror;
        bool cube;
        bool map;
        int32_t range;
        int32_t budget;
    };
    // Level 0 sees farthest. The mirror rows are a third of the plain range rounded down: 10 gives
    // 3 and 8 gives 2. The city row halves the budget of the two-view row, and the map row gets
    // the full 15 and 3000 in spite of the near level and the fog.
    const Case cases[] = {
        {"far", 0, 1, false, false, false, false, false, false, 15, 3000},
        {"medium", 1, 1, false, false, false, false, false, false, 11, 1500},
        {"near", 2, 1, false, false, false, false, false, false, 8, 1000},
        {"far, two views", 0, 2, true, false, false, false, false, false, 10, 3000},
        {"far, two views, city", 0, 2, true, true, false, false, false, false, 6, 1500},
        {"mirror of the two-view race", 0, 2, true, false, false, true, false, false, 3, 3000},
        {"far in fog", 0, 1, false, false, true, false, false, false, 5, 3000},
        {"near mirror", 2, 1, false, false, false, true, false, false, 2, 1000},
        {"cube", 0, 1, false, false, false, false, true, false, 3, 400},
        {"map", 2, 1, false, false, true, false, false, true, 15, 3000},
    };
    for (const Case& c : cases) {
        RenderView view;
        view.mirrored = c.mirror;
        view.reduced = c.cube;
        view.map = c.map;
        // Both outputs start at 0, a value no row expects, so an output left unwritten fails the
        // comparison.
        int32_t range = 0;
        int32_t budget = 0;
        ViewRangeFor(view, c.level, c.views, c.split, c.city, c.fog, &range, &budget);
        EXPECT_EQ(range, c.range) << c.what;
        EXPECT_EQ(budget, c.budget) << c.what;
    }
}

TEST(TrackWindow, ACircuitWindowWrapsThroughZero) {
    // The followed car at segment 10 of 500: targets 490 and 70.
    float window[2] = {490.0f, 70.0f};
    // The targets lie 20 segments behind the car and 60 ahead: 10 - 20 wraps to 490, and 10 + 60
    // is 70. The window is already there, so the update must not move it.
    UpdateTrackWindow(window, 10, 500, true, 1.0f);
    EXPECT_FLOAT_EQ(window[0], 490.0f);
    EXPECT_FLOAT_EQ(window[1], 70.0f);
    // From 5 the start moves down through 0 to the target, not up across
    // the track.
    window[0] = 5.0f;
    UpdateTrackWindow(window, 10, 500, true, 0.1f);
    // The remaining distance shrinks by 0.01 to the power of the time step. Position 5 counts as
    // 505, which is 15 above 490; with k about 0.631 some 9.46 remain, so the start lands near
    // 499.46.
    const float k = std::pow(0.01f, 0.1f);
    EXPECT_NEAR(window[0], 15.0f * k + 490.0f, 1e-3);
    EXPECT_GT(window[0], 490.0f);
    // An open track clamps the targets to its ends.
    float open[2] = {0.0f, 0.0f};
    // The start target 10 - 20 is clamped to 0 instead of wrapping. The end has 70 to go, and each
    // step leaves a hundredth of the rest, so after 50 steps it is well within the tolerance.
    for (int i = 0; i < 50; ++i)
        UpdateTrackWindow(open, 10, 500, false, 1.0f);
    EXPECT_NEAR(open[0], 0.0f, 1e-3);
    EXPECT_NEAR(open[1], 70.0f, 1e-3);
}

class WorldPassTest : public PassesTest {
protected:
    // A flat level of w x h cells, one range per cell with class 1 ground.
    void FlatLevel(int32_t w, int32_t h) {
        WorldLevelBuilder level(w, h);
        const int16_t ground = level.AddMaterial(1, {-1, -1, -1, -1});
        for (int32_t z = 0; z < h; ++z) {
            for (int32_t x = 0; x < w; ++x)
                level.AddHeightfield(
                    x, z, 2, [](float, float) { return 0.0f; }, ground);
        }
        level.Finish();
        // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only;
        // the calling test runs on.
        ASSERT_TRUE(AssignWorldLevel());
    }

    // Whether the visible list holds chunk (column, row) without offset.
    static bool Visible(int32_t column, int32_t row) {
        // The cell is flattened to one index with halfWidth as the row stride, and entries are
        // compared by the bits under kChunkIndexMask alone.
        const uint32_t index = static_cast<uint32_t>(column + WorldLevel.halfWidth * row);
        for (int32_t i = 0; i < VisibleChunks.count; ++i) {
            if ((VisibleChunks.entries[i].value & kChunkIndexMask) == index) return true;
        }
        return false;
    }
};

TEST_F(WorldPassTest, TheVisibleChunksAreTheCircleOfTheViewRange) {
    FlatLevel(40, 40);
    WorldPassContext c;
    c.view = &RaceViews[0];
    // The middle of chunk (20, 20); no planes: only the range decides.
    c.camera[0] = 512.0f;
    c.camera[2] = 512.0f;
    c.viewRange = 8;
    // Distances are compared squared, in chunks, against 8 * 8 = 64, and the limit itself is
    // outside. Chunk (28, 20) is 8 columns away and gives exactly 64; (27, 23) gives 49 + 9 = 58.
    CollectVisibleChunks(c);
    EXPECT_FALSE(Visible(28, 20)) << "64 is not below 64";
    EXPECT_TRUE(Visible(27, 23)) << "58 is below 64";
    EXPECT_FALSE(Visible(20, 28));
    c.view->map = true;  // the map view's limit is 128: the square less its corners
    CollectVisibleChunks(c);
    EXPECT_TRUE(Visible(28, 20));
    // 64 + 49 = 113 is below 128, while the corners (28, 28) and (12, 12) give 64 + 64 = 128 and
    // stay out.
    EXPECT_TRUE(Visible(28, 27));
    EXPECT_FALSE(Visible(28, 28));
    EXPECT_FALSE(Visible(12, 12));
}

TEST_F(WorldPassTest, ACameraBeyondTheEdgeSeesTheEdgeChunksRepeated) {
    FlatLevel(2, 2);
    // Far beyond the +x edge (the level ends at 1024), looking back at it.
    test::PlaceCamera(RaceViews[0], 6000.0f, 300.0f, 0.0f, -1.0f, -0.1f, 0.0f);
    Forget();
    RenderWorld(RaceViews[0], inputs_, true);
    std::set<float> offsets;
    for (const DrawSeen& d : Draws()) {
        // The class 1 ground draws with program 11; sky, models and other draws say nothing about
        // chunk offsets.
        if (d.vertexProgram != 11) continue;
        const std::vector<float> offset = d.VertexConstant("WorldOffset");
        ASSERT_EQ(offset.size(), 4u);
        offsets.insert(offset[0]);
        // A repeated chunk is shifted by whole chunk widths in x and never in height, or the
        // copies would not join up.
        EXPECT_EQ(std::fmod(offset[0], 1024.0f), 0.0f);
        EXPECT_EQ(offset[1], 0.0f);
    }
    // Offset 0 is the real edge chunk, from 0 to 1024. The copy at 4096 covers 4096 to 5120, just
    // in front of the camera at 6000, so the gap between camera and level is filled.
    EXPECT_TRUE(offsets.count(0.0f) != 0);
    EXPECT_TRUE(offsets.count(1024.0f) != 0);
    EXPECT_TRUE(offsets.count(4096.0f) != 0);
}

// The level tests below draw the middle cell (2, 2) of a 5 x 5 grid (it
// spans 0 to 1024 in x and z) seen from straight above: no other chunk and
// no repetition of an edge chunk is in view.
void LookDownAtTheMiddleCell() {
    test::PlaceCamera(RaceViews[0], 512.0f, 100.0f, 512.0f, 0.0f, -1.0f, 0.001f);
}

TEST_F(WorldPassTest, AdjacentRangesMergeIntoOneDraw) {
    WorldLevelBuilder level(5, 5);
    const int16_t ground = level.AddMaterial(1);
    const int16_t other = level.AddMaterial(2);
    auto flat = [](float, float) { return 0.0f; };
    level.AddHeightfield(2, 2, 3, flat, ground);  // triangles 0 to 7
    level.AddHeightfield(2, 2, 3, flat, ground);  // 8 to 15: continues the first
    level.AddHeightfield(2, 2, 2, flat, other);   // 16 and 17: another material
    level.AddHeightfield(2, 2, 2, flat, ground);  // 18 and 19
    level.Finish();
    ASSERT_TRUE(AssignWorldLevel());
    LookDownAtTheMiddleCell();
    Forget();
    RenderWorld(RaceViews[0], inputs_, true);
    std::vector<std::pair<int64_t, int64_t>> runs;
    for (const DrawSeen& d : Draws()) {
        // Materials of class 1 and class 2 both draw with program 11, so this filter keeps every
        // range of the level.
        if (d.vertexProgram == 11) runs.emplace_back(d.startIndex, d.triangles);
    }
    // Start positions count indices, three per triangle: triangle 16 starts at 48 and triangle 18
    // at 54. The first two ranges join to 8 + 8 = 16 triangles. The last one has the same material
    // but does not continue them, since triangles 16 and 17 lie between, so it stays a draw of its
    // own.
    EXPECT_EQ(runs, (std::vector<std::pair<int64_t, int64_t>>{{0, 16}, {48, 2}, {54, 2}}));
}

TEST_F(WorldPassTest, DecalsDrawWithTheirBiasAndTheBiasEndsWithThem) {
    WorldLevelBuilder level(5, 5);
    const int16_t ground = level.AddMaterial(1);
    const int16_t decal = level.AddMaterial(22);
    const int16_t water = level.AddMaterial(21);
    auto flat = [](float, float) { return 0.0f; };
    // Water, decal and ground are added in the reverse of the expected draw order, so that order
    // cannot come from the order in the level.
    level.AddHeightfield(2, 2, 2, flat, water);
    level.AddHeightfield(2, 2, 2, flat, decal);
    level.AddHeightfield(2, 2, 2, flat, ground);
    level.Finish();
    ASSERT_TRUE(AssignWorldLevel());
    LookDownAtTheMiddleCell();
    Forget();
    RenderWorld(RaceViews[0], inputs_, true);
    std::vector<std::pair<int32_t, float>> level_draws;
    for (const DrawSeen& d : Draws()) {
        if (d.vertexProgram == 11 || d.vertexProgram == 12 || d.vertexProgram == 33)
            level_draws.emplace_back(d.vertexProgram, d.depthBias);
    }
    // Opaque first, then the decal (group 4) with the bias, then the water
    // after the models, without it.
    EXPECT_EQ(level_draws,
              (std::vector<std::pair<int32_t, float>>{{11, 0.0f}, {12, kDecalDepthBias}, {33, 0.0f}}));
    // A bias left on the device would shift the depth of whatever is drawn next.
    EXPECT_EQ(CurrentRenderDevice->depth_bias(), 0.0f);
    // 16777216 is 2 to the power of 24, so the bias amounts to -12 steps of a 24-bit depth value.
    EXPECT_FLOAT_EQ(kDecalDepthBias * 16777216.0f, -12.0f);
}

TEST_F(WorldPassTest, TheTrackWindowOfTheFollowedCar) {
    FlatLevel(2, 2);
    Roads().track.count = 500;
    Roads().track.closed = true;
    Roads().cars[0].trackPosition.segment = 10;
    RaceViews[0].followedCar = 0;
    RaceViews[0].trackWindow[0] = 490.0f;
    RaceViews[0].trackWindow[1] = 70.0f;
    WorldPassContext c;
    c.view = &RaceViews[0];
    c.inputs.FrameTime = 0.04f;
    // The window already sits at its targets for segment 10, so the frame time does not move it
    // and the whole segment numbers come out unchanged.
    SetupViewRange(c, nullptr);
    EXPECT_EQ(c.trackStart, 490);
    EXPECT_EQ(c.trackEnd, 70);
    Roads().track.count = 0;  // no track: no window
    SetupViewRange(c, nullptr);
    EXPECT_EQ(c.trackStart, 0);
    // The end of -1 is what tells that there is no window. An end below the start is not enough,
    // as 490 to 70 above is a valid window that wraps through zero.
    EXPECT_EQ(c.trackEnd, -1);
}

TEST_F(WorldPassTest, PassMarkersOfNormalMirrorCubeAndShadowViews) {
    FlatLevel(2, 2);
    PassMarkers.Recording = true;
    // The expected marker lists are put together from three shared parts, head, opaque and tail,
    // so that each view's list below shows only where it differs. A new step common to all views
    // belongs in one of these parts.
    const std::vector<std::string> head = {"SetupViewRange",       "BuildFrustumPlanes",
                                           "CollectVisibleChunks", "CollectTriangleRanges",
                                           "BeginWorldPass",       "SetFrameConstants"};
    const std::vector<std::string> opaque = {"BeginObjectPass", "CollectSceneItems", "DrawSceneItems(opaque)",
                                             "DrawExplosionDebris", "EndObjectPass"};
    const std::vector<std::string> tail = {"SetFrameConstants", "DrawLevelGeometry(8)", "BeginObjectPass",
                                           "DrawSceneItems(alpha)", "EndObjectPass"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const std::vector<std::string> normal =
        join({{"QueuePathObjects"},
              head,
              {"DrawLevelGeometry(1,2,4)", "DrawSkyBall", "DrawGrass", "DrawSkidMarks(main)",
               "SubmitCarsForRender", "DrawTrafficLightCones", "SubmitTrailersForRender", "DrawDrivingLine",
               "EmitChunkLightFlares"},
              opaque,
              tail});
    // A mirror keeps the ground and the sky but leaves out grass, skid marks, the submitting of
    // cars and trailers, and the light flares.
    const std::vector<std::string> mirror =
        join({{"QueuePathObjects"}, head, {"DrawLevelGeometry(1,2,4)", "DrawSkyBall"}, opaque, tail});
    // The cube view matches the mirror except that it queues no path objects.
    const std::vector<std::string> cube =
        join({head, {"DrawLevelGeometry(1,2,4)", "DrawSkyBall"}, opaque, tail});
    // A shadow view draws the level with its own function for groups 1 and 2, and has neither sky
    // nor the blended tail.
    const std::vector<std::string> shadow =
        join({{"QueuePathObjects"}, head, {"DrawLevelGeometryShadow(1,2)"}, opaque});

    struct Case {
        const char* what;
        bool main;
        void (*setUp)(RenderView&);
        const std::vector<std::string>* markers;
    };
    const Case cases[] = {
        {"normal", true, [](RenderView&) {}, &normal},
        {"mirror", false, [](RenderView& v) { v.mirrored = true; }, &mirror},
        {"cube", false, [](RenderView& v) { v.reduced = true; }, &cube},
        {"shadow", false,
         [](RenderView& v) {
             v.shadowView = true;
             // The extents are set before the planes are updated, and the camera is placed before
             // this function runs, so the planes are made from the final view.
             v.horizontalExtent = 2000.0f;
             v.verticalExtent = 2000.0f;
             UpdateOrthoFrustumPlanes(v);
         },
         &shadow},
    };
    for (const Case& c : cases) {
        RenderView& view = RaceViews[0];
        // All cases share view 0. Without this reset the mirrored flag of one case would still be
        // set in the next.
        view = RenderView{};
        test::PlaceCamera(view, 0.0f, 300.0f, -500.0f, 0.0f, -0.3f, 1.0f);
        c.setUp(view);
        // The markers are global too, and the comparison below expects those of a single pass.
        PassMarkers.Clear();
        RenderWorld(view, inputs_, c.main);
        EXPECT_EQ(PassMarkers.Markers, *c.markers) << c.what;
    }
}

TEST_F(WorldPassTest, TheAmbientBoostHoldsForOneCallAndTheRangeGoesOut) {
    FlatLevel(2, 2);
    Config.ViewDistLevel = 0;
    Lighting.AmbExtra = 0.25f;
    // Differs from AmbExtra on purpose: 0.25 must reach the constants during the call, and 0.5
    // must be back afterwards.
    ModelPass.AmbientBoost[0] = 0.5f;
    float distance = 0.0f;
    Forget();
    RenderWorld(RaceViews[0], inputs_, true, &distance);
    // Distance level 0 with one view gives 15 chunks of 1024 units each.
    EXPECT_EQ(distance, 15.0f * 1024.0f);
    EXPECT_EQ(ModelPass.AmbientBoost[0], 0.5f);
    // The frame constants saw the boost as "TerrainAmbient".
    bool seen = false;
    for (const DrawSeen& d : Draws()) {
        if (d.vertexProgram != 11) continue;
        const std::vector<float> ambient = d.VertexConstant("TerrainAmbient");
        ASSERT_EQ(ambient.size(), 4u);
        EXPECT_EQ(ambient[0], 0.25f);
        seen = true;
    }
    // Without this the test would pass when no ground was drawn and the loop checked nothing.
    EXPECT_TRUE(seen);
}

TEST_F(WorldPassTest, ShadowViewsLeaveOutGroundThatCastsNoShadow) {
    WorldLevelBuilder level(5, 5);
    const int16_t slot = level.AddTexture(nullptr);
    const int16_t ground = level.AddMaterial(1, {slot, -1, -1, -1});
    auto flat = [](float, float) { return 0.0f; };
    level.AddHeightfield(2, 2, 2, flat, ground);
    level.Finish();
    Scenario.Surfaces.resize(2);
    Scenario.Surfaces[1].SetU16(144, 1);
    // Ties the ground's texture to surface 1. The 16-bit field at 144 of that surface is the only
    // thing this test changes between its two halves: 1 keeps the range out of the shadow view, 0
    // lets it in.
    Scenario.SurfaceByTexture[slot] = 1;
    ASSERT_TRUE(AssignWorldLevel());
    RenderView& view = RaceViews[0];
    test::PlaceCamera(view, 512.0f, 300.0f, 512.0f, 0.0f, -1.0f, 0.0f);
    view.shadowView = true;
    view.horizontalExtent = 200.0f;
    view.verticalExtent = 200.0f;
    UpdateOrthoFrustumPlanes(view);
    WorldPassContext c;
    c.view = &view;
    SetupViewRange(c, nullptr);
    BuildFrustumPlanes(c);
    CollectVisibleChunks(c);
    CollectTriangleRanges(c);
    EXPECT_EQ(TriangleRanges.count, 0);
    Scenario.Surfaces[1].SetU16(144, 0);
    // After the surface changes, the level is assigned again and both collecting steps are
    // repeated. The view has not moved, so the range and planes in c still hold.
    ASSERT_TRUE(AssignWorldLevel());
    CollectVisibleChunks(c);
    CollectTriangleRanges(c);
    EXPECT_EQ(TriangleRanges.count, 1);
}

// The pass and every pass it calls draw for the view the caller hands in,
// whichever view is current: a model before view 0 is drawn, from view 0,
// while the current view looks away from it.
TEST_F(WorldPassTest, TheWorldIsDrawnForTheViewItIsGivenNotTheCurrentOne) {
    FlatLevel(2, 2);
    test::ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float half[3] = {10.0f, 10.0f, 10.0f};
    b.AddBox(0, 0, origin, half);
    const int32_t model = b.Install();
    test::PlaceCamera(RaceViews[0], 0.0f, 100.0f, -500.0f, 0.0f, 0.0f, 1.0f);
    // Both cameras stand at the same point and face opposite ways. The model is 500 in front of
    // view 0 and behind view 1, so the number of model draws tells which view was used.
    test::PlaceCamera(RaceViews[1], 0.0f, 100.0f, -500.0f, 0.0f, 0.0f, -1.0f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The instance has to be queued before RenderWorld, for the same view that is drawn. A
    // negative result means it was not queued, and the rest of the test would be pointless.
    ASSERT_GE(QueueModelInstance(RaceViews[0], 0.0f, 100.0f, 0.0f, 1.0f, model, identity, 0.0f, -1, nullptr,
                                 nullptr, DrawKind::Car),
              0);
    Forget();
    RenderWorld(RaceViews[0], inputs_, true);
    int32_t modelDraws = 0;
    for (const DrawSeen& d : Draws()) {
        if (d.vertexProgram != 6) continue;
        ++modelDraws;
        const std::vector<float> camera = d.VertexConstant("CameraPos");
        ASSERT_EQ(camera.size(), 4u);
        EXPECT_EQ(camera[2], -500.0f);
    }
    EXPECT_EQ(modelDraws, 1);
}

}  // namespace
}  // namespace bm
