/*
 * Turns the rendered scene of one view into its final picture by a chain of screen-quad passes.
 * PostEffectsOf runs the chain: the motion blur rewrites the scene texture, the exposure and bloom
 * measure it and leave glare, flare and bloom textures, and the composite joins all of these. The
 * passes hand their results on through the shared RenderTargets, so each relies on what the one
 * before it drew, and a change of order would mix in stale pictures. Each view owns a pair of
 * exposure targets that swap roles every frame, and the ExposureRestart flag sends all pairs back
 * to the start value.
 */
#include "render/post_effects.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "render/lost_device.h"
#include "render/render_targets.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"

namespace bm {
namespace {

constexpr int kScreenQuadLayout = 29;
constexpr int kScreenQuadVertexSlot = 44;
constexpr int kAverageAlphaProgram = 73;
constexpr int kAverageRedProgram = 74;
constexpr int kMotionBlurProgram = 77;
constexpr int kOffsetCopyProgram = 83;
constexpr int kBrightPassProgram = 84;
constexpr int kCompositeProgram = 85;
constexpr int kBlurProgram = 86;
constexpr int kStreakProgram = 87;
constexpr int kGlareCombineProgram = 88;
constexpr int kGhostProgram = 89;
constexpr int kGhostMirrorProgram = 90;
constexpr int kHaloRingProgram = 91;
constexpr int kAdaptProgram = 93;
constexpr int kExposureInitProgram = 94;

// Quads drawn by DrawInto are strips, those of BuildCompositeQuad are fans. The two orders of
// corners differ, so a quad must be drawn with the primitive it was built for.
constexpr uint32_t kTriangleStrip = 1;
constexpr uint32_t kTriangleFan = 2;

// Two targets per view, this frame's exposure and the last one's: ten targets serve the views 0 to
// 4.
constexpr int32_t kExposureViews = kExposureTargetCount / 2;
constexpr int32_t kWarmUpEdge = 16;  // pixels of the warm-up's viewport
// The frame time of a view's first adaptation after its exposure started
// afresh: long enough that the adaptation lands on the measured value, so
// that the race's first frames (the start's fly-by) show the scene as lit as
// the frames after them instead of brightening out of the start value.
constexpr float kSettledAdaptTime = 3600.0f;

// The quad's vertex layout and the pass-through vertex program.
void BindScreenQuad(RenderDevice* device) {
    device->SetVertexDeclaration(Shaders.VertexLayouts[kScreenQuadLayout]);
    device->SetVertexShader(Shaders.VertexPrograms[kScreenQuadVertexSlot]);
}

void BindScreenQuadPrograms(RenderDevice* device, int pixelProgram) {
    BindScreenQuad(device);
    device->SetPixelShader(Shaders.PixelPrograms[pixelProgram]);
}

// Sets one named constant row of four floats; constants of several rows go through
// SetPixelConstant directly.
void SetPixelVector(const char* name, float x, float y, float z, float w) {
    const float row[4] = {x, y, z, w};
    SetPixelConstant(name, row, 1);
}

// "po": the texel size and the size of a pass's source.
void SetTexelSize(const TextureBase* source) {
    // A side of 0 counts as 1, which keeps the divisions below finite. A source of 256 x 128 gives
    // 1/256, 1/128, 256, 128.
    const Size2 size = GetTextureSize(source);
    const float w = static_cast<float>(std::max(size.width, 1));
    const float h = static_cast<float>(std::max(size.height, 1));
    SetPixelVector("po", 1.0f / w, 1.0f / h, w, h);
}

// One pass over the whole of a target (a strip from memory); nothing
// without the target.
void DrawInto(RenderDevice* device, RenderTarget* target, const ScreenQuadVertex* quad = kFullScreenQuad) {
    // Replaces the target in slot 0 without keeping the old one. Callers push a target first and
    // pop it after their last pass, which brings back what was bound before.
    if (target == nullptr) return;
    device->SetRenderTarget(0, target);
    device->DrawScreenQuad(kTriangleStrip, quad, sizeof(ScreenQuadVertex));
}

// Any index outside the range shares the pair of the nearest view: 7 becomes 4, -1 becomes 0.
int32_t ExposureView(int32_t viewIndex) {
    return std::clamp(viewIndex, 0, kExposureViews - 1);
}

const PostTarget& ExposureTargetOf(int32_t view) {
    const RenderTargetSet& t = RenderTargets;
    // The low bit of CurrentExposure picks one of the view's pair: view 2 with bit 1 reads target
    // 5, and PreviousExposureOf then gives target 4.
    return t.ExposureTargets[2 * view + (t.CurrentExposure[view] & 1)];
}

const PostTarget& PreviousExposureOf(int32_t view) {
    const RenderTargetSet& t = RenderTargets;
    return t.ExposureTargets[2 * view + 1 - (t.CurrentExposure[view] & 1)];
}

// The start value into all ten exposure targets, with the quad programs and
// states already bound; lowers the flag.
void DrawExposureStarts(RenderDevice* device) {
    // Both targets of every pair get the start value, so the previous exposure is valid whichever
    // half is current. Marking the views as unmeasured makes the next MeasureAndAdapt of each
    // settle in one step.
    RenderTargetSet& t = RenderTargets;
    ExposureRestart = false;
    device->SetPixelShader(Shaders.PixelPrograms[kExposureInitProgram]);
    // The exposures are held as logarithms to base 2, so the 0 here stands for a factor of 1.
    SetPixelVector("InitExpValue", 0.0f, 0.0f, 0.0f, 1.0f);
    for (const PostTarget& target : t.ExposureTargets)
        DrawInto(device, target.surface);
    for (int32_t& current : t.CurrentExposure)
        current = 0;
    for (bool& unmeasured : t.ExposureUnmeasured)
        unmeasured = true;
}

// The seven bright levels: the bright pass of the view's rectangle of the
// scene into level 0 A, then each level the halving of the one above.
void DrawBrightLevels(RenderDevice* device, int32_t view, const RenderView& shown) {
    const RenderTargetSet& t = RenderTargets;
    const SharedStateSet& s = SharedStates;
    // Runs before the pair is swapped, so this is still the exposure adapted in the view's last
    // frame, or the start value after a restart.
    device->SetTexture(1, ExposureTargetOf(view).texture);
    device->SetSamplerState(0, s.SamplerPointClamp);
    const Size2 scene = GetTextureSize(t.SceneTexture);
    const RenderView::DeviceViewport& v = shown.deviceViewport;
    ScreenQuadVertex viewQuad[4];
    // Only the bright pass needs the view's part of the scene. Level 0 then holds nothing but this
    // view, so the further levels copy their whole source with the default quad.
    BuildViewQuad(v.x, v.y, v.width, v.height, scene.width, scene.height, viewQuad);
    for (int k = 0; k < kBloomLevelCount; ++k) {
        Texture* source = k == 0 ? t.SceneTexture : t.BloomLevels[k - 1][0].texture;
        SetTexelSize(source);
        device->SetTexture(0, source);
        if (k == 0) {
            device->SetPixelShader(Shaders.PixelPrograms[kBrightPassProgram]);
            DrawInto(device, t.BloomLevels[0][0].surface, viewQuad);
        } else {
            // The program and sampler set for level 1 stay bound for levels 2 to 6. The bright
            // pass before them reads the scene with point sampling, the halvings filter
            // bilinearly.
            if (k == 1) {
                device->SetPixelShader(Shaders.PixelPrograms[kOffsetCopyProgram]);
                device->SetSamplerState(0, s.SamplerBilinearClamp);
            }
            DrawInto(device, t.BloomLevels[k][0].surface);
        }
    }
    device->SetTexture(1, nullptr);
}

// The luminance chain from bloom level 0 A down to one texel, then the
// view's new exposure from it and the previous one, adapted over the frame
// time (a view not measured yet settles at once).
void MeasureAndAdapt(RenderDevice* device, int32_t view, float frameTime) {
    // Must run after the swap of the pair and before BlurBloomLevels: it writes the target that
    // has just become current while it reads the other one, and it measures level 0 A before the
    // blur overwrites it.
    RenderTargetSet& t = RenderTargets;
    const int32_t count = std::clamp(t.LuminanceCount, 0, kMaxLuminanceTargets);
    for (int32_t k = 0; k < count; ++k) {
        Texture* source = k == 0 ? t.BloomLevels[0][0].texture : t.LuminanceChain[k - 1].texture;
        SetTexelSize(source);
        device->SetTexture(0, source);
        // The first step uses the alpha program on the bloom level, all later steps the red
        // program on the chain's own targets. The program set at k = 1 stays bound for the rest.
        if (k <= 1)
            device->SetPixelShader(Shaders.PixelPrograms[k == 0 ? kAverageAlphaProgram : kAverageRedProgram]);
        DrawInto(device, t.LuminanceChain[k].surface);
    }
    // The flag is read and then cleared, so a view takes the long time once after a restart and
    // the real frame time from its next frame on.
    const float dt = t.ExposureUnmeasured[view] ? kSettledAdaptTime : frameTime;
    t.ExposureUnmeasured[view] = false;
    SetPixelVector("DeltaT", dt, dt, dt, dt);
    device->SetTexture(0, count > 0 ? t.LuminanceChain[count - 1].texture : nullptr);
    device->SetTexture(1, PreviousExposureOf(view).texture);
    device->SetPixelShader(Shaders.PixelPrograms[kAdaptProgram]);
    DrawInto(device, ExposureTargetOf(view).surface);
}

// The Gaussian blur of every bloom level: across into B, down back into A.
void BlurBloomLevels(RenderDevice* device) {
    const RenderTargetSet& t = RenderTargets;
    // Point sampling gives each tap exactly one texel, so that the weights alone shape the blur.
    device->SetSamplerState(0, SharedStates.SamplerPointClamp);
    device->SetPixelShader(Shaders.PixelPrograms[kBlurProgram]);
    for (int32_t level = 0; level < kBloomLevelCount; ++level) {
        const PostTarget& a = t.BloomLevels[level][0];
        const PostTarget& b = t.BloomLevels[level][1];
        float w[8];
        BloomBlurWeights(level, w);
        SetPixelConstant("gb1", w, 1);
        SetPixelConstant("gb2", w + 4, 1);
        // Set once for both directions, which relies on A and B of a level having the same size.
        // The result ends in A, where the glare and the composite read it.
        SetTexelSize(a.texture);
        SetPixelVector("blurrdir", 1.0f, 0.0f, 0.0f, 0.0f);
        device->SetTexture(0, a.texture);
        DrawInto(device, b.surface);
        SetPixelVector("blurrdir", 0.0f, 1.0f, 0.0f, 0.0f);
        device->SetTexture(0, b.texture);
        DrawInto(device, a.surface);
    }
}

}  // namespace

// ---- The numbers of the passes --------------------------------------------------

void BloomBlurWeights(int32_t level, float weights[8]) {
    // The bell widens with the level: a is 0.25 at level 0 and 0.05 at level 6, so the outermost
    // weight before scaling grows from about 0.000005 to 0.086. From level 8 on a would be
    // negative and the weights would grow outwards, so the level must stay within 0 to 6.
    const float a = 0.25f - static_cast<float>(level) * 0.033333335f;
    float total = 0.0f;
    for (int i = 0; i < 8; ++i) {
        weights[i] = std::exp(-a * static_cast<float>(i * i));
        // The centre is one tap, while every other weight serves a tap on each side and counts
        // twice in the sum.
        total += i == 0 ? weights[i] : 2.0f * weights[i];
    }
    for (int i = 0; i < 8; ++i)
        weights[i] /= total;
}

// Twelve steps of the short decay make 0.75, one step of the long one, and the long pass strides
// twelve times as far. The products of both passes' weights thus fall evenly as e^(-0.0625 n) for
// n from 0 to 143: step 2 of the long and step 3 of the short pass give e^(-1.6875), which is n =
// 27. Changing one decay or the stride alone breaks this even fall.
void StreakWeights(float decay, float weights[12]) {
    float total = 0.0f;
    for (int i = 0; i < 12; ++i) {
        weights[i] = std::exp(-decay * static_cast<float>(i));
        total += weights[i];
    }
    for (int i = 0; i < 12; ++i)
        weights[i] /= total;
}

void HaloRingOffsets(int32_t sceneWidth, int32_t sceneHeight, float offsets[32]) {
    const float w = static_cast<float>(std::max(sceneWidth, 1));
    const float h = static_cast<float>(std::max(sceneHeight, 1));
    for (int i = 0; i < 16; ++i) {
        // The step is an eighth of pi, so sixteen points close the circle. Width and height divide
        // separately to keep it round in pixels: in a scene of 1920 x 1080, point 0 is (0, 0.0278)
        // and point 4 is (0.0156, 0).
        const float theta = static_cast<float>(i) * 0.39269909f;
        offsets[2 * i] = 30.0f * std::sin(theta) / w;
        offsets[2 * i + 1] = 30.0f * std::cos(theta) / h;
    }
}

// Mode 1 and every value not listed take the general mask, so an unknown mode still blurs.
Texture* BlurMaskOf(int32_t blurMode) {
    const StdTextureSet& std = StdTextures;
    switch (blurMode) {
        case 0:
            return nullptr;
        case 2:
        case 3:
            return std.BlurMaskMhTexture;
        case 4:
            return std.BlurMaskStTexture;
        default:
            return std.BlurMaskTexture;
    }
}

float MotionVectorScale(float speed) {
    // Written as a negated comparison so that a speed that is not a number gives 0 as well, and a
    // camera at rest does not divide by zero.
    if (!(speed > 0.000001f)) return 0.0f;
    // The vector's length is this scale times the speed, 11 (1 - e^(-0.000025 s³)), which starts
    // very gently and never passes 11: about 2.0 at speed 20 and 10.95 at speed 60.
    return (1.0f - std::exp(-0.000025f * speed * speed * speed)) * 55.0f / speed * 0.2f;
}

// ---- The passes -------------------------------------------------------------------

void RestartExposures() {
    RenderDevice* device = CurrentRenderDevice;
    const RenderTargetSet& t = RenderTargets;
    // The flag is tested last and lowered only in DrawExposureStarts, so a request made before the
    // targets exist stays raised until it can be carried out.
    if (device == nullptr || t.ExposureTargets[0].surface == nullptr || !ExposureRestart.load()) return;
    device->PushRenderTarget(t.ExposureTargets[0].surface);
    device->SetDepthSurface(nullptr);
    device->SetBlendState(SharedStates.BlendOpaque);
    BindScreenQuad(device);
    DrawExposureStarts(device);
    device->PopRenderTarget();
}

void WarmUpPostEffects() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || RenderTargets.SceneTexture == nullptr) return;
    RenderView scratch;
    scratch.deviceViewport.x = 0;
    scratch.deviceViewport.y = 0;
    scratch.deviceViewport.width = kWarmUpEdge;
    scratch.deviceViewport.height = kWarmUpEdge;
    scratch.deviceViewport.minDepth = 0.0f;
    scratch.deviceViewport.maxDepth = 1.0f;
    scratch.BlurMode = 1;  // the motion blur too, when it is switched on
    // Kept because PostEffectsOf sets the small viewport and does not put the old one back.
    const Viewport kept = device->GetViewport();
    PostEffectsOf(scratch, 0, PostEffectInputs{});
    // The race starts its exposures afresh, and the warm-up's pixels go.
    ExposureRestart = true;
    // The old viewport comes back before the clear, so that the clear covers all of it and not
    // just the small square.
    device->SetViewport(kept);
    device->ClearViewport(1u, 0xFF000000u, 1.0f);
}

