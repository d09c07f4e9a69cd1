// The exposure, bloom, glare and motion-blur passes on OpenGL against their
// computations on the CPU. The passes read the shared targets; a test lends
// them textures of known contents where it needs them and puts the targets
// back at the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "camera/render_view.h"
#include "gfx/gl/gl_backend.h"
#include "race/frame_time.h"
#include "render/frame_constants.h"
#include "render/lost_device.h"
#include "render/post_effects.h"
#include "render/render_targets.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "tests/render/gl/render_gl_fixture.h"

namespace bm {
namespace {

using test::HalfTexture;
using test::Luminance;
using test::RenderGlTest;
using test::Rgba;

std::vector<float> Uniform(uint32_t width, uint32_t height, const Rgba& c) {
    std::vector<float> v;
    v.reserve(static_cast<size_t>(width) * height * 4);
    for (uint32_t i = 0; i < width * height; ++i) {
        v.push_back(static_cast<float>(c.r));
        v.push_back(static_cast<float>(c.g));
        v.push_back(static_cast<float>(c.b));
        v.push_back(static_cast<float>(c.a));
    }
    return v;
}

// A picture of floats, rows from the top.
struct FloatPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> rgba;
    Rgba At(int32_t x, int32_t y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {static_cast<double>(rgba[i]), static_cast<double>(rgba[i + 1]),
                static_cast<double>(rgba[i + 2]), static_cast<double>(rgba[i + 3])};
    }
};

class PostGlTest : public RenderGlTest {
protected:
    void SetUp() override {
        RenderGlTest::SetUp();
        if (!started_) return;
        saved_ = RenderTargets;
        frameTime_ = 0.0f;
        RaceViews[0].map = false;
        // Every exposure starts at log2 1.
        RestartExposures();
        ASSERT_FALSE(ExposureRestart);
    }

    void TearDown() override {
        if (started_) {
            // Whatever the test lent goes back; the borrowed textures go.
            RestoreTargets();
            for (Texture* t : lent_)
                RefCounted::Release(t);
        }
        RenderGlTest::TearDown();
    }

    void RestoreTargets() {
        RenderTargetSet& t = RenderTargets;
        t.SceneTexture = saved_.SceneTexture;
        for (int k = 0; k < kBloomLevelCount; ++k)
            t.BloomLevels[k][0].texture = saved_.BloomLevels[k][0].texture;
        for (int k = 0; k < kExposureTargetCount; ++k)
            t.ExposureTargets[k].texture = saved_.ExposureTargets[k].texture;
        for (int k = 0; k < kGlareTargetCount; ++k)
            t.GlareTargets[k].texture = saved_.GlareTargets[k].texture;
    }

    Texture* Lend(Texture* texture) {
        EXPECT_NE(texture, nullptr);
        lent_.push_back(texture);
        return texture;
    }

