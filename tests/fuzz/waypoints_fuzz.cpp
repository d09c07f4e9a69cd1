// The waypoint routes (".wyp"): loaded against a road network, every route
// activated, and the race modes that drive on them loaded.

#include <cstdlib>

#include "tests/fuzz/road_fuzz.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    // Kept between inputs, so the road network is loaded just once and each input's waypoints go
    // into the same state.
    static RoadFuzzState state;
    static const bool network = [] {
        const std::vector<uint8_t> bytes = RoadFuzzNetwork().Build();
        MemorySource source(bytes);
        return state.roads.net.Load(source);
    }();
    // The network is built in and does not depend on the input. If it fails to load, no run could
    // test anything, so the program stops.
    if (!network) std::abort();
    WaypointRoutes& waypoints = state.roads.waypoints;
    MemorySource source(data);
    if (!LoadWaypointFile(waypoints, state.roads.net, source)) return;
    // Goes one past the last route on purpose: with two routes the indices are 0, 1 and 2, and 2
    // must be refused or handled. The flag alternates, true for even indices.
    for (size_t route = 0; route <= waypoints.routes.size(); ++route) {
        (void)ActivateWaypointRoute(waypoints, static_cast<int32_t>(route), route % 2 == 0);
        for (const WaypointEntry& entry : waypoints.entries)
            (void)entry.nextPosition[0];
    }
    for (const int32_t track : {1, 2}) {
        // Set before the loads, which work from the request.
        state.request.trackNumber = track;
        (void)state.LoadTrack(4, nullptr, nullptr);
        (void)state.LoadTrack(20, nullptr, nullptr);
        UseTrack(state);
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::WypWriter wyp;
    wyp.routes = {{"first", 2, 0}, {"second", 1, 2}};
    // Three points at z 0, 40 and 80, on segments 0, 1 and 0.
    for (int i = 0; i < 3; ++i) {
        test::WypPoint point;
        point.position = {0.0f, 0.0f, 40.0f * static_cast<float>(i)};
        point.segment = static_cast<uint16_t>(i % 2);
        point.t = 0.5f;
        wyp.points.push_back(point);
    }
    // Same routes and points, with only the version changed.
    test::WypWriter computed = wyp;
    computed.version = 0x10000;
    return {wyp.Build(), computed.Build()};
}

}  // namespace bm::fuzz
