/*
 * Checks the post-processing chain by comparing the draws that reach the recording backend with a
 * list worked out separately from RenderTargets. ExpectedChain writes that list down, PassLog
 * snapshots the backend and later replays the call log into PassRecords, and ExpectPasses compares
 * the two. The expected list has to be built before the chain runs, because a run flips
 * CurrentExposure of its view. Other tests cover the composite's inputs, the motion blur and the
 * exposure restart, and the plain TESTs check the weight, offset and quad helpers without a
 * device.
 */
#include "render/post_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "race/frame_time.h"
#include "render/frame_constants.h"
#include "render/lost_device.h"
#include "render/render_targets.h"
#include "render/shader_set.h"
#include "render/std_textures.h"
#include "tests/render/graphics_fixture.h"

namespace bm {
namespace {

using test::GraphicsTest;
using test::PixelValues;

// Gives 0 for a null texture or one without a backend texture, the same id the recording backend
// reports for an empty stage, so both sides compare directly.
uint32_t IdOf(const TextureBase* texture) {
    return texture != nullptr && texture->base_texture() ? texture->base_texture()->id() : 0;
}

// The draws of a run as the recording backend saw them: the target, the
// pixel program, the textures of stages 0 and 1 and the values of every
// float constant the program declares, replayed from the call log on top of
// the backend's state when the run began.
struct PassRecord {
    uint32_t target = 0;
    // The slot in Shaders.PixelPrograms; it stays -1 when the bound shader matches no slot.
    int program = -1;
    uint32_t source = 0;  // stage 0
    uint32_t stage1 = 0;
    std::map<std::string, std::array<float, 4>> constants;
};

// Must be created just before the run under test: the constructor copies the backend's bindings
// and registers and then clears the call log, so the log holds the run alone.
class PassLog {
public:
    explicit PassLog(RecordingBackend* backend) : backend_(backend) {
        target_ = backend->bound_render_target(0);
        shader_ = backend->bound_pixel_shader();
        for (uint32_t stage = 0; stage < 16; ++stage)
            textures_[stage] = backend->bound_texture(stage);
        // Registers set before the run are copied too, since a pass may rely on a constant that
        // the run itself does not write again.
        for (uint32_t r = 0; r < kFloatRegisterCount; ++r)
            std::memcpy(registers_[r].data(), backend->pixel_register(r), 16);
        backend->ClearCalls();
    }

    // Replays the log on the members and takes a record at each draw. The members keep the state
    // of the end of the log, so a second call on the same object would not start from the snapshot
    // again.
    std::vector<PassRecord> Passes() {
        std::vector<PassRecord> passes;
        for (const RecordedCall& c : backend_->calls()) {
            switch (c.call) {
                case Call::SetRenderTarget:
                    // Other target slots are ignored, and an unbind of slot 0 keeps the last
                    // target.
                    if (c.args[0] == 0 && c.object != 0) target_ = c.object;
                    break;
                case Call::SetPixelShader:
                    shader_ = c.object;
                    break;
                case Call::SetTexture:
                    if (c.args[0] < 16) textures_[static_cast<size_t>(c.args[0])] = c.object;
                    break;
                case Call::SetPixelShaderConstantF:
                    // args[0] is the first register and args[1] the number of registers, with four
                    // floats for each. A write of 2 registers from 5 copies floats 0 to 3 into
                    // register 5 and floats 4 to 7 into register 6.
                    for (int64_t i = 0; i < c.args[1]; ++i) {
                        const auto r = static_cast<size_t>(c.args[0] + i);
                        if (r < kFloatRegisterCount)
                            std::memcpy(registers_[r].data(), &c.floats[static_cast<size_t>(i) * 4], 16);
                    }
                    break;
                // The state gathered so far belongs to this draw. Clears and other calls make no
                // record, so the indices of the result count draws.
                case Call::DrawPrimitiveUP:
                    passes.push_back(Record());
                    break;
                default:
                    break;
            }
        }
        return passes;
    }

private:
    PassRecord Record() const {
        PassRecord p;
        p.target = target_;
        p.source = textures_[0];
        p.stage1 = textures_[1];
        // Turns the bound backend id back into a program slot, which is what the expectations
        // name. Empty slots are skipped.
        for (int i = 0; i < kPixelProgramCount; ++i) {
            PixelShader* program = Shaders.PixelPrograms[i];
            if (program == nullptr || program->backend_shader()->id() != shader_) continue;
            p.program = i;
            // The program's own bindings give the names to the registers. One register is kept for
            // a constant, so of a constant that spans several only the first row can be checked.
            for (int32_t b = 0; b < program->float_binding_count(); ++b) {
                const ShaderConstantBinding& binding = program->bindings()[static_cast<size_t>(b)];
                p.constants[binding.name] = registers_[static_cast<size_t>(binding.firstRegister)];
            }
        }
        return p;
    }

