#pragma once
// The water and the drones' flight assist over the race's records, once per
// race frame right before the physics step (physics/water_forces.h works on
// one body): ApplyWaterForces gives every car, traffic car, trailer and
// loose prop with water under it its lift, drag and splashes, and puts a
// burning traffic car or trailer out in the water; AlignAirborneDrones then turns every drone paired with a
// carrier along its flight path while it flies fast without contacts.
//
// The water levels those read are raised during the physics step by the
// level gathering through RaceBodyOwners, which the race load installs in
// the race physics unless the game hands its own.
//
// Thread rule: main thread.

#include "vehicles/car_assets.h"
#include "vehicles/car_body.h"
#include "vehicles/car_core.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"

namespace bm {

class BodyOwnerAccess;
struct LoosePropPool;
struct TrafficRecord;
struct TrailerTables;
struct WaterStep;

// What the water reads and changes of the race's cars: the body, the water
// level and the splash time.
using WaterCars = CarPartsList<CarCore, CarBody>;
// What the flight assist reads of the race's cars: whether a car is a drone
// paired with a carrier, and the body it turns.
using DroneCars = CarPartsList<const CarAssets, const CarStepState, CarBody>;

// The water impulses of the cars of the race, the traffic cars, the trailers
// in use and the loose props.
void ApplyWaterForces(const WaterCars& cars, TrafficRecord& traffic, TrailerTables& trailers,
                      LoosePropPool& props, const WaterStep& step);

// The flight assist of every car of the race that is a drone paired with a
// carrier; frameTime in seconds limits the turn.
void AlignAirborneDrones(const DroneCars& cars, float frameTime);

// The records behind the race's bodies: a car's, a traffic car's, a
// trailer's or a loose prop's water level rises to at least the height the level reports.
BodyOwnerAccess& RaceBodyOwners();

}  // namespace bm
