// Loose props, the entity grid and the water, each against its fair peer
// measured in the same run:
//  - UpdateLooseProps with 128 awake props and 64 kick candidates (each near
//    a rig, so each builds its temporary body and runs the overlap test,
//    none knocks its object over) against PhysicsWorld::Step of the same
//    scene: the 128 props and 16 wheeled rigs falling onto a floor (the scene
//    put back every 30 steps outside the timing). The update is a part of
//    the race step; its share of a physics step should stay well below 1.
//  - ReportEntityGridChanges over two registries of 900 objects with 5 %
//    churn (its listener counts the calls) against std::set_difference of
//    the same id lists both ways, and against the true floor, one plain merge
//    of the two lists that writes both differences (what the report is at
//    heart). The ratios should approach 1.
//  - The water forces of 16 rigs and 128 props in water (the surface 1 m up)
//    (ApplyBuoyancy per rig, ApplyLoosePropWaterForces; their velocities put
//    back each time, a copy of 144 pairs of vectors) against the physics
//    step of the same scene above.
// Figures are microseconds per call; divide the medians for the ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "bench/physics/bench_scenes.h"
#include "physics/entity_grid.h"
#include "physics/kickables.h"
#include "physics/knocked_scenery.h"
#include "physics/loose_props.h"
#include "physics/moving_object.h"
#include "physics/water_forces.h"
#include "tests/support/physics_scenes.h"

namespace bm::bench {
namespace {

constexpr int kRigs = 16;
constexpr int kProps = 128;
constexpr int kCandidates = 64;

struct PropScene {
    PropScene()
        : builder(8, 8),
          pool(std::make_unique<LoosePropPool>()),
          kicks(std::make_unique<KickCandidateTable>()) {
        builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 7);
        const int16_t crate = builder.AddObjectDef(0, 0, 1);
        scene.AddGround(0.0f);
        for (int i = 0; i < kRigs; ++i) {
            const Vec3 p{10.0f * static_cast<float>(i % 4) - 15.0f, 0.8f,
                         12.0f * static_cast<float>(i / 4) - 18.0f};
            rigs.push_back(test::AddRig(scene, wheels[i], p, 1200.0f));
            rigs.back()->kind = 1;
            // Four crates per rig, 3.5 m to its sides and ends: within reach,
            // not touching.
            const Vec3 around[4] = {{3.5f, 0, 0}, {-3.5f, 0, 0}, {0, 0, 3.5f}, {0, 0, -3.5f}};
            for (const Vec3& d : around) {
                crates.push_back(builder.AddObjectAt(PlacementList::Scene, crate, (p + d) * 10.0f, 0.5f));
                crateRigs.push_back(rigs.back());
            }
        }
        // A level the tables refuse leaves nothing to measure.
        if (!level.Assign(builder.Build())) std::abort();
        pool->world = &scene.world;
        pool->level = &level;
        std::mt19937 rng(5);
        for (int i = 0; i < kProps; ++i) {
            const Vec3 p{Uniform(rng, -25.0f, 25.0f), Uniform(rng, 0.6f, 1.4f), Uniform(rng, -25.0f, 25.0f)};
            LooseProp* prop = SpawnLooseProp(*pool, 0.0f, -1, 0, -1, p * 10.0f, Mat3{}, 1.0f);
            CopyObjectStateToBody(*prop);
            props.push_back(prop);
        }
        for (const RigidBody* body : Bodies())
            start.push_back({body->position, body->velocity, body->angularVelocity});
        scene.world.gravity = {0.0f, -12.0f, 0.0f};
    }
    ~PropScene() { ClearLooseProps(*pool); }