    RecordingBackend* backend_;
    uint32_t target_ = 0;
    uint32_t shader_ = 0;
    std::array<uint32_t, 16> textures_{};
    std::array<std::array<float, 4>, kFloatRegisterCount> registers_{};
};

uint32_t SurfaceId(const RenderTarget* surface) {
    return surface != nullptr && surface->backend_surface() ? surface->backend_surface()->id() : 0;
}

using Vec4 = std::array<float, 4>;

// The layout of the "po" constant: the size of one texel, then the size in texels. A texture of
// 800 x 600 gives (0.00125, 0.001667, 800, 600).
Vec4 TexelSize(const Texture* texture) {
    const Size2 s = GetTextureSize(texture);
    return {1.0f / static_cast<float>(s.width), 1.0f / static_cast<float>(s.height),
            static_cast<float>(s.width), static_cast<float>(s.height)};
}

// One draw the chain should make. Only stage 0 and the constants listed here are compared; the
// tests look at further stages themselves.
struct ExpectedPass {
    const RenderTarget* target;
    int program;
    const Texture* source;
    std::vector<std::pair<std::string, Vec4>> constants;
};

// The Gaussian weights of a bloom level, in double.
std::array<double, 8> GaussianWeights(int level) {
    // The falloff is 0.25 at level 0 and shrinks by 1/30 a level, so the blur widens: level 3 has
    // 0.15. It has to stay above 0, or the outer weights would no longer fall.
    const double a = 0.25 - level / 30.0;
    std::array<double, 8> w{};
    double total = 0.0;
    for (int i = 0; i < 8; ++i) {
        w[static_cast<size_t>(i)] = std::exp(-a * i * i);
        // The centre tap counts once and the other seven twice, once for either side. At level 0
        // the total is about 3.545, so the centre weight becomes 0.282.
        total += (i == 0 ? 1.0 : 2.0) * w[static_cast<size_t>(i)];
    }
    for (double& v : w)
        v /= total;
    return w;
}

// A one-sided falloff, so each of the twelve weights counts once in the total. Neighbours differ
// by the factor exp(-decay): about 0.472 for 0.75 and 0.939 for 0.0625.
std::array<double, 12> StreakSet(double decay) {
    std::array<double, 12> w{};
    double total = 0.0;
    for (int i = 0; i < 12; ++i)
        total += w[static_cast<size_t>(i)] = std::exp(-decay * i);
    for (double& v : w)
        v /= total;
    return w;
}

// Narrows to float at the very end, so the expected values carry the rounding of a single
// conversion.
Vec4 Row(double x, double y, double z, double w) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

// Adds to the graphics fixture an 800 x 600 screen, the expected pass list and its comparison. A
// test calls StartScreen, sets frameTime_, builds ExpectedChain, creates a PassLog and then runs
// PostEffects, in that order.
class PostChainTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        frameTime_ = 0.0f;
    }
    void TearDown() override {
        // RaceViews is global and the base fixture does not reset it, so a blur mode or velocity
        // left here would add passes to later tests.
        RaceViews[0].BlurMode = 0;
        RaceViews[0].velocity[0] = RaceViews[0].velocity[1] = RaceViews[0].velocity[2] = 0.0f;
        GraphicsTest::TearDown();
    }

    // Starts the graphics with an 800 x 600 screen and view 0 over all of it.
    void StartScreen() {
        // Set here and not in SetUp's base, which resets the configuration, and before Start, so
        // that the start-up sees this size.
        Config.Xres = 800;
        Config.Yres = 600;
        Start();
        RaceViews[0].deviceViewport = {0, 0, 800, 600, 0.0f, 1.0f};
        RaceViews[0].map = false;
        // The composite is expected on the back buffer, so that is the target bound when the chain
        // is entered.
        CurrentRenderDevice->SetRenderTarget(0, CurrentRenderDevice->back_buffer());
    }

