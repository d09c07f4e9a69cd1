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
#include "roads/track_position.h"
#include "roads/track_roads.h"
#include "roads/waypoints.h"
#include "vehicles/car.h"

namespace bm {

// A car's positions on the track roads and on the road network, its route
// cost profile and the link costs built from it.
struct CarRoads {
    TrackPosition trackPosition;
    TrackPosition prevTrackPosition;  // at the previous race rules step (the lap counting)
    RoadPosition roadPosition;
    RoadCosts roadCosts;
    std::vector<float> linkCosts;  // one per link of the network, negative = closed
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
