// The first visible frame: a generated level of 8 x 8 chunks (rolling
// ground with a hill, one material class), the sky with and without a cloud
// picture and one placed model with an opaque and an alpha-tested material,
// drawn by RenderWorld into the scene target and composed into a 320 x 240
// picture, against the reference pictures in reference/. first_frame_shadows
// and first_frame_shadows_bloom are seen against the sun, near the model:
// its cascaded shadows fall towards the viewer, and the sun's disc in the
// sky is what blooms. Each of the two is also drawn with its effect switched
// off, and the pictures must differ where the effect lies, so that the
// reference guards it.
//
// A picture matches when 99.5 % of its pixels are within 3/255 on every
// colour channel. A failure writes the picture drawn and the difference
// (16 times the channel differences) into the test's working folder as
// <name>.actual.bmp and <name>.difference.bmp. To remake the references
// after an intended change of the picture:
//
//   BM_UPDATE_REFERENCES=1 SDL_VIDEODRIVER=offscreen
//     build/test/tests/passes/gl/test_passes_gl --gtest_filter='*FirstVisibleFrame*'
//
// (one command line; BM_SOURCE_DIR, set by the tests' main, names the
// source tree the pictures are written into) and look at the new pictures
// before committing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/cube_maps.h"
#include "passes/headlights_env_cube.h"
#include "passes/shadow_cascades.h"
#include "platform/rect.h"
#include "race/frame_time.h"
#include "render/frame_constants.h"
#include "render/post_effects.h"
#include "render/render_targets.h"
#include "tests/passes/gl/passes_gl_fixture.h"
#include "tests/support/file_check_roads.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "world/light_params.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace bm {
namespace {

using test::ModelBuilder;
using test::PassesGlTest;
using test::Picture;
using test::WorldLevelBuilder;

constexpr int32_t kFrameWidth = 320;
constexpr int32_t kFrameHeight = 240;

// Where the sun stands (its direction from the ground, normalised when set)
// and where the frame is seen from: x, height above the ground and z, and
// the direction of view.
struct Shot {
    float sun[3];
    float camera[3];
    float direction[3];
};

// The sun behind the viewer, the model some 1300 units ahead at the foot
// of the hill.
constexpr Shot kFromAfar{{-0.35f, 0.65f, -0.6f}, {-2600.0f, 260.0f, -2900.0f}, {0.62f, -0.11f, 1.0f}};

// Against the sun: the viewer low, 450 units before the model, looking up
// so that the sun stands in the top of the picture; the shadows of the box
// and of the panel's slats fall on the ground towards the viewer. The sun
// stands 56 degrees high: lower, the ground's ripples that face away from it
// start to shadow themselves.
constexpr Shot kAgainstTheSun{{0.16f, 0.83f, 0.54f}, {-1940.0f, 45.0f, -2280.0f}, {0.48f, 0.41f, 0.78f}};

// The shadows in the frame against the sun: the box's and the slats' on the
// ground before them (left, top, right, bottom pixels).
constexpr IntRect kShadowArea{84, 196, 290, 218};
// Round the sun's disc in that frame.
constexpr IntRect kSunArea{92, 0, 172, 56};
// The sky above the hill in that frame, which the shadows never reach.
constexpr IntRect kSkyArea{0, 0, 320, 120};

// How the shadows are drawn in a frame.
enum class Shadows {
    None,  // no shadow pass (the frames without shadows)
    On,    // the shadow pass with shadows switched on, as the race frame runs it
    Off,   // the same with the shadow setting off: the shadow map stays empty
};

// A reproducible stream of numbers in [0, 1).
struct Noise {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

uint32_t Argb(float a, float r, float g, float b) {
    auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// The texels of every level of a full mip chain of a square picture, each
// level the 2 x 2 average of the one above.
std::vector<std::vector<uint32_t>> MipChain(std::vector<uint32_t> level, uint32_t size) {
    std::vector<std::vector<uint32_t>> levels{level};
    while (size > 1) {
        const uint32_t half = size / 2;
        std::vector<uint32_t> next(half * half);
        for (uint32_t y = 0; y < half; ++y) {
            for (uint32_t x = 0; x < half; ++x) {
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t sum = 0;
                    for (uint32_t k = 0; k < 4; ++k)
                        sum += (level[(2 * y + k / 2) * size + 2 * x + k % 2] >> shift) & 0xFFu;
                    out |= ((sum + 2) / 4) << shift;
                }
                next[y * half + x] = out;
            }
        }
        levels.push_back(next);
        level = next;
        size = half;
    }
    return levels;
}

// The ground's vertex weights: baked shade 1 and the full shadow-bias
// factor (blue), which only the shadow pass reads.
constexpr uint32_t kGroundWeights = 0xFFFF0000u;

float Height(float x, float z) {
    const float dx = x - 500.0f;
    const float dz = z - 900.0f;
    return 650.0f * std::exp(-(dx * dx + dz * dz) / (2.0f * 1300.0f * 1300.0f)) +
           25.0f * std::sin(x * 0.004f) * std::cos(z * 0.003f);
}

class FirstFrameTest : public PassesGlTest {
protected:
    Texture* MipTexture(uint32_t size, const std::vector<uint32_t>& texels) {
        const std::vector<std::vector<uint32_t>> chain = MipChain(texels, size);
        std::vector<TextureLevelData> levels;
        uint32_t edge = size;
        for (const std::vector<uint32_t>& l : chain) {
            levels.push_back({l.data(), static_cast<int32_t>(edge * 4), static_cast<uint32_t>(l.size() * 4)});
            edge = std::max(edge / 2, 1u);
        }
        Texture* t = CurrentRenderDevice->CreateTexture(size, size, static_cast<int32_t>(levels.size()),
                                                        kFormatA8R8G8B8 | kFormatSrgbBit,
                                                        ResourceUsage::Immutable, levels.data(), 0);
        textures_.push_back(t);
        return t;
    }

