/*
 * Computes the banner's four corners afresh for each draw and submits them straight from the
 * stack. BuildFinishBanner and BannerAlpha only calculate, while DrawFinishBanner takes its view
 * from the open model pass, sets the device state and then hands the pass back with its culling
 * restored and its shader cache invalidated.
 */
#include "passes/finish_banner.h"

#include <algorithm>
#include <cmath>

#include "camera/render_view.h"
#include "gfx/render_device.h"
#include "passes/model_pass.h"
#include "passes/world_pass_state.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"

namespace bm {

namespace {

constexpr float kBannerHeight = 40.0f;
constexpr float kBannerRepeatsUp = 4.0f;
constexpr float kBannerRepeatAcross = 0.1f;  // repeats per unit

}  // namespace

uint32_t BannerAlpha(float distance) {
    // Up to 50 units k is 0 and the byte is 64; at 400 units k is 0.5 and it is 159; from 750 on
    // it is 255.
    const float k = std::clamp((distance - 50.0f) / 700.0f, 0.0f, 1.0f);
    return static_cast<uint32_t>((k * 0.75f + 0.25f) * 255.0f + 0.5f);
}

void BuildFinishBanner(const float orientation[9], const float position[3], float left, float right,
                       float clock, const float camera[3], BannerVertex out[4]) {
    // The frame is stored by rows, so a column takes every third element.
    const float across[3] = {orientation[0], orientation[3], orientation[6]};
    const float up[3] = {orientation[1], orientation[4], orientation[7]};
    // Taking the fraction before doubling keeps s below 2 however long the clock runs. The jump
    // back to 0 spans two whole repeats, so it does not show with a wrapping sampler.
    const float s = 2.0f * (clock - std::floor(clock));
    // A banner from -15 to 15 spans three repeats.
    const float sEnd = s + kBannerRepeatAcross * (right - left);
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k)
        d2 += (camera[k] - position[k]) * (camera[k] - position[k]);
    const uint32_t colour = (BannerAlpha(std::sqrt(d2)) << 24) | 0x00FFFFFFu;
    struct Corner {
        float lateral, height, u, v, s, t;
    };
    // The corners run round the edge, as a fan needs: bottom left, top left, top right, bottom
    // right.
    const Corner corners[4] = {{left, 0.0f, s, kBannerRepeatsUp, 0.0f, 1.0f},
                               {left, kBannerHeight, s, 0.0f, 0.0f, 0.0f},
                               {right, kBannerHeight, sEnd, 0.0f, 1.0f, 0.0f},
                               {right, 0.0f, sEnd, kBannerRepeatsUp, 1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        const Corner& c = corners[i];
        BannerVertex& v = out[i];
        for (int k = 0; k < 3; ++k)
            v.position[k] = position[k] + c.lateral * across[k] + c.height * up[k];
        v.uv[0] = c.u;
        v.uv[1] = c.v;
        v.st[0] = c.s;
        v.st[1] = c.t;
        v.colour = colour;
    }
}

void DrawFinishBanner(const float orientation[9], float x, float y, float z, float left, float right,
                      float clock) {
    MarkPass("DrawFinishBanner");
    RenderDevice* device = CurrentRenderDevice;
    const RenderView* view = ModelPass.View;
    if (device == nullptr || view == nullptr || view->shadowView) return;
    const float position[3] = {x, y, z};
    BannerVertex vertices[4];
    BuildFinishBanner(orientation, position, left, right, clock, view->position, vertices);

    device->SetVertexShader(Shaders.VertexPrograms[18]);
    device->SetVertexDeclaration(Shaders.VertexLayouts[10]);
    device->SetPixelShader(Shaders.PixelPrograms[48]);
    ApplyBlendClass(1);
    device->SetTexture(0, StdTextures.FinishBannerTexture);
    for (uint32_t stage = 0; stage < 3; ++stage)
        device->SetSamplerState(stage, SharedStates.SamplerAnisoWrap);
    // The shaders were set directly above, so the remembered class no longer matches the device.
    ModelPass.ShaderClassCache = -1;
    SetVertexShaderConstantEntry(device, ModelPass.ViewProjMtx, FrameMatrices.ViewProjTransposed, 4);
    // Without culling the banner shows from both sides of the line; the view's own culling, which
    // depends on mirroring, returns after the draw.
    device->SetRasterizerState(SharedStates.CullNone);
    device->DrawUserPrimitives(2, 2, vertices, sizeof(BannerVertex));
    device->SetRasterizerState(view->mirrored ? SharedStates.CullCw : SharedStates.CullCcw);
    WorldCounters.TriangleCounter += 2;
}

}  // namespace bm
