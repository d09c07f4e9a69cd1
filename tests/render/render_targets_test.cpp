/*
 * Checks the sizes, formats, creation, release and recreation of the renderer's targets, and the
 * order of a display mode change. Tests write the global Config, call Start to bring graphics up
 * on a recording backend, then read the global RenderTargets or the calls the backend noted.
 * Settings must therefore be in place before Start, or before the Create call that is meant to
 * read them. Failures are planted with FailNext ahead of the call under test, and the assertions
 * then look at what was kept, released or switched off.
 */
#include "render/render_targets.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "camera/render_view.h"
#include "render/lost_device.h"
#include "tests/render/graphics_fixture.h"
#include "tests/support/log_capture.h"

namespace bm {
namespace {

using test::GraphicsTest;

// Gives the size as a pair, so it compares directly with the table entries below and a failed
// check prints both numbers.
std::pair<int32_t, int32_t> SizeOf(const PostTarget& t) {
    const Size2 s = GetTextureSize(t.texture);
    return {s.width, s.height};
}

// Level 1 is the full layout; level 2 halves the width, level 3 the height and level 4 both. Wide
// at level 1 the first bloom target is 640 x 384, at level 2 it is 320 x 384. Each further bloom
// level halves both axes, and each luminance target has a quarter of the edge of the one before,
// down to 1 x 1. Levels 2 and 4 start the luminance chain at 64 instead of 256 and so hold one
// target fewer.
TEST_F(GraphicsTest, PostChainTablesFollowTheViewLayout) {
    struct Case {
        int32_t level;
        bool wide;
        std::vector<std::pair<int32_t, int32_t>> bloom;
        std::vector<int32_t> luminance;
    };
    const Case cases[] = {
        {1,
         true,
         {{640, 384}, {320, 192}, {160, 96}, {80, 48}, {40, 24}, {20, 12}, {10, 6}},
         {256, 64, 16, 4, 1}},
        {1,
         false,
         {{512, 384}, {256, 192}, {128, 96}, {64, 48}, {32, 24}, {16, 12}, {8, 6}},
         {256, 64, 16, 4, 1}},
        {2, true, {{320, 384}, {160, 192}, {80, 96}, {40, 48}, {20, 24}, {10, 12}, {5, 6}}, {64, 16, 4, 1}},
        {3,
         false,
         {{512, 192}, {256, 96}, {128, 48}, {64, 24}, {32, 12}, {16, 6}, {8, 3}},
         {256, 64, 16, 4, 1}},
        {4, false, {{256, 192}, {128, 96}, {64, 48}, {32, 24}, {16, 12}, {8, 6}, {4, 3}}, {64, 16, 4, 1}},
    };
    for (const Case& c : cases) {
        // Both flags are set together before Start, since the wide sizes are expected of a wide
        // window and the narrower ones with both flags off.
        Config.Windowed = c.wide;
        Config.WideWindow = c.wide;
        Start();
        // Start leaves a level 1 chain behind. Releasing it first makes each case build its chain
        // from an empty set, including the cases that ask for level 1 themselves.
        ReleaseBloomTargets();
        CreatePostTargetChain(c.level);
        const RenderTargetSet& t = RenderTargets;
        EXPECT_EQ(t.PostChainLevel, c.level);
        for (int level = 0; level < kBloomLevelCount; ++level) {
            EXPECT_EQ(SizeOf(t.BloomLevels[level][0]), c.bloom[static_cast<size_t>(level)])
                << c.level << ":" << level;
            EXPECT_EQ(SizeOf(t.BloomLevels[level][1]), c.bloom[static_cast<size_t>(level)]);
            ASSERT_NE(t.BloomLevels[level][0].surface, nullptr);
        }
        // Must stop here on a mismatch: the loop below indexes LuminanceChain by the length of the
        // expected list.
        ASSERT_EQ(t.LuminanceCount, static_cast<int32_t>(c.luminance.size())) << c.level;
        for (size_t i = 0; i < c.luminance.size(); ++i) {
            EXPECT_EQ(SizeOf(t.LuminanceChain[i]), std::make_pair(c.luminance[i], c.luminance[i]));
            EXPECT_EQ(t.LuminanceChain[i].texture->format(), kFormatR16F);
        }
        // The exposure targets are single texels with two channels, whatever the level.
        for (const PostTarget& e : t.ExposureTargets) {
            EXPECT_EQ(SizeOf(e), std::make_pair(1, 1));
            EXPECT_EQ(e.texture->format(), kFormatG16R16F);
        }
        // Glare and flare targets share the size of the second bloom level, 320 x 192 for the wide
        // level 1 case.
        for (const PostTarget& g : t.GlareTargets)
            EXPECT_EQ(SizeOf(g), c.bloom[1]);
        for (const PostTarget& f : t.FlareTargets)
            EXPECT_EQ(SizeOf(f), c.bloom[1]);
        // New exposure targets hold no earlier result, so building the chain has to ask for the
        // exposure to start over.
        EXPECT_TRUE(ExposureRestart);
        // The next case changes Config and calls Start again, which needs the previous device
        // gone.
        ShutdownGraphics();
    }
}

TEST_F(GraphicsTest, TheLuminanceChainFallsBackToR32FWhereR16FCannotServe) {
    Start();
    ReleaseBloomTargets();
    // The mask grants R16F use as a texture and filtering but not as a render target, so the chain
    // cannot draw into it and has to take the other format.
    backend_->SetFormatSupport(D3DFormat::R16F, RecordingBackend::kSupportTexture | usage::kQueryFilter);
    CreatePostTargetChain(4);
    EXPECT_EQ(RenderTargets.LuminanceChain[0].texture->format(), kFormatR32F);
}

// Covers the choice of level from the race layout, and that a chain is rebuilt when the chosen
// level differs from the current one but left alone when it is the same.
TEST_F(GraphicsTest, TheSameLevelAgainMakesNothingAndARaceLayoutPicksItsLevel) {
    Start();
    EXPECT_EQ(RenderTargets.PostChainLevel, 1);
    CreateBloomTargets(false, 1, false);
    // Start itself creates textures, so zero here also relies on the call record being empty once
    // Start returns.
    EXPECT_EQ(backend_->Count(Call::CreateTexture), 0u);
    EXPECT_FALSE(ExposureRestart);
    struct Case {
        bool split;
        int32_t cars;
        bool sideBySide;
        bool software;
        int32_t level;
    };
    // Without a split screen the car count and the arrangement do not matter, hence level 1 for
    // four cars. Two views take level 2 side by side and level 3 otherwise, three or four views
    // take level 4, and the software flag gives level 4 whatever the rest says.
    for (const Case c :
         {Case{false, 4, true, false, 1}, Case{true, 2, true, false, 2}, Case{true, 2, false, false, 3},
          Case{true, 3, true, false, 4}, Case{true, 4, false, false, 4}, Case{false, 1, false, true, 4},
          Case{true, 2, true, true, 4}, Case{true, 2, false, true, 4}}) {
        EXPECT_EQ(PostChainLevelForRace(c.split, c.cars, c.sideBySide, c.software), c.level)
            << c.split << " " << c.cars << " " << c.sideBySide << " " << c.software;
    }
    // Three views ask for level 4 while level 1 is in place, so the chain is replaced without an
    // explicit release.
    CreateBloomTargets(true, 3, false);
    EXPECT_EQ(RenderTargets.PostChainLevel, 4);
    // On a renderer that draws on the processor one view takes the smallest
    // chain too.
    Config.SoftwareRendererDefaults = true;
    CreateBloomTargets(false, 1, false);
    EXPECT_EQ(RenderTargets.PostChainLevel, 4);
    Config.SoftwareRendererDefaults = false;
    CreateBloomTargets(false, 1, false);
    EXPECT_EQ(RenderTargets.PostChainLevel, 1);
    // Level 0 marks that no chain exists; the texture pointers are null along with it.
    ReleaseBloomTargets();
    EXPECT_EQ(RenderTargets.PostChainLevel, 0);
    EXPECT_EQ(RenderTargets.BloomLevels[0][0].texture, nullptr);
}

TEST_F(GraphicsTest, AntiAliasGivesTheSceneTargetsTheirSamples) {
    // 0 and 1 none, 2 and 3 two samples, 4 and 5 four, 6 and 7 six; above 7 as 7.
    const uint32_t expected[17] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    // The index is half the setting, rounded down and held at 3: 5 gives 2, and 12 would give 6
    // but stays at 3.
    for (int32_t antiAlias = 0; antiAlias <= 16; ++antiAlias)
        EXPECT_EQ(SceneMultisampleIndex(antiAlias), expected[antiAlias]) << antiAlias;
    Config.AntiAlias = 3;
    Start();
    EXPECT_EQ(RenderTargets.SceneTexture->multisample_index(), 1);
    // Direct3D 9 requires a depth surface to have the same multisampling as the colour target it
    // is used with, so both must follow the setting.
    EXPECT_EQ(RenderTargets.SceneDepthSurface->multisample_index(), 1);
    Config.AntiAlias = 12;
    // The setting is read again on each creation, so a new value takes effect without restarting
    // the device.
    CreateSceneTargets();
    EXPECT_EQ(RenderTargets.SceneTexture->multisample_index(), 3);
}

// ShadowMapEdge takes the wanted edge and the device limit, and a limit of 0 means none. The
// result is a power of two, rounded down: 3000 becomes 2048 and 257 becomes 256. A limit that is
// no power of two is rounded down as well, so 8192 under a limit of 3000 gives 2048.
TEST_F(GraphicsTest, SizesAreRoundedAndReducedToTheLargestTexture) {
    EXPECT_EQ(ShadowMapEdge(2048, 0), 2048u);
    EXPECT_EQ(ShadowMapEdge(3000, 0), 2048u);
    EXPECT_EQ(ShadowMapEdge(257, 8192), 256u);
    EXPECT_EQ(ShadowMapEdge(8192, 4096), 4096u);
    EXPECT_EQ(ShadowMapEdge(8192, 3000), 2048u);

    std::vector<std::string> log;
    test::LogToVector capture(log);
    SetLogObserver(&capture);
    Config.Xres = 2000;
    Config.Yres = 1200;
    Config.ShadowMapSize = 4096;
    Config.CubeMapSize = 2048;
    auto backend = MakeBackend();
    // The limit has to be set before the backend is moved into LoadStdTextures, because the target
    // sizes are chosen during that call.
    backend_->SetMaxTextureSize(1024);
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows_));
    SetLogObserver(nullptr);
    // Each axis is reduced by itself: 2000 x 1200 becomes 1024 x 1024, and the proportions are not
    // kept.
    EXPECT_EQ(RenderTargets.SceneTexture->width(), 1024);
    EXPECT_EQ(RenderTargets.SceneTexture->height(), 1024);
    EXPECT_EQ(RenderTargets.ShadowMapTexture->width(), 1024);
    // The stored size must follow the reduced texture and not the configured 4096.
    EXPECT_EQ(RenderTargets.ShadowMapSize, 1024);
    EXPECT_EQ(RenderTargets.EnvironmentCubeTexture->width(), 1024);
    std::string text;
    for (const std::string& line : log)
        text += line;
    EXPECT_NE(text.find("scene width 2000 reduced"), std::string::npos) << text;
    EXPECT_NE(text.find("environment cube edge 2048 reduced"), std::string::npos) << text;
    EXPECT_NE(text.find("shadow map size 4096 taken as 1024"), std::string::npos) << text;
}

