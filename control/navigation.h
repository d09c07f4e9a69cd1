#pragma once
// The navigation of the player's car as race control runs it: the route
// the minimap shows (drivers/ki_navigation.h) from the race's active
// waypoint route, the objectives' radar marks and the map's picked
// location, and the map's navigation display switched on or off.
//
// Thread rule: main thread (the simulation step, the map view).

#include <cstdint>

#include "vehicles/car_parts.h"

namespace bm {

struct CarControl;
struct CarCore;
struct CarMotion;
struct CarObjectiveState;
struct CarRaceState;

// What the navigation reads and changes of the cars: where they are, and of
// the navigated car its waypoints and, when it stops, its controls.
using NavigationCars =
    CarPartsList<const CarCore, const CarMotion, CarControl, const CarRaceState, const CarObjectiveState>;

// The navigation of the car (the player's). mapPageShown: the map view
// runs over the race.
void UpdateCarNavigation(NavigationCars cars, int32_t car, bool mapPageShown, float frameTime);

}  // namespace bm