    FloatPicture ReadFloats(const PostTarget& target) {
        CurrentRenderDevice->CommitState();
        FloatPicture p;
        const Size2 size = GetTextureSize(target.texture);
        p.width = size.width;
        p.height = size.height;
        EXPECT_TRUE(ReadSurfaceFloats(CurrentRenderDevice->backend(), target.surface->backend_surface().get(),
                                      &p.rgba));
        EXPECT_EQ(p.rgba.size(), static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
        return p;
    }

    // The state the exposure and bloom sets up for its passes.
    void BeginPasses() {
        RenderDevice* device = CurrentRenderDevice;
        device->PushRenderTarget(RenderTargets.GlareTargets[0].surface);
        device->SetDepthSurface(nullptr);
        device->SetBlendState(SharedStates.BlendOpaque);
        device->SetVertexDeclaration(Shaders.VertexLayouts[29]);
        device->SetVertexShader(Shaders.VertexPrograms[44]);
    }

    // Frame constants with the given ExpLevel.
    static void SetExpLevel(float expLevel) {
        FrameLighting lighting;
        lighting.ExpLevel = expLevel;
        SetFrameConstants(RaceViews[0], lighting);
    }

    // View 0 over the whole of a lent scene texture of that size.
    void LendScene(uint32_t width, uint32_t height, const std::vector<float>& texels) {
        RenderTargets.SceneTexture = Lend(HalfTexture(width, height, kFormatA16B16G16R16F, texels));
        RaceViews[0].deviceViewport = {0,    0,   static_cast<int32_t>(width), static_cast<int32_t>(height),
                                       0.0f, 1.0f};
    }

    // The view's current exposure target.
    static const PostTarget& CurrentExposureTarget(int32_t view) {
        const RenderTargetSet& t = RenderTargets;
        return t.ExposureTargets[2 * view + (t.CurrentExposure[view] & 1)];
    }

    RenderTargetSet saved_;
    float frameTime_ = 0.0f;  // the frame time the exposures adapt over
    std::vector<Texture*> lent_;
};

// ---- Texel addressing --------------------------------------------------------------

// Drawn with bilinear filtering, the centre form must land on texel centres
// (a copy) and the point (1, 1) on the corner of four texels (their mean):
// half a texel off in either would mix neighbours into the results.
TEST_F(PostGlTest, TexelAddressingHitsTexelCentresAndCorners) {
    ASSERT_TRUE(started_) << Log();
    RenderDevice* device = CurrentRenderDevice;
    constexpr uint32_t kW = 8;
    constexpr uint32_t kH = 4;
    std::vector<float> ramp;
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            ramp.push_back(static_cast<float>(x) * 0.5f);
            ramp.push_back(static_cast<float>(y) * 2.0f);
            ramp.push_back(static_cast<float>(x * y) * 0.25f);
            ramp.push_back(1.0f);
        }
    }
    Texture* source = Lend(HalfTexture(kW, kH, kFormatA16B16G16R16F, ramp));
    PostTarget copy;
    copy.texture =
        Lend(device->CreateTexture(kW, kH, 1, kFormatA16B16G16R16F, ResourceUsage::RenderTarget, nullptr, 0));
    copy.surface = copy.texture->GetRenderTargetSurface(0);
    PostTarget half;
    half.texture = Lend(device->CreateTexture(kW / 2, kH / 2, 1, kFormatA16B16G16R16F,
                                              ResourceUsage::RenderTarget, nullptr, 0));
    half.surface = half.texture->GetRenderTargetSurface(0);

    BeginPasses();
    device->SetSamplerState(0, SharedStates.SamplerBilinearClamp);
    device->SetTexture(0, source);
    const float po[4] = {1.0f / kW, 1.0f / kH, kW, kH};
    SetPixelConstant("po", po, 1);
    // The blur with the first weight alone: one tap at the centre.
    const float gb1[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float gb2[4] = {};
    const float across[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    SetPixelConstant("gb1", gb1, 1);
    SetPixelConstant("gb2", gb2, 1);
    SetPixelConstant("blurrdir", across, 1);
    device->SetPixelShader(Shaders.PixelPrograms[86]);
    device->SetRenderTarget(0, copy.surface);
    device->DrawScreenQuad(1, kFullScreenQuad, sizeof(ScreenQuadVertex));
    // The offset copy: the corner between four texels.
    device->SetPixelShader(Shaders.PixelPrograms[83]);
    device->SetRenderTarget(0, half.surface);
    device->DrawScreenQuad(1, kFullScreenQuad, sizeof(ScreenQuadVertex));
    device->PopRenderTarget();

    const FloatPicture c = ReadFloats(copy);
    const FloatPicture h = ReadFloats(half);
    RefCounted::Release(copy.surface);
    RefCounted::Release(half.surface);
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            const Rgba got = c.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
            EXPECT_NEAR(got.r, x * 0.5, 1e-3) << x << ", " << y;
            EXPECT_NEAR(got.g, y * 2.0, 1e-3) << x << ", " << y;
            EXPECT_NEAR(got.b, x * y * 0.25, 1e-3) << x << ", " << y;
        }
    }
    for (uint32_t y = 0; y < kH / 2; ++y) {
        for (uint32_t x = 0; x < kW / 2; ++x) {
            const Rgba got = h.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
            const double mx = 2.0 * x + 0.5;
            const double my = 2.0 * y + 0.5;
            EXPECT_NEAR(got.r, mx * 0.5, 2e-3) << x << ", " << y;
            EXPECT_NEAR(got.g, my * 2.0, 2e-3) << x << ", " << y;
            EXPECT_NEAR(got.b, mx * my * 0.25, 2e-3) << x << ", " << y;
        }
    }
}

// ---- Measurement and adaptation ----------------------------------------------------

