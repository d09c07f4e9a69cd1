#include "render/frame_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/view_math.h"
#include "platform/math3d.h"
#include "render/screen_view.h"
#include "render/shader_constants.h"
#include "tests/render/graphics_fixture.h"

namespace bm {
namespace {

using test::GraphicsTest;
using test::PixelValues;
using test::VertexValues;

// Slots 0 to 9 hold models, except slot 5.
class SomeModels final : public ModelSlotTable {
public:
    bool HasModel(int32_t index) const override { return index >= 0 && index < 10 && index != 5; }
};

// Gives each test an empty global draw list, a table of known slots and a view at (10, 20, 30).
class DrawListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetModelDrawList();
        DrawList.Models = &models_;
        view_.position[0] = 10.0f;
        view_.position[1] = 20.0f;
        view_.position[2] = 30.0f;
    }
    void TearDown() override {
        ResetModelDrawList();
        // The table is a member of this fixture, so the global pointer must not outlive it.
        DrawList.Models = nullptr;
    }
    // Queues an instance with identity orientation at (x, 0, 0) and returns its index in the list,
    // or -1 if it was refused.
    int32_t Queue(int32_t model, float x = 0.0f, const TunnelLightRecord* light = nullptr) const {
        static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        return QueueModelInstance(view_, x, 0.0f, 0.0f, 1.0f, model, kIdentity, 0.0f, -1, nullptr, light,
                                  DrawKind::WorldObject);
    }
    SomeModels models_;
    RenderView view_;  // the view whose position gives the sort keys
};

TEST_F(DrawListTest, TheListHolds512InstancesAndRefusesTheNext) {
    // The remainder keeps to slots 0 to 4, which all hold models, so a refusal can come from the
    // capacity alone.
    for (int32_t i = 0; i < kDrawListCapacity; ++i)
        ASSERT_EQ(Queue(i % 5), i);
    EXPECT_EQ(Queue(1), -1);
    EXPECT_EQ(DrawList.Count, kDrawListCapacity);
    ResetModelDrawList();
    EXPECT_EQ(Queue(1), 0);
}

TEST_F(DrawListTest, ANegativeIndexAnEmptySlotOrNoModelTableGiveMinusOne) {
    struct Case {
        int32_t model;
        int32_t expected;
    };
    // The list is reset before each case, so an accepted model gets index 0. Slot 5 is the gap
    // inside the table, 10 is the first slot past its models, and 4 shows that a valid slot still
    // works.
    for (const Case c : {Case{-1, -1}, Case{5, -1}, Case{10, -1}, Case{kMaxModels, -1}, Case{4, 0}}) {
        ResetModelDrawList();
        EXPECT_EQ(Queue(c.model), c.expected) << c.model;
    }
    ResetModelDrawList();
    DrawList.Models = nullptr;  // no scenario models loaded
    EXPECT_EQ(Queue(1), -1);
    EXPECT_EQ(DrawList.Count, 0);
}

TEST_F(DrawListTest, EntriesKeepTheirQueueOrderKeyAndTunnelLight) {
    const TunnelLightRecord light{1.0f, 2.0f, 3.0f, 0xFF102030u};
    ASSERT_EQ(Queue(1, 13.0f, &light), 0);
    ASSERT_EQ(Queue(2, 13.0f), 1);  // the same distance: kept in queue order
    const DrawListEntry& first = DrawList.Entries[0];
    const DrawListEntry& second = DrawList.Entries[1];
    EXPECT_EQ(first.model, 1);
    EXPECT_EQ(second.model, 2);
    // The key is the squared distance from the view: 13 - 10 = 3, 0 - 20 and 0 - 30 give 9 + 400 +
    // 900 = 1309.
    EXPECT_FLOAT_EQ(first.sortKey, 3.0f * 3.0f + 20.0f * 20.0f + 30.0f * 30.0f);
    EXPECT_EQ(first.sortKey, second.sortKey);
    EXPECT_EQ(first.tunnelLight.color, 0xFF102030u);
    EXPECT_EQ(first.tunnelLight.z, 3.0f);
    // An instance queued without a tunnel light must hold a zeroed record, and must not pick up
    // the light of the entry before it.
    EXPECT_EQ(second.tunnelLight.x, 0.0f);
    EXPECT_EQ(second.tunnelLight.y, 0.0f);
    EXPECT_EQ(second.tunnelLight.z, 0.0f);
    EXPECT_EQ(second.tunnelLight.color, 0u);
    EXPECT_EQ(second.startNode, -1);
    EXPECT_EQ(second.orientation[4], 1.0f);
}

