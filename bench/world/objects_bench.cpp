// The scenario's objects against plain baselines measured in the same run
// (recording backend, no GPU):
//  - the world's part of a full race load (LoadScenario, the debris set, the
//    bounds of the placements, the named objects and the script's dynamic
//    objects) of the data pack's scenario and of a synthetic large one (300
//    object definitions, 3,000 placements, 500 textures, 100 path objects),
//    per step, against reading every file the load reads into memory
//    through the same reader;
//  - UpdateNamedObjs with 200 moving objects against evaluating the same
//    position profiles directly in a plain loop (from each move's start and
//    target, and with the directions worked out beforehand);
//  - UpdatePathObjects with 100 objects against a plain loop of the same
//    SamplePathSpeed and SamplePathPosition calls;
//  - AddDynamicObjects of 10,000 records against reading the file.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/recording_folder.h"
#include "camera/render_view.h"
#include "gfx/cube_maps.h"
#include "physics/rigid_body.h"
#include "platform/byte_source.h"
#include "platform/clock.h"
#include "platform/input_file.h"
#include "platform/paths.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/replay_state.h"
#include "tests/support/file_check_roads.h"
#include "tests/support/model_writers.h"
#include "tests/support/object_writers.h"
#include "tests/support/scenario_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terrain_writers.h"
#include "tests/support/texture_writers.h"
#include "tools/datapack/data_pack.h"
#include "world/debris_set.h"
#include "world/dynamic_objects.h"
#include "world/named_objects.h"
#include "world/path_objects.h"
#include "world/scenario.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace bm {
namespace {

constexpr int kLargeDefinitions = 300;
constexpr int kLargePlacements = 3000;
constexpr int kLargeTextures = 500;
constexpr int kLargePathObjects = 100;
constexpr int kLargeDynamicObjects = 300;
constexpr int kLargeDynamicTypes = 10;
constexpr int kNamedObjects = 200;
constexpr int kPathObjects = 100;
constexpr int kDynamicRecords = 10000;

// The files of the pack's day variant that a load reads (the scripts of
// "stdstuff" are read once per process, the ".dyn" file by the script).
std::vector<std::string> PackFilesRead() {
    std::vector<std::string> paths;
    for (const datapack::PackFile& file : datapack::BuildDataPack()) {
        if (file.path.rfind("Scenarios/Demo/V1/", 0) != 0) continue;
        if (file.path.find("/Dyn/") != std::string::npos) continue;
        if (file.path.find("_00.prc") == std::string::npos && file.path.find(".prc") != std::string::npos)
            continue;
        paths.push_back(file.path);
    }
    paths.push_back("stdstuff/truemmer.mox");
    paths.push_back("stdstuff/truemmer.MTL");
    paths.push_back("stdstuff/Textures/Splitter.PTX");
    paths.push_back("Scenarios/Demo/V1/Dyn/Baustelle.dyn");
    return paths;
}

// The large scenario "Gross": the small terrain with 300 definitions (each
// a box model of two materials; 500 textures in all), 3,000 placements, a
// collision list naming a third of them, 100 path objects and the script's
// ".dyn" file of 300 objects of ten of the definitions (the race load adds
// "Baustelle", as the pack's Demo has it). Returns the files a load reads.
std::vector<std::string> WriteLargeScenario(const test::TempDir& dir) {
    std::vector<std::string> paths;
    auto write = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
        dir.Write(path, bytes);
        paths.push_back(path);
    };
    const std::string base = "Scenarios/Gross/V1/";
    write(base + "Gross.lvl", test::WriteLevelFile(test::LevelFileData{}));
    test::SmallTerrain terrain = test::MakeSmallTerrain();
    terrain.qad.objectDefs.clear();
    terrain.qad.sceneObjects.clear();
    terrain.qad.namedObjects.clear();
    terrain.qad.namePool.clear();
    std::string colliList;
    for (int d = 0; d < kLargeDefinitions; ++d) {
        test::QadObjectDef def;
        def.name = "Objekt" + std::to_string(d);
        def.kind = d % 3 == 0 ? 11 : 0;
        def.classPlusOne = static_cast<int16_t>(d % 4);
        terrain.qad.objectDefs.push_back(def);
        if (d % 3 == 0) colliList += def.name + "\r\n";
        test::MoxData mox;
        const float low[3] = {-5, 0, -5}, high[3] = {5, 10, 5};
        mox.AddBox(low, high, 0);
        const float roofLow[3] = {-6, 10, -6}, roofHigh[3] = {6, 12, 6};
        mox.AddBox(roofLow, roofHigh, 1);
        mox.materialIds = {1, 2};
        write(base + "Objects/" + def.name + ".mox", test::WriteMox(mox));
        const std::string first = "Wand" + std::to_string(d);
        const std::string second = "Dach" + std::to_string(d % (kLargeTextures - kLargeDefinitions));
        const std::string mtl = test::MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name " + first + ".tga", "#2",
                                               "MatClass 0 1 0 0", "Tex1Name " + second + ".tga"});
        write(base + "Objects/" + def.name + ".MTL", std::vector<uint8_t>(mtl.begin(), mtl.end()));
    }
    const std::vector<uint8_t> texture = test::MakePtx(32, false, 16, 16, 1);
    for (int t = 0; t < kLargeTextures; ++t) {
        const std::string name = t < kLargeDefinitions ? "Wand" + std::to_string(t)
                                                       : "Dach" + std::to_string(t - kLargeDefinitions);
        write(base + "Objects/Textures/" + name + ".PTX", texture);
    }
    for (int p = 0; p < kLargePlacements; ++p) {
        test::QadSceneObject o;
        o.objectDef = static_cast<int16_t>(p % kLargeDefinitions);
        o.position[0] = static_cast<float>(p % 60) * 30.0f - 900.0f;
        o.position[2] = static_cast<float>(p / 60) * 30.0f - 750.0f;
        o.orientation[1] = std::sin(0.1f * static_cast<float>(p));
        o.orientation[3] = std::cos(0.1f * static_cast<float>(p));
        terrain.qad.sceneObjects.push_back(o);
    }
    write(base + "Gross.geo", test::WriteGeo(terrain.geo));
    write(base + "Gross.qad", test::WriteQad(terrain.qad));
    for (const char* name : {"Asphalt", "Wiese", "Leitplanke_2"})
        write(base + "Textures/" + name + ".PTX", texture);
    write(base + "Colli/ColliList", std::vector<uint8_t>(colliList.begin(), colliList.end()));
    test::SniData sni;
    for (int i = 0; i < kLargePathObjects; ++i)
        test::AddSquarePath(sni, static_cast<float>(i) * 10.0f, 0, 50, 40, 30, static_cast<int16_t>(i % 50),
                            static_cast<int16_t>(i % 5));
    write(base + "Gross.sni", test::WriteSni(sni));
    test::DynData dyn;
    for (int t = 0; t < kLargeDynamicTypes; ++t)
        dyn.typeNames.push_back("Objekt" + std::to_string(t));
    for (int i = 0; i < kLargeDynamicObjects; ++i) {
        const float x = static_cast<float>(i % 30) * 60.0f - 885.0f;
        const float z = static_cast<float>(i / 30) * 150.0f - 735.0f;
        dyn.records.push_back(
            {static_cast<int16_t>(i % kLargeDynamicTypes), {x, 0.0f, z}, {0, 0, 0, 1}, 1.0f});
    }
    write(base + "Dyn/Baustelle.dyn", test::WriteDyn(dyn));
    write(base + "Tracks/Roads.net", {'n', 'e', 't'});
    write(base + "Tracks/Gross_00.tob", {'t', 'o', 'b'});
    write(base + "Tracks/Gross_00.trk", {'t', 'r', 'k'});
    return paths;
}

