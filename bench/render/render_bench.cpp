// The render frame's services against baselines measured in the same run:
//  - making the shader set (every program compiled, every pair the passes
//    bind linked) against compiling and linking the same GLSL texts with
//    plain GL (with the uniform-block and sampler bindings every program
//    needs);
//  - the frame constants and 512 queued model instances (recording backend)
//    against a plain loop computing and writing the same values;
//  - the final composite at 1280 x 720 against the same programs drawn with
//    plain GL (the pixel program's switches fixed in its text as the device
//    fixes them on the software renderer);
//  - a 1280 x 720 screenshot (SaveScreenImage: the shown frame read back,
//    the bitmap's header, its rows bottom-up with the alpha cleared, written
//    to a temporary file that is then renamed) against the same work
//    written plainly in GL and stdio.
// GL runs on the software driver when headless, with its shader cache off
// so that every compile is a compile.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "bench/raw_gl.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_internal.h"
#include "gfx/gl/gl_window.h"
#include "gfx/recording/recording_backend.h"
#include "platform/config.h"
#include "platform/math3d.h"
#include "platform/paths.h"
#include "platform/window/window_system.h"
#include "render/frame_constants.h"
#include "render/post_effects.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "render/screen_view.h"
#include "render/screenshots.h"
#include "render/shader_programs.h"
#include "render/shader_set.h"

