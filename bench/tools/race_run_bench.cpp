// The simulation step of a loaded race of the data pack's Demo with 16 of the
// pack's cars (no traffic), once the cars are released, against the physics
// world's step of the same world alone: the race's own share of a step. Both
// sides step the same world from the same state, 0.04 s per step; the ratio
// is (step) / (physics step).
//
// And the headless race run's frames per second with the trace against
// without it (the same 300 frames of one car with the pilot; the load and
// unload of each run are not timed).

#include <benchmark/benchmark.h>

#include <memory>

#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "race/control/simulation_step.h"
#include "race/frame_time.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "tools/race_run/race_run.h"

namespace bm::race_run {
namespace {

constexpr int32_t kReleasedFrame = 120;  // the countdown is over

// Runs the benchmark's loop inside a loaded race, at a frame after the start.
class MeasureAt final : public RaceRunObserver {
public:
    MeasureAt(benchmark::State& state, bool physicsOnly) : state_(state), physicsOnly_(physicsOnly) {}
    void AfterFrame(int32_t frame) override {
        if (frame != kReleasedFrame) return;
        CurrentFrameTime().FrameTime = 0.04f;
        const SimulationStepInputs inputs;
        PhysicsWorld* world = RacePhysics.RacePhysicsWorld;
        for (auto _ : state_) {
            if (physicsOnly_) {
                world->Step(0.04f);
            } else {
                RunSimulationStep(inputs);
            }
        }
    }

private:
    benchmark::State& state_;
    bool physicsOnly_;
};

const std::string& PackFolder() {
    static test::TempDir dir;
    static const bool written = datapack::WriteDataPack(dir.path());
    (void)written;
    return dir.path();
}

void Step(benchmark::State& state, bool physicsOnly) {
    MeasureAt measure(state, physicsOnly);
    RaceRunOptions options;
    options.gameFolder = PackFolder();
    options.opponents = 15;
    options.frames = kReleasedFrame + 1;
    options.noTrace = true;
    options.observer = &measure;
    const RaceRunResult run = RunHeadlessRace(options);
    if (!run.loaded) state.SkipWithError(run.error.c_str());
}

void BM_SimulationStep16Cars(benchmark::State& state) {
    Step(state, false);
}
void BM_PhysicsStep16Cars(benchmark::State& state) {
    Step(state, true);
}
BENCHMARK(BM_SimulationStep16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_PhysicsStep16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// Times the frames of a run, not its load and unload.
class FramesOnly final : public RaceRunObserver {
public:
    FramesOnly(benchmark::State& state, int32_t frames) : state_(state), last_(frames - 1) {}
    void BeforeFrame(int32_t frame) override {
        if (frame == 0) state_.ResumeTiming();
    }
    void AfterFrame(int32_t frame) override {
        if (frame == last_) state_.PauseTiming();
    }

private:
    benchmark::State& state_;
    int32_t last_;
};

void RunFrames(benchmark::State& state, bool trace) {
    constexpr int32_t kFrames = 300;
    FramesOnly timing(state, kFrames);
    RaceRunOptions options;
    options.gameFolder = PackFolder();
    options.pilot = true;
    options.frames = kFrames;
    options.noTrace = !trace;
    options.observer = &timing;
    for (auto _ : state) {
        state.PauseTiming();
        const RaceRunResult run = RunHeadlessRace(options);
        if (!run.loaded) state.SkipWithError(run.error.c_str());
        benchmark::DoNotOptimize(run.trace.size());
        state.ResumeTiming();
    }
    state.counters["frames/s"] =
        benchmark::Counter(kFrames * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_HarnessWithTrace(benchmark::State& state) {
    RunFrames(state, true);
}
void BM_HarnessWithoutTrace(benchmark::State& state) {
    RunFrames(state, false);
}
BENCHMARK(BM_HarnessWithTrace)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_HarnessWithoutTrace)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace bm::race_run
