/*
 * Checks the film overlay and the control panel without a renderer: a canvas that records the
 * quads handed to it stands in for the screen, and the tests read back their positions, texture
 * coordinates and alpha. The fixture gives a fixed view and inputs, and a test changes what it
 * needs before drawing. The panel carries its fade and flash values from one draw to the next, so
 * the number of draws and the frame time decide the expected numbers. The canvas keeps
 * accumulating, so quads are cleared before a later check that indexes or counts them afresh.
 */
#include "replay/replay_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/render_view.h"

namespace bm {
namespace {

class RecordingCanvas final : public ReplayOverlayCanvas {
public:
    void PixelMode(const HudScreen& /*screen*/) override { ++pixelModes; }
    void SetBlend(ReplayOverlayBlend blend) override { blends.push_back(blend); }
    // Only the button atlas can be missing, which lets a test take it away while the key hint
    // stays available.
    bool HasTexture(ReplayOverlayTexture texture) const override {
        return texture != ReplayOverlayTexture::Buttons || buttons;
    }
    void Quad(const ReplayQuad& quad) override { quads.push_back(quad); }

    bool buttons = true;
    int pixelModes = 0;
    std::vector<ReplayOverlayBlend> blends;
    std::vector<ReplayQuad> quads;
};

uint32_t AlphaOf(const ReplayQuad& q) {
    // Alpha is the top byte of the colour, so 0x80FFFFFF gives 128.
    return q.Colour >> 24;
}

class ReplayOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.viewportWidth = 640.0f;
        view_.viewportHeight = 480.0f;
        view_.screenRect = {4, 4, 636, 476};
        // Matches the layout size below: 640 / 800 and 480 / 600 are both 0.8.
        view_.hud.unitScaleX = 0.8f;
        view_.hud.unitScaleY = 0.8f;
        view_.hud.layoutWidth = 800.0f;
        view_.hud.layoutHeight = 600.0f;
        // The insets differ from those of screenRect, so a quad placed against the wrong rectangle
        // misses its expected position.
        view_.hud.safePixels = {10.0f, 12.0f, 630.0f, 470.0f};
        in_.View = &view_;
        in_.HudVisible = true;
        in_.PlayPosition = 12.34f;
        in_.PlayEnd = 20.0f;
        in_.FrameTime = 0.1f;
    }
    RenderView view_;
    ReplayOverlayInputs in_;
    RecordingCanvas canvas_;
};

TEST_F(ReplayOverlayTest, FilmStripScrollsAndShrinksWithTheClosingFade) {
    DrawFilmOverlay(in_, canvas_);
    ASSERT_EQ(canvas_.quads.size(), 3u);
    const ReplayQuad& top = canvas_.quads[0];
    EXPECT_EQ(top.Texture, ReplayOverlayTexture::FilmStrip);
    // The top bar reaches a tenth of the viewport height, 48 pixels, below the screen rectangle's
    // top at 4. The bottom bar mirrors it, starting at 476 - 48 = 428.
    EXPECT_NEAR(top.Y1, 4.0f + 48.0f, 1e-4f);
    EXPECT_NEAR(top.U0, 0.4f, 1e-3f);  // fraction of 123.4
    EXPECT_EQ(top.U1 - top.U0, 10.0f);
    EXPECT_EQ(top.V0, 0.0f);
    const ReplayQuad& bottom = canvas_.quads[1];
    EXPECT_NEAR(bottom.Y0, -0.1f * 480.0f + 476.0f, 1e-3f);
    EXPECT_EQ(bottom.Y1, 480.0f);
    const ReplayQuad& logo = canvas_.quads[2];
    EXPECT_EQ(logo.Texture, ReplayOverlayTexture::Logo);
    EXPECT_NEAR(logo.X0, 6.0f * 0.8f + 10.0f, 1e-4f);
    EXPECT_NEAR(logo.Y1, 36.0f * 0.8f + 12.0f, 1e-4f);
    EXPECT_EQ(AlphaOf(logo), 255u);
    EXPECT_EQ(canvas_.blends,
              (std::vector<ReplayOverlayBlend>{ReplayOverlayBlend::Strip, ReplayOverlayBlend::Logo}));

    // The closing 0.75 s: half way the bars are half as tall, the logo half
    // transparent; at the end nothing is drawn.
    struct Case {
        float left;
        size_t quads;
        float topHeight;
        uint32_t logoAlpha;
    };
    // With 0.375 s left the fade is 0.375 / 0.75 = 0.5. It scales the whole lower edge, 52 to 26,
    // not just the 48 pixels below the rectangle, and gives the logo 0.5 x 255 + 0.5 = 128.
    const Case cases[] = {{1.0f, 3, 52.0f, 255}, {0.375f, 3, 26.0f, 128}, {0.0f, 0, 0.0f, 0}};
    for (const Case& c : cases) {
        canvas_.quads.clear();
        in_.Ending = true;
        in_.PlayPosition = in_.PlayEnd - c.left;
        DrawFilmOverlay(in_, canvas_);
        ASSERT_EQ(canvas_.quads.size(), c.quads) << c.left;
        if (c.quads == 0) continue;
        EXPECT_NEAR(canvas_.quads[0].Y1, c.topHeight, 1e-3f) << c.left;
        EXPECT_EQ(AlphaOf(canvas_.quads[2]), c.logoAlpha) << c.left;
    }
    // Without the HUD nothing at all.
    canvas_.quads.clear();
    in_.Ending = false;
    in_.HudVisible = false;
    DrawFilmOverlay(in_, canvas_);
    ReplayPanel panel;
    // The panel is asked for, so the hidden HUD alone accounts for the empty canvas.
    panel.Shown = true;
    DrawControlPanel(panel, in_, canvas_);
    EXPECT_TRUE(canvas_.quads.empty());
}