    // The passes of the exposure and bloom of view v (its pair as it stands)
    // followed by the composite.
    std::vector<ExpectedPass> ExpectedChain(int32_t v) const {
        // Reads CurrentExposure and frameTime_ as they stand, so both must be final before the
        // call and the chain must not have run yet. Motion blur and exposure restart passes are
        // not in the list.
        const RenderTargetSet& t = RenderTargets;
        std::vector<ExpectedPass> e;
        const Texture* scene = t.SceneTexture;
        // The bright pass fills bloom level 0 from the scene, and the loop below shrinks it level
        // by level. "po" describes the source that is read, not the target.
        e.push_back({t.BloomLevels[0][0].surface, 84, scene, {{"po", TexelSize(scene)}}});
        for (int k = 1; k < kBloomLevelCount; ++k) {
            const Texture* source = t.BloomLevels[k - 1][0].texture;
            e.push_back({t.BloomLevels[k][0].surface, 83, source, {{"po", TexelSize(source)}}});
        }
        // The luminance chain starts from bloom level 0 before the blur further down overwrites
        // it. The first step has a program of its own, 73, and the rest use 74.
        for (int k = 0; k < t.LuminanceCount; ++k) {
            const Texture* source = k == 0 ? t.BloomLevels[0][0].texture : t.LuminanceChain[k - 1].texture;
            e.push_back({t.LuminanceChain[k].surface, k == 0 ? 73 : 74, source, {{"po", TexelSize(source)}}});
        }
        const float dt = frameTime_;
        // View v owns exposure targets 2v and 2v + 1. The adaptation writes the one that is not
        // current: view 2 with current 1 writes target 4.
        const int32_t next = 1 - t.CurrentExposure[v];
        e.push_back({t.ExposureTargets[2 * v + next].surface,
                     93,
                     t.LuminanceChain[t.LuminanceCount - 1].texture,
                     {{"DeltaT", Vec4{dt, dt, dt, dt}}}});
        // Each level is blurred along x into its second target and along y back into the first, so
        // the result ends where later passes read it. Both passes take "po" from the first target.
        for (int level = 0; level < kBloomLevelCount; ++level) {
            const std::array<double, 8> w = GaussianWeights(level);
            const Vec4 gb1 = Row(w[0], w[1], w[2], w[3]);
            const Vec4 gb2 = Row(w[4], w[5], w[6], w[7]);
            const PostTarget& a = t.BloomLevels[level][0];
            const PostTarget& b = t.BloomLevels[level][1];
            const Vec4 po = TexelSize(a.texture);
            e.push_back({b.surface,
                         86,
                         a.texture,
                         {{"po", po}, {"blurrdir", Row(1, 0, 0, 0)}, {"gb1", gb1}, {"gb2", gb2}}});
            e.push_back({a.surface,
                         86,
                         b.texture,
                         {{"po", po}, {"blurrdir", Row(0, 1, 0, 0)}, {"gb1", gb1}, {"gb2", gb2}}});
        }
        // The two sets belong to steps of 12 and 1 in "blurrdir". As 0.75 / 12 = 0.0625, both fall
        // at the same rate per unit of "blurrdir", and the second pass continues the first without
        // a change of slope.
        const std::array<double, 12> s = StreakSet(0.75);
        const std::array<double, 12> sh = StreakSet(0.0625);
        const Texture* level1 = t.BloomLevels[1][0].texture;
        // The texel size of the glare target serves both streak passes, even though the first one
        // reads bloom level 1.
        const Vec4 glarePo = TexelSize(t.GlareTargets[0].texture);
        for (int d = 0; d < 4; ++d) {
            // The two low bits of d choose the signs of x and y, which gives the four diagonals: d
            // = 0 is (1, 1), 1 is (-1, 1), 2 is (1, -1) and 3 is (-1, -1).
            const double dx = (d & 1) != 0 ? -1.0 : 1.0;
            const double dy = (d & 2) != 0 ? -1.0 : 1.0;
            // Glare target 0 is scratch space for all four directions. The second pass must move
            // its result to target 1 + d before the next direction overwrites it.
            e.push_back({t.GlareTargets[0].surface,
                         87,
                         level1,
                         {{"po", glarePo},
                          {"blurrdir", Row(12 * dx, 12 * dy, 0, 0)},
                          {"gb1", Row(s[0], s[1], s[2], s[3])},
                          {"gb2", Row(s[4], s[5], s[6], s[7])},
                          {"gb3", Row(s[8], s[9], s[10], s[11])}}});
            e.push_back({t.GlareTargets[1 + d].surface,
                         87,
                         t.GlareTargets[0].texture,
                         {{"po", glarePo},
                          {"blurrdir", Row(dx, dy, 0, 0)},
                          {"gb1", Row(sh[0], sh[1], sh[2], sh[3])},
                          {"gb2", Row(sh[4], sh[5], sh[6], sh[7])},
                          {"gb3", Row(sh[8], sh[9], sh[10], sh[11])}}});
        }
        ExpectedPass ring{t.GlareTargets[5].surface, 91, level1, {{"po", TexelSize(level1)}}};
        const Size2 size = GetTextureSize(scene);
        // Sixteen points at steps of pi / 8, two to a constant. Dividing x by the width and y by
        // the height keeps the ring round in pixels. For 800 x 600, "rad1" is (0, 0.05, 0.01435,
        // 0.04619): the points at 0 and 22.5 degrees.
        for (int r = 0; r < 8; ++r) {
            const double a0 = (2 * r) * 3.14159265358979 / 8.0;
            const double a1 = (2 * r + 1) * 3.14159265358979 / 8.0;
            ring.constants.push_back(
                {"rad" + std::to_string(r + 1),
                 Row(30.0 * std::sin(a0) / size.width, 30.0 * std::cos(a0) / size.height,
                     30.0 * std::sin(a1) / size.width, 30.0 * std::cos(a1) / size.height)});
        }
        e.push_back(ring);
        // Target 0 is free again once the four streaks are done, so the combined glare goes there,
        // which is where the composite reads it.
        e.push_back({t.GlareTargets[0].surface, 88, t.GlareTargets[1].texture, {{"po", glarePo}}});
        const Vec4 level0Po = TexelSize(t.BloomLevels[0][0].texture);
        // The flares read bloom level 0 after its blur and pass through flare target 1 into target
        // 0, both times with the texel size of level 0.
        e.push_back({t.FlareTargets[1].surface, 89, t.BloomLevels[0][0].texture, {{"po", level0Po}}});
        e.push_back({t.FlareTargets[0].surface, 90, t.FlareTargets[1].texture, {{"po", level0Po}}});
        e.push_back({CurrentRenderDevice->back_buffer(), 85, scene, {}});
        return e;
    }

    static void ExpectPasses(const std::vector<PassRecord>& actual,
                             const std::vector<ExpectedPass>& expected) {
        // An ASSERT leaves this function only, not the test that called it. Callers that index the
        // passes afterwards therefore check the size again.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const ExpectedPass& e = expected[i];
            const PassRecord& a = actual[i];
            EXPECT_EQ(a.target, SurfaceId(e.target)) << "pass " << i;
            EXPECT_EQ(a.program, e.program) << "pass " << i;
            EXPECT_EQ(a.source, IdOf(e.source)) << "pass " << i;
            for (const auto& [name, value] : e.constants) {
                auto found = a.constants.find(name);
                ASSERT_NE(found, a.constants.end()) << "pass " << i << " " << name;
                for (size_t c = 0; c < 4; ++c) {
                    // Relative for large values and absolute for small ones: a width of 800 may
                    // differ by 0.0016, a weight below 1 by 0.000002. The code under test works in
                    // float while the expectations come from doubles.
                    const float tolerance = 2e-6f * std::max(1.0f, std::fabs(value[c]));
                    EXPECT_NEAR(found->second[c], value[c], tolerance)
                        << "pass " << i << " " << name << "[" << c << "]";
                }
            }
        }
    }

    // The post chain of view 0's record as race view v over the frame time.
    void PostEffects(int32_t v) const {
        // View 0's record supplies the viewport and the blur settings whatever v is; v chooses the
        // exposure pair.
        PostEffectsOf(RaceViews[0], v, PostEffectInputs{.FrameTime = frameTime_});
    }

    float frameTime_ = 0.0f;  // the frame time the exposures adapt over
};

