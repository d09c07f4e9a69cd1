// The race load of the data pack's "Demo" (recording backend, sound off, two
// cars whose load does nothing yet, the minimum wait off) against the
// scenario load alone with the same road loader, and a car swap of one car
// against the full load. The unloads are not timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "platform/paths.h"
#include "race/control/race_load.h"
#include "race/race_loader.h"
#include "roads/road_state.h"
#include "roads/scenario_roads.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "world/obj_values.h"
#include "world/scenario.h"
#include "world/scenario_loader.h"

namespace bm {
namespace {

class NoWaitClock final : public LoaderClock {
public:
    uint32_t NowMs() override { return 0; }
    void SleepMs(uint32_t) override {}
};

class NoCars final : public RaceCarSteps {
public:
    bool LoadCar(int32_t, const CarSetup&) override { return true; }
};

struct Fixture {
    test::TempDir dir;
    RenderDevice* device = nullptr;
    NoWaitClock clock;
    NoCars cars;

    Fixture() {
        if (!datapack::WriteDataPack(dir.path())) std::abort();
        std::filesystem::current_path(dir.path());
        InvalidatePathCache();
        device = RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
        static_cast<RecordingBackend*>(device->backend())->set_recording(false);
        CurrentRenderDevice = device;
        ObjValues.loaded = true;  // the scripts of "stdstuff" run once per process, not per load
        RaceLoadLinks links;
        links.Clock = &clock;
        links.CarSteps = &cars;
        SetRaceLoadLinks(links);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void SetUpRace() {
    Shared();
    UnloadRace(false);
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
        LoadRaceNow(false);
        if (RaceReady.load() == 0) state.SkipWithError("load failed");
        state.PauseTiming();
        UnloadRace(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullRaceLoad)->Unit(benchmark::kMicrosecond);

void BM_LoadScenarioAlone(benchmark::State& state) {
    SetUpRace();
    ScenarioRoads roads(Roads());
    for (auto _ : state) {
        if (!LoadScenario("Demo", 0, roads)) state.SkipWithError("load failed");
        state.PauseTiming();
        UnloadScenario(false, roads);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadScenarioAlone)->Unit(benchmark::kMicrosecond);

void BM_CarSwapOfOneCar(benchmark::State& state) {
    SetUpRace();
    LoadRaceNow(false);
    int32_t colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PrevRaceInfo = RaceInfo;
        RaceInfo.Cars[1].Colour = ++colour;
        state.ResumeTiming();
        LoadRaceNow(true);
    }
    UnloadRace(false);
}
BENCHMARK(BM_CarSwapOfOneCar)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bm
