// The computer drivers' planning against plain floors measured in the same
// run:
// - Plan of 16 cars on a generated city network with 400 moving objects in
//   the entity grid, against a reference that is not the same work: its
//   relaxation alone, the same number of relaxation passes per level (as
//   Plan ran them) over plain float arrays of the same node counts (chord
//   force, momentum, clamping to fixed bounds), without the obstacle search
//   along the slices; it bounds Plan from below. The counter worst_passes
//   is the largest pass count of a level.
// - CollectSliceObjects of one slice against a plain loop over the same
//   entity positions in float arrays that projects each onto the slice
//   (with the same early rejection of points far to one side) and counts
//   the ones inside (no records, no sorting, no calls through MovingObject).
// - UpdateSpeedAdvice of 16 cars at 50 m/s along the data pack's track
//   against UpdateTrackPosition of the same cars at the same places.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "drivers/path_obstacles.h"
#include "drivers/route_planner.h"
#include "drivers/speed_advice.h"
#include "physics/entity_grid.h"
#include "physics/moving_object.h"
#include "platform/byte_source.h"
#include "roads/road_state.h"
#include "roads/track_files.h"
#include "roads/track_position.h"
#include "tests/support/road_writers.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/pack_terrain.h"
#include "vehicles/car.h"

namespace {

using bm::RoadNet;
using bm::RoutePlan;
using bm::RouteRequest;

// A small random generator with a fixed sequence per seed, so that each run builds the same city
// and feeds the floor the same offsets. The multiplier and the increment are both odd, which makes
// the lowest bit of the state alternate and gives the low bits short cycles; Next drops the lowest
// 8 bits for that reason and returns 24.
struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Takes 16 bits of Next, so the result lies in [0, 1): at most 65535 / 65536, never 1.
    float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65536.0f; }
};

// Stands for the traffic things and for the planning cars alike; the two differ only in the entity
// id under which City adds them to the grid.
class Thing final : public bm::MovingObject {
public:
    bm::Vec3 position;
    bm::Vec3 velocity;
    int32_t Kind() const override { return bm::kMovingTraffic; }
    bm::Vec3 Position() const override { return position; }
    bm::Vec3 Velocity() const override { return velocity; }
    bm::Mat3 Rotation() const override { return {}; }
    float Mass() const override { return 1200.0f; }
    bm::MovingBounds Bounds() const override { return {{-8, -5, -20}, {8, 5, 20}}; }
};

constexpr int kSide = 16;
constexpr float kBlock = 400.0f;
constexpr int kCars = 16;
constexpr int kThings = 400;

// A jittered street grid with 80-unit wide roads, 16 routes across it, 400
// things on the streets and 16 planning cars at their routes' starts.
struct City {
    RoadNet net;
    std::vector<std::vector<int16_t>> routes;
    std::vector<Thing> things;
    std::vector<Thing> cars;
    bm::EntityGrid grid;
    std::vector<RoutePlan> plans;

