// The world pass on OpenGL: the sky against the formula it draws, and the
// sign of the decal bias.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/view_math.h"
#include "render/screen_view.h"
#include "tests/passes/gl/passes_gl_fixture.h"

namespace bm {
namespace {

using test::Normalise;
using test::PassesGlTest;
using test::Picture;
using test::WorldLevelBuilder;

TEST(SkyFormula, ZenithAndHorizonLookingAwayFromTheSun) {
    const FrameLighting l;
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    const float sun[3] = {0.0f, 0.0f, 0.0f};
    float zenith[3];
    SkySampleColour(up, down, l.SkyColor1, l.SkyColor2, sun, 40.0f, 1.0f, zenith);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(zenith[i], l.SkyColor1[i] + 0.928f * (l.SkyColor2[i] - l.SkyColor1[i]), 1e-3) << i;
    const float side[3] = {1.0f, 0.0f, 0.0f};
    const float behind[3] = {-1.0f, 0.0f, 0.0f};
    float horizon[3];
    SkySampleColour(side, behind, l.SkyColor1, l.SkyColor2, sun, 40.0f, 0.5f, horizon);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(horizon[i] / 0.5f, l.SkyColor1[i], 0.002f * l.SkyColor1[i]) << i;
}

TEST_F(PassesGlTest, TheSkyMatchesItsFormulaPixelForPixel) {
    constexpr int32_t kSize = 64;
    if (!StartGraphics(kSize, kSize)) GTEST_SKIP() << "no OpenGL";
    RenderView& view = RaceViews[0];
    // From the horizon (bottom rows) up to beyond the zenith, the sun low
    // behind on the left.
    test::PlaceCamera(view, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kSize, kSize);
    float sun[3] = {-0.4f, 0.25f, -1.0f};
    Normalise(sun);
    std::copy_n(sun, 3, SunDirection);
    const FrameLighting lighting;
    CreateSkyBall();  // no cloud picture for "nix"
    ASSERT_EQ(SkyBall.CloudPicture, nullptr);
    PushTarget(kSize, kSize);
    CurrentRenderDevice->ClearViewport(3, 0xFF000000u, 1.0f);
    SetFrameConstants(view, lighting);
    DrawSkyBall(view);
    const Picture p = ReadTarget(target_);

    const float sunColour[3] = {lighting.SunLevel * lighting.SunColor[0],
                                lighting.SunLevel * lighting.SunColor[1],
                                lighting.SunLevel * lighting.SunColor[2]};
    const float halfWidth = view.horizontalExtent * 0.5f;
    const float halfHeight = view.verticalExtent * 0.5f;
    const float* m = view.orientation;  // columns right, up, forward
    int worst = 0;
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            // The device samples a pixel at its whole position (the pixel
            // centres of the device's rasterisation rules).
            const float sx = (static_cast<float>(x) / kSize * 2.0f - 1.0f) * halfWidth;
            const float sy = (1.0f - static_cast<float>(y) / kSize * 2.0f) * halfHeight;
            const float d[3] = {m[0] * sx + m[1] * sy + m[2], m[3] * sx + m[4] * sy + m[5],
                                m[6] * sx + m[7] * sy + m[8]};
            float c[3];
            SkySampleColour(d, sun, lighting.SkyColor1, lighting.SkyColor2, sunColour, lighting.Sun,
                            Lighting.SkyLevel, c);
            const uint8_t* px = p.bgra.data() + (static_cast<size_t>(y) * kSize + x) * 4;
            for (int i = 0; i < 3; ++i) {
                const int expected = static_cast<int>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
                worst = std::max(worst, std::abs(expected - px[2 - i]));
            }
        }
    }
    EXPECT_LE(worst, 1) << "largest difference of a channel, in 1/255";
}

// Ground cells and decals over them, the decals cut into other triangles
// so that the two surfaces' depths differ by rounding only.
TEST_F(PassesGlTest, TheDecalBiasPullsDecalsInFrontOfTheirGround) {
    constexpr int32_t kWidth = 128;
    constexpr int32_t kHeight = 96;
    if (!StartGraphics(kWidth, kHeight)) GTEST_SKIP() << "no OpenGL";
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    Texture* texture = MakeTexture(4, 4, white, true);
    constexpr int32_t kCells = 4;
    WorldLevelBuilder level(kCells, kCells);
    const int16_t slot = level.AddTexture(texture);
    const int16_t ground = level.AddMaterial(1, {slot, -1, -1, -1});
    const int16_t decal = level.AddMaterial(22, {slot, slot, -1, -1});
    auto flat = [](float, float) { return 0.0f; };
    for (int32_t z = 0; z < kCells; ++z) {
        for (int32_t x = 0; x < kCells; ++x) {
            level.AddHeightfield(x, z, 2, flat, ground, 0xFF00FF00u);
            level.AddHeightfield(x, z, 14, flat, decal, 0xFFFF0000u);
        }
    }
    level.Finish();
    ASSERT_TRUE(AssignWorldLevel());

    RenderView& view = RaceViews[0];
    // Inside the grid, looking down at a slant: only decal-covered ground
    // in the picture.
    test::PlaceCamera(view, 0.0f, 300.0f, -1200.0f, 0.0f, -1.0f, 1.0f, kWidth, kHeight);
    PushTarget(kWidth, kHeight);
    auto redShare = [&](float bias) {
        DecalDepthBias = bias;
        RenderWorld(view, WorldPassInputs{}, true);
        const Picture p = ReadTarget(target_);
        int red = 0;
        for (size_t i = 0; i < p.bgra.size(); i += 4)
            red += p.bgra[i + 2] > p.bgra[i + 1] ? 1 : 0;
        return static_cast<double>(red) / static_cast<double>(p.bgra.size() / 4);
    };
    EXPECT_GE(redShare(kDecalDepthBias), 0.999) << "the decal covers its ground";
    EXPECT_LE(redShare(-kDecalDepthBias), 0.001) << "turned round, the bias hides it";
    const double fight = redShare(0.0f);
    RecordProperty("RedShareWithoutBias", std::to_string(fight));
}

}  // namespace
}  // namespace bm