TEST_F(PostGlTest, AUniformSceneMeasuresItsNormalisedLogLuminance) {
    ASSERT_TRUE(started_) << Log();
    const RenderTargetSet& t = RenderTargets;
    ASSERT_GT(t.LuminanceCount, 1);
    struct Case {
        Rgba colour;
        float expLevel;
    };
    for (const Case c : {Case{{0.5, 0.25, 0.125, 1.0}, 0.0625f}, Case{{0.02, 0.03, 0.01, 1.0}, 0.01f},
                         Case{{0.25, 0.25, 0.25, 1.0}, 0.5f}, Case{{3.0, 2.0, 1.0, 1.0}, 0.0625f},
                         Case{{0.0, 0.0, 0.0, 1.0}, 0.0f}}) {
        SetExpLevel(c.expLevel);
        LendScene(64, 48, Uniform(64, 48, c.colour));
        ExposureAndBloomOf(0, RaceViews[0], frameTime_);
        const FloatPicture last = ReadFloats(t.LuminanceChain[t.LuminanceCount - 1]);
        ASSERT_EQ(last.width, 1);
        const double y = Luminance(c.colour);
        const double expected =
            std::clamp((std::log2(y + static_cast<double>(c.expLevel)) + 8.0) / 8.0, 0.0, 1.0);
        EXPECT_NEAR(last.At(0, 0).r, expected, 1e-3) << "luminance " << y << " ExpLevel " << c.expLevel;
    }
}

TEST_F(PostGlTest, TheExposureMovesTowardsTheMeasuredValueWithTheFrameTime) {
    ASSERT_TRUE(started_) << Log();
    RenderTargetSet& t = RenderTargets;
    const Rgba colour{0.2, 0.1, 0.05, 1.0};
    const double y = Luminance(colour);
    constexpr float kExpLevel = 0.0625f;
    const double measured = y + static_cast<double>(kExpLevel);  // the geometric mean of a uniform scene
    struct Case {
        float dt;
        double previousLog2;
    };
    for (const Case c : {Case{0.0f, 0.75}, Case{0.0f, -3.5}, Case{100.0f, 0.75}, Case{100.0f, -7.0},
                         Case{0.25f, 0.75}, Case{1.0f, -3.5}}) {
        SetExpLevel(kExpLevel);
        LendScene(64, 48, Uniform(64, 48, colour));
        frameTime_ = c.dt;
        // The view's previous exposure (its current one before the swap),
        // measured in an earlier frame.
        t.CurrentExposure[0] = 0;
        t.ExposureUnmeasured[0] = false;
        t.ExposureTargets[0].texture =
            Lend(HalfTexture(1, 1, kFormatG16R16F, {static_cast<float>(c.previousLog2), 0.375f}));
        ExposureAndBloomOf(0, RaceViews[0], frameTime_);
        t.ExposureTargets[0].texture = saved_.ExposureTargets[0].texture;
        ASSERT_EQ(t.CurrentExposure[0], 1);
        const FloatPicture e = ReadFloats(t.ExposureTargets[1]);
        const double k = std::exp2(-2.73696566 * static_cast<double>(c.dt));
        const double previous = std::exp2(c.previousLog2);
        const double expected = std::log2(measured + (previous - measured) * k);
        const Rgba got = e.At(0, 0);
        EXPECT_NEAR(got.r, expected, 1e-2) << "dt " << c.dt << " previous " << c.previousLog2;
        EXPECT_NEAR(got.g, 0.375, 1e-3);  // carried along
        if (c.dt == 0.0f) {
            EXPECT_NEAR(got.r, c.previousLog2, 2e-3);
        }
        if (c.dt == 100.0f) {
            EXPECT_NEAR(got.r, std::log2(measured), 1e-2);
        }
    }
}

