// Sixteen towed trailers (the tests' "Haenger\Box\" type: two wheels, two
// crates of cargo) hanging at sixteen fixed tractor bodies:
//  - BM_UpdateTrailers16: UpdateTrailers, the trailers' own work of a step
//    (braking, the cargo test, the body part sets, the fire test);
//  - BM_TrailerPhysicsStep16: PhysicsWorld::Step(1/60 s) of the same 32
//    bodies and 16 coupling joints (no ground: the trailers swing on their
//    couplings), the physics work the trailers feed.
// Every 600 steps the trailers are coupled afresh, untimed.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/recording_folder.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "tests/support/trailer_writers.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

constexpr int32_t kTowed = 16;
constexpr float kTrailerStep = 1.0f / 60.0f;

struct TowingYard {
    bench::RecordingFolder folder;
    PhysicsWorld world;
    std::unique_ptr<RigidBody[]> tractors = std::make_unique<RigidBody[]>(kTowed);
    int32_t steps = 0;

    TowingYard() {
        for (const test::CarFile& file : test::TrailerFolderFiles("Box"))
            folder.dir.Write(file.path, file.bytes);
        folder.Use();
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

// The yard for one benchmark: its folder and device current and its world
// the race's physics world while the benchmark runs, given back at its end.
// Other benchmarks of the executable run between its repetitions under
// random interleaving: the car step creates and destroys the race's own
// world, which must not find the yard's in its place.
class YardInUse {
public:
    YardInUse() : yard_(Shared()) {
        yard_.folder.Use();
        RacePhysics.RacePhysicsWorld = &yard_.world;
    }
    ~YardInUse() { RacePhysics.RacePhysicsWorld = nullptr; }
    YardInUse(const YardInUse&) = delete;
    YardInUse& operator=(const YardInUse&) = delete;
    TowingYard& operator*() const { return yard_; }

private:
    static TowingYard& Shared() {
        static TowingYard yard;
        return yard;
    }
    TowingYard& yard_;
};

void BM_UpdateTrailers16(benchmark::State& state) {
    YardInUse inUse;
    TowingYard& yard = *inUse;
    if (Trailers().TrailerCount != kTowed) state.SkipWithError("the trailers did not load");
    for (auto _ : state) {
        UpdateTrailers(kTrailerStep, VehicleFrame{});
        if (yard.DueForReset()) {
            state.PauseTiming();
            TowingYard::Recouple();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_UpdateTrailers16);

void BM_TrailerPhysicsStep16(benchmark::State& state) {
    YardInUse inUse;
    TowingYard& yard = *inUse;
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
