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
inline constexpr int32_t kCarPathEntries = 256;

// The computer driver's fields of a car that the road layer keeps so far
// (the waypoint route and its progress, visibility, strength, stop place).
struct CarKi {
    int32_t KiRoute = -1;            // waypoint route, -1 none
    int32_t KiWaypoint = 0;          // current waypoint within the route
    int32_t KiTargetIndex = 0;       // that waypoint in the scenario's waypoint table
    uint8_t KiRouteDone = 0;         // the last waypoint is current (or the car waits at one)
    uint8_t KiCruiseAfterRoute = 0;  // cruise on at the route's end
    float KiWaypointStopTime = 0.0f;
    uint8_t KiVisible = 1;         // the script's "Visibility"
    float KiStrength = 1.0f;       // effective strength of the frame
    float KiStopPosition = -1.0f;  // along the ideal line where the car must stop; negative none
};

// The speed advice of a car along the track roads (roads/ai/speed_advice.h),
// read by the computer driver, the driving assist and the HUD.
struct CarAdvice {
    float RoadRadiusHere = 0.0f;  // -10000 ... 10000
    float TurnRadiusHere = 0.0f;
    float AdvisedSpeed = 1000.0f;  // m/s; 1000 none
    float BrakeDemand = 0.0f;      // 0 none; 1 and above: brake fully now
    float Overspeed = 0.0f;
    uint8_t FreeToAccelerate = 1;
    uint8_t JumpSpeedAhead = 0;  // a minimum-speed mark ahead needs acceleration now
    float LateralTarget = 0.0f;
    int32_t LateralTargetSet = 0;
    float SteerUrgency = 1.0f;
    float LookAheadDistance = 0.0f;  // metres
    int32_t LookAheadSegments = 0;
    float ThrottleHold = 0.0f;
    float BodyLateral[2] = {};  // least and most lateral offset of the body's corners
    float BodyAlong[2] = {};    // least and most along-road offset
};

// A car's positions on the track roads and on the road network, its route
// cost profile and the link costs built from it, the computer driver's route
// plan, paths and fields, the arguments of its module (car_roads.h) and its
// speed advice.
struct CarRoads {
    TrackPosition trackPosition;
    TrackPosition prevTrackPosition;  // at the previous race rules step (the lap counting)
    RoadPosition roadPosition;
    RoadCosts roadCosts;
    std::vector<float> linkCosts;  // one per link of the network, negative = closed
    RoutePlan routePlan;           // allocated only for a car that may be computer-driven
    // The arguments of the computer driver's module as the script call
    // "SetKiModule" sets them: a value and a pair of numbers each.
    std::array<uint32_t, kKiArgCount> kiArgValues{};
    std::array<std::array<float, 2>, kKiArgCount> kiArgPairs{};
    int32_t kiArgCount = 0;
    // The computer driver's node and link paths (lane choice per link) on
    // the road network; the road position's route points at the link path.
    std::array<int16_t, kCarPathEntries> nodePath{};
    std::array<int16_t, kCarPathEntries> linkPath{};
    std::array<int8_t, kCarPathEntries> linkLanes{};
    int16_t nodePathCount = 0;
    int16_t linkPathCount = 0;
    CarKi ki;
    CarAdvice advice;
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
