// The race frame with 16 of the pack's cars in view on OpenGL (llvmpipe when
// headless, 640 x 480) against the world pass of the same frame, in the same
// run: the headless race run of the pack's Demo with 15 opponents drawn with
// OpenGL (tests/support/gl_race_graphics.h), 120 frames until the countdown
// is over (the computer cars then hold their brakes, the player's car has no
// input: every car stands), the view following the last car of the grid so
// that the others stand ahead of it. After two untimed frames (the driver
// compiles the programs at their first draw), each iteration:
//  - RunRaceFrame (keys, simulation step, visual updates, race camera, the
//    shadow cascades, the world with the cars, the effects and the post
//    chain) and glFinish: the timed part; then the frame presented, untimed;
//  - the world pass of the view alone (the scene target bound, RenderWorld
//    with the frame's inputs, its shadows from the frame's cascades) with
//    the cars prepared as the frame prepares them ("world_cars_ms"), and
//    without them (every car out of view, nothing queued: "world_ms"), each
//    between two glFinish calls.
// The counters are milliseconds per iteration; "cars_in_view" counts the
// cars that the frame's view test found in view.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/tools/pack_race.h"
#include "camera/render_view.h"
#include "race/control/race_frame.h"
#include "race/control/race_views.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "render/frame_constants.h"
#include "render/passes/car_pass.h"
#include "render/passes/world_pass.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "tests/support/gl_race_graphics.h"
#include "tools/race_run/race_run.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm::race_run {
namespace {

using bench::kReleasedFrame;
constexpr int32_t kFrameCars = 16;

double Ms(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// The world pass inputs as the race frame fills them for one view.
WorldPassInputs FrameInputs() {
    WorldPassInputs inputs;
    inputs.EffectClock = CurrentRaceViews().AnimationClock;
    inputs.FrameTime = CurrentFrameTime().FrameTime;
    inputs.ViewCount = 1;
    inputs.CarNightLights = RaceInfo.NightLights != 0;
    inputs.Gravity = Tunables().Gravity;
    return inputs;
}

// The world pass of race view 0 between two glFinish calls; with the cars
// prepared as the frame prepares them, or with none in view.
double TimeWorldPass(bool withCars) {
    RenderDevice* device = CurrentRenderDevice;
    RenderView& view = RaceViews[0];
    const WorldPassInputs inputs = FrameInputs();
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    BeginFrame();
    CurrentView = &view;
    Cars().ViewCar = view.followedCar;
    BindSceneTarget();
    const RenderView::DeviceViewport& v = view.deviceViewport;
    device->SetViewport(Viewport{static_cast<uint32_t>(std::max(v.x, 0)),
                                 static_cast<uint32_t>(std::max(v.y, 0)),
                                 static_cast<uint32_t>(std::max(v.width, 0)),
                                 static_cast<uint32_t>(std::max(v.height, 0)), v.minDepth, v.maxDepth});
    SetShadowsFlag(RaceShadowsAllowed(1));
    if (withCars) {
        PrepareVehicles(view, inputs);
    } else {
        TrailerTables& trailers = Trailers();
        for (int32_t i = 0; i < trailers.TrailerCount; ++i)
            trailers.Trailers[static_cast<size_t>(i)].Visible = 0;
        for (int32_t i = 0; i < kMaxCars; ++i) {
            Cars()[i].ViewCulled = -1;
            Cars()[i].QueuedForDraw = 0;
        }
    }
    float range = 0.0f;
    RenderWorld(view, inputs, true, &range);
    device->ResolveRenderTarget();
    SetShadowsFlag(false);
    CurrentRenderDevice->CommitState();
    glFinish();
    const double ms = Ms(start);
    PresentFrame();
    return ms;
}

int32_t CarsInView() {
    int32_t n = 0;
    for (int32_t i = 0; i < Cars().NumCars; ++i)
        n += Cars()[i].Active != 0 && Cars()[i].ViewCulled == 0 ? 1 : 0;
    return n;
}

class MeasureFrames final : public RaceRunObserver {
public:
    explicit MeasureFrames(benchmark::State& state) : state_(state) {}
    void AfterFrame(int32_t frame) override {
        if (frame != kReleasedFrame) return;
        // The view follows the last car of the grid (the one farthest back
        // along the cars' forward axis).
        const float* rot = Cars()[0].Rot;
        auto along = [&](int32_t i) {
            const float* p = Cars()[i].Pos;
            return p[0] * rot[2] + p[1] * rot[5] + p[2] * rot[8];
        };
        int32_t last = 0;
        for (int32_t i = 0; i < Cars().NumCars; ++i)
            if (along(i) < along(last)) last = i;
        RaceViews[0].followedCar = last;
        CurrentFrameTime().FrameTime = 0.04f;
        double worldMs = 0.0, worldCarsMs = 0.0;
        int32_t inView = 0;
        // Untimed: the programs and states the frame meets first (the
        // driver compiles them at their first draw).
        for (int32_t k = 0; k < 2; ++k) {
            RunRaceFrame();
            PresentFrame();
            TimeWorldPass(true);
            TimeWorldPass(false);
            CurrentFrameTime().FrameTime = 0.04f;
        }
        for (auto _ : state_) {
            RunRaceFrame();
            glFinish();
            state_.PauseTiming();
            inView = CarsInView();
            PresentFrame();
            worldCarsMs += TimeWorldPass(true);
            worldMs += TimeWorldPass(false);
            CurrentFrameTime().FrameTime = 0.04f;
            state_.ResumeTiming();
        }
        const double n = static_cast<double>(state_.iterations());
        state_.counters["world_ms"] = worldMs / n;
        state_.counters["world_cars_ms"] = worldCarsMs / n;
        state_.counters["cars_in_view"] = inView;
        measured = true;
    }
    bool measured = false;

private:
    benchmark::State& state_;
};

void BM_RaceFrame16CarsGl(benchmark::State& state) {
    MeasureFrames measure(state);
    test::GlRaceGraphics gl(640, 480);
    RaceRunOptions options = bench::PackRace(kFrameCars - 1, kReleasedFrame + 1, &measure);
    options.graphics = &gl;
    if (bench::RunPackRace(state, options) && !measure.measured)
        state.SkipWithError("the race ended before the measured frame");
}
BENCHMARK(BM_RaceFrame16CarsGl)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace bm::race_run
