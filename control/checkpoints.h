#pragma once
// Checkpoint passing in the waypoint race modes: the player's car takes the
// waypoints of the track's waypoint list in order ("Waypoint" and
// "Checkpoint": a gate to drive through, a zone to stop in or a sphere to
// stay in), and every car passes the gates across the road of the track
// checkpoint modes ("TrackCheckpoint" and "Rallye"). Passing may credit the
// checkpoint's time bonus or show a split time. A gate counts only when the
// car changes sides of it: the first test against a new target records the
// side. On an open track the finish gate passes once.
//
// Thread rule: main thread (the race rules of the simulation step).

#include <cstdint>

#include "vehicles/car_core.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_objective_state.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

struct WreckLinks;

inline constexpr float kGateReach = 160.0f;      // game units
inline constexpr float kStopZoneRadius = 72.0f;  // game units, horizontal

// The rules of modes 3 and 4 for the car (only the player's car takes
// part).
// The parts of a car the checkpoints read (its slot, motion and lap) and
// change (its flags, waypoints, time allowance, set-back point and
// navigation target).
using WaypointCar = CarParts<CarCore, const CarMotion, CarRaceState, CarRespawnState, CarObjectiveState,
                             const CarScriptFields>;
using TrackCheckpointCar =
    CarParts<const CarCore, const CarMotion, CarRaceState, CarObjectiveState, const CarScriptFields>;

void UpdateWaypointCheckpoints(WaypointCar car, float frameTime, const WreckLinks& links);
// The gate rule of modes 5 and 9 for any car.
void UpdateTrackCheckpoints(TrackCheckpointCar car, const WreckLinks& links);
// Starts the waypoint sample when two voices are free; placed at the
// position (game units; null: not placed, no volume) with the reference
// distance.
void PlayWaypointSignal(const float* position, float distance);

}  // namespace bm
