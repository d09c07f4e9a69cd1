#pragma once
// The track pilot: test equipment that drives the player's car in the
// scripted runs (the headless race run and the game's scripted run), not a
// computer driver. From the car's lateral offset and heading against the
// track it steers towards the road's middle, and it opens the throttle below
// a target speed and brakes above it. Without track roads (the waypoint
// modes) it steers towards the next waypoint instead and stops on the last;
// in free mode it chases a car that an objective marks. Minding the
// traffic it keeps to the right-hand half of the road, slows for the curves
// ahead, brakes for what stands or drives in its way, and backs off and goes
// round when it makes no headway.

#include <array>
#include <cstdint>

#include "control/input_script.h"
#include "vehicles/car_limits.h"
#include "vehicles/car_motion.h"

namespace bm {

struct EntityGrid;
struct TrackPosition;
struct TrackRoads;
struct WaypointRoutes;

// What the pilot keeps of one car from frame to frame while it minds the
// traffic: how long the car made no headway and the way out it took.
struct PilotMemory {
    float stillTime = 0.0f;     // seconds meant to move (or held up) without headway
    float backTime = 0.0f;      // seconds left of backing off
    float roundTime = 0.0f;     // seconds left of going round what held it up
    float roundLateral = 0.0f;  // the lateral offset (units) it goes round at
    bool roundAfterBack = false;
    float aim = 0.0f;  // the lateral offset (units) it kept to last
    bool aimSet = false;
    int32_t tries = 0;        // backing off in a row without getting away
    float tippedTime = 0.0f;  // seconds on the car's side or roof
};

// The pilot of a run: its target speed, whether it minds the traffic, and
// its memory of every car (indexed like the car array).
struct TrackPilot {
    float targetSpeed = 20.0f;  // m/s
    bool mindTraffic = false;
    std::array<PilotMemory, kMaxCars> cars{};
};

// The highest speed (m/s) from which the car can still slow to what each
// curve ahead allows, the curves read from the track's radii.
float PilotCurveSpeed(const TrackRoads& track, const TrackPosition& position, float speed);

// What stands or drives in the way ahead: the speed (m/s) the car may go at
// to stop behind the nearest object of the grid (not its own, whose id is
// given) within the lane from lateral offset lateralFrom to lateralTo (units,
// the car's width added) along the road frame of its track position, and
// that object's lateral offset and speed along the road. 1000 when the lane
// is clear.
struct PilotBlocker {
    float allowedSpeed = 1000.0f;
    float lateral = 0.0f;
    float halfWidth = 0.0f;  // units
    float speed = 0.0f;      // m/s
    float gap = 0.0f;        // units between the car's front and the object
};
PilotBlocker PilotLookAhead(const EntityGrid& grid, int32_t ownId, const CarMotion& car,
                            const TrackPosition& position, float lateralFrom, float lateralTo);

// The pilot minding the traffic along the track: steering towards the
// track's point a little ahead in the right-hand half of the road (or in
// another part of it that is clearer), at the least of the target speed,
// the curves' speed and the speed for what is in the way; after 2 s
// without headway it backs off and then drives on (around a standing
// object on its freer side); on its side or roof for 2 s, or after the
// third backing off in a row, it presses the set-back control. frameTime
// in seconds.
InputState PilotInTraffic(const CarMotion& car, int32_t ownId, const TrackRoads& track,
                          const TrackPosition& position, const EntityGrid& grid, PilotMemory& memory,
                          float targetSpeed, float frameTime);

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
// else along the track (minding the traffic when the pilot does); nothing
// held without a player car. One call per race frame of frameTime seconds.
InputState PlayerPilotInput(TrackPilot& pilot, float frameTime);
// The same for the running race's car of the index; nothing held for an
// index without a car.
InputState CarPilotInput(TrackPilot& pilot, int32_t index, float frameTime);
// The pilot drives every car a controller steers (each player of a
// split-screen race, or the one player): the controller's input record
// holds the pilot's steering, throttle and brake for its own car.
void HoldPilotForEveryPlayer(TrackPilot& pilot, float frameTime);

}  // namespace bm
