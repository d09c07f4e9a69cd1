// The race HUD pass on OpenGL: the gun's crosshair in the middle of the view
// and the time display at its top (the text, the clock, its ring a quarter
// run and the seconds left) with the pack's "Elemente.tga", against a
// reference picture.

#include <gtest/gtest.h>

#include <memory>

#include "camera/render_view.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/racehud/race_hud_pass.h"
#include "platform/config.h"
#include "render/render_frame.h"
#include "render/std_textures.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

constexpr int kPassWidth = 320;
constexpr int kPassHeight = 240;

TEST(RaceHudPassGlTest, TheCrosshairAndTheTimeDisplay) {
    ResetConfigForTesting();
    Config.Xres = kPassWidth;
    Config.Yres = kPassHeight;
    Config.Windowed = true;
    Config.ShadowMapSize = 256;
    Config.CubeMapSize = 16;
    std::unique_ptr<GlWindow> window = GlWindow::Create(kPassWidth, kPassHeight);
    if (!window) GTEST_SKIP() << "no SDL video";
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
    if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
    const test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    const test::ScopedCurrentDir here(dir.path());
    test::FakeWindowSystem windows;
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));
    ASSERT_NE(StdTextures.HudElementsTexture, nullptr);
    LoadHudFonts();
    CreateHudBuffers();

    HudScreen& screen = RaceViews[0].hud;
    screen.viewWidth = kPassWidth;
    screen.viewHeight = kPassHeight;
    screen.layoutWidth = 800.0f;
    screen.layoutHeight = 600.0f;
    screen.unitScaleX = screen.unitScaleY = 0.4f;
    screen.shown = true;
    screen.alpha = 1.0f;
    RaceHudPassFrame f;
    f.aimShown = true;
    f.aimX = 200.0f;
    f.aimY = 150.0f;
    f.referenceTime = 40.0f;
    f.timeLeft = 30.0f;
    f.timeText = "Time left";
    f.elements = StdTextures.HudElementsTexture;

    RenderDevice* device = CurrentRenderDevice;
    device->SetRenderTarget(0, device->back_buffer());
    device->SetViewport(Viewport{0, 0, kPassWidth, kPassHeight, 0.0f, 1.0f});
    device->ClearViewport(0, 0xFF50606Cu, 1.0f);
    DrawRaceHudPass(screen, f);
    device->CommitState();
    test::Picture p;
    p.width = kPassWidth;
    p.height = kPassHeight;
    EXPECT_TRUE(
        ReadSurfacePixels(device->backend(), device->back_buffer()->backend_surface().get(), &p.bgra));
    if (test::CompareWithReferenceIn(p, "tests/hud/gl/reference", "race_hud_pass")) SUCCEED();

    ReleaseHudBuffers();
    ShutdownGraphics();
    window.reset();
    FreeHudFonts();
    ResetConfigForTesting();
}

}  // namespace
}  // namespace bm
