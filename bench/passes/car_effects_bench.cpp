// The skid marks and the light flares against plain floors measured in the
// same run:
//  - 4,096 stored skid marks and 64 quads being laid (16 cars, four wheels
//    each): DrawSkidMarks of a first view (the ring and the builders walked,
//    4,160 quads, 16,640 vertices of 40 bytes written into the locked
//    SkidMarkVertexBuffer, the constants, states and texture, one draw)
//    against a plain loop over an array of the same 4,160 quads writing the
//    same vertices into the same buffer and one draw;
//  - 512 queued light flares: DrawLightFlares (the three queues walked, the
//    car test, each flare's quad built with BuildFlareQuad into the locked
//    FlareVertexBuffer, the directional flares released, the states and
//    texture, one draw) against a plain loop over an array of the same
//    flares building the same quads into the same buffer and one draw.
// Each on the recording backend (processor time: the calls are dropped) and
// on OpenGL (llvmpipe when headless) at 640 x 360, where the floor is plain
// GL in a context of its own: the same vertex bytes written into a mapped
// dynamic buffer of the same size, the game's own vertex and pixel programs
// with the same constants, a texture of the same size, format, one level
// and filter, the same blend and depth states, and one glDrawElements over
// a quad index buffer; both frames clear colour and depth first and end
// with glFinish, culling off on both sides. The vertex bytes of both sides
// are compared once before the timing; a difference skips the benchmark.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "bench/device_gl_frames.h"
#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "bench/passes/bench_view.h"
#include "bench/passes/effect_textures.h"
#include "bench/passes/textured_quads.h"
#include "bench/raw_gl.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "effects/clouds.h"
#include "effects/light_flares.h"
#include "effects/skid_marks.h"
#include "gfx/backend.h"
#include "gfx/buffers.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/render_device.h"
#include "passes/flare_pass.h"
#include "passes/skid_pass.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/shader_programs.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// ---------------------------------------------------------------------------
// The scenes.

constexpr int32_t kSkidCars = 16;
constexpr int32_t kSkidWheels = 4;  // laying a quad on each car
constexpr int32_t kSkidQuads = kSkidMarkCapacity + kSkidCars * kSkidWheels;
constexpr int32_t kSkidVertices = 4 * kSkidQuads;
constexpr int32_t kFlares = kFlaresPerDraw;

// A quad 3 units wide and 8 long on the ground at (x, z), corners 0 and 3
// on the right of its path.
SkidMark GroundQuad(float x, float z, uint32_t colour) {
    SkidMark m;
    const float corners[4][2] = {{x + 3.0f, z}, {x, z}, {x, z + 8.0f}, {x + 3.0f, z + 8.0f}};
    for (int k = 0; k < 4; ++k) {
        m.corners[k].position[0] = corners[k][0];
        m.corners[k].position[1] = 0.1f;
        m.corners[k].position[2] = corners[k][1];
        m.corners[k].colour = colour;
    }
    return m;
}

// The ring full (64 rows of 64 marks ahead of the camera) and 16 cars
// whose first four wheels lay a quad each; returns the quads in the order
// the pass writes them.
std::vector<SkidMark> SetUpSkidMarks() {
    ResetEffectPools();
    std::vector<SkidMark> quads;
    for (int32_t i = 0; i < kSkidMarkCapacity; ++i) {
        const SkidMark m = GroundQuad(static_cast<float>(i % 64) * 10.0f - 320.0f,
                                      30.0f + static_cast<float>(i / 64) * 12.0f, 0x90181818u);
        SkidMarks.marks[i] = m;
        quads.push_back(m);
    }
    SkidMarks.fillCount = kSkidMarkCapacity;
    SkidMarks.total = kSkidMarkCapacity;
    CarArray& cars = Cars();
    cars.ResetAll();
    cars.NumCars = kSkidCars;
    for (int32_t i = 0; i < kSkidCars; ++i) {
        for (int32_t w = 0; w < kSkidWheels; ++w) {
            SkidBuilder& b = cars[i].TrackStrip[w].Builder;
            b.state = kSkidLaying;
            b.mark = GroundQuad(static_cast<float>(i * 4 + w) * 9.0f - 290.0f, 60.0f, 0x90181818u);
            quads.push_back(b.mark);
        }
    }
    return quads;
}

void TearDownSkidMarks() {
    Cars().ResetAll();
    ResetEffectPools();
}

// A camera 40 units above the ground looking ahead and down over the marks.
void PlaceSkidCamera(RenderView& view) {
    view = RenderView{};
    view.position[1] = 40.0f;
    MatrixFromDirection(view.orientation, 0.0f, -0.35f, 1.0f);
    std::copy_n(view.position, 3, view.frustumOrigin);
    bench::FinishBenchView(view, static_cast<float>(kWidth), static_cast<float>(kHeight));
}