    std::vector<RigidBody*> Bodies() {
        std::vector<RigidBody*> bodies(rigs.begin(), rigs.end());
        for (LooseProp* prop : props)
            bodies.push_back(&prop->body);
        return bodies;
    }
    // Every body back to its first place and motion, awake.
    void PutBack() {
        const std::vector<RigidBody*> bodies = Bodies();
        for (size_t i = 0; i < bodies.size(); ++i) {
            RigidBody& b = *bodies[i];
            b.position = start[i].position;
            b.velocity = start[i].velocity;
            b.angularVelocity = start[i].spin;
            b.orientation[0] = b.orientation[1] = b.orientation[2] = 0.0f;
            b.orientation[3] = 1.0f;
            b.sleepState = kAwake;
            b.restTimer = 0.0f;
            b.UpdateDerived();
        }
    }

    struct Motion {
        Vec3 position, velocity, spin;
    };
    test::LevelBuilder builder;
    LevelGeometry level;
    std::unique_ptr<LoosePropPool> pool;  // before the scene: its world goes first
    test::PhysicsScene scene;
    std::unique_ptr<KickCandidateTable> kicks;
    Wheel wheels[kRigs][4];
    std::vector<RigidBody*> rigs;
    std::vector<LooseProp*> props;
    std::vector<int32_t> crates;
    std::vector<RigidBody*> crateRigs;
    std::vector<Motion> start;
};

void BM_UpdateLooseProps(benchmark::State& state) {
    PropScene s;
    int64_t knocked = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCandidates; ++i) {
            // A full list would measure fewer kicks than the scene asks for.
            if (!s.kicks->Append(kKickByCar, {s.crateRigs[static_cast<size_t>(i)],
                                              static_cast<int32_t>(PlacementList::Scene),
                                              s.builder.ObjectIndex(s.crates[static_cast<size_t>(i)])})) {
                state.SkipWithError("the kick candidate list is full");
                return;
            }
        }
        UpdateLooseProps(*s.pool, *s.kicks, nullptr, 0.0f);
        knocked += s.pool->LoosePropCount - kProps;
    }
    state.counters["awake"] = s.pool->AwakeLoosePropCount;
    state.counters["knocked"] = static_cast<double>(knocked);
}

void BM_PhysicsStepOfThePropScene(benchmark::State& state) {
    PropScene s;
    int steps = 0;
    for (auto _ : state) {
        if (++steps % 30 == 0) {
            state.PauseTiming();
            s.PutBack();
            state.ResumeTiming();
        }
        s.scene.world.Step(1.0f / 30.0f);
    }
}

void BM_ApplyWaterForces(benchmark::State& state) {
    PropScene s;
    const std::vector<RigidBody*> bodies = s.Bodies();
    std::vector<float> levels(kRigs, 0.0f), splashes(kRigs, 0.0f);
    WaterStep step;
    step.dt = 1.0f / 30.0f;
    int32_t inWater = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->velocity = s.start[i].velocity;
            bodies[i]->angularVelocity = s.start[i].spin;
        }
        step.raceClock += step.dt;
        inWater = 0;
        for (int i = 0; i < kRigs; ++i) {
            levels[static_cast<size_t>(i)] = 10.0f;  // the surface 1 m up
            inWater += ApplyBuoyancy(*s.rigs[static_cast<size_t>(i)], levels[static_cast<size_t>(i)],
                                     splashes[static_cast<size_t>(i)], step)
                           ? 1
                           : 0;
        }
        for (LooseProp* prop : s.props)
            prop->waterLevel = 10.0f;
        ApplyLoosePropWaterForces(*s.pool, step);
    }
    int32_t props = 0;
    for (LooseProp* prop : s.props)
        props += prop->waterLevel > -5000.0f ? 1 : 0;
    state.counters["rigs_in_water"] = inWater;
    state.counters["props_in_water"] = props;
}

// ---- The entity grid ---------------------------------------------------------

class Thing final : public MovingObject {
public:
    int32_t Kind() const override { return kMovingTraffic; }
    Vec3 Position() const override { return {}; }
    Vec3 Velocity() const override { return {}; }
    Mat3 Rotation() const override { return {}; }
    float Mass() const override { return 1000.0f; }
    MovingBounds Bounds() const override { return {}; }
};

