// The shadow pass against the main world pass of the same view, on the
// generated benchmark level (bench/passes/benchmark_level.h), both
// measured in the same run:
//  - CPU time on the recording backend (nothing drawn): RenderShadowMaps
//    with its four cascades (the cascade fitting and four shadow views of
//    RenderWorld) against one RenderWorld of the view itself;
//  - frame time on OpenGL (llvmpipe when headless), each finished with
//    glFinish: RenderShadowMaps into a 2048 x 2048 shadow map against the
//    view's RenderWorld into a 1280 x 720 target, after untimed warm-up
//    frames (bench/gl_warm_up.h; the first frame is reported on its own);
//  - the shadow lookup of a receiving pixel on OpenGL (below).
// Repetitions come from the command line, for example
//   ./tools/bench.sh passes --benchmark_filter=Shadow --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "bench/passes/benchmark_level.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "passes/scene_items.h"
#include "passes/shadow_cascades.h"
#include "render/dynamic_buffers.h"
#include "render/programs/glsl.h"
#include "render/render_targets.h"
#include "render/screen_quad.h"
#include "render/screen_view.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"

namespace bm {
namespace {

using bench::GameGraphics;

using bench::BuildLevel;
using bench::LevelGraphics;
using bench::PlaceView;
using bench::ReleaseLevel;

constexpr float kWidth = 1280.0f;
constexpr float kHeight = 720.0f;

void Sun() {
    const float sun[3] = {-0.35f, 0.75f, -0.56f};
    const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int i = 0; i < 3; ++i)
        SunDirection[i] = sun[i] / length;
}

// ---- CPU on the recording backend --------------------------------------------

void BM_RenderShadowMapsCpu(benchmark::State& state) {
    LevelGraphics graphics;
    if (!graphics.ok || RenderTargets.ShadowDepthSurface == nullptr) {
        state.SkipWithError("no device or shadow targets");
        return;
    }
    graphics.recording->set_recording(false);
    BuildLevel();
    Sun();
    RenderView& view = RaceViews[0];
    PlaceView(view, kWidth, kHeight);
    ShadowSwitch.ShadowsEnabled = true;
    const size_t before = graphics.recording->Count(Call::DrawIndexedPrimitive);
    for (auto _ : state) {
        DynamicBuffers.InstanceBatch = {};
        RenderShadowMaps(view, WorldPassInputs{});
    }
    state.counters["draws"] = benchmark::Counter(
        static_cast<double>(graphics.recording->Count(Call::DrawIndexedPrimitive) - before) /
        static_cast<double>(state.iterations()));
    ShadowSwitch = ShadowSwitchState{};
    ReleaseLevel();
}
BENCHMARK(BM_RenderShadowMapsCpu)->Unit(benchmark::kMicrosecond);

// The baseline: the view's own world pass.
void BM_ShadowViewMainPassCpu(benchmark::State& state) {
    LevelGraphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    graphics.recording->set_recording(false);
    BuildLevel();
    Sun();
    RenderView& view = RaceViews[0];
    PlaceView(view, kWidth, kHeight);
    const size_t before = graphics.recording->Count(Call::DrawIndexedPrimitive);
    for (auto _ : state) {
        DynamicBuffers.InstanceBatch = {};
        RenderWorld(view, WorldPassInputs{}, true);
    }
    state.counters["draws"] = benchmark::Counter(
        static_cast<double>(graphics.recording->Count(Call::DrawIndexedPrimitive) - before) /
        static_cast<double>(state.iterations()));
    ReleaseLevel();
}
BENCHMARK(BM_ShadowViewMainPassCpu)->Unit(benchmark::kMicrosecond);

// ---- Frame time on OpenGL -------------------------------------------------------

void BM_RenderShadowMapsGl(benchmark::State& state) {
    GameGraphics graphics(static_cast<int>(kWidth), static_cast<int>(kHeight),
                          [] { Config.ViewDistLevel = 0; });
    if (!graphics.ok || RenderTargets.ShadowDepthSurface == nullptr) {
        state.SkipWithError("no GL or shadow targets");
        return;
    }
    BuildLevel();
    Sun();
    RenderView& view = RaceViews[0];
    PlaceView(view, kWidth, kHeight);
    BindSceneTarget(view);
    ShadowSwitch.ShadowsEnabled = true;
    auto frame = [&] {
        DynamicBuffers.InstanceBatch = {};
        RenderShadowMaps(view, WorldPassInputs{});
        CurrentRenderDevice->CommitState();
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    state.counters["shadow map"] = RenderTargets.ShadowMapSize;
    ShadowSwitch = ShadowSwitchState{};
    ReleaseLevel();
}
BENCHMARK(BM_RenderShadowMapsGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadowViewMainPassGl(benchmark::State& state) {
    GameGraphics graphics(static_cast<int>(kWidth), static_cast<int>(kHeight),
                          [] { Config.ViewDistLevel = 0; });
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    BuildLevel();
    Sun();
    RenderView& view = RaceViews[0];
    PlaceView(view, kWidth, kHeight);
    BindSceneTarget(view);
    auto frame = [&] {
        DynamicBuffers.InstanceBatch = {};
        RenderWorld(view, WorldPassInputs{}, true);
        CurrentRenderDevice->CommitState();
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    ReleaseLevel();
}
BENCHMARK(BM_ShadowViewMainPassGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The shadow lookup of a receiving pixel, on OpenGL ---------------------------
//
// One 1280 x 720 pass over a 2048 x 2048 shadow map (half of it in shadow),
// each finished with glFinish; both programs pick the cascade alike:
//  - the game's lookup (bm_ShadowLit): the four texels around the point,
//    each looked up at its centre, blended in the program;
//  - the peer: one lookup through the comparison sampler's own filter (what
//    the programs did before; on llvmpipe the same 2 x 2 share, on other
//    drivers the nearest texel or a wider one).

constexpr char kShareLookupPart[] = R"(
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(vec4(bm_ShadowLit(vec3(bm_TEXCOORD0, bm_TEXCOORD0.x), 0.0), 0.0, 0.0, 1.0));
}
)";
constexpr auto kShareLookupSource = JoinGlsl(BM_GLSL_SHADOW, kShareLookupPart);
constexpr char kFilteredLookupSource[] = R"(
uniform sampler2DShadow ShadowMap;
in vec2 bm_TEXCOORD0;
void main() {
    vec3 q = vec3(bm_TEXCOORD0, bm_TEXCOORD0.x);
    float x = q.z * SelCascade.x + SelCascade.y;
    int cascade = int(clamp(x > 0.0 ? log2(x) * SelCascade.z + SelCascade.w : 0.0, 0.0, 3.9999));
    float lit = ShadowsFlag ? texture(ShadowMap, vec4(q, 1.0) * ShadowMats(cascade)) : 0.0;
    bm_Output(vec4(lit, 0.0, 0.0, 1.0));
}
)";
constexpr auto kLookupConstants = ConstantTable(ShaderStage::Pixel, {BM_SHADOW_SET});

void ShadowLookupPass(benchmark::State& state, const char* source) {
    GameGraphics graphics(static_cast<int>(kWidth), static_cast<int>(kHeight));
    RenderDevice* device = CurrentRenderDevice;
    if (!graphics.ok || RenderTargets.ShadowMapTexture == nullptr) {
        state.SkipWithError("no GL or shadow map");
        return;
    }
    PixelShader* pixel = device->CreatePixelShader(ProgramCode(ShaderStage::Pixel, source, kLookupConstants));
    Texture* texture = device->CreateTexture(static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight), 1,
                                             kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    if (pixel == nullptr || texture == nullptr) {
        state.SkipWithError("no program or target");
        return;
    }
    RenderTarget* target = texture->GetRenderTargetSurface(0);
    device->PushRenderTarget(target);
    const uint32_t edge = static_cast<uint32_t>(RenderTargets.ShadowMapSize);
    device->SetDepthSurface(RenderTargets.ShadowDepthSurface);
    device->CommitState();
    device->Clear(Viewport{0, 0, edge, edge, 0.0f, 1.0f}, 1, 0, 0.5f);
    device->SetDepthSurface(nullptr);
    device->SetViewport(Viewport{0, 0, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight), 0, 1});
    const float selCascade[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mats[48] = {};
    for (int cascade = 0; cascade < 4; ++cascade) {
        for (int row = 0; row < 3; ++row)
            mats[cascade * 12 + row * 4 + row] = 1.0f;
    }
    SetPixelConstant("SelCascade", selCascade, 1);
    SetPixelConstant("ShadowMats", mats, 12);
    SetPixelBool("ShadowsFlag", true);
    device->SetTexture(7, RenderTargets.ShadowMapTexture);
    device->SetSamplerState(7, SharedStates.SamplerTrilinearClamp);
    device->SetVertexDeclaration(Shaders.VertexLayouts[29]);
    device->SetVertexShader(Shaders.VertexPrograms[44]);
    device->SetPixelShader(pixel);
    device->SetBlendState(SharedStates.BlendOpaque);
    device->SetDepthStencilState(SharedStates.DepthOff);
    auto frame = [&] {
        device->DrawScreenQuad(1, kFullScreenQuad, sizeof(ScreenQuadVertex));
        device->CommitState();
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    device->PopRenderTarget();
    device->SetTexture(7, nullptr);
    RefCounted::Release(target);
    RefCounted::Release(texture);
    RefCounted::Release(pixel);
}

void BM_ShadowLookupFourTexelsGl(benchmark::State& state) {
    ShadowLookupPass(state, kShareLookupSource.data());
}
BENCHMARK(BM_ShadowLookupFourTexelsGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadowLookupDriverFilterGl(benchmark::State& state) {
    ShadowLookupPass(state, kFilteredLookupSource);
}
BENCHMARK(BM_ShadowLookupDriverFilterGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bm
