// Sixteen towed trailers (the tests' "Haenger\Box\" type: two wheels, two
// crates of cargo) hanging at sixteen fixed tractor bodies:
//  - BM_UpdateTrailers16: UpdateTrailers, the trailers' own work of a step
//    (braking, the cargo test, the body part sets, the fire test);
//  - BM_TrailerPhysicsStep16: PhysicsWorld::Step(1/60 s) of the same 32
//    bodies and 16 coupling joints (no ground: the trailers swing on their
//    couplings), the physics work the trailers feed.
// Every 600 steps the trailers are coupled afresh, untimed.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trailer_writers.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"
#include "world/obj_values.h"

namespace bm {
namespace {

constexpr int32_t kTowed = 16;
constexpr float kTrailerStep = 1.0f / 60.0f;

struct TowingYard {
    test::TempDir dir;
    RenderDevice* device = nullptr;
    PhysicsWorld world;
    std::unique_ptr<RigidBody[]> tractors = std::make_unique<RigidBody[]>(kTowed);
    int32_t steps = 0;

    TowingYard() {
        for (const test::CarFile& file : test::TrailerFolderFiles("Box"))
            dir.Write(file.path, file.bytes);
        std::filesystem::current_path(dir.path());
        InvalidatePathCache();
        device = RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
        static_cast<RecordingBackend*>(device->backend())->set_recording(false);
        CurrentRenderDevice = device;
        ObjValues.loaded = true;
        RacePhysics.RacePhysicsWorld = &world;
        world.gravity = Vec3{0.0f, -12.0f, 0.0f};
        const float hitch[3] = {0.0f, 0.5f, -2.0f};
        for (int32_t i = 0; i < kTowed; ++i) {
            RigidBody& tow = tractors[static_cast<size_t>(i)];
            tow.Init();
            tow.position = Vec3{static_cast<float>(i) * 8.0f, 5.0f, 0.0f};
            tow.UpdateDerived();
            world.AddBody(&tow);
            const int32_t slot = Trailer::AttachTo(AcquireTrailerType("Box"), tow, hitch);
            if (slot >= 0) Trailers().Trailers[static_cast<size_t>(slot)].BrakeFactor = 0.35f;
        }
    }
    // Couples every trailer afresh after a while (untimed by the caller).
    bool DueForReset() { return ++steps % 600 == 0; }
    static void Recouple() {
        for (int32_t i = 0; i < Trailers().TrailerCount; ++i)
            Trailers().Trailers[static_cast<size_t>(i)].UpdateCoupling(0.0f);
    }
};

TowingYard& Yard() {
    static TowingYard yard;
    return yard;
}

void BM_UpdateTrailers16(benchmark::State& state) {
    TowingYard& yard = Yard();
    if (Trailers().TrailerCount != kTowed) state.SkipWithError("the trailers did not load");
    for (auto _ : state) {
        UpdateTrailers(kTrailerStep);
        if (yard.DueForReset()) {
            state.PauseTiming();
            TowingYard::Recouple();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_UpdateTrailers16);

void BM_TrailerPhysicsStep16(benchmark::State& state) {
    TowingYard& yard = Yard();
    if (Trailers().TrailerCount != kTowed) state.SkipWithError("the trailers did not load");
    for (auto _ : state) {
        yard.world.Step(kTrailerStep);
        if (yard.DueForReset()) {
            state.PauseTiming();
            TowingYard::Recouple();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TrailerPhysicsStep16);

}  // namespace
}  // namespace bm
