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

namespace bm {

class BodyOwnerAccess;
struct CarArray;
struct LoosePropPool;
struct TrafficRecord;
struct TrailerTables;
struct WaterStep;

// The water impulses of the cars of the race, the traffic cars, the trailers
// in use and the loose props.
void ApplyWaterForces(CarArray& cars, TrafficRecord& traffic, TrailerTables& trailers, LoosePropPool& props,
                      const WaterStep& step);

// The flight assist of every car of the race that is a drone paired with a
// carrier; frameTime in seconds limits the turn.
void AlignAirborneDrones(CarArray& cars, float frameTime);

// The records behind the race's bodies: a car's, a traffic car's, a
// trailer's or a loose prop's water level rises to at least the height the level reports.
BodyOwnerAccess& RaceBodyOwners();

}  // namespace bm
