// Physics step cost on generated scenes, and the broadphase update against a
// brute-force overlap loop over the same boxes.
//
// Scene figures are milliseconds per step (manual time: only the stepping
// window is timed, never the scene construction), with the number of bodies
// asleep and their mean height at the end as a plausibility check. "Awake"
// times the first 2 s after the drop, "asleep" 1 s after 10 s of settling.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>
#include <vector>

#include "bench/physics/engine_scene.h"

namespace bm::bench {
namespace {

void SetCounters(benchmark::State& state, const RunResult& r) {
    state.SetIterationTime(r.secondsPerStep);
    state.counters["asleep"] = r.asleep;
    state.counters["mean_y"] = r.meanY;
}

// Args: body count, steps per second, asleep window (0/1).
void RunScene(benchmark::State& state, SceneSetup (*make)(int, uint32_t)) {
    const int count = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    const bool asleep = state.range(2) != 0;
    const SceneSetup setup = make(count, 11);
    for (auto _ : state) {
        const RunResult r =
            RunOurs(setup, 1.0f / static_cast<float>(rate), asleep ? 10 * rate : 0, asleep ? rate : 2 * rate);
        SetCounters(state, r);
    }
}

void BM_DroppedBoxes(benchmark::State& state) {
    RunScene(state, DroppedBoxes);
}
void BM_SpheresInWalls(benchmark::State& state) {
    RunScene(state, SpheresInWalls);
}
void BM_RandomMovers(benchmark::State& state) {
    RunScene(state, RandomMovers);
}

BENCHMARK(BM_DroppedBoxes)
    ->ArgsProduct({{100, 500, 1000, 2000}, {60, 12}, {0, 1}})
    ->ArgNames({"bodies", "hz", "asleep"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpheresInWalls)
    ->ArgsProduct({{500, 2000}, {60, 12}, {0}})
    ->ArgNames({"bodies", "hz", "asleep"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomMovers)
    ->ArgsProduct({{500, 2000}, {60}, {0}})
    ->ArgNames({"bodies", "hz", "asleep"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// --- Broadphase ----------------------------------------------------------------
// count static boxes (1 to 3 m) spread so that each overlaps a few others;
// every step each box moves by a small random amount and back. Both sides
// refresh the bounds of every body; the engine then runs its step (the
// incremental sweep, the pair pool and a pair walk that skips static pairs).
// The floor is a sort-and-sweep rebuilt every step: the x intervals of all
// bodies sorted afresh (std::sort), swept with a list of open intervals, and
// every pair that also overlaps in z listed. (A loop over every pair of
// bounds, the quadratic way, is kept as a second reference.)

struct MovingBoxes {
    explicit MovingBoxes(int count) {
        std::mt19937 rng(21);
        const float half = 1.1f * std::sqrt(static_cast<float>(count));
        for (int i = 0; i < count; ++i) {
            const Vec3 p{Uniform(rng, -half, half), 1.0f, Uniform(rng, -half, half)};
            const Vec3 size{Uniform(rng, 1.0f, 3.0f), 1.0f, Uniform(rng, 1.0f, 3.0f)};
            bodies.push_back(scene.AddBox(p, size, 0.0f));
            moves.push_back({Uniform(rng, -0.05f, 0.05f), 0.0f, Uniform(rng, -0.05f, 0.05f)});
        }
    }
    void Move(int step) {
        const float sign = (step / 20) % 2 == 0 ? 1.0f : -1.0f;
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->position += moves[i] * sign;
    }
    test::PhysicsScene scene;
    std::vector<RigidBody*> bodies;
    std::vector<Vec3> moves;
};

void BM_BroadphaseUpdate(benchmark::State& state) {
    MovingBoxes boxes(static_cast<int>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        boxes.Move(step++);
        boxes.scene.world.Step(1.0f / 60.0f);
    }
    state.counters["pairs"] = boxes.scene.world.pairCount;
}

void BM_BroadphaseBruteForce(benchmark::State& state) {
    MovingBoxes boxes(static_cast<int>(state.range(0)));
    std::vector<std::pair<int32_t, int32_t>> pairs;
    int step = 0;
    for (auto _ : state) {
        boxes.Move(step++);
        for (RigidBody* body : boxes.bodies)
            body->Integrate(0.0f);
        pairs.clear();
        const size_t n = boxes.bodies.size();
        for (size_t i = 0; i < n; ++i) {
            const RigidBody& a = *boxes.bodies[i];
            for (size_t j = i + 1; j < n; ++j) {
                const RigidBody& b = *boxes.bodies[j];
                if (a.boundsMin.x <= b.boundsMax.x && b.boundsMin.x <= a.boundsMax.x &&
                    a.boundsMin.z <= b.boundsMax.z && b.boundsMin.z <= a.boundsMax.z) {
                    pairs.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(j));
                }
            }
        }
        benchmark::DoNotOptimize(pairs.data());
    }
    state.counters["pairs"] = static_cast<double>(pairs.size());
}

void BM_BroadphaseSortAndSweep(benchmark::State& state) {
    MovingBoxes boxes(static_cast<int>(state.range(0)));
    struct End {
        float x;
        int32_t body;  // the lower end as body, the upper end as -1 - body
    };
    std::vector<End> ends;
    std::vector<int32_t> open;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    int step = 0;
    for (auto _ : state) {
        boxes.Move(step++);
        for (RigidBody* body : boxes.bodies)
            body->Integrate(0.0f);
        ends.clear();
        for (size_t i = 0; i < boxes.bodies.size(); ++i) {
            ends.push_back({boxes.bodies[i]->boundsMin.x, static_cast<int32_t>(i)});
            ends.push_back({boxes.bodies[i]->boundsMax.x, -1 - static_cast<int32_t>(i)});
        }
        // Lower ends before upper ends at the same x, so that touching
        // boxes pair as in the engine.
        std::sort(ends.begin(), ends.end(),
                  [](const End& a, const End& b) { return a.x < b.x || (a.x == b.x && a.body > b.body); });
        open.clear();
        pairs.clear();
        for (const End& e : ends) {
            if (e.body < 0) {
                open.erase(std::find(open.begin(), open.end(), -1 - e.body));
                continue;
            }
            const RigidBody& a = *boxes.bodies[static_cast<size_t>(e.body)];
            for (const int32_t other : open) {
                const RigidBody& b = *boxes.bodies[static_cast<size_t>(other)];
                if (a.boundsMin.z <= b.boundsMax.z && b.boundsMin.z <= a.boundsMax.z)
                    pairs.emplace_back(other, e.body);
            }
            open.push_back(e.body);
        }
        benchmark::DoNotOptimize(pairs.data());
    }
    state.counters["pairs"] = static_cast<double>(pairs.size());
}

BENCHMARK(BM_BroadphaseUpdate)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadphaseSortAndSweep)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroadphaseBruteForce)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(8000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bm::bench
