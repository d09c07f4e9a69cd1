#pragma once
// The navigation of the player's car: the route the minimap shows from the
// car to its goal (the next waypoint of the active route, the nearest car an
// objective marks, or the location picked on the map), planned with the
// module driver's route planning while the car's own driver fields are
// kept as they were.
//
// Thread rule: main thread (the simulation step, the map view).

#include <cstdint>
#include <span>

#include "drivers/ki_route.h"
#include "roads/road_state.h"
#include "vehicles/car_parts.h"

namespace bm {

struct CarControl;
struct CarCore;
struct CarMotion;

// The car the navigation plans for (its record and motion, and its controls
// when it stops), and the cars of the race where they are.
using NaviCar = CarParts<const CarCore, const CarMotion, CarControl>;
using NaviCars = CarPartsList<const CarMotion>;

// A point on the road network picked on the map; segment -1 none.
struct NaviMapLocation {
    int32_t segment = -1;
    float t = 0.0f;
};

// What the navigation reads of the race in a frame.
struct NaviTargetInputs {
    float FrameTime = 0.0f;
    // The active waypoint route and the index of the car's next waypoint in
    // it; route -1: no active route.
    int32_t ActiveRoute = -1;
    int32_t NextWaypoint = 0;
    // The waypoint route of the career's selected start location in free
    // driving; -1 none.
    int32_t StartLocationRoute = -1;
    // The cars that an active objective marks on the radar with the flag 4.
    std::span<const int32_t> RadarTargets;
    bool MapPageShown = false;  // the front end shows its map page
    NaviMapLocation MapLocation;
};

// What the navigation hands back to the map.
struct NaviTargetResult {
    bool NavigationMode = false;    // the map's navigation display is on
    bool ClearMapLocation = false;  // the map's picked location is forgotten
};

// Fills a goal from the car's module (Hunt: the hunted car; Waypoint: its
// current waypoint unless it waits; navigation: the map location) and plans
// the car's route to it. Cruising and no module plan nothing; any other
// module stops the car.
void PlanModuleRoute(RoadState& roads, const NaviCars& cars, NaviCar car, const NaviMapLocation& location,
                     float frameTime);

// Plans the route of the player's car for the minimap into roads.navi. The
// car's module, route and waypoint fields are the same afterwards; its link
// and node paths hold the navigation's route.
NaviTargetResult UpdateNaviTarget(RoadState& roads, const NaviCars& cars, NaviCar car,
                                  const NaviTargetInputs& inputs);

}  // namespace bm