// After a restart (a race load, a restart, a device reset) a view's first
// measurement is its exposure at once, whatever the frame time, so that the
// first frames are not dark; from the next frame on it adapts again.
TEST_F(PostGlTest, AfterARestartTheFirstMeasurementIsTheExposure) {
    ASSERT_TRUE(started_) << Log();
    RenderTargetSet& t = RenderTargets;
    constexpr float kExpLevel = 0.0625f;
    const Rgba bright{0.6, 0.5, 0.4, 1.0};
    const Rgba dim{0.05, 0.04, 0.03, 1.0};
    ExposureRestart = true;
    SetExpLevel(kExpLevel);
    frameTime_ = 0.04f;
    LendScene(64, 48, Uniform(64, 48, bright));
    ExposureAndBloomOf(0, RaceViews[0], frameTime_);
    ASSERT_FALSE(ExposureRestart);
    const double first = ReadFloats(CurrentExposureTarget(0)).At(0, 0).r;
    EXPECT_NEAR(first, std::log2(Luminance(bright) + static_cast<double>(kExpLevel)), 1e-2)
        << "the first frame's exposure is its measurement (the start value is 0)";
    for (int32_t view = 1; view < kExposureTargetCount / 2; ++view) {
        EXPECT_TRUE(t.ExposureUnmeasured[view])
            << "view " << view << " still waits for its first measurement";
    }
    // The next frame, much darker, moves the exposure only by the frame
    // time's share.
    LendScene(64, 48, Uniform(64, 48, dim));
    ExposureAndBloomOf(0, RaceViews[0], frameTime_);
    const double measured = Luminance(dim) + static_cast<double>(kExpLevel);
    const double k = std::exp2(-2.73696566 * 0.04);
    const double expected = std::log2(measured + (std::exp2(first) - measured) * k);
    EXPECT_NEAR(ReadFloats(CurrentExposureTarget(0)).At(0, 0).r, expected, 1e-2);
}

// ---- Bright pass and blur ----------------------------------------------------------

// The bright pass of a 2 x 2 block on the CPU.
Rgba BrightPass(const Rgba block[4], double exposure, double expLevel) {
    const Rgba a = 0.25 * (block[0] + block[1] + block[2] + block[3]);
    Rgba out;
    out.a = std::clamp((std::log2(Luminance(a) + expLevel) + 8.0) * 0.125, 0.0, 1.0);
    const double threshold = 1.5 * exposure;
    const Rgba b{std::max(a.r - threshold, 0.0), std::max(a.g - threshold, 0.0),
                 std::max(a.b - threshold, 0.0), 0.0};
    const double lb = Luminance(b);
    const double k = std::exp2(-5.0 * lb);
    out.r = b.r + k * (lb - b.r);
    out.g = b.g + k * (lb - b.g);
    out.b = b.b + k * (lb - b.b);
    return out;
}

