// The simulation step of a loaded race of the data pack's Demo with 16 of the
// pack's cars (no traffic), once the cars are released, against the physics
// world's step inside the very same steps: the race's own share of a step.
// Each iteration runs one RunSimulationStep of 0.04 s; the step's observer
// reads the clock where its world phase begins and ends, so both sides see
// the same world in the same state (the world phase is the physics step
// with the named objects' update and the script timers around it; the pack's
// Demo has one named object, a crate, and no script). The counters are processor
// times of the thread per step; the ratio is (step) / (world phase).
//
// A physics step timed on its own loop would not step the same state: the
// cars' control, drivetrain and wheel updates of the race step would be
// missing from the second iteration on.
//
// The computer drivers of 16 computer-driven pack cars against the physics
// step of the same steps: the step's control pass (every car's driver frame,
// after the control update of its computer-driven form) against its world
// phase, per car. Once with the track-race driver (race mode 1) and once
// with every car cruising on the road network (free ride, the module driver
// planning its path every frame).
//
// And the headless race run's frames per second with the trace against
// without it (the same 300 frames of one car with the pilot; the load and
// unload of each run are not timed).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>

#include "bench/tools/pack_race.h"
#include "control/race_frame_context.h"
#include "control/race_session.h"
#include "control/simulation_step.h"
#include "drivers/ki_driver.h"
#include "race/frame_time.h"
#include "roads/road_state.h"
#include "tools/race_run/race_run.h"
#include "vehicles/car.h"

namespace bm::race_run {
namespace {

using bench::kReleasedFrame;
constexpr int32_t kWorldPhase = 5;    // the step's phase of the physics step
constexpr int32_t kControlPhase = 2;  // the step's phase of the cars' control and drivers

// The processor time of the calling thread, in seconds (a busy machine
// stretches wall times, not this).
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Sums the time of the step's world phase.
class WorldPhaseTimer final : public SimulationStepObserver {
public:
    void OnPhase(int32_t phase) override {
        if (phase == kWorldPhase) {
            begin_ = ThreadSeconds();
        } else if (phase == kWorldPhase + 1) {
            seconds += ThreadSeconds() - begin_;
        }
    }
    double seconds = 0.0;

private:
    double begin_ = 0.0;
};

// Runs the benchmark's loop inside a loaded race, at a frame after the start.
class MeasureAt final : public RaceRunObserver {
public:
    explicit MeasureAt(benchmark::State& state) : state_(state) {}
    void AfterFrame(int32_t frame) override {
        if (frame != kReleasedFrame) return;
        CurrentFrameTime().FrameTime = 0.04f;
        const SimulationStepInputs inputs;
        WorldPhaseTimer world;
        SetSimulationStepObserver(&world);
        double stepSeconds = 0.0;
        for (auto _ : state_) {
            const double begin = ThreadSeconds();
            RunSimulationStep(*session, RaceFrameContextOf(CurrentFrameTime().FrameTime), inputs);
            stepSeconds += ThreadSeconds() - begin;
        }
        SetSimulationStepObserver(nullptr);
        const double n = static_cast<double>(state_.iterations());
        state_.counters["step_us"] = stepSeconds / n * 1e6;
        state_.counters["physics_us"] = world.seconds / n * 1e6;
        state_.counters["ratio"] = world.seconds > 0.0 ? stepSeconds / world.seconds : 0.0;
    }

private:
    benchmark::State& state_;
};

void BM_SimulationStep16Cars(benchmark::State& state) {
    MeasureAt measure(state);
    bench::RunPackRace(state, bench::PackRace(15, kReleasedFrame + 1, &measure));
}
BENCHMARK(BM_SimulationStep16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// Sums the time of the step's control pass and of its world phase.
class DriverPhaseTimer final : public SimulationStepObserver {
public:
    void OnPhase(int32_t phase) override {
        const double now = ThreadSeconds();
        if (phase == kControlPhase + 1) control += now - begin_;
        if (phase == kWorldPhase + 1) world += now - begin_;
        begin_ = now;
    }
    double control = 0.0;
    double world = 0.0;

private:
    double begin_ = 0.0;
};

// Gives every car the module "Cruising" at a frame (cruise), and runs the
// benchmark's loop some frames later.
class MeasureDrivers final : public RaceRunObserver {
public:
    MeasureDrivers(benchmark::State& state, bool cruise) : state_(state), cruise_(cruise) {}
    void BeforeFrame(int32_t frame) override {
        if (!cruise_ || frame != kReleasedFrame) return;
        CarArray& cars = Cars();
        for (int32_t i = 0; i < cars.NumCars; ++i)
            SetKiModule(Roads(), cars, cars[i], "Cruising", {});
    }
    void AfterFrame(int32_t frame) override {
        if (frame != kMeasuredFrame) return;
        CurrentFrameTime().FrameTime = 0.04f;
        const SimulationStepInputs inputs;
        DriverPhaseTimer timer;
        SetSimulationStepObserver(&timer);
        for (auto _ : state_)
            RunSimulationStep(*session, RaceFrameContextOf(CurrentFrameTime().FrameTime), inputs);
        SetSimulationStepObserver(nullptr);
        const double steps = static_cast<double>(state_.iterations());
        const double carsPerStep = static_cast<double>(std::max(Cars().NumCars, 1));
        state_.counters["driver_us_per_car"] = timer.control / steps / carsPerStep * 1e6;
        state_.counters["physics_us_per_car"] = timer.world / steps / carsPerStep * 1e6;
        state_.counters["ratio"] = timer.world > 0.0 ? timer.control / timer.world : 0.0;
    }
    static constexpr int32_t kMeasuredFrame = kReleasedFrame + 50;

private:
    benchmark::State& state_;
    bool cruise_;
};

void RunDrivers(benchmark::State& state, bool cruise) {
    MeasureDrivers measure(state, cruise);
    RaceRunOptions options = bench::PackRace(15, MeasureDrivers::kMeasuredFrame + 1, &measure);
    options.computer = true;
    options.mode = cruise ? 6 : 1;
    bench::RunPackRace(state, options);
}
void BM_TrackRaceDrivers16Cars(benchmark::State& state) {
    RunDrivers(state, false);
}
void BM_CruisingDrivers16Cars(benchmark::State& state) {
    RunDrivers(state, true);
}
BENCHMARK(BM_TrackRaceDrivers16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_CruisingDrivers16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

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
    RaceRunOptions options = bench::PackRace(0, kFrames, &timing);
    options.pilot = true;
    options.noTrace = !trace;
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