TEST_F(PostChainTest, TheChainOfLevelOneDrawsItsPassesInOrder) {
    StartScreen();
    ASSERT_EQ(RenderTargets.PostChainLevel, 1);
    ASSERT_EQ(RenderTargets.LuminanceCount, 5);  // 256, 64, 16, 4, 1
    frameTime_ = 0.04f;
    // Taken before the run, while the current exposure of view 0 is still the old one.
    const std::vector<ExpectedPass> expected = ExpectedChain(0);
    PassLog log(backend_);
    PostEffects(0);
    const std::vector<PassRecord> passes = log.Passes();
    ExpectPasses(passes, expected);
    // The bright pass reads the exposure of the frame before, the adaptation
    // the same as its previous one, and it writes the other of the pair.
    const RenderTargetSet& t = RenderTargets;
    ASSERT_EQ(passes.size(), expected.size());
    EXPECT_EQ(passes[0].stage1, IdOf(t.ExposureTargets[0].texture));
    // Index 12 is the adaptation: seven bloom passes and five luminance passes come before it.
    EXPECT_EQ(passes[7 + 5].stage1, IdOf(t.ExposureTargets[0].texture));
    EXPECT_EQ(t.CurrentExposure[0], 1);
    // Twelve glare draws; the four unused flare targets are never bound.
    size_t glare = 0;
    for (const PassRecord& p : passes)
        glare += p.program >= 87 && p.program <= 91 ? 1 : 0;
    EXPECT_EQ(glare, 12u);
    for (int f = 2; f < kFlareTargetCount; ++f) {
        const uint32_t surface = SurfaceId(t.FlareTargets[f].surface);
        const uint32_t texture = IdOf(t.FlareTargets[f].texture);
        // Looks through the whole call log and not just the draws, so that a binding no draw uses
        // is found as well.
        for (const RecordedCall& c : backend_->calls()) {
            if (c.call == Call::SetRenderTarget) {
                EXPECT_NE(c.object, surface) << "flare target " << f;
            }
            if (c.call == Call::SetTexture) {
                EXPECT_NE(c.object, texture) << "flare target " << f;
            }
        }
    }
    // The target stack is back where it was, without a depth surface.
    EXPECT_EQ(CurrentRenderDevice->render_target_depth(), 0u);
    EXPECT_EQ(CurrentRenderDevice->render_target(0), CurrentRenderDevice->back_buffer());
    EXPECT_EQ(backend_->bound_depth_surface(), 0u);
}

// The loading page's warm-up: the same chain over a small viewport of the
// bound target without reading a race view (the loader may be writing
// them), then the exposures raised to start afresh and the screen's
// viewport as it was, cleared black.
TEST_F(PostChainTest, TheWarmUpRunsTheChainWithoutAViewAndLeavesTheScreenBlack) {
    StartScreen();
    // With the flag clear, the ten restart draws stay out of the list and the passes can match
    // ExpectedChain exactly.
    ExposureRestart = false;
    frameTime_ = 0.0f;  // the warm-up adapts over no time
    const std::vector<ExpectedPass> expected = ExpectedChain(0);
    const Viewport screen = CurrentRenderDevice->GetViewport();
    PassLog log(backend_);
    WarmUpPostEffects();
    ExpectPasses(log.Passes(), expected);
    EXPECT_TRUE(ExposureRestart.load());
    const Viewport after = CurrentRenderDevice->GetViewport();
    EXPECT_EQ(after.width, screen.width);
    EXPECT_EQ(after.height, screen.height);
    const auto calls = backend_->calls();
    ASSERT_FALSE(calls.empty());
    // PassLog emptied the log before the warm-up, so a Clear in last place comes after all of its
    // draws.
    EXPECT_EQ(calls.back().call, Call::Clear);
    EXPECT_EQ(CurrentRenderDevice->render_target(0), CurrentRenderDevice->back_buffer());
}

TEST_F(PostChainTest, EachViewAdaptsItsOwnExposurePair) {
    StartScreen();
    RenderTargetSet& t = RenderTargets;
    frameTime_ = 0.02f;
    // View 3 runs three times with view 1 in between. Its index goes 0, 1, 0, 1 and view 1's goes
    // 0, 1, while views 0 and 2 must stay at 0.
    for (int32_t v : {3, 3, 1, 3}) {
        // Built anew on each turn, because the run before may have flipped the pair of this view.
        const std::vector<ExpectedPass> expected = ExpectedChain(v);
        const int32_t before = t.CurrentExposure[v];
        PassLog log(backend_);
        PostEffects(v);
        const std::vector<PassRecord> passes = log.Passes();
        ExpectPasses(passes, expected);
        EXPECT_EQ(t.CurrentExposure[v], 1 - before) << "view " << v;
        ASSERT_EQ(passes.size(), expected.size());
        // The composite reads the new exposure.
        EXPECT_EQ(backend_->bound_texture(2), IdOf(t.ExposureTargets[2 * v + t.CurrentExposure[v]].texture));
    }
    EXPECT_EQ(t.CurrentExposure[0], 0);
    EXPECT_EQ(t.CurrentExposure[1], 1);
    EXPECT_EQ(t.CurrentExposure[2], 0);
    EXPECT_EQ(t.CurrentExposure[3], 1);
}

