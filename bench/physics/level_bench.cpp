// Level queries and the level gathering on a generated 100,352-triangle
// heightfield, measured in the same run against two baselines with the same
// per-triangle tests:
//  - the floor, the same work written plainly: a uniform grid of the level's
//    25.6 m cells built once over the same triangles (each triangle listed in
//    every cell its ground box overlaps, vertices already in metres in one
//    compact array), walked as the level walks its cells (counter "same":
//    the share of the queries where it finds what the level finds);
//  - every triangle tested, the brute-force way (the grid's gain).
// The three queries:
//  - RayCastLevel walks the collision cells along the ray's ground
//    projection, nearest first, until the next cell lies beyond the nearest
//    hit or the ray leaves the level's height band; RayIntersectsTriangle on
//    each listed triangle.
//  - SweepSphereAgainstLevel walks the cells under the sweep box; each listed
//    triangle's box against the sweep box, then the sweep against those that
//    overlap (the box shrinks with each hit).
//  - GatherLevelTriangles walks the cells under a car-sized body's sphere and
//    keeps the triangles that touch it (SphereTouchesTriangle); the floor
//    tests each listed triangle's ground box against the sphere's first.
// Figures are items (rays, sweeps, bodies) per second. The counters
// (hit_share, triangles) must agree between the three sides. And the step of
// 16 four-wheel rigs and 128 boxes
// on the heightfield, in milliseconds per step (the comparison with a
// reference engine is in bench/physics/bullet).

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/physics/level_scene.h"
#include "physics/level_queries.h"
#include "physics/level_shape.h"