// The floor's loop: the vertices of the quads, written one field after the
// other.
void WritePlainSkidVertices(const std::vector<SkidMark>& quads, SkidVertex* out) {
    for (const SkidMark& m : quads) {
        for (int k = 0; k < 4; ++k, ++out) {
            const SkidCorner& c = m.corners[k];
            out->position[0] = c.position[0];
            out->position[1] = c.position[1];
            out->position[2] = c.position[2];
            out->colour = c.colour;
            out->colour2 = c.colour;
            out->uv[0] = k == 0 || k == 3 ? 1.0f : 0.0f;
            out->uv[1] = 0.0f;
            out->zero[0] = out->zero[1] = out->zero[2] = 0.0f;
        }
    }
}

// 512 plain flares on queue 3 in front of a camera at the origin looking
// along +z, 60 to 1,260 units away, their lamps facing the camera; returns
// them in queue order.
std::vector<LightFlare> SetUpFlares(const RenderView& view) {
    ResetEffectPools();
    Cars().ResetAll();
    const float towards[3] = {0.0f, 0.0f, -1.0f};
    for (int32_t i = 0; i < kFlares; ++i) {
        const float z = 60.0f + static_cast<float>(i / 32) * 80.0f;
        const float at[3] = {(static_cast<float>(i % 32) - 15.5f) / 16.0f * 0.8f * z,
                             (static_cast<float>(i * 7 % 16) / 16.0f - 0.5f) * 0.4f * z, z};
        AddLightFlare(at, towards, 4.0f, 0xC0FFD080u, kLampFlareOwner, 3, view.position);
    }
    std::vector<LightFlare> flares;
    for (int32_t index = LightFlares.lists[3].head; index >= 0; index = LightFlares.flares[index].next)
        flares.push_back(LightFlares.flares[index]);
    return flares;
}

// The floor's loop: each flare's quad; returns the number of flares written.
int32_t WritePlainFlareQuads(const std::vector<LightFlare>& flares, const RenderView& view,
                             FlareVertex* out) {
    int32_t n = 0;
    for (const LightFlare& f : flares)
        n += BuildFlareQuad(f, view, out + 4 * n) ? 1 : 0;
    return n;
}

// Whether the first `bytes` of a device buffer hold `expected`.
bool BufferHolds(VertexBuffer* buffer, const void* expected, uint32_t bytes) {
    const void* data = buffer->LockRange(0, bytes);
    const bool same = data != nullptr && std::memcmp(data, expected, bytes) == 0;
    buffer->Unlock();
    return same;
}

// ---------------------------------------------------------------------------
// Skid marks, recording backend.

void BM_DrawSkidMarksCpu(benchmark::State& state) {
    bench::RecordingGraphics graphics(bench::Calls::Dropped);
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<SkidMark> quads = SetUpSkidMarks();
    RenderView view;
    PlaceSkidCamera(view);
    SetFrameConstants(view);
    const WorldPassInputs inputs;
    for (auto _ : state)
        DrawSkidMarks(false, inputs);
    if (DynamicBuffers.SkidMarkBatch.count != kSkidVertices) state.SkipWithError("not every quad written");
    state.counters["vertices"] = DynamicBuffers.SkidMarkBatch.count;
    TearDownSkidMarks();
}
BENCHMARK(BM_DrawSkidMarksCpu)->Unit(benchmark::kMicrosecond);

// The floor: the same quads from an array, written plainly into the same
// locked buffer, and one draw of them from the quad index buffer.
void BM_SkidMarksPlainLoopCpu(benchmark::State& state) {
    bench::RecordingGraphics graphics(bench::Calls::Dropped);
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<SkidMark> quads = SetUpSkidMarks();
    RenderView view;
    PlaceSkidCamera(view);
    SetFrameConstants(view);
    RenderDevice* device = CurrentRenderDevice;
    VertexBuffer* buffer = DynamicBuffers.SkidMarkVertexBuffer;
    auto floor = [&] {
        auto* out = static_cast<SkidVertex*>(buffer->Lock(kLockModeDiscard));
        WritePlainSkidVertices(quads, out);
        buffer->Unlock();
        device->SetStreamSource(0, buffer, sizeof(SkidVertex));
        device->SetIndexBuffer(DynamicBuffers.QuadIndexBuffer);
        device->DrawIndexed(0, 0, kSkidVertices / 2, 0, kSkidVertices);
    };
    // The pass writes the same bytes.
    std::vector<SkidVertex> plain(kSkidVertices);
    WritePlainSkidVertices(quads, plain.data());
    DrawSkidMarks(false, WorldPassInputs{});
    if (DynamicBuffers.SkidMarkBatch.count != kSkidVertices ||
        !BufferHolds(buffer, plain.data(), kSkidVertices * sizeof(SkidVertex))) {
        state.SkipWithError("the floor writes other vertices than the pass");
        TearDownSkidMarks();
        return;
    }
    for (auto _ : state)
        floor();
    state.counters["vertices"] = kSkidVertices;
    TearDownSkidMarks();
}
BENCHMARK(BM_SkidMarksPlainLoopCpu)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Light flares, recording backend.