TEST_F(PostChainTest, ARestartDrawsTheTenExposureTargetsOnce) {
    StartScreen();
    ExposureRestart = true;  // as a new chain or a device reset leaves it
    // Chosen so that the reset can be seen: without it the bright pass would read target 5 and the
    // run would end with index 0, not 1.
    RenderTargets.CurrentExposure[2] = 1;
    PassLog log(backend_);
    PostEffects(2);
    std::vector<PassRecord> passes = log.Passes();
    EXPECT_FALSE(ExposureRestart);
    ASSERT_GE(passes.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(passes[i].program, 94);
        EXPECT_EQ(passes[i].target, SurfaceId(RenderTargets.ExposureTargets[i].surface));
        // operator[] creates a row of zeros when the constant is missing, which still differs from
        // the expected 1 in the fourth value.
        EXPECT_EQ(passes[i].constants["InitExpValue"], Row(0, 0, 0, 1));
    }
    // Every view starts from the first of its pair; view 2 then adapts into
    // its second.
    EXPECT_EQ(passes[10].program, 84);
    // Target 4 is 2 * 2 + 0, the first of view 2's pair.
    EXPECT_EQ(passes[10].stage1, IdOf(RenderTargets.ExposureTargets[4].texture));
    EXPECT_EQ(RenderTargets.CurrentExposure[2], 1);
    EXPECT_EQ(RenderTargets.CurrentExposure[0], 0);

    // The restart is spent by one run, so the same view drawn again must not use program 94.
    PassLog again(backend_);
    PostEffects(2);
    passes = again.Passes();
    for (const PassRecord& p : passes)
        EXPECT_NE(p.program, 94);
    // The restart on its own does the same and leaves the target bound.
    ExposureRestart = true;
    PassLog alone(backend_);
    RestartExposures();
    passes = alone.Passes();
    ASSERT_EQ(passes.size(), 10u);
    EXPECT_EQ(CurrentRenderDevice->render_target(0), CurrentRenderDevice->back_buffer());
    EXPECT_FALSE(ExposureRestart);
}

TEST_F(PostChainTest, WithoutAChainOnlyTheCompositeIsDrawn) {
    StartScreen();
    // Without the bloom targets the chain drops its earlier passes, yet the picture still has to
    // reach the screen through the composite.
    ReleaseBloomTargets();
    PassLog log(backend_);
    PostEffects(0);
    const std::vector<PassRecord> passes = log.Passes();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].program, 85);
    EXPECT_EQ(CurrentRenderDevice->render_target_depth(), 0u);
}

// Runs the composite by itself with different masks and blends and reads what it left bound. The
// order of the cases matters, since each one changes the inputs and the map flag left by the one
// before.
TEST_F(GraphicsTest, TheCompositeReadsItsStagesAndTintsOnlyWithTheScenariosColourMask) {
    Start();
    ExposureRestart = false;
    RenderDevice* device = CurrentRenderDevice;
    Texture* mask = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    Texture* mapMask = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    // Makes 2 * 2 + 1 = 5 the current exposure target of view 2, so that a composite reading the
    // wrong view or the wrong half of the pair is noticed.
    RenderTargets.CurrentExposure[2] = 1;
    RaceViews[0].map = false;

    PostEffectInputs inputs;
    inputs.ColorMask = mask;
    inputs.ColorMaskMap = mapMask;
    inputs.ColBlend = 0.75f;
    ComposeFinalImageOf(IntRect{0, 0, 800, 600}, 2, inputs, RaceViews[0]);
    const RenderTargetSet& t = RenderTargets;
    EXPECT_EQ(backend_->bound_pixel_shader(), Shaders.PixelPrograms[85]->backend_shader()->id());
    EXPECT_EQ(backend_->bound_vertex_shader(), Shaders.VertexPrograms[44]->backend_shader()->id());
    EXPECT_EQ(backend_->bound_texture(0), IdOf(t.SceneTexture));
    EXPECT_EQ(backend_->bound_texture(1), IdOf(mask));
    EXPECT_EQ(backend_->bound_texture(2), IdOf(t.ExposureTargets[5].texture));  // view 2's current one
    EXPECT_EQ(backend_->bound_texture(3), IdOf(t.GlareTargets[0].texture));
    EXPECT_EQ(backend_->bound_texture(4), IdOf(t.FlareTargets[0].texture));
    EXPECT_EQ(backend_->bound_texture(5), IdOf(t.BloomLevels[0][0].texture));
    EXPECT_EQ(PixelValues("ColBlendMul")[3], 0.75f);
    // Looked up once and read again after the later composites, which update the same constant.
    ShaderConstant* maskFlag = CurrentRenderDevice->pixel_constants()->Find("ColorMaskFlag");
    ASSERT_NE(maskFlag, nullptr);
    EXPECT_EQ(maskFlag->boolValue, 1u);
    const auto draws = backend_->CallsOf(Call::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], static_cast<int64_t>(PrimitiveType::TriangleFan));
    // The vertex stride: a ScreenQuadVertex is eight values of four bytes.
    EXPECT_EQ(draws[0].args[2], 32);

    // The map view takes the map's mask.
    RaceViews[0].map = true;
    ComposeFinalImageOf(IntRect{0, 0, 800, 600}, 0, inputs, RaceViews[0]);
    EXPECT_EQ(backend_->bound_texture(1), IdOf(mapMask));
    // Without "ColorMask.TGA" there is no tint in any view, and a map view
    // without its own mask binds a mask of alpha 0.
    inputs.ColorMask = nullptr;
    inputs.ColorMaskMap = nullptr;
    ComposeFinalImageOf(IntRect{0, 0, 800, 600}, 0, inputs, RaceViews[0]);
    EXPECT_EQ(PixelValues("ColBlendMul")[3], 0.0f);
    EXPECT_EQ(backend_->bound_texture(1), IdOf(StdTextures.SolidClearTexture));
    // Then the mask's step is switched off, as it is for a blend of 0.
    EXPECT_EQ(maskFlag->boolValue, 0u);
    // The mask is back but the blend is 0, which must be enough to switch the step off.
    inputs.ColorMask = mask;
    inputs.ColBlend = 0.0f;
    ComposeFinalImageOf(IntRect{0, 0, 800, 600}, 0, inputs, RaceViews[0]);
    EXPECT_EQ(maskFlag->boolValue, 0u);
    // Both are globals that the base fixture leaves alone, so the test puts them back itself.
    RaceViews[0].map = false;
    RenderTargets.CurrentExposure[2] = 0;
    RefCounted::Release(mask);
    RefCounted::Release(mapMask);
}

