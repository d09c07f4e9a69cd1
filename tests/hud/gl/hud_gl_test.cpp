// The HUD on OpenGL (the software renderer when headless): quads land on
// whole pixels at 1:1, a masked quad, and a line of every HUD font of the
// pack against reference pictures.

#include <gtest/gtest.h>

#include <vector>

#include "camera/hud_screen.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "tests/hud/gl/hud_gl_fixture.h"

namespace bm {
namespace {

// At 1:1: one layout unit is one pixel.
class HudGlOneToOne : public test::HudGlTest {
protected:
    void SetUp() override {
        test::HudGlTest::SetUp();
        screen_.viewWidth = kWidth;
        screen_.viewHeight = kHeight;
        screen_.layoutWidth = kWidth;
        screen_.layoutHeight = kHeight;
    }

    // The back buffer cleared to a colour, ready for the HUD at 1:1.
    void Begin(uint32_t colour) {
        test::HudGlTest::Begin(colour);
        SetHudMaterialLayout(screen_);
    }

    HudScreen screen_;
};

TEST_F(HudGlOneToOne, AQuadOnWholeUnitsCoversExactlyItsPixels) {
    Begin(0xFF000000u);
    DrawHudQuad(nullptr, 0xFFFFFFFFu, 10.0f, 20.0f, 30.0f, 25.0f, 0, 0, 1, 1, false);
    const test::Picture p = Read();
    // Inside white, outside black, no half-covered row or column.
    for (int y = 18; y < 28; ++y) {
        for (int x = 8; x < 33; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 25;
            EXPECT_EQ(Pixel(p, x, y)[1], inside ? 255 : 0) << x << "," << y;
        }
    }
}

TEST_F(HudGlOneToOne, AMaskedQuadTakesTheMasksAlpha) {
    // A 4 x 4 mask: the left half opaque, the right half transparent.
    std::vector<uint8_t> texels(4 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            texels[(static_cast<size_t>(y) * 4 + static_cast<size_t>(x)) * 4 + 3] = 255;
    TextureLevelData level{texels.data(), 16, static_cast<uint32_t>(texels.size())};
    Texture* mask =
        CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, &level, 0);
    ASSERT_NE(mask, nullptr);
    const std::vector<uint8_t> opaque(4 * 4 * 4, 255);
    TextureLevelData whiteLevel{opaque.data(), 16, static_cast<uint32_t>(opaque.size())};
    Texture* white =
        CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, &whiteLevel, 0);
    ASSERT_NE(white, nullptr);
    Begin(0xFF202020u);
    SetHudMask(mask, 100.0f, 60.0f, 200.0f, 160.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    DrawHudQuad(white, 0xFF40C0FFu, 100.0f, 60.0f, 200.0f, 160.0f, 0, 0, 1, 1, false);
    SetHudMask(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    const test::Picture p = Read();
    EXPECT_EQ(Pixel(p, 120, 100)[0], 0xFF);  // blue of the left half
    EXPECT_EQ(Pixel(p, 120, 100)[1], 0xC0);
    EXPECT_EQ(Pixel(p, 180, 100)[1], 0x20);  // the right half shows the background
    ExpectReference(p, "masked_quad");
    RefCounted::Release(mask);
    RefCounted::Release(white);
}

TEST_F(HudGlOneToOne, EveryHudFontDrawsALineAtOneToOne) {
    Begin(0xFF103050u);
    float y = 22.0f;
    for (int32_t i = 0; i < kHudFontCount; ++i) {
        const VectorFont& font = CurrentHudFonts().fonts[i];
        ASSERT_FALSE(font.Empty()) << kHudFontFiles[i];
        const char* text =
            i == static_cast<int32_t>(HudFontId::ArrowsFont) ? "< ^ > v" : "Race 1:05 \x80 Ende";
        DrawVecFontText(font, text, 8.0f, y, 20.0f, 0xFFFFFFFFu, 0.0f, kVecTextLeft, false);
        y += 24.0f;
    }
    ExpectReference("hud_fonts");
}

}  // namespace
}  // namespace bm