TEST_F(GraphicsTest, TheLensMaskIsBrightInTheMiddleAndBlackAtTheCorners) {
    Start();
    ASSERT_NE(RenderTargets.LensMaskTexture, nullptr);
    EXPECT_EQ(RenderTargets.LensMaskTexture->format(), kFormatL8);
    const std::vector<uint8_t>* texels =
        RecordingBackend::TextureLevel(RenderTargets.LensMaskTexture->base_texture().get(), 0, 0);
    ASSERT_NE(texels, nullptr);
    // One byte for each texel. The lambda below indexes without a check, so a wrong size must end
    // the test here.
    ASSERT_EQ(texels->size(), 64u * 64u);
    auto at = [&](int i, int j) { return (*texels)[static_cast<size_t>(j * 64 + i)]; };
    // Texel i lies at x = 2i - 63, so 31 and 32 are at -1 and 1, on either side of the centre. The
    // squared distance is 2, and 255 * 2 / 3969 is 0 in whole numbers, which leaves the full 255.
    EXPECT_EQ(at(31, 31), 255);
    EXPECT_EQ(at(32, 32), 255);
    // At a corner the squared distance is 63 * 63 * 2 = 7938, twice the 3969 at which the mask
    // reaches black, so the value has to be held at 0 and not wrap around.
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(63, 63), 0);
    EXPECT_EQ(at(63, 0), 0);
    // On the axis half-way out: x = 33, y = 1: 255 - floor(255 * 1090 / 3969).
    EXPECT_EQ(at(48, 32), 255 - 255 * 1090 / 3969);
}

