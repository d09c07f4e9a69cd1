// The rear-view mirror: its texture's size from its box, the slide while it
// fades, the top texts pushed down, the plate's hard edge at the top of the
// screen, the rear view rendered at the picture's size (not while the free
// camera is on) and shown tinted, the fade out when it is no longer wanted.
#include "hud/elements/mirror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "camera/render_view.h"
#include "gfx/textures.h"
#include "hud/core/hud_batch.h"
#include "race/race_interfaces.h"
#include "tests/hud/hud_fixture.h"

namespace bm {
namespace {

class RecordedRearView final : public HudScene {
public:
    struct Call {
        int32_t view;
        int32_t width;
        int32_t height;
        bool hasTarget;
        bool hasDepth;
    };
    void RenderRearView(int32_t view, RenderView& /*mirror*/, RenderTarget* target, DepthSurface* depth,
                        int32_t width, int32_t height) override {
        calls.push_back(Call{view, width, height, target != nullptr, depth != nullptr});
    }
    void MirrorTint(float rgb[3]) const override {
        rgb[0] = 0.5f;
        rgb[1] = 1.0f;
        rgb[2] = 0.25f;
    }
    std::vector<Call> calls;
};

class FixedMirrorSource final : public MirrorSource {
public:
    const MirrorFrame& Read(const RenderView* /*view*/) override { return frame; }
    MirrorFrame frame;
};

// A 4:3 screen of 800 x 600 units at 1.28 pixels a unit, the mirror at the
// top centre as the race places it.
class MirrorTest : public test::HudGraphicsTest {
protected:
    void SetUp() override {
        HudGraphicsTest::SetUp();
        HudScreen& s = RaceViews[0].hud;
        s.viewWidth = 1024.0f;
        s.viewHeight = 768.0f;
        s.layoutWidth = 800.0f;
        s.layoutHeight = 600.0f;
        s.unitScaleX = s.unitScaleY = 1.28f;
        s.shown = true;
        s.alpha = 1.0f;
        source.frame.wanted = true;
        source.frame.scene = &scene;
        mirror = new HudMirror(&source);
        mirror->left = 240.0f;
        mirror->top = 10.0f;
        mirror->right = 560.0f;
        mirror->bottom = 90.0f;
        ASSERT_TRUE(Hud::AttachElement(mirror, nullptr, s));
    }
    void TearDown() override {
        Hud::DeleteAllElements();
        HudGraphicsTest::TearDown();
    }
    HudScreen& screen() { return RaceViews[0].hud; }

