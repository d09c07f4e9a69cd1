// The world pass against baselines measured in the same run, on a
// generated level of 16 x 16 chunks with 5,000 placed objects (4,500 model
// objects of eight models, 500 instances of a .trx model):
//  - RenderWorld's CPU time for one view (recording backend, nothing drawn)
//    against a plain loop issuing the same backend calls: the calls one
//    RenderWorld made, recorded once and issued again from a list (objects
//    stood in by one object of each kind);
//  - DrawModel of a 200-node model x 100 instances on OpenGL (llvmpipe when
//    headless) against plain GL drawing the same meshes with the same
//    programs: the node matrices computed and written into the programs'
//    constant blocks, one draw per node;
//  - .trx instances through DrawTrxInstances (the batches of DrawTrxBatch)
//    against a plain GL loop that uploads each instance's transform and
//    draws its two meshes with the same programs.
// The GL benchmarks time steady frames after untimed warm-up frames
// (bench/gl_warm_up.h), and report their first frame on its own.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/device_gl_frames.h"
#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "bench/passes/benchmark_level.h"
#include "bench/raw_gl.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_internal.h"
#include "gfx/gl/gl_window.h"
#include "gfx/recording/recording_backend.h"
#include "passes/model_pass.h"
#include "passes/scene_items.h"
#include "passes/trx_models.h"
#include "passes/world_level.h"
#include "passes/world_pass.h"
#include "platform/config.h"
#include "platform/math3d.h"
#include "platform/window/window_system.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/render_frame.h"
#include "render/shader_programs.h"
#include "render/shader_set.h"
#include "tests/support/world_builder.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/scenario.h"

