/*
 * Turns the particle pool's linked lists into point sprites and draws them. FillParticlePoints
 * writes each emitter's points as one run in the dynamic vertex buffer and leaves the run's length
 * in the pool; DrawParticles walks the emitters in the same order and adds up those lengths to
 * find where each run starts. The batch cursor and the stored generation decide whether a view
 * refills the buffer or reuses its points.
 */
#include "passes/particle_pass.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "camera/render_view.h"
#include "effects/particles.h"
#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "passes/model_pass.h"
#include "passes/world_pass_state.h"
#include "platform/vec3.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"

namespace bm {

namespace {

// The particle generation the current frame's points were written for.
struct ParticlePassState {
    uint32_t generation = 0;
};
ParticlePassState ParticlePass;

TextureBase* EmitterTexture(int32_t emitter) {
    switch (emitter) {
        case kParticleSparks:
            return StdTextures.SparkTexture;
        case kParticleWaterDrops:
            return StdTextures.WaterDropTexture;
        default:
            return StdTextures.StoneTexture;
    }
}

// The shift s with fade x 2^s = 2^24 (the fade time is a power of two).
uint32_t FadeShift(int32_t fade) {
    const auto f = static_cast<uint32_t>(std::max(fade, 1));
    // bit_width less 1 is the base-2 logarithm: a fade of 512 gives 9, hence a shift of 15, and
    // 512 x 2^15 = 2^24. Zero and negative times count as 1 and shift by 24.
    const int bits = std::bit_width(f) - 1;
    return static_cast<uint32_t>(std::clamp(24 - bits, 0, 24));
}

}  // namespace

int32_t FillParticlePoints(ParticlePool& pool, PointSpriteVertex* out, int32_t room) {
    const int32_t limit = std::min(room, kParticlePointCapacity);
    int32_t total = 0;
    for (ParticleEmitter& e : pool.emitters) {
        const int32_t first = total;
        const uint32_t shift = FadeShift(e.fadeTime);
        const auto fade = static_cast<uint32_t>(std::max(e.fadeTime, 1));
        const int32_t n = std::max(e.trailPoints, 1);
        int32_t guard = 0;
        // The list ends at an index outside the pool, and the guard stops a chain that loops back
        // on itself.
        for (int32_t i = e.head; i >= 0 && i < kParticleCapacity && guard < kParticleCapacity;
             i = pool.particles[i].next, ++guard) {
            const Particle& p = pool.particles[i];
            const uint32_t alpha = p.colour >> 24;
            const uint32_t rgb = p.colour & 0xFFFFFFu;
            const uint32_t left = static_cast<uint32_t>(std::max(p.lifetime, 0));
            if (n > 1) {
                // A trail is written whole or not at all. The break leaves only this emitter's
                // list, so a later emitter with fewer points per particle can still use the
                // remaining room.
                if (total + n > limit) break;
                const uint32_t factor = (1u << shift) / static_cast<uint32_t>(n);
                const float v = Length(LoadVec3(p.velocity));
                // The time between neighbouring points, chosen so that the trail spans
                // trailLength: speed 100, length 70 and 8 points give 0.1, or 10 units a step. For
                // slow particles the whole trail covers 10 time units instead, which also avoids
                // dividing by a zero speed.
                const float spacing = v > 0.1f * e.trailLength
                                          ? e.trailLength / (v * static_cast<float>(n - 1))
                                          : 10.0f / static_cast<float>(n - 1);
                const uint32_t shown = std::min(left, fade);
                for (int32_t j = 0; j < n; ++j) {
                    PointSpriteVertex& q = out[total++];
                    const float back = static_cast<float>(n - 1 - j) * spacing;
                    for (int k = 0; k < 3; ++k)
                        q.position[k] = p.position[k] - p.velocity[k] * back;
                    q.size = p.size;
                    // With a power-of-two fade the product stays within 255 x 2^24 and fits 32
                    // bits. For alpha 255, 8 points and a full fade of 512, factor is 4096: the
                    // first point gets 31 and the last, on the particle itself, 255.
                    const uint32_t a = (alpha * static_cast<uint32_t>(j + 1) * shown * factor) >> 24;
                    q.colour = a << 24 | rgb;
                }
            } else {
                if (total + 1 > limit) break;
                PointSpriteVertex& q = out[total++];
                std::copy_n(p.position, 3, q.position);
                q.size = p.size;
                // With 256 left of a fade of 512, alpha 255 becomes 127. Shifting down and up
                // again clears the fraction bits, which would otherwise spill into the colour.
                q.colour = left < fade ? ((left << shift) * alpha) >> 24 << 24 | rgb : p.colour;
            }
        }
        // Stored even when it is 0, so that no count from an earlier fill shifts the runs
        // DrawParticles adds up.
        e.pointCount = total - first;
    }
    return total;
}

void DrawParticles(const RenderView& view) {
    RenderDevice* device = CurrentRenderDevice;
    VertexBuffer* buffer = DynamicBuffers.PointSpriteVertexBuffer;
    if (device == nullptr || buffer == nullptr) return;
    MarkPass("DrawParticles");
    ParticlePool& pool = Particles;
    BatchCursor& written = DynamicBuffers.PointSpriteBatch;
    // A new frame starts with an empty batch (the present exchanged the
    // buffers); later views reuse the points unless the particles changed.
    if (written.count == 0 || ParticlePass.generation != pool.generation) {
        if (void* base = buffer->Lock(kLockModeDiscard)) {
            const auto room = static_cast<int32_t>(buffer->size() / sizeof(PointSpriteVertex));
            written = {0, FillParticlePoints(pool, static_cast<PointSpriteVertex*>(base), room)};
            buffer->Unlock();
            ParticlePass.generation = pool.generation;
        }
    }
    if (written.count <= 0) return;

    SetVertexConstant("WorldViewProjMtx", FrameMatrices.ViewProjTransposed, 4);
    const float pointSize[4] = {view.pixelScaleX * view.projectionDistance, 0.125f, 0.0f, 1.0f};
    SetVertexConstant("SpritePointSize", pointSize, 1);
    device->SetStreamSource(0, buffer, sizeof(PointSpriteVertex));
    device->SetStreamSource(1, nullptr, 0);
    device->SetVertexDeclaration(Shaders.VertexLayouts[11]);
    device->SetVertexShader(Shaders.VertexPrograms[42]);
    device->SetPixelShader(Shaders.PixelPrograms[67]);
    device->SetSamplerState(0, SharedStates.SamplerBilinearClamp);
    device->SetBlendState(SharedStates.BlendAlpha);
    device->SetDepthStencilState(SharedStates.DepthTest);
    float fog[4];
    ScenarioFogColour(fog);
    bool additive = false;
    int32_t start = 0;
    for (int32_t i = 0; i < kParticleEmitters; ++i) {
        const ParticleEmitter& e = pool.emitters[i];
        if (e.pointCount <= 0) continue;
        device->SetTexture(0, EmitterTexture(i));
        // States change only where neighbouring drawn emitters differ. Additive sprites get black
        // fog, since a fog colour mixed into them would be added to the picture as light.
        if ((e.additive != 0) != additive) {
            additive = e.additive != 0;
            static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            SetPixelConstant("FogColor", additive ? kBlack : fog, 1);
            device->SetBlendState(additive ? SharedStates.BlendAdditive : SharedStates.BlendAlpha);
        }
        device->DrawPointSprites(static_cast<uint32_t>(start), static_cast<uint32_t>(e.pointCount));
        start += e.pointCount;
    }
    if (additive) SetPixelConstant("FogColor", fog, 1);
    device->SetBlendState(SharedStates.BlendAlpha);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    device->SetSamplerState(0, SharedStates.SamplerAnisoWrap);
}

}  // namespace bm
