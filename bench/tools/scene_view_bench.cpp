// The scene viewer's frame: the data pack's "Demo" scenario (day) drawn at
// 1280 x 720 as the viewer draws it, on OpenGL (llvmpipe when headless):
//  - BM_SceneFrame: one steady frame from a fixed camera (the grass cells
//    and path objects brought up to date, the sun's four shadow cascades,
//    the world pass, the post chain, the present), ended by glFinish;
//  - BM_SceneFrameParts: the same frame with glFinish after each of its
//    parts, each part timed on its own (counters: milliseconds per part);
//    its time is the sum of the parts, so BM_SceneFrame / BM_SceneFrameParts
//    tells what drawing the parts one after the other without waiting gains
//    or loses;
//  - BM_SceneView300Frames: 300 frames along the viewer's camera circle at
//    30 frames per second of scene time, as the viewer runs; counters: the
//    frames per second over the run and the slowest frame.
// Every benchmark draws kWarmUpFrames frames before timing: the driver
// compiles each program at its first draw. Run on two cores with
// `LP_NUM_THREADS=2 taskset -c 6,7 ./tools/bench.sh scene_view`.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench/game_graphics.h"
#include "race/frame_time.h"
#include "render/render_targets.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "tools/scene_view/scene_frame.h"

namespace bm {
namespace {

using bench::GameGraphics;
using Clock = std::chrono::steady_clock;

constexpr int kWide = 1280;
constexpr int kHigh = 720;
constexpr int kWarmUpFrames = 3;
constexpr float kSceneFrameTime = 1.0f / 30.0f;

// The pack written into a temporary folder that is the current folder, the
// graphics in a hidden window, the post chain of one view and the loaded
// scenario; released in reverse.
struct PackScene {
    test::TempDir dir;
    std::unique_ptr<test::ScopedCurrentDir> current;
    std::unique_ptr<GameGraphics> graphics;
    std::unique_ptr<sceneview::SceneLoad> scene;
    bool ok = false;

    PackScene() {
        if (!datapack::WriteDataPack(dir.path())) return;
        current = std::make_unique<test::ScopedCurrentDir>(dir.path());
        graphics = std::make_unique<GameGraphics>(kWide, kHigh);
        if (!graphics->ok) return;
        CreateBloomTargets(false, 1, false);
        scene = std::make_unique<sceneview::SceneLoad>();
        ok = scene->Load(1);
        CurrentFrameTime().FrameTime = kSceneFrameTime;
    }
    ~PackScene() { CurrentFrameTime().FrameTime = 0.0f; }
    PackScene(const PackScene&) = delete;
    PackScene& operator=(const PackScene&) = delete;
};

// The pack's scene ready for timing: the camera at the start of the
// viewer's circle and the warm-up frames drawn; false (the benchmark
// skipped) without a device or the scenario.
bool ReadyToTime(benchmark::State& state, const PackScene& pack) {
    if (!pack.ok) {
        state.SkipWithError("no OpenGL device or the pack's scenario did not load");
        return false;
    }
    sceneview::OrbitCamera camera;
    camera.Place(kWide, kHigh);
    for (int i = 0; i < kWarmUpFrames; ++i)
        sceneview::DrawSceneFrame();
    glFinish();
    return true;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_SceneFrame(benchmark::State& state) {
    PackScene pack;
    if (!ReadyToTime(state, pack)) return;
    for (auto _ : state) {
        sceneview::DrawSceneFrame();
        glFinish();
    }
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_SceneFrameParts(benchmark::State& state) {
    PackScene pack;
    if (!ReadyToTime(state, pack)) return;
    void (*const parts[])() = {sceneview::PrepareSceneFrame, sceneview::DrawSceneShadows,
                               sceneview::DrawSceneWorld, sceneview::DrawScenePost,
                               sceneview::PresentSceneFrame};
    constexpr size_t kParts = std::size(parts);
    double sums[kParts] = {};
    for (auto _ : state) {
        double total = 0.0;
        for (size_t p = 0; p < kParts; ++p) {
            const Clock::time_point start = Clock::now();
            parts[p]();
            glFinish();
            const double seconds = Seconds(start, Clock::now());
            sums[p] += seconds;
            total += seconds;
        }
        state.SetIterationTime(total);
    }
    const char* names[kParts] = {"prepare_ms", "shadows_ms", "world_ms", "post_ms", "present_ms"};
    const auto n = static_cast<double>(state.iterations());
    for (size_t p = 0; p < kParts; ++p)
        state.counters[names[p]] = sums[p] * 1000.0 / n;
}
BENCHMARK(BM_SceneFrameParts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_SceneView300Frames(benchmark::State& state) {
    PackScene pack;
    if (!ReadyToTime(state, pack)) return;
    sceneview::OrbitCamera camera;
    constexpr int kFrames = 300;
    double slowest = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            const Clock::time_point start = Clock::now();
            camera.Advance(kSceneFrameTime, false, false, false, false);
            camera.Place(kWide, kHigh);
            sceneview::DrawSceneFrame();
            glFinish();
            const double seconds = Seconds(start, Clock::now());
            slowest = std::max(slowest, seconds);
            total += seconds;
        }
    }
    state.counters["fps"] = kFrames * static_cast<double>(state.iterations()) / total;
    state.counters["slowest_ms"] = slowest * 1000.0;
}
BENCHMARK(BM_SceneView300Frames)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace bm