TEST_F(GraphicsTest, TheCompositeTakesTheSquareRootForAGammaOfOneHalfOnly) {
    Start();
    ExposureRestart = false;
    struct Case {
        float power;  // the gamma power of "FinalBright" (0.5 at the picture settings' default)
        uint32_t squareRoot;
    };
    // The second and third powers, about 0.476 and 0.526, lie close on either side of 0.5 and show
    // that a near value does not take the square root.
    for (const Case c : {Case{0.5f, 1}, Case{1.0f / 2.1f, 0}, Case{1.0f / 1.9f, 0}, Case{1.0f, 0}}) {
        FrameLighting lighting;
        lighting.FinalBright[2] = c.power;
        SetFrameConstants(RaceViews[0], lighting);
        ComposeFinalImageOf(IntRect{0, 0, 800, 600}, 0, PostEffectInputs{}, RaceViews[0]);
        ShaderConstant* flag = CurrentRenderDevice->pixel_constants()->Find("GammaHalfFlag");
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(flag->boolValue, c.squareRoot) << c.power;
    }
}

TEST_F(GraphicsTest, WithoutTheSceneTextureThePostProcessingDrawsNothing) {
    Start();
    ReleaseSceneTargets();
    ExposureRestart = true;
    PostEffectsOf(RaceViews[0], 0, PostEffectInputs{});
    EXPECT_EQ(backend_->Count(Call::DrawPrimitiveUP), 0u);
    // The restart stays pending: its draws were not made either, so a later run with a scene still
    // has to make them.
    EXPECT_TRUE(ExposureRestart);
}

TEST(PostWeights, TheBlurWeightsOfEveryLevelSumToOneAndFollowTheirGaussian) {
    for (int32_t level = 0; level < kBloomLevelCount; ++level) {
        // Eight weights stand for fifteen taps, the centre and seven on either side, which is why
        // the sum below doubles those after the first.
        float w[8];
        BloomBlurWeights(level, w);
        double sum = static_cast<double>(w[0]);
        for (int i = 1; i < 8; ++i)
            sum += 2.0 * static_cast<double>(w[i]);
        EXPECT_NEAR(sum, 1.0, 1e-6) << "level " << level;
        // The ratio to the centre weight cancels the normalisation, so the shape is checked apart
        // from the sum.
        const double a = 0.25 - level / 30.0;
        for (int i = 1; i < 8; ++i)
            EXPECT_NEAR(w[i] / w[0], std::exp(-a * i * i), 1e-5) << "level " << level << " weight " << i;
    }
}

TEST(PostWeights, BothStreakWeightSetsSumToOne) {
    for (const float decay : {kLongStreakDecay, kShortStreakDecay}) {
        float w[12];
        StreakWeights(decay, w);
        double sum = 0.0;
        for (float v : w)
            sum += static_cast<double>(v);
        EXPECT_NEAR(sum, 1.0, 1e-6) << "decay " << decay;
        for (int i = 1; i < 12; ++i)
            EXPECT_NEAR(w[i] / w[i - 1], std::exp(-static_cast<double>(decay)), 1e-5);
    }
    // Pinned exactly, because StreakSet in the chain's expectations uses the same two numbers.
    // Both are exact in binary, so EXPECT_EQ holds for floats.
    EXPECT_EQ(kLongStreakDecay, 0.75f);
    EXPECT_EQ(kShortStreakDecay, 0.0625f);
}

