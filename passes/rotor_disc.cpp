/*
 * Swaps the rotor picture of loaded materials for a render target that shows it spinning.
 * CreateRotorDisc builds the target, puts it into the first texture slot of matching materials and
 * keeps a reference to the picture; DrawRotorDisc turns the picture further and redraws it into
 * each mip level; RestoreRotorTexture undoes the swap and frees the disc. They share RotorDisc,
 * whose null Target means there is nothing to draw.
 */
#include "passes/rotor_disc.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "camera/render_view.h"
#include "gfx/formats.h"
#include "gfx/render_device.h"
#include "gfx/texture_loader.h"
#include "platform/strings.h"
#include "render/post_effects.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "world/model_table.h"

namespace bm {

RotorDiscState RotorDisc;

namespace {

constexpr float kTwoPi = 6.2831855f;

// Visits the materials of both model tables. A model reached twice does no harm to the callers
// here: each tests textures[0] against the target and skips a material it has already swapped.
template <typename Fn>
void ForEachLoadedMaterial(Fn&& fn) {
    const int32_t used = std::min(Models.UsedSlots, kModelSlotCount);
    for (int32_t slot = 0; slot < used; ++slot) {
        for (Model* model : {Models.ModelTable[slot], Models.AltModelTable[slot]}) {
            if (model == nullptr) continue;
            for (Material& material : model->materials)
                fn(material);
        }
    }
}

void ReleaseDisc() {
    for (RenderTarget*& surface : RotorDisc.Surfaces)
        ReleaseAndClear(surface);
    ReleaseAndClear(RotorDisc.Target);
    ReleaseLoadedTexture(RotorDisc.Image);
    RotorDisc.Image = nullptr;
}

}  // namespace

void CreateRotorDisc() {
    ReleaseRotorDisc();
    RotorDisc.Angle = 0.0f;
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    RotorDisc.Target =
        device->CreateTexture(kRotorDiscEdge, kRotorDiscEdge, kRotorDiscLevels,
                              kFormatA8R8G8B8 | kFormatSrgbBit, ResourceUsage::RenderTarget, nullptr, 0);
    if (RotorDisc.Target == nullptr) return;
    for (int32_t level = 0; level < kRotorDiscLevels; ++level)
        RotorDisc.Surfaces[level] = RotorDisc.Target->GetRenderTargetSurface(static_cast<uint32_t>(level));
    bool used = false;
    ForEachLoadedMaterial([&](Material& m) {
        Texture* texture = m.textures[0];
        if (texture == nullptr || texture == RotorDisc.Target || m.MatClass[1] == 0 ||
            (m.mirrorSlots & 1u) != 0 || !EqualsNoCase(m.texNames[0], "rotor.tga"))
            return;
        // The first match supplies the picture for every disc. Its extra reference is taken before
        // the material's own is released, so the texture cannot be freed in between.
        if (RotorDisc.Image == nullptr) {
            RotorDisc.Image = texture;
            texture->AddRef();
        }
        ReleaseLoadedTexture(texture);
        RotorDisc.Target->AddRef();
        m.textures[0] = RotorDisc.Target;
        used = true;
    });
    // No material holds the target here, so it can go without a restoring walk.
    if (!used) ReleaseDisc();
}

void DrawRotorDisc(const RenderView& view, float frameTime) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || RotorDisc.Target == nullptr) return;
    RotorDisc.Angle = std::fmod(RotorDisc.Angle + frameTime * 10.0f, kTwoPi);
    const float a = kTwoPi - RotorDisc.Angle;
    const float c = std::cos(a) * 0.5f;
    const float s = std::sin(a) * 0.5f;
    // The texture coordinates turn about (0.5, 0.5). At angle 0, c is 0.5 and s is 0, so the top
    // left corner reads (0, 1) and the bottom right (1, 0). At 45 degrees corners reach 1.207,
    // outside the picture, hence the clamping sampler.
    const ScreenQuadVertex quad[4] = {
        {-1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, s - c + 0.5f, s + c + 0.5f, 0.0f, 0.0f},
        {1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, s + c + 0.5f, c - s + 0.5f, 0.0f, 0.0f},
        {1.0f, -1.0f, 0.0f, 0xFFFFFFFFu, c - s + 0.5f, 0.5f - s - c, 0.0f, 0.0f},
        {-1.0f, -1.0f, 0.0f, 0xFFFFFFFFu, 0.5f - s - c, s - c + 0.5f, 0.0f, 0.0f},
    };
    RenderTarget* keptTarget = device->GetBoundRenderTarget();
    DepthSurface* keptDepth = device->GetBoundDepthSurface();
    device->SetVertexDeclaration(Shaders.VertexLayouts[29]);
    device->SetVertexShader(Shaders.VertexPrograms[44]);
    device->SetPixelShader(Shaders.PixelPrograms[50]);
    device->SetBlendState(SharedStates.BlendOpaque);
    device->SetDepthStencilState(SharedStates.DepthOff);
    device->SetTexture(0, RotorDisc.Image);
    device->SetSamplerState(0, SharedStates.SamplerBilinearClamp);
    for (RenderTarget* surface : RotorDisc.Surfaces) {
        if (surface == nullptr) continue;
        device->SetRenderTarget(0, surface);
        device->SetDepthSurface(nullptr);
        device->DrawScreenQuad(2, quad, sizeof(ScreenQuadVertex));
    }
    if (keptTarget != nullptr) device->SetRenderTarget(0, keptTarget);
    device->SetDepthSurface(keptDepth);
    RefCounted::Release(keptTarget);
    RefCounted::Release(keptDepth);
    const RenderView::DeviceViewport& v = view.deviceViewport;
    // Rebinding targets can change the viewport, so the view's own is set again. Negative values
    // become 0 first, as the unsigned cast would make them huge.
    device->SetViewport(Viewport{static_cast<uint32_t>(std::max(v.x, 0)),
                                 static_cast<uint32_t>(std::max(v.y, 0)),
                                 static_cast<uint32_t>(std::max(v.width, 0)),
                                 static_cast<uint32_t>(std::max(v.height, 0)), v.minDepth, v.maxDepth});
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
}

void RestoreRotorTexture() {
    if (RotorDisc.Target != nullptr && RotorDisc.Image != nullptr) {
        // Must run before ReleaseDisc, which clears the pointers compared and restored here. Each
        // material gains a reference to the picture and gives up its one to the target; the disc's
        // own reference keeps the target alive during the walk.
        ForEachLoadedMaterial([](Material& m) {
            if (m.textures[0] != RotorDisc.Target) return;
            RotorDisc.Image->AddRef();
            m.textures[0] = RotorDisc.Image;
            RefCounted::Release(RotorDisc.Target);
        });
    }
    ReleaseDisc();
}

void ReleaseRotorDisc() {
    RestoreRotorTexture();
}

}  // namespace bm