void PostEffectsOf(const RenderView& shown, int32_t viewIndex, const PostEffectInputs& inputs) {
    RenderDevice* device = CurrentRenderDevice;
    // 1.
    if (device == nullptr || RenderTargets.SceneTexture == nullptr) return;
    // 2.
    const RenderView::DeviceViewport& v = shown.deviceViewport;
    // Negative values become 0 before the cast, since an unsigned -1 would be 4294967295. The
    // rectangle below keeps the signed values, with right and bottom as the first pixels outside:
    // x 100 and width 200 give a right edge of 300.
    device->SetViewport(Viewport{static_cast<uint32_t>(std::max(0, v.x)),
                                 static_cast<uint32_t>(std::max(0, v.y)),
                                 static_cast<uint32_t>(std::max(0, v.width)),
                                 static_cast<uint32_t>(std::max(0, v.height)), v.minDepth, v.maxDepth});
    const IntRect rect{v.x, v.y, v.x + v.width, v.y + v.height};
    // 3.
    if (Config.MotionBlurActive && shown.BlurMode != 0) MotionBlurOf(rect, shown);
    // 4.
    ExposureAndBloomOf(viewIndex, shown, inputs.FrameTime);
    // 5.
    ComposeFinalImageOf(rect, viewIndex, inputs, shown);
    // 6.
    device->SetSamplerState(0, SharedStates.SamplerTrilinearWrap);
}

