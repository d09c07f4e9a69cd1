#pragma once
// The road layer's part of a car (the record Roads().cars[slot], which the
// car record cannot hold because vehicles/ lies below roads/): the computer
// driver's route plan, the arguments of its module, its link costs. (The
// placement's link to the car's track and road positions, KiCarRoadLink,
// is in drivers/car_ki.h.)
//
// The race loading calls CreateRoutePlan after Car::Load for every car that
// is no preview car and FreeCarRoads at the unload; the script calls
// "SetKiModule" and "SetRoadCosts", the computer driver and the race rules
// call ClearKiArgs and AllocRoadCosts.
//
// Thread rule: as RoadState (road_state.h).

#include <cstdint>

#include "roads/road_net.h"
#include "vehicles/car_core.h"

namespace bm {

struct RoadState;

// Gives the car a route plan allocated against the state's road network
// (none when no network is loaded) and empties its node and link paths.
void CreateRoutePlan(RoadState& roads, const CarCore& car);

// Frees the car's route plan and link costs and clears its module's
// arguments (the race unload).
void FreeCarRoads(RoadState& roads, const CarCore& car);

// The car's link costs from a cost profile: the table (one cost per link of
// the network) is allocated on first use and refilled afterwards; a profile
// whose MaxSpeed is exactly 0 takes the car's own top speed. Without a road
// network the table stays empty.
void AllocRoadCosts(RoadState& roads, const CarCore& car, RoadCosts profile);

// No arguments in use and their sixteen values cleared; the value pairs are
// left as they are.
void ClearKiArgs(RoadState& roads, const CarCore& car);

}  // namespace bm
