// The finish banner (its corners, scrolling and fading, when it stands and
// that only the alpha pass draws it) and the animations of the scenery by
// object class (sway, two-node states, nodding) at fixed clock values.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/recording/recording_backend.h"
#include "passes/finish_banner.h"
#include "passes/model_pass.h"
#include "passes/scene_items.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "tests/passes/passes_fixture.h"
#include "world/scenario.h"

namespace bm {
namespace {

using test::PassesTest;

TEST(FinishBanner, AlphaByDistance) {
    struct Case {
        float distance;
        uint32_t alpha;
    };
    // The alpha is flat up to 50 and from 750 on, and linear between. The middle case lies
    // halfway: 64 + 191 / 2 = 159.5, expected as 159, so the fraction is dropped rather than
    // rounded up.
    const Case cases[] = {{0.0f, 64}, {50.0f, 64}, {400.0f, 159}, {750.0f, 255}, {5000.0f, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(BannerAlpha(c.distance), c.alpha);
    }
}

// Across the road along the frame's first column, 40 up its second; the
// texture scrolls by two repeats a second and repeats every 10 units.
TEST(FinishBanner, CornersAcrossTheRoadScrollingWithTheClock) {
    // Side axis (0, 0, 1), up (0, 1, 0), forward (-1, 0, 0), row by row.
    const float frame[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const float position[3] = {100.0f, 5.0f, 0.0f};
    const float camera[3] = {500.0f, 5.0f, 0.0f};  // 400 away
    BannerVertex v[4];
    BuildFinishBanner(frame, position, -15.0f, 25.0f, 3.25f, camera, v);
    // Each row holds position, uv and st, going from one lower corner up, across and down again.
    // At clock 3.25 the scroll is 6.5 repeats, of which only the fraction 0.5 stays. The width
    // from -15 to 25 is 40 units, so u runs over four repeats from 0.5 to 4.5, and the height of
    // 40 gives v the same four.
    const float expected[4][7] = {
        {100.0f, 5.0f, -15.0f, 0.5f, 4.0f, 0.0f, 1.0f},
        {100.0f, 45.0f, -15.0f, 0.5f, 0.0f, 0.0f, 0.0f},
        {100.0f, 45.0f, 25.0f, 4.5f, 0.0f, 1.0f, 0.0f},
        {100.0f, 5.0f, 25.0f, 4.5f, 4.0f, 1.0f, 1.0f},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(v[i].position[k], expected[i][k]);
        EXPECT_FLOAT_EQ(v[i].uv[0], expected[i][3]);
        EXPECT_FLOAT_EQ(v[i].uv[1], expected[i][4]);
        EXPECT_EQ(v[i].st[0], expected[i][5]);
        EXPECT_EQ(v[i].st[1], expected[i][6]);
        // The top byte 0x9F is 159, the alpha for a camera 400 away.
        EXPECT_EQ(v[i].colour, 0x9FFFFFFFu);
    }
}

// Lays a closed track of ten segments along z, 100 units apart, with the finish at segment 4 and
// so at z = 400. The tests change the race records and globals from there.
class BannerItemTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        TrackRoads& track = Roads().track;
        track.count = 10;
        track.closed = true;
        track.segments.resize(11);
        for (size_t i = 0; i < track.segments.size(); ++i) {
            track.segments[i].distance = static_cast<float>(i) * 100.0f;
            track.segments[i].position[2] = static_cast<float>(i) * 100.0f;
            track.segments[i].leftEdge = -100;
            track.segments[i].rightEdge = 100;
        }
        race_.FinishSegment = 4;
        Scenario.StartzModel = -1;
    }
    // Scenario is global, so a model number set by a test is taken back here before the world is
    // reset.
    void TearDown() override {
        Scenario.StartzModel = -1;
        PassesTest::TearDown();
    }
};

TEST_F(BannerItemTest, StandsAtTheFinishElseTheStartUnlessHidden) {
    struct Case {
        const char* what;
        int32_t finish, start, mode, startz;
        uint8_t off;
        int32_t segment;
    };
    // The finish wins over the start, and the start counts only when the finish is -1. Valid
    // segments are 0 to 9, so finish 10 gives -1 and does not fall back to start 2.
    const Case cases[] = {
        {"finish", 4, 2, 0, -1, 0, 4},          {"start", -1, 2, 0, -1, 0, 2}, {"none", -1, -1, 0, -1, 0, -1},
        {"mode 17", 4, 2, 17, -1, 0, -1},       {"Startz", 4, 2, 0, 3, 0, -1}, {"hidden", 4, 2, 0, -1, 1, -1},
        {"off the track", 10, 2, 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        race_.FinishSegment = c.finish;
        race_.StartSegment = c.start;
        race_.RaceMode = c.mode;
        Scenario.StartzModel = c.startz;
        RaceInfo.BannerOff = c.off;
        EXPECT_EQ(FinishBannerSegment(race_), c.segment);
    }
}

// The banner's item is listed in a main view (not in a shadow view) and
// drawn by the alpha pass alone.
TEST_F(BannerItemTest, ListedOutsideShadowViewsAndDrawnInTheAlphaPass) {
    RenderView& view = RaceViews[0];
    test::PlaceCamera(view, 0.0f, 20.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    WorldPassContext c;
    c.view = &view;
    c.inputs = inputs_;
    std::copy_n(view.position, 3, c.camera);
    CollectSceneItems(c);
    ASSERT_EQ(c.itemCount, 1);
    // The kind sits in the high bits and the index below it is 0.
    EXPECT_EQ(SceneItems.Items[0].value, kItemSpecial << kItemKindShift);

    BeginObjectPass(view, inputs_, false);
    Forget();
    DrawSceneItem(c, 0, 3);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitiveUP), 0u) << "opaque pass";
    // The calls are not cleared between the two draws, so a count going from 0 to 1 shows that
    // this draw alone made the call.
    DrawSceneItem(c, 0, 8);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitiveUP), 1u) << "alpha pass";
    EXPECT_EQ(backend_->bound_pixel_shader(), Shaders.PixelPrograms[48]->backend_shader()->id());
    EXPECT_EQ(ModelPass.BlendClassCache, 1);
    EndObjectPass();