class CountingListener final : public EntityGridListener {
public:
    void ObjectAppeared(MovingObject&) override { ++appeared; }
    void ObjectVanished(MovingObject&, int32_t) override { ++vanished; }
    int64_t appeared = 0;
    int64_t vanished = 0;
};

// Two registries of 900 objects: the second drops 45 of the first and adds
// 45 others.
struct Registries {
    Registries() : things(2000) {
        std::vector<int32_t> all;
        for (int32_t base : {kEntityCar, kEntityTraffic, kEntityTrailer, kEntityLooseProp, kEntityHelicopter})
            for (int32_t i = 0; i < 400; ++i)
                all.push_back(base + i);
        std::mt19937 rng(9);
        std::shuffle(all.begin(), all.end(), rng);
        previous.assign(all.begin(), all.begin() + 900);
        current.assign(all.begin() + 45, all.begin() + 945);
        std::sort(previous.begin(), previous.end());
        std::sort(current.begin(), current.end());
        InitEntityGrid(grid, 1000);
        auto fill = [&](const std::vector<int32_t>& ids) {
            ClearEntityGrid(grid);
            for (const int32_t id : ids)
                AddToEntityGrid(grid, id,
                                things[static_cast<size_t>(((id >> 16) - 1) * 400 + (id & 0xFFFF))]);
        };
        fill(previous);
        fill(current);
        grid.listener = &listener;
    }
    std::vector<Thing> things;
    std::vector<int32_t> previous, current;
    EntityGrid grid;
    CountingListener listener;
};

void BM_ReportEntityGridChanges(benchmark::State& state) {
    Registries r;
    for (auto _ : state)
        ReportEntityGridChanges(r.grid, nullptr);
    state.counters["changes"] = static_cast<double>(r.listener.appeared + r.listener.vanished) /
                                static_cast<double>(state.iterations());
}

void BM_SetDifferenceOfTheIdLists(benchmark::State& state) {
    Registries r;
    std::vector<int32_t> appeared, vanished;
    appeared.reserve(1000);
    vanished.reserve(1000);
    for (auto _ : state) {
        appeared.clear();
        vanished.clear();
        std::set_difference(r.current.begin(), r.current.end(), r.previous.begin(), r.previous.end(),
                            std::back_inserter(appeared));
        std::set_difference(r.previous.begin(), r.previous.end(), r.current.begin(), r.current.end(),
                            std::back_inserter(vanished));
        benchmark::DoNotOptimize(appeared.data());
        benchmark::DoNotOptimize(vanished.data());
    }
    state.counters["changes"] = static_cast<double>(appeared.size() + vanished.size());
}

// The true floor: one merge of the two lists that writes both differences.
void BM_OneMergeOfTheIdLists(benchmark::State& state) {
    Registries r;
    std::vector<int32_t> appeared, vanished;
    appeared.reserve(1000);
    vanished.reserve(1000);
    for (auto _ : state) {
        appeared.clear();
        vanished.clear();
        const int32_t* c = r.current.data();
        const int32_t* cEnd = c + r.current.size();
        const int32_t* p = r.previous.data();
        const int32_t* pEnd = p + r.previous.size();
        while (c != cEnd || p != pEnd) {
            if (p == pEnd || (c != cEnd && *p > *c)) {
                appeared.push_back(*c++);
            } else if (c == cEnd || *p < *c) {
                vanished.push_back(*p++);
            } else {
                ++c;
                ++p;
            }
        }
        benchmark::DoNotOptimize(appeared.data());
        benchmark::DoNotOptimize(vanished.data());
    }
    state.counters["changes"] = static_cast<double>(appeared.size() + vanished.size());
}

BENCHMARK(BM_UpdateLooseProps)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepOfThePropScene)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyWaterForces)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportEntityGridChanges)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetDifferenceOfTheIdLists)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneMergeOfTheIdLists)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bm::bench
