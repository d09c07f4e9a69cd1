#pragma once
// The common ground of the HUD's OpenGL tests: a 320 x 240 window on the
// software GL, the generated data pack copied into a game folder of the
// test's own (the current folder while it runs), the standard textures, the
// HUD fonts and buffers; the back buffer cleared and read back, and pictures
// compared with the references of tests/hud/gl/reference
// (BM_UPDATE_REFERENCES=1 remakes them). Everything is undone at the end,
// the elements of every screen deleted. Without a display or an OpenGL 3.3
// context the test is skipped.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "camera/render_view.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "hud/core/hud.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "platform/config.h"
#include "render/render_frame.h"
#include "render/std_textures.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm::test {

class HudGlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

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
        ASSERT_TRUE(CopyDataPack(dir_.path()));
        here_.emplace(dir_.path());
        ASSERT_TRUE(LoadStdTextures(std::move(backend), windows_));
        LoadHudFonts();
        CreateHudBuffers();
    }

    void TearDown() override {
        Hud::DeleteAllElements();
        if (CurrentRenderDevice != nullptr) {
            ReleaseHudBuffers();
            ShutdownGraphics();
        }
        window_.reset();
        FreeHudFonts();
        here_.reset();
        ResetConfigForTesting();
    }

    // The view's screen over the whole window, shown, with the given layout
    // size (one layout unit is kWidth / layoutWidth pixels).
    static HudScreen& ShowScreen(RenderView& view, float layoutWidth, float layoutHeight) {
        HudScreen& screen = view.hud;
        screen.viewWidth = kWidth;
        screen.viewHeight = kHeight;
        screen.layoutWidth = layoutWidth;
        screen.layoutHeight = layoutHeight;
        screen.unitScaleX = static_cast<float>(kWidth) / layoutWidth;
        screen.unitScaleY = static_cast<float>(kHeight) / layoutHeight;
        screen.shown = true;
        screen.alpha = 1.0f;
        view.deviceViewport = RenderView::DeviceViewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        return screen;
    }

    // The back buffer bound and cleared to the colour over the whole window.
    static void Begin(uint32_t colour) {
        RenderDevice* device = CurrentRenderDevice;
        device->SetRenderTarget(0, device->back_buffer());
        device->SetViewport(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
        device->ClearViewport(0, colour, 1.0f);
    }

    // What the back buffer shows.
    static Picture Read() {
        RenderDevice* device = CurrentRenderDevice;
        device->CommitState();
        Picture p;
        p.width = kWidth;
        p.height = kHeight;
        EXPECT_TRUE(
            ReadSurfacePixels(device->backend(), device->back_buffer()->backend_surface().get(), &p.bgra));
        return p;
    }

    static const uint8_t* Pixel(const Picture& p, int x, int y) {
        return p.bgra.data() + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    }

    // A picture (the back buffer when none is given) against reference
    // <name>.bmp.
    static void ExpectReference(const Picture& p, const std::string& name) {
        if (CompareWithReferenceIn(p, "tests/hud/gl/reference", name)) SUCCEED();
    }
    static void ExpectReference(const std::string& name) { ExpectReference(Read(), name); }

private:
    std::unique_ptr<GlWindow> window_;
    FakeWindowSystem windows_;
    TempDir dir_;
    std::optional<ScopedCurrentDir> here_;
};

}  // namespace bm::test