namespace bm {
namespace {

using bench::GameGraphics;
using bench::NoWindows;

// Runs while static objects are initialized, so both variables are in the environment before a
// benchmark creates its GL context. The constant exists to give the lambda a place to run. The
// last argument 1 replaces a value that is already set, so the caller's environment can't turn the
// cache back on.
const bool kNoShaderCache = [] {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    ::setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    return true;
}();

// ---------------------------------------------------------------------------
// The shader set.

void BM_CreateShaderSet(benchmark::State& state) {
    // The window only supplies a context for compiling and linking, hence the small size.
    std::unique_ptr<GlWindow> window = GlWindow::Create(64, 64);
    std::unique_ptr<RenderBackend> backend = window ? CreateGlBackend(window->window()) : nullptr;
    if (!backend) {
        state.SkipWithError("no GL");
        return;
    }
    DisplaySettings settings;
    settings.width = 64;
    settings.height = 64;
    // The backend moves into the device, so from here on it is reached through device->backend().
    // The global has to be set by hand before the loop, because CreateShaderSet takes no device
    // argument.
    RenderDevice* device = RenderDevice::Create(settings, std::move(backend));
    CurrentRenderDevice = device;
    for (auto _ : state) {
        if (CreateShaderSet() != kShadersOk) state.SkipWithError("the set failed");
        // Waits inside the timed part, so that work the driver still has queued counts for the
        // iteration that caused it.
        glFinish();
        // The release is not timed, and it makes each iteration build the whole set anew.
        state.PauseTiming();
        ReleaseShaderSet();
        CheckGlErrors(device->backend());  // runs the queued deletions
        state.ResumeTiming();
    }
    // Clears the global before the reference is dropped, so that it can't be left pointing at a
    // destroyed device.
    CurrentRenderDevice = nullptr;
    RefCounted::Release(device);
}
// Real time is measured because the CPU timer covers the benchmark's own thread, while a driver
// may compile on others.
BENCHMARK(BM_CreateShaderSet)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The plain-GL side of BM_CreateShaderSet, driven by the same program tables and pair list. The
// GLSL texts are put together before the loop, so the timed part is the compiling, the linking and
// the block and sampler bindings that LinkRawStages makes.
void BM_PlainGlCompileAndLink(benchmark::State& state) {
    bench::RawScene scene(64, 64);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    // Indexed by program number like the set's tables. An entry without a result keeps an empty
    // text, which the loops below pass over, so its shader name stays 0.
    std::vector<std::string> vertexTexts(kVertexProgramCount);
    std::vector<std::string> pixelTexts(kPixelProgramCount);
    for (int i = 0; i < kVertexProgramCount; ++i) {
        if (ShaderSet.vertexShaders[i].result != nullptr)
            vertexTexts[i] = gl::BuildShaderSource(*ShaderSet.vertexShaders[i].source);
    }
    for (int i = 0; i < kPixelProgramCount; ++i) {
        if (ShaderSet.pixelShaders[i].result != nullptr)
            pixelTexts[i] = gl::BuildShaderSource(*ShaderSet.pixelShaders[i].source);
    }
    for (auto _ : state) {
        // The two stage lists have a slot per program number, while the list of programs starts
        // empty and grows by one per pair.
        std::vector<GLuint> vertex(kVertexProgramCount, 0), pixel(kPixelProgramCount, 0), programs;
        for (int i = 0; i < kVertexProgramCount; ++i) {
            if (!vertexTexts[i].empty()) vertex[i] = bench::CompileRawText(GL_VERTEX_SHADER, vertexTexts[i]);
        }
        for (int i = 0; i < kPixelProgramCount; ++i) {
            if (!pixelTexts[i].empty()) pixel[i] = bench::CompileRawText(GL_FRAGMENT_SHADER, pixelTexts[i]);
        }
        for (size_t i = 0; i < kProgramPairCount; ++i) {
            // A pair holds two program numbers. Each stage is compiled once and may be linked into
            // several pairs, which works because LinkRawStages leaves its stages undeleted.
            const ProgramPair p = kProgramPairs[i];
            const GLuint v = vertex[p.vertex], f = pixel[p.pixel];
            // With a stage missing, 0 is stored without a link being tried, so the list keeps one
            // entry per pair.
            programs.push_back(v != 0 && f != 0
                                   ? bench::LinkRawStages(v, f, *ShaderSet.vertexShaders[p.vertex].source,
                                                          *ShaderSet.pixelShaders[p.pixel].source)
                                   : 0);
            if (programs.back() == 0) state.SkipWithError("a pair failed");
        }
        glFinish();
        state.PauseTiming();
        // The names of 0 in these lists do no harm, since GL ignores them on deletion. Programs go
        // first because a shader lives on while a program has it attached. The last program linked
        // is still in use, so GL only marks it for deletion until another one is made current.
        for (GLuint program : programs)
            glDeleteProgram(program);
        for (GLuint shader : vertex)
            glDeleteShader(shader);
        for (GLuint shader : pixel)
            glDeleteShader(shader);
        // Finishes the deletions while the clock is stopped, so that they don't run into the next
        // iteration's time.
        glFinish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainGlCompileAndLink)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// ---------------------------------------------------------------------------
// The frame constants and a full draw list.

class AllModels final : public ModelSlotTable {
public:
    // The range matches the model numbers i % 100 that the benchmark queues, so each instance has
    // a model.
    bool HasModel(int32_t index) const override { return index >= 0 && index < 100; }
};

// Both sides of the comparison place their view here, so they work from the same camera and get
// the same distances. Only the position and the orientation are written; the view's other fields
// keep what they hold.
void PlaceView(RenderView& view) {
    view.position[0] = 1200.0f;
    view.position[1] = 80.0f;
    view.position[2] = -3400.0f;
    MatrixFromDirection(view.orientation, 0.3f, -0.05f, 1.0f);
}

// A turn about the y axis with cosine 0.8 and sine 0.6. The rows have length 1 (0.64 + 0.36), so
// the matrix adds no scale of its own.
const float kOrientation[9] = {0.8f, 0.0f, 0.6f, 0.0f, 1.0f, 0.0f, -0.6f, 0.0f, 0.8f};

void BM_FrameConstantsAndDrawList(benchmark::State& state) {
    ResetConfigForTesting();
    auto owned = std::make_unique<RecordingBackend>();
    // Ownership moves away in LoadStdTextures, so this plain pointer is kept to reach the backend
    // afterwards. It is used only after the start-up has succeeded.
    RecordingBackend* recording = owned.get();
    NoWindows windows;
    if (!LoadStdTextures(std::move(owned), windows)) {
        state.SkipWithError("no device");
        return;
    }
    // Keeps the cost of recording calls out of the time, and the log from growing with the number
    // of iterations.
    recording->set_recording(false);
    AllModels models;
    // The global points at a local object, so it has to be cleared before this function returns.
    DrawList.Models = &models;
    RenderView& view = RaceViews[0];
    PlaceView(view);
    const FrameLighting lighting;
    for (auto _ : state) {
        SetFrameConstants(view, lighting);
        // The loop below fills the list to its capacity, so without the reset the next iteration
        // would find no free entry.
        ResetModelDrawList();
        for (int32_t i = 0; i < kDrawListCapacity; ++i) {
            // The instances are spread out so that their distances differ: instance 511 stands at
            // (5110, 0, 511) and uses model 11.
            QueueModelInstance(view, static_cast<float>(i) * 10.0f, 0.0f, static_cast<float>(i), 1.0f,
                               i % 100, kOrientation, 0.0f, -1, nullptr, nullptr, DrawKind::WorldObject);
        }
        // Makes the last entry's key count as used, so the compiler can't treat the list as
        // unread.
        benchmark::DoNotOptimize(DrawList.Entries[kDrawListCapacity - 1].sortKey);
    }
    DrawList.Models = nullptr;
    ResetModelDrawList();
    ShutdownGraphics();
}
// This work runs on the CPU alone, so unlike the GL benchmarks it keeps the default CPU time.
BENCHMARK(BM_FrameConstantsAndDrawList)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// What the plain loop stores for one instance. The loop writes each field, so that the amount of
// memory written is part of the baseline.
struct PlainEntry {
    float position[3];
    float scale;
    float animation;
    int32_t model;
    int32_t startNode;
    float orientation[9];
    float sortKey;
    float light[4];
    const void* states;
    uint16_t kind;
};

// The baseline of BM_FrameConstantsAndDrawList. It needs no device: the constants go into two
// static register arrays and the instances into a static list, all overwritten in each iteration.
void BM_PlainConstantsAndList(benchmark::State& state) {
    RenderView view;
    PlaceView(view);
    static PlainEntry entries[kDrawListCapacity];
    // Seven registers of four floats: four for the transposed matrix and three for the tail below.
    alignas(16) static float vertexRows[7][4];
    alignas(16) static float pixelRows[10][4];
    const FrameLighting l;
    for (auto _ : state) {
        float v[16], vp[16], vpt[16], v0[16], v0p[16];
        // The result arrives in the global ViewMatrix, which the next line copies.
        BuildViewMatrix(view);
        std::memcpy(v, ViewMatrix, sizeof(v));
        MultiplyMatrix4(ProjectionMatrix, v, vp);
        TransposeMatrix4(vp, vpt);
        std::memcpy(v0, v, sizeof(v0));
        // Elements 12 to 14 are the translation. With them at zero the matrix keeps only the
        // camera's rotation.
        v0[12] = v0[13] = v0[14] = 0.0f;
        MultiplyMatrix4(ProjectionMatrix, v0, v0p);
        // Copies 64 bytes, which fills rows 0 to 3; the tail goes into rows 4 to 6.
        std::memcpy(vertexRows, vpt, sizeof(vpt));
        const float vertexTail[3][4] = {{view.position[0], view.position[1], view.position[2], 0.0f},
                                        {l.AmbLevel * 0.8f * 0.04416f, l.AmbLevel * 0.8f * 0.068448f,
                                         l.AmbLevel * 0.8f * 0.092f, l.AmbLevel * 0.8f},
                                        {l.AmbientBoost[0], l.AmbientBoost[1], l.AmbientBoost[2], 0.0f}};
        std::memcpy(vertexRows[4], vertexTail, sizeof(vertexTail));
        // The rows are put together on the stack and copied in one step. The factor 0.01 turns a
        // TexDeCol of 20 into 0.2, and the last row holds the reciprocals of an 800 x 600 size
        // followed by the size itself.
        const float pixel[10][4] = {
            {SunDirection[0], SunDirection[1], SunDirection[2], 0.0f},
            {l.SunLevel * l.SunColor[0], l.SunLevel * l.SunColor[1], l.SunLevel * l.SunColor[2], 0.0f},
            {l.SkyColor1[0], l.SkyColor1[1], l.SkyColor1[2], 0.0f},
            {l.SkyColor2[0], l.SkyColor2[1], l.SkyColor2[2], 0.0f},
            {l.Exposure, l.ExpLevel, l.Contrast, static_cast<float>(l.TexDeCol) * 0.01f},
            {l.Bloom, 1.0f, l.Sun, l.ExpoFin},
            {static_cast<float>(l.Compress), 0.0f, 0.0f, 0.0f},
            {l.Mirror[0], l.Mirror[1], l.Mirror[2], l.ColBlend},
            {l.FinalBright[0], l.FinalBright[1], l.FinalBright[2], l.FinalBright[3]},
            {1.0f / 800.0f, 1.0f / 600.0f, 800.0f, 600.0f}};
        std::memcpy(pixelRows, pixel, sizeof(pixel));
        for (int32_t i = 0; i < kDrawListCapacity; ++i) {
            PlainEntry& e = entries[i];
            e.position[0] = static_cast<float>(i) * 10.0f;
            e.position[1] = 0.0f;
            e.position[2] = static_cast<float>(i);
            e.scale = 1.0f;
            e.animation = 0.0f;
            e.model = i % 100;
            e.startNode = -1;
            std::memcpy(e.orientation, kOrientation, sizeof(e.orientation));
            const float dx = e.position[0] - view.position[0];
            const float dy = e.position[1] - view.position[1];
            const float dz = e.position[2] - view.position[2];
            // The squared distance to the camera orders entries as the distance would and saves
            // the root. Instance 0 lies (-1200, -80, 3400) from the camera, which gives 1440000 +
            // 6400 + 11560000 = 13006400.
            e.sortKey = dx * dx + dy * dy + dz * dz;
            std::memset(e.light, 0, sizeof(e.light));
            e.states = nullptr;
            e.kind = 5;
        }
        // Nothing else reads the results, so these calls make them count as used, and
        // ClobberMemory has the compiler assume that memory is read after each iteration.
        benchmark::DoNotOptimize(entries[kDrawListCapacity - 1].sortKey);
        benchmark::DoNotOptimize(vertexRows[0][0]);
        benchmark::DoNotOptimize(pixelRows[0][0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainConstantsAndList)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// ---------------------------------------------------------------------------
// The final composite at 1280 x 720.

constexpr int kWide = 1280;
constexpr int kHigh = 720;

// Draws the composite through the device layer. The frame constants, exposures and target are set
// once before the loop, so an iteration is the composite's own call and the wait for its drawing.
void BM_ComposeFinalImage(benchmark::State& state) {
    GameGraphics graphics(kWide, kHigh);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    RenderDevice* device = CurrentRenderDevice;
    SetFrameConstants(RaceViews[0]);
    RestartExposures();
    device->SetRenderTarget(0, device->back_buffer());
    const IntRect rect{0, 0, kWide, kHigh};
    auto frame = [&] {
        ComposeFinalImageOf(rect, 0, PostEffectInputs{}, RaceViews[0]);
        glFinish();
    };
    // The driver compiles the program at its first draw: not timed.
    bench::WarmUp(state, frame);
    // The pointer leads to running counters, so the number of draws is copied after the warm-up,
    // whose draws must not enter the check below.
    const GlBackendStats* stats = GetGlBackendStats(device->backend());
    const uint64_t drawsBefore = stats->draws;
    for (auto _ : state)
        frame();
    // One draw is expected per iteration, so 1000 iterations must raise the counter by 1000. With
    // a different number the time would belong to a different amount of work, and the result is
    // reported as an error.
    if (stats->draws - drawsBefore != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("draws were skipped");
}
BENCHMARK(BM_ComposeFinalImage)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// Makes a texture with a single level, filled with zeros so that its content is defined, and
// leaves it bound to the active unit.
GLuint PlainTexture(GLenum internal, int width, int height, GLenum format, GLenum type) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Eight bytes per pixel suit the largest format used here, four half floats. For the smaller
    // formats GL reads just the front part of the buffer.
    const std::vector<uint8_t> zeros(static_cast<size_t>(width) * static_cast<size_t>(height) * 8, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, format, type,
                 zeros.data());
    // Only level 0 exists. Naming it as the last level keeps the texture complete under a
    // mipmapping filter too, which is GL's default for a new texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

// A sampler bound to a unit overrides the filter and wrap settings of the texture there, so two
// samplers serve all six textures.
GLuint PlainSampler(GLint filter) {
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

void BM_PlainGlComposite(benchmark::State& state) {
    bench::RawScene scene(kWide, kHigh);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    // The switches as the game's draw sets them with the built-in lighting:
    // no colour mask, the gamma of one half. The device fixes them in a copy
    // of the program on the software renderer; so does this side.
    std::vector<int32_t> bools(32 * 4, 0);
    // Each bool register takes four ints, and the first carries the value: register 3 is
    // bools[12]. The array has room for registers 0 to 31. LinkRawFixed reads the switches from
    // it, and it is uploaded as the bool blocks later.
    for (uint32_t i = 0; i < kCompositePixelProgram.constantCount; ++i) {
        const ShaderConstantDesc& d = kCompositePixelProgram.constants[i];
        if (d.registerSet == ConstantRegisterSet::Bool && std::strcmp(d.name, "GammaHalfFlag") == 0)
            bools[static_cast<size_t>(d.registerIndex) * 4] = 1;
    }
    // The program stays in use after linking.
    const GLuint program = bench::LinkRawFixed(kScreenQuadVertexProgram, kCompositePixelProgram, bools);
    if (program == 0) {
        state.SkipWithError("the composite does not link");
        return;
    }
    // The same targets: the back buffer, the scene, mask, exposure, glare,
    // flares and the first bloom level.
    GLuint fbo = 0, colour = 0;
    // There is no depth attachment, as the composite is drawn with the depth test off.
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWide, kHigh);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, kWide, kHigh);
    // The order is that of the texture units: entry i is bound to unit i below.
    const GLuint textures[6] = {PlainTexture(GL_RGBA16F, kWide, kHigh, GL_RGBA, GL_HALF_FLOAT),
                                PlainTexture(GL_RGBA8, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE),
                                PlainTexture(GL_RG16F, 1, 1, GL_RG, GL_HALF_FLOAT),
                                PlainTexture(GL_RGBA16F, 256, 192, GL_RGBA, GL_HALF_FLOAT),
                                PlainTexture(GL_RGBA16F, 256, 192, GL_RGBA, GL_HALF_FLOAT),
                                PlainTexture(GL_RGBA16F, 512, 384, GL_RGBA, GL_HALF_FLOAT)};
    const GLuint point = PlainSampler(GL_NEAREST);
    const GLuint linear = PlainSampler(GL_LINEAR);
    // The scene (0) has the target's size and the exposure (2) is a single texel, so both are read
    // with the point sampler. The others are read with linear filtering. Each unit is selected
    // first, because PlainTexture bound its textures to whichever unit was active.
    for (GLuint stage = 0; stage < 6; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, textures[stage]);
        glBindSampler(stage, stage == 0 || stage == 2 ? point : linear);
    }
    // The register files as uniform blocks.
    std::vector<float> system(12, 0.0f);
    system[0] = 1.0f / kWide;
    system[1] = -1.0f / kHigh;
    system[2] = -1.0f;
    std::vector<float> pixelFloats(256 * 4, 0.0f);
    // The values the game's side has: the built-in lighting, no colour mask.
    const std::pair<const char*, std::array<float, 4>> values[] = {
        {"BloomVal", {1.0f, 1.0f, 40.0f, 1.0f}},
        {"ColBlendMul", {1.0f, 1.0f, 1.0f, 0.0f}},
        {"Compress", {1.0f, 0.0f, 0.0f, 0.0f}},
        {"Exposure", {0.4825f, 0.0478f, 1.6f, 0.2f}},
        {"FinalBright", {1.0f, 0.0f, 0.5f, 1.0f}}};
    // Puts each value where the program expects it, found by name: a constant in register 7 starts
    // at float 28, and 16 bytes are one register. Constants that the table above doesn't name stay
    // zero.
    for (uint32_t i = 0; i < kCompositePixelProgram.constantCount; ++i) {
        const ShaderConstantDesc& d = kCompositePixelProgram.constants[i];
        if (d.registerSet != ConstantRegisterSet::Float4) continue;
        for (const auto& [name, v] : values) {
            if (std::strcmp(name, d.name) == 0) std::memcpy(&pixelFloats[d.registerIndex * 4], v.data(), 16);
        }
    }
    std::vector<float> vertexFloats(256 * 4, 0.0f);
    GLuint ubos[5];
    glGenBuffers(5, ubos);
    // The order must be that of the binding points in LinkRawStages: system, vertex floats, vertex
    // bools, pixel floats, pixel bools. Sizes are in bytes, so the 12 system floats make 48. Both
    // bool blocks get the same array.
    const std::pair<const void*, size_t> blocks[5] = {{system.data(), system.size() * 4},
                                                      {vertexFloats.data(), vertexFloats.size() * 4},
                                                      {bools.data(), bools.size() * 4},
                                                      {pixelFloats.data(), pixelFloats.size() * 4},
                                                      {bools.data(), bools.size() * 4}};
    for (GLuint i = 0; i < 5; ++i) {
        glBindBuffer(GL_UNIFORM_BUFFER, ubos[i]);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(blocks[i].second), blocks[i].first,
                     GL_STATIC_DRAW);
        // Attaches the buffer to binding point i, where the program's block with that number reads
        // it.
        glBindBufferBase(GL_UNIFORM_BUFFER, i, ubos[i]);
    }
    ScreenQuadVertex quad[4];
    BuildCompositeQuad(IntRect{0, 0, kWide, kHigh}, kWide, kHigh, quad);
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // A vertex holds a position at byte 0, a colour at 12 and two texture coordinates at 16 and
    // 24. The locations 0, 2, 4 and 5 must match the inputs in the vertex program's text.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ScreenQuadVertex), nullptr);
    glEnableVertexAttribArray(2);
    // GL_BGRA as the size swaps red and blue while fetching. GL accepts it only with normalized
    // values, hence GL_TRUE.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ScreenQuadVertex),
                          reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(ScreenQuadVertex),
                          reinterpret_cast<const void*>(16));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(ScreenQuadVertex),
                          reinterpret_cast<const void*>(24));
    glUseProgram(program);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // Sets no state of its own, so the warm-up and the timed frames depend on everything bound
    // above staying bound.
    auto frame = [] {
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glFinish();
    };
    bench::WarmUp(state, frame);  // the driver's compilation, not timed
    for (auto _ : state)
        frame();
    // The names are deleted while the context still exists; the scene's destructor removes it when
    // the function returns.
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(5, ubos);
    glDeleteTextures(6, textures);
    glDeleteSamplers(1, &point);
    glDeleteSamplers(1, &linear);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);
    glDeleteProgram(program);
}
BENCHMARK(BM_PlainGlComposite)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// ---------------------------------------------------------------------------
// A 1280 x 720 screenshot.

std::string TempFolder() {
    // A TMPDIR of /var/tmp gives /var/tmp/bm_render_bench. Without the variable the folder lies
    // under /tmp. Both screenshot benchmarks write here, and when the second one asks, the folder
    // already exists and mkdir leaves it as it is.
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr ? base : "/tmp") + "/bm_render_bench";
    ::mkdir(folder.c_str(), 0755);
    // Has to come before the folder is handed to SaveScreenImage, which the callers ensure by
    // getting the folder's name from here.
    AllowPathRoot(folder);
    return folder;
}