TEST_F(GraphicsTest, AFailingMotionBlurSurfaceSwitchesMotionBlurOff) {
    Start();
    Config.MotionBlur = true;
    Config.MotionBlurActive = true;
    // Start ran before the two settings were changed, so the scene targets are made again to gain
    // the motion-blur target.
    CreateSceneTargets();
    EXPECT_NE(RenderTargets.MotionBlurSurface, nullptr);
    // The second texture of the scene targets is the motion-blur target.
    backend_->FailNext(Call::CreateTexture, 1, 1);
    // The scene texture is created first and succeeds; the failure that follows costs the motion
    // blur but must leave the scene targets usable.
    CreateSceneTargets();
    EXPECT_NE(RenderTargets.SceneSurface, nullptr);
    EXPECT_EQ(RenderTargets.MotionBlurTexture, nullptr);
    EXPECT_EQ(RenderTargets.MotionBlurSurface, nullptr);
    EXPECT_FALSE(Config.MotionBlurActive);
    // Switched off, it is not tried again.
    backend_->ClearCalls();
    CreateSceneTargets();
    // The one texture is the scene texture, as MotionBlurActive is now off.
    EXPECT_EQ(backend_->Count(Call::CreateTexture), 1u);
}

TEST_F(GraphicsTest, AFailingSceneSurfaceReleasesAllSceneTargets) {
    Start();
    // The depth surface fails after the scene texture was made, so this checks that a half-built
    // set is taken down again.
    backend_->FailNext(Call::CreateDepthStencilSurface);
    CreateSceneTargets();
    EXPECT_EQ(RenderTargets.SceneTexture, nullptr);
    EXPECT_EQ(RenderTargets.SceneSurface, nullptr);
    EXPECT_EQ(RenderTargets.SceneDepthSurface, nullptr);
    // Now the very first creation fails, with the set already empty from the round before.
    backend_->FailNext(Call::CreateTexture);
    CreateSceneTargets();
    EXPECT_EQ(RenderTargets.SceneTexture, nullptr);
    EXPECT_EQ(RenderTargets.SceneDepthSurface, nullptr);
}

