#pragma once
// Speed advice along the track roads: how fast a car may go and how hard it
// must brake for what lies ahead (curves, slopes and crests, speed marks,
// stops, the end of an open track), whether it may accelerate freely, and,
// where the road ahead narrows, the lateral target that takes it to the free
// side. The results are the car's CarAdvice record (roads/road_state.h).
//
// Thread rule: main thread (simulation step and drawing).

#include "race/race_tunables.h"
#include "roads/road_state.h"
#include "vehicles/car_parts.h"

namespace bm {

struct CarCore;
struct CarHandling;
struct CarMotion;
class MovingObject;

// The lateral and along-road extent of the car's body (and of its trailer,
// when given) in the road frame of its track position.
void UpdateRoadExtents(RoadState& roads, CarParts<const CarCore, const CarHandling, const CarMotion> car,
                       const MovingObject* trailer = nullptr);

// Looks ahead along the track from the car's track position, simulating full
// braking from its speed, and writes the car's advice. display: the race
// display's and the driving line's call (a reaction distance of 0.6 s, and
// the computer driver's strength does not count). Returns the largest ratio
// of simulated speed to limit seen ahead; 0 without track roads.
float UpdateSpeedAdvice(RoadState& roads, CarParts<const CarCore, const CarHandling, const CarMotion> car,
                        bool display, float gravity = Tunables().Gravity);

}  // namespace bm
