// The rear-view mirror against the world pass of the same rear view alone,
// in the same run, on the world-pass benchmarks' generated level (16 x 16
// chunks, 5,000 placed objects), the player's car on it in the cockpit view
// with a mirror of 128 x 32 (the pack's "__mirror.tga"), no other car, no
// clouds, flares or particles:
//  - RenderMirrorView: the checks, the mirror's view placed by the race
//    camera, the mirror target and its depth surface bound, "ShadowsFlag"
//    off, the black colour clear, the colour mask, the vehicles prepared
//    (the player's car hidden), RenderWorld, the physics debug boxes, the
//    flames, clouds, flares, particles, car markers and the objectives'
//    target markers (none of them drawn here), the mirror's time added to
//    its statistic, then the view's target, depth surface, viewport,
//    culling, mask and "ShadowsFlag" restored;
//  - the floor: RenderWorld of the same rear view into the same target,
//    bound once beforehand with the same viewport, mask and "ShadowsFlag".
// The difference is the mirror's own work: the target switch and back, the
// clear, the state changes, the camera and the statistic. On the recording backend
// (processor time, the calls dropped) and on OpenGL (llvmpipe when
// headless; both sides end with glFinish after untimed warm-up frames).
// Both sides' draws are compared once before the timing; a difference
// skips the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "bench/device_gl_frames.h"
#include "bench/game_graphics.h"
#include "bench/passes/benchmark_level.h"
#include "camera/render_view.h"
#include "control/mirror_view.h"
#include "control/race_views.h"
#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "gfx/textures.h"
#include "passes/world_pass.h"
#include "platform/config.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/render_targets.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int32_t kMirrorWidth = 128;
constexpr int32_t kMirrorHeight = 32;

// The level, the mirror target and the player's car in its cockpit view,
// standing at the corner of the level with its back to it; undone at the
// end.
struct MirrorScene {
    RaceViewFrame frame;
    RenderView mirror;  // the rear view, for the floor

    MirrorScene() {
        bench::BuildLevel();
        RenderDevice* device = CurrentRenderDevice;
        RenderTargetSet& targets = RenderTargets;
        targets.MirrorTexture = device->CreateTexture(kMirrorWidth, kMirrorHeight, 1, kFormatA8R8G8B8,
                                                      ResourceUsage::RenderTarget, nullptr, 0);
        if (targets.MirrorTexture != nullptr) {
            targets.MirrorSurface = targets.MirrorTexture->GetRenderTargetSurface(0);
            targets.MirrorDepthSurface = device->CreateDepthSurface(kMirrorWidth, kMirrorHeight, 0);
        }
        CarArray& cars = Cars();
        cars.ResetAll();
        cars.NumCars = 1;
        cars.PlayerCar = 0;
        Car& car = cars[0];
        car.Active = 1;
        car.BodyEnabled = 1;
        car.CockpitHasMirror = 1;
        car.Pos[0] = -800.0f;
        car.Pos[2] = -2500.0f;
        car.Pos[1] = bench::Height(car.Pos[0], car.Pos[2]) + 10.0f;
        // Facing -z: the mirror looks along +z over the level.
        const float turned[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
        std::copy_n(turned, 9, car.Rot);
        CurrentRaceViews() = RaceViewState{};
        CurrentRaceViews().Cockpit[0] = true;
        CurrentRaceState() = RaceState{};
        // The player's car, driven from its cockpit by input record 0.
        RaceInfo.Controller[0] = 0;
        CameraSetting[0] = 3;
        bench::PlaceView(RaceViews[0], static_cast<float>(kWidth), static_cast<float>(kHeight));
        RaceViews[0].followedCar = 0;
        frame.FrameTime = 0.04f;
        frame.World.ViewCount = 1;
        float projection[16];
        std::copy_n(ProjectionMatrix, 16, projection);
        PlaceMirrorView(RaceViews[0], kMirrorWidth, kMirrorHeight, mirror);
        std::copy_n(projection, 16, ProjectionMatrix);
    }
    ~MirrorScene() {
        ReleaseMirrorTarget();
        Cars().ResetAll();
        CurrentRaceViews() = RaceViewState{};
        RaceInfo.Controller[0] = 0;
        CameraSetting[0] = 1;
        RaceViews[0] = RenderView{};
        bench::ReleaseLevel();
    }
    MirrorScene(const MirrorScene&) = delete;
    MirrorScene& operator=(const MirrorScene&) = delete;

    bool ok() const { return RenderTargets.MirrorDepthSurface != nullptr && MirrorViewWanted(RaceViews[0]); }

    // The game's side: the race view's mirror.
    void Mirror() {
        ResetBatchCursors();  // a new frame
        // ok() checks before the run that the mirror is drawn.
        static_cast<void>(RenderMirrorView(RaceViews[0], frame));
    }

    // The floor's state, set once: the mirror target bound with its
    // viewport, the mirror's view current with its projection, the colour
    // mask and "ShadowsFlag" as the mirror sets them. The bound target and
    // depth surface come back at the end.
    struct FloorBinding {
        RenderTarget* keptTarget;
        DepthSurface* keptDepth;
        explicit FloorBinding(RenderView& mirror)
            : keptTarget(CurrentRenderDevice->GetBoundRenderTarget()),
              keptDepth(CurrentRenderDevice->GetBoundDepthSurface()) {
            RenderDevice* device = CurrentRenderDevice;
            device->SetRenderTarget(0, RenderTargets.MirrorSurface);
            device->SetDepthSurface(RenderTargets.MirrorDepthSurface);
            device->SetViewport(Viewport{0, 0, kMirrorWidth, kMirrorHeight, 0.0f, 1.0f});
            device->SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue);
            SetShadowsFlag(false);
            UpdateProjection(mirror, ProjectionMatrix, false);
        }
        ~FloorBinding() {
            RenderDevice* device = CurrentRenderDevice;
            device->SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha);
            SetShadowsFlag(true);
            device->SetDepthSurface(keptDepth);
            if (keptTarget != nullptr) device->SetRenderTarget(0, keptTarget);
            RefCounted::Release(keptDepth);
            RefCounted::Release(keptTarget);
        }
        FloorBinding(const FloorBinding&) = delete;
        FloorBinding& operator=(const FloorBinding&) = delete;
    };

    // The floor: the world pass of the rear view.
    void WorldPass() {
        ResetBatchCursors();
        float visibleRange = 0.0f;
        RenderWorld(mirror, frame.World, false, &visibleRange);
    }
};