TEST_F(GraphicsTest, BindSceneTargetFallsBackToTheBackBufferOnce) {
    std::vector<std::string> log;
    test::LogToVector capture(log);
    SetLogObserver(&capture);
    Start();
    RenderDevice* device = CurrentRenderDevice;
    RenderView view;
    // Offset and size differ from the full screen, so the viewport checks show that it was taken
    // from the view.
    view.deviceViewport = {10, 20, 300, 200, 0.0f, 1.0f};
    BindSceneTarget(view);
    EXPECT_EQ(device->render_target(0), RenderTargets.SceneSurface);
    EXPECT_EQ(device->GetViewport().width, 300u);
    EXPECT_EQ(device->GetViewport().y, 20u);
    ReleaseSceneTargets();
    // Bound twice without a scene target: both binds must use the back buffer, but just the first
    // may log it.
    BindSceneTarget(view);
    BindSceneTarget(view);
    SetLogObserver(nullptr);
    EXPECT_EQ(device->render_target(0), device->back_buffer());
    int fallbackLines = 0;
    for (const std::string& line : log)
        fallbackLines += line.find("no scene target") != std::string::npos ? 1 : 0;
    EXPECT_EQ(fallbackLines, 1);
    // The flag lives in the global set; cleared here so that a later test can see the message
    // again.
    RenderTargets.SceneFallbackLogged = false;
}

// Takes the place of the steps ChangeDisplayMode calls back into. Each method notes its name and
// some also copy global state at that moment, which shows what was already released, reset or
// rebuilt between two steps.
class RecordingSteps final : public DisplayChangeSteps {
public:
    void WriteAndReadConfig() override {
        order.push_back("config");
        // Acts as if the configuration had been read back with a new size; the reset and the new
        // scene targets are expected to use it.
        Config.Xres = 1280;
        Config.Yres = 720;
    }
    void PlaceWindow() override {
        order.push_back("place");
        chainWhenPlaced = RenderTargets.PostChainLevel;
        sceneWhenPlaced = RenderTargets.SceneTexture != nullptr;
    }
    void ApplyAspect() override {
        order.push_back("aspect");
        viewWidthAtAspect = RaceViews[0].viewportWidth;
    }
    void RestoreWindow() override {
        order.push_back("restore");
        resetsAtRestore = backend->Count(Call::Reset);
        sceneAtRestore = RenderTargets.SceneTexture != nullptr;
    }
    // Not owned. It must be set before the change runs, since RestoreWindow reads the call count
    // through it.
    RecordingBackend* backend = nullptr;
    std::vector<std::string> order;
    // The starting values differ from what the test expects, so a step that is never called shows
    // up as a wrong value and not just as a missing name.
    int32_t chainWhenPlaced = -1;
    bool sceneWhenPlaced = true;
    float viewWidthAtAspect = 0.0f;
    size_t resetsAtRestore = 0;
    bool sceneAtRestore = true;
};