namespace bm {
namespace {

using bench::BuildLevel;
using bench::GameGraphics;
using bench::Height;
using bench::kGrid;
using bench::kTrxInstances;
using bench::LevelGraphics;
using bench::PlaceView;
using bench::ReleaseLevel;

// ---------------------------------------------------------------------------
// RenderWorld's CPU time.

void BM_RenderWorldCpu(benchmark::State& state) {
    LevelGraphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    // With recording off the call list does not grow during the timing. The "draws" counter below
    // relies on Count still advancing.
    graphics.recording->set_recording(false);
    BuildLevel();
    RenderView& view = RaceViews[0];
    PlaceView(view, 1280.0f, 720.0f);
    // Taken just before the loop, so the difference after it holds the timed passes' draws alone.
    // Divided by the iterations it gives the draws of one view.
    const size_t callsBefore = graphics.recording->Count(Call::DrawIndexedPrimitive);
    for (auto _ : state) {
        // Each pass starts from an empty instance batch, so no iteration depends on what the one
        // before it left there. The recorded pass of the replay below starts the same way.
        DynamicBuffers.InstanceBatch = {};
        RenderWorld(view, WorldPassInputs{}, true);
    }
    state.counters["draws"] = benchmark::Counter(
        static_cast<double>(graphics.recording->Count(Call::DrawIndexedPrimitive) - callsBefore) /
        static_cast<double>(state.iterations()));
    state.counters["items"] = SceneItems.ItemCount;
    state.counters["trx"] = SceneItems.TrxCount;
    ReleaseLevel();
}
BENCHMARK(BM_RenderWorldCpu)->Unit(benchmark::kMicrosecond);

// The calls of one RenderWorld, issued again from the list.
void BM_RenderWorldCallsReplayed(benchmark::State& state) {
    // The list is declared outside the block because it has to outlive the level and its device.
    // Both are gone before the replay makes a backend of its own.
    std::vector<RecordedCall> calls;
    {
        LevelGraphics graphics;
        if (!graphics.ok) {
            state.SkipWithError("no device");
            return;
        }
        BuildLevel();
        RenderView& view = RaceViews[0];
        PlaceView(view, 1280.0f, 720.0f);
        RenderWorld(view, WorldPassInputs{}, true);  // the first call makes its lists
        // State still pending from the first pass is committed before the list is cleared. Without
        // this it would turn up among the calls of the second pass, the one that is kept.
        CurrentRenderDevice->CommitState();
        graphics.recording->ClearCalls();
        DynamicBuffers.InstanceBatch = {};
        RenderWorld(view, WorldPassInputs{}, true);
        // The commit belongs to the recorded pass, so that state which the last draws left pending
        // is in the list too. The list is then taken while the graphics object is still alive.
        CurrentRenderDevice->CommitState();
        calls = graphics.recording->calls();
        ReleaseLevel();
    }
    RecordingBackend backend;
    // The replay measures issuing the calls, so this backend must not append them to a list of its
    // own.
    backend.set_recording(false);
    PresentParameters params;
    params.backBufferWidth = 1280;
    params.backBufferHeight = 720;
    if (!backend.CreateDevice(params)) {
        state.SkipWithError("the recording device cannot be made");
        return;
    }
    // One object of each kind stands in for the pass's objects.
    const BufferRef buffer = backend.CreateVertexBuffer(64, 0, Pool::Managed);
    const BufferRef indices = backend.CreateIndexBuffer(64, 0, Pool::Managed, false);
    const TextureRef texture = backend.CreateTexture(4, 4, 1, 0, D3DFormat::A8R8G8B8, Pool::Managed);
    const DeclElement element{};
    const DeclarationRef declaration = backend.CreateVertexDeclaration(&element, 1);
    ShaderCode code;
    code.source = "void main() {}";
    code.stage = ShaderStage::Vertex;
    const ShaderRef vertex = backend.CreateVertexShader(code);
    code.stage = ShaderStage::Pixel;
    const ShaderRef pixel = backend.CreatePixelShader(code);
    // A state block is made by recording what is set between Begin and End. This one holds a
    // single render state, so each replayed ApplyStateBlock applies one state, whatever the
    // recorded block contained.
    backend.BeginStateBlock();
    backend.SetRenderState(RenderState::ZEnable, 1);
    const StateBlockRef block = backend.EndStateBlock();
    for (auto _ : state) {
        // The arguments lie in `a` in an order that depends on the kind of call, so each case
        // casts them back to the types its backend call takes. A change in how the recording
        // backend stores a call must be followed here.
        for (const RecordedCall& c : calls) {
            const auto& a = c.args;
            switch (c.call) {
                case Call::SetRenderState:
                    backend.SetRenderState(static_cast<RenderState>(a[0]), static_cast<uint32_t>(a[1]));
                    break;
                case Call::SetSamplerState:
                    backend.SetSamplerState(static_cast<uint32_t>(a[0]), static_cast<SamplerStateType>(a[1]),
                                            static_cast<uint32_t>(a[2]));
                    break;
                case Call::ApplyStateBlock:
                    backend.ApplyStateBlock(block.get());
                    break;
                case Call::SetTexture:
                    // A recorded object of zero was an unbind and is issued again as an empty
                    // reference. Stream sources below are treated alike.
                    backend.SetTexture(static_cast<uint32_t>(a[0]), c.object != 0 ? texture : TextureRef{});
                    break;
                case Call::SetStreamSource:
                    backend.SetStreamSource(static_cast<uint32_t>(a[0]), c.object != 0 ? buffer : BufferRef{},
                                            static_cast<uint32_t>(a[1]), static_cast<uint32_t>(a[2]));
                    break;
                case Call::SetIndices:
                    backend.SetIndices(indices);
                    break;
                case Call::SetVertexDeclaration:
                    backend.SetVertexDeclaration(declaration);
                    break;
                case Call::SetVertexShader:
                    backend.SetVertexShader(vertex);
                    break;
                case Call::SetPixelShader:
                    backend.SetPixelShader(pixel);
                    break;
                case Call::SetVertexShaderConstantF:
                    // The floats are the recorded ones; a[0] is the first register and a[1] the
                    // number of four-float registers, so c.floats must hold at least 4 * a[1]
                    // values.
                    backend.SetVertexShaderConstantF(static_cast<uint32_t>(a[0]), c.floats.data(),
                                                     static_cast<uint32_t>(a[1]));
                    break;
                case Call::SetPixelShaderConstantF:
                    backend.SetPixelShaderConstantF(static_cast<uint32_t>(a[0]), c.floats.data(),
                                                    static_cast<uint32_t>(a[1]));
                    break;
                case Call::SetPixelShaderConstantB: {
                    // The flag's value travels in a[2] among the integer arguments, not in
                    // c.floats. It is copied to a local because the backend takes a pointer, here
                    // to one value.
                    const uint32_t value = static_cast<uint32_t>(a[2]);
                    backend.SetPixelShaderConstantB(static_cast<uint32_t>(a[0]), &value, 1);
                    break;
                }
                case Call::SetViewport:
                    // Only the rectangle comes from the recorded call; the depth range is given as
                    // 0 to 1.
                    backend.SetViewport(Viewport{static_cast<uint32_t>(a[0]), static_cast<uint32_t>(a[1]),
                                                 static_cast<uint32_t>(a[2]), static_cast<uint32_t>(a[3]),
                                                 0.0f, 1.0f});
                    break;
                case Call::Clear:
                    // Flags and colour come from the recorded call. The rectangle list is empty,
                    // and the depth of 1 and stencil of 0 are fixed here.
                    backend.Clear(0, nullptr, static_cast<uint32_t>(a[1]), static_cast<uint32_t>(a[2]), 1.0f,
                                  0);
                    break;
                case Call::DrawIndexedPrimitive:
                    backend.DrawIndexedPrimitive(static_cast<PrimitiveType>(a[0]), static_cast<int32_t>(a[1]),
                                                 static_cast<uint32_t>(a[2]), static_cast<uint32_t>(a[3]),
                                                 static_cast<uint32_t>(a[4]), static_cast<uint32_t>(a[5]));
                    break;
                // A kind of call without a case above is passed over. The "calls" counter is the
                // length of the recorded list, so it includes such calls.
                default:
                    break;
            }
        }
    }
    state.counters["calls"] = static_cast<double>(calls.size());
}
BENCHMARK(BM_RenderWorldCallsReplayed)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// GL: DrawModel and .trx instances against plain GL.

constexpr int kWide = 640;
constexpr int kHigh = 360;
// Both sides draw every node of every instance, 200 x 100 = 20,000 draws a frame. BM_DrawModelGl
// checks its own count against this product.
constexpr int32_t kNodes = 200;
constexpr int32_t kInstances = 100;

// A model of 200 nodes in a row under the root, each one box (12
// triangles, 24 vertices) of one material, class 2.
int32_t BuildNodeModel() {
    test::ModelBuilder b;
    const int32_t m = b.AddMaterial(test::MakeMaterial(0, 0, 0, 0xC08040));
    // The root is node 0, the parent of all the others, and carries a box itself. That is why the
    // loop starts at 1 and still gives kNodes boxes.
    b.AddNode(-1);
    const float c[3] = {0.0f, 0.0f, 0.0f};
    const float h[3] = {2.0f, 2.0f, 2.0f};
    b.AddBox(0, m, c, h);
    for (int32_t n = 1; n < kNodes; ++n) {
        // Rows of 20, five units apart: node 1 stands at (-45, 0), node 20 at (-50, 5) and node
        // 199 at (45, 45). Boxes of half size 2 leave a gap of one unit between neighbours.
        // BM_PlainGlDrawModel repeats this formula, so the two must change together.
        b.AddNode(0, static_cast<float>(n % 20) * 5.0f - 50.0f, static_cast<float>(n / 20) * 5.0f, 0.0f);
        b.AddBox(n, m, c, h);
    }
    return b.Install();
}

// The instance positions: a grid of 10 x 10 models in front of the camera.
void InstancePosition(int32_t i, float out[3]) {
    // Instance 0 stands at (-540, -250) and instance 99 at (540, 290). The steps of 120 and 60
    // exceed the model's extent of about 99 by 49, so the models do not overlap.
    out[0] = static_cast<float>(i % 10) * 120.0f - 540.0f;
    out[1] = static_cast<float>(i / 10) * 60.0f - 250.0f;
    out[2] = 900.0f;
}

void PlaceGlView(RenderView& view) {
    view = RenderView{};
    view.projectionDistance = 1.0f;
    view.fieldWidth = 2.0f;
    view.viewportWidth = kWide;
    view.viewportHeight = kHigh;
    view.screenWidth = kWide;
    view.screenHeight = kHigh;
    view.deviceViewport = {0, 0, kWide, kHigh, 0.0f, 1.0f};
    // This writes the shared ProjectionMatrix, not just the view; ViewProjection below reads it
    // from there. The frustum planes follow once the view's fields are set, and their origin is
    // the view's own position.
    UpdateProjection(view, ProjectionMatrix, false);
    UpdateFrustumPlanes(view);
    std::copy_n(view.position, 3, view.frustumOrigin);
}

// An off-screen target with depth, pushed for the life of the object.
struct Target {
    Texture* texture = nullptr;
    RenderTarget* surface = nullptr;
    DepthSurface* depth = nullptr;
    Target() {
        RenderDevice* device = CurrentRenderDevice;
        texture =
            device->CreateTexture(kWide, kHigh, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
        surface = texture->GetRenderTargetSurface(0);
        depth = device->CreateDepthSurface(kWide, kHigh, 0);
        // Pushing keeps the target bound before, which the destructor's pop brings back. The depth
        // surface has no such stack and is simply unbound at the end.
        device->PushRenderTarget(surface);
        device->SetDepthSurface(depth);
    }
    ~Target() {
        // Unbound first, released after, so the device does not still have these surfaces bound
        // when the object gives up its references.
        CurrentRenderDevice->SetDepthSurface(nullptr);
        CurrentRenderDevice->PopRenderTarget();
        RefCounted::Release(surface);
        RefCounted::Release(texture);
        RefCounted::Release(depth);
    }
};

void BM_DrawModelGl(benchmark::State& state) {
    GameGraphics graphics(kWide, kHigh);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    const int32_t model = BuildNodeModel();
    RenderView& view = RaceViews[0];
    PlaceGlView(view);
    uint64_t draws = 0;
    {
        // The inner block ends the target's life before the model state is reset and well before
        // the graphics object goes, whose device the destructor still needs.
        Target target;
        // Set once for all frames, since neither the camera nor the projection changes between
        // them.
        SetFrameConstants(view);
        draws =
            bench::RunDeviceGlFrames(state, [&] {
                CurrentRenderDevice->ClearViewport(4, 0xFF000000u, 1.0f);
                BeginObjectPass(view, WorldPassInputs{}, false);
                for (int32_t i = 0; i < kInstances; ++i) {
                    float p[3];
                    InstancePosition(i, p);
                    DrawWholeModel(p[0], p[1], p[2], 1.0f, nullptr, model, 0.0f, nullptr, 1.0f, -1, false);
                }
                EndObjectPass();
            }).draws;
    }
    // Fewer than 20,000 draws would mean that a node or an instance was left out, and the time
    // would then not be comparable with the plain GL loop, which draws them all.
    if (draws != static_cast<uint64_t>(kNodes * kInstances))
        state.SkipWithError("draws were skipped or culled");
    state.counters["draws"] = static_cast<double>(draws);
    ResetModelStateForTesting();
}
// Wall time is used because drawing may run on driver threads or the GPU while this thread waits
// in glFinish, and that wait would hardly show in its processor time.
BENCHMARK(BM_DrawModelGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view-projection of the GL view (camera at the origin looking +z).
void ViewProjection(float viewProj[16], float cameraViewProj[16]) {
    RenderView view;
    PlaceGlView(view);
    BuildViewMatrix(view);
    // Both factors are globals: PlaceGlView has just written the projection and BuildViewMatrix
    // the view matrix, so these calls must come before the product.
    MultiplyMatrix4(ProjectionMatrix, ViewMatrix, viewProj);
    float v0[16];
    // The second product uses a copy of the view matrix with its translation, elements 12 to 14,
    // set to zero. It therefore expects positions relative to the camera. With the camera at the
    // origin world positions are already that, and the caller can use them as they are.
    std::memcpy(v0, ViewMatrix, sizeof(v0));
    v0[12] = v0[13] = v0[14] = 0.0f;
    MultiplyMatrix4(ProjectionMatrix, v0, cameraViewProj);
}

void BM_PlainGlDrawModel(benchmark::State& state) {
    bench::RawScene scene(kWide, kHigh);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    const GLuint program = bench::LinkRaw(kModelVertexProgram, kBodyPixelPrograms[0]);
    if (program == 0) {
        state.SkipWithError("no program");
        return;
    }
    bench::RawTarget target(kWide, kHigh);
    bench::RawBlocks blocks(kWide, kHigh);
    // The model's meshes as the model holds them: one box per node (24
    // vertices, 36 indices), all nodes' boxes in one vertex and one index
    // buffer; each node draws its own run.
    std::vector<MoxVertex> vertices;
    std::vector<uint16_t> indices;
    for (int32_t node = 0; node < kNodes; ++node) {
        // Node n's box starts at vertex 24 * n. The last index is 199 * 24 + 23 = 4,799, well
        // within the 16 bits of the index buffer.
        const auto first = static_cast<uint16_t>(vertices.size());
        for (const test::BoxCorner& corner : test::UnitBoxCorners()) {
            MoxVertex x{};
            for (int a = 0; a < 3; ++a) {
                // The factor 2 is the half size that BuildNodeModel gives its boxes. The vertex
                // fields not written here stay zero.
                x.position[a] = 2.0f * corner.position[a];
                x.normal[a] = corner.normal[a];
            }
            vertices.push_back(x);
        }
        // Each face has four consecutive corners and becomes two triangles. For node 1, face 1 the
        // base is 24 + 4 = 28, which gives 28, 29, 30 and 28, 30, 31.
        for (int face = 0; face < 6; ++face) {
            for (uint16_t q : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<uint16_t>(first + 4 * face + q));
        }
    }
    GLuint vao = 0, vbo = 0, ibo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MoxVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    // The vertex array object keeps the index buffer binding and the attribute pointers, so it has
    // to be bound before them. Nothing is bound again inside the frame.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                 GL_STATIC_DRAW);
    // Byte offsets into MoxVertex: position, normal, then two pairs of floats. They must follow
    // the struct's layout, and the locations must match the inputs of the vertex program.
    const int offsets[4] = {0, 12, 24, 32};
    const int sizes[4] = {3, 3, 2, 2};
    const GLuint locations[4] = {0, 1, 4, 5};
    for (int i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(locations[i]);
        glVertexAttribPointer(locations[i], sizes[i], GL_FLOAT, GL_FALSE, sizeof(MoxVertex),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(offsets[i])));
    }
    glUseProgram(program);
    float viewProj[16], cameraViewProj[16];
    ViewProjection(viewProj, cameraViewProj);
    // The registers are looked up by name once, ahead of the timing, so the frame pays only for
    // the matrices, the writes and the draws.
    const int32_t worldReg = bench::RegisterOf(kModelVertexProgram, "WorldMtx");
    const int32_t rawReg = bench::RegisterOf(kModelVertexProgram, "WorldMtxRaw");
    const int32_t wvpReg = bench::RegisterOf(kModelVertexProgram, "WorldViewProjMtx");
    const int32_t colourReg = bench::RegisterOf(kBodyPixelPrograms[0], "RsoDiffColors");
    float colours[40];
    BuildMaterialConstants(test::MakeMaterial(0, 0, 0, 0xC08040), false, colours);
    // All nodes share one material, so its ten registers (40 floats) are written once and stay
    // valid for every frame.
    bench::RawBlocks::Write(blocks.ubo[3], colourReg, colours, 10);
    uint64_t draws = 0;
    auto frame = [&] {
        bench::RawTarget::Clear();
        draws = 0;
        for (int32_t i = 0; i < kInstances; ++i) {
            float p[3];
            InstancePosition(i, p);
            for (int32_t n = 0; n < kNodes; ++n) {
                // World = local x instance: a translation here.
                float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                // The root, node 0, adds no offset of its own. Instance 0 with node 21 gives x =
                // -540 + 5 - 50 = -585 and y = -250 + 5 = -245.
                world[12] = p[0] + (n == 0 ? 0.0f : static_cast<float>(n % 20) * 5.0f - 50.0f);
                world[13] = p[1] + (n == 0 ? 0.0f : static_cast<float>(n / 20) * 5.0f);
                world[14] = p[2];
                float rows[12];
                // The program takes the matrix as three rows of four, so it is transposed and the
                // constant last row dropped. The translation ends up as the fourth value of each
                // row: world[12] goes to rows[3].
                for (int r = 0; r < 3; ++r) {
                    for (int k = 0; k < 4; ++k)
                        rows[r * 4 + k] = world[k * 4 + r];
                }
                bench::RawBlocks::Write(blocks.ubo[1], worldReg, rows, 3);
                float rotation[16];
                // The second matrix is the rotation without the translation, in the same three-row
                // layout. `rows` can be reused because the write above has already taken its
                // contents.
                ExtractRotationMatrix4(rotation, world);
                for (int r = 0; r < 3; ++r) {
                    for (int k = 0; k < 4; ++k)
                        rows[r * 4 + k] = rotation[k * 4 + r];
                }
                bench::RawBlocks::Write(blocks.ubo[1], rawReg, rows, 3);
                float wvp[16];
                // The product comes out transposed, ready for the registers, so it needs no loop
                // like the two above. All four rows are kept, since the projection needs the last
                // one.
                MultiplyMatrix4Transposed(cameraViewProj, world, wvp);
                bench::RawBlocks::Write(blocks.ubo[1], wvpReg, wvp, 4);
                // The offset is in bytes: 36 indices of two bytes per node, so node 3 starts at
                // 216.
                glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(static_cast<uintptr_t>(n) * 36 * 2));
                ++draws;
            }
        }
        // Waiting for the drawing to finish puts its cost inside the iteration instead of only the
        // time taken to queue the calls.
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    state.counters["draws"] = static_cast<double>(draws);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteProgram(program);
}
BENCHMARK(BM_PlainGlDrawModel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The .trx instances: a grid of 500 in front of the camera.
void TrxInstance(int32_t i, float out[3]) {
    // Rows of 25: instance 0 stands at (-720, -280), instance 499 at (720, 290). Both .trx
    // benchmarks place their instances through this function.
    out[0] = static_cast<float>(i % 25) * 60.0f - 720.0f;
    out[1] = static_cast<float>(i / 25) * 30.0f - 280.0f;
    out[2] = 1000.0f;
}

void BM_TrxInstancesGl(benchmark::State& state) {
    GameGraphics graphics(kWide, kHigh);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    TrxTreeModels.slots[0] = test::MakeTrxModel(8.0f);
    for (int32_t i = 0; i < kTrxInstances; ++i) {
        SceneObject o;
        TrxInstance(i, o.position);
        Scenario.SceneObjects.push_back(o);
        // Item i refers to scene object i, which holds only if SceneObjects was empty before the
        // loop. The keys are built from rising values of i.
        SceneItems.Trx[i] = {TrxItemKey(0, 0, static_cast<float>(i)), static_cast<uint32_t>(i)};
    }
    SceneItems.TrxCount = kTrxInstances;
    RenderView& view = RaceViews[0];
    PlaceGlView(view);
    uint64_t draws = 0;
    {
        Target target;
        SetFrameConstants(view);
        draws = bench::RunDeviceGlFrames(state, [&] {
                    CurrentRenderDevice->ClearViewport(4, 0xFF000000u, 1.0f);
                    DynamicBuffers.InstanceBatch = {};
                    BeginObjectPass(view, WorldPassInputs{}, false);
                    // The mode applies to the instance draws alone and is put back before the pass
                    // ends, because it is shared state that later passes would read.
                    ModelPass.ModelPassMode = 1;
                    DrawTrxInstances(view, kTrxInstances);
                    ModelPass.ModelPassMode = 0;
                    EndObjectPass();
                }).draws;
    }
    // Each instance has two meshes, so a full frame counts 2 * 500 = 1,000 draws.
    if (draws != static_cast<uint64_t>(2 * kTrxInstances)) state.SkipWithError("draws were skipped");
    state.SetItemsProcessed(state.iterations() * kTrxInstances);
    // The model slot, the object list and the item count are globals shared with the other
    // benchmarks in this process, so they are emptied here. The slot is cleared after the free so
    // that it does not keep a dangling pointer.
    test::FreeTrxModel(TrxTreeModels.slots[0]);
    TrxTreeModels.slots[0] = nullptr;
    Scenario.SceneObjects.clear();
    SceneItems.TrxCount = 0;
}
BENCHMARK(BM_TrxInstancesGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainGlTrxInstances(benchmark::State& state) {
    bench::RawScene scene(kWide, kHigh);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    const GLuint trunk = bench::LinkRaw(kInstanceVertexProgram, kBodyPixelPrograms[1]);
    const GLuint leaves = bench::LinkRaw(kTrxVertexProgram, kTrxPixelProgram);
    if (trunk == 0 || leaves == 0) {
        state.SkipWithError("no program");
        return;
    }
    bench::RawTarget target(kWide, kHigh);
    bench::RawBlocks blocks(kWide, kHigh);
    // The same two meshes as MakeTrxModel(8): read back from a model made on
    // no device would need the builder's buffers; the boxes are made again.
    struct List {
        std::vector<uint8_t> bytes;
        uint32_t stride;
    } lists[2] = {{{}, 40}, {{}, 48}};
    std::vector<uint16_t> indices;
    for (int list = 0; list < 2; ++list) {
        // List 0 is a box scaled by 8 * 0.3 = 2.4 around the origin; list 1 is scaled by 8 and
        // raised by 8. These numbers have to agree with MakeTrxModel(8), which the other side
        // draws.
        const float size = list == 0 ? 8.0f * 0.3f : 8.0f;
        const float lift = list == 0 ? 0.0f : 8.0f;
        // Each list is still empty at this point, so this is 0 for both: the indices count from
        // the start of the list's own vertex buffer, although both lists share one index buffer.
        const auto first = static_cast<uint16_t>(lists[list].bytes.size() / lists[list].stride);
        for (const test::BoxCorner& corner : test::UnitBoxCorners()) {
            float vertex[12] = {};
            for (int a = 0; a < 3; ++a) {
                vertex[a] = size * corner.position[a] + (a == 1 ? lift : 0.0f);
                vertex[3 + a] = corner.normal[a];
            }
            const size_t at = lists[list].bytes.size();
            lists[list].bytes.resize(at + lists[list].stride);
            // The first 32 bytes are position, normal and one pair of zeros. The resize has zeroed
            // the rest of the stride, so only the colour at byte 44 of list 1 is still to be
            // written.
            std::memcpy(lists[list].bytes.data() + at, vertex, 32);
            if (list == 1) {
                const uint32_t white = 0xFFFFFFFFu;
                std::memcpy(lists[list].bytes.data() + at + 44, &white, 4);
            }
        }
        for (int face = 0; face < 6; ++face) {
            for (uint16_t q : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<uint16_t>(first + 4 * face + q));
        }
    }
    GLuint vao[2] = {}, vbo[2] = {}, ibo = 0;
    glGenVertexArrays(2, vao);
    glGenBuffers(2, vbo);
    glGenBuffers(1, &ibo);
    for (int list = 0; list < 2; ++list) {
        glBindVertexArray(vao[list]);
        glBindBuffer(GL_ARRAY_BUFFER, vbo[list]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lists[list].bytes.size()),
                     lists[list].bytes.data(), GL_STATIC_DRAW);
        // The index buffer binding belongs to the vertex array object, so the shared buffer is
        // bound once for each of the two.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(lists[list].stride);
        auto attribute = [&](GLuint location, int size, GLenum type, GLboolean normalised, int offset) {
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, size, type, normalised, stride,
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
        };
        attribute(0, 3, GL_FLOAT, GL_FALSE, 0);
        attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
        attribute(4, 2, GL_FLOAT, GL_FALSE, 24);
        if (list == 0) {
            attribute(5, 2, GL_FLOAT, GL_FALSE, 32);
        } else {
            attribute(7, 3, GL_FLOAT, GL_FALSE, 32);
            // GL accepts GL_BGRA as a size only with normalised unsigned bytes. The four bytes at
            // 44 to 47 complete the stride of 48.
            attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 44);
        }
    }
    float viewProj[16], cameraViewProj[16];
    ViewProjection(viewProj, cameraViewProj);
    float viewProjT[16];
    TransposeMatrix4(viewProj, viewProjT);
    const ShaderCode* vertexCodes[2] = {&kInstanceVertexProgram, &kTrxVertexProgram};
    const GLuint programs[2] = {trunk, leaves};
    // Allocated once, so that the timed frame only overwrites the records.
    std::vector<std::array<float, 12>> records(kTrxInstances);
    auto frame = [&] {
        bench::RawTarget::Clear();
        // All records are computed before any draw, because both meshes of an instance use the
        // same one. Each is three registers, made here from no rotation, the position and a scale
        // of 1.
        for (int32_t i = 0; i < kTrxInstances; ++i) {
            float p[3];
            TrxInstance(i, p);
            const float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            TrxInstanceRecord(q, p, 1.0f, records[static_cast<size_t>(i)].data());
        }
        // Going mesh by mesh switches program and vertex array twice a frame, where going instance
        // by instance would switch them 1,000 times. The registers are looked up for each mesh, as
        // the two vertex programs may place the names differently.
        for (int list = 0; list < 2; ++list) {
            glUseProgram(programs[list]);
            glBindVertexArray(vao[list]);
            bench::RawBlocks::Write(blocks.ubo[1], bench::RegisterOf(*vertexCodes[list], "ViewProjMtx"),
                                    viewProjT, 4);
            const int32_t inst = bench::RegisterOf(*vertexCodes[list], "InstWorld");
            // The second mesh's indices follow the first's 36, at 36 * 2 = 72 bytes.
            const GLvoid* first = reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(list == 0 ? 0 : 72));
            for (int32_t i = 0; i < kTrxInstances; ++i) {
                bench::RawBlocks::Write(blocks.ubo[1], inst, records[static_cast<size_t>(i)].data(), 3);
                glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, first);
            }
        }
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    // The same item count as on the game's side, so the two rates of instances per second can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * kTrxInstances);
    glDeleteVertexArrays(2, vao);
    glDeleteBuffers(2, vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteProgram(trunk);
    glDeleteProgram(leaves);
}
BENCHMARK(BM_PlainGlTrxInstances)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bm