namespace bm::bench {
namespace {

// Holds the same triangles in two forms: level, built from game units through builder, for the
// engine's queries, and metres with normals for the grid and the brute-force loops. metres and
// normals grow in one pass, so index k means the same triangle in both.
struct Heightfield {
    Heightfield() : builder(kLevelHalfExtent, kLevelHalfExtent), shape(std::make_unique<LevelShape>()) {
        const auto triangles = HeightfieldTriangles();
        for (const auto& t : triangles) {
            builder.AddTriangle(t[0], t[1], t[2]);
            // The factor 0.1 turns game units into metres: a vertex at 256 units lands at 25.6 m,
            // the width of one grid cell. Distances found on these vertices can then be compared
            // directly with those of the level queries.
            metres.push_back({t[0] * 0.1f, t[1] * 0.1f, t[2] * 0.1f});
            const Vec3 n = Cross(t[1] - t[0], t[2] - t[0]);
            // The edges are in game units, but a uniform scale leaves the direction alone, so the
            // unit normal serves the metre vertices too. A triangle without area would have a
            // zero-length cross product and get a non-finite normal.
            normals.push_back(n * (1.0f / Length(n)));
        }
        // A level the tables refuse leaves nothing to measure.
        if (!level.Assign(builder.Build())) std::abort();
        // The shape stores the address of the level member, so this object must stay where it is
        // while the shape is in use. Field() builds it in place for that reason.
        shape->level = &level;
    }
    test::LevelBuilder builder;
    LevelGeometry level;
    // Declared after level, and so destroyed before it: the address held by the shape stays valid
    // for the shape's whole life.
    std::unique_ptr<LevelShape> shape;
    std::vector<std::array<Vec3, 3>> metres;
    std::vector<Vec3> normals;
};

const Heightfield& Field() {
    // Built on the first call and shared from then on. The benchmarks call this ahead of their
    // timing loops, which keeps the build out of the figures. The const does not reach through the
    // unique_ptr, so a gather may still write its results into *shape.
    static const Heightfield field;
    return field;
}

// The floor's grid: 25.6 m cells over the level's square, each holding the
// triangles whose ground box overlaps it.
class PlainGrid {
public:
    // Cells are listed from the triangles in game units, as the level's cell
    // lists are; the queries work in metres.
    explicit PlainGrid(const std::vector<std::array<Vec3, 3>>& triangles) : triangles_(triangles) {
        // Cell numbers run from -half_ to half_ - 1 around the origin and are shifted by half_ to
        // start at zero, which makes the grid cells_ = 2 * half_ wide. lists_ gets one list per
        // cell.
        half_ = 2 * kLevelHalfExtent;
        cells_ = 2 * half_;
        lists_.resize(static_cast<size_t>(cells_) * static_cast<size_t>(cells_));
        // Generates the heightfield a second time, so this relies on getting the same triangles in
        // the same order as the list passed in: k indexes both.
        const std::vector<std::array<Vec3, 3>> units = HeightfieldTriangles();
        for (size_t k = 0; k < units.size(); ++k) {
            const auto& t = triangles[k];
            Bounds b{};
            b.x0 = std::fmin(std::fmin(t[0].x, t[1].x), t[2].x);
            b.x1 = std::fmax(std::fmax(t[0].x, t[1].x), t[2].x);
            b.z0 = std::fmin(std::fmin(t[0].z, t[1].z), t[2].z);
            b.z1 = std::fmax(std::fmax(t[0].z, t[1].z), t[2].z);
            // The height band of the whole field, in metres. RayCast uses it to stop once a ray
            // has left the band for good.
            minY_ = std::fmin(minY_, std::fmin(std::fmin(t[0].y, t[1].y), t[2].y));
            maxY_ = std::fmax(maxY_, std::fmax(std::fmax(t[0].y, t[1].y), t[2].y));
            bounds_.push_back(b);
            const auto& u = units[k];
            // floor is needed because a bare cast rounds towards zero and would merge the cells on
            // both sides of the origin. A vertex at -300 units gives -1.17, floors to -2 and lands
            // in column half_ - 2; one at 300 lands in half_ + 1. A vertex on the far edge floors
            // to cells_, one past the last column, and Clamp pulls it back.
            const int32_t c0 = Clamp(
                static_cast<int32_t>(std::floor(std::fmin(std::fmin(u[0].x, u[1].x), u[2].x) / 256.0f)) +
                half_);
            const int32_t c1 = Clamp(
                static_cast<int32_t>(std::floor(std::fmax(std::fmax(u[0].x, u[1].x), u[2].x) / 256.0f)) +
                half_);
            const int32_t r0 = Clamp(
                static_cast<int32_t>(std::floor(std::fmin(std::fmin(u[0].z, u[1].z), u[2].z) / 256.0f)) +
                half_);
            const int32_t r1 = Clamp(
                static_cast<int32_t>(std::floor(std::fmax(std::fmax(u[0].z, u[1].z), u[2].z) / 256.0f)) +
                half_);
            // Listing the triangle in the full range of cells lets a query find it from whichever
            // of them it visits. The price is that a query crossing several of them meets it more
            // than once.
            for (int32_t r = r0; r <= r1; ++r) {
                for (int32_t c = c0; c <= c1; ++c)
                    lists_[Index(c, r)].push_back(static_cast<int32_t>(k));
            }
        }
    }

    int32_t Clamp(int32_t i) const { return std::min(std::max(i, 0), cells_ - 1); }
    // The cell of a coordinate in metres, clamped into the grid.
    int32_t Cell(float v) const {
        // The same mapping for metres: -30 m becomes -300 units and column half_ - 2, which spans
        // -51.2 m to -25.6 m. The 10 and 256 here must agree with kCell, from which RayCast takes
        // the cell edges.
        return Clamp(static_cast<int32_t>(std::floor(v * 10.0f / 256.0f)) + half_);
    }