void BM_DrawLightFlaresCpu(benchmark::State& state) {
    bench::RecordingGraphics graphics(bench::Calls::Dropped);
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    RenderView view;
    bench::FinishBenchView(view, static_cast<float>(kWidth), static_cast<float>(kHeight));
    SetFrameConstants(view);
    SetUpFlares(view);
    for (auto _ : state) {
        ResetBatchCursors();  // a new frame
        DrawLightFlares(view, Cars());
    }
    if (DynamicBuffers.FlareBatch.count != 4 * kFlares) state.SkipWithError("not every flare drawn");
    state.counters["flares"] = DynamicBuffers.FlareBatch.count / 4;
    ResetEffectPools();
}
BENCHMARK(BM_DrawLightFlaresCpu)->Unit(benchmark::kMicrosecond);

// The floor: the same flares from an array, their quads built into the same
// locked buffer, and one draw.
void BM_LightFlaresPlainLoopCpu(benchmark::State& state) {
    bench::RecordingGraphics graphics(bench::Calls::Dropped);
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    RenderView view;
    bench::FinishBenchView(view, static_cast<float>(kWidth), static_cast<float>(kHeight));
    SetFrameConstants(view);
    const std::vector<LightFlare> flares = SetUpFlares(view);
    RenderDevice* device = CurrentRenderDevice;
    VertexBuffer* buffer = DynamicBuffers.FlareVertexBuffer;
    int32_t written = 0;
    auto floor = [&] {
        auto* out = static_cast<FlareVertex*>(buffer->Lock(kLockModeDiscard));
        written = WritePlainFlareQuads(flares, view, out);
        buffer->Unlock();
        device->SetStreamSource(0, buffer, sizeof(FlareVertex));
        device->SetIndexBuffer(DynamicBuffers.QuadIndexBuffer);
        device->DrawIndexed(0, 0, static_cast<uint32_t>(2 * written), 0, static_cast<uint32_t>(4 * written));
    };
    std::vector<FlareVertex> plain(4 * kFlares);
    const int32_t n = WritePlainFlareQuads(flares, view, plain.data());
    ResetBatchCursors();
    DrawLightFlares(view, Cars());
    if (n != kFlares || DynamicBuffers.FlareBatch.count != 4 * n ||
        !BufferHolds(buffer, plain.data(), static_cast<uint32_t>(4 * n * sizeof(FlareVertex)))) {
        state.SkipWithError("the floor writes other vertices than the pass");
        ResetEffectPools();
        return;
    }
    for (auto _ : state)
        floor();
    state.counters["flares"] = written;
    ResetEffectPools();
}
BENCHMARK(BM_LightFlaresPlainLoopCpu)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// OpenGL.

// The game's side: the pass between a clear of the off-screen target and
// glFinish, culling off; the bytes the backend uploads a frame go to the
// counter "upload_bytes".
template <typename Pass>
void RunGameFrames(benchmark::State& state, Pass pass) {
    bench::OffscreenTarget target(kWidth, kHeight);
    const bench::GlFrameWork work = bench::RunDeviceGlFrames(state, [&] {
        bench::OffscreenTarget::Clear(kClearTarget | kClearZBuffer, 0xFF000000u);
        CurrentRenderDevice->SetRasterizerState(SharedStates.CullNone);
        pass();
    });
    state.counters["upload_bytes"] = static_cast<double>(work.uploadBytes);
}

