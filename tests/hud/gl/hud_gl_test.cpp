// The HUD on OpenGL (the software renderer when headless): quads land on
// whole pixels at 1:1, a masked quad, and a line of every HUD font of the
// pack against reference pictures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/hud_screen.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "platform/config.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class HudGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConfigForTesting();
        Config.Xres = kWidth;
        Config.Yres = kHeight;
        Config.Windowed = true;
        Config.ShadowMapSize = 256;
        Config.CubeMapSize = 16;
        window_ = GlWindow::Create(kWidth, kHeight);
        if (!window_) GTEST_SKIP() << "no SDL video";
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window());
        if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
        ASSERT_TRUE(LoadStdTextures(std::move(backend), windows_));
        CreateHudBuffers();
        screen_.viewWidth = kWidth;
        screen_.viewHeight = kHeight;
        screen_.layoutWidth = kWidth;  // 1:1
        screen_.layoutHeight = kHeight;
    }
    void TearDown() override {
        if (CurrentRenderDevice != nullptr) {
            ReleaseHudBuffers();
            ShutdownGraphics();
        }
        window_.reset();
        FreeHudFonts();
        ResetConfigForTesting();
    }

    // The back buffer cleared to a colour, ready for the HUD at 1:1.
    void Begin(uint32_t colour) {
        RenderDevice* device = CurrentRenderDevice;
        device->SetRenderTarget(0, device->back_buffer());
        device->SetViewport(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
        device->ClearViewport(0, colour, 1.0f);
        SetHudMaterialLayout(screen_);
    }

    test::Picture Read() {
        RenderDevice* device = CurrentRenderDevice;
        device->CommitState();
        test::Picture p;
        p.width = kWidth;
        p.height = kHeight;
        EXPECT_TRUE(
            ReadSurfacePixels(device->backend(), device->back_buffer()->backend_surface().get(), &p.bgra));
        return p;
    }

    static const uint8_t* Pixel(const test::Picture& p, int x, int y) {
        return p.bgra.data() + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    }

    std::unique_ptr<GlWindow> window_;
    test::FakeWindowSystem windows_;
    HudScreen screen_;
};

TEST_F(HudGlTest, AQuadOnWholeUnitsCoversExactlyItsPixels) {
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

TEST_F(HudGlTest, AMaskedQuadTakesTheMasksAlpha) {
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
    if (test::CompareWithReferenceIn(p, "tests/hud/gl/reference", "masked_quad")) SUCCEED();
    RefCounted::Release(mask);
    RefCounted::Release(white);
}

TEST_F(HudGlTest, EveryHudFontDrawsALineAtOneToOne) {
    const test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    const test::ScopedCurrentDir here(dir.path());
    LoadHudFonts();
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
    const test::Picture p = Read();
    if (test::CompareWithReferenceIn(p, "tests/hud/gl/reference", "hud_fonts")) SUCCEED();
}

}  // namespace
}  // namespace bm