TEST_F(GraphicsTest, TheDisplayChangeRunsInItsOrder) {
    Config.Windowed = true;
    Start();
    RecordingSteps steps;
    steps.backend = backend_;
    ASSERT_TRUE(ChangeDisplayMode(steps));
    EXPECT_EQ(steps.order, (std::vector<std::string>{"config", "place", "aspect", "restore"}));
    EXPECT_EQ(steps.chainWhenPlaced, 0);          // the post chain went first
    EXPECT_FALSE(steps.sceneWhenPlaced);          // then the scene targets
    EXPECT_EQ(steps.viewWidthAtAspect, 1280.0f);  // the screen view before the aspect
    EXPECT_EQ(steps.resetsAtRestore, 1u);         // reset before the window is restored
    EXPECT_FALSE(steps.sceneAtRestore);           // the scene targets last
    ASSERT_NE(RenderTargets.SceneTexture, nullptr);
    EXPECT_EQ(RenderTargets.SceneTexture->width(), 1280);
    EXPECT_EQ(RenderTargets.PostChainLevel, 0);  // until the next race load
    const auto resets = backend_->CallsOf(Call::Reset);
    ASSERT_EQ(resets.size(), 1u);
    // The first two recorded arguments are the back buffer's width and height, which must be the
    // size written by the config step.
    EXPECT_EQ(resets[0].args[0], 1280);
    EXPECT_EQ(resets[0].args[1], 720);

    // Full screen: no window to restore. A failed reset ends the game.
    Config.Windowed = false;
    RecordingSteps failing;
    failing.backend = backend_;
    backend_->FailNext(Call::Reset);
    EXPECT_FALSE(ChangeDisplayMode(failing));
    EXPECT_EQ(failing.order, (std::vector<std::string>{"config", "place", "aspect"}));
    EXPECT_TRUE(QuitRequested);
    EXPECT_TRUE(DeviceResetFailed);
    // The scene targets were released before the reset, and after a failed one they are not
    // created again.
    EXPECT_EQ(RenderTargets.SceneTexture, nullptr);
}

// The wrapper objects stay where they are through a device loss and have their backend objects
// exchanged, so the pointers collected here remain usable after the recovery. Luminance target 4
// exists because Start builds the five-target chain of level 1.
TEST_F(GraphicsTest, ADeviceLossRecreatesEveryTargetAndRestartsTheExposure) {
    Config.MotionBlur = true;
    Config.MotionBlurActive = true;
    Start();
    const RenderTargetSet& t = RenderTargets;
    std::vector<const TextureBase*> textures = {t.SceneTexture,
                                                t.MotionBlurTexture,
                                                t.ShadowMapTexture,
                                                t.LensMaskTexture,
                                                t.BloomLevels[3][1].texture,
                                                t.LuminanceChain[4].texture,
                                                t.ExposureTargets[7].texture,
                                                t.GlareTargets[2].texture,
                                                t.FlareTargets[0].texture,
                                                t.EnvironmentCubeTexture};
    // The old backend pointers are kept for comparison and are not followed after the recovery.
    std::vector<const BackendTexture*> before;
    for (const TextureBase* texture : textures) {
        ASSERT_NE(texture, nullptr);
        before.push_back(texture->base_texture().get());
    }
    const BackendSurface* depthBefore = t.SceneDepthSurface->backend_surface().get();
    // Reports the device as lost but ready to be reset, the state in which recovery can go through
    // at once.
    backend_->SetCooperativeLevel(DeviceStatus::NotReset);
    EXPECT_EQ(RecoverLostDevice(windows_), DeviceRecovery::Reset);
    EXPECT_TRUE(ExposureRestart);
    for (size_t i = 0; i < textures.size(); ++i) {
        ASSERT_NE(textures[i]->base_texture(), nullptr) << i;
        // Default-pool targets have new backend objects; the lens mask keeps its own.
        if (textures[i] != t.LensMaskTexture) {
            EXPECT_NE(textures[i]->base_texture().get(), before[i]) << i;
        }
    }
    EXPECT_NE(t.SceneDepthSurface->backend_surface().get(), depthBefore);
    EXPECT_NE(t.SceneSurface->backend_surface(), nullptr);
}

}  // namespace
}  // namespace bm
