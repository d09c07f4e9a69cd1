// The player's gun over 16 cars (15 targets in view, within 200 m):
// UpdatePlayerGun's step (the target choice, the crosshair and the aim
// assist; no shot) against the floor of a plain loop projecting the same
// cars' centres into the view and keeping the one nearest the crosshair.
#include <benchmark/benchmark.h>

#include <cmath>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "control/player_gun.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "vehicles/car.h"
#include "vehicles/car_inputs.h"

namespace bm {
namespace {

constexpr int32_t kGunCars = 16;

// Both benchmarks build this scene, so they work on identical cars and an identical view. It
// resets the global car, race and gun state before filling it in. The frame points at this
// object's own view and input, so a copied scene would still refer to the original's.
struct GunScene {
    RenderView view;
    CarControlInput input;
    PlayerGunFrame frame;

    GunScene() {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        ResetPlayerGun();
        Cars().NumCars = kGunCars;
        RaceInfo.ShootingEnabled = 1;
        for (int32_t i = 0; i < kGunCars; ++i) {
            Car& car = Cars()[i];
            car.Active = 1;
            const float x = static_cast<float>(i % 4) * 6.0f - 9.0f;
            // Car 0 stays at z = 0 while the others fill four lanes ahead of it; car 5, for
            // example, gets x = -3 and z = 60.
            const float z = i == 0 ? 0.0f : 20.0f + static_cast<float>(i) * 8.0f;
            car.Body.position = Vec3{x, 1.0f, z};
            // Pos holds ten times the metres of Body.position, so car 5 is at (-30, 10, 600); the
            // view position below is in these larger units too.
            car.Pos[0] = x * 10.0f;
            car.Pos[1] = 10.0f;
            car.Pos[2] = z * 10.0f;
            RaceInfo.ShootingTargets[i] = i == 0 ? 0 : 1;
            RaceInfo.Controller[i] = i == 0 ? 0 : -1;
        }
        view.position[1] = 20.0f;
        view.position[2] = -60.0f;
        view.projectionDistance = 1.0f;
        view.fieldWidth = 2.0f;
        view.viewportWidth = view.screenWidth = 640.0f;
        view.viewportHeight = view.screenHeight = 360.0f;
        UpdateProjection(view, ProjectionMatrix, false);
        frame.FrameTime = 0.04f;
        frame.View = &view;
        frame.Controller = &input;
        // The centre of the 640 by 360 viewport, set after ResetPlayerGun so that the reset can't
        // overwrite it.
        CurrentPlayerGun().Crosshair[0] = 320.0f;
        CurrentPlayerGun().Crosshair[1] = 180.0f;
    }
    ~GunScene() {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        ResetPlayerGun();
    }
};

void BM_UpdatePlayerGun16Cars(benchmark::State& state) {
    GunScene scene;
    // The scene is built once, so gun state carries over from one step to the next.
    for (auto _ : state) {
        UpdatePlayerGun(scene.frame);
        benchmark::DoNotOptimize(CurrentPlayerGun().GunTarget);
    }
    state.counters["target"] = CurrentPlayerGun().GunTarget;
}
BENCHMARK(BM_UpdatePlayerGun16Cars)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: each other car's centre projected with the view's axes and
// kept when nearest the crosshair.
void BM_ProjectCars16Floor(benchmark::State& state) {
    GunScene scene;
    const RenderView& v = scene.view;
    const float* o = v.orientation;
    const float fx = v.projectionDistance * v.pixelScaleX;
    const float fy = v.projectionDistance * v.pixelScaleY;
    for (auto _ : state) {
        int32_t best = -1;
        float bestS = 0.0f;
        // Starts at 1 because car 0 is the player's own.
        for (int32_t i = 1; i < kGunCars; ++i) {
            const Car& car = Cars()[i];
            const float d[3] = {car.Pos[0] - v.position[0], car.Pos[1] - v.position[1],
                                car.Pos[2] - v.position[2]};
            // Depth along the view's third axis, read from elements 2, 5 and 8 of the orientation.
            const float z = o[2] * d[0] + o[5] * d[1] + o[8] * d[2];
            // Skips cars behind or almost at the camera before the divisions by z; the negated
            // test rejects a NaN depth as well.
            if (!(z > 1.0f)) continue;
            const float x = (o[0] * d[0] + o[3] * d[1] + o[6] * d[2]) * fx / z + 319.5f;
            // Subtracted because screen y grows downwards. A centre straight ahead lands on
            // (319.5, 179.5), giving s = 0.5.
            const float y = 179.5f - (o[1] * d[0] + o[4] * d[1] + o[7] * d[2]) * fy / z;
            const float s = (x - 320.0f) * (x - 320.0f) + (y - 180.0f) * (y - 180.0f);
            // Squared distances order the same as real ones, so no root is needed; on a tie the
            // lower index stays.
            if (best < 0 || s < bestS) {
                best = i;
                bestS = s;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_ProjectCars16Floor)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace bm