// The swap of the exposure pair has a fixed place: after the bright pass, which reads last frame's
// exposure, and before the adaptation, which writes the new one. A restart comes before both,
// because the bright pass already samples the exposure.
void ExposureAndBloomOf(int32_t viewIndex, const RenderView& shown, float frameTime) {
    RenderDevice* device = CurrentRenderDevice;
    const RenderTargetSet& t = RenderTargets;
    if (device == nullptr || t.PostChainLevel == 0 || t.SceneTexture == nullptr) return;
    const int32_t view = ExposureView(viewIndex);
    const SharedStateSet& s = SharedStates;
    // 1.
    device->PushRenderTarget(t.BloomLevels[0][0].surface);
    // The chain's targets have sizes of their own and its passes need no depth, so the depth
    // surface must not stay attached to them.
    device->SetDepthSurface(nullptr);
    device->SetBlendState(s.BlendOpaque);
    // Binds the layout and vertex program for the whole chain, the glare included; the passes that
    // follow change only the pixel program.
    BindScreenQuad(device);
    device->SetSamplerState(0, s.SamplerBilinearClamp);
    for (uint32_t stage = 1; stage <= 3; ++stage)
        device->SetSamplerState(stage, s.SamplerPointClamp);
    // 2.
    if (ExposureRestart.load()) DrawExposureStarts(device);
    // 3.
    DrawBrightLevels(device, view, shown);
    // 4.
    RenderTargets.CurrentExposure[view] ^= 1;
    // 5. and 6.
    MeasureAndAdapt(device, view, frameTime);
    // 7.
    BlurBloomLevels(device);
    // 8.
    RenderGlare();
    // 9.
    device->PopRenderTarget();
}

