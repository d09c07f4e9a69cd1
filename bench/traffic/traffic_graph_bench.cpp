// The traffic's road graph made from a road network, per road, for
// generated town grids of side 4, 8, 16, 32 and 64 (side x side junctions
// 200 units apart, the streets between them straight with one lane each way,
// at every junction the lanes joined straight on):
//  - BM_TrafficGraphBuild/n: BuildTrafficGraph into a fresh registry and the
//    preparation of every road, node and lane (as PrepareGraph does), then
//    the registry's records deleted (untimed);
//  - BM_RoadNetLoad/n: the road network's own load of the same file from
//    memory (RoadNet::Load), the floor: the graph is made from what it reads.
// The items processed are roads (street segments), so the time per item is
// the cost per road; it should stay flat from side 4 to 64.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/byte_source.h"
#include "roads/road_net.h"
#include "tests/support/road_writers.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_graph_build.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_registry.h"

namespace bm {
namespace {

constexpr float kSpacing = 200.0f;
constexpr float kLaneOffset = 3.0f;
constexpr float kStreetSpeed = 13.9f;

struct GridNet {
    std::vector<uint8_t> bytes;
    int32_t roads = 0;
};

// One street's lane record: its segment, record, and whether the lane runs
// against the segment.
struct GridLane {
    int segment;
    int record;
    bool reversed;
};

GridNet BuildGrid(int side) {
    test::RoadNetWriter w;
    const auto node = [side](int x, int z) { return z * side + x; };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            w.AddNode(static_cast<float>(x) * kSpacing, 0.0f, static_cast<float>(z) * kSpacing);
    // Per node, the lanes arriving from (in) and leaving towards (out) each
    // of the four directions: 0 +x, 1 -x, 2 +z, 3 -z.
    std::vector<std::array<std::optional<GridLane>, 4>> in(w.nodes.size()), out(w.nodes.size());
    const auto street = [&](int a, int b, int dirAB, int dirBA) {
        const int seg = w.AddSegment(a, b);
        test::RoadNetSegment& s = w.segments.back();
        s.SetProfile(-6.0f, -6.0f, 6.0f, 6.0f);
        s.SetLaneRange(0.1f, 0.9f);
        for (int r = 0; r < 2; ++r) {
            test::RoadNetLane& lane = s.lanes[static_cast<size_t>(r)];
            lane.offset = r == 0 ? kLaneOffset : -kLaneOffset;
            lane.present = 1;
            lane.direction = static_cast<uint8_t>(r);
            lane.SetTraffic(seg, r, kStreetSpeed);
        }
        s.trafficC = 1;
        w.AddLink(seg, false);
        w.AddLink(seg, true);
        // Record 0 runs a -> b, record 1 b -> a.
        out[static_cast<size_t>(a)][static_cast<size_t>(dirAB)] = GridLane{seg, 0, false};
        in[static_cast<size_t>(b)][static_cast<size_t>(dirAB)] = GridLane{seg, 0, false};
        out[static_cast<size_t>(b)][static_cast<size_t>(dirBA)] = GridLane{seg, 1, true};
        in[static_cast<size_t>(a)][static_cast<size_t>(dirBA)] = GridLane{seg, 1, true};
    };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) street(node(x, z), node(x + 1, z), 0, 1);
            if (z + 1 < side) street(node(x, z), node(x, z + 1), 2, 3);
        }
    // Straight on through every junction (the connection records are
    // numbered in 16 bits: turns as well would not fit the largest grid).
    for (size_t n = 0; n < w.nodes.size(); ++n) {
        w.nodes[n].firstLaneConnection = static_cast<int16_t>(w.laneConnections.size());
        for (size_t d = 0; d < 4; ++d) {
            if (!in[n][d] || !out[n][d]) continue;
            const GridLane& a = *in[n][d];
            const GridLane& b = *out[n][d];
            test::RoadNetLaneConnection c;
            c.sourceKey = static_cast<uint32_t>(a.segment) << 16 | static_cast<uint32_t>(a.record);
            c.destinationKey = static_cast<uint32_t>(b.segment) << 16 | static_cast<uint32_t>(b.record);
            // From the arriving lane's end to the leaving lane's start, on
            // the right of the way through.
            const test::Vec3 p = w.nodes[n].position;
            const float dx = d == 0 ? 1.0f : d == 1 ? -1.0f : 0.0f;
            const float dz = d == 2 ? 1.0f : d == 3 ? -1.0f : 0.0f;
            const float gap = kSpacing * 0.1f;
            const float rx = dz * kLaneOffset, rz = -dx * kLaneOffset;
            c.curve = test::RoadNetCurve::Straight({p[0] - dx * gap + rx, p[1], p[2] - dz * gap + rz},
                                                   {p[0] + dx * gap + rx, p[1], p[2] + dz * gap + rz});
            c.speedLimit = kStreetSpeed;
            w.laneConnections.push_back(c);
        }
        w.nodes[n].laneConnectionCount = static_cast<int16_t>(
            w.laneConnections.size() - static_cast<size_t>(w.nodes[n].firstLaneConnection));
    }
    w.GroupLinks();
    GridNet grid;
    grid.bytes = w.Build();
    grid.roads = static_cast<int32_t>(w.segments.size());
    return grid;
}

void BM_TrafficGraphBuild(benchmark::State& state) {
    const GridNet grid = BuildGrid(static_cast<int>(state.range(0)));
    MemorySource source(grid.bytes);
    RoadNet net;
    if (!net.Load(source)) {
        state.SkipWithError("the generated road network did not load");
        return;
    }
    size_t lanes = 0;
    for (auto _ : state) {
        auto registry = std::make_unique<TrafficRegistry>();
        TrafficGraphMaps maps;
        BuildTrafficGraph(net, *registry, maps);
        for (TrafficRoad* road : registry->roads)
            PrepareRoad(*road, *registry);
        for (TrafficGraphNode* node : registry->nodes)
            node->Prepare(*registry);
        for (TrafficLane* lane : registry->lanes)
            PrepareLane(*lane, *registry);
        lanes = registry->lanes.count();
        state.PauseTiming();
        registry.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * grid.roads);
    state.counters["roads"] = static_cast<double>(grid.roads);
    state.counters["lanes"] = static_cast<double>(lanes);
    state.SetLabel("graph build and preparation; items are roads");
}

void BM_RoadNetLoad(benchmark::State& state) {
    const GridNet grid = BuildGrid(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MemorySource source(grid.bytes);
        RoadNet net;
        const bool loaded = net.Load(source);
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * grid.roads);
    state.SetLabel("RoadNet::Load of the same file; items are roads");
}

BENCHMARK(BM_TrafficGraphBuild)->RangeMultiplier(2)->Range(4, 64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadNetLoad)->RangeMultiplier(2)->Range(4, 64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bm
