/*
 * Renders with a real GL device and compares the pixels with values known on the CPU. The first
 * test lends small textures of known contents to the shared render targets, runs the final
 * composite for several lighting and mask settings, and checks each pixel against Composite, a
 * double-precision model of the same steps. The second clears the screen to four colours, presents
 * it, saves a screenshot and parses the file by hand. In both, the inputs and frame constants must
 * be in place before the draw whose result is read back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "render/frame_constants.h"
#include "render/post_effects.h"
#include "render/render_targets.h"
#include "render/screenshots.h"
#include "tests/render/gl/render_gl_fixture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::HalfTexture;
using test::Luminance;
using test::RenderGlTest;
using test::Rgba;

Texture* ColourTexture(uint32_t argb) {
    std::vector<uint32_t> texels(16, argb);
    // Four texels of four bytes make a row pitch of 16 and a level of 64 bytes. The caller
    // releases the texture.
    TextureLevelData level{texels.data(), 16, 64};
    return CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
}

// The seven steps of the composite on the CPU.
Rgba Composite(Rgba scene, const Rgba& streaks, const Rgba& flares, const Rgba& bloom, double exposeLog2,
               const Rgba& mask, const FrameLighting& l, double colBlend) {
    const double bloomScale = static_cast<double>(l.Bloom);
    const double exposure = static_cast<double>(l.Exposure);
    const double contrast = static_cast<double>(l.Contrast);
    const double gain = static_cast<double>(l.FinalBright[0]);
    const double offset = static_cast<double>(l.FinalBright[1]);
    const double power = static_cast<double>(l.FinalBright[2]);
    const double saturation = static_cast<double>(l.FinalBright[3]);
    // Streaks are scaled and then squared, so they count for little when dim. With the test's red
    // values, 0.4² + 0.25 · 0.5 + 0.66 · 0.75 = 0.16 + 0.125 + 0.495 = 0.78.
    auto glare = [&](double s, double f, double b) { return (1.6 * s) * (1.6 * s) + 0.25 * f + 0.66 * b; };
    Rgba c = scene;
    c.r += glare(streaks.r, flares.r, bloom.r) * bloomScale;
    c.g += glare(streaks.g, flares.g, bloom.g) * bloomScale;
    c.b += glare(streaks.b, flares.b, bloom.b) * bloomScale;
    // The measured level is stored as a logarithm; a stored 0.75 divides the exposure by 2^0.75,
    // about 1.68.
    const double k = exposure / std::exp2(exposeLog2);
    c = {c.r * k, c.g * k, c.b * k, c.a * k};
    // The luminance is taken once, before the channels change, so all three are blended towards
    // the mask colour at the same brightness. A mask alpha or colBlend of 0 leaves the colour as
    // it is.
    const double y = Luminance(c);
    c.r += (mask.r * y - c.r) * mask.a * colBlend;
    c.g += (mask.g * y - c.g) * mask.a * colBlend;
    c.b += (mask.b * y - c.b) * mask.a * colBlend;
    if (l.Compress > 0) {
        // The curve maps 0 to 0 and 1 to 0.5 for any positive contrast, and approaches 1 for large
        // values. The max keeps pow away from negative input, which would give NaN.
        auto compress = [&](double v) { return 1.0 - std::exp2(-std::pow(std::max(v, 0.0), contrast)); };
        c = {compress(c.r), compress(c.g), compress(c.b), compress(c.a)};
    }
    // The luminance has to be taken again, because the steps above changed the colour. A
    // saturation of 1 would change nothing and 0 would give grey.
    const double y2 = Luminance(c);
    c.r = y2 + (c.r - y2) * saturation;
    c.g = y2 + (c.g - y2) * saturation;
    c.b = y2 + (c.b - y2) * saturation;
    // Clamping comes before the power because a negative offset can push dark values below 0. With
    // gain 1.1, offset -0.03125 and power 0.5, an input of 0.5 becomes 0.51875 and then about
    // 0.72.
    auto out = [&](double v) { return std::pow(std::clamp(v * gain + offset, 0.0, 1.0), power); };
    // Alpha skips saturation, gain and power; it is just clamped.
    return {out(c.r), out(c.g), out(c.b), std::clamp(c.a, 0.0, 1.0)};
}

TEST_F(RenderGlTest, TheCompositeMatchesItsSevenStepsOnTheCpu) {
    ASSERT_TRUE(started_) << Log();
    RenderDevice* device = CurrentRenderDevice;
    // A 4 x 4 HDR scene of different colours, some far above 1.
    std::vector<float> scene;
    // Red changes by column and green by row, so swapped or flipped axes would show. Multiplying
    // by 7 modulo 16 gives each pixel a different blue. The peaks are 3.8125, 2.375 and 2.8125.
    for (int i = 0; i < 16; ++i) {
        scene.push_back(static_cast<float>(i % 4) * 1.25f + 0.0625f);
        scene.push_back(static_cast<float>(i / 4) * 0.75f + 0.125f);
        scene.push_back(static_cast<float>((i * 7) % 16) * 0.1875f);
        scene.push_back(0.25f + static_cast<float>(i % 3) * 0.375f);
    }
    const Rgba streaks{0.25, 0.125, 0.0625, 0.0};
    const Rgba flares{0.5, 0.25, 1.0, 0.0};
    const Rgba bloom{0.75, 0.5, 0.25, 0.0};
    const double exposeLog2 = 0.75;
    Texture* sceneTexture = HalfTexture(4, 4, kFormatA16B16G16R16F, scene);
    Texture* streakTexture = HalfTexture(4, 4, kFormatA16B16G16R16F, std::vector<float>(16 * 4, 0.0f));
    // The glare inputs have one colour throughout, so filtering or the exact sampling position
    // cannot alter them, and the scene is what varies between pixels.
    auto uniform = [](const Rgba& c) {
        std::vector<float> v;
        for (int i = 0; i < 16; ++i) {
            v.push_back(static_cast<float>(c.r));
            v.push_back(static_cast<float>(c.g));
            v.push_back(static_cast<float>(c.b));
            v.push_back(static_cast<float>(c.a));
        }
        return v;
    };
    RefCounted::Release(streakTexture);
    streakTexture = HalfTexture(4, 4, kFormatA16B16G16R16F, uniform(streaks));
    Texture* flareTexture = HalfTexture(4, 4, kFormatA16B16G16R16F, uniform(flares));
    Texture* bloomTexture = HalfTexture(4, 4, kFormatA16B16G16R16F, uniform(bloom));
    Texture* exposeTexture = HalfTexture(1, 1, kFormatG16R16F, {static_cast<float>(exposeLog2), 0.5f});
    ASSERT_NE(sceneTexture, nullptr);
    ASSERT_NE(exposeTexture, nullptr);

    // The composite reads the shared targets: lend it the test's textures.
    RenderTargetSet saved = RenderTargets;
    // The pointers are swapped without taking references; the test keeps ownership of its textures
    // and puts the saved set back before releasing them.
    RenderTargets.SceneTexture = sceneTexture;
    RenderTargets.GlareTargets[0].texture = streakTexture;
    RenderTargets.FlareTargets[0].texture = flareTexture;
    RenderTargets.BloomLevels[0][0].texture = bloomTexture;
    RenderTargets.ExposureTargets[0].texture = exposeTexture;
    RenderTargets.CurrentExposure[0] = 0;

    Texture* output =
        device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    RenderTarget* target = output->GetRenderTargetSurface(0);
    device->PushRenderTarget(target);
    RaceViews[0].map = false;

    // With and without a colour mask (the mask's step switched off), the
    // gamma of one half (a square root) and others (a power).
    struct Case {
        int32_t compress;
        uint32_t maskArgb;
        float power;
        bool masked;
    };
    // The white mask has alpha 0, so the step runs but must change nothing. 0xFF4080C0 has full
    // alpha and replaces the scene's hue completely. The unmasked cases pass no texture, and
    // Composite gets a blend of 0 to match.
    for (const Case c : {Case{0, 0x00FFFFFFu, 0.5f, true}, Case{1, 0x00FFFFFFu, 0.5f, true},
                         Case{0, 0xFF4080C0u, 0.5f, true}, Case{1, 0xFF4080C0u, 0.5f, true},
                         Case{1, 0xFF4080C0u, 0.4f, true}, Case{0, 0xFF4080C0u, 0.625f, false},
                         Case{1, 0xFF4080C0u, 0.5f, false}}) {
        // Bloom, Exposure and Contrast keep their defaults; Composite reads them from this same
        // object, so both sides agree whatever those are.
        FrameLighting lighting;
        lighting.Compress = c.compress;
        lighting.FinalBright[0] = 1.1f;
        lighting.FinalBright[1] = -0.03125f;
        lighting.FinalBright[2] = c.power;
        lighting.FinalBright[3] = 0.8f;
        // The composite call takes no lighting argument, so the settings have to reach it through
        // the frame constants beforehand.
        SetFrameConstants(RaceViews[0], lighting);
        Texture* mask = ColourTexture(c.maskArgb);
        PostEffectInputs inputs;
        inputs.ColorMask = c.masked ? mask : nullptr;
        inputs.ColBlend = 1.0f;
        // Wiping the target stops the result of the previous case from passing for this one.
        device->ClearViewport(0, 0u, 1.0f);
        ComposeFinalImageOf(IntRect{0, 0, 4, 4}, 0, inputs, RaceViews[0]);
        const std::vector<uint8_t> bytes = Read(target);
        ASSERT_EQ(bytes.size(), 64u);
        // Unpacks A, R, G, B from the high byte down: 0xFF4080C0 becomes red 64/255, green
        // 128/255, blue 192/255 and alpha 1.
        const Rgba maskColour{((c.maskArgb >> 16) & 0xFF) / 255.0, ((c.maskArgb >> 8) & 0xFF) / 255.0,
                              (c.maskArgb & 0xFF) / 255.0, (c.maskArgb >> 24) / 255.0};
        for (int i = 0; i < 16; ++i) {
            const Rgba s{static_cast<double>(scene[static_cast<size_t>(i * 4)]),
                         static_cast<double>(scene[static_cast<size_t>(i * 4 + 1)]),
                         static_cast<double>(scene[static_cast<size_t>(i * 4 + 2)]),
                         static_cast<double>(scene[static_cast<size_t>(i * 4 + 3)])};
            const Rgba expected =
                Composite(s, streaks, flares, bloom, exposeLog2, maskColour, lighting, c.masked ? 1.0 : 0.0);
            const uint8_t* got = &bytes[static_cast<size_t>(i * 4)];  // B, G, R, A
            // One step of an 8-bit channel plus a little for half-float and shader precision,
            // about 0.0049 together.
            const double tolerance = 1.0 / 255.0 + 1e-3;
            EXPECT_NEAR(got[2] / 255.0, expected.r, tolerance)
                << "pixel " << i << " case " << c.compress << c.masked << c.power;
            EXPECT_NEAR(got[1] / 255.0, expected.g, tolerance)
                << "pixel " << i << " case " << c.compress << c.masked << c.power;
            EXPECT_NEAR(got[0] / 255.0, expected.b, tolerance)
                << "pixel " << i << " case " << c.compress << c.masked << c.power;
            EXPECT_NEAR(got[3] / 255.0, expected.a, tolerance)
                << "pixel " << i << " case " << c.compress << c.masked << c.power;
        }
        RefCounted::Release(mask);
    }
    device->PopRenderTarget();
    // Restoring comes first, so that the shared set never points at released textures.
    RenderTargets = saved;
    for (Texture* texture : {sceneTexture, streakTexture, flareTexture, bloomTexture, exposeTexture, output})
        RefCounted::Release(texture);
    // The surface was obtained separately from its texture and carries its own reference.
    RefCounted::Release(target);
}

TEST_F(RenderGlTest, AScreenshotOfKnownColoursParsesBackToThem) {
    ASSERT_TRUE(started_) << Log();
    RenderDevice* device = CurrentRenderDevice;
    // Four quarters: red, green / blue, white.
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    const uint32_t halfW = kWidth / 2;
    const uint32_t halfH = kHeight / 2;
    BeginFrame();
    for (uint32_t q = 0; q < 4; ++q) {
        // The low bit of q picks the column and the high bit the row, so q = 2 is the lower left
        // quarter, blue.
        const Viewport rect{(q & 1) * halfW, (q >> 1) * halfH, halfW, halfH, 0.0f, 1.0f};
        device->Clear(rect, 0, colours[q], 1.0f);
    }
    PresentFrame();
    test::TempDir dir;
    // The name asks for .tga, yet the file is written as shot.BMP: the extension is replaced.
    ASSERT_TRUE(SaveScreenImage(dir.path() + "\\shot.tga"));
    const std::string file = test::ReadFileText(dir / "shot.BMP");
    // A 54-byte header is followed by four bytes per pixel, so rows need no padding.
    ASSERT_EQ(file.size(), 54u + 4u * kWidth * kHeight);
    auto word = [&](size_t at) {
        uint32_t v = 0;
        // Bytes are little-endian. The cast to uint8_t matters because a signed char of 0xFF would
        // otherwise extend into the higher bits.
        for (size_t i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])) << (8 * i);
        return v;
    };
    EXPECT_EQ(word(18), static_cast<uint32_t>(kWidth));
    EXPECT_EQ(word(22), static_cast<uint32_t>(kHeight));
    // Rows bottom-up, B, G, R, 0.
    auto pixel = [&](uint32_t x, uint32_t yFromTop) {
        // The file begins with the bottom row, so the top row of the screen, yFromTop = 0, is row
        // kHeight - 1.
        const size_t row = kHeight - 1 - yFromTop;
        const size_t at = 54 + (row * kWidth + x) * 4;
        return word(at);
    };
    for (uint32_t q = 0; q < 4; ++q) {
        // Samples the middle of each quarter, well away from the borders between colours.
        const uint32_t x = (q & 1) * halfW + halfW / 2;
        const uint32_t y = (q >> 1) * halfH + halfH / 2;
        // B, G, R, 0 read as a little-endian word is 0x00RRGGBB, so the alpha of the expected
        // colour is masked off: red compares as 0x00FF0000.
        EXPECT_EQ(pixel(x, y), colours[q] & 0x00FFFFFFu) << "quarter " << q;
    }
}

}  // namespace
}  // namespace bm
