// The replay overlay's canvas on the HUD batch (recording backend): the
// strip's state repeats its texture across, the logo's clamps it, a change
// of state closes the batch, and a picture that was not loaded leaves its
// quads out (without the button atlas only the key hint is drawn).

#include "hud/core/replay_canvas.h"

#include <gtest/gtest.h>

#include <array>

#include "camera/render_view.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "tests/hud/hud_fixture.h"

namespace bm {
namespace {

// Swaps the shared texture pointers in the global StdTextures for small ones of its own, so each
// test decides which pictures count as loaded. The globals outlive a test, so TearDown has to put
// the earlier pointers back.
class ReplayCanvasTest : public test::HudGraphicsTest {
protected:
    void SetUp() override {
        HudGraphicsTest::SetUp();
        // The order here is the order TearDown reads back by index: strip, logo, buttons, key
        // hint. Change both together.
        kept_ = {StdTextures.FilmStripTexture, StdTextures.ReplayLogoTexture, StdTextures.ReplayUiTexture,
                 StdTextures.EscapeTexture};
        StdTextures.FilmStripTexture = Make();
        StdTextures.ReplayLogoTexture = Make();
        // Left null on purpose: this is the picture that was not loaded, so there is also nothing
        // of it to release in TearDown.
        StdTextures.ReplayUiTexture = nullptr;
        StdTextures.EscapeTexture = Make();
        backend_->ClearCalls();
    }
    void TearDown() override {
        // A quad may still be open in the batch with one of these textures, so it is drawn before
        // they are released.
        FlushHudBatch();
        RefCounted::Release(StdTextures.FilmStripTexture);
        RefCounted::Release(StdTextures.ReplayLogoTexture);
        RefCounted::Release(StdTextures.EscapeTexture);
        StdTextures.FilmStripTexture = kept_[0];
        StdTextures.ReplayLogoTexture = kept_[1];
        StdTextures.ReplayUiTexture = kept_[2];
        StdTextures.EscapeTexture = kept_[3];
        HudGraphicsTest::TearDown();
    }
    static Texture* Make() {
        return CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr,
                                                  0);
    }
    // Counts draw calls since SetUp cleared the record; the test compares differences, not totals.
    size_t Draws() const { return backend_->Count(Call::DrawIndexedPrimitive); }

    std::array<Texture*, 4> kept_{};
    HudReplayCanvas canvas_;
};

TEST_F(ReplayCanvasTest, EachStateSamplesItsWayAndAMissingPictureDrawsNothing) {
    struct Case {
        ReplayOverlayBlend blend;
        ReplayOverlayTexture texture;
        bool keepOpen;
        bool drawn;
        // A pointer to member, so a row names which shared sampler it expects; it is null where
        // nothing is drawn and is then never read.
        SamplerState* SharedStateSet::*sampler;
    };
    // The order of rows matters. The first leaves its quad open, so the second row's SetBlend must
    // draw it: one call there, then one for the logo's own quad. Later rows start with nothing
    // open.
    const Case cases[] = {
        {ReplayOverlayBlend::Strip, ReplayOverlayTexture::FilmStrip, true, true,
         &SharedStateSet::SamplerBilinearWrapU},
        {ReplayOverlayBlend::Logo, ReplayOverlayTexture::Logo, false, true,
         &SharedStateSet::SamplerBilinearClamp},
        {ReplayOverlayBlend::Logo, ReplayOverlayTexture::KeyHint, false, true,
         &SharedStateSet::SamplerBilinearClamp},
        {ReplayOverlayBlend::Strip, ReplayOverlayTexture::FilmStrip, false, true,
         &SharedStateSet::SamplerBilinearWrapU},
        {ReplayOverlayBlend::Logo, ReplayOverlayTexture::Buttons, false, false, nullptr},
    };
    for (const Case& c : cases) {
        const auto texture = static_cast<int>(c.texture);
        // A quad kept open before: the state draws it first.
        const bool pending = CurrentHudBatch().indexEnd > CurrentHudBatch().firstIndex;
        const size_t before = Draws();
        canvas_.SetBlend(c.blend);
        EXPECT_EQ(Draws(), before + (pending ? 1u : 0u)) << texture;
        const size_t drawsBefore = Draws();
        ReplayQuad q;
        q.Texture = c.texture;
        q.X1 = 10.0f;
        q.Y1 = 10.0f;
        // Ten texture widths across one quad, which only a sampler that wraps in U repeats.
        q.U1 = 10.0f;
        q.V1 = 1.0f;
        q.KeepOpen = c.keepOpen;
        canvas_.Quad(q);
        EXPECT_EQ(canvas_.HasTexture(c.texture), c.drawn) << texture;
        EXPECT_EQ(Draws(), drawsBefore + (c.drawn && !c.keepOpen ? 1u : 0u)) << texture;
        if (c.drawn) {
            EXPECT_EQ(CurrentRenderDevice->bound_sampler_state(0), SharedStates.*c.sampler) << texture;
            EXPECT_EQ(CurrentHudBatch().texture, HudReplayCanvas::TextureOf(c.texture)) << texture;
        }
    }

    // Without the button atlas the panel keeps its state and only the key
    // hint is drawn.
    RenderView view;
    // The unit scale follows from the sizes: 640 / 800 and 480 / 600 are both 0.8.
    view.hud.viewWidth = 640.0f;
    view.hud.viewHeight = 480.0f;
    view.hud.layoutWidth = 800.0f;
    view.hud.layoutHeight = 600.0f;
    view.hud.unitScaleX = 0.8f;
    view.hud.unitScaleY = 0.8f;
    ReplayOverlayInputs in;
    in.View = &view;
    in.HudVisible = true;
    in.FrameTime = 0.1f;
    ReplayPanel panel;
    panel.Shown = true;
    // No quad is open here, since the last row drew nothing and the one before closed its own, so
    // the single extra call is the key hint's.
    const size_t before = Draws();
    DrawControlPanel(panel, in, canvas_);
    EXPECT_EQ(Draws(), before + 1u);
    EXPECT_EQ(CurrentHudBatch().texture, StdTextures.EscapeTexture);
    EXPECT_EQ(panel.Highlight, -1);
    // Still zero although the panel is shown and a frame of 0.1 s has passed.
    EXPECT_EQ(panel.Fade, 0.0f);
}

}  // namespace
}  // namespace bm