TEST(PostWeights, TheHaloRingIsACircleOfThirtyScenePixels) {
    // Sixteen pairs of x and y in texture units; multiplying by the scene size turns them back
    // into pixels.
    float offsets[32];
    HaloRingOffsets(640, 480, offsets);
    for (int i = 0; i < 16; ++i) {
        const double x = static_cast<double>(offsets[2 * i]) * 640.0;
        const double y = static_cast<double>(offsets[2 * i + 1]) * 480.0;
        EXPECT_NEAR(std::sqrt(x * x + y * y), 30.0, 1e-4) << i;
    }
    // Offset 0 has the angle 0 and is (0, 30 / 480) = (0, 0.0625). Offset 4 is a quarter turn on,
    // with x = 30 / 640 = 0.046875.
    EXPECT_NEAR(offsets[1] * 480.0f, 30.0f, 1e-4f);  // offset 0 points down the picture
    EXPECT_NEAR(offsets[8] * 640.0f, 30.0f, 1e-4f);  // offset 4 to the right
}

TEST(MotionBlur, TheMotionVectorGrowsWithSpeedAndVanishesAtRest) {
    struct Case {
        float speed;
        double length;  // of the motion vector
    };
    // The scale times the speed is the vector's length: about 5.4 at a speed of 30 and within a
    // thousandth of 11 at 100. A speed of 1e-7 counts as rest, so the scale stays finite near 0.
    for (const Case c : {Case{0.0f, 0.0}, Case{1e-7f, 0.0}, Case{30.0f, 11.0 * (1.0 - std::exp(-0.675))},
                         Case{100.0f, 11.0}}) {
        EXPECT_NEAR(MotionVectorScale(c.speed) * c.speed, c.length, 1e-3) << c.speed;
    }
    EXPECT_EQ(MotionVectorScale(-1.0f), 0.0f);
}

// The three masks (the test has no "stdstuff" files to load them from).
void MakeBlurMasks() {
    StdTextureSet& t = StdTextures;
    // Fills empty slots only, so a mask that is already there is kept and not replaced.
    for (Texture** mask : {&t.BlurMaskTexture, &t.BlurMaskMhTexture, &t.BlurMaskStTexture}) {
        if (*mask == nullptr)
            *mask = CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed,
                                                       nullptr, 0);
    }
}

TEST_F(GraphicsTest, EachBlurModeChoosesItsMask) {
    Start();
    MakeBlurMasks();
    const StdTextureSet& t = StdTextures;
    // Stops here if a mask is missing, since null entries would compare equal to each other and
    // prove nothing about the choice.
    ASSERT_NE(t.BlurMaskTexture, nullptr);
    ASSERT_NE(t.BlurMaskMhTexture, nullptr);
    ASSERT_NE(t.BlurMaskStTexture, nullptr);
    const Texture* const expected[] = {
        nullptr,           t.BlurMaskTexture, t.BlurMaskMhTexture, t.BlurMaskMhTexture, t.BlurMaskStTexture,
        t.BlurMaskTexture, t.BlurMaskTexture};
    for (int32_t mode = 0; mode < 7; ++mode)
        EXPECT_EQ(BlurMaskOf(mode), expected[mode]) << "mode " << mode;
    // A mode outside the table gets the general mask, not null; mode 0 alone stands for no mask.
    EXPECT_EQ(BlurMaskOf(-1), t.BlurMaskTexture);
}