void BM_SaveScreenImage(benchmark::State& state) {
    GameGraphics graphics(kWide, kHigh);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    const std::string folder = TempFolder();
    // One frame is cleared and shown before the loop, so each iteration saves the same picture.
    BeginFrame();
    // The colour bytes 0x33, 0x66 and 0x99 are 51, 102 and 153, or 0.2, 0.4 and 0.6 of 255: the
    // colour that BM_PlainReadBackAndWrite clears to.
    CurrentRenderDevice->ClearViewport(0, 0xFF336699u, 1.0f);
    PresentFrame();
    for (auto _ : state) {
        if (!SaveScreenImage(folder + "\\shot.tga")) state.SkipWithError("no file");
    }
}
BENCHMARK(BM_SaveScreenImage)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The floor: the same file made plainly. The frame is read back from a
// colour target, the 54-byte bitmap header written, the rows copied into the
// file's bottom-up order with the fourth byte cleared, the bytes written to
// a temporary file that is then renamed over the picture.
void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    // Takes the lowest byte first by shifting, so the result doesn't depend on the machine's byte
    // order. The file size 3686454 (0x384036) becomes 36 40 38 00. At most 4 bytes may be asked
    // for, as a shift by 32 is undefined for this type.
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void BM_PlainReadBackAndWrite(benchmark::State& state) {
    bench::RawScene scene(kWide, kHigh);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    const std::string path = TempFolder() + "/plain.bmp";
    // The temporary file lies in the same folder as the picture, so the rename stays within one
    // file system and needs no copying.
    const std::string temp = path + ".tmp";
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWide, kHigh);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The 14 bytes of the file header and the 40 of the information header that follows it.
    constexpr uint32_t kHeader = 54;
    const size_t high = kHigh;
    const size_t rowBytes = static_cast<size_t>(kWide) * 4;
    const size_t imageBytes = rowBytes * high;
    // Both buffers are allocated once, so the loop measures reading, copying and writing without
    // the allocator.
    std::vector<uint8_t> rows(imageBytes);
    std::vector<uint8_t> bytes(kHeader + imageBytes);
    for (auto _ : state) {
        // Waits until the pixels have arrived, so no glFinish is needed. BGRA is the byte order of
        // a 32-bit bitmap, and a row of 5120 bytes is a multiple of GL's default pack alignment of
        // 4, so the rows have no padding.
        glReadPixels(0, 0, kWide, kHigh, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        // Fields that are not set below have to read as zero.
        std::fill(bytes.begin(), bytes.begin() + kHeader, uint8_t{0});
        bytes[0] = 'B';
        bytes[1] = 'M';
        PutLittleEndian(&bytes[2], static_cast<uint32_t>(kHeader + imageBytes), 4);
        PutLittleEndian(&bytes[10], kHeader, 4);
        PutLittleEndian(&bytes[14], 40, 4);
        PutLittleEndian(&bytes[18], kWide, 4);
        PutLittleEndian(&bytes[22], kHigh, 4);
        PutLittleEndian(&bytes[26], 1, 2);
        PutLittleEndian(&bytes[28], 32, 2);
        PutLittleEndian(&bytes[38], 1000, 4);
        PutLittleEndian(&bytes[42], 1000, 4);
        for (size_t y = 0; y < high; ++y) {
            // Row 0 of the file takes row 719 of the buffer, which starts at byte 719 * 5120 =
            // 3681280.
            const uint8_t* from = rows.data() + (high - 1 - y) * rowBytes;
            uint8_t* to = bytes.data() + kHeader + y * rowBytes;
            for (size_t x = 0; x < rowBytes; x += 4) {
                to[x] = from[x];
                to[x + 1] = from[x + 1];
                to[x + 2] = from[x + 2];
                to[x + 3] = 0;
            }
        }
        std::FILE* file = std::fopen(temp.c_str(), "wb");
        if (file == nullptr) {
            state.SkipWithError("no file");
            break;
        }
        // The outcome is kept and not acted on yet, so that the file is closed after a short write
        // too.
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // The order matters. fclose comes first, so it runs in each case, and it can fail itself
        // when the last buffered bytes don't reach the disk. The rename is reached only when
        // everything was written, so a failure leaves the earlier picture in place.
        if (std::fclose(file) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
            state.SkipWithError("no file");
            break;
        }
    }
    // Reached after a break as well, so a failed write still gives back the GL objects.
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);
}
BENCHMARK(BM_PlainReadBackAndWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace bm
