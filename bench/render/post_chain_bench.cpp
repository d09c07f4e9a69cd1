// The post chain of one view (exposure and bloom with the glare, then the
// final composite) on a 1280 x 720 screen with the chain of level 1, against
// the same sequence of full-target passes (the same targets, sizes, formats
// and sources, one quad each) drawn with a one-tap copy program:
//  - BM_PostChain: the post chain of view 0 through the device layer;
//  - BM_PostChainCopiesThroughTheLayer: the copy passes through the device
//    layer (the chain's passes without their programs' work: the programs'
//    cost is the difference to BM_PostChain);
//  - BM_PostChainCopiesRawGl: the copy passes in plain GL with a static
//    vertex buffer and prepared framebuffers (the floor: the layer's cost is
//    the difference to BM_PostChainCopiesThroughTheLayer).
// GL runs on the software driver when headless. Each iteration ends with
// glFinish.
//
// Every benchmark draws its sequence kWarmUpFrames times before it starts
// timing. GL drivers compile a program for the states it is drawn with at
// its first draw, not at the link: on llvmpipe the first frame of the chain
// compiles 13 pixel programs, a vertex program for each of them (every
// linked program has its own) and the triangle set-up, about 29 LLVM
// modules that take 0.7 to 1.3 s, twenty times the steady frame. No later
// frame compiles anything (the driver's cache keeps every variant of the
// chain). Timed from a fresh context, one such frame is longer than the
// minimum time of a run, so a run measured the compilation alone.
// BM_PostChainFirstFrame measures that first frame on its own: the stall
// when the chain first runs.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "camera/render_view.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/config.h"
#include "platform/window/window_system.h"
#include "render/frame_constants.h"
#include "render/lost_device.h"
#include "render/post_effects.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "render/shader_set.h"
#include "render/shared_states.h"