TEST_F(ReplayOverlayTest, FirstShownFrameHighlightsPlayAndFadesThePanelIn) {
    ReplayPanel panel;
    panel.Shown = true;
    // A leftover flash on another button, which the first shown frame has to clear.
    panel.Flash[4] = 0.7f;
    DrawControlPanel(panel, in_, canvas_);
    EXPECT_EQ(panel.Highlight, 2);
    EXPECT_EQ(panel.Flash[4], 0.0f);
    // The fade gains the frame time, 0.1 after one draw, which makes the button alpha 0.1 x 255 +
    // 0.5 = 26.
    EXPECT_NEAR(panel.Fade, 0.1f, 1e-6f);
    // Five plain buttons (alpha of the fade) and the key hint.
    ASSERT_EQ(canvas_.quads.size(), 6u);
    // Column 2 is left out because the third button shows it only while paused; during play it
    // shows column 3, and later buttons are shifted by one.
    const int columns[] = {0, 1, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        const ReplayQuad& q = canvas_.quads[static_cast<size_t>(i)];
        EXPECT_NEAR(q.X0, ((static_cast<float>(i) - 2.5f) * 50.0f + 400.0f) * 0.8f, 1e-3f);
        EXPECT_NEAR(q.Y0, 550.0f * 0.8f, 1e-3f);
        EXPECT_NEAR(q.U0, columns[i] / 6.0f, 1e-6f);
        EXPECT_EQ(q.V0, 0.0f);
        EXPECT_EQ(AlphaOf(q), 26u);
    }
    const ReplayQuad& hint = canvas_.quads[5];
    EXPECT_EQ(hint.Texture, ReplayOverlayTexture::KeyHint);
    // The hint stays at half alpha although the panel's fade is only 0.1, and ends at the safe
    // area's right edge.
    EXPECT_EQ(hint.Colour, 0x80FFFFFFu);
    EXPECT_EQ(hint.X1, 630.0f);
    EXPECT_EQ(hint.U1, 0.5f);
    // Over a second the panel is fully in and the play button highlighted.
    for (int i = 0; i < 12; ++i)
        DrawControlPanel(panel, in_, canvas_);
    // Thirteen draws of 0.1 s would pass 1, so the exact comparison also checks the clamp.
    EXPECT_EQ(panel.Fade, 1.0f);
    EXPECT_EQ(panel.Flash[2], 1.0f);
}

TEST_F(ReplayOverlayTest, AButtonUsedAgainKeepsFlashingWhileTheOthersFade) {
    ReplayPanel panel;
    panel.Shown = true;
    panel.Highlight = 3;
    panel.Fade = 1.0f;
    panel.Flash[2] = 1.0f;
    panel.Flash[3] = 2.0f;
    in_.Paused = true;
    DrawControlPanel(panel, in_, canvas_);
    // Both values fall by 2 per second, 0.2 in this frame, whether or not the button is the
    // highlighted one.
    EXPECT_NEAR(panel.Flash[3], 1.8f, 1e-6f);
    EXPECT_NEAR(panel.Flash[2], 0.8f, 1e-6f);
    // Button 2 while paused shows column 2; its highlight over it; button 3
    // plain, highlight and flash.
    std::vector<ReplayQuad> button2;
    std::vector<ReplayQuad> button3;
    for (const ReplayQuad& q : canvas_.quads) {
        if (q.Texture != ReplayOverlayTexture::Buttons) continue;
        // Undoes the HUD scale and the centring, leaving (index - 2.5) x 50: -25 for button 2 and
        // 25 for button 3.
        const float x = q.X0 / 0.8f - 400.0f;
        if (std::abs(x - (-25.0f)) < 0.01f) button2.push_back(q);
        if (std::abs(x - 25.0f) < 0.01f) button3.push_back(q);
    }
    ASSERT_EQ(button2.size(), 2u);
    EXPECT_NEAR(button2[0].U0, 2.0f / 6.0f, 1e-6f);
    EXPECT_EQ(AlphaOf(button2[1]), 204u);  // 0.8 x 255 + 0.5
    ASSERT_EQ(button3.size(), 3u);
    EXPECT_EQ(AlphaOf(button3[1]), 255u);  // capped
    EXPECT_NEAR(button3[2].V0, 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(AlphaOf(button3[2]), 204u);  // 1.8 modulo 1
    panel.Flash[3] = 2.0f;                 // used again
    for (int i = 0; i < 3; ++i)
        DrawControlPanel(panel, in_, canvas_);
    // Three draws take off 0.6: 2.0 becomes 1.4, and the 0.8 left on button 2 becomes 0.2.
    EXPECT_NEAR(panel.Flash[3], 1.4f, 1e-5f);
    EXPECT_NEAR(panel.Flash[2], 0.2f, 1e-5f);
}

TEST_F(ReplayOverlayTest, WithoutTheAtlasOrWhileEndingOnlyTheHintOrNothing) {
    ReplayPanel panel;
    panel.Shown = true;
    canvas_.buttons = false;
    DrawControlPanel(panel, in_, canvas_);
    ASSERT_EQ(canvas_.quads.size(), 1u);
    EXPECT_EQ(canvas_.quads[0].Texture, ReplayOverlayTexture::KeyHint);
    // No button is highlighted without the atlas, whereas the first shown frame with it selects
    // button 2.
    EXPECT_EQ(panel.Highlight, -1);
    canvas_.quads.clear();
    canvas_.buttons = true;
    in_.Ending = true;
    DrawControlPanel(panel, in_, canvas_);
    EXPECT_TRUE(canvas_.quads.empty());
}

}  // namespace
}  // namespace bm
