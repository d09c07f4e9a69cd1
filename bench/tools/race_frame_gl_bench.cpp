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
//
// The race frame pass by pass at 1280 x 720 (BM_RacePasses1280Gl; run it with
// LP_NUM_THREADS=4 for llvmpipe's four pixel threads): the same loaded race
// and view, each pass of the frame drawn alone between two glFinish calls in
// the frame's order (environment cube, shadow cascades, the world with its
// grass and no car, the same world with the cars, the effects, motion blur,
// exposure and bloom with the glare, the composite), then the same passes
// again with every pixel program replaced by a constant colour (the floor:
// the same draws, vertices, targets, depth tests and blending, only the
// pixel programs' work left out). "cars" is the world with the cars less the
// world without them. The benchmark's time is the whole frame (RunRaceFrame
// and glFinish); "sum_ms" and "floor_sum_ms" add up the passes. The argument chooses the
// detail settings: 0 the declared defaults of a fresh "Config.ini", 1 the
// software renderer's defaults, 2 every detail at its highest.
//
// The Town's frame with its traffic (BM_TownTrafficFrameGl/100, 640 x 480):
// the headless race of the pack's "Town" with room for 100 traffic cars, the
// train on its railway and the helicopter on its round, the track pilot
// driving the player's car round the blocks for 30 s while the spawning
// fills the streets around it; then, in the frame after, RunRaceFrame and
// glFinish timed (the simulation step with the traffic's driving, cars,
// physics and spawning, the traffic drawn with its lights, shadows and
// flares, the train and the helicopter) as above. BM_TownTrafficFrameGl/0
// is the same race and frame without traffic (the train and the helicopter
// still run): the reference the traffic's share is read against.
// "traffic_active" counts the traffic cars on the streets in the last timed
// frame.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/tools/pack_race.h"
#include "camera/render_view.h"
#include "control/race_frame.h"
#include "control/race_frame_context.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "control/race_traffic.h"
#include "control/race_views.h"
#include "gfx/gl/gl_backend.h"
#include "passes/car_pass.h"
#include "passes/cloud_pass.h"
#include "passes/exhaust_flame_pass.h"
#include "passes/flare_pass.h"
#include "passes/headlights_env_cube.h"
#include "passes/particle_pass.h"
#include "passes/shadow_cascades.h"
#include "passes/world_cars.h"
#include "passes/world_pass.h"
#include "platform/config.h"
#include "platform/ini_file.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "render/frame_constants.h"
#include "render/post_effects.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "tests/support/gl_race_graphics.h"
#include "tools/datapack/traffic_pack.h"
#include "tools/race_run/race_run.h"
#include "traffic/traffic_record.h"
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
    inputs.DynamicEnvironmentCube = CurrentRaceLoad().DynamicEnvironmentCube;
    inputs.Markers = RaceSceneMarkers(nullptr);
    static const WorldPassCars kCars(Cars());
    inputs.Cars = &kCars;
    return inputs;
}

void SetDeviceViewport(const RenderView& view) {
    const RenderView::DeviceViewport& v = view.deviceViewport;
    CurrentRenderDevice->SetViewport(
        Viewport{static_cast<uint32_t>(std::max(v.x, 0)), static_cast<uint32_t>(std::max(v.y, 0)),
                 static_cast<uint32_t>(std::max(v.width, 0)), static_cast<uint32_t>(std::max(v.height, 0)),
                 v.minDepth, v.maxDepth});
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
    Cars().ViewCar = view.followedCar;
    BindSceneTarget(view);
    SetDeviceViewport(view);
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

// Leaves every car and trailer out of the next world pass.
void HideVehicles() {
    TrailerTables& trailers = Trailers();
    for (int32_t i = 0; i < trailers.TrailerCount; ++i)
        trailers.Trailers[static_cast<size_t>(i)].Visible = 0;
    for (int32_t i = 0; i < kMaxCars; ++i) {
        Cars()[i].ViewCulled = -1;
        Cars()[i].QueuedForDraw = 0;
    }
}

// The passes of one race frame, timed one by one.
enum Pass { kEnvCube, kShadows, kWorld, kWorldCars, kEffects, kMotionBlur, kBloom, kComposite, kPassCount };
constexpr const char* kPassNames[kPassCount] = {"env_cube", "shadows",     "world", "world_cars",
                                                "effects",  "motion_blur", "bloom", "composite"};

struct PassTimes {
    double ms[kPassCount] = {};
};

// Runs `draw` between two glFinish calls; its milliseconds.
template <typename Draw>
double Timed(Draw&& draw) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    draw();
    CurrentRenderDevice->CommitState();
    glFinish();
    return Ms(start);
}

