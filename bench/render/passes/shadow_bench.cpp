// The shadow pass against the main world pass of the same view, on the
// generated benchmark level (bench/render/passes/benchmark_level.h), both
// measured in the same run:
//  - CPU time on the recording backend (nothing drawn): RenderShadowMaps
//    with its four cascades (the cascade fitting and four shadow views of
//    RenderWorld) against one RenderWorld of the view itself;
//  - frame time on OpenGL (llvmpipe when headless), each finished with
//    glFinish: RenderShadowMaps into a 2048 x 2048 shadow map against the
//    view's RenderWorld into a 1280 x 720 target, after untimed warm-up
//    frames (bench/gl_warm_up.h; the first frame is reported on its own).
// Repetitions come from the command line, for example
//   ./tools/bench.sh render_passes --benchmark_filter=Shadow --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "bench/render/passes/benchmark_level.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "render/dynamic_buffers.h"
#include "render/passes/scene_items.h"
#include "render/passes/shadow_cascades.h"
#include "render/render_targets.h"
#include "render/screen_view.h"

namespace bm {
namespace {

using bench::GameGraphics;

using bench::BuildLevel;
using bench::PlaceView;
using bench::RecordingGraphics;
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
    RecordingGraphics graphics;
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
        RenderShadowMaps(WorldPassInputs{});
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
    RecordingGraphics graphics;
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
    BindSceneTarget();
    ShadowSwitch.ShadowsEnabled = true;
    auto frame = [&] {
        DynamicBuffers.InstanceBatch = {};
        RenderShadowMaps(WorldPassInputs{});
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
    BindSceneTarget();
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

}  // namespace
}  // namespace bm