// The data pack and the large scenario in a temporary folder that is the
// current folder, and a render device on the recording backend.
struct Fixture {
    bench::RecordingFolder folder;
    const test::TempDir& dir = folder.dir;
    std::vector<std::string> packFiles;
    std::vector<std::string> largeFiles;

    Fixture() {
        if (!datapack::WriteDataPack(dir.path())) std::abort();
        packFiles = PackFilesRead();
        largeFiles = WriteLargeScenario(dir);
        folder.Use();
        RaceInfo.ScenarioVariant = 1;
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Every benchmark sets up the world it needs at its start (repetitions may
// interleave): the last one's scenario is unloaded first.
test::FileCheckRoads& Roads() {
    static test::FileCheckRoads roads;
    return roads;
}

void UnloadWorld() {
    Shared();
    UnloadScenario(false, Roads());
    Roads().calls.clear();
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
    void Mark(const char* name) { OnStep(name, true); }
    std::map<std::string, double> seconds;

private:
    const char* current_ = nullptr;
    double since_ = 0.0;
};

// The world's part of a full race load, its later steps timed as steps of
// their own. Returns what failed, nullptr when everything loaded.
const char* LoadRaceWorld(const char* name, test::FileCheckRoads& roads, StepClock& steps, int32_t* debris) {
    if (!LoadScenario(name, 0, roads, &steps)) return "LoadScenario failed";
    steps.Mark("LoadDebrisModel");
    *debris = LoadDebrisModel();
    steps.Mark("SceneObjectBounds");
    ClearDynamicObjects();
    for (SceneObject& object : Scenario.SceneObjects)
        UpdateSceneObjectBounds(object);
    steps.Mark("ResetNamedObjs");
    for (size_t i = 0; i < Scenario.NamedObjects.size(); ++i)
        ResetNamedObj(static_cast<int32_t>(i));
    steps.Mark("AddObjects");
    const bool added = AddObjects("Baustelle");
    steps.Close();
    return added ? nullptr : "AddObjects failed";
}

void RunFullLoad(benchmark::State& state, const char* name) {
    UnloadWorld();
    test::FileCheckRoads& roads = Roads();
    StepClock steps;
    for (auto _ : state) {
        int32_t debris = -1;
        if (const char* failure = LoadRaceWorld(name, roads, steps, &debris)) {
            // The timer may not be paused after an error.
            state.SkipWithError(failure);
            FreeDebrisModel(debris);
            UnloadScenario(false, roads);
            break;
        }
        state.PauseTiming();
        FreeDebrisModel(debris);
        UnloadScenario(false, roads);
        roads.calls.clear();
        state.ResumeTiming();
    }
    for (const auto& [step, seconds] : steps.seconds) {
        const double us = seconds * 1e6 / static_cast<double>(state.iterations());
        if (us >= 0.5) state.counters[step + "_us"] = us;
    }
    ReleaseColorMasks();
    ReleaseCrossCubeMap();
}

void ReadAll(benchmark::State& state, const std::vector<std::string>& paths) {
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            InputFile* file = OpenInputFile(path);
            if (file == nullptr) {
                state.SkipWithError(("missing " + path).c_str());
                break;
            }
            bytes.resize(file->size);
            benchmark::DoNotOptimize(ReadInputFile(file, bytes.data(), file->size));
            CloseInputFile(file);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}

void BM_FullLoadPack(benchmark::State& state) {
    RunFullLoad(state, "Demo");
}
BENCHMARK(BM_FullLoadPack)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadPackFiles(benchmark::State& state) {
    ReadAll(state, Shared().packFiles);
}
BENCHMARK(BM_ReadPackFiles)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FullLoadLarge(benchmark::State& state) {
    RunFullLoad(state, "Gross");
}
BENCHMARK(BM_FullLoadLarge)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadLargeFiles(benchmark::State& state) {
    ReadAll(state, Shared().largeFiles);
}
BENCHMARK(BM_ReadLargeFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- Named objects -------------------------------------------------------------------

// 200 named scene objects, each in a long position move from rest along
// its own direction (they never arrive within the benchmark).
void InstallNamedObjects() {
    UnloadWorld();
    {
        CurrentReplayState() = ReplayState{};
        CurrentFrameTime().FrameTime = 1.0f / 60.0f;
        for (int i = 0; i < kNamedObjects; ++i) {
            SceneObject o;
            o.objectDef = -1;
            o.position[0] = static_cast<float>(i);
            Scenario.SceneObjects.push_back(o);
            NamedObj n;
            n.sourceIndex = static_cast<uint16_t>(i);
            Scenario.NamedObjects.push_back(n);
            Scenario.NamedObjectBodies.push_back(std::make_unique<RigidBody>());
            ResetNamedObj(i);
            const float a = static_cast<float>(i) * 0.031f;
            const float offset[3] = {1e7f * std::cos(a), 1e5f, 1e7f * std::sin(a)};
            IssuePositionMove(i, offset, 20.0f, 2.0f, 0.0f);
        }
    }
}

void BM_UpdateNamedObjs(benchmark::State& state) {
    InstallNamedObjects();
    for (auto _ : state) {
        UpdateNamedObjs(1.0f / 60.0f, CurrentReplayState().RaceClock);
        benchmark::DoNotOptimize(Scenario.SceneObjects.data());
    }
    state.SetItemsProcessed(state.iterations() * kNamedObjects);
}
BENCHMARK(BM_UpdateNamedObjs)->Repetitions(5)->ReportAggregatesOnly(true);

// The 200 moves of BM_UpdateNamedObjs as plain data.
struct PlainMove {
    float start[3], target[3], t1, t2, total, a, vm, elapsed;
};

std::vector<PlainMove> PlainMoves() {
    std::vector<PlainMove> moves(kNamedObjects);
    for (int i = 0; i < kNamedObjects; ++i) {
        PlainMove& m = moves[static_cast<size_t>(i)];
        const float a = static_cast<float>(i) * 0.031f;
        m.start[0] = static_cast<float>(i);
        m.start[1] = m.start[2] = 0.0f;
        m.target[0] = m.start[0] + 1e7f * std::cos(a);
        m.target[1] = 1e5f;
        m.target[2] = 1e7f * std::sin(a);
        const float d[3] = {m.target[0] - m.start[0], m.target[1], m.target[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        m.a = 2.0f;
        m.vm = 20.0f;
        m.t1 = 10.0f;
        m.t2 = m.t1 + (length - 200.0f) / 20.0f;
        m.total = m.t2 + 10.0f;
        m.elapsed = 0.0f;
    }
    return moves;
}

// Baseline: the same profiles (from rest: acceleration, cruise, braking
// along the path) evaluated at the advanced time from each move's start,
// target, limits and times, written into plain placements.
void BM_PlainProfiles(benchmark::State& state) {
    std::vector<PlainMove> moves = PlainMoves();
    std::vector<float> placements(static_cast<size_t>(kNamedObjects) * 3);
    for (auto _ : state) {
        for (size_t i = 0; i < moves.size(); ++i) {
            PlainMove& m = moves[i];
            m.elapsed += 1.0f / 60.0f;
            const float tau = m.elapsed;
            const float d[3] = {m.target[0] - m.start[0], m.target[1] - m.start[1], m.target[2] - m.start[2]};
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const float a1 = std::min(tau, m.t1);
            const float a3 = std::max(0.0f, std::min(tau, m.total) - m.t2);
            const float peak = m.a * m.t1;
            const float s = a1 * m.a / 2.0f * a1 + std::max(0.0f, std::min(tau, m.t2) - m.t1) * peak +
                            (peak - a3 * m.a / 2.0f) * a3;
            for (int k = 0; k < 3; ++k)
                placements[i * 3 + static_cast<size_t>(k)] = m.start[k] + d[k] / length * s;
        }
        benchmark::DoNotOptimize(placements.data());
    }
    state.SetItemsProcessed(state.iterations() * kNamedObjects);
}
BENCHMARK(BM_PlainProfiles)->Repetitions(5)->ReportAggregatesOnly(true);

// The floor: the same profiles with their direction worked out beforehand.
void BM_PlainPlannedProfiles(benchmark::State& state) {
    std::vector<PlainMove> moves = PlainMoves();
    std::vector<std::array<float, 3>> directions(moves.size());
    for (size_t i = 0; i < moves.size(); ++i) {
        const PlainMove& m = moves[i];
        const float d[3] = {m.target[0] - m.start[0], m.target[1] - m.start[1], m.target[2] - m.start[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        directions[i] = {d[0] / length, d[1] / length, d[2] / length};
    }
    std::vector<float> placements(static_cast<size_t>(kNamedObjects) * 3);
    for (auto _ : state) {
        for (size_t i = 0; i < moves.size(); ++i) {
            PlainMove& m = moves[i];
            m.elapsed += 1.0f / 60.0f;
            const float tau = m.elapsed;
            const float a1 = std::min(tau, m.t1);
            const float a3 = std::max(0.0f, std::min(tau, m.total) - m.t2);
            const float peak = m.a * m.t1;
            const float s = a1 * m.a / 2.0f * a1 + std::max(0.0f, std::min(tau, m.t2) - m.t1) * peak +
                            (peak - a3 * m.a / 2.0f) * a3;
            for (int k = 0; k < 3; ++k)
                placements[i * 3 + static_cast<size_t>(k)] =
                    m.start[k] + directions[i][static_cast<size_t>(k)] * s;
        }
        benchmark::DoNotOptimize(placements.data());
    }
    state.SetItemsProcessed(state.iterations() * kNamedObjects);
}
BENCHMARK(BM_PlainPlannedProfiles)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- Path objects ---------------------------------------------------------------------

// 100 objects on paths of eight points, upright and turning (mode 0),
// without sounds.
void InstallPathObjects() {
    UnloadWorld();
    CurrentFrameTime().FrameTime = 1.0f / 60.0f;
    test::SniData sni;
    for (int i = 0; i < kPathObjects; ++i) {
        test::SniObjectData o;
        o.pointCount = 8;
        o.firstPoint = static_cast<int16_t>(sni.points.size());
        o.model = -1;
        sni.objects.push_back(o);
        for (int k = 0; k < 8; ++k) {
            const float a = static_cast<float>(k) * 0.7853982f;
            sni.points.push_back({static_cast<float>(i) * 50.0f + 300.0f * std::cos(a), 20.0f,
                                  300.0f * std::sin(a), 60.0f, 0.0f});
        }
    }
    const std::vector<uint8_t> bytes = test::WriteSni(sni);
    MemorySource source(bytes);
    if (!ReadPathObjects(source)) std::abort();
}

void BM_UpdatePathObjects(benchmark::State& state) {
    InstallPathObjects();
    for (auto _ : state) {
        UpdatePathObjects(1.0f / 60.0f, RaceViews[0]);
        benchmark::DoNotOptimize(Scenario.PathObjects.data());
    }
    state.SetItemsProcessed(state.iterations() * kPathObjects);
}
BENCHMARK(BM_UpdatePathObjects)->Repetitions(5)->ReportAggregatesOnly(true);

// Baseline: the samplers the update calls for an object of mode 0, in a
// plain loop: the speed once, the position at t, four times ahead for the
// step, at the new t and 0.1 ahead.
void BM_PlainPathSamples(benchmark::State& state) {
    InstallPathObjects();
    const float distance = 60.0f * 2.7777f / 60.0f;
    for (auto _ : state) {
        for (PathObject& o : Scenario.PathObjects) {
            float speed = 0.0f, turn = 0.0f, p0[3], q[3];
            SamplePathSpeed(o, o.t, &speed, &turn);
            SamplePathPosition(o, o.t, p0);
            float h = 0.1f;
            for (int k = 0; k < 4; ++k) {
                SamplePathPosition(o, o.t + h, q);
                const float l = std::sqrt((q[0] - p0[0]) * (q[0] - p0[0]) + (q[1] - p0[1]) * (q[1] - p0[1]) +
                                          (q[2] - p0[2]) * (q[2] - p0[2]));
                h = h * distance / l;
            }
            o.t = std::fmod(o.t + h, 8.0f);
            SamplePathPosition(o, o.t, o.position);
            SamplePathPosition(o, o.t + 0.1f, q);
            benchmark::DoNotOptimize(q);
        }
        benchmark::DoNotOptimize(Scenario.PathObjects.data());
    }
    state.SetItemsProcessed(state.iterations() * kPathObjects);
}
BENCHMARK(BM_PlainPathSamples)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- Dynamic objects --------------------------------------------------------------------

// The pack's scenario loaded (its grid and definitions), and a ".dyn" file
// of 10,000 crates and bus shelters spread over the grid.
void WriteManyCrates() {
    static const bool written = [] {
        test::DynData dyn;
        dyn.typeNames = {"zus_Kiste", "Bushalt", "Fehlt"};
        for (int i = 0; i < kDynamicRecords; ++i) {
            const float x = static_cast<float>(i % 100) * 20.0f - 1000.0f;
            const float z = static_cast<float>(i / 100) * 20.0f - 1000.0f;
            dyn.records.push_back({static_cast<int16_t>(i % 2), {x, 0.0f, z}, {0, 0, 0, 1}, 1.0f});
        }
        Shared().dir.Write("Scenarios/Demo/V1/Dyn/Viele.dyn", test::WriteDyn(dyn));
        InvalidatePathCache();
        return true;
    }();
    (void)written;
}

void BM_AddDynamicObjects(benchmark::State& state) {
    UnloadWorld();
    WriteManyCrates();
    if (!LoadScenario("Demo", 0, Roads(), nullptr)) state.SkipWithError("load failed");
    for (auto _ : state) {
        if (!AddObjects("Viele")) state.SkipWithError("not added");
        state.PauseTiming();
        ClearDynamicObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDynamicRecords);
}
BENCHMARK(BM_AddDynamicObjects)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadDynFile(benchmark::State& state) {
    Shared();
    WriteManyCrates();
    ReadAll(state, {"Scenarios/Demo/V1/Dyn/Viele.dyn"});
    state.SetItemsProcessed(state.iterations() * kDynamicRecords);
}
BENCHMARK(BM_ReadDynFile)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bm
