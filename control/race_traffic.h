#pragma once
// The traffic of the running race: the one traffic record the race owns
// (loaded by the race load, reset by the restart, freed by the unload) and
// the traffic's two halves of the simulation step with what they read of
// the race (its traffic share, clocks, cars and the mission's triggers).
//
// Thread rule: the race loading thread during a load (the main thread does
// not touch the traffic meanwhile), otherwise the main thread.

#include "race/race_interfaces.h"

namespace bm {

class CarTriggers;
struct TrafficRecord;

// The race's traffic record.
TrafficRecord& RaceTraffic();

// The race's vehicles for the scripts' tables: the traffic cars taking part
// (index order), no trains or helicopters yet. Valid until the traffic is
// loaded or freed again.
ScriptVehicleLists RaceVehicleLists();

// Before the physics world step: the traffic's start, triggers, steering,
// near test and drivetrains.
void UpdateRaceTraffic(float frameTime, CarTriggers* triggers);
// After the physics world step: the cars read back from their bodies.
void StepRaceTrafficPhysics(float frameTime);

}  // namespace bm