TEST_F(PostGlTest, OneBrightBlockIsThresholdedAndBlurredWithTheFifteenWeights) {
    ASSERT_TRUE(started_) << Log();
    const RenderTargetSet& t = RenderTargets;
    const Size2 level0 = GetTextureSize(t.BloomLevels[0][0].texture);
    ASSERT_GT(level0.width, 64);
    // A scene of twice the size of level 0, black but for one 2 x 2 block
    // of four colours, so that its level-0 texel is (bx, by).
    const auto sw = static_cast<uint32_t>(2 * level0.width);
    const auto sh = static_cast<uint32_t>(2 * level0.height);
    const int32_t bx = level0.width / 2 + 3;
    const int32_t by = level0.height / 2 - 5;
    const Rgba block[4] = {
        {4.0, 3.0, 2.0, 1.0}, {6.0, 2.5, 1.0, 1.0}, {3.5, 5.0, 0.5, 1.0}, {8.0, 4.5, 2.5, 1.0}};
    std::vector<float> scene(static_cast<size_t>(sw) * sh * 4, 0.0f);
    for (int k = 0; k < 4; ++k) {
        const size_t at =
            (static_cast<size_t>(2 * by + k / 2) * sw + static_cast<size_t>(2 * bx + k % 2)) * 4;
        scene[at] = static_cast<float>(block[k].r);
        scene[at + 1] = static_cast<float>(block[k].g);
        scene[at + 2] = static_cast<float>(block[k].b);
        scene[at + 3] = 1.0f;
    }
    constexpr float kExpLevel = 0.0625f;
    SetExpLevel(kExpLevel);
    LendScene(sw, sh, scene);
    ExposureAndBloomOf(0, RaceViews[0], frameTime_);

    const Rgba black[4] = {};
    const Rgba bright = BrightPass(block, 1.0, static_cast<double>(kExpLevel));
    const Rgba dark = BrightPass(black, 1.0, static_cast<double>(kExpLevel));
    ASSERT_GT(bright.r, 1.0);
    double w[8];
    {
        float wf[8];
        BloomBlurWeights(0, wf);
        for (int i = 0; i < 8; ++i)
            w[i] = static_cast<double>(wf[i]);
    }
    // B: the horizontal pass of the bright pass. A: then the vertical one.
    const FloatPicture b = ReadFloats(t.BloomLevels[0][1]);
    const FloatPicture a = ReadFloats(t.BloomLevels[0][0]);
    for (int32_t dy = -9; dy <= 9; ++dy) {
        for (int32_t dx = -9; dx <= 9; ++dx) {
            const int32_t x = bx + dx;
            const int32_t y = by + dy;
            const double wx = std::abs(dx) < 8 ? w[std::abs(dx)] : 0.0;
            const double wy = std::abs(dy) < 8 ? w[std::abs(dy)] : 0.0;
            // The colour comes from the block alone; alpha is the block's
            // share plus the dark texels' (which sum to the rest of 1).
            const Rgba expectB = dy == 0 ? Rgba{wx * bright.r, wx * bright.g, wx * bright.b,
                                                wx * bright.a + (1.0 - wx) * dark.a}
                                         : Rgba{0.0, 0.0, 0.0, dark.a};
            const double wxy = wx * wy;
            const Rgba expectA{wxy * bright.r, wxy * bright.g, wxy * bright.b,
                               wxy * bright.a + (1.0 - wxy) * dark.a};
            const Rgba gotB = b.At(x, y);
            const Rgba gotA = a.At(x, y);
            const double tb = 2e-3 * std::max(1.0, expectB.r);
            EXPECT_NEAR(gotB.r, expectB.r, tb) << dx << ", " << dy;
            EXPECT_NEAR(gotB.g, expectB.g, tb) << dx << ", " << dy;
            EXPECT_NEAR(gotB.b, expectB.b, tb) << dx << ", " << dy;
            EXPECT_NEAR(gotB.a, expectB.a, 2e-3) << dx << ", " << dy;
            EXPECT_NEAR(gotA.r, expectA.r, 2e-3 * std::max(1.0, expectA.r)) << dx << ", " << dy;
            EXPECT_NEAR(gotA.g, expectA.g, 2e-3 * std::max(1.0, expectA.g)) << dx << ", " << dy;
            EXPECT_NEAR(gotA.a, expectA.a, 2e-3) << dx << ", " << dy;
        }
    }
}

// ---- Glare ------------------------------------------------------------------------

TEST_F(PostGlTest, OneBrightTexelStreaksOnlyAlongTheFourDiagonals) {
    ASSERT_TRUE(started_) << Log();
    RenderTargetSet& t = RenderTargets;
    const Size2 size = GetTextureSize(t.BloomLevels[1][0].texture);
    const int32_t qx = size.width / 2;
    const int32_t qy = size.height / 2;
    std::vector<float> level1(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4, 0.0f);
    const Rgba value{8.0, 4.0, 2.0, 1.0};
    const size_t at =
        (static_cast<size_t>(qy) * static_cast<size_t>(size.width) + static_cast<size_t>(qx)) * 4;
    level1[at] = 8.0f;
    level1[at + 1] = 4.0f;
    level1[at + 2] = 2.0f;
    level1[at + 3] = 1.0f;
    t.BloomLevels[1][0].texture = Lend(HalfTexture(
        static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), kFormatA16B16G16R16F, level1));
    BeginPasses();
    RenderGlare();
    CurrentRenderDevice->PopRenderTarget();
    float s[12];
    float sh[12];
    StreakWeights(kLongStreakDecay, s);
    StreakWeights(kShortStreakDecay, sh);
    for (int d = 0; d < 4; ++d) {
        const int32_t dx = (d & 1) != 0 ? -1 : 1;
        const int32_t dy = (d & 2) != 0 ? -1 : 1;
        const FloatPicture p = ReadFloats(t.GlareTargets[1 + d]);
        ASSERT_EQ(p.width, size.width);
        int lit = 0;
        for (int32_t y = 0; y < p.height; ++y) {
            for (int32_t x = 0; x < p.width; ++x) {
                // The streak of direction d lies on the diagonal q - m * dir.
                const int32_t m = (qx - x) * dx;
                const bool onStreak = m >= 0 && m < 144 && (qy - y) * dy == m;
                const Rgba got = p.At(x, y);
                if (!onStreak) {
                    ASSERT_EQ(got.r, 0.0) << "direction " << d << " at " << x << ", " << y;
                    ASSERT_EQ(got.g, 0.0) << "direction " << d << " at " << x << ", " << y;
                    continue;
                }
                const double k = static_cast<double>(s[m / 12]) * static_cast<double>(sh[m % 12]);
                EXPECT_NEAR(got.r, k * value.r, 2e-3 * k * value.r + 1e-6) << "direction " << d << " m " << m;
                EXPECT_NEAR(got.b, k * value.b, 2e-3 * k * value.b + 1e-6) << "direction " << d << " m " << m;
                lit += got.r > 0.0 ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 90) << "direction " << d;  // it fades, but reaches to the edge
    }
}