void RenderGlare() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    const RenderTargetSet& t = RenderTargets;
    const SharedStateSet& s = SharedStates;
    // By now BlurBloomLevels has run, so the streaks and the ring start from the blurred level.
    Texture* level1 = t.BloomLevels[1][0].texture;
    // 1.
    float longWeights[12];
    float shortWeights[12];
    StreakWeights(kLongStreakDecay, longWeights);
    StreakWeights(kShortStreakDecay, shortWeights);
    // 2.
    device->SetSamplerState(0, s.SamplerPointBorder);
    device->SetPixelShader(Shaders.PixelPrograms[kStreakProgram]);
    // Holds for both passes of every streak, so the steps count in texels of glare target 0, even
    // in the long pass that reads bloom level 1.
    SetTexelSize(t.GlareTargets[0].texture);
    for (int d = 0; d < 4; ++d) {
        // The two bits of d give the signs of the diagonal: 0 is (1, 1), 1 is (-1, 1), 2 is (1,
        // -1) and 3 is (-1, -1).
        const float dx = (d & 1) != 0 ? -1.0f : 1.0f;
        const float dy = (d & 2) != 0 ? -1.0f : 1.0f;
        SetPixelVector("blurrdir", 12.0f * dx, 12.0f * dy, 0.0f, 0.0f);
        SetPixelConstant("gb1", longWeights, 1);
        SetPixelConstant("gb2", longWeights + 4, 1);
        SetPixelConstant("gb3", longWeights + 8, 1);
        device->SetTexture(0, level1);
        DrawInto(device, t.GlareTargets[0].surface);
        SetPixelVector("blurrdir", dx, dy, 0.0f, 0.0f);
        SetPixelConstant("gb1", shortWeights, 1);
        SetPixelConstant("gb2", shortWeights + 4, 1);
        SetPixelConstant("gb3", shortWeights + 8, 1);
        // Glare target 0 is only scratch space here: each direction overwrites it with its long
        // pass and finishes in its own target, 1 to 4.
        device->SetTexture(0, t.GlareTargets[0].texture);
        DrawInto(device, t.GlareTargets[1 + d].surface);
    }
    // 3.
    device->SetSamplerState(0, s.SamplerBilinearClamp);
    const Size2 scene = GetTextureSize(t.SceneTexture);
    float offsets[32];
    HaloRingOffsets(scene.width, scene.height, offsets);
    const char* const kRingNames[8] = {"rad1", "rad2", "rad3", "rad4", "rad5", "rad6", "rad7", "rad8"};
    // Each row carries two points of the ring: "rad1" holds points 0 and 1, "rad8" points 14 and
    // 15.
    for (int i = 0; i < 8; ++i)
        SetPixelConstant(kRingNames[i], offsets + 4 * i, 1);
    device->SetPixelShader(Shaders.PixelPrograms[kHaloRingProgram]);
    device->SetTexture(0, level1);
    SetTexelSize(level1);
    DrawInto(device, t.GlareTargets[5].surface);
    // 4.
    SetTexelSize(t.GlareTargets[0].texture);
    // The streaks of targets 1 to 4 go to stages 0 to 3. This also takes glare target 0 off stage
    // 0, so that the combination may be drawn into it.
    for (uint32_t stage = 0; stage < 4; ++stage) {
        device->SetSamplerState(stage, s.SamplerPointClamp);
        device->SetTexture(stage, t.GlareTargets[1 + stage].texture);
    }
    // Stages 6 to 11 take the bloom levels 1 to 6, the stage being the level plus 5.
    for (uint32_t stage = 6; stage <= 11; ++stage) {
        device->SetSamplerState(stage, s.SamplerBilinearClamp);
        device->SetTexture(stage, t.BloomLevels[stage - 5][0].texture);
    }
    device->SetPixelShader(Shaders.PixelPrograms[kGlareCombineProgram]);
    DrawInto(device, t.GlareTargets[0].surface);
    // 5.
    for (uint32_t stage = 0; stage <= 8; ++stage)
        device->SetSamplerState(stage, s.SamplerTrilinearBorder);
    for (uint32_t stage = 0; stage <= 4; ++stage)
        device->SetTexture(stage, t.BloomLevels[stage][0].texture);
    // The ghosts also read the lens mask and the halo ring, so the ring must be drawn before this
    // step.
    device->SetTexture(7, t.LensMaskTexture);
    device->SetTexture(8, t.GlareTargets[5].texture);
    SetTexelSize(t.BloomLevels[0][0].texture);
    device->SetPixelShader(Shaders.PixelPrograms[kGhostProgram]);
    DrawInto(device, t.FlareTargets[1].surface);
    // 6.
    device->SetTexture(0, t.FlareTargets[1].texture);
    device->SetPixelShader(Shaders.PixelPrograms[kGhostMirrorProgram]);
    DrawInto(device, t.FlareTargets[0].surface);
}