// The draws of the mirror and of its world pass alone, counted on the
// recording backend; equal when the floor draws what the mirror draws.
bool SameDraws(bench::LevelGraphics& graphics, MirrorScene& scene, double* draws) {
    RecordingBackend& recording = *graphics.recording;
    auto count = [&](auto pass) {
        const size_t before = recording.Count(Call::DrawIndexedPrimitive);
        pass();
        CurrentRenderDevice->CommitState();
        return recording.Count(Call::DrawIndexedPrimitive) - before;
    };
    const size_t mirrorDraws = count([&] { scene.Mirror(); });
    size_t floorDraws = 0;
    {
        const MirrorScene::FloorBinding floor(scene.mirror);
        floorDraws = count([&] { scene.WorldPass(); });
    }
    *draws = static_cast<double>(mirrorDraws);
    return mirrorDraws == floorDraws && mirrorDraws > 0;
}

void BM_RenderMirrorViewCpu(benchmark::State& state) {
    bench::LevelGraphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    MirrorScene scene;
    double draws = 0.0;
    if (!scene.ok() || !SameDraws(graphics, scene, &draws)) {
        state.SkipWithError("the mirror was not drawn, or drew other than its world pass");
        return;
    }
    graphics.recording->set_recording(false);
    for (auto _ : state)
        scene.Mirror();
    state.counters["draws"] = draws;
}
BENCHMARK(BM_RenderMirrorViewCpu)->Unit(benchmark::kMicrosecond);

void BM_MirrorWorldPassCpu(benchmark::State& state) {
    bench::LevelGraphics graphics;
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    MirrorScene scene;
    double draws = 0.0;
    if (!scene.ok() || !SameDraws(graphics, scene, &draws)) {
        state.SkipWithError("the mirror was not drawn, or drew other than its world pass");
        return;
    }
    graphics.recording->set_recording(false);
    const MirrorScene::FloorBinding floor(scene.mirror);
    for (auto _ : state)
        scene.WorldPass();
    state.counters["draws"] = draws;
}
BENCHMARK(BM_MirrorWorldPassCpu)->Unit(benchmark::kMicrosecond);

// On OpenGL: the frame between two glFinish calls.
template <typename Pass>
void RunGlFrames(benchmark::State& state, Pass pass) {
    state.counters["draws"] = static_cast<double>(bench::RunDeviceGlFrames(state, pass).draws);
}

void BM_RenderMirrorViewGl(benchmark::State& state) {
    bench::GameGraphics graphics(kWidth, kHeight, [] { Config.ViewDistLevel = 0; });
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    MirrorScene scene;
    if (!scene.ok()) {
        state.SkipWithError("no mirror");
        return;
    }
    RunGlFrames(state, [&] { scene.Mirror(); });
}
BENCHMARK(BM_RenderMirrorViewGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MirrorWorldPassGl(benchmark::State& state) {
    bench::GameGraphics graphics(kWidth, kHeight, [] { Config.ViewDistLevel = 0; });
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    MirrorScene scene;
    if (!scene.ok()) {
        state.SkipWithError("no mirror");
        return;
    }
    const MirrorScene::FloorBinding floor(scene.mirror);
    RunGlFrames(state, [&] { scene.WorldPass(); });
}
BENCHMARK(BM_MirrorWorldPassGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bm