TEST_F(PostGlTest, ABlackLevelOneCombinesToTheRootOfTheWeightedBloomLevels) {
    ASSERT_TRUE(started_) << Log();
    RenderTargetSet& t = RenderTargets;
    const Rgba levels[7] = {{},
                            {},
                            {0.5, 0.25, 0.125, 0.75},
                            {1.0, 0.5, 0.0625, 0.5},
                            {2.0, 0.125, 0.25, 0.25},
                            {0.25, 1.5, 0.5, 1.0},
                            {0.75, 0.25, 3.0, 0.125}};
    for (int k = 1; k < kBloomLevelCount; ++k)
        t.BloomLevels[k][0].texture = Lend(HalfTexture(4, 4, kFormatA16B16G16R16F, Uniform(4, 4, levels[k])));
    BeginPasses();
    RenderGlare();
    CurrentRenderDevice->PopRenderTarget();
    const Rgba sum = levels[2] + levels[3] + 2.0 * levels[4] + 3.0 * levels[5] + 4.0 * levels[6];
    const Rgba expected{std::sqrt(sum.r / 19.0), std::sqrt(sum.g / 19.0), std::sqrt(sum.b / 19.0),
                        sum.a / 19.0};
    const FloatPicture combine = ReadFloats(t.GlareTargets[0]);
    for (int32_t y = 0; y < combine.height; y += 7) {
        for (int32_t x = 0; x < combine.width; x += 5) {
            const Rgba got = combine.At(x, y);
            EXPECT_NEAR(got.r, expected.r, 1e-3) << x << ", " << y;
            EXPECT_NEAR(got.g, expected.g, 1e-3) << x << ", " << y;
            EXPECT_NEAR(got.b, expected.b, 1e-3) << x << ", " << y;
            EXPECT_NEAR(got.a, expected.a, 1e-3) << x << ", " << y;
        }
    }
    // The streaks and the ring of the black level are black.
    for (int g = 1; g <= 5; ++g) {
        const FloatPicture p = ReadFloats(t.GlareTargets[g]);
        EXPECT_EQ(*std::max_element(p.rgba.begin(), p.rgba.end()), 0.0f) << "glare target " << g;
    }
}

// Level 3 bright everywhere and the rest black: only the k = -8 ghost
// sees it, and only where 0.5 - 8 (p - 0.5) lies inside the picture, a
// square of an eighth of the picture about the centre. The corners get
// nothing; the centre gets an eighth of its tint through the mask's middle.
TEST_F(PostGlTest, ACornerGetsNothingFromTheFarGhost) {
    ASSERT_TRUE(started_) << Log();
    RenderTargetSet& t = RenderTargets;
    for (int k = 0; k < 5; ++k) {
        // Of the levels' own sizes: level 0's is the ghosts' texel size.
        const Size2 size = GetTextureSize(t.BloomLevels[k][0].texture);
        const auto w = static_cast<uint32_t>(size.width);
        const auto h = static_cast<uint32_t>(size.height);
        const Rgba c = k == 3 ? Rgba{1.0, 1.0, 1.0, 1.0} : Rgba{};
        t.BloomLevels[k][0].texture = Lend(HalfTexture(w, h, kFormatA16B16G16R16F, Uniform(w, h, c)));
    }
    // A black halo: the ring of a black level 1.
    BeginPasses();
    RenderGlare();
    CurrentRenderDevice->PopRenderTarget();
    const FloatPicture ghosts = ReadFloats(t.FlareTargets[1]);
    const int32_t w = ghosts.width;
    const int32_t h = ghosts.height;
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1},
          std::pair{w / 4, h / 4}, std::pair{w / 2 + w / 8, h / 2}}) {
        const Rgba got = ghosts.At(x, y);
        EXPECT_EQ(got.r, 0.0) << x << ", " << y;
        EXPECT_EQ(got.g, 0.0) << x << ", " << y;
        EXPECT_EQ(got.b, 0.0) << x << ", " << y;
    }
    const Rgba centre = ghosts.At(w / 2, h / 2);
    EXPECT_NEAR(centre.r, 0.125 * 0.5, 4e-3);
    EXPECT_NEAR(centre.g, 0.125 * 1.0, 4e-3);
    EXPECT_NEAR(centre.b, 0.125 * 0.7, 4e-3);
}

