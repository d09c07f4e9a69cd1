// The race cameras' per-frame work against its floor, measured in the same
// run:
//  - UpdateRaceCamera in the near chase behind a car standing in front of a
//    wall, so that both of the camera's level sweeps run every frame (the
//    thick sweep from the target toward the camera and the thin one over
//    the smoothed distance); the floor runs exactly those two sweeps with
//    the same start, direction and distances. The ratio is the camera's own
//    work on top of its sweeps.
//  - EvaluateStuntCameraPath on a prepared path of 64 keys that give
//    position, orientation, relative position and orientation and the
//    scalars, at times spread over the whole path; the floor interpolates
//    the same two keys that bracket each time plainly: a linear position and
//    relative position, one QuatSlerp per orientation and the four scalars,
//    with the bracketing keys handed to it (no search).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "camera/render_view.h"
#include "physics/level_queries.h"
#include "physics/level_tables.h"
#include "platform/math3d.h"
#include "racecamera/race_camera.h"
#include "racecamera/stunt_path.h"
#include "tests/support/level_builder.h"
#include "vehicles/car.h"

namespace bm::bench {
namespace {

struct WallScene {
    WallScene() : builder(2, 2) {
        // A floor and a wall 30 units behind the car.
        builder.AddQuad({-400, 0, -400}, {400, 0, 400});
        builder.AddTriangle({-200, -50, -30}, {200, -50, -30}, {200, 200, -30});
        builder.AddTriangle({-200, -50, -30}, {200, 200, -30}, {-200, 200, -30});
        if (!level.Assign(builder.Build())) std::abort();  // no level to sweep against
        car = std::make_unique<Car>();
        const float values[9] = {48.0f, 16.0f, 4.0f, 8.0f, 8.6f, 6.0f, 4.0f, 0.0f, 0.0f};
        std::copy_n(values, 9, car->CameraValues);
        car->MountFront[0] = car->MountRear[0] = 7.4f;
        car->MountFront[2] = 12.5f;
        car->MountRear[2] = -12.5f;
        car->Pos[1] = 3.0f;
        car->PrevPos[1] = 3.0f;
        car->Bounds[4] = 12.0f;
        view.viewportWidth = 640.0f;
        view.viewportHeight = 480.0f;
        frame.FrameTime = 0.04f;
        frame.Port = 0;
        frame.LastMode = &last;
        frame.Level = &level;
    }
    test::LevelBuilder builder;
    LevelGeometry level;
    std::unique_ptr<Car> car;
    RenderView view;
    RaceCameraFrame frame;
    int32_t last = -1;
};

WallScene& Scene() {
    static WallScene scene;
    return scene;
}

void BM_RaceCameraChaseAtWall(benchmark::State& state) {
    WallScene& s = Scene();
    RaceCameraResult result;
    UpdateRaceCamera(s.view, *s.car, s.frame, result);
    for (auto _ : state) {
        // The last distance out at the free one, so that the pull-in runs
        // its second sweep every frame.
        s.car->CollisionDistance = 80.0f;
        UpdateRaceCamera(s.view, *s.car, s.frame, result);
        benchmark::DoNotOptimize(s.view.position);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaceCameraChaseAtWall);

void BM_RaceCameraSweepsAlone(benchmark::State& state) {
    WallScene& s = Scene();
    RaceCameraResult result;
    UpdateRaceCamera(s.view, *s.car, s.frame, result);
    // The camera's target and its direction toward the camera, as it sweeps.
    const Vec3 target{s.car->Pos[0] * 0.1f, (s.car->Pos[1] + 6.0f + 4.0f) * 0.1f, s.car->Pos[2] * 0.1f};
    const Vec3 camera{s.view.position[0] * 0.1f, s.view.position[1] * 0.1f, s.view.position[2] * 0.1f};
    const Vec3 d = camera - target;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const Vec3 u = d * (1.0f / length);
    // The camera's two distances (metres): the free one toward its place,
    // and the smoothed one of the pull-in from 80 units.
    const float full = 80.0f * 0.1f;
    const float smoothed = 7.0f;
    for (auto _ : state) {
        float a = full;
        SweepSphereAgainstLevel(s.level, target, 0.4f, u, a);
        float b = smoothed;
        SweepSphereAgainstLevel(s.level, target, 0.2f, u, b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaceCameraSweepsAlone);

constexpr int32_t kKeys = 64;
constexpr int32_t kTimes = 256;

struct PathScene {
    PathScene() {
        if (!path.Reserve(kKeys)) std::abort();  // the benchmark cannot run without its keys
        for (int32_t i = 0; i < kKeys; ++i) {
            StuntCameraKey& k = path.keys[i];
            const float t = static_cast<float>(i);
            k.time = t;
            k.position[0] = 100.0f * std::sin(0.3f * t);
            k.position[1] = 20.0f + t;
            k.position[2] = 100.0f * std::cos(0.3f * t);
            const float half = 0.15f * t;
            k.orientation[1] = std::sin(half);
            k.orientation[3] = std::cos(half);
            k.relPosition[2] = -50.0f + t;
            k.relOrientation[0] = std::sin(0.5f * half);
            k.relOrientation[3] = std::cos(0.5f * half);
            k.blendRel = (i % 2) != 0 ? 1.0f : 0.0f;
            k.zoom = 1.0f + 0.01f * t;
            k.flags = 0x7FBu;  // every field but the stop bit
        }
        path.count = kKeys;
        PrepareStuntCameraPath(path);
        for (int32_t i = 0; i < kTimes; ++i)
            times.push_back((static_cast<float>(i) + 0.37f) * static_cast<float>(kKeys - 1) / kTimes);
    }
    StuntCameraPath path;
    std::vector<float> times;
};

PathScene& Path() {
    static PathScene scene;
    return scene;
}

void BM_StuntPathEvaluate64(benchmark::State& state) {
    PathScene& p = Path();
    StuntCameraKey out;
    size_t i = 0;
    for (auto _ : state) {
        EvaluateStuntCameraPath(p.path, p.times[i], out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) % p.times.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StuntPathEvaluate64);

void BM_StuntPathLerpAndSlerp(benchmark::State& state) {
    PathScene& p = Path();
    StuntCameraKey out;
    size_t i = 0;
    for (auto _ : state) {
        const float t = p.times[i];
        const int32_t a = static_cast<int32_t>(t);  // keys at whole seconds
        const StuntCameraKey& ka = p.path.keys[a];
        const StuntCameraKey& kb = p.path.keys[a + 1];
        const float s = (t - ka.time) / (kb.time - ka.time);
        for (int c = 0; c < 3; ++c) {
            out.position[c] = (1.0f - s) * ka.position[c] + s * kb.position[c];
            out.relPosition[c] = (1.0f - s) * ka.relPosition[c] + s * kb.relPosition[c];
        }
        QuatSlerp(ka.orientation, kb.orientation, s, out.orientation);
        QuatSlerp(ka.relOrientation, kb.relOrientation, s, out.relOrientation);
        out.blendRel = (1.0f - s) * ka.blendRel + s * kb.blendRel;
        out.blendOrient = (1.0f - s) * ka.blendOrient + s * kb.blendOrient;
        out.zoom = (1.0f - s) * ka.zoom + s * kb.zoom;
        out.timeFactor = (1.0f - s) * ka.timeFactor + s * kb.timeFactor;
        out.relIndex = s > 0.5f ? kb.relIndex : ka.relIndex;
        out.orientCar = s > 0.5f ? kb.orientCar : ka.orientCar;
        benchmark::DoNotOptimize(out);
        i = (i + 1) % p.times.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StuntPathLerpAndSlerp);

}  // namespace
}  // namespace bm::bench
