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

#include <cstdint>
#include <memory>

#include "platform/byte_source.h"
#include "roads/road_net.h"
#include "tests/support/town_grid_writer.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_graph_build.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_registry.h"

namespace bm {
namespace {

void BM_TrafficGraphBuild(benchmark::State& state) {
    const test::TownGrid grid = test::WriteTownGrid(static_cast<int>(state.range(0)));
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
    const test::TownGrid grid = test::WriteTownGrid(static_cast<int>(state.range(0)));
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
