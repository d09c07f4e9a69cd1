#pragma once
// Per-step tests that connect the moving cars with places: the location
// zones of the career's free driving (locations, change points,
// collectables), the finish waypoint of a race that ends by stopping, the
// free order of the waypoints ("WayPointFree": the nearest remaining
// waypoint becomes the next, the last one is never taken early), and the
// trigger boxes a car drives through.
//
// Thread rule: main thread (the simulation step and the race rules).

#include <cstdint>

#include "vehicles/car_motion.h"
#include "vehicles/car_objective_state.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"

namespace bm {

class CarTriggers;
class MissionScript;
struct Car;
struct LocationZoneSet;

inline constexpr float kZoneReach = 50.0f;  // game units

// The race start's part of the zones: no location selected; in locations
// mode the zone of the career's current location open and faded out (the
// player starts there: it fires only after a return), every other one
// closed and shown.
void OpenStartLocationZones(LocationZoneSet& zones, bool locationsMode);
// The zones against the player's car, once per step while LocationsMode is
// set.
void UpdateLocationZones(LocationZoneSet& zones, float frameTime, MissionScript* script);
// True when the car stopped at the finish waypoint of a race without a
// flying finish.
bool ReachedFinishWaypoint(Car& car, MissionScript* script);
// Swaps the nearest remaining waypoint into the next place (the car's
// position and next waypoint) and makes it the car's navigation target.
using WaypointChoiceCar = CarParts<const CarMotion, const CarRaceState, CarObjectiveState>;
void ChooseNextWaypoint(WaypointChoiceCar car);
// The car's move against the trigger boxes; the callbacks of the triggers
// it entered, is inside or left, in the order of its list.
void TestCarTriggers(Car& car, CarTriggers& triggers);
// The sum of the twelve collected flags.
int32_t CountCollectedItems(const int32_t (&collected)[12]);

}  // namespace bm