TEST_F(PostChainTest, TheMotionBlurRunsTwoPassesThroughItsTargetWhenTheViewAsksForIt) {
    // Set before the start-up, which makes the blur's target; MotionBlurActive is then switched
    // per case below while the target stays.
    Config.MotionBlur = true;
    Config.MotionBlurActive = true;
    StartScreen();
    MakeBlurMasks();
    const RenderTargetSet& t = RenderTargets;
    ASSERT_NE(t.MotionBlurSurface, nullptr);
    RenderView& view = RaceViews[0];
    // Set after StartScreen, which puts the full screen there. The offset rectangle shows whether
    // the constants follow the view and not the screen.
    view.deviceViewport = {100, 50, 400, 300, 0.0f, 1.0f};
    view.projectionDistance = 2.5f;
    view.horizontalExtent = 4.0f;
    view.verticalExtent = 3.0f;
    // Turned a quarter about y: right = (0, 0, -1), up = (0, 1, 0),
    // forward = (1, 0, 0); moving forward at 30.
    const float turned[9] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    std::memcpy(view.orientation, turned, sizeof(turned));
    // The view's axes are the columns of the matrix, so a velocity along world x lies wholly on
    // forward. Read by rows, it would come out backwards and the sign would differ.
    view.velocity[0] = 30.0f;

    struct Case {
        int32_t mode;
        bool on;
        size_t blurPasses;
        const Texture* mask;
    };
    // The blur needs both a mode other than 0 and the active flag: the first two cases lack one of
    // them, the last two have both and differ in the mask.
    for (const Case c :
         {Case{0, true, 0, nullptr}, Case{2, false, 0, nullptr},
          Case{2, true, 2, StdTextures.BlurMaskMhTexture}, Case{5, true, 2, StdTextures.BlurMaskTexture}}) {
        view.BlurMode = c.mode;
        Config.MotionBlurActive = c.on;
        PassLog log(backend_);
        PostEffects(0);
        const std::vector<PassRecord> passes = log.Passes();
        size_t blur = 0;
        for (const PassRecord& p : passes)
            blur += p.program == 77 ? 1 : 0;
        ASSERT_EQ(blur, c.blurPasses) << "mode " << c.mode;
        if (c.blurPasses == 0) continue;
        ASSERT_EQ(passes[0].program, 77);
        ASSERT_EQ(passes[1].program, 77);
        // The first pass goes from the scene to the blur target and the second back again, so the
        // rest of the chain finds the blurred picture in the scene texture.
        EXPECT_EQ(passes[0].target, SurfaceId(t.MotionBlurSurface));
        EXPECT_EQ(passes[0].source, IdOf(t.SceneTexture));
        EXPECT_EQ(passes[0].stage1, IdOf(c.mask));
        EXPECT_EQ(passes[1].target, SurfaceId(t.SceneSurface));
        EXPECT_EQ(passes[1].source, IdOf(t.MotionBlurTexture));
        EXPECT_EQ(passes[0].constants.at("BlurScale")[0], 1.0f);
        EXPECT_EQ(passes[1].constants.at("BlurScale")[0], 0.2f);
        // Forward motion: all of it along the view's third axis.
        const Vec4 mv = passes[0].constants.at("MotionVector");
        // No motion along right or up; forward carries about 5.4, the length for a speed of 30.
        // The fourth value is the view's projection distance.
        EXPECT_NEAR(mv[0], 0.0f, 1e-6f);
        EXPECT_NEAR(mv[1], 0.0f, 1e-6f);
        EXPECT_NEAR(mv[2], 11.0f * (1.0f - std::exp(-0.675f)), 1e-4f);
        EXPECT_EQ(mv[3], 2.5f);
        const Vec4 proj = passes[0].constants.at("ProjData");
        EXPECT_EQ(proj[0], 4.0f);
        // The vertical extent is negated.
        EXPECT_EQ(proj[1], -3.0f);
        const Vec4 centre = passes[0].constants.at("TexCenter");
        // The middle of the view in scene coordinates, with half a pixel added at both edges:
        // 300.5 / 800 across and 200.5 / 600 down.
        EXPECT_FLOAT_EQ(centre[0], (100.5f / 800.0f + 500.5f / 800.0f) / 2.0f);
        EXPECT_FLOAT_EQ(centre[1], (50.5f / 600.0f + 350.5f / 600.0f) / 2.0f);
        // Then the bright pass reads the blurred scene, in the view's viewport.
        EXPECT_EQ(passes[2].program, 84);
        EXPECT_EQ(CurrentRenderDevice->render_target_depth(), 0u);
    }
    // Both passes keep the view's viewport.
    const Viewport vp = CurrentRenderDevice->GetViewport();
    EXPECT_EQ(vp.x, 100u);
    EXPECT_EQ(vp.width, 400u);
}

TEST(ScreenQuad, TheViewQuadReadsTheViewsRectangleOfTheScene) {
    ScreenQuadVertex q[4];
    // Takes a corner and a size, with no half-texel shift: u runs from 200 / 800 = 0.25 to 600 /
    // 800 = 0.75, and v from 150 / 600 to 450 / 600. Both coordinate sets get the same values.
    BuildViewQuad(200, 150, 400, 300, 800, 600, q);
    // top-left, top-right, bottom-left, bottom-right over the whole target
    const float x[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    const float y[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    const float u[4] = {0.25f, 0.75f, 0.25f, 0.75f};
    const float v[4] = {0.25f, 0.25f, 0.75f, 0.75f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q[i].x, x[i]);
        EXPECT_EQ(q[i].y, y[i]);
        EXPECT_EQ(q[i].z, 0.0f);
        EXPECT_EQ(q[i].u0, u[i]);
        EXPECT_EQ(q[i].v0, v[i]);
        EXPECT_EQ(q[i].u1, u[i]);
        EXPECT_EQ(q[i].v1, v[i]);
        EXPECT_EQ(q[i].color, 0xFFFFFFFFu);
    }
    // The full quad spans both texture coordinates from 0 to 1.
    EXPECT_EQ(kFullScreenQuad[0].u0, 0.0f);
    EXPECT_EQ(kFullScreenQuad[3].v1, 1.0f);
    EXPECT_EQ(kFullScreenQuad[1].x, 1.0f);
    EXPECT_EQ(kFullScreenQuad[2].y, -1.0f);
}

TEST(CompositeQuad, TexelCentresOfTheViewRectangle) {
    ScreenQuadVertex q[4];
    // Here the rectangle is left, top, right and bottom, so 300 is the right edge and not a width.
    // The corners go round the outline, as the composite's triangle fan needs, unlike the row
    // order of BuildViewQuad. The first coordinates address the scene at texel centres, and the
    // second run from 0 to 1 over the view.
    BuildCompositeQuad(IntRect{100, 50, 300, 250}, 400, 300, q);
    // bottom-left, top-left, top-right, bottom-right
    EXPECT_EQ(q[0].x, -1.0f);
    EXPECT_EQ(q[0].y, -1.0f);
    EXPECT_EQ(q[2].x, 1.0f);
    EXPECT_EQ(q[2].y, 1.0f);
    EXPECT_FLOAT_EQ(q[0].u0, 100.5f / 400.0f);
    EXPECT_FLOAT_EQ(q[0].v0, 250.5f / 300.0f);
    EXPECT_FLOAT_EQ(q[1].v0, 50.5f / 300.0f);
    EXPECT_FLOAT_EQ(q[2].u0, 300.5f / 400.0f);
    EXPECT_EQ(q[0].u1, 0.0f);
    EXPECT_EQ(q[0].v1, 1.0f);
    EXPECT_EQ(q[2].u1, 1.0f);
    EXPECT_EQ(q[2].v1, 0.0f);
    EXPECT_EQ(q[3].color, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace bm