TEST_F(GraphicsTest, TheBuiltInLightingGivesTheStatedConstants) {
    Start();
    // With no lighting argument the built-in values are used.
    SetFrameConstants(RaceViews[0]);
    const float* sun = PixelValues("SunColor");
    const float* exposure = PixelValues("Exposure");
    const float* bloom = PixelValues("BloomVal");
    const float* amb = VertexValues("AmbLevel");
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(exposure, nullptr);
    ASSERT_NE(bloom, nullptr);
    ASSERT_NE(amb, nullptr);
    EXPECT_NEAR(sun[0], 2.828f, 1e-5f);
    EXPECT_NEAR(sun[1], 2.09272f, 1e-5f);
    EXPECT_NEAR(sun[2], 1.720838f, 1e-5f);
    EXPECT_EQ(sun[3], 0.0f);
    EXPECT_FLOAT_EQ(exposure[0], 0.4825f);
    EXPECT_FLOAT_EQ(exposure[1], 0.0478f);
    EXPECT_FLOAT_EQ(exposure[2], 1.6f);
    EXPECT_FLOAT_EQ(exposure[3], 0.2f);
    EXPECT_EQ(bloom[0], 1.0f);
    EXPECT_EQ(bloom[2], 40.0f);
    EXPECT_NEAR(amb[0], 2.0f * 0.8f * 0.04416f, 1e-7f);
    EXPECT_NEAR(amb[3], 1.6f, 1e-6f);
    // A caller's values replace the built-in ones.
    FrameLighting night;
    // The fields not set here keep the defaults of FrameLighting.
    night.Compress = 0;
    night.FinalBright[0] = 1.25f;
    SetFrameConstants(RaceViews[0], night);
    EXPECT_EQ(PixelValues("Compress")[0], 0.0f);
    EXPECT_EQ(PixelValues("FinalBright")[0], 1.25f);
}

// The clip position of a point on the CPU: view axes and projection by hand.
void ClipByHand(const RenderView& view, const float p[3], float clip[4]) {
    float d[3] = {p[0] - view.position[0], p[1] - view.position[1], p[2] - view.position[2]};
    float v[3];
    // The view axes are the columns of the orientation, so each component is a dot product with
    // elements c, 3 + c and 6 + c.
    for (int c = 0; c < 3; ++c)
        v[c] = d[0] * view.orientation[c] + d[1] * view.orientation[3 + c] + d[2] * view.orientation[6 + c];
    // Just four elements of the projection are used, which holds for a centred perspective matrix
    // whose w is the view depth.
    clip[0] = v[0] * ProjectionMatrix[0];
    clip[1] = v[1] * ProjectionMatrix[5];
    clip[2] = v[2] * ProjectionMatrix[10] + ProjectionMatrix[14];
    clip[3] = v[2];
}

TEST_F(GraphicsTest, WorldViewProjMtxTransformsPointsLikeViewTimesProjection) {
    Start();
    RenderView views[2];
    views[0] = RaceViews[0];  // high above, looking at the origin
    views[1] = RaceViews[0];
    views[1].position[0] = -300.0f;
    views[1].position[1] = 12.0f;
    views[1].position[2] = 4500.0f;
    // The second view looks along a slanted direction from far off the origin, so mistakes in
    // rotation or translation that the first view might hide will show.
    MatrixFromDirection(views[1].orientation, 0.6f, -0.1f, -0.8f);
    const float points[3][3] = {{0.0f, 0.0f, 0.0f}, {150.0f, -20.0f, 900.0f}, {-1000.0f, 300.0f, 2000.0f}};
    for (const RenderView& view : views) {
        SetFrameConstants(view);
        const float* rows = VertexValues("WorldViewProjMtx");
        ASSERT_NE(rows, nullptr);
        for (const auto& p : points) {
            float expected[4];
            ClipByHand(view, p, expected);
            for (int r = 0; r < 4; ++r) {
                const float* row = rows + 4 * r;
                // The constant is stored transposed: each group of four floats yields one clip
                // component as a dot product with (x, y, z, 1).
                const float got = row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
                // The tolerance grows with the value, since float error does too: an expected 5000
                // may be off by 5, while anything below 1 gets 0.001.
                EXPECT_NEAR(got, expected[r], 1e-3f * std::max(1.0f, std::fabs(expected[r]))) << r;
            }
        }
        // The camera-relative form has no translation of the camera.
        float origin[4];
        const float zero[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int c = 0; c < 4; ++c) {
            origin[c] = 0.0f;
            // FrameMatrices is not transposed, so here the point is a row vector multiplied from
            // the left.
            for (int k = 0; k < 4; ++k)
                origin[c] += zero[k] * FrameMatrices.CameraViewProj[k * 4 + c];
        }
        // In camera-relative space the camera is the origin, so its depth, and with it w, must be
        // 0. A leftover camera translation would make it nonzero.
        EXPECT_NEAR(origin[3], 0.0f, 1e-6f);
    }
}

TEST_F(GraphicsTest, TheShadowsFlagNeedsTheFramesShadowsToo) {
    Start();
    ShaderConstant* flag = CurrentRenderDevice->pixel_constants()->Find("ShadowsFlag");
    ASSERT_NE(flag, nullptr);
    struct Case {
        bool enabled;
        bool requested;
        uint32_t expected;
    };
    // All four combinations are tried; the flag may be set just when the switch is enabled and the
    // frame asks for shadows.
    for (const Case c :
         {Case{false, true, 0}, Case{true, true, 1}, Case{true, false, 0}, Case{false, false, 0}}) {
        ShadowSwitch.ShadowsEnabled = c.enabled;
        SetShadowsFlag(c.requested);
        EXPECT_EQ(flag->boolValue, c.expected) << c.enabled << c.requested;
        EXPECT_EQ(ShadowSwitch.ShadowsFlag, c.expected != 0);
    }
    // The switch is global, so later tests need its defaults back.
    ShadowSwitch = ShadowSwitchState{};
}

}  // namespace
}  // namespace bm
