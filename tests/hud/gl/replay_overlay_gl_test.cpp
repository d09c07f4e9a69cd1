// The replay's overlay on OpenGL through the HUD batch, with the pack's
// film strip, logo, buttons and key: the strip repeating across the top and
// bottom of a painted race view, the logo over it, the panel with a button
// fading out and another flashing, and the key hint, against a reference
// picture.

#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/render_device.h"
#include "hud/core/replay_canvas.h"
#include "render/std_textures.h"
#include "replay/replay_overlay.h"
#include "tests/hud/gl/hud_gl_fixture.h"

namespace bm {
namespace {

class ReplayOverlayGlTest : public test::HudGlTest {
protected:
    // The race view under the overlay, painted with clears: sky, a grey road
    // and a red car on it.
    static void PaintRaceView() {
        Begin(0xFF78A8D8u);
        Paint(0, 120, kWidth, 120, 0xFF6A8A4Au);
        Paint(100, 120, 120, 120, 0xFF505050u);
        Paint(140, 150, 40, 24, 0xFFC02020u);
        CurrentRenderDevice->SetViewport(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
    }
    static void Paint(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t colour) {
        CurrentRenderDevice->SetViewport(Viewport{x, y, w, h, 0.0f, 1.0f});
        CurrentRenderDevice->ClearViewport(0, colour, 1.0f);
    }
    static int Brightness(const test::Picture& p, int x, int y) {
        const uint8_t* px = Pixel(p, x, y);
        return px[0] + px[1] + px[2];
    }
};

TEST_F(ReplayOverlayGlTest, TheStripRepeatsAcrossUnderTheLogoAndThePanelShowsItsButtons) {
    for (const ReplayOverlayTexture t : {ReplayOverlayTexture::FilmStrip, ReplayOverlayTexture::Logo,
                                         ReplayOverlayTexture::Buttons, ReplayOverlayTexture::KeyHint})
        ASSERT_NE(HudReplayCanvas::TextureOf(t), nullptr) << static_cast<int>(t);
    RenderView& view = RaceViews[0];
    ShowScreen(view, 400.0f, 300.0f);
    view.viewportWidth = kWidth;
    view.viewportHeight = kHeight;
    view.screenRect = {4, 4, kWidth - 4, kHeight - 4};
    view.hud.safePixels = {4.0f, 4.0f, kWidth - 4.0f, kHeight - 4.0f};

    ReplayOverlayInputs in;
    in.View = &view;
    in.HudVisible = true;
    in.PlayPosition = 12.34f;
    in.PlayEnd = 20.0f;
    ReplayPanel panel;
    panel.Shown = true;
    panel.Fade = 1.0f;
    panel.Highlight = 3;
    panel.Flash[1] = 0.5f;  // left behind, fading out
    panel.Flash[3] = 1.5f;  // just used: highlighted and flashing

    PaintRaceView();
    HudReplayCanvas canvas;
    DrawFilmOverlay(in, canvas);
    DrawControlPanel(panel, in, canvas);
    const test::Picture p = Read();

    // The strip's frames repeat every tenth of the width (32 pixels) all the
    // way across: with its texture clamped instead, everything right of
    // the first frame would be one smeared column. At the height of the
    // sprocket holes a frame far right shows holes and film.
    const int holeRow = 6;
    int darkest = 765;
    int brightest = 0;
    for (int x = 192; x < 224; ++x) {
        darkest = std::min(darkest, Brightness(p, x, holeRow));
        brightest = std::max(brightest, Brightness(p, x, holeRow));
        EXPECT_NEAR(Brightness(p, x, holeRow), Brightness(p, x + 32, holeRow), 6) << x;
    }
    EXPECT_GT(brightest - darkest, 120);
    ExpectReference(p, "replay_overlay");
}

}  // namespace
}  // namespace bm