    // The same context is collected again with just this flag changed, so the count must also drop
    // from its earlier 1.
    view.shadowView = true;
    CollectSceneItems(c);
    EXPECT_EQ(c.itemCount, 0);
}

TEST(SceneAnimations, SwayOfClassesFourAndSix) {
    const float position[3] = {0.25f, 0.0f, 0.5f};
    struct Case {
        int16_t objectClass;
        float amount;
    };
    const Case cases[] = {{4, 0.5f}, {6, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectClass);
        // The two tilts form a rotation vector (ax, 0, az). Its length is the angle, and the
        // quaternion is the vector times sin(angle / 2) / angle with cos(angle / 2) as w. The
        // class only scales the tilts.
        const float ax = 0.06f * std::sin(3.25f * 0.7f) * c.amount;
        const float az = 0.08f * std::sin(3.5f) * c.amount;
        const float angle = std::sqrt(ax * ax + az * az);
        const float s = std::sin(angle / 2) / angle;
        float q[4];
        SwayQuaternion(position, 1.0f, c.objectClass, q);
        EXPECT_NEAR(q[0], ax * s, 1e-6f);
        EXPECT_EQ(q[1], 0.0f);
        EXPECT_NEAR(q[2], az * s, 1e-6f);
        EXPECT_NEAR(q[3], std::cos(angle / 2), 1e-6f);
        EXPECT_NEAR(q[0] * q[0] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
    }
    float q[4];
    SwayQuaternion(position, 0.0f, 4, q);
    // A w of 1 is the identity rotation for a unit quaternion.
    EXPECT_EQ(q[3], 1.0f) << "no sway at clock 0";
    SwayQuaternion(position, 1.0f, 5, q);
    EXPECT_EQ(q[3], 1.0f) << "other classes keep still";

    EXPECT_EQ(SwayAlpha(15350.0f), 1.0f);
    // Half at 15355 fits a linear fade over the ten units from 15350 to 15360. The value at 15400
    // shows that it stops at 0 and does not turn negative.
    EXPECT_FLOAT_EQ(SwayAlpha(15355.0f), 0.5f);
    EXPECT_EQ(SwayAlpha(15400.0f), 0.0f);
}

TEST(SceneAnimations, TwoNodeStatesAndNodding) {
    const float position[3] = {-3.0f, 0.0f, 5.0f};
    NodeState states[2];
    TwoNodeStates(position, 10.0f, states);
    EXPECT_FLOAT_EQ(states[0].b, 0.3f * std::sin(3.0f));
    EXPECT_EQ(states[0].a, 0.0f);
    EXPECT_EQ(states[0].c, 0.0f);
    // The angle is kept within one turn: 30 less four turns of 6.2832 leaves 4.8672, expected with
    // a minus sign. The tolerance leaves room for the rounded length of a turn.
    EXPECT_NEAR(states[1].c, -(30.0f - 4.0f * 6.2832f), 1e-4f);
    EXPECT_EQ(states[1].flags, 0u);

    const float nodding[3] = {1.0f, 0.0f, 1.0f};
    // Taking a whole turn off 7 leaves about 0.717 and the same sine, so the subtraction matters
    // only for float rounding. The pitch comes to about 0.158.
    EXPECT_NEAR(NoddingPitch(nodding, 2.0f), 0.24f * std::sin(7.0f - 6.2831855f), 1e-6f);
}

}  // namespace
}  // namespace bm
