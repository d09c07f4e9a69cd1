// The game's contact callback against an empty one, in the same physics
// step: sixteen car bodies (1 m boxes owned by the race's car records)
// falling onto the ground at 2 m/s, in pairs that slide into each other at
// 4 m/s, so that every step reports each car against the ground and each
// pair against itself. Each iteration puts the bodies back where they start
// and steps the world once (1/60 s); the two benchmarks differ only in the
// callback. The counter contacts is the reports per step; the difference
// of the two times divided by it is the callback's cost per contact.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "control/crash_responses.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "tests/support/physics_scenes.h"
#include "vehicles/car.h"

namespace {

constexpr int32_t kCars = 16;

// Counts the reports and hands them on (to nothing, or to the game).
class CountingCallback final : public bm::ContactCallback {
public:
    explicit CountingCallback(bm::ContactCallback* inner) : inner_(inner) {}
    void OnContactReport(const bm::ContactReport& report) override {
        ++reports;
        if (inner_ != nullptr) inner_->OnContactReport(report);
    }
    int64_t reports = 0;

private:
    bm::ContactCallback* inner_;
};

struct Start {
    bm::Vec3 position;
    bm::Vec3 velocity;
};

struct CarScene {
    bm::test::PhysicsScene scene;
    std::vector<bm::RigidBody*> bodies;
    std::vector<Start> starts;

    CarScene() {
        bm::Cars().ResetAll();
        bm::Cars().NumCars = kCars;
        scene.AddGround()->kind = 3;
        for (int32_t i = 0; i < kCars; ++i) {
            const float side = i % 2 == 0 ? -0.49f : 0.49f;
            const bm::Vec3 position{3.0f * static_cast<float>(i / 2) + side, 0.49f, 0.0f};
            bm::RigidBody* body = scene.AddBox(position, {1.0f, 1.0f, 1.0f});
            bm::Car& car = bm::Cars()[i];
            car.Slot = i;
            car.MassCopy = body->mass;
            body->kind = 1;
            body->ownerRecord = &car;
            body->ownerIndex = i;
            bodies.push_back(body);
            starts.push_back({position, {i % 2 == 0 ? 2.0f : -2.0f, -2.0f, 0.0f}});
        }
    }
    ~CarScene() { bm::Cars().ResetAll(); }
    CarScene(const CarScene&) = delete;
    CarScene& operator=(const CarScene&) = delete;

    void Reset() {
        for (size_t i = 0; i < bodies.size(); ++i) {
            bm::RigidBody& body = *bodies[i];
            body.position = starts[i].position;
            body.velocity = starts[i].velocity;
            body.angularVelocity = bm::Vec3{};
            body.orientation[0] = body.orientation[1] = body.orientation[2] = 0.0f;
            body.orientation[3] = 1.0f;
            body.sleepState = bm::kAwake;
            body.UpdateDerived();
        }
    }
};

void StepWith(benchmark::State& state, bm::ContactCallback* inner) {
    CarScene cars;
    CountingCallback counter(inner);
    cars.scene.world.contactCallback = &counter;
    int64_t steps = 0;
    for (auto _ : state) {
        cars.Reset();
        cars.scene.world.Step(1.0f / 60.0f);
        ++steps;
        benchmark::ClobberMemory();
    }
    cars.scene.world.contactCallback = nullptr;
    state.counters["contacts"] =
        steps > 0 ? static_cast<double>(counter.reports) / static_cast<double>(steps) : 0.0;
}

void BM_StepWithGameContacts(benchmark::State& state) {
    StepWith(state, &bm::GameContactHandler());
}
BENCHMARK(BM_StepWithGameContacts);

void BM_StepWithEmptyCallback(benchmark::State& state) {
    StepWith(state, nullptr);
}
BENCHMARK(BM_StepWithEmptyCallback);

}  // namespace