void MotionBlurOf(const IntRect& rect, const RenderView& view) {
    RenderDevice* device = CurrentRenderDevice;
    const RenderTargetSet& t = RenderTargets;
    // Checked before any state changes, so a missing target leaves the device as it was.
    if (device == nullptr || t.SceneTexture == nullptr || t.SceneSurface == nullptr ||
        t.MotionBlurTexture == nullptr || t.MotionBlurSurface == nullptr) {
        return;
    }
    const SharedStateSet& s = SharedStates;
    // 1.
    ScreenQuadVertex quad[4];
    const Size2 scene = GetTextureSize(t.SceneTexture);
    BuildCompositeQuad(rect, scene.width, scene.height, quad);
    BindScreenQuadPrograms(device, kMotionBlurProgram);
    device->SetTexture(1, BlurMaskOf(view.BlurMode));
    device->SetSamplerState(0, s.SamplerBilinearClamp);
    device->SetSamplerState(1, s.SamplerBilinearClamp);
    device->SetBlendState(s.BlendOpaque);
    device->SetDepthStencilState(s.DepthOff);
    // 2.
    const float* v = view.velocity;
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float f = MotionVectorScale(speed);
    const float* o = view.orientation;  // row by row; the columns are the axes
    // The dot product of the velocity with one column of the orientation, which is its share along
    // that camera axis. With the identity matrix the velocity comes back unchanged.
    auto along = [&](int column) { return v[0] * o[column] + v[1] * o[3 + column] + v[2] * o[6 + column]; };
    SetPixelVector("MotionVector", f * along(0), f * along(1), f * along(2), view.projectionDistance);
    SetPixelVector("ProjData", view.horizontalExtent, -view.verticalExtent, 0.0f, 0.0f);
    // The middle of the view's own rectangle, not of the texture. It relies on the corner order of
    // BuildCompositeQuad: corners 1 and 2 differ in u, corners 0 and 1 in v.
    SetPixelVector("TexCenter", (quad[1].u0 + quad[2].u0) * 0.5f, (quad[1].v0 + quad[0].v0) * 0.5f, 0.0f,
                   0.0f);
    SetPixelVector("BlurScale", 1.0f, 0.0f, 0.0f, 0.0f);
    // 3.
    const Viewport kept = device->GetViewport();
    const RenderView::DeviceViewport& dv = view.deviceViewport;
    device->PushRenderTarget(t.MotionBlurSurface);
    device->SetViewport(Viewport{static_cast<uint32_t>(std::max(0, dv.x)),
                                 static_cast<uint32_t>(std::max(0, dv.y)),
                                 static_cast<uint32_t>(std::max(0, dv.width)),
                                 static_cast<uint32_t>(std::max(0, dv.height)), dv.minDepth, dv.maxDepth});
    device->SetTexture(0, t.SceneTexture);
    device->DrawScreenQuad(kTriangleFan, quad, sizeof(ScreenQuadVertex));
    // 4.
    device->SetRenderTarget(0, t.SceneSurface);
    device->SetViewport(kept);
    // 5.
    device->SetTexture(0, t.MotionBlurTexture);
    SetPixelVector("BlurScale", 0.2f, 0.0f, 0.0f, 0.0f);
    device->DrawScreenQuad(kTriangleFan, quad, sizeof(ScreenQuadVertex));
    // 6.
    device->PopRenderTarget();
    device->SetViewport(kept);
    // 7.
    device->SetDepthStencilState(s.DepthTestWrite);
    device->SetSamplerState(0, s.SamplerAnisoWrap);
    device->SetSamplerState(1, s.SamplerAnisoWrap);
}

