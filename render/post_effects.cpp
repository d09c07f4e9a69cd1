#include "render/post_effects.h"

#include <algorithm>

#include "camera/render_view.h"
#include "render/lost_device.h"
#include "render/render_targets.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"

namespace bm {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kScreenQuadLayout = 29;
constexpr int kScreenQuadVertexProgram = 44;
constexpr int kCompositeProgram = 85;
constexpr int kExposureInitProgram = 94;

// The full quad, drawn as a strip of two triangles.
constexpr ScreenQuadVertex kFullQuad[4] = {
    {-1.0f, 1.0f, 0.0f, kWhite, 0.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, kWhite, 1.0f, 0.0f, 1.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, kWhite, 0.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, kWhite, 1.0f, 1.0f, 1.0f, 1.0f},
};

constexpr uint32_t kTriangleStrip = 1;
constexpr uint32_t kTriangleFan = 2;

void BindScreenQuadPrograms(RenderDevice* device, int pixelProgram) {
    device->SetVertexDeclaration(Shaders.VertexLayouts[kScreenQuadLayout]);
    device->SetVertexShader(Shaders.VertexPrograms[kScreenQuadVertexProgram]);
    device->SetPixelShader(Shaders.PixelPrograms[pixelProgram]);
}

}  // namespace

void RestartExposures() {
    RenderDevice* device = CurrentRenderDevice;
    RenderTargetSet& t = RenderTargets;
    if (device == nullptr || t.ExposureTargets[0].surface == nullptr || !ExposureRestart.load()) return;
    ExposureRestart = false;
    device->PushRenderTarget(t.ExposureTargets[0].surface);
    device->SetDepthSurface(nullptr);
    device->SetBlendState(SharedStates.BlendOpaque);
    device->SetDepthStencilState(SharedStates.DepthOff);
    BindScreenQuadPrograms(device, kExposureInitProgram);
    const float init[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    SetPixelConstant("InitExpValue", init, 1);
    for (const PostTarget& target : t.ExposureTargets) {
        if (target.surface == nullptr) continue;
        device->SetRenderTarget(0, target.surface);
        device->DrawUserPrimitives(kTriangleStrip, 2, kFullQuad, sizeof(ScreenQuadVertex));
    }
    for (int32_t& current : t.CurrentExposure)
        current = 0;
    // The rest of the chain starts black, so that the composite adds no
    // glare before the bloom stage has drawn it.
    auto clear = [&](const PostTarget& target) {
        if (target.surface == nullptr) return;
        device->SetRenderTarget(0, target.surface);
        device->ClearViewport(0, 0x00000000u, 1.0f);
    };
    for (const auto& level : t.BloomLevels) {
        for (const PostTarget& target : level)
            clear(target);
    }
    for (const PostTarget& target : t.LuminanceChain)
        clear(target);
    for (const PostTarget& target : t.GlareTargets)
        clear(target);
    for (const PostTarget& target : t.FlareTargets)
        clear(target);
    device->PopRenderTarget();
}

void ApplyPostEffects(int32_t viewIndex, const PostEffectInputs& inputs) {
    RenderDevice* device = CurrentRenderDevice;
    // 1.
    if (device == nullptr || RenderTargets.SceneTexture == nullptr) return;
    // 2.
    const RenderView::DeviceViewport& v = CurrentView->deviceViewport;
    device->SetViewport(Viewport{static_cast<uint32_t>(std::max(0, v.x)),
                                 static_cast<uint32_t>(std::max(0, v.y)),
                                 static_cast<uint32_t>(std::max(0, v.width)),
                                 static_cast<uint32_t>(std::max(0, v.height)), v.minDepth, v.maxDepth});
    const IntRect rect{v.x, v.y, v.x + v.width, v.y + v.height};
    // 3. and 4.: motion blur, exposure and bloom; so far the exposure start.
    RestartExposures();
    // 5.
    ComposeFinalImage(rect, viewIndex, inputs);
    // 6.
    device->SetSamplerState(0, SharedStates.SamplerTrilinearWrap);
}

void BuildCompositeQuad(const IntRect& rect, int32_t sceneWidth, int32_t sceneHeight,
                        ScreenQuadVertex out[4]) {
    const float w = sceneWidth > 0 ? static_cast<float>(sceneWidth) : 1.0f;
    const float h = sceneHeight > 0 ? static_cast<float>(sceneHeight) : 1.0f;
    const float left = (static_cast<float>(rect.left) + 0.5f) / w;
    const float right = (static_cast<float>(rect.right) + 0.5f) / w;
    const float top = (static_cast<float>(rect.top) + 0.5f) / h;
    const float bottom = (static_cast<float>(rect.bottom) + 0.5f) / h;
    out[0] = {-1.0f, -1.0f, 0.0f, kWhite, left, bottom, 0.0f, 1.0f};
    out[1] = {-1.0f, 1.0f, 0.0f, kWhite, left, top, 0.0f, 0.0f};
    out[2] = {1.0f, 1.0f, 0.0f, kWhite, right, top, 1.0f, 0.0f};
    out[3] = {1.0f, -1.0f, 0.0f, kWhite, right, bottom, 1.0f, 1.0f};
}

void ComposeFinalImage(const IntRect& rect, int32_t viewIndex, const PostEffectInputs& inputs) {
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
    Texture* mask = CurrentView->map ? inputs.ColorMaskMap : inputs.ColorMask;
    if (mask == nullptr) mask = StdTextures.SolidClearTexture;
    const int32_t view = std::clamp(viewIndex, 0, kExposureTargetCount / 2 - 1);
    const PostTarget& exposure = t.ExposureTargets[2 * view + t.CurrentExposure[view]];
    device->SetTexture(0, t.SceneTexture);
    device->SetTexture(1, mask);
    device->SetTexture(2, exposure.texture);
    device->SetTexture(3, t.GlareTargets[0].texture);
    device->SetTexture(4, t.FlareTargets[0].texture);
    device->SetTexture(5, t.BloomLevels[0][0].texture);
    // 3.
    const float colBlendMul[4] = {1.0f, 1.0f, 1.0f, inputs.ColorMask != nullptr ? inputs.ColBlend : 0.0f};
    SetPixelConstant("ColBlendMul", colBlendMul, 1);
    device->DrawUserPrimitives(kTriangleFan, 2, quad, sizeof(ScreenQuadVertex));
    // 4.
    device->SetDepthStencilState(s.DepthTestWrite);
    for (uint32_t stage = 0; stage <= 5; ++stage)
        device->SetSamplerState(stage, s.SamplerTrilinearWrap);
}

}  // namespace bm
