// The exhaust flames of 16 cars with four exhaust points each (every one
// with a nitro flame), DrawCarExhaustFlames's CPU time on the recording
// backend, against the floor of 64 plain DrawModel calls of the flame model
// at the same places inside one model pass.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/game_graphics.h"
#include "bench/passes/bench_view.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "passes/exhaust_flame_pass.h"
#include "passes/model_pass.h"
#include "passes/world_pass.h"
#include "platform/config.h"
#include "render/frame_constants.h"
#include "render/render_frame.h"
#include "render/std_textures.h"
#include "tests/support/world_builder.h"
#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Builds one scene of cars and exhaust points in the shared car table, then times two ways of
// drawing its flames. FlameScene installs the models, fills Cars() and prepares the view. One
// benchmark hands all of that to DrawCarExhaustFlames; the other walks the same cars and works out
// each flame's place itself, so its arithmetic must match the scene's dummy offsets. Both check
// the device before they build the scene.
constexpr int32_t kFlameCars = 16;
constexpr int32_t kFlamePoints = 4;

// The flame model (two crossed-quad parts), the body with four exhaust
// dummies, 16 cars in a row ahead of the camera.
struct FlameScene {
    FlameModels models;
    int32_t body = -1;
    RenderView view;
    WorldPassInputs inputs;

    FlameScene() {
        const float half[3] = {0.5f, 0.5f, 0.5f};
        const float origin[3] = {};
        {
            test::ModelBuilder b;
            const int32_t m = b.AddMaterial(test::MakeMaterial(0, 3));
            b.AddNode(-1);
            b.AddBox(0, m, origin, half);
            b.AddBox(0, m, origin, half);
            models.flame = b.Install();
        }
        {
            test::ModelBuilder b;
            const int32_t m = b.AddMaterial(test::MakeMaterial(1, 0));
            b.AddNode(-1);
            const float box[3] = {8.0f, 6.0f, 20.0f};
            b.AddBox(0, m, origin, box);
            for (int32_t k = 0; k < kFlamePoints; ++k) {
                // The four dummies sit at x -3, -1, 1 and 3 on the plane z = -20, the body box's
                // extent along -z. The floor benchmark repeats these offsets as literals, so
                // change both together.
                const float at[3] = {static_cast<float>(k) * 2.0f - 3.0f, 3.0f, -20.0f};
                b.AddDummy(1, at, 2.0f, 10.0f);
            }
            body = b.Install();
        }
        Model* model = ModelAt(body);
        for (int32_t k = 0; k < kFlamePoints; ++k) {
            // Writes the same offsets straight into the installed model's worldPosition fields.
            model->dummies[static_cast<size_t>(k)].worldPosition[0] = static_cast<float>(k) * 2.0f - 3.0f;
            model->dummies[static_cast<size_t>(k)].worldPosition[1] = 3.0f;
            model->dummies[static_cast<size_t>(k)].worldPosition[2] = -20.0f;
        }
        Cars().ResetAll();
        Cars().NumCars = kFlameCars;
        for (int32_t i = 0; i < kFlameCars; ++i) {
            Car& car = Cars()[i];
            car.Active = 1;
            car.QueuedForDraw = 1;
            car.ModelIndex = body;
            // Four columns by four rows: x runs from -60 to 60 in steps of 40, z from 300 to 480
            // in steps of 60. Car 5 stands at x -20, z 360.
            car.Pos[0] = static_cast<float>(i % 4) * 40.0f - 60.0f;
            car.Pos[2] = 300.0f + static_cast<float>(i / 4) * 60.0f;
            // With no rotation, a flame's place is simply the car's position plus the dummy's
            // offset, which the floor benchmark relies on.
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            std::copy_n(identity, 9, car.Rot);
            car.ExhaustCount = kFlamePoints;
            for (int32_t k = 0; k < kFlamePoints; ++k) {
                // Exhaust k refers to dummy k, so kFlamePoints must match the number of dummies
                // added to the body.
                car.Exhaust[k].Dummy = k;
                car.Exhaust[k].Flicker = 0.8f;
            }
        }
        view.position[1] = 20.0f;
        bench::FinishBenchView(view, 640.0f, 360.0f);
    }
    // The car table outlives the scene, so it is reset here to keep these cars out of later
    // benchmarks.
    ~FlameScene() { Cars().ResetAll(); }
};

void BM_DrawCarExhaustFlames16Cars(benchmark::State& state) {
    bench::RecordingGraphics graphics(bench::Calls::Dropped);
    if (!graphics.ok) {
        state.SkipWithError("no device");
        // SkipWithError doesn't leave the function, so the return is needed.
        return;
    }
    FlameScene scene;
    for (auto _ : state)
        DrawCarExhaustFlames(Cars(), scene.view, scene.inputs, scene.models, 16384.0f);
    state.counters["flames"] = kFlameCars * kFlamePoints;
}
BENCHMARK(BM_DrawCarExhaustFlames16Cars)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The floor: the flame model drawn 64 times with DrawModel at the same
// places and scales.
void BM_DrawModelFlames64(benchmark::State& state) {
    bench::RecordingGraphics graphics(bench::Calls::Dropped);
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    FlameScene scene;
    for (auto _ : state) {
        // Opening and closing the pass happen inside the timed loop, so their cost counts towards
        // the floor.
        BeginObjectPass(scene.view, scene.inputs, false);
        for (int32_t i = 0; i < kFlameCars; ++i) {
            const Car& car = Cars()[i];
            for (int32_t k = 0; k < kFlamePoints; ++k) {
                ModelInstance in;
                // For car 5 and k = 2 this gives x = -20 + 4 - 3 = -19, and z = 360 - 20 = 340
                // below.
                in.position[0] = car.Pos[0] + static_cast<float>(k) * 2.0f - 3.0f;
                in.position[1] = car.Pos[1] + 3.0f;
                in.position[2] = car.Pos[2] - 20.0f;
                in.scale = 8.0f;
                DrawModel(scene.models.flame, in);
            }
        }
        EndObjectPass();
    }
    state.counters["flames"] = kFlameCars * kFlamePoints;
}
BENCHMARK(BM_DrawModelFlames64)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace bm
