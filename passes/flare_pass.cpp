/*
 * Turns queued light flares into camera-facing quads and draws them additively in one indexed
 * call. AddLampFlare queues lamps. DrawLightFlares walks the pool's lists into a locked vertex
 * buffer, where OwnerDrawn drops flares of undrawn cars and BuildFlareQuad drops those too near,
 * behind the camera or facing away. The buffer must be unlocked before the draw.
 */
#include "passes/flare_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/render_view.h"
#include "effects/light_flares.h"
#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "passes/cloud_pass.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "vehicles/car_render_state.h"

namespace bm {

namespace {

constexpr float kFlarePull = 10.0f;  // game units towards the camera
constexpr float kFlareNearBand = 20.0f;
constexpr float kFlareGrowth = 0.009f;

// Whether a flare of a car shows: the car is drawn in this frame.
bool OwnerDrawn(int16_t owner, CarPartsList<const CarRenderState> cars) {
    // An owner outside the car range belongs to no car, so its flare passes. A slot beyond the
    // present cars is rejected before it is indexed.
    if (owner < 0 || owner >= kMaxCars) return true;
    return owner < cars.NumCars() && cars[owner].QueuedForDraw != 0;
}

}  // namespace

void AddLampFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                  int32_t list, const float camera[3]) {
    // Recording only adds a copy; the flare is queued either way.
    if (PassMarkers.Recording) {
        FlareCall call{};
        std::copy_n(position, 3, call.position);
        std::copy_n(direction, 3, call.direction);
        call.size = size;
        call.colour = colour;
        PassMarkers.Flares.push_back(call);
    }
    AddLightFlare(position, direction, size, colour, kLampFlareOwner, list, camera);
}

bool BuildFlareQuad(const LightFlare& flare, const RenderView& view, FlareVertex out[4]) {
    const float* m = view.orientation;
    float right[3] = {m[0], m[3], m[6]};
    const float up[3] = {m[1], m[4], m[7]};
    const float forward[3] = {m[2], m[5], m[8]};
    // Negating right swaps the quad's left and right corners, which reverses its winding too.
    if (view.mirrored) {
        for (float& r : right)
            r = -r;
    }
    const float near = view.projectionDistance;
    const float e[3] = {flare.position[0] - view.position[0], flare.position[1] - view.position[1],
                        flare.position[2] - view.position[2]};
    const float z = Dot3(e, forward);
    // The second test keeps the divisions by z sound even if near is not positive. Written
    // negated, both also reject NaN.
    if (!(z >= near) || !(z > 0.0f)) return false;
    const float length = Length(LoadVec3(e));
    // For a unit direction this is the cosine between the light's direction and the way back to
    // the camera; zero or less means it shines away.
    const float facing = -Dot3(flare.direction, e) / length;
    if (!(facing > 0.0f)) return false;
    // k is the share of the way the quad moves towards the camera. Beyond the band that is 10
    // units; within it the quad stops halfway to the near depth, so it never crosses it. Both meet
    // at the band's edge: with near 1 and z 21, each puts it at depth 11.
    const float k = z <= near + kFlareNearBand ? 0.5f - 0.5f * near / z : kFlarePull / z;
    const float p[3] = {flare.position[0] - k * e[0], flare.position[1] - k * e[1],
                        flare.position[2] - k * e[2]};
    // Growth starts once z / near passes about 111; a ratio of 1000 gives 3.
    const float scale = std::max(1.0f, std::sqrt(z / near * kFlareGrowth));
    // The factor 1 - k shrinks the quad as it comes nearer, so the pull leaves its size on screen
    // unchanged.
    const float h = (1.0f - k) * flare.size * scale;
    const float brightness = static_cast<float>(flare.colour >> 24);
    // Enlarged flares are dimmed: brightness 255 at scale 3, seen head on, gives alpha 147.
    const auto alpha =
        static_cast<uint32_t>(std::clamp(brightness / std::sqrt(scale) * facing, 0.0f, 255.0f));
    const uint32_t colour = alpha << 24 | (flare.colour & 0xFFFFFFu);
    const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int c = 0; c < 4; ++c) {
        FlareVertex& v = out[c];
        std::memset(&v, 0, sizeof v);
        for (int i = 0; i < 3; ++i)
            v.position[i] = p[i] + (corners[c][0] * right[i] + corners[c][1] * up[i]) * h;
        v.colour = colour;
        v.uv[0] = uv[c][0];
        v.uv[1] = uv[c][1];
    }
    return true;
}