    void BuildScene(const Shot& shot = kFromAfar) {
        shot_ = shot;
        // Grass: greens and browns.
        Noise noise{12345u};
        std::vector<uint32_t> grass(64 * 64);
        for (uint32_t& t : grass) {
            const float n = noise.Next();
            t = Argb(1.0f, 0.28f + 0.18f * n, 0.42f + 0.2f * noise.Next(), 0.16f + 0.08f * n);
        }
        Texture* ground = MipTexture(64, grass);
        // Slats for the alpha-tested box: opaque bars with gaps between.
        std::vector<uint32_t> slats(16 * 16);
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 16; ++x)
                slats[y * 16 + x] =
                    (x / 2) % 2 == 0 ? Argb(1.0f, 0.85f, 0.8f, 0.7f) : Argb(0.0f, 0.0f, 0.0f, 0.0f);
        }
        Texture* fence = MipTexture(16, slats);

        ModelBuilder b;
        const int32_t solid = b.AddMaterial(test::MakeMaterial(0, 0, 0, 0xB04020));
        const int32_t cut = b.AddMaterial(test::MakeMaterial(1, 4, 0, 0xFFFFFF, fence));
        b.AddNode(-1);
        const float left[3] = {-90.0f, 60.0f, 0.0f};
        const float right[3] = {90.0f, 80.0f, 0.0f};
        const float box[3] = {60.0f, 60.0f, 60.0f};
        const float panel[3] = {70.0f, 80.0f, 70.0f};
        b.AddBox(0, solid, left, box);
        b.AddBox(0, cut, right, panel);
        const int32_t model = b.Install();
        ASSERT_GE(model, 0);