// ---- Motion blur ---------------------------------------------------------------------

TEST_F(PostGlTest, AtRestTheMotionBlurLeavesThePictureUnchanged) {
    ASSERT_TRUE(started_) << Log();
    RenderDevice* device = CurrentRenderDevice;
    RenderTargetSet& t = RenderTargets;
    if (t.MotionBlurTexture == nullptr) {
        // Made only with "MotionBlur": make the scene targets again with it.
        Config.MotionBlur = true;
        Config.MotionBlurActive = true;
        CreateSceneTargets();
        saved_ = t;
    }
    ASSERT_NE(t.MotionBlurSurface, nullptr);
    ASSERT_NE(t.SceneSurface, nullptr);
    // Masks that blur everywhere (the test has no "stdstuff" files).
    for (Texture** mask :
         {&StdTextures.BlurMaskTexture, &StdTextures.BlurMaskMhTexture, &StdTextures.BlurMaskStTexture}) {
        if (*mask != nullptr) continue;
        const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
        TextureLevelData level{white.data(), 16, 64};
        *mask = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    }
    // A pattern of coloured rectangles in the scene.
    auto drawPattern = [&] {
        device->PushRenderTarget(t.SceneSurface);
        device->ClearViewport(0, 0xFF000000u, 1.0f);
        const uint32_t colours[4] = {0xFFFF2040u, 0xFF10E0A0u, 0xFF8080FFu, 0xFFFFFFFFu};
        for (uint32_t i = 0; i < 4; ++i) {
            const Viewport r{3 + 9 * i, 2 + 5 * i, 7 + 3 * i, 11 - 2 * i, 0.0f, 1.0f};
            device->Clear(r, 0, colours[i], 1.0f);
        }
        device->PopRenderTarget();
    };
    drawPattern();
    const PostTarget scene{t.SceneTexture, t.SceneSurface};
    const FloatPicture before = ReadFloats(scene);

    RenderView& view = RaceViews[0];
    view.deviceViewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    view.projectionDistance = 1.0f;
    view.horizontalExtent = 1.33f;
    view.verticalExtent = 1.0f;
    view.velocity[0] = view.velocity[1] = view.velocity[2] = 0.0f;
    for (const int32_t mode : {1, 2, 4}) {
        view.BlurMode = mode;
        drawPattern();
        device->SetViewport(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
        MotionBlurOf(IntRect{0, 0, kWidth, kHeight}, view);
        const FloatPicture after = ReadFloats(scene);
        ASSERT_EQ(after.rgba.size(), before.rgba.size());
        // (Within the rounding of the two half-float passes.)
        for (size_t i = 0; i < before.rgba.size(); ++i)
            ASSERT_NEAR(after.rgba[i], before.rgba[i], 1e-3) << "mode " << mode << " value " << i;
    }
    // Moving, the same picture is smeared.
    view.BlurMode = 1;
    view.velocity[2] = 60.0f;
    drawPattern();
    device->SetViewport(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
    MotionBlurOf(IntRect{0, 0, kWidth, kHeight}, view);
    const FloatPicture moved = ReadFloats(scene);
    double change = 0.0;
    for (size_t i = 0; i < before.rgba.size(); ++i)
        change += static_cast<double>(std::fabs(moved.rgba[i] - before.rgba[i]));
    EXPECT_GT(change, 1.0);
    view.BlurMode = 0;
    view.velocity[2] = 0.0f;
}

}  // namespace
}  // namespace bm
