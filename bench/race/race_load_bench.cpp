// The race load of the data pack's "Demo" with its two cars (recording
// backend, sound off, the minimum wait off) against its floor, the scenario
// load with the same road loader and the two cars' Car::Load alone, a car
// swap of one car and the synchronous restart (ReloadRace) against the full
// load, and the manoeuvres of the player's car against a whole simulation
// step of the loaded race. The unloads are not timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "control/manoeuvres.h"
#include "control/menu_over_race.h"
#include "control/race_frame_context.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "control/simulation_step.h"
#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "platform/paths.h"
#include "platform/text/text_database.h"
#include "race/frame_time.h"
#include "race/race_loader.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "roads/scenario_roads.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "vehicles/car.h"
#include "world/obj_values.h"
#include "world/scenario.h"
#include "world/scenario_loader.h"

namespace bm {
namespace {

struct Fixture {
    test::TempDir dir;
    RenderDevice* device = nullptr;
    test::ManualClock clock;  // its sleeps only move its time
    TextDatabase database;
    RaceSession session;  // the clock and the database above

    Fixture() {
        if (!datapack::WriteDataPack(dir.path())) std::abort();
        std::filesystem::current_path(dir.path());
        InvalidatePathCache();
        device = RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
        static_cast<RecordingBackend*>(device->backend())->set_recording(false);
        CurrentRenderDevice = device;
        ObjValues.loaded = true;  // the scripts of "stdstuff" run once per process, not per load
        if (!database.Load("FrontEnd2\\FrontEnd.ds")) std::abort();
        session.LoadClock = &clock;
        session.Database = &database;
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void SetUpRace() {
    Shared();
    UnloadRace(Shared().session, false);
    ClearRaceInfo(RaceInfo);
    std::strcpy(RaceInfo.ScenarioName, "Demo");
    RaceInfo.ScenarioVariant = 1;
    RaceInfo.CarCount = 2;
    RaceInfo.RaceMode = kModeSingleRace;
    for (int32_t i = 0; i < 2; ++i) {
        RaceInfo.Cars[i].CarId = i + 1;
        RaceInfo.Cars[i].GridPos = static_cast<int16_t>(i + 1);
    }
    RaceInfoAtStart = RaceInfo;
}

void BM_FullRaceLoad(benchmark::State& state) {
    SetUpRace();
    for (auto _ : state) {
        LoadRaceNow(Shared().session, false);
        if (RaceReady.load() == 0) state.SkipWithError("load failed");
        state.PauseTiming();
        UnloadRace(Shared().session, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullRaceLoad)->Unit(benchmark::kMicrosecond);

// The floor: the scenario and the two cars loaded plainly (no physics world,
// no race models, sounds or race start).
void BM_LoadScenarioAndCarsAlone(benchmark::State& state) {
    SetUpRace();
    ScenarioRoads roads(Roads());
    CarLoadContext context;
    context.Database = &Shared().database;
    context.Race = &RaceInfo;
    for (auto _ : state) {
        if (!LoadScenario("Demo", 0, roads)) state.SkipWithError("load failed");
        for (int32_t i = 0; i < 2; ++i)
            if (!Cars()[i].Load(i, RaceInfo.Cars[i], context)) state.SkipWithError("car load failed");
        state.PauseTiming();
        for (int32_t i = 0; i < 2; ++i)
            Cars()[i].FreeAssets();
        UnloadScenario(false, roads);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadScenarioAndCarsAlone)->Unit(benchmark::kMicrosecond);

void BM_CarSwapOfOneCar(benchmark::State& state) {
    SetUpRace();
    LoadRaceNow(Shared().session, false);
    int32_t colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PrevRaceInfo = RaceInfo;
        RaceInfo.Cars[1].Colour = ++colour;
        state.ResumeTiming();
        LoadRaceNow(Shared().session, true);
    }
    UnloadRace(Shared().session, false);
}
BENCHMARK(BM_CarSwapOfOneCar)->Unit(benchmark::kMicrosecond);

void BM_ReloadRace(benchmark::State& state) {
    SetUpRace();
    LoadRaceNow(Shared().session, false);
    for (auto _ : state) {
        ReloadRace(Shared().session);
        if (RaceReady.load() == 0) state.SkipWithError("reload lost the race");
    }
    UnloadRace(Shared().session, false);
}
BENCHMARK(BM_ReloadRace)->Unit(benchmark::kMicrosecond);

// The player's car in a slide at 20 m/s on its first lap with scoring on.
void PrepareManoeuvres() {
    SetUpRace();
    LoadRaceNow(Shared().session, false);
    CurrentFrameTime().FrameTime = 0.04f;
    CurrentRaceState().ScoringEnabled = 1;
    Car& car = Cars()[0];
    car.Lap = 1;
    car.Speed = 20.0f;
    car.Vel[0] = 10.0f;
    car.Vel[2] = 17.3f;
    car.AccelLat = -10.0f;
}

void BM_UpdateManoeuvresOfThePlayerCar(benchmark::State& state) {
    PrepareManoeuvres();
    const ManoeuvreLinks links;
    for (auto _ : state) {
        UpdateManoeuvres(Cars()[0], links);
        benchmark::DoNotOptimize(Cars()[0].SlideValue);
    }
    UnloadRace(Shared().session, false);
}
BENCHMARK(BM_UpdateManoeuvresOfThePlayerCar);

// The floor it is held against: one simulation step of the race (the
// player's car and its opponent, the physics step, every pass).
void BM_SimulationStepOfTheRace(benchmark::State& state) {
    PrepareManoeuvres();
    const SimulationStepInputs inputs;
    for (auto _ : state)
        RunSimulationStep(Shared().session, RaceFrameContextOf(CurrentFrameTime().FrameTime), inputs);
    UnloadRace(Shared().session, false);
}
BENCHMARK(BM_SimulationStepOfTheRace);

}  // namespace
}  // namespace bm