        WorldLevelBuilder level(8, 8);
        const int16_t grassMaterial = level.AddMaterial(1, {level.AddTexture(ground), -1, -1, -1});
        for (int32_t z = 0; z < 8; ++z) {
            for (int32_t x = 0; x < 8; ++x)
                level.AddHeightfield(x, z, 9, Height, grassMaterial, 0xFFFFFFFFu, kGroundWeights);
        }
        const int16_t def = level.AddObjectDef(static_cast<int16_t>(model), 0, ModelAt(model)->radius);
        const float px = -1700.0f;
        const float pz = -1900.0f;
        level.AddSceneObject(def, px, Height(px, pz) - 5.0f, pz,
                             {0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)});
        level.Finish();
        const float* sun = shot.sun;
        const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
        for (int i = 0; i < 3; ++i)
            Scenario.SunDirection[i] = sun[i] / length;
        PrepareWorldRendering();  // the sun, the checked level, the sky (no cloud file)
        ASSERT_TRUE(WorldLevel.loaded);
    }

    Texture* CloudPicture() {
        Noise noise{777u};
        std::vector<uint32_t> clouds(128 * 128);
        // Soft blobs of white with alpha, denser towards the zenith (v 0).
        std::vector<std::array<float, 3>> blobs;
        for (int k = 0; k < 40; ++k)
            blobs.push_back({noise.Next(), noise.Next() * 0.8f, 0.04f + 0.08f * noise.Next()});
        for (uint32_t y = 0; y < 128; ++y) {
            for (uint32_t x = 0; x < 128; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / 128.0f;
                const float v = (static_cast<float>(y) + 0.5f) / 128.0f;
                float a = 0.0f;
                for (const auto& blob : blobs) {
                    float du = std::fabs(u - blob[0]);
                    du = std::min(du, 1.0f - du);
                    const float dv = v - blob[1];
                    a += std::exp(-(du * du + dv * dv) / (blob[2] * blob[2]));
                }
                a = std::clamp(a * 0.7f, 0.0f, 0.9f);
                clouds[y * 128 + x] = Argb(a, 0.95f, 0.95f, 0.97f);
            }
        }
        return MipTexture(128, clouds);
    }

    // One frame of view 0 seen from the scene's shot: the world into the
    // scene target, then the composite into a picture of the screen's size.
    // With a shadow pass, the view's headlight constants and shadow cascades
    // come first, as the race frame runs them.
    Picture Frame(Shadows shadows = Shadows::None) {
        RenderView& view = RaceViews[0];
        const float x = shot_.camera[0];
        const float z = shot_.camera[2];
        const float* d = shot_.direction;
        test::PlaceCamera(view, x, Height(x, z) + shot_.camera[1], z, d[0], d[1], d[2], kFrameWidth,
                          kFrameHeight);
        RenderDevice* device = CurrentRenderDevice;
        BindSceneTarget(view);
        if (shadows != Shadows::None) {
            ShadowPass = ShadowPassState{};
            ShadowSwitch.ShadowsEnabled = shadows == Shadows::On;
            SetHeadlightConeConstants(RaceViews[0], Cars());
            SetShadowsFlag(false);
            RenderShadowMaps(RaceViews[0], WorldPassInputs{});
            SetShadowsFlag(true);
        }
        RenderWorld(view, WorldPassInputs{}, true);
        if (shadows != Shadows::None) {
            SetShadowsFlag(false);
            ShadowSwitch = ShadowSwitchState{};
        }
        PushTarget(kFrameWidth, kFrameHeight);
        PostEffectInputs post = ScenarioPostEffectInputs();
        post.FrameTime = CurrentFrameTime().FrameTime;
        PostEffectsOf(view, 0, post);
        Picture p = ReadTarget(target_);
        device->PopRenderTarget();
        ReleaseAndClear(target_);
        ReleaseAndClear(targetTexture_);
        ReleaseAndClear(depth_);
        device->SetRenderTarget(0, device->back_buffer());
        device->SetDepthSurface(device->default_depth_surface());
        return p;
    }

    // The effect shows: at least the share of the pixels of the area
    // differs between the picture with it and the one without it.
    static void ExpectEffectIn(const Picture& with, const Picture& without, const IntRect& area, double share,
                               const char* what) {
        ASSERT_EQ(with.width, without.width);
        ASSERT_EQ(with.height, without.height);
        const int32_t changed = ChangedPixels(with, without, area);
        const int32_t pixels = (area.right - area.left) * (area.bottom - area.top);
        EXPECT_GE(changed, share * pixels) << what << ": " << changed << " of the " << pixels
                                           << " pixels of the area differ by more than " << kTolerance;
    }

    void Compare(const Picture& actual, const std::string& name) {
        if (!test::CompareWithReference(actual, name)) GTEST_SKIP() << "wrote the reference picture " << name;
    }

    static constexpr int kTolerance = 3;  // on each colour channel, of 255
    Shot shot_ = kFromAfar;
};

TEST_F(FirstFrameTest, FirstVisibleFrameWithoutACloudPicture) {
    if (!StartGraphics(kFrameWidth, kFrameHeight)) GTEST_SKIP() << "no OpenGL";
    BuildScene();
    ASSERT_EQ(SkyBall.CloudPicture, nullptr);
    Compare(Frame(), "first_frame_clear");
}

TEST_F(FirstFrameTest, FirstVisibleFrameWithACloudPicture) {
    if (!StartGraphics(kFrameWidth, kFrameHeight)) GTEST_SKIP() << "no OpenGL";
    BuildScene();
    SkyBall.CloudPicture = CloudPicture();
    const Picture p = Frame();
    SkyBall.CloudPicture = nullptr;  // the fixture's texture
    Compare(p, "first_frame_clouds");
}