    City() {
        bm::test::RoadNetWriter w;
        Lcg random{52};
        // The jitter is below 60 on a spacing of 400, so neighbours in a row stay between 340 and
        // 460 apart along it. No two nodes coincide, and the divisions by a link's length below
        // are never by zero.
        for (int z = 0; z < kSide; ++z) {
            for (int x = 0; x < kSide; ++x)
                w.AddNode(kBlock * static_cast<float>(x) + 60.0f * random.Unit(), 0.0f,
                          kBlock * static_cast<float>(z) + 60.0f * random.Unit());
        }
        for (int z = 0; z < kSide; ++z) {
            for (int x = 0; x < kSide; ++x) {
                // Each node joins only its right and its next-row neighbour, so each street is
                // added once: 2 * 16 * 15 = 480 roads. -1 marks a neighbour beyond the edge: node
                // 15 (x = 15, z = 0) has none to the right and 31 in the next row.
                for (const int other :
                     {x + 1 < kSide ? z * kSide + x + 1 : -1, z + 1 < kSide ? (z + 1) * kSide + x : -1}) {
                    if (other < 0) continue;
                    const int s = w.AddRoad(z * kSide + x, other);
                    w.segments[static_cast<size_t>(s)].SetProfile(-40.0f, -15.0f, 15.0f, 40.0f);
                }
            }
        }
        w.GroupLinks();
        static bm::test::TempDir dir;
        if (!net.Load(dir.Write("city.net", w.Build()))) throw std::runtime_error("network refused");
        // 256 is kSide * kSide, enough for a route that visits each node at most once. It is
        // written out here and does not follow a change of kSide.
        std::vector<int16_t> nodes(256), links(256);
        // Draws pairs of nodes until there are kCars routes. routes and cars grow together, so the
        // same index names a car and its route.
        while (static_cast<int>(routes.size()) < kCars) {
            const int start = static_cast<int>(random.Next() % (kSide * kSide));
            const int goal = static_cast<int>(random.Next() % (kSide * kSide));
            const int n = net.FindRoute(start, goal, nodes, links);
            // n counts nodes, and a route of n nodes has n - 1 links. Short routes and results of
            // zero or less are drawn again, so an accepted route has at least 7 links and links[0]
            // is valid.
            if (n < 8) continue;
            routes.emplace_back(links.begin(), links.begin() + (n - 1));
            const bm::RoadLink& first = net.links()[static_cast<size_t>(links[0])];
            const bm::RoadNode& from = net.nodes()[static_cast<size_t>(first.fromNode)];
            const bm::RoadNode& to = net.nodes()[static_cast<size_t>(first.toNode)];
            Thing car;
            const float d[3] = {to.position[0] - from.position[0], 0.0f, to.position[2] - from.position[2]};
            const float l = std::sqrt(d[0] * d[0] + d[2] * d[2]);
            // A tenth of the way along the straight line of the first link, which is 34 units or
            // more past its start node, moving toward its end at a speed of 15. With d = (400, 0,
            // 0) the car stands 40 units on, with velocity (15, 0, 0).
            car.position = {from.position[0] + d[0] * 0.1f, 0.0f, from.position[2] + d[2] * 0.1f};
            car.velocity = {d[0] / l * 15.0f, 0.0f, d[2] / l * 15.0f};
            cars.push_back(car);
        }
        things.resize(kThings);
        for (Thing& t : things) {
            // Picks a segment and a point on its curve, then shifts the point by -30 up to 30 in x
            // and z, which stays near the 80-unit roadway. The velocity is drawn per axis between
            // -15 and 15, without regard to the road's direction.
            const auto& seg = net.segments()[random.Next() % static_cast<uint32_t>(net.segmentCount())];
            float p[3];
            bm::HermitePoint(seg.curve, random.Unit(), p);
            t.position = {p[0] + (random.Unit() - 0.5f) * 60.0f, 0.0f, p[2] + (random.Unit() - 0.5f) * 60.0f};
            t.velocity = {(random.Unit() - 0.5f) * 30.0f, 0.0f, (random.Unit() - 0.5f) * 30.0f};
        }
        // The grid's entries and the plans' ownObject keep the addresses of the elements of things
        // and cars. Both vectors have their final size by now; growing either one, or copying the
        // City, after this point would leave those pointers aimed at the wrong objects.
        bm::InitEntityGrid(grid, kThings + kCars);
        bm::ClearEntityGrid(grid);
        for (int i = 0; i < kThings; ++i)
            bm::AddToEntityGrid(grid, bm::kEntityTraffic + i, things[static_cast<size_t>(i)]);
        for (int i = 0; i < kCars; ++i)
            bm::AddToEntityGrid(grid, bm::kEntityCar + i, cars[static_cast<size_t>(i)]);
        plans.resize(kCars);
        for (int i = 0; i < kCars; ++i) {
            plans[static_cast<size_t>(i)].Allocate(net);
            plans[static_cast<size_t>(i)].ownObject = &cars[static_cast<size_t>(i)];
        }
    }

    // Builds the request from the car's fixed state, so repeated calls give equal requests. links
    // points into routes, which must stay unchanged while the request is in use. The speed is 15
    // by construction, never zero, and direction[1] keeps its default since the cars move level.
    RouteRequest Request(int car) const {
        RouteRequest r;
        const auto& route = routes[static_cast<size_t>(car)];
        r.links = route.data();
        r.linkCount = static_cast<int32_t>(route.size());
        const Thing& c = cars[static_cast<size_t>(car)];
        r.position[0] = c.position.x;
        r.position[1] = c.position.y;
        r.position[2] = c.position.z;
        const float speed = std::sqrt(bm::Dot(c.velocity, c.velocity));
        r.direction[0] = c.velocity.x / speed;
        r.direction[2] = c.velocity.z / speed;
        return r;
    }
};

// Built at the first call and kept, because the library may call a benchmark function several
// times while it settles the iteration count. Callers fetch it before their timed loop, which
// keeps the construction out of the measurements. If the constructor throws, the next call tries
// again.
City& TheCity() {
    static City city;
    return city;
}