    // distance is the longest reach on entry and the nearest hit on return; a miss leaves it
    // unchanged. The walk starts in the origin's cell and crosses one cell boundary at a time.
    bool RayCast(const Vec3& o, const Vec3& d, float& distance) {
        int32_t c = Cell(o.x), r = Cell(o.z);
        const int32_t stepC = d.x > 0.0f ? 1 : -1;
        const int32_t stepR = d.z > 0.0f ? 1 : -1;
        bool hit = false;
        for (;;) {
            for (const int32_t k : lists_[Index(c, r)]) {
                const auto& t = triangles_[static_cast<size_t>(k)];
                float h;
                // h is read only after the test has succeeded, thanks to the short circuit.
                // Comparing with distance keeps the nearest hit, whatever the order of the list,
                // and rejects hits past the ray's reach.
                if (RayIntersectsTriangle(o, d, t[0], t[1], t[2], h) && h < distance) {
                    distance = h;
                    hit = true;
                }
            }
            // The ray's distance to the next cell boundary across x and z.
            const float edgeX = static_cast<float>(c - half_ + (stepC > 0 ? 1 : 0)) * kCell;
            const float edgeZ = static_cast<float>(r - half_ + (stepR > 0 ? 1 : 0)) * kCell;
            // Both distances are measured from the origin, not from the previous cell, so rounding
            // does not build up along the walk. With o.x = 30, d.x = 0.6 and the edge at 51.2, tx
            // is about 35.3. A zero component gets a huge value, so that axis is not crossed, and
            // a vertical ray stops after its first cell.
            const float tx = d.x != 0.0f ? (edgeX - o.x) / d.x : 3.4e38f;
            const float tz = d.z != 0.0f ? (edgeZ - o.z) / d.z : 3.4e38f;
            const float exit = std::fmin(tx, tz);
            // A triangle can reach beyond this cell, so a hit may lie past the exit and a nearer
            // one may wait in the next cell. With a hit at 40 and the exit at 35 the walk goes on;
            // with the next exit at 60 it ends. Without a hit, the ray's reach ends it in the same
            // way.
            if (exit > distance) break;
            const float y = o.y + d.y * exit;
            // Leaving the band counts only in the direction of travel: a ray that starts above the
            // highest triangle and points down must keep walking.
            if ((d.y < 0.0f && y < minY_) || (d.y > 0.0f && y > maxY_)) break;
            // When the ray passes exactly through a corner, x goes first. tz is unchanged on the
            // next turn, so the row step follows at the same distance.
            if (tx <= tz) {
                c += stepC;
            } else {
                r += stepR;
            }
            if (c < 0 || c >= cells_ || r < 0 || r >= cells_) break;
        }
        return hit;
    }

    // Takes and returns distance as RayCast does. normals must be parallel to the triangle list,
    // since both are indexed by k.
    bool Sweep(const Vec3& o, float radius, const Vec3& d, float& distance,
               const std::vector<Vec3>& normals) {
        Box box = SweepBox(o, o + d * distance, radius);
        bool hit = false;
        // The cell range is fixed from the full-length sweep. After a hit the loops still visit
        // the far cells, but the box test below rejects triangles that the shortened sweep no
        // longer reaches.
        const int32_t c0 = Cell(box.lo.x), c1 = Cell(box.hi.x), r0 = Cell(box.lo.z), r1 = Cell(box.hi.z);
        for (int32_t r = r0; r <= r1; ++r) {
            for (int32_t c = c0; c <= c1; ++c) {
                for (const int32_t k : lists_[Index(c, r)]) {
                    const auto& t = triangles_[static_cast<size_t>(k)];
                    const float ty0 = std::fmin(std::fmin(t[0].y, t[1].y), t[2].y);
                    const float ty1 = std::fmax(std::fmax(t[0].y, t[1].y), t[2].y);
                    const Bounds& b = bounds_[static_cast<size_t>(k)];
                    // Strict comparisons: a triangle whose box merely touches the sweep box is
                    // skipped. The height range is worked out here, as the stored bounds cover x
                    // and z alone.
                    if (!(b.x0 < box.hi.x && box.lo.x < b.x1 && ty0 < box.hi.y && box.lo.y < ty1 &&
                          b.z0 < box.hi.z && box.lo.z < b.z1))
                        continue;
                    // Works on a copy that starts at the current limit, so distance changes only
                    // when the sweep reports a hit.
                    float h = distance;
                    if (SweepSphereAgainstTriangle(o, radius, d, t[0], t[1], t[2],
                                                   normals[static_cast<size_t>(k)], h)) {
                        distance = h;
                        hit = true;
                        // Shrinking the box makes later rejections cheaper. A 10 m sweep along x
                        // with radius 0.5 covers -0.5 to 10.5 from its origin; after a hit at 4 m
                        // it covers -0.5 to 4.5.
                        box = SweepBox(o, o + d * distance, radius);
                    }
                }
            }
        }
        return hit;
    }