// The second reference picture: the frame against the sun with its shadows
// (the box and the panel's slats cast theirs on the ground before them).
// With the shadow setting off, the same frame differs in the shadows and
// nowhere in the sky. The frame time stays 0: the frames after the first
// keep the exposure the first one measured (the first frame after the
// exposures start afresh takes its measurement as it is).
TEST_F(FirstFrameTest, FirstVisibleFrameWithShadows) {
    if (!StartGraphics(kFrameWidth, kFrameHeight)) GTEST_SKIP() << "no OpenGL";
    BuildScene(kAgainstTheSun);
    SkyBall.CloudPicture = CloudPicture();
    ASSERT_EQ(CurrentFrameTime().FrameTime, 0.0f);
    Frame(Shadows::On);
    const Picture p = Frame(Shadows::On);
    const Picture off = Frame(Shadows::Off);
    SkyBall.CloudPicture = nullptr;  // the fixture's texture
    Compare(p, "first_frame_shadows");
    ExpectEffectIn(p, off, kShadowArea, 0.4, "the shadows");
    EXPECT_EQ(ChangedPixels(p, off, kSkyArea), 0) << "the shadows reach the sky";
}

// The same frame with the exposure adapted to the scene: the sun's disc
// blooms, streaks and throws its lens ghosts. Two frames of a second each:
// the first adapts the exposure (from its start value), the second
// thresholds its bright pass with the adapted value. With the lighting
// parameter "   Bloom" at 0 (and the frame time 0, which keeps that
// exposure), the same frame differs round the sun.
TEST_F(FirstFrameTest, FirstVisibleFrameWithShadowsAndBloom) {
    if (!StartGraphics(kFrameWidth, kFrameHeight)) GTEST_SKIP() << "no OpenGL";
    BuildScene(kAgainstTheSun);
    SkyBall.CloudPicture = CloudPicture();
    const float frameTime = CurrentFrameTime().FrameTime;
    CurrentFrameTime().FrameTime = 1.0f;
    Frame(Shadows::On);
    const Picture p = Frame(Shadows::On);
    CurrentFrameTime().FrameTime = 0.0f;
    Lighting.Bloom = 0.0f;
    const Picture plain = Frame(Shadows::On);
    CurrentFrameTime().FrameTime = frameTime;
    SkyBall.CloudPicture = nullptr;  // the fixture's texture
    Compare(p, "first_frame_shadows_bloom");
    ExpectEffectIn(p, plain, kSunArea, 0.75, "the bloom round the sun");
}

// The data pack's scenario as the scenario load leaves it reaches the
// world pass whole and covers the ground of the picture.
TEST_F(FirstFrameTest, ThePacksScenarioIsDrawn) {
    constexpr int32_t kSmallWidth = 160;
    constexpr int32_t kSmallHeight = 120;
    if (!StartGraphics(kSmallWidth, kSmallHeight)) GTEST_SKIP() << "no OpenGL";
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    test::FileCheckRoads roads;
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(LoadScenario("Demo", 0, roads));
    PrepareWorldRendering();
    ASSERT_TRUE(WorldLevel.loaded);
    EXPECT_EQ(WorldLevel.droppedRanges, 0);
    EXPECT_GT(WorldLevel.ranges.size(), 0u);
    RenderView& view = RaceViews[0];
    test::PlaceCamera(view, 0.0f, 700.0f, -300.0f, 0.0f, -1.0f, 0.4f, kSmallWidth, kSmallHeight);
    PushTarget(kSmallWidth, kSmallHeight);
    WorldPassInputs inputs;
    inputs.ClearColour = 0xFF00FF;  // no ground is magenta
    RenderWorld(view, inputs, true);
    const Picture p = ReadTarget(target_);
    int ground = 0;
    for (size_t i = 0; i < p.bgra.size(); i += 4)
        ground += p.bgra[i + 2] == 255 && p.bgra[i + 1] == 0 && p.bgra[i] == 255 ? 0 : 1;
    EXPECT_GT(ground, kSmallWidth * kSmallHeight * 9 / 10) << "the ground fills the picture";
    ReleaseWorldRendering();
    UnloadScenario(false, roads);
    ReleaseColorMasks();
    ReleaseCrossCubeMap();
    ClearRaceInfo(RaceInfo);
}

}  // namespace
}  // namespace bm