void ComposeFinalImageOf(const IntRect& rect, int32_t viewIndex, const PostEffectInputs& inputs,
                         const RenderView& shown) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    const RenderTargetSet& t = RenderTargets;
    const SharedStateSet& s = SharedStates;
    // 1.
    ScreenQuadVertex quad[4];
    const Size2 scene = GetTextureSize(t.SceneTexture);
    BuildCompositeQuad(rect, scene.width, scene.height, quad);
    BindScreenQuadPrograms(device, kCompositeProgram);
    device->SetBlendState(s.BlendOpaque);
    device->SetDepthStencilState(s.DepthOff);
    device->SetSamplerState(0, s.SamplerPointClamp);
    device->SetSamplerState(1, s.SamplerBilinearClamp);
    device->SetSamplerState(2, s.SamplerPointClamp);
    for (uint32_t stage = 3; stage <= 5; ++stage)
        device->SetSamplerState(stage, s.SamplerBilinearClamp);
    // 2.
    Texture* mask = shown.map ? inputs.ColorMaskMap : inputs.ColorMask;
    // Decided before the fallback below replaces a missing mask, which would otherwise count as
    // one that tints.
    const bool tinted = mask != nullptr && inputs.ColorMask != nullptr && inputs.ColBlend != 0.0f;
    if (mask == nullptr) mask = StdTextures.SolidClearTexture;
    // After ExposureAndBloomOf this is the exposure adapted in this very frame, because the pair
    // was swapped there.
    const PostTarget& exposure = ExposureTargetOf(ExposureView(viewIndex));
    device->SetTexture(0, t.SceneTexture);
    device->SetTexture(1, mask);
    device->SetTexture(2, exposure.texture);
    device->SetTexture(3, t.GlareTargets[0].texture);
    device->SetTexture(4, t.FlareTargets[0].texture);
    device->SetTexture(5, t.BloomLevels[0][0].texture);
    // 3.
    const float colBlendMul[4] = {1.0f, 1.0f, 1.0f, inputs.ColorMask != nullptr ? inputs.ColBlend : 0.0f};
    SetPixelConstant("ColBlendMul", colBlendMul, 1);
    // The switches: the mask's step only with a mask that tints, the gamma
    // of one half (the picture settings' default) as a square root.
    SetPixelBool("ColorMaskFlag", tinted);
    // Only a third component of exactly 0.5 takes the square root. A constant that is not found or
    // has no values leaves the flag off.
    const ShaderConstant* finalBright = FindPixelShaderConstant("FinalBright");
    SetPixelBool("GammaHalfFlag",
                 finalBright != nullptr && finalBright->values != nullptr && finalBright->values[2] == 0.5f);
    device->DrawScreenQuad(kTriangleFan, quad, sizeof(ScreenQuadVertex));
    // 4.
    device->SetDepthStencilState(s.DepthTestWrite);
    // Puts all six stages back to wrapping, so that later draws do not inherit the clamped
    // samplers.
    for (uint32_t stage = 0; stage <= 5; ++stage)
        device->SetSamplerState(stage, s.SamplerTrilinearWrap);
}

}  // namespace bm