    void Gather(const Vec3& centre, float radius, const std::vector<Vec3>& normals,
                std::vector<int32_t>& out) {
        // Empties the list but keeps its capacity, so repeated calls can reuse the caller's
        // reserved memory.
        out.clear();
        const float x0 = centre.x - radius, x1 = centre.x + radius;
        const float z0 = centre.z - radius, z1 = centre.z + radius;
        for (int32_t r = Cell(z0); r <= Cell(z1); ++r) {
            for (int32_t c = Cell(x0); c <= Cell(x1); ++c) {
                for (const int32_t k : lists_[Index(c, r)]) {
                    const Bounds& b = bounds_[static_cast<size_t>(k)];
                    if (!(b.x0 <= x1 && x0 <= b.x1 && b.z0 <= z1 && z0 <= b.z1)) continue;
                    const auto& t = triangles_[static_cast<size_t>(k)];
                    const Vec3& n = normals[static_cast<size_t>(k)];
                    const Vec3 v[3] = {t[0] - centre, t[1] - centre, t[2] - centre};
                    // With the vertices relative to the centre, this is the signed distance from
                    // the centre to the triangle's plane. For flat ground 2 m below and an upward
                    // normal, d is -2, which passes at radius 3.2. The cheap plane test spares
                    // FootTouchesTriangle for planes out of reach.
                    const float d = Dot(n, v[0]);
                    if (std::fabs(d) <= radius && FootTouchesTriangle(v, n, d, radius, 0.00001f))
                        out.push_back(k);
                }
            }
        }
    }

