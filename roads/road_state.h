#pragma once
// The road layer's one record: the road network, the track roads and track
// objects of the loaded track, the waypoint routes, and the per-car records
// of the road layer (indexed like the car array).
//
// Thread rule: the race loading thread loads and frees everything here while
// the main thread waits; otherwise only the main thread uses it.

#include <array>
#include <vector>

#include "roads/road_net.h"
#include "roads/road_position.h"
#include "roads/route_plan.h"
#include "roads/track_position.h"
#include "roads/track_roads.h"
#include "roads/waypoints.h"
#include "vehicles/car.h"

namespace bm {

inline constexpr int32_t kKiArgCount = 16;

// A car's positions on the track roads and on the road network, its route
// cost profile and the link costs built from it, the computer driver's route
// plan and the arguments of its module (car_roads.h).
struct CarRoads {
    TrackPosition trackPosition;
    TrackPosition prevTrackPosition;  // at the previous race rules step (the lap counting)
    RoadPosition roadPosition;
    RoadCosts roadCosts;
    std::vector<float> linkCosts;  // one per link of the network, negative = closed
    RoutePlan routePlan;           // allocated only for a car that may be computer-driven
    std::array<int32_t, 4> routeCounters{};
    // The arguments of the computer driver's module as the script call
    // "SetKiModule" sets them: a value and a pair of numbers each.
    std::array<uint32_t, kKiArgCount> kiArgValues{};
    std::array<std::array<float, 2>, kKiArgCount> kiArgPairs{};
    int32_t kiArgCount = 0;
};

struct RoadState {
    RoadNet net;
    TrackRoads track;
    TrackObjects trackObjects;
    WaypointRoutes waypoints;
    std::array<CarRoads, kMaxCars> cars{};
};

// The process-wide record.
RoadState& Roads();

}  // namespace bm
