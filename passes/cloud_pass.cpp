/*
 * Turns the pool's live clouds into textured quads in the shared dynamic vertex buffer and draws
 * them with one indexed call. DrawClouds works in three steps: it picks the clouds in view and
 * stores each one's distance in the pool, sorts their indices, then locks the buffer and has
 * BuildCloudBillboard fill four vertices per cloud from the stored distance. The end of the
 * previous batch tells how much of the frame's quad budget is used, so the batch record must be
 * right before the next view draws. Blend and depth states are set back at the end.
 */
#include "passes/cloud_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/render_view.h"
#include "effects/clouds.h"
#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "passes/model_pass.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "platform/sorts.h"
#include "platform/vec3.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "world/light_params.h"

namespace bm {

namespace {

struct TextureCell {
    float uLo, vLo, uHi, vHi;
    uint32_t mask;
};

// Picks the texture rectangle and mask for a cloud's kind. Water shares the smokes' rectangle but
// differs in the mask: 0xF0 instead of 0xFF in the red byte, and a full green byte.
TextureCell CellOf(const Cloud& c) {
    switch (c.kind) {
        case kCloudWaterSpray:
        case kCloudWaterDrops:
            return {0.875f, 0.5f, 1.0f, 0.75f, 0x00F0FF00u};
        case kCloudFire:
            return {0.0f, 0.5f, 0.25f, 1.0f, 0x00FF0000u};
        case kCloudFireLarge:
            return {0.25f, 0.5f, 0.5f, 1.0f, 0x00FF0000u};
        case kCloudEmbers:
            return {0.5f, 0.5f, 0.75f, 1.0f, 0x0000FF00u};
        case kCloudBurningPart: {
            // An animation of sixteen frames in an 8 x 2 grid of the top half.
            const auto f = static_cast<int32_t>(std::floor(64.0f * (c.age + c.lifetime))) & 15;
            // The remainder picks the column and the integer division the row. With age plus
            // lifetime at 0.2, floor(12.8) is frame 12, so u is 0.5 and v is 0.25. Because the
            // lifetime is added, clouds of equal age but different lifetimes can show different
            // frames.
            const float u = static_cast<float>(f % 8) / 8.0f, v = static_cast<float>(f / 8) / 4.0f;
            return {u, v, u + 0.125f, v + 0.25f, 0x00FF0000u};
        }
        default:  // the smokes
            return {0.875f, 0.5f, 1.0f, 0.75f, 0x00FF0000u};
    }
}

// Rounds to the nearest step, so 0.5 becomes 128; values outside 0 to 1 are clamped first.
uint32_t Byte(float v) {
    return static_cast<uint32_t>(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
}

// Sort keys paired with pool indices. One entry per pool slot is enough because DrawClouds visits
// a slot at most once. The storage is shared between calls, so two calls must not overlap.
struct CloudPassScratch {
    IntKeyPair order[kCloudCapacity];
};
CloudPassScratch Scratch;

}  // namespace

void BuildCloudBillboard(const Cloud& c, const float right[3], const float up[3], const float back[3],
                         float cameraDistance, float fadeStart, float fadeScale, CloudVertex out[4]) {
    // Age as a share of the lifetime, 0 to 1. A lifetime of zero counts as fully aged, which
    // avoids the division.
    const float t = c.lifetime > 0.0f ? std::min(c.age / c.lifetime, 1.0f) : 1.0f;
    // The square root makes a cloud swell quickly at first: with growth 3 it has 2.5 times its
    // start size at a quarter of its life and 4 times at the end.
    const float size = c.startSize * (1.0f + c.growth * std::sqrt(t));
    float a;
    if (c.kind == kCloudBurningPart) {
        a = 1.0f - 0.25f * t * t;
    } else {
        // The near fade runs from 0 at 20 units to full at 30, so a cloud is already invisible
        // when DrawClouds drops it at 20. Burning parts skip this fade and keep three quarters of
        // their opacity to the end.
        a = (1.0f - t * t) * 0.66f * std::clamp((cameraDistance - 20.0f) * 0.1f, 0.0f, 1.0f);
    }
    a *= 1.0f - std::clamp((cameraDistance - fadeStart) * fadeScale, 0.0f, 1.0f);
    const TextureCell cell = CellOf(c);
    uint32_t shading = 0x000000FFu;
    if (c.kind == kCloudFire || c.kind == kCloudFireLarge) {
        const float g = std::clamp(4.0f - 4.0f * t, 0.0f, 1.0f);
        const float h = std::clamp(1.0f - 2.0f * t, 0.0f, 1.0f);
        // The glow h is gone at half the life, while the normal-map weight g holds until three
        // quarters and then falls to 0. At t = 0.25 the bytes come to 0xFF0080FF.
        shading = 0xFF000000u | Byte(h) << 8 | Byte(g);
        a = std::min(2.0f * a, 1.0f);
    }
    // The top byte of the cloud's own colour is dropped and replaced by the computed opacity.
    const uint32_t colour =
        static_cast<uint32_t>(std::floor(std::clamp(a, 0.0f, 1.0f) * 255.0f)) << 24 | (c.colour & 0xFFFFFFu);
    const float s = std::sin(c.angle), co = std::cos(c.angle);
    float tangent[3];
    for (int i = 0; i < 3; ++i)
        tangent[i] = right[i] * co - up[i] * s;
    const uint32_t packedTangent = PackUnitVector(tangent);
    // The centre is raised with the size, so a growing cloud expands mostly upwards from its
    // position.
    const float centre[3] = {c.position[0], c.position[1] + 0.666f * size, c.position[2]};
    const float s1 = size * s, c1 = size * co;
    // At angle 0 the corners run top left, top right, bottom right, bottom left, each one size
    // from the centre on both axes. The uv table uses the same order, and the step from the first
    // corner to the second follows the tangent.
    const float corners[4][2] = {
        {s1 - c1, c1 + s1}, {c1 + s1, c1 - s1}, {c1 - s1, -s1 - c1}, {-c1 - s1, s1 - c1}};
    const float uv[4][2] = {
        {cell.uLo, cell.vLo}, {cell.uHi, cell.vLo}, {cell.uHi, cell.vHi}, {cell.uLo, cell.vHi}};
    for (int k = 0; k < 4; ++k) {
        CloudVertex& v = out[k];
        for (int i = 0; i < 3; ++i) {
            v.position[i] = centre[i] + right[i] * corners[k][0] + up[i] * corners[k][1];
            v.normal[i] = back[i];
        }
        v.colour = colour;
        v.mask = cell.mask;
        v.uv[0] = uv[k][0];
        v.uv[1] = uv[k][1];
        v.tangent = packedTangent;
        v.shading = shading;
    }
}

float CloudSkyLight(const LightingValues& l) {
    constexpr LightingValues kDay{};
    auto brightness = [](const LightingValues& v) {
        return (0.331f * v.AmbObHR + 0.464f * v.AmbObHG + 0.205f * v.AmbObHB) * v.AmbLObj;
    };
    const float day = brightness(kDay);
    const float share = day > 0.0f ? brightness(l) / day : 1.0f;
    // The finite test has to come before the clamp, since a clamp would let a NaN through.
    return std::isfinite(share) ? std::clamp(share, 0.0f, 4.0f) : 1.0f;
}

void DrawClouds(const RenderView& view, float visibleRange) {
    RenderDevice* device = CurrentRenderDevice;
    const CloudPool& pool = Clouds;
    // The end of the last batch in vertices, turned into quads.
    const int32_t queued = (DynamicBuffers.CloudBatch.first + DynamicBuffers.CloudBatch.count) / 4;
    if (device == nullptr || pool.liveCount <= 0 || queued >= kCloudBillboardsPerFrame) return;
    MarkPass("DrawClouds");
    // The columns of the view's rotation: right, up and forward.
    const float* m = view.orientation;
    float right[3] = {m[0], m[3], m[6]};
    const float up[3] = {m[1], m[4], m[7]};
    const float forward[3] = {m[2], m[5], m[8]};
    const float back[3] = {-forward[0], -forward[1], -forward[2]};
    if (view.mirrored) {
        for (float& r : right)
            r = -r;
    }

    const float range2 = visibleRange * visibleRange;
    int32_t count = 0;
    int32_t seen = 0;
    int32_t room = kCloudBillboardsPerFrame - queued;
    // Stops once the live clouds have been seen or the budget is spent. The budget is used up in
    // pool order, before the sort.
    for (int32_t i = 0; i < kCloudCapacity && seen < pool.liveCount && count < room; ++i) {
        const Cloud& c = pool.clouds[i];
        if (c.kind == kCloudFree) continue;
        ++seen;
        const float e[3] = {c.position[0] - view.position[0], c.position[1] - view.position[1],
                            c.position[2] - view.position[2]};
        if (Dot3(e, forward) <= 0.0f) continue;
        const float d2 = LengthSquared(LoadVec3(e));
        // 400 is 20 squared; comparing squares puts off the square root until a cloud is accepted.
        if ((d2 <= 400.0f && c.kind != kCloudBurningPart) || d2 >= range2) continue;
        const float d = std::sqrt(d2);
        Clouds.clouds[i].cameraDistance = d;
        // Negated so that an ascending sort puts the farthest first: 100 units gives -25600, 50
        // gives -12800. The factor 256 keeps fractions of a unit apart.
        Scratch.order[count++] = {static_cast<int32_t>(d * -256.0f), i};
    }
    if (count == 0) return;
    HeapSortByInt(Scratch.order, count);

    const int32_t quads = LockCloudVertices(count * 4) / 4;
    if (quads <= 0) return;
    // The lock may grant fewer quads than asked for. The sorted list is then cut at its end, which
    // drops the nearest clouds.
    const int32_t n = std::min(quads, count);
    // The far fade covers the last fifth of the range: for 1000 units it starts at 800 with a
    // scale of 0.005.
    const float fadeStart = 0.8f * visibleRange;
    const float fadeScale = 1.0f / (visibleRange - fadeStart);
    auto* out = reinterpret_cast<CloudVertex*>(DynamicBuffers.CloudVertexWrite);
    for (int32_t k = 0; k < n; ++k) {
        const Cloud& c = pool.clouds[Scratch.order[k].value];
        CloudVertex quad[4];
        BuildCloudBillboard(c, right, up, back, c.cameraDistance, fadeStart, fadeScale, quad);
        std::memcpy(out + 4 * k, quad, sizeof(quad));
    }
    // Records what was really written, since the next view derives its remaining budget from this
    // count.
    DynamicBuffers.CloudBatch.count = 4 * n;
    DynamicBuffers.CloudVertexBuffer->Unlock();

    SetVertexConstant("ViewProjMtx", FrameMatrices.ViewProjTransposed, 4);
    device->SetStreamSource(0, DynamicBuffers.CloudVertexBuffer, sizeof(CloudVertex));
    device->SetStreamSource(1, nullptr, 0);
    device->SetVertexDeclaration(Shaders.VertexLayouts[23]);
    device->SetVertexShader(Shaders.VertexPrograms[38]);
    device->SetPixelShader(Shaders.PixelPrograms[40]);
    device->SetTexture(0, StdTextures.SmokeTexture);
    device->SetTexture(1, StdTextures.SmokeNormalTexture);
    device->SetSamplerState(0, SharedStates.SamplerTrilinearWrap);
    device->SetSamplerState(1, SharedStates.SamplerTrilinearWrap);
    const float* boost = ModelPass.AmbientBoost;
    const float sky = CloudSkyLight(Lighting) * 0.368f;
    const float ambient[4] = {0.48f * sky + boost[0], 0.744f * sky + boost[1], sky + boost[2], 0.0f};
    SetPixelConstant("WolkAmbient", ambient, 1);
    const float fire[4] = {1.0f, 0.65f, 0.0f, 0.0f};
    SetPixelConstant("FireColor", fire, 1);
    const float smoke[4] = {0.1f, 0.1f, 0.1f, 0.0f};
    SetPixelConstant("SmokeColor", smoke, 1);
    // Depth is tested but not written, so overlapping quads blend in their sorted order instead of
    // cutting each other off.
    device->SetBlendState(SharedStates.BlendPremultiplied);
    device->SetDepthStencilState(SharedStates.DepthTest);
    device->SetIndexBuffer(DynamicBuffers.QuadIndexBuffer);
    // The quad indices count from 0, so the batch's first vertex is passed as the base vertex.
    if (DynamicBuffers.QuadIndexBuffer != nullptr)
        device->DrawIndexed(DynamicBuffers.CloudBatch.first, 0, static_cast<uint32_t>(2 * n), 0,
                            static_cast<uint32_t>(4 * n));
    device->SetBlendState(SharedStates.BlendAlpha);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
}

}  // namespace bm
