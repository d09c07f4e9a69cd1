// Preparing and submitting 16 cars for a view (recording backend), against
// queueing the same models plainly, in the same run:
//  - BM_PrepareAndSubmit16Cars: Car::PrepareRender of 16 loaded cars of the
//    tests' "Kestrel" (the draw limit and frustum tests, the scenario-light
//    search, the brake-light colour, the body's node matrices for the rims
//    on its suspension rigs, the body, four rims, driver and head queued,
//    the rims' and figures' sort keys), then SubmitCarsForRender (the
//    ground shadow of each car drawn);
//  - BM_QueueSameEntries16Cars, a reference, not the same work: the
//    draw-list entries of those cars (7 a car, 112 in all, worked out once
//    beforehand) queued again with QueueModelInstance, without the tests,
//    the posing or the shadows, so it bounds the preparation from below;
//  - BM_QueueBodies16Cars: one QueueModelInstance of each car's body.
// Each iteration starts with an empty draw list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/game_graphics.h"
#include "bench/passes/bench_view.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "passes/car_pass.h"
#include "passes/world_pass_state.h"
#include "platform/config.h"
#include "platform/math3d.h"
#include "platform/paths.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "render/frame_constants.h"
#include "render/render_frame.h"
#include "tests/support/car_writers.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"
#include "vehicles/car_render.h"
#include "world/model_table.h"
#include "world/obj_values.h"

namespace bm {
namespace {

constexpr int32_t kDrawnCars = 16;

// The car's files in a folder that is the current folder, the car table,
// and the graphics on the recording backend; 16 cars loaded in four rows
// of four ahead of a camera at the origin looking along +z, their wheels on
// the ground, every other one braking.
struct CarScene {
    test::TempDir dir;
    std::unique_ptr<bench::RecordingGraphics> graphics;  // started in the car folder
    TextDatabase database;
    RaceInfoBlock race;
    RenderView view;
    WorldPassInputs inputs;
    bool ok = false;

    CarScene() {
        for (const test::CarFile& file : test::CarFolderFiles("Kestrel"))
            dir.Write(file.path, file.bytes);
        test::DsWriter ds;
        test::AddCarTableRows(ds, test::CarTableValues{});
        if (!database.Read(ds.Build())) return;
        std::filesystem::current_path(dir.path());
        InvalidatePathCache();
        graphics = std::make_unique<bench::RecordingGraphics>(bench::Calls::Dropped);
        if (!graphics->ok) return;
        ObjValues.loaded = true;
        race.CarCount = kDrawnCars;
        race.PlayerCar = 0;
        CarLoadContext context;
        context.Database = &database;
        context.Race = &race;
        Cars().ResetAll();
        Cars().NumCars = kDrawnCars;
        for (int32_t i = 0; i < kDrawnCars; ++i) {
            CarSetup setup;
            setup.CarId = 1;
            Car& car = Cars()[i];
            if (!car.Load(i, setup, context) || car.ModelIndex < 0 || car.DriverModel < 0) return;
            car.Active = 1;
            car.BodyEnabled = 1;
            car.Flags |= 0xFu;  // every wheel on the ground: the shadow is drawn
            car.Pos[0] = static_cast<float>(i % 4) * 60.0f - 90.0f;
            car.Pos[2] = 200.0f + static_cast<float>(i / 4) * 100.0f;
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            std::copy_n(identity, 9, car.Rot);
            car.BrakeLight = i % 2 == 0 ? 1.0f : 0.0f;
            car.ShadeFactor = 1.0f;
        }
        DrawList.Models = &LoadedModelSlots();
        view.position[1] = 30.0f;
        MatrixFromDirection(view.orientation, 0.0f, -0.05f, 1.0f);
        std::copy_n(view.position, 3, view.frustumOrigin);
        bench::FinishBenchView(view, 640.0f, 360.0f);
        ok = true;
    }
    ~CarScene() {
        ResetModelDrawList();
        for (int32_t i = 0; i < kDrawnCars; ++i)
            Cars()[i].FreeAssets();
        Cars().ResetAll();
        DrawList.Models = nullptr;
    }

    void Prepare() {
        CarRenderContext context;
        context.View = &view;
        context.DrawLimit = inputs.CarDrawLimit;
        for (int32_t i = 0; i < kDrawnCars; ++i)
            bodies[i] = Cars()[i].PrepareRender(context).Body;
    }
    void PrepareAndSubmit() {
        Prepare();
        SubmitCarsForRender(view, inputs);
    }
    int32_t bodies[kDrawnCars] = {};  // the body entries of the last preparation
};

void BM_PrepareAndSubmit16Cars(benchmark::State& state) {
    CarScene scene;
    if (!scene.ok) {
        state.SkipWithError("the cars did not load");
        return;
    }
    for (auto _ : state) {
        ResetModelDrawList();
        scene.PrepareAndSubmit();
    }
    state.counters["entries"] = DrawList.Count;
    if (std::count(scene.bodies, scene.bodies + kDrawnCars, -1) > 0)
        state.SkipWithError("a car was not queued");
}
BENCHMARK(BM_PrepareAndSubmit16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_Prepare16Cars(benchmark::State& state) {
    CarScene scene;
    if (!scene.ok) {
        state.SkipWithError("the cars did not load");
        return;
    }
    for (auto _ : state) {
        ResetModelDrawList();
        scene.Prepare();
    }
    state.counters["entries"] = DrawList.Count;
}
BENCHMARK(BM_Prepare16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The entries one preparation queued, queued again plainly (all of them, or
// the bodies alone).
void QueueEntriesAgain(benchmark::State& state, bool bodiesOnly) {
    CarScene scene;
    if (!scene.ok) {
        state.SkipWithError("the cars did not load");
        return;
    }
    ResetModelDrawList();
    scene.PrepareAndSubmit();
    std::vector<DrawListEntry> entries;
    for (int32_t k = 0; k < DrawList.Count; ++k) {
        if (!bodiesOnly || std::find(scene.bodies, scene.bodies + kDrawnCars, k) != scene.bodies + kDrawnCars)
            entries.push_back(DrawList.Entries[k]);
    }
    for (auto _ : state) {
        ResetModelDrawList();
        for (const DrawListEntry& e : entries) {
            benchmark::DoNotOptimize(QueueModelInstance(
                scene.view, e.position[0], e.position[1], e.position[2], e.scale, e.model, e.orientation,
                e.animation, e.startNode, e.nodeStates, &e.tunnelLight, e.kind));
        }
    }
    state.counters["entries"] = DrawList.Count;
}
void BM_QueueSameEntries16Cars(benchmark::State& state) {
    QueueEntriesAgain(state, false);
}
void BM_QueueBodies16Cars(benchmark::State& state) {
    QueueEntriesAgain(state, true);
}
BENCHMARK(BM_QueueSameEntries16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_QueueBodies16Cars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace bm