    RecordedRearView scene;
    FixedMirrorSource source;
    HudMirror* mirror = nullptr;
};

TEST(MirrorSize, TheTextureCoversTheBoxLessTenUnitsEachSide) {
    EXPECT_EQ(MirrorTargetEdge(320.0f, 1.28f), 400);  // ceil(384) + 17 down to 16s
    EXPECT_EQ(MirrorTargetEdge(80.0f, 1.28f), 80);    // ceil(76.8) + 17 down to 16s
    EXPECT_EQ(MirrorTargetEdge(20.0f, 1.0f), 16);     // nothing but the margin
}

TEST_F(MirrorTest, ItsTextureAndDepthAreMadeAtItsReset) {
    EXPECT_EQ(mirror->targetWidth, 400);
    EXPECT_EQ(mirror->targetHeight, 80);
    ASSERT_NE(mirror->texture(), nullptr);
    EXPECT_EQ(mirror->texture()->width(), 400);
    EXPECT_EQ(mirror->texture()->height(), 80);
    EXPECT_FLOAT_EQ(mirror->mirrorView().projectionDistance, 2.5f);
    EXPECT_TRUE(mirror->mirrorView().mirrored);
    EXPECT_EQ(mirror->mirrorView().deviceViewport.width, 400);
}

TEST_F(MirrorTest, ItSlidesInFromAboveAndPushesTheTopTextsDown) {
    struct Case {
        float alpha;
        float top;       // the drawn box's top
        float pushDown;  // pixels
    };
    const Case cases[] = {
        {0.5f, 10.0f - 12.5f, 0.75f * 50.0f * 1.28f},
        {1.0f, 10.0f, 50.0f * 1.28f},
    };
    for (const Case& c : cases) {
        mirror->alpha = 0.0f;
        mirror->Update(c.alpha);
        EXPECT_FLOAT_EQ(mirror->alpha, c.alpha);
        EXPECT_FLOAT_EQ(mirror->pushDown(), c.pushDown) << c.alpha;
        mirror->Draw();
        EXPECT_FLOAT_EQ(mirror->drawnTop, c.top) << c.alpha;
        EXPECT_FLOAT_EQ(mirror->drawnLeft, 240.0f) << "straight up from the centre";
    }
}

TEST(MirrorPlate, AnEdgeNearTheScreensEdgeHasNoRim) {
    // The top centre box: no rim at the top, where the plate runs up to
    // the screen's edge.
    EXPECT_EQ(MirrorPlateEdges(240.0f, 10.0f, 560.0f, 90.0f, 800.0f, 600.0f), 1u | 4u | 8u);
    EXPECT_EQ(MirrorPlateEdges(240.0f, 100.0f, 560.0f, 180.0f, 800.0f, 600.0f), 15u);
    EXPECT_EQ(MirrorPlateEdges(40.0f, 100.0f, 760.0f, 580.0f, 800.0f, 600.0f), 2u);
}

TEST_F(MirrorTest, TheRearViewIsRenderedAtThePicturesSizeAndShownTinted) {
    mirror->Update(1.0f);
    const uint32_t before = CurrentHudBatch().drawCount;
    mirror->Draw();
    ASSERT_EQ(scene.calls.size(), 1u);
    // 13 units in from each side: 700 - 324 by 99 - 29 pixels.
    EXPECT_EQ(scene.calls[0].width, 376);
    EXPECT_EQ(scene.calls[0].height, 70);
    EXPECT_EQ(scene.calls[0].view, 0);
    EXPECT_TRUE(scene.calls[0].hasTarget);
    EXPECT_TRUE(scene.calls[0].hasDepth);
    EXPECT_EQ(CurrentHudBatch().drawCount, before + 2u) << "the plate and the picture";
    // The picture's quad, last in the batch: in pixels from (324, 29),
    // the part of the texture the view covered, the tint at full opacity.
    const uint32_t end = CurrentHudBatch().vertexEnd;
    const auto v = Vertices(end - 4, 4);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, maxU = 0.0f, maxV = 0.0f;
    for (const HudVertex& p : v) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        maxU = std::max(maxU, p.u);
        maxV = std::max(maxV, p.v);
        EXPECT_EQ(p.colour, 0xFF80FF40u);
    }
    EXPECT_NEAR(maxX - minX, 376.0f, 1e-3f);
    EXPECT_NEAR(maxY - minY, 70.0f, 1e-3f);
    EXPECT_NEAR(maxU, 376.0f / 400.0f, 1e-6f);
    EXPECT_NEAR(maxV, 70.0f / 80.0f, 1e-6f);
}

TEST_F(MirrorTest, TheFreeCameraKeepsTheLastPicture) {
    mirror->Update(1.0f);
    source.frame.freeCamera = true;
    mirror->Draw();
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(MirrorTest, NoLongerWantedItFadesOutAndAHiddenOneGoes) {
    mirror->Update(1.0f);
    source.frame.wanted = false;
    mirror->Update(0.25f);
    EXPECT_FLOAT_EQ(mirror->alpha, 0.75f);
    mirror->Update(1.0f);
    EXPECT_FLOAT_EQ(mirror->alpha, 0.0f);
    EXPECT_FLOAT_EQ(mirror->pushDown(), 0.0f);
    mirror->Draw();
    EXPECT_TRUE(scene.calls.empty()) << "nothing at alpha 0";
    mirror->hidden = true;
    mirror->Update(0.1f);
    EXPECT_EQ(Hud::FindElement(screen(), kHudTagMirror), nullptr);
}

}  // namespace
}  // namespace bm
