#pragma once
// The track pilot: test equipment that drives the player's car in the
// scripted runs (the headless race run and the game's scripted run), not a
// computer driver. From the car's lateral offset and heading against the
// track it steers towards the road's middle, and it opens the throttle below
// a target speed and brakes above it. Without track roads (the waypoint
// modes) it steers towards the next waypoint instead and stops on the last;
// in free mode it chases a car that an objective marks.

#include <cstdint>

#include "control/input_script.h"
#include "vehicles/car_motion.h"

namespace bm {

struct TrackPosition;
struct WaypointRoutes;

// The pilot's controls for a car at its track position; speed in m/s.
InputState PilotInput(const CarMotion& car, const TrackPosition& position, float targetSpeed);
// The pilot without track roads (the waypoint modes): it steers towards the
// target point (game units) and, with stop set, slows down to a standstill
// on it.
InputState PilotToPoint(const CarMotion& car, const float target[3], float targetSpeed, bool stop);
// The pilot along a waypoint route (free mode, which has neither track roads
// nor a waypoint list): towards the earliest of the route's points in front
// of the car that lie within twice the nearest one's distance, stopping on
// the last when no other lies in front; braking when none does.
InputState PilotAlongRoute(const CarMotion& car, const WaypointRoutes& waypoints, int32_t route,
                           float targetSpeed);
// The pilot's controls for the running race's player car: towards the next
// waypoint of the race's list (stopping on the last) when there are no track
// roads but waypoints; in free mode (neither) with an objective that marks a
// car, at that car within 40 m and else along the race's waypoint route;
// else along the track; nothing held without a player car.
InputState PlayerPilotInput(float targetSpeed);
// The same for the running race's car of the index; nothing held for an
// index without a car.
InputState CarPilotInput(int32_t index, float targetSpeed);
// The pilot drives every car a controller steers (each player of a
// split-screen race, or the one player): the controller's input record
// holds the pilot's steering, throttle and brake for its own car.
void HoldPilotForEveryPlayer(float targetSpeed);

}  // namespace bm