// The frame's passes of race view 0 in the frame's order, each timed alone;
// with `plain`, every pixel program replaced by a constant colour.
PassTimes TimePasses(bool plain) {
    RenderDevice* device = CurrentRenderDevice;
    UsePlainPixelPrograms(device->backend(), plain);
    RenderView& view = RaceViews[0];
    const WorldPassInputs inputs = FrameInputs();
    const RaceLoadState& load = CurrentRaceLoad();
    const FlameModels flames{load.Models[kModelFlame], load.Models[kModelFire]};
    PassTimes t;
    BeginFrame();
    Cars().ViewCar = view.followedCar;
    SetDeviceViewport(view);
    SetShadowsFlag(false);
    t.ms[kEnvCube] = Timed([&] {
        if (inputs.DynamicEnvironmentCube) RenderEnvironmentCube(inputs);
    });
    SetDeviceViewport(view);
    t.ms[kShadows] = Timed([&] { RenderShadowMaps(view, inputs, RaceVehicleView(view)); });
    SetShadowsFlag(true);
    float range = 0.0f;
    for (const Pass pass : {kWorld, kWorldCars}) {
        t.ms[pass] = Timed([&] {
            BindSceneTarget(view);
            SetDeviceViewport(view);
            if (pass == kWorldCars) {
                PrepareVehicles(view, inputs, RaceVehicleView(view));
            } else {
                HideVehicles();
            }
            RenderWorld(view, inputs, true, &range);
        });
    }
    t.ms[kEffects] = Timed([&] {
        DrawCarExhaustFlames(Cars(), view, inputs, flames, range);
        DrawClouds(view, range);
        DrawLightFlares(view, Cars());
        DrawParticles(view);
        device->ResolveRenderTarget();
    });
    SetShadowsFlag(false);
    device->SetRenderTarget(0, device->back_buffer());
    device->SetDepthSurface(device->default_depth_surface());
    SetDeviceViewport(view);
    const RenderView::DeviceViewport& v = view.deviceViewport;
    const IntRect rect{v.x, v.y, v.x + v.width, v.y + v.height};
    t.ms[kMotionBlur] = Timed([&] {
        if (Config.MotionBlurActive && view.BlurMode != 0) MotionBlurOf(rect, view);
    });
    t.ms[kBloom] = Timed([&] { ExposureAndBloomOf(0, view, CurrentFrameTime().FrameTime); });
    t.ms[kComposite] = Timed([&] { ComposeFinalImageOf(rect, 0, ScenarioPostEffectInputs(), view); });
    UsePlainPixelPrograms(device->backend(), false);
    PresentFrame();
    return t;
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
            RunRaceFrame(*session, RaceFrameContextOf(CurrentFrameTime().FrameTime));
            PresentFrame();
            TimeWorldPass(true);
            TimeWorldPass(false);
            CurrentFrameTime().FrameTime = 0.04f;
        }
        for (auto _ : state_) {
            RunRaceFrame(*session, RaceFrameContextOf(CurrentFrameTime().FrameTime));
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

// The detail settings of the argument (see the top of the file).
void ChooseDetail(int64_t detail) {
    ResetConfigForTesting();
    if (detail == 1) {
        static_cast<void>(ApplyRendererDefaults(Config, "llvmpipe (LLVM 15.0.6, 256 bits)", IniFile{}));
    } else if (detail == 2) {
        Config.EnvMode = 2;
        Config.ViewDistLevel = 0;
        Config.GrassDetail = 4;
        Config.ParticleDetail = 3;
        Config.MotionBlur = true;
        Config.MotionBlurActive = true;
        Config.ShadowMapSize = 4096;
    }
}

// Times the passes of the frame after the countdown (see the top of the
// file).
class MeasurePasses final : public RaceRunObserver {
public:
    // `chainLevel` 1 to 4 rebuilds the post chain at that level before the
    // measured frames; 0 keeps the race load's.
    explicit MeasurePasses(benchmark::State& state, int32_t chainLevel = 0)
        : state_(state), chainLevel_(chainLevel) {}
    void AfterFrame(int32_t frame) override {
        if (frame != kReleasedFrame) return;
        if (chainLevel_ != 0) CreatePostTargetChain(chainLevel_);
        CurrentFrameTime().FrameTime = 0.04f;
        // Untimed: the programs and states the passes meet first.
        for (int32_t k = 0; k < 2; ++k) {
            RunRaceFrame(*session, RaceFrameContextOf(CurrentFrameTime().FrameTime));
            PresentFrame();
            TimePasses(false);
            TimePasses(true);
            CurrentFrameTime().FrameTime = 0.04f;
        }
        PassTimes drawn, plain;
        for (auto _ : state_) {
            RunRaceFrame(*session, RaceFrameContextOf(CurrentFrameTime().FrameTime));
            glFinish();
            state_.PauseTiming();
            PresentFrame();
            const PassTimes a = TimePasses(false);
            const PassTimes b = TimePasses(true);
            for (int32_t p = 0; p < kPassCount; ++p) {
                drawn.ms[p] += a.ms[p];
                plain.ms[p] += b.ms[p];
            }
            CurrentFrameTime().FrameTime = 0.04f;
            state_.ResumeTiming();
        }
        const double n = static_cast<double>(state_.iterations());
        double sum = 0.0, floorSum = 0.0;
        for (int32_t p = 0; p < kPassCount; ++p) {
            // The cars alone: the world with them less the world without.
            const double a = p == kWorldCars ? drawn.ms[p] - drawn.ms[kWorld] : drawn.ms[p];
            const double b = p == kWorldCars ? plain.ms[p] - plain.ms[kWorld] : plain.ms[p];
            const std::string name = p == kWorldCars ? "cars" : kPassNames[p];
            state_.counters[name + "_ms"] = a / n;
            state_.counters[name + "_floor_ms"] = b / n;
            sum += a / n;
            floorSum += b / n;
        }
        state_.counters["sum_ms"] = sum;
        state_.counters["floor_sum_ms"] = floorSum;
        state_.counters["cars_in_view"] = CarsInView();
        measured = true;
    }
    bool measured = false;

private:
    benchmark::State& state_;
    int32_t chainLevel_;
};

void BM_RacePasses1280Gl(benchmark::State& state) {
    ChooseDetail(state.range(0));
    MeasurePasses measure(state);
    test::GlRaceGraphics gl(1280, 720);
    RaceRunOptions options = bench::PackRace(kFrameCars - 1, kReleasedFrame + 1, &measure);
    options.graphics = &gl;
    if (bench::RunPackRace(state, options) && !measure.measured)
        state.SkipWithError("the race ended before the measured frame");
    ResetConfigForTesting();
}
BENCHMARK(BM_RacePasses1280Gl)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// The same at the software renderer's defaults with the pixel programs'
// switches fixed in copies of the programs (1) or read at run time (0):
// llvmpipe runs both sides of a branch, so the headlight cone by day and the
// shadow lookups with shadows off cost their pixels unless fixed.
void BM_RacePassesSwitches1280Gl(benchmark::State& state) {
    ChooseDetail(1);
    MeasurePasses measure(state);
    test::GlRaceGraphics gl(1280, 720);
    gl.backendOptions.allowSwitchesInProgram = state.range(0) != 0;
    RaceRunOptions options = bench::PackRace(kFrameCars - 1, kReleasedFrame + 1, &measure);
    options.graphics = &gl;
    if (bench::RunPackRace(state, options) && !measure.measured)
        state.SkipWithError("the race ended before the measured frame");
    ResetConfigForTesting();
}
BENCHMARK(BM_RacePassesSwitches1280Gl)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// The same at the software renderer's defaults with the post chain (bloom
// levels, luminance chain, glare and lens ghosts) at the level of the
// argument: 1 the one-view size (512 x 384 at level 0), 2 half as wide, 4 half
// as wide and high (the software renderer's own).
void BM_RacePassesChain1280Gl(benchmark::State& state) {
    ChooseDetail(1);
    MeasurePasses measure(state, static_cast<int32_t>(state.range(0)));
    test::GlRaceGraphics gl(1280, 720);
    RaceRunOptions options = bench::PackRace(kFrameCars - 1, kReleasedFrame + 1, &measure);
    options.graphics = &gl;
    if (bench::RunPackRace(state, options) && !measure.measured)
        state.SkipWithError("the race ended before the measured frame");
    ResetConfigForTesting();
}
BENCHMARK(BM_RacePassesChain1280Gl)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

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

// The pack with room for 100 traffic cars in "Town", written at the first
// call.
constexpr int32_t kTownTrafficCars = 100;
const std::string& TownFolder() {
    static test::TempDir dir;
    static const bool written = [] {
        if (!datapack::WriteDataPack(dir.path())) return false;
        const datapack::PackFile list = datapack::TownStreetListFile(kTownTrafficCars);
        dir.Write(list.path, list.bytes);
        return true;
    }();
    (void)written;
    return dir.path();
}

// The frame the Town's frames are timed from: 30 s of the pilot's drive.
constexpr int32_t kTownFrame = 30 * 25;

int32_t ActiveTraffic() {
    TrafficRecord& traffic = RaceTraffic();
    int32_t n = 0;
    for (int32_t i = 0; i < traffic.ActiveTrafficCount; ++i)
        if (const TrafficCar* car = traffic.CarAt(i)) n += car->Active != 0 ? 1 : 0;
    return n;
}

class MeasureTownFrames final : public RaceRunObserver {
public:
    explicit MeasureTownFrames(benchmark::State& state) : state_(state) {}
    void AfterFrame(int32_t frame) override {
        if (frame != kTownFrame) return;
        CurrentFrameTime().FrameTime = 0.04f;
        for (auto _ : state_) {
            RunRaceFrame(*session, RaceFrameContextOf(CurrentFrameTime().FrameTime));
            glFinish();
            state_.PauseTiming();
            PresentFrame();
            CurrentFrameTime().FrameTime = 0.04f;
            state_.ResumeTiming();
        }
        state_.counters["traffic_active"] = ActiveTraffic();
        measured = true;
    }
    bool measured = false;

private:
    benchmark::State& state_;
};

void BM_TownTrafficFrameGl(benchmark::State& state) {
    MeasureTownFrames measure(state);
    test::GlRaceGraphics gl(640, 480);
    RaceRunOptions options;
    options.gameFolder = TownFolder();
    options.scenario = "Town";
    options.seed = 3;
    options.traffic = static_cast<int32_t>(state.range(0));
    options.pilot = true;
    options.pilotSpeed = 12.0f;
    options.frames = kTownFrame + 1;
    options.noTrace = true;
    options.observer = &measure;
    options.graphics = &gl;
    if (bench::RunPackRace(state, options) && !measure.measured)
        state.SkipWithError("the race ended before the measured frame");
}
BENCHMARK(BM_TownTrafficFrameGl)
    ->Arg(0)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace bm::race_run
