// The scenario world against plain baselines measured in the same run:
//  - LoadScenario of the data pack's scenario (recording backend, no GPU),
//    per step, against reading the same files into memory through the same
//    reader (bench/world/objects_bench.cpp measures the whole world's part
//    of a race load);
//  - FindNearestLightDummy with 2,000 lights in the nine cells around the
//    point, against a plain loop that makes the same choice over all of them;
//  - LoadLightParams of a file with all 62 records against reading the file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/cube_maps.h"
#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "platform/clock.h"
#include "platform/input_file.h"
#include "platform/paths.h"
#include "race/race_info.h"
#include "tests/support/file_check_roads.h"
#include "tests/support/scenario_writers.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "world/light_params.h"
#include "world/race_environment.h"
#include "world/scenario.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace bm {
namespace {

// The data pack in a temporary folder that is the current folder, with a
// lighting file of every parameter, and a render device on the recording
// backend.
struct Pack {
    test::TempDir dir;
    RenderDevice* device = nullptr;

    Pack() {
        if (!datapack::WriteDataPack(dir.path())) std::abort();
        std::vector<test::PrcRecord> all;
        for (const LightParam& param : LightParams.params)
            all.push_back(test::PrcRecord::Float(param.name, 1.0f));
        dir.Write("Scenarios/Demo/V1/Demo_05.prc", test::WritePrc(all));
        std::filesystem::current_path(dir.path());
        InvalidatePathCache();
        device = RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
        static_cast<RecordingBackend*>(device->backend())->set_recording(false);
        CurrentRenderDevice = device;
        std::strcpy(RaceInfo.ScenarioName, "Demo");
        RaceInfo.ScenarioVariant = 1;
    }
};

Pack& SharedPack() {
    static Pack pack;
    return pack;
}

// Seconds spent in each step, summed over the runs.
class StepClock final : public StepObserver {
public:
    void OnStep(const char* name, bool) override {
        Close();
        current_ = name;
        since_ = PreciseSeconds();
    }
    void Close() {
        if (current_ != nullptr) seconds[current_] += PreciseSeconds() - since_;
        current_ = nullptr;
    }
    std::map<std::string, double> seconds;

private:
    const char* current_ = nullptr;
    double since_ = 0.0;
};

void BM_LoadScenario(benchmark::State& state) {
    SharedPack();
    test::FileCheckRoads roads;
    StepClock steps;
    for (auto _ : state) {
        if (!LoadScenario("Demo", 0, roads, &steps)) state.SkipWithError("load failed");
        steps.Close();
        state.PauseTiming();
        UnloadScenario(false, roads);
        roads.calls.clear();
        state.ResumeTiming();
    }
    for (const auto& [name, seconds] : steps.seconds) {
        if (seconds * 1e6 / static_cast<double>(state.iterations()) >= 0.05)
            state.counters[name + "_us"] = seconds * 1e6 / static_cast<double>(state.iterations());
    }
    ReleaseColorMasks();
    ReleaseCrossCubeMap();
}
BENCHMARK(BM_LoadScenario)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Baseline: every file the load opens, read whole into memory: the files of
// the day variant but the scripts' ".dyn" files and the lighting sets other
// than 00.
void BM_ReadScenarioFiles(benchmark::State& state) {
    SharedPack();
    std::vector<std::string> paths;
    for (const datapack::PackFile& file : datapack::BuildDataPack()) {
        if (file.path.rfind("Scenarios/Demo/V1/", 0) != 0 || file.path.find("/Dyn/") != std::string::npos)
            continue;
        if (file.path.find(".prc") != std::string::npos && file.path.find("_00.prc") == std::string::npos)
            continue;
        paths.push_back(file.path);
    }
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            InputFile* file = OpenInputFile(path);
            if (file == nullptr) continue;
            bytes.resize(file->size);
            benchmark::DoNotOptimize(ReadInputFile(file, bytes.data(), file->size));
            CloseInputFile(file);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}
BENCHMARK(BM_ReadScenarioFiles)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// 2,000 lights spread over a 3 x 3 grid; the point at (512, 50, 512) reaches
// all nine cells. Installed into the scenario tables at every benchmark's
// start (the load benchmark's unload empties them).
struct Lights {
    std::vector<DummyNode> all;
    std::vector<TerrainQuad> quads;
    Lights() {
        quads.assign(9, TerrainQuad{});
        uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int cell = 0; cell < 9; ++cell) {
            TerrainQuad& quad = quads[static_cast<size_t>(cell)];
            quad.firstDummy = static_cast<uint16_t>(all.size());
            const int count = cell < 2 ? 223 : 222;  // 2,000 in all
            for (int i = 0; i < count; ++i) {
                DummyNode d;
                d.kind = i % 10 == 0 ? kDummyKindEmitter : kDummyKindLight;
                d.colour = 0xFF000000u | static_cast<uint32_t>(all.size());
                d.worldPosition[0] = (static_cast<float>(cell % 3) - 1.0f + next()) * 1024.0f;
                d.worldPosition[1] = next() * 200.0f - 20.0f;
                d.worldPosition[2] = (static_cast<float>(cell / 3) - 1.0f + next()) * 1024.0f;
                all.push_back(d);
            }
            quad.dummyCount = static_cast<uint16_t>(count);
        }
    }
};