    struct Box {
        Vec3 lo;
        Vec3 hi;
    };
    // fmin and fmax order the corners for either sign of each direction component; r then widens
    // the box on all sides so that it holds the sphere at both ends.
    static Box SweepBox(const Vec3& from, const Vec3& to, float r) {
        return {Vec3{std::fmin(from.x, to.x) - r, std::fmin(from.y, to.y) - r, std::fmin(from.z, to.z) - r},
                Vec3{std::fmax(from.x, to.x) + r, std::fmax(from.y, to.y) + r, std::fmax(from.z, to.z) + r}};
    }

private:
    static constexpr float kCell = 25.6f;
    struct Bounds {
        float x0, x1, z0, z1;
    };
    // Row by row, without a range check: callers pass clamped cells or, in RayCast, leave the loop
    // before using a cell outside the grid.
    size_t Index(int32_t c, int32_t r) const {
        return static_cast<size_t>(r) * static_cast<size_t>(cells_) + static_cast<size_t>(c);
    }
    // A reference, not a copy, so the vector must outlive the grid. The benchmarks pass f.metres,
    // which lives in the static field.
    const std::vector<std::array<Vec3, 3>>& triangles_;
    int32_t half_ = 0;
    int32_t cells_ = 0;
    float minY_ = 3.4e38f;
    float maxY_ = -3.4e38f;
    std::vector<std::vector<int32_t>> lists_;
    std::vector<Bounds> bounds_;
};

float Ground(float x, float z) {
    // Takes and returns metres around a height function in game units: x = 3 m is looked up at 30
    // units, and a height of 50 units comes back as 5 m.
    return 0.1f * HillHeight(10.0f * x, 10.0f * z);
}

// Carries no length: the benchmarks set the reach themselves, 300 m for rays and 10 m for sweeps.
struct Ray {
    Vec3 origin;
    Vec3 direction;
};

// Rays from 30 m above the ground downwards at random slants, 300 m long.
std::vector<Ray> Rays(int count) {
    // The fixed seed gives the three ray benchmarks the same rays, without which their hit shares
    // could not be compared. Adding or reordering draws below changes all later rays.
    std::mt19937 rng(5);
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        const float x = Uniform(rng, -380.0f, 380.0f);
        const float z = Uniform(rng, -380.0f, 380.0f);
        // The downward part is at least 0.2 before scaling, so the length cannot be zero. The
        // flattest case, (1, -0.2, 1), falls about 0.14 m per metre and needs some 214 m to drop
        // 30 m, within the 300 m reach over level ground.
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
        // The lowest start, 1 m up, leaves about half a metre between the ground below and the 0.5
        // m sphere the benchmarks sweep.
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
        // Cycles through the rays, so a run can have any number of iterations. One with fewer than
        // 4096 covers just the first rays, and its hit share is the share among those.
        const Ray& r = rays[i++ % rays.size()];
        // Reset for each ray because the query overwrites it with the hit; a leftover value would
        // shorten the next ray.
        float distance = 300.0f;
        hits += RayCastLevel(f.level, r.origin, r.direction, distance) ? 1 : 0;
        benchmark::DoNotOptimize(distance);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_RayCastPlainGrid(benchmark::State& state) {
    const Heightfield& f = Field();
    PlainGrid grid(f.metres);
    const std::vector<Ray> rays = Rays(4096);
    // Outside the timing: the floor finds what the level finds.
    int same = 0;
    for (const Ray& r : rays) {
        float ours = 300.0f, plain = 300.0f;
        const bool hit = RayCastLevel(f.level, r.origin, r.direction, ours);
        // The && finishes the grid's cast before plain is read, so the order of the operands
        // matters. A ray counts as the same when both sides agree on hit or miss and their
        // distances differ by at most 0.0001.
        same += hit == grid.RayCast(r.origin, r.direction, plain) && std::fabs(ours - plain) <= 1e-4f ? 1 : 0;
    }
    state.counters["same"] = static_cast<double>(same) / static_cast<double>(rays.size());
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ % rays.size()];
        float distance = 300.0f;
        hits += grid.RayCast(r.origin, r.direction, distance) ? 1 : 0;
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
        // best plays the part of distance in the grid's cast: it starts at the reach and drops
        // with each nearer hit, so the result does not depend on the triangle order.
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

void BM_SweepSpherePlainGrid(benchmark::State& state) {
    const Heightfield& f = Field();
    PlainGrid grid(f.metres);
    const std::vector<Ray> sweeps = Sweeps(4096);
    // Outside the timing: the floor finds what the level finds.
    int same = 0;
    for (const Ray& r : sweeps) {
        float ours = 10.0f, plain = 10.0f;
        const bool hit = SweepSphereAgainstLevel(f.level, r.origin, 0.5f, r.direction, ours);
        // As in the ray check, the grid's sweep must come before the comparison, since it writes
        // plain. The comparison runs ahead of the timing loop and leaves the measured figure
        // alone.
        same += hit == grid.Sweep(r.origin, 0.5f, r.direction, plain, f.normals) &&
                        std::fabs(ours - plain) <= 1e-4f
                    ? 1
                    : 0;
    }
    state.counters["same"] = static_cast<double>(same) / static_cast<double>(sweeps.size());
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Ray& r = sweeps[i++ % sweeps.size()];
        float distance = 10.0f;
        hits += grid.Sweep(r.origin, 0.5f, r.direction, distance, f.normals) ? 1 : 0;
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
        // The box is built once for the full 10 m and, unlike the grid's, does not shrink after a
        // hit. The shorter limit reaches the later triangles through d alone.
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
            // d goes in as the current limit and is copied to distance only on a hit, the same
            // protocol as in PlainGrid::Sweep.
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

// Shared by the three gather benchmarks and the check between them; their triangle counts compare
// only at one radius.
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
        // Reads the count left in the shared shape by the call just made. It has to be taken
        // before the next gather, which reports through the same field.
        gathered += f.shape->triangleRefCount;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = static_cast<double>(gathered) / static_cast<double>(state.iterations());
}

void BM_GatherPlainGrid(benchmark::State& state) {
    const Heightfield& f = Field();
    PlainGrid grid(f.metres);
    const std::vector<Vec3> positions = BodyPositions(4096);
    std::vector<int32_t> touching;
    // Reserved ahead of the loop so that gathers of up to 4096 triangles do not allocate while
    // being timed.
    touching.reserve(4096);
    // Outside the timing: the floor gathers as many triangles as the level.
    RigidBody body;
    body.kind = 3;
    int same = 0;
    for (const Vec3& p : positions) {
        body.position = p;
        GatherLevelTriangles(*f.shape, body, kGatherRadius);
        grid.Gather(p, kGatherRadius, f.normals, touching);
        // Compares the number of triangles for each position, not which ones they are.
        same += static_cast<size_t>(f.shape->triangleRefCount) == touching.size() ? 1 : 0;
    }
    state.counters["same"] = static_cast<double>(same) / static_cast<double>(positions.size());
    size_t i = 0;
    int64_t gathered = 0;
    for (auto _ : state) {
        grid.Gather(positions[i++ % positions.size()], kGatherRadius, f.normals, touching);
        gathered += static_cast<int64_t>(touching.size());
        benchmark::DoNotOptimize(touching.data());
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
            // The vertices are moved so that the sphere's centre is the origin. The normal is a
            // direction and needs no shift.
            if (SphereTouchesTriangle(t[0] - c, t[1] - c, t[2] - c, f.normals[k], kGatherRadius))
                touching.push_back(static_cast<int32_t>(k));
        }
        gathered += static_cast<int64_t>(touching.size());
        benchmark::DoNotOptimize(touching.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = static_cast<double>(gathered) / static_cast<double>(state.iterations());
}

// Three repetitions with aggregates only: the report shows statistics such as mean and median
// instead of the single runs. The unit changes how times are printed, not how they are measured.
BENCHMARK(BM_RayCastLevel)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayCastPlainGrid)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayCastBruteForce)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepSphereAgainstLevel)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepSpherePlainGrid)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepSphereBruteForce)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatherLevelTriangles)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatherPlainGrid)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatherBruteForce)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Args: rigs, boxes, steps per second. 1 s of settling, then 2 s timed.
void BM_WheeledRigsOnLevel(benchmark::State& state) {
    // The scene description is made once, outside the loop, and handed to the run below.
    const LevelSceneSetup setup =
        HeightfieldScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int rate = static_cast<int>(state.range(2));
    for (auto _ : state) {
        // The step counts follow the rate so that the simulated time stays the same: at 60 Hz that
        // is 60 untimed and 120 timed steps of 1/60 s, at 12 Hz 12 and 24 steps of 1/12 s.
        const LevelRunResult r = RunOursOnLevel(setup, 1.0f / static_cast<float>(rate), rate, 2 * rate);
        // Reports the time of one step as the time of the iteration, so building and settling stay
        // out of the figure. This takes effect through UseManualTime in the registration.
        state.SetIterationTime(r.secondsPerStep);
        state.counters["rig_height"] = r.rigHeight;
        state.counters["boxes_asleep"] = r.boxesAsleep;
    }
}

// The order in Args must match the range indices read above and the names in ArgNames. Iterations
// is fixed at 1 because one iteration already averages 2 * rate steps; left to itself, the library
// would repeat whole scenes until the small per-step times added up to its minimum.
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
