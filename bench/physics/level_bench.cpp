// Level queries and the level gathering on a generated 100,352-triangle
// heightfield, each against a brute-force loop over every triangle with the
// same per-triangle test, measured in the same run:
//  - RayCastLevel walks the collision cells along the ray; the baseline runs
//    RayIntersectsTriangle on every triangle (vertices already in metres in
//    one compact array, which favours the baseline).
//  - SweepSphereAgainstLevel walks the cells under the sweep box; the
//    baseline tests every triangle's box against the sweep box and sweeps
//    against those that overlap, as the level sweep does per listed triangle.
//  - GatherLevelTriangles walks the cells under a car-sized body's sphere;
//    the baseline runs SphereTouchesTriangle on every triangle and keeps the
//    touching ones.
// Figures are items (rays, sweeps, bodies) per second; the ratio of the two
// is the gain of the grids. And the step of 16 four-wheel rigs and 128 boxes
// on the heightfield, in milliseconds per step (the comparison with a
// reference engine is in bench/physics/bullet).

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/physics/level_scene.h"
#include "physics/level_queries.h"
#include "physics/level_shape.h"

namespace bm::bench {
namespace {

struct Heightfield {
    Heightfield() : builder(kLevelHalfExtent, kLevelHalfExtent), shape(std::make_unique<LevelShape>()) {
        const auto triangles = HeightfieldTriangles();
        for (const auto& t : triangles) {
            builder.AddTriangle(t[0], t[1], t[2]);
            metres.push_back({t[0] * 0.1f, t[1] * 0.1f, t[2] * 0.1f});
            const Vec3 n = Cross(t[1] - t[0], t[2] - t[0]);
            normals.push_back(n * (1.0f / Length(n)));
        }
        // A level the tables refuse leaves nothing to measure.
        if (!level.Assign(builder.Build())) std::abort();
        shape->level = &level;
    }
    test::LevelBuilder builder;
    LevelGeometry level;
    std::unique_ptr<LevelShape> shape;
    std::vector<std::array<Vec3, 3>> metres;
    std::vector<Vec3> normals;
};

const Heightfield& Field() {
    static const Heightfield field;
    return field;
}

float Ground(float x, float z) {
    return 0.1f * HillHeight(10.0f * x, 10.0f * z);
}

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

// Rays from 30 m above the ground downwards at random slants, 300 m long.
std::vector<Ray> Rays(int count) {
    std::mt19937 rng(5);
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        const float x = Uniform(rng, -380.0f, 380.0f);
        const float z = Uniform(rng, -380.0f, 380.0f);
        Vec3 d{Uniform(rng, -1.0f, 1.0f), -Uniform(rng, 0.2f, 1.0f), Uniform(rng, -1.0f, 1.0f)};
        d = d * (1.0f / Length(d));
        rays.push_back({{x, Ground(x, z) + 30.0f, z}, d});
    }
    return rays;
}

// Camera-like sweeps: from 1 to 4 m above the ground, 10 m along a direction
// that is mostly level.
std::vector<Ray> Sweeps(int count) {
    std::mt19937 rng(6);
    std::vector<Ray> sweeps;
    for (int i = 0; i < count; ++i) {
        const float x = Uniform(rng, -380.0f, 380.0f);
        const float z = Uniform(rng, -380.0f, 380.0f);
        Vec3 d{Uniform(rng, -1.0f, 1.0f), Uniform(rng, -0.4f, 0.1f), Uniform(rng, -1.0f, 1.0f)};
        d = d * (1.0f / Length(d));
        sweeps.push_back({{x, Ground(x, z) + Uniform(rng, 1.0f, 4.0f), z}, d});
    }
    return sweeps;
}

void BM_RayCastLevel(benchmark::State& state) {
    const Heightfield& f = Field();
    const std::vector<Ray> rays = Rays(4096);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        float distance = 300.0f;
        hits += RayCastLevel(f.level, r.origin, r.direction, distance) ? 1 : 0;
        benchmark::DoNotOptimize(distance);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_RayCastBruteForce(benchmark::State& state) {
    const Heightfield& f = Field();
    const std::vector<Ray> rays = Rays(4096);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        float best = 300.0f;
        bool hit = false;
        for (const auto& t : f.metres) {
            float d;
            if (RayIntersectsTriangle(r.origin, r.direction, t[0], t[1], t[2], d) && d < best) {
                best = d;
                hit = true;
            }
        }
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_SweepSphereAgainstLevel(benchmark::State& state) {
    const Heightfield& f = Field();
    const std::vector<Ray> sweeps = Sweeps(4096);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Ray& r = sweeps[i++ % sweeps.size()];
        float distance = 10.0f;
        hits += SweepSphereAgainstLevel(f.level, r.origin, 0.5f, r.direction, distance) ? 1 : 0;
        benchmark::DoNotOptimize(distance);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_SweepSphereBruteForce(benchmark::State& state) {
    const Heightfield& f = Field();
    const std::vector<Ray> sweeps = Sweeps(4096);
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Ray& r = sweeps[i++ % sweeps.size()];
        float distance = 10.0f;
        bool hit = false;
        const Vec3 end = r.origin + r.direction * distance;
        Vec3 lo{std::fmin(r.origin.x, end.x) - 0.5f, std::fmin(r.origin.y, end.y) - 0.5f,
                std::fmin(r.origin.z, end.z) - 0.5f};
        Vec3 hi{std::fmax(r.origin.x, end.x) + 0.5f, std::fmax(r.origin.y, end.y) + 0.5f,
                std::fmax(r.origin.z, end.z) + 0.5f};
        for (size_t k = 0; k < f.metres.size(); ++k) {
            const auto& t = f.metres[k];
            const float tx0 = std::fmin(std::fmin(t[0].x, t[1].x), t[2].x);
            const float tx1 = std::fmax(std::fmax(t[0].x, t[1].x), t[2].x);
            const float ty0 = std::fmin(std::fmin(t[0].y, t[1].y), t[2].y);
            const float ty1 = std::fmax(std::fmax(t[0].y, t[1].y), t[2].y);
            const float tz0 = std::fmin(std::fmin(t[0].z, t[1].z), t[2].z);
            const float tz1 = std::fmax(std::fmax(t[0].z, t[1].z), t[2].z);
            if (!(tx0 < hi.x && lo.x < tx1 && ty0 < hi.y && lo.y < ty1 && tz0 < hi.z && lo.z < tz1)) continue;
            float d = distance;
            if (SweepSphereAgainstTriangle(r.origin, 0.5f, r.direction, t[0], t[1], t[2], f.normals[k], d)) {
                distance = d;
                hit = true;
            }
        }
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(distance);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// Car-sized bodies (reach 2.2 m plus a metre for the wheels) 0.5 to 1.5 m
// above the ground.
std::vector<Vec3> BodyPositions(int count) {
    std::mt19937 rng(7);
    std::vector<Vec3> positions;
    for (int i = 0; i < count; ++i) {
        const float x = Uniform(rng, -380.0f, 380.0f);
        const float z = Uniform(rng, -380.0f, 380.0f);
        positions.push_back({x, Ground(x, z) + Uniform(rng, 0.5f, 1.5f), z});
    }
    return positions;
}

constexpr float kGatherRadius = 3.2f;

void BM_GatherLevelTriangles(benchmark::State& state) {
    const Heightfield& f = Field();
    const std::vector<Vec3> positions = BodyPositions(4096);
    RigidBody body;
    body.kind = 3;
    size_t i = 0;
    int64_t gathered = 0;
    for (auto _ : state) {
        body.position = positions[i++ % positions.size()];
        GatherLevelTriangles(*f.shape, body, kGatherRadius);
        gathered += f.shape->triangleRefCount;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = static_cast<double>(gathered) / static_cast<double>(state.iterations());
}

void BM_GatherBruteForce(benchmark::State& state) {
    const Heightfield& f = Field();
    const std::vector<Vec3> positions = BodyPositions(4096);
    std::vector<int32_t> touching;
    touching.reserve(4096);
    size_t i = 0;
    int64_t gathered = 0;
    for (auto _ : state) {
        const Vec3 c = positions[i++ % positions.size()];
        touching.clear();
        for (size_t k = 0; k < f.metres.size(); ++k) {
            const auto& t = f.metres[k];
            if (SphereTouchesTriangle(t[0] - c, t[1] - c, t[2] - c, f.normals[k], kGatherRadius))
                touching.push_back(static_cast<int32_t>(k));
        }
        gathered += static_cast<int64_t>(touching.size());
        benchmark::DoNotOptimize(touching.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = static_cast<double>(gathered) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_RayCastLevel)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayCastBruteForce)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepSphereAgainstLevel)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepSphereBruteForce)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatherLevelTriangles)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatherBruteForce)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Args: rigs, boxes, steps per second. 1 s of settling, then 2 s timed.
void BM_WheeledRigsOnLevel(benchmark::State& state) {
    const LevelSceneSetup setup =
        HeightfieldScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int rate = static_cast<int>(state.range(2));
    for (auto _ : state) {
        const LevelRunResult r = RunOursOnLevel(setup, 1.0f / static_cast<float>(rate), rate, 2 * rate);
        state.SetIterationTime(r.secondsPerStep);
        state.counters["rig_height"] = r.rigHeight;
        state.counters["boxes_asleep"] = r.boxesAsleep;
    }
}

BENCHMARK(BM_WheeledRigsOnLevel)
    ->Args({16, 128, 60})
    ->Args({16, 128, 12})
    ->ArgNames({"rigs", "boxes", "hz"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm::bench