void BM_DrawSkidMarksGl(benchmark::State& state) {
    bench::EffectTextureFolder folder;
    bench::GameGraphics graphics(kWidth, kHeight);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    const std::vector<SkidMark> quads = SetUpSkidMarks();
    RenderView view;
    PlaceSkidCamera(view);
    SetFrameConstants(view);
    SetShadowsFlag(false);
    const WorldPassInputs inputs;
    RunGameFrames(state, [&] { DrawSkidMarks(false, inputs); });
    std::vector<SkidVertex> plain(kSkidVertices);
    WritePlainSkidVertices(quads, plain.data());
    if (DynamicBuffers.SkidMarkBatch.count != kSkidVertices ||
        !BufferHolds(DynamicBuffers.SkidMarkVertexBuffer, plain.data(), kSkidVertices * sizeof(SkidVertex)))
        state.SkipWithError("the pass wrote other vertices than the floor");
    state.counters["vertices"] = DynamicBuffers.SkidMarkBatch.count;
    state.counters["texture_levels"] = StdTextures.SkidMarkTexture->levels();
    TearDownSkidMarks();
}
BENCHMARK(BM_DrawSkidMarksGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawLightFlaresGl(benchmark::State& state) {
    bench::EffectTextureFolder folder;
    bench::GameGraphics graphics(kWidth, kHeight);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    RenderView view;
    bench::FinishBenchView(view, static_cast<float>(kWidth), static_cast<float>(kHeight));
    SetFrameConstants(view);
    const std::vector<LightFlare> flares = SetUpFlares(view);
    RunGameFrames(state, [&] {
        ResetBatchCursors();  // a new frame
        DrawLightFlares(view, Cars());
    });
    std::vector<FlareVertex> plain(4 * kFlares);
    const int32_t n = WritePlainFlareQuads(flares, view, plain.data());
    if (n != kFlares || DynamicBuffers.FlareBatch.count != 4 * n ||
        !BufferHolds(DynamicBuffers.FlareVertexBuffer, plain.data(),
                     static_cast<uint32_t>(4 * n * sizeof(FlareVertex))))
        state.SkipWithError("the pass wrote other vertices than the floor");
    state.counters["flares"] = DynamicBuffers.FlareBatch.count / 4;
    state.counters["texture_levels"] = StdTextures.LensFlareTexture->levels();
    ResetEffectPools();
}
BENCHMARK(BM_DrawLightFlaresGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain GL side: one program of the game's, a dynamic vertex buffer of
// the given size with the vertex layout's attributes, a quad index buffer,
// a square texture with its mip levels.
struct RawQuadDraw {
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, texture = 0, sampler = 0;

    struct Attribute {
        DeclUsage usage;
        uint32_t index;
        GLint size;
        GLenum type;
        GLboolean normalised;
        uint32_t offset;
    };

    RawQuadDraw(const ShaderCode& vs, const ShaderCode& ps, uint32_t bufferBytes, uint32_t stride,
                std::initializer_list<Attribute> attributes, int32_t quads, int textureSize) {
        program = bench::LinkRaw(vs, ps);
        if (program == 0) return;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, bufferBytes, nullptr, GL_DYNAMIC_DRAW);
        for (const Attribute& a : attributes) {
            const auto location = static_cast<GLuint>(AttributeLocation(a.usage, a.index));
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, a.size, a.type, a.normalised, static_cast<GLsizei>(stride),
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset)));
        }
        std::vector<uint16_t> indices;
        for (int32_t q = 0; q < quads; ++q) {
            const auto v = static_cast<uint16_t>(4 * q);
            for (const int k : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<uint16_t>(v + k));
        }
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
        // One level, as the pack's textures are loaded.
        glGenTextures(1, &texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        const std::vector<uint32_t> texels(static_cast<size_t>(textureSize * textureSize), 0x80A0A0A0u);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureSize, textureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glGenSamplers(1, &sampler);
        glBindSampler(0, sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
    }
    ~RawQuadDraw() {
        glDeleteSamplers(1, &sampler);
        glDeleteTextures(1, &texture);
        glDeleteBuffers(1, &ibo);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    RawQuadDraw(const RawQuadDraw&) = delete;
    RawQuadDraw& operator=(const RawQuadDraw&) = delete;

    // The frame: clear, the vertices written by `write` into the buffer
    // mapped for the bytes it is given, one draw of its quads, glFinish.
    template <typename Write>
    void Frame(uint32_t bytes, int32_t quads, Write write) const {
        glDepthMask(GL_TRUE);
        bench::RawTarget::Clear();
        glDepthMask(GL_FALSE);
        void* out =
            glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        write(out);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glDrawElements(GL_TRIANGLES, 6 * quads, GL_UNSIGNED_SHORT, nullptr);
        glFinish();
    }
};

// The view's matrices as the passes set them, without a device.
struct RawViewMatrices {
    float view[16], projection[16], viewProjection[16];
    explicit RawViewMatrices(const RenderView& v) {
        BuildViewMatrix(v);
        TransposeMatrix4(ViewMatrix, view);
        TransposeMatrix4(ProjectionMatrix, projection);
        float product[16];
        MultiplyMatrix4(ProjectionMatrix, ViewMatrix, product);
        TransposeMatrix4(product, viewProjection);
    }
};

constexpr uint32_t kSkidTextureSize = 32;   // "skid1.tga" of the pack
constexpr uint32_t kFlareTextureSize = 64;  // "lensflare.tga" of the pack

void BM_SkidMarksPlainGl(benchmark::State& state) {
    bench::RawScene scene(kWidth, kHeight);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    const std::vector<SkidMark> quads = SetUpSkidMarks();
    RenderView view;
    PlaceSkidCamera(view);
    {
        bench::RawTarget target(kWidth, kHeight);
        bench::RawBlocks blocks(kWidth, kHeight);
        RawQuadDraw draw(kTrackVertexProgram, kSkidMarkPixelProgram, kSkidMarkVertexBufferSize,
                         sizeof(SkidVertex),
                         {{DeclUsage::Position, 0, 3, GL_FLOAT, GL_FALSE, 0},
                          {DeclUsage::Color, 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12},
                          {DeclUsage::TexCoord, 0, 2, GL_FLOAT, GL_FALSE, 20}},
                         kSkidQuads, kSkidTextureSize);
        if (draw.program == 0) {
            state.SkipWithError("no program");
            TearDownSkidMarks();
            return;
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const RawViewMatrices m(view);
        bench::RawBlocks::Write(blocks.ubo[1], bench::RegisterOf(kTrackVertexProgram, "ViewMtx"), m.view, 3);
        bench::RawBlocks::Write(blocks.ubo[1], bench::RegisterOf(kTrackVertexProgram, "ProjMtx"),
                                m.projection, 4);
        const float brightness[4] = {4.0f, 0.0f, 0.0f, 0.0f};  // by day
        bench::RawBlocks::Write(blocks.ubo[3], bench::RegisterOf(kSkidMarkPixelProgram, "SpurBrightness"),
                                brightness, 1);
        auto frame = [&] {
            draw.Frame(kSkidVertices * sizeof(SkidVertex), kSkidQuads,
                       [&](void* out) { WritePlainSkidVertices(quads, static_cast<SkidVertex*>(out)); });
        };
        bench::WarmUp(state, frame);
        for (auto _ : state)
            frame();
    }
    state.counters["vertices"] = kSkidVertices;
    state.counters["upload_bytes"] = kSkidVertices * sizeof(SkidVertex);
    TearDownSkidMarks();
}
BENCHMARK(BM_SkidMarksPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LightFlaresPlainGl(benchmark::State& state) {
    bench::RawScene scene(kWidth, kHeight);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    RenderView view;
    bench::FinishBenchView(view, static_cast<float>(kWidth), static_cast<float>(kHeight));
    const std::vector<LightFlare> flares = SetUpFlares(view);
    int32_t written = 0;
    {
        bench::RawTarget target(kWidth, kHeight);
        bench::RawBlocks blocks(kWidth, kHeight);
        RawQuadDraw draw(kFlareVertexProgram, kFlarePixelProgram, kFlareVertexBufferSize, sizeof(FlareVertex),
                         {{DeclUsage::Position, 0, 3, GL_FLOAT, GL_FALSE, 0},
                          {DeclUsage::Color, 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12},
                          {DeclUsage::Color, 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16},
                          {DeclUsage::TexCoord, 0, 2, GL_FLOAT, GL_FALSE, 20},
                          {DeclUsage::TexCoord, 1, 3, GL_FLOAT, GL_FALSE, 28}},
                         kFlares, kFlareTextureSize);
        if (draw.program == 0) {
            state.SkipWithError("no program");
            ResetEffectPools();
            return;
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);  // BlendAdditive
        const RawViewMatrices m(view);
        bench::RawBlocks::Write(blocks.ubo[1], bench::RegisterOf(kFlareVertexProgram, "ViewProjMtx"),
                                m.viewProjection, 4);
        auto frame = [&] {
            draw.Frame(4 * kFlares * sizeof(FlareVertex), kFlares, [&](void* out) {
                written = WritePlainFlareQuads(flares, view, static_cast<FlareVertex*>(out));
            });
        };
        bench::WarmUp(state, frame);
        for (auto _ : state)
            frame();
    }
    if (written != kFlares) state.SkipWithError("not every flare written");
    state.counters["flares"] = written;
    state.counters["upload_bytes"] = 4 * kFlares * sizeof(FlareVertex);
    ResetEffectPools();
}
BENCHMARK(BM_LightFlaresPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bm
