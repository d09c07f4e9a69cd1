/*
 * Expands the skid marks into quads once per frame and draws that batch in each view that asks for
 * it. The first view calls DrawSkidMarks with reuse false, which locks the vertex buffer, has
 * FillSkidVertices write the quads and keeps their vertex count in DynamicBuffers.SkidMarkBatch.
 * Later views pass reuse true and depend on that count and on the buffer's contents, so the
 * filling view has to come before them.
 */
#include "passes/skid_pass.h"

#include <algorithm>

#include "camera/view_math.h"
#include "effects/skid_marks.h"
#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "passes/world_cars.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "race/replay_state.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "world/scenario.h"

namespace bm {

namespace {

constexpr float kSkidBrightnessDay = 4.0f;
constexpr float kSkidBrightnessNight = 0.66f;

}  // namespace

void WriteSkidQuadVertices(const SkidMark& mark, SkidVertex out[4]) {
    for (int k = 0; k < 4; ++k) {
        const SkidCorner& c = mark.corners[k];
        SkidVertex& v = out[k];
        // Field by field: GCC calls memmove for a 12-byte std::copy_n, and
        // that call took most of this loop's time.
        v.position[0] = c.position[0];
        v.position[1] = c.position[1];
        v.position[2] = c.position[2];
        v.colour = c.colour;
        v.colour2 = c.colour;
        v.uv[0] = k == 0 || k == 3 ? 1.0f : 0.0f;
        v.uv[1] = 0.0f;
        v.zero[0] = v.zero[1] = v.zero[2] = 0.0f;
    }
}

int32_t FillSkidVertices(const WorldPassInputs& inputs, SkidVertex* out, int32_t room) {
    const SkidMarkRing& ring = SkidMarks;
    int32_t count = 0;
    auto add = [&](const SkidMark& mark) {
        // A quad is written whole or not at all, so count stays a multiple of four. With room for
        // 10 vertices two quads go in, and the third, which would need 12, is dropped.
        if (count + 4 > room) return;
        WriteSkidQuadVertices(mark, out + count);
        count += 4;
    };
    // A replay shows the marks laid before its clock, and no quad being laid.
    const ReplayState& replay = ReplayOf(inputs);
    const bool replaying = replay.ReplayPlaying != 0;
    // Clamped so that the loop stays inside ring.marks whatever the counter holds.
    const int32_t stored = std::clamp(ring.fillCount, 0, kSkidMarkCapacity);
    for (int32_t i = 0; i < stored; ++i) {
        const SkidMark& mark = ring.marks[i];
        if (!replaying || mark.time < replay.ReplayTime) add(mark);
    }
    // Without a car list the stored marks are the whole batch.
    if (replaying || inputs.Cars == nullptr) return count;
    const WorldPassCars& cars = *inputs.Cars;
    for (int32_t i = 0; i < cars.Count(); ++i) {
        const CarWheelEffects& wheels = cars[i];
        for (const WheelTrackStrip& strip : wheels.TrackStrip) {
            if (strip.Builder.state == kSkidLaying) add(strip.Builder.mark);
        }
    }
    return count;
}

void DrawSkidMarks(bool reuse, const WorldPassInputs& inputs) {
    MarkPass(reuse ? "DrawSkidMarks(other)" : "DrawSkidMarks(main)");
    RenderDevice* device = CurrentRenderDevice;
    VertexBuffer* buffer = DynamicBuffers.SkidMarkVertexBuffer;
    if (device == nullptr || buffer == nullptr || SkidMarks.fillCount <= 0) return;
    BatchCursor& written = DynamicBuffers.SkidMarkBatch;
    if (!reuse) {
        // Emptied before the lock: if Lock fails, the later views of the frame find a count of 0
        // and draw nothing instead of repeating an older batch.
        written = {};
        void* base = buffer->Lock(kLockModeDiscard);
        if (base == nullptr) return;
        const auto room = static_cast<int32_t>(buffer->size() / sizeof(SkidVertex));
        written.count = FillSkidVertices(inputs, static_cast<SkidVertex*>(base), room);
        buffer->Unlock();
    }
    if (written.count < 4) return;

    float transposed[16];
    TransposeMatrix4(ViewMatrix, transposed);
    // Three registers are enough here: once transposed, the fourth row of an affine view matrix is
    // 0, 0, 0, 1. The projection needs all four.
    SetVertexConstant("ViewMtx", transposed, 3);
    TransposeMatrix4(ProjectionMatrix, transposed);
    SetVertexConstant("ProjMtx", transposed, 4);
    const float brightness[4] = {Scenario.NightFlag ? kSkidBrightnessNight : kSkidBrightnessDay, 0.0f, 0.0f,
                                 0.0f};
    SetPixelConstant("SpurBrightness", brightness, 1);
    device->SetStreamSource(0, buffer, sizeof(SkidVertex));
    device->SetStreamSource(1, nullptr, 0);
    device->SetVertexDeclaration(Shaders.VertexLayouts[24]);
    device->SetVertexShader(Shaders.VertexPrograms[39]);
    device->SetPixelShader(Shaders.PixelPrograms[51]);
    device->SetTexture(0, StdTextures.SkidMarkTexture);
    device->SetSamplerState(0, SharedStates.SamplerAnisoWrap);
    device->SetBlendState(SharedStates.BlendAlpha);
    // Tests depth without writing it, so overlapping translucent marks do not hide one another;
    // the last line of the function turns writing on again for what is drawn next.
    device->SetDepthStencilState(SharedStates.DepthTest);
    device->SetIndexBuffer(DynamicBuffers.QuadIndexBuffer);
    // Each four vertices give two triangles, hence the division by 2: 12 quads are 48 vertices and
    // 24 triangles.
    if (DynamicBuffers.QuadIndexBuffer != nullptr)
        device->DrawIndexed(0, 0, static_cast<uint32_t>(written.count / 2), 0,
                            static_cast<uint32_t>(written.count));
    device->SetDepthStencilState(SharedStates.DepthTestWrite);
}

}  // namespace bm
