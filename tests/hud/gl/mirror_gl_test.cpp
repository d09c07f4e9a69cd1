// The rear-view mirror on OpenGL: a rear view (sky, road, a car behind)
// rendered into the mirror's own target at the picture's size and shown
// on its dark plate at the top centre of a race view, tinted by the
// scenario's mirror colour, against a reference picture.

#include <gtest/gtest.h>

#include "gfx/render_device.h"
#include "hud/elements/mirror.h"
#include "race/race_interfaces.h"
#include "tests/hud/gl/hud_gl_fixture.h"

namespace bm {
namespace {

// Paints a rear view with clears: sky over the horizon, road below it and a
// red car in the middle of the road.
class PaintedRearView final : public HudScene {
public:
    void RenderRearView(int32_t /*view*/, RenderView& /*mirror*/, RenderTarget* target, DepthSurface* depth,
                        int32_t width, int32_t height) override {
        RenderDevice* device = CurrentRenderDevice;
        RenderTarget* keptTarget = device->GetBoundRenderTarget();
        DepthSurface* keptDepth = device->GetBoundDepthSurface();
        device->SetRenderTarget(0, target);
        device->SetDepthSurface(depth);
        const auto w = static_cast<uint32_t>(width);
        const auto h = static_cast<uint32_t>(height);
        Paint(0, 0, w, h / 2, 0xFF78A8D8u);
        Paint(0, h / 2, w, h - h / 2, 0xFF505050u);
        Paint(w * 2 / 5, h / 2, w / 5, h / 4, 0xFFC02020u);
        device->SetDepthSurface(keptDepth);
        device->SetRenderTarget(0, keptTarget);
        RefCounted::Release(keptDepth);
        RefCounted::Release(keptTarget);
        ++renders;
    }
    void MirrorTint(float rgb[3]) const override {
        rgb[0] = 1.0f;
        rgb[1] = 0.9f;
        rgb[2] = 0.8f;
    }
    int renders = 0;

private:
    static void Paint(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t colour) {
        CurrentRenderDevice->SetViewport(Viewport{x, y, w, h, 0.0f, 1.0f});
        CurrentRenderDevice->ClearViewport(0, colour, 1.0f);
    }
};

class FixedMirrorSource final : public MirrorSource {
public:
    const MirrorFrame& Read(const RenderView* /*view*/) override { return frame; }
    MirrorFrame frame;
};

using MirrorGlTest = test::HudGlTest;

TEST_F(MirrorGlTest, TheRearViewOnItsPlateAtTheTopCentre) {
    RenderView& view = RaceViews[0];
    HudScreen& screen = ShowScreen(view, 800.0f, 600.0f);
    PaintedRearView scene;
    FixedMirrorSource source;
    source.frame.wanted = true;
    source.frame.scene = &scene;
    auto* mirror = new HudMirror(&source);
    mirror->left = 240.0f;
    mirror->top = 10.0f;
    mirror->right = 560.0f;
    mirror->bottom = 90.0f;
    ASSERT_TRUE(Hud::AttachElement(mirror, nullptr, screen));
    ASSERT_NE(mirror->texture(), nullptr);
    HudFrameInputs in;
    in.FrameTime = 0.5f;
    for (int i = 0; i < 3; ++i)
        Hud::UpdateAll(screen, view, in);
    EXPECT_FLOAT_EQ(mirror->alpha, 1.0f);

    Begin(0xFF6A8A4Au);
    Hud::DrawAll(screen, view, in);
    EXPECT_EQ(scene.renders, 1);
    ExpectReference("mirror");
}

}  // namespace
}  // namespace bm