void DrawLightFlares(const RenderView& view, CarPartsList<const CarRenderState> cars) {
    RenderDevice* device = CurrentRenderDevice;
    FlarePool& pool = LightFlares;
    bool queued = false;
    // List 0 is left out, here and in the walk below.
    for (int32_t list = 1; list < kFlareLists; ++list)
        queued = queued || pool.lists[list].head >= 0;
    if (device == nullptr || !queued) return;
    // The lock may grant less room than asked; four vertices make one flare.
    const int32_t room = LockFlareVertices(4 * kFlaresPerDraw) / 4;
    if (room <= 0) return;
    MarkPass("DrawLightFlares");
    auto* out = reinterpret_cast<FlareVertex*>(DynamicBuffers.FlareVertexWrite);
    int32_t n = 0;
    for (int32_t list = 1; list < kFlareLists && n < room; ++list) {
        // Bounded by the pool's size, whatever the links say.
        int32_t index = pool.lists[list].head;
        for (int32_t steps = 0; index >= 0 && index < kFlareCapacity && steps < kFlareCapacity && n < room;
             ++steps) {
            const LightFlare& flare = pool.flares[index];
            // Read before any skip, so a rejected flare cannot stall the walk.
            index = flare.next;
            if (!OwnerDrawn(flare.owner, cars)) continue;
            // n advances only for a built quad, so the next flare reuses a rejected one's place.
            if (BuildFlareQuad(flare, view, out + 4 * n)) ++n;
        }
    }
    // Must follow the walk, which reads the pool; it runs even when no quad was built.
    ReleaseDirectionalFlares();
    DynamicBuffers.FlareBatch.count = 4 * n;
    DynamicBuffers.FlareVertexBuffer->Unlock();
    if (n == 0) return;

    SetVertexConstant("ViewProjMtx", FrameMatrices.ViewProjTransposed, 4);
    device->SetStreamSource(0, DynamicBuffers.FlareVertexBuffer, sizeof(FlareVertex));
    device->SetStreamSource(1, nullptr, 0);
    device->SetVertexDeclaration(Shaders.VertexLayouts[22]);
    device->SetVertexShader(Shaders.VertexPrograms[37]);
    device->SetPixelShader(Shaders.PixelPrograms[39]);
    device->SetTexture(0, StdTextures.LensFlareTexture);
    device->SetSamplerState(0, SharedStates.SamplerTrilinearWrap);
    device->SetBlendState(SharedStates.BlendAdditive);
    device->SetDepthStencilState(SharedStates.DepthTest);
    device->SetIndexBuffer(DynamicBuffers.QuadIndexBuffer);
    // Two triangles and four vertices per flare: three flares make 6 and 12.
    if (DynamicBuffers.QuadIndexBuffer != nullptr)
        device->DrawIndexed(DynamicBuffers.FlareBatch.first, 0, static_cast<uint32_t>(2 * n), 0,
                            static_cast<uint32_t>(4 * n));
    // Puts back alpha blending and depth writing after the additive draw.
    device->SetBlendState(SharedStates.BlendAlpha);
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
    device->SetTexture(10, nullptr);
}

void DrawCloudsAndFlares(const RenderView& view, float visibleRange,
                         CarPartsList<const CarRenderState> cars) {
    // Clouds go first, so the flares add their light over them.
    DrawClouds(view, visibleRange);
    DrawLightFlares(view, cars);
}

}  // namespace bm
