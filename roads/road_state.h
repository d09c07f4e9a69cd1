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
#include "vehicles/car_core.h"

namespace bm {

inline constexpr int32_t kKiArgCount = 16;
inline constexpr int32_t kCarPathEntries = 256;

// The computer driver's fields of a car: its module and the module's
// arguments, its race state's pace, the reactions against other cars, the
// speed fields of the frame, the steering and speed control's state, the
// start revving and the passing of the track-race driver. Reset for every
// race (drivers/ki_driver.h, ResetKiDriver). Speeds m/s, distances on the
// road network game units, times seconds.
struct CarKi {
    int32_t KiRoute = -1;    // waypoint route, -1 none
    int32_t KiWaypoint = 0;  // current waypoint within the route
    int32_t KiTargetIndex =
        0;                    // Hunt, Escort: the target car; Waypoint: the waypoint in the scenario's table
    uint8_t KiRouteDone = 0;  // the last waypoint is current (or the car waits at one)
    uint8_t KiCruiseAfterRoute = 0;  // cruise on at the route's end
    float KiWaypointStopTime = 0.0f;
    float KiWaypointWait = 0.0f;   // remaining wait at the current waypoint
    uint8_t KiVisible = 1;         // the script's "Visibility"
    float KiStrength = 1.0f;       // effective strength of the frame
    float KiStopPosition = -1.0f;  // along the ideal line where the car must stop; negative none

    // The module.
    uint8_t KiModuleActive = 0;  // a module drives the car on the road network
    int32_t KiModule = 0;        // 0 none, 1 Cruising, 2 Hunt, 3 Waypoint, 4 navigation target, 5 Escort
    float KiDistance = 10.0f;    // Hunt, Escort: metres to keep; stop mode 2: the target speed
    uint32_t KiFlags = 0;
    int32_t KiStopMode = 0;  // 0 none, 1 wait after a spin, 2 stopping
    float KiStopRate = 5.555556f;
    float KiStopWait = 0.0f;  // stop mode 1
    int32_t KiSpinState = 0;  // stop mode 1: 0, 1 sliding, 2 spun
    uint8_t KiNoUTurn = 0;
    float OppStrength = 1.0f;  // pace factor 0.4 ... 1
    float OppSpeed = 1000.0f;  // top speed of the module driver, 1000 none
    // The pace adjustment's sums over the race: strength squared times
    // time, and time.
    float PaceStrengthTime = 0.0f;
    float PaceTime = 0.0f;

    // Reactions against other cars and what they restore when they end.
    std::array<int32_t, kKiArgCount> KiDefendMode{};  // 0 none, 1 Defensive, 2 Offensive, 3 OffensiveShoot
    std::array<std::array<float, 2>, kKiArgCount> KiDefendRange{};  // activation, release (metres)
    int32_t KiDefendRunMode = 0;
    int32_t KiDefendCar = -1;
    int32_t KiDefendPhase = 0;
    float KiDefendTimer = 0.0f;
    int32_t KiDefendShots = 0;
    int32_t SavedModule = 0;
    int32_t SavedTarget = 0;
    float SavedDistance = 10.0f;
    uint32_t SavedFlags = 0;
    RoadCosts SavedCosts;

    // The frame's speed fields.
    float KiSpeedLimit = 1000.0f;  // 1000 none
    float KiBrakeDemand = 0.0f;    // least brake that modules and obstacles ask for
    float TargetSpeed = 0.0f;      // the speed control's target speed
    uint8_t KiReverse = 0;

    // Recovery manoeuvres and the stuck check.
    int32_t KiRecoveryState = 0;
    float KiRecoverySteer = 0.0f;
    float KiRecoveryMark = 0.0f;
    float KiRecoveryDirection[3] = {};
    int32_t KiRecoveryBraking = 0;
    float KiStuckTimer = 0.0f;
    float KiStuckPosition[3] = {};
    float KiStuckCooldown = 0.0f;
    float KiBlockedTimer = 0.0f;
    uint8_t KiStuckArmed = 0;

    // Revving on the start line.
    int32_t RevState = 0;  // 0 first frame, 1 throttle on, -1 throttle off
    int32_t RevThreshold = 0;

    // The track-race driver's passing.
    int32_t KiPassCar = -1;  // car index, 16 + traffic car index, -1 none
    float KiPassSide = 1.0f;
    float KiPassDistance = 0.0f;
    // The side (+1 right, -1 left) on which each other car came alongside,
    // held while it stays alongside; 0 while it is not.
    std::array<int8_t, kMaxCars> KiBesideSide{};
    // The start and end node of the first leg of the last planned route.
    int16_t KiLegStart = -1;
    int16_t KiLegEnd = -1;

    // The track steering.
    float LateralBlend = 0.0f;  // 0 ... 1: how far the lateral aim replaces the ideal line
    float SmoothedUrgency = 1.0f;
    float LateralAim = 0.0f;
    float LeftRamp = 0.0f;
    float RightRamp = 0.0f;
    float YawDemand = 0.0f;
    float LaunchLimit = 0.0f;  // 0 ... 1: cuts the throttle after a counter-steer correction

    // The nitro decision (the burst's time is Car::NitroTime, its uses
    // Car::NitroCount, the cooldown Car::KiNitroTimer).
    float NitroExtension = 0.0f;
    float NitroDelay = 0.3f;
    uint16_t NitroMaximum = 0xFFFF;
};

// The speed advice of a car along the track roads (drivers/speed_advice.h),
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
    TrackPosition prevTrackPosition;  // at the last race rules step on the road (the lap counting)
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

// The route the minimap shows for the player's car (the navigation): its
// links from the car's own on, the car's parameter on its segment and the
// goal's on the last one, and the navigation display's timer.
struct NaviDisplayPath {
    std::array<int16_t, kCarPathEntries> links{};
    int32_t count = 0;
    float carParameter = 0.0f;
    float goalParameter = 0.0f;
    float displayTimer = 0.0f;  // seconds; runs down while no map location is the goal
};

struct RoadState {
    RoadNet net;
    TrackRoads track;
    TrackObjects trackObjects;
    WaypointRoutes waypoints;
    std::array<CarRoads, kMaxCars> cars{};
    NaviDisplayPath navi;
};

// The process-wide record.
RoadState& Roads();

// A car's road record; null for a car outside the race's slots.
inline CarRoads* RoadsOf(RoadState& roads, const CarCore& car) {
    if (car.Slot < 0 || car.Slot >= kMaxCars) return nullptr;
    return &roads.cars[static_cast<size_t>(car.Slot)];
}

}  // namespace bm