namespace bm {
namespace {

using bench::GameGraphics;

constexpr int kWide = 1280;
constexpr int kHigh = 720;
// Two, so that both exposure targets of the view have been the current one.
using bench::kWarmUpFrames;

// The post chain's inputs: no colour mask, a frame of 20 ms.
const PostEffectInputs kFrame{.FrameTime = 0.02f};

// The graphics start-up on GL in a hidden window of the screen's size, with
// the post chain of level 1 and view 0's frame constants set.
struct ChainGraphics {
    GameGraphics graphics{kWide, kHigh};
    bool ok = false;
    ChainGraphics() {
        ok = graphics.ok && RenderTargets.PostChainLevel == 1;
        if (!ok) return;
        RaceViews[0].deviceViewport = {0, 0, kWide, kHigh, 0.0f, 1.0f};
        SetFrameConstants(RaceViews[0]);
        RestartExposures();
        CurrentRenderDevice->SetRenderTarget(0, CurrentRenderDevice->back_buffer());
    }
};

// One pass of the chain's sequence: its target and its source, as indices
// into a list of images (0 the scene, 1 the back buffer).
struct CopyPass {
    int target;
    int source;
};

// The images of the level-1 chain in the order the passes use them.
enum Image : int {
    kScene = 0,
    kBackBuffer = 1,
    kBloomA = 2,                                    // 7 of them
    kBloomB = kBloomA + kBloomLevelCount,           // 7
    kLuminance = kBloomB + kBloomLevelCount,        // up to 10
    kExposure = kLuminance + kMaxLuminanceTargets,  // 2 (view 0's pair)
    kGlare = kExposure + 2,                         // 6
    kFlare = kGlare + kGlareTargetCount,            // 2 used
    kImageCount = kFlare + 2,
};

std::vector<CopyPass> ChainPasses(int luminanceCount) {
    std::vector<CopyPass> p;
    p.push_back({kBloomA, kScene});
    for (int k = 1; k < kBloomLevelCount; ++k)
        p.push_back({kBloomA + k, kBloomA + k - 1});
    for (int k = 0; k < luminanceCount; ++k)
        p.push_back({kLuminance + k, k == 0 ? kBloomA : kLuminance + k - 1});
    p.push_back({kExposure + 1, kLuminance + luminanceCount - 1});
    for (int l = 0; l < kBloomLevelCount; ++l) {
        p.push_back({kBloomB + l, kBloomA + l});
        p.push_back({kBloomA + l, kBloomB + l});
    }
    for (int d = 0; d < 4; ++d) {
        p.push_back({kGlare, kBloomA + 1});
        p.push_back({kGlare + 1 + d, kGlare});
    }
    p.push_back({kGlare + 5, kBloomA + 1});
    p.push_back({kGlare, kGlare + 1});
    p.push_back({kFlare + 1, kBloomA});
    p.push_back({kFlare, kFlare + 1});
    p.push_back({kBackBuffer, kScene});
    return p;
}

void BM_PostChain(benchmark::State& state) {
    ChainGraphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        PostEffectsOf(RaceViews[0], 0, kFrame);
    glFinish();
    const GlBackendStats* stats = GetGlBackendStats(CurrentRenderDevice->backend());
    const uint64_t drawsBefore = stats->draws;
    const uint64_t linksBefore = stats->programsLinked;
    const uint64_t framebuffersBefore = stats->framebuffersMade;
    for (auto _ : state) {
        PostEffectsOf(RaceViews[0], 0, kFrame);
        glFinish();
    }
    const auto passes = ChainPasses(RenderTargets.LuminanceCount).size();
    // The layer links no program and makes no framebuffer once the chain
    // has run.
    state.counters["links"] = static_cast<double>(stats->programsLinked - linksBefore);
    state.counters["framebuffers"] = static_cast<double>(stats->framebuffersMade - framebuffersBefore);
    if (stats->draws - drawsBefore != passes * static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("draws were skipped");
    state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(BM_PostChain)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

// The chain's first frame after the graphics start-up (not timed): the
// frame in which the driver compiles the chain's programs.
void BM_PostChainFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto graphics = std::make_unique<ChainGraphics>();
        if (!graphics->ok) {
            state.SkipWithError("no GL");
            break;
        }
        glFinish();
        state.ResumeTiming();
        PostEffectsOf(RaceViews[0], 0, kFrame);
        glFinish();
        state.PauseTiming();
        graphics.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PostChainFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_PostChainCopiesThroughTheLayer(benchmark::State& state) {
    ChainGraphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    RenderDevice* device = CurrentRenderDevice;
    const RenderTargetSet& t = RenderTargets;
    struct Pair {
        RenderTarget* surface;
        Texture* texture;
    };
    std::vector<Pair> images(kImageCount, Pair{nullptr, nullptr});
    images[kScene] = {t.SceneSurface, t.SceneTexture};
    images[kBackBuffer] = {device->back_buffer(), nullptr};
    for (int k = 0; k < kBloomLevelCount; ++k) {
        images[kBloomA + k] = {t.BloomLevels[k][0].surface, t.BloomLevels[k][0].texture};
        images[kBloomB + k] = {t.BloomLevels[k][1].surface, t.BloomLevels[k][1].texture};
    }
    for (int k = 0; k < t.LuminanceCount; ++k)
        images[kLuminance + k] = {t.LuminanceChain[k].surface, t.LuminanceChain[k].texture};
    for (int k = 0; k < 2; ++k) {
        images[kExposure + k] = {t.ExposureTargets[k].surface, t.ExposureTargets[k].texture};
        images[kFlare + k] = {t.FlareTargets[k].surface, t.FlareTargets[k].texture};
    }
    for (int k = 0; k < kGlareTargetCount; ++k)
        images[kGlare + k] = {t.GlareTargets[k].surface, t.GlareTargets[k].texture};
    const std::vector<CopyPass> passes = ChainPasses(t.LuminanceCount);
    ScreenQuadVertex composite[4];
    BuildCompositeQuad(IntRect{0, 0, kWide, kHigh}, kWide, kHigh, composite);
    const float po[4] = {1.0f / kWide, 1.0f / kHigh, kWide, kHigh};
    auto drawFrame = [&] {
        device->PushRenderTarget(images[kBloomA].surface);
        device->SetDepthSurface(nullptr);
        device->SetBlendState(SharedStates.BlendOpaque);
        device->SetDepthStencilState(SharedStates.DepthOff);
        device->SetVertexDeclaration(Shaders.VertexLayouts[29]);
        device->SetVertexShader(Shaders.VertexPrograms[44]);
        device->SetPixelShader(Shaders.PixelPrograms[83]);  // one bilinear tap
        device->SetSamplerState(0, SharedStates.SamplerBilinearClamp);
        SetPixelShaderConstant(device, "po", po, 1);
        for (const CopyPass& p : passes) {
            device->SetTexture(0, images[p.source].texture);
            if (p.target == kBackBuffer) {
                device->PopRenderTarget();
                device->DrawScreenQuad(2, composite, sizeof(ScreenQuadVertex));
            } else {
                device->SetRenderTarget(0, images[p.target].surface);
                device->DrawScreenQuad(1, kFullScreenQuad, sizeof(ScreenQuadVertex));
            }
        }
    };
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        drawFrame();
    glFinish();
    const GlBackendStats* stats = GetGlBackendStats(device->backend());
    const uint64_t drawsBefore = stats->draws;
    for (auto _ : state) {
        drawFrame();
        glFinish();
    }
    if (stats->draws - drawsBefore != passes.size() * static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("draws were skipped");
    state.counters["passes"] = static_cast<double>(passes.size());
}
BENCHMARK(BM_PostChainCopiesThroughTheLayer)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

GLuint CompileShader(GLenum kind, const char* text) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE ? shader : 0;
}

void BM_PostChainCopiesRawGl(benchmark::State& state) {
    std::unique_ptr<GlWindow> window = GlWindow::Create(kWide, kHigh);
    void* context = window ? CreateGlContext(window->window()) : nullptr;
    if (context == nullptr) {
        state.SkipWithError("no GL");
        return;
    }
    SDL_GL_SetSwapInterval(0);
    const char* vertexText = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
out vec2 texCoord;
void main() {
    texCoord = uv;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
    const char* pixelText = R"(#version 330 core
uniform sampler2D source;
in vec2 texCoord;
out vec4 colour;
void main() {
    colour = texture(source, texCoord);
}
)";
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertexText);
    const GLuint ps = CompileShader(GL_FRAGMENT_SHADER, pixelText);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (vs == 0 || ps == 0 || linked != GL_TRUE) {
        state.SkipWithError("the copy program does not link");
        SDL_GL_DeleteContext(context);
        return;
    }
    // The images with the sizes and formats of the level-1 chain.
    uint32_t w0 = 0;
    uint32_t h0 = 0;
    PostChainSize(1, false, &w0, &h0);
    int luminanceCount = 0;
    struct PlainImage {
        GLuint texture = 0;
        GLuint fbo = 0;
        int width = 0;
        int height = 0;
    };
    std::vector<PlainImage> images(kImageCount);
    auto make = [&](int index, GLenum internal, int width, int height) {
        PlainImage& image = images[static_cast<size_t>(index)];
        image.width = width;
        image.height = height;
        glGenTextures(1, &image.texture);
        glBindTexture(GL_TEXTURE_2D, image.texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, internal, width, height);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &image.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, image.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image.texture, 0);
    };
    make(kScene, GL_RGBA16F, kWide, kHigh);
    make(kBackBuffer, GL_RGBA8, kWide, kHigh);
    for (int k = 0; k < kBloomLevelCount; ++k) {
        const int w = std::max(1, static_cast<int>(w0 >> k));
        const int h = std::max(1, static_cast<int>(h0 >> k));
        make(kBloomA + k, GL_RGBA16F, w, h);
        make(kBloomB + k, GL_RGBA16F, w, h);
    }
    for (uint32_t edge = LuminanceFirstEdge(w0); luminanceCount < kMaxLuminanceTargets; edge /= 4) {
        make(kLuminance + luminanceCount++, GL_R16F, static_cast<int>(edge), static_cast<int>(edge));
        if (edge == 1) break;
    }
    make(kExposure, GL_RG16F, 1, 1);
    make(kExposure + 1, GL_RG16F, 1, 1);
    for (int k = 0; k < kGlareTargetCount; ++k)
        make(kGlare + k, GL_RGBA16F, static_cast<int>(w0 / 2), static_cast<int>(h0 / 2));
    make(kFlare, GL_RGBA16F, static_cast<int>(w0 / 2), static_cast<int>(h0 / 2));
    make(kFlare + 1, GL_RGBA16F, static_cast<int>(w0 / 2), static_cast<int>(h0 / 2));
    const std::vector<CopyPass> passes = ChainPasses(luminanceCount);
    // A full quad as a strip.
    const float quad[16] = {-1.0f, 1.0f,  0.0f, 0.0f, 1.0f, 1.0f,  1.0f, 0.0f,
                            -1.0f, -1.0f, 0.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f};
    GLuint vao = 0;
    GLuint vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "source"), 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    auto drawFrame = [&] {
        for (const CopyPass& p : passes) {
            const PlainImage& target = images[static_cast<size_t>(p.target)];
            glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
            glViewport(0, 0, target.width, target.height);
            glBindTexture(GL_TEXTURE_2D, images[static_cast<size_t>(p.source)].texture);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
    };
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
        drawFrame();
    glFinish();
    for (auto _ : state) {
        drawFrame();
        glFinish();
    }
    state.counters["passes"] = static_cast<double>(passes.size());
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    for (PlainImage& image : images) {
        glDeleteFramebuffers(1, &image.fbo);
        glDeleteTextures(1, &image.texture);
    }
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
    SDL_GL_DeleteContext(context);
}
BENCHMARK(BM_PostChainCopiesRawGl)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace bm