void BM_PlanSixteenCars(benchmark::State& state) {
    City& city = TheCity();
    int32_t nodes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCars; ++i) {
            RoutePlan& plan = city.plans[static_cast<size_t>(i)];
            bm::Plan(plan, city.Request(i), &city.grid);
            nodes += plan.finalCount;
        }
        benchmark::DoNotOptimize(nodes);
    }
    // relaxPasses is read after the loop, so this is the maximum over all cars and levels of the
    // last iteration's plans.
    int32_t worst = 0;
    for (const RoutePlan& plan : city.plans)
        for (int32_t passes : plan.relaxPasses)
            worst = std::max(worst, passes);
    state.counters["worst_passes"] = static_cast<double>(worst);
    state.SetItemsProcessed(state.iterations() * kCars);
}

// The relaxation alone over float arrays: per car and level the node count
// and pass count that Plan used.
void BM_PlanFloorRelaxation(benchmark::State& state) {
    City& city = TheCity();
    struct Job {
        int32_t count, passes;
    };
    // The jobs are recorded before the timing starts. Plan is run again here instead of relying on
    // what BM_PlanSixteenCars left behind, so this benchmark also works when it is selected alone.
    std::vector<Job> jobs;
    for (int i = 0; i < kCars; ++i) {
        RoutePlan& plan = city.plans[static_cast<size_t>(i)];
        bm::Plan(plan, city.Request(i), &city.grid);
        for (int level = 3; level >= 0; --level) {
            const int32_t count = plan.levelCounts[static_cast<size_t>(level)];
            // With fewer than two nodes there is no stretch of path to relax, so such a level
            // makes no job.
            if (count >= 2) jobs.push_back({count, plan.relaxPasses[static_cast<size_t>(level)]});
        }
    }
    // The loops below index these arrays by a job's node count without a check, so no level may
    // have more than 96 nodes.
    std::vector<float> x(96), m(96), f(96), lo(96), hi(96), px(96), pz(96), nx(96), nz(96), ax(96), az(96);
    Lcg random{3};
    // A straight path along z with nodes 100 apart. The normals point along x, so x[i] is the
    // node's sideways offset and the bounds allow 25 to each side.
    for (size_t i = 0; i < x.size(); ++i) {
        ax[i] = 0.0f;
        az[i] = 100.0f * static_cast<float>(i);
        nx[i] = 1.0f;
        nz[i] = 0.0f;
        lo[i] = -25.0f;
        hi[i] = 25.0f;
    }
    for (auto _ : state) {
        for (const Job& job : jobs) {
            const int32_t n = job.count;
            // Each job starts from fresh offsets between -20 and 20, inside the bounds, with no
            // momentum. This reset runs inside the timed loop and is part of the floor's time.
            for (int32_t i = 0; i < n; ++i) {
                x[static_cast<size_t>(i)] = (random.Unit() - 0.5f) * 40.0f;
                m[static_cast<size_t>(i)] = 0.0f;
                f[static_cast<size_t>(i)] = 0.0f;
                px[static_cast<size_t>(i)] =
                    ax[static_cast<size_t>(i)] + nx[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
                pz[static_cast<size_t>(i)] =
                    az[static_cast<size_t>(i)] + nz[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
            }
            for (int32_t pass = 0; pass < job.passes; ++pass) {
                // Pulls each inner node toward the chord between its neighbours. d is the node's
                // signed distance from the chord along its normal. For offsets 0, 10, 0 the chord
                // is (0, 200), t = 0.5 and d = 10: the middle node gets -5 and each neighbour
                // +2.5, so the d terms cancel in the sum. The damped momentum mm is shared out
                // too, half to the node and a quarter to each neighbour.
                for (int32_t i = 1; i + 1 < n; ++i) {
                    const auto a = static_cast<size_t>(i - 1), b = static_cast<size_t>(i),
                               c = static_cast<size_t>(i + 1);
                    const float cx = px[c] - px[a], cz = pz[c] - pz[a];
                    const float rx = px[b] - px[a], rz = pz[b] - pz[a];
                    const float cc = cx * cx + cz * cz;
                    // Skips a chord of zero length before the division; written with the negation,
                    // it also skips a NaN.
                    if (!(cc > 0.0f)) continue;
                    const float t = (rx * cx + rz * cz) / cc;
                    const float d = (rx - cx * t) * nx[b] + (rz - cz * t) * nz[b];
                    const float mm = 0.707f * m[b];
                    f[a] += 0.25f * d + 0.25f * mm;
                    f[c] += 0.25f * d + 0.25f * mm;
                    f[b] += 0.5f * mm - 0.5f * d;
                }
                // The forces are applied only after all chords are done, so each chord of a pass
                // sees the same positions.
                for (int32_t i = 0; i < n; ++i) {
                    const auto k = static_cast<size_t>(i);
                    const float v = x[k] + f[k];
                    // corr is the step that brings v back to the nearer bound, zero when v is
                    // inside. Adding it twice to the momentum turns a hard push around: x = 24 and
                    // f = 10 give v = 34 and corr = -9, so the node stops at 25 with momentum 10 -
                    // 18 = -8.
                    const float corr = v < lo[k] ? lo[k] - v : v > hi[k] ? hi[k] - v : 0.0f;
                    m[k] = f[k] + 2.0f * corr;
                    f[k] = 0.0f;
                    x[k] = v + corr;
                    px[k] = ax[k] + nx[k] * x[k];
                    pz[k] = az[k] + nz[k] * x[k];
                }
            }
            benchmark::DoNotOptimize(x.data());
        }
    }
    // Counts cars, not jobs, so the rate compares directly with that of BM_PlanSixteenCars.
    state.SetItemsProcessed(state.iterations() * kCars);
}

void BM_CollectSliceObjects(benchmark::State& state) {
    City& city = TheCity();
    RoutePlan& plan = city.plans[0];
    // Plan is called only to fill plan.levels, from which the slice between the first two nodes of
    // level 3 is made. BM_CollectSliceFloor prepares the same slice; the two must stay alike for
    // their rates to be comparable.
    bm::Plan(plan, city.Request(0), &city.grid);
    const bm::PathSlice slice = bm::MakePathSlice(plan.levels[3][0], plan.levels[3][1]);
    bm::PathObstacle records[bm::kPlanObstacleCapacity];
    for (auto _ : state) {
        benchmark::DoNotOptimize(bm::CollectSliceObjects(slice, 32, nullptr, city.grid, records));
    }
    state.SetItemsProcessed(state.iterations() * city.grid.count);
}

void BM_CollectSliceFloor(benchmark::State& state) {
    City& city = TheCity();
    RoutePlan& plan = city.plans[0];
    bm::Plan(plan, city.Request(0), &city.grid);
    const bm::PathSlice s = bm::MakePathSlice(plan.levels[3][0], plan.levels[3][1]);
    std::vector<float> xs, ys, zs;
    // Copies the positions out before the timing, so the timed loop makes no virtual calls.
    for (int32_t e = 0; e < city.grid.count; ++e) {
        const bm::Vec3 p = city.grid.entries[static_cast<size_t>(e)].object->Position();
        xs.push_back(p.x);
        ys.push_back(p.y);
        zs.push_back(p.z);
    }
    for (auto _ : state) {
        int32_t inside = 0;
        for (size_t e = 0; e < xs.size(); ++e) {
            const float q[3] = {xs[e], ys[e], zs[e]};
            // sa and sb are the point's signed distances along the lateral directions at the
            // slice's two ends.
            const float sa = (q[0] - s.roadPointA[0]) * s.lateralA[0] +
                             (q[1] - s.roadPointA[1]) * s.lateralA[1] +
                             (q[2] - s.roadPointA[2]) * s.lateralA[2];
            const float sb = (q[0] - s.roadPointB[0]) * s.lateralB[0] +
                             (q[1] - s.roadPointB[1]) * s.lateralB[1] +
                             (q[2] - s.roadPointB[2]) * s.lateralB[2];
            // Rejects only points that are far out on the same side at both ends. With sa = 260
            // and sb = 200 the point goes on, since the interpolated distance decides: outside
            // near end A, inside near end B.
            if ((sa >= 250.0f && sb >= 250.0f) || (sa <= -250.0f && sb <= -250.0f)) continue;
            float span[3], from[3];
            // Shifts both ends sideways by the point's own distances and measures how far along
            // the line between them it lies. With A at the origin, B at (0, 0, 100), laterals
            // along x and the point (30, 0, 25): sa = sb = 30, span = (0, 0, 100), u = 0.25 and
            // lateral = 30, so it counts; at z = 120, u is 1.2 and it does not.
            for (int k = 0; k < 3; ++k) {
                const float qa = s.roadPointA[k] + s.lateralA[k] * sa;
                span[k] = s.roadPointB[k] + s.lateralB[k] * sb - qa;
                from[k] = q[k] - qa;
            }
            const float ss = span[0] * span[0] + span[1] * span[1] + span[2] * span[2];
            const float u = (from[0] * span[0] + from[1] * span[1] + from[2] * span[2]) / ss;
            const float lateral = (1.0f - u) * sa + u * sb;
            // If the shifted ends coincide, u is 0 / 0, a NaN, which fails the comparisons and
            // counts as outside.
            inside += (u >= 0.0f && u <= 1.0f && std::fabs(lateral) < 250.0f) ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}

// The pack's track with 16 cars spread along it.
struct PackTrack {
    std::unique_ptr<bm::RoadState> roads = std::make_unique<bm::RoadState>();
    std::vector<bm::Car> cars = std::vector<bm::Car>(kCars);
    std::vector<std::array<float, 3>> places;

    PackTrack() {
        const std::vector<uint8_t> bytes = bm::datapack::DemoTrack();
        bm::MemorySource source(bytes);
        bm::TrackLoadRequest request;
        request.scenarioName = "Demo";
        request.trackNumber = 0;
        if (!bm::LoadTrackFiles(*roads, request, nullptr, &source)) throw std::runtime_error("track refused");
        const bm::TrackRoads& track = roads->track;
        for (int i = 0; i < kCars; ++i) {
            bm::Car& car = cars[static_cast<size_t>(i)];
            // The slot equals the index into roads->cars, where the benchmarks read the results
            // for this car.
            car.Slot = i;
            car.Flags = bm::kCarComputerDriven;
            car.Speed = 50.0f;
            car.MassCopy = 1200.0f;
            car.AirDrag = 0.4f;
            // Multiplying before dividing spreads the cars over the whole track: with 100
            // segments, car 15 gets 1500 / 16 = 93, where dividing first would give 90. The index
            // stays below count because i is below kCars.
            const bm::TrackSegment& s = track.segments[static_cast<size_t>(i * track.count / kCars)];
            places.push_back({s.position[0] + 2.0f, s.position[1], s.position[2]});
            bm::TrackPosition& tp = roads->cars[static_cast<size_t>(i)].trackPosition;
            // Sets the segment that belongs to the place before the first update, so tp does not
            // start from a segment elsewhere on the track.
            tp.segment = i * track.count / kCars;
            bm::UpdateTrackPosition(track, tp, places.back()[0], places.back()[1], places.back()[2]);
        }
    }
};

// Shared by both track benchmarks and built once, outside their timed loops; the constructor has
// already brought the track positions up to date for the first advice.
PackTrack& ThePackTrack() {
    static PackTrack track;
    return track;
}

void BM_SpeedAdviceSixteenCars(benchmark::State& state) {
    PackTrack& t = ThePackTrack();
    int32_t segments = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCars; ++i) {
            benchmark::DoNotOptimize(
                bm::UpdateSpeedAdvice(*t.roads, t.cars[static_cast<size_t>(i)], false, 12.0f));
            segments += t.roads->cars[static_cast<size_t>(i)].advice.LookAheadSegments;
        }
    }
    // The mean look-ahead of one update: a sum of 960 segments over 2 iterations of 16 cars gives
    // 30.
    state.counters["segments_per_car"] =
        static_cast<double>(segments) / static_cast<double>(state.iterations() * kCars);
    state.SetItemsProcessed(state.iterations() * kCars);
}

void BM_TrackPositionSixteenCars(benchmark::State& state) {
    PackTrack& t = ThePackTrack();
    for (auto _ : state) {
        for (int i = 0; i < kCars; ++i) {
            bm::TrackPosition& tp = t.roads->cars[static_cast<size_t>(i)].trackPosition;
            const auto& p = t.places[static_cast<size_t>(i)];
            // The places never change, so after the constructor's update each call starts from the
            // result for the same point: this times the update of a car that has not moved.
            bm::UpdateTrackPosition(t.roads->track, tp, p[0], p[1], p[2]);
            benchmark::DoNotOptimize(tp.distance);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCars);
}

// Each benchmark runs five times and only the aggregates, such as mean and median, are printed.
// Each floor is registered next to the benchmark it is compared with.
BENCHMARK(BM_PlanSixteenCars)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlanFloorRelaxation)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CollectSliceObjects)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CollectSliceFloor)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SpeedAdviceSixteenCars)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TrackPositionSixteenCars)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