const Lights& InstallLights() {
    static Lights lights;
    Scenario.GX = 3;
    Scenario.GZ = 3;
    Scenario.Quads = lights.quads;
    Scenario.Dummies = lights.all;
    return lights;
}

void BM_FindNearestLightDummy(benchmark::State& state) {
    const Lights& lights = InstallLights();
    LightDummyHit hit;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindNearestLightDummy(512.0f, 50.0f, 512.0f, &hit));
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lights.all.size()));
}
BENCHMARK(BM_FindNearestLightDummy)->Repetitions(5)->ReportAggregatesOnly(true);

// Baseline: the same choice in one plain loop over the same lights.
void BM_PlainNearestLightLoop(benchmark::State& state) {
    const Lights& lights = InstallLights();
    const float x = 512.0f, y = 50.0f, z = 512.0f;
    for (auto _ : state) {
        const DummyNode* best = nullptr;
        float bestDistance = INFINITY;
        float delta[3] = {};
        for (const DummyNode& d : lights.all) {
            if (d.kind != kDummyKindLight) continue;
            const float dy = d.worldPosition[1] - y;
            if (dy < -10.0f) continue;
            const float dx = d.worldPosition[0] - x;
            const float dz = d.worldPosition[2] - z;
            float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (dy < 0.0f) dist *= 1.0f - dy * 0.1f;
            if (dist < bestDistance) {
                bestDistance = dist;
                best = &d;
                delta[0] = dx;
                delta[1] = dy;
                delta[2] = dz;
            }
        }
        benchmark::DoNotOptimize(best);
        benchmark::DoNotOptimize(delta);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lights.all.size()));
}
BENCHMARK(BM_PlainNearestLightLoop)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoadLightParams(benchmark::State& state) {
    SharedPack();
    std::strcpy(Scenario.ScenarioName, "Demo");
    Scenario.ScenarioVariant = 1;
    for (auto _ : state) {
        if (!LoadLightParams(5)) state.SkipWithError("no file");
    }
}
BENCHMARK(BM_LoadLightParams)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Baseline: the same file read into memory.
void BM_ReadLightParamsFile(benchmark::State& state) {
    SharedPack();
    uint8_t bytes[62 * 36];
    for (auto _ : state) {
        InputFile* file = OpenInputFile("Scenarios\\Demo\\V1\\Demo_05.prc");
        if (file == nullptr) state.SkipWithError("no file");
        benchmark::DoNotOptimize(ReadInputFile(file, bytes, sizeof bytes));
        CloseInputFile(file);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadLightParamsFile)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bm
