#pragma once
// The reactions of a module car against other cars it was told to defend
// itself from ("Defend_Defensive", "Defend_Offensive",
// "Defend_OffensiveShoot"): a car that comes nearer than its activation
// distance starts a reaction, which runs until that car is farther than its
// release distance (or no longer set). Defensive cruises away (along a
// straight road with nitro, or evading to a side), Offensive approaches and
// rams, OffensiveShoot fires bursts of shots when the other car lies ahead
// or behind. While a reaction runs it may replace the module, its target,
// distance, flags and road costs; its end restores them.
//
// Distances between the two cars are in metres between their body
// positions each advanced by half a second of their velocity.
//
// Thread rule: main thread (the computer driver's step).

#include "drivers/ki_driver.h"
#include "drivers/ki_route.h"
#include "roads/road_state.h"

namespace bm {

struct Car;
struct CarArray;

// Runs before the module's goal of the frame: may start or end a reaction,
// switch the module, set KiFlags and fill the goal's target. player: the
// player's car (the cruising evasion reads it; null none).
void UpdateKiDefend(RoadState& roads, CarArray& cars, Car& car, KiGoal& goal, const Car* player,
                    const KiDriverContext& context);

// The distance between two cars a reaction measures (metres).
float KiDefendDistance(const Car& a, const Car& b);

}  // namespace bm
