#pragma once
// The module driver's route on the road network and its steering: the goal
// of a frame (KiGoal) turned into the car's node and link path, the
// steering along the route planner's final path, the recovery manoeuvres
// when that path lies behind the car, and the small path tools of the
// modules (a one-link path extended straight on, whether a path runs
// straight).
//
// Inside the drivers "no link" is -1: a link that the network does not have
// changes no cost and starts no path.
//
// Thread rule: main thread (the computer driver's step).

#include <cstdint>

#include "physics/moving_object.h"
#include "roads/road_state.h"
#include "vehicles/car_parts.h"

namespace bm {

struct Car;
struct CarCore;
struct CarMotion;

// A point the module driver aims at (a waypoint, an attack point beside
// another car), handed to the route planner as a moving object.
class KiTarget final : public MovingObject {
public:
    int32_t kind = 0;  // 0 unset, 6 a waypoint, 9 an attack point
    Vec3 position;
    Vec3 velocity;
    Mat3 rotation;
    float mass = 1.0f;
    MovingBounds bounds;
    int32_t Kind() const override { return kind; }
    Vec3 Position() const override { return position; }
    Vec3 Velocity() const override { return velocity; }
    Mat3 Rotation() const override { return rotation; }
    float Mass() const override { return mass; }
    MovingBounds Bounds() const override { return bounds; }
};

// The goal of a module driver's frame.
struct KiGoal {
    int32_t plan = -1;  // 1: plan a new route this frame; below 1 keep the path
    int32_t endNode = -1;
    int32_t goalSegment = -1;
    int32_t secondGoalSegment = -1;  // a second leg after the goal; -1 none
    float goalParameter = 0.0f;
    int32_t startNode = -1;
    int32_t carSegment = -1;
    float carParameter = 0.0f;
    uint8_t continuePastGoal = 0;
    uint8_t slowAtGoal = 0;
    uint8_t lateralOffsetActive = 0;
    float speedAtGoal = 0.0f;
    float distanceAtGoal = 0.0f;  // units before (positive) or after the goal
    float lateralOffset = 0.0f;
    int32_t directionMode = 0;
    uint8_t targetWithoutMargin = 0;
    KiTarget kiTarget;
    const MovingObject* target = nullptr;
    const Car* targetCar = nullptr;
};

// The network's link from one node to another; -1 when there is none.
int32_t KiFindLink(const RoadNet& net, int32_t from, int32_t to);

// Plans the car's node and link path for the goal when its plan is 1
// (both paths emptied first); nothing otherwise.
void PlanKiRoute(RoadState& roads, CarParts<const CarCore, const CarMotion> car, KiGoal& goal);

// Steers along the first nodes of the route planner's final path (or runs
// the recovery manoeuvre); writes SteerTarget and smooths the steering.
void SteerAlongPlan(RoadState& roads, Car& car, float frameTime);

// One step of the recovery manoeuvres (turning round on the road, backing
// out after the stuck check).
void UpdateKiTurnaround(RoadState& roads, Car& car, float frameTime);

// Notices a module car that makes no progress: it backs out (recovery
// state 8, then an 18 s cooldown) when it stands against something ahead,
// else it is put back onto its road position; a car whose blocked timer ran
// past 15 s is put onto the nearest road open to it. A car put back starts
// its progress watch afresh where it stands. raceClock: the race rules'
// clock (the placement's).
void CheckKiStuck(RoadState& roads, Car& car, float frameTime, float raceClock);
// Notices a track-race car that is meant to drive but makes no progress
// (stuck on the scenery, nose to nose with a car that waits for it, lying on
// its side or roof): it has no way out of its own, so after the same time as
// a module car (10 s; 40 s while it rolls free above 3 m/s, 5 s with a wheel
// off the ground, halved while it touches something) it asks for the
// set-back, which puts it back on the track a little further on.
void CheckTrackRaceStuck(RoadState& roads, Car& car, float frameTime);

// Appends to a path of exactly one link the outgoing link at its end that
// runs on most straight (not on the same segment, not one-way class 3 or
// more, only ordinary segments).
void ExtendPathStraight(RoadState& roads, const Car& car);

// Whether the car's link path runs straight on: false when empty, true for
// one link, else false once two consecutive links meet at a dot product of
// their stored tangents below 0.9.
bool IsPathStraight(const RoadState& roads, const Car& car);

}  // namespace bm
