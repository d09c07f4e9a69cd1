#pragma once
// MovingObject: how every thing that moves in the race world is seen from
// outside its owner. Cars, trailers, traffic vehicles, trains, helicopters,
// loose props, the computer drivers' targets and the obstacles of triggers all
// implement it; the contact handling, the entity grid, the computer drivers,
// the traffic and the cameras ask it instead of reading the owner's record.
//
// The ten operations, in this order: Kind, Position, Velocity, Rotation,
// Mass, Bounds, FlagA, FlagB, FlagC, LinkState. The interface holds no state
// of the object; gridId is the one field, written by the entity grid every
// step with the object's tagged id.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

// Answers of Kind.
enum : int32_t {
    kMovingComputerCar = 0,  // a car whose computer driver is on
    kMovingTraffic = 1,
    kMovingTrailer = 2,
    kMovingLooseProp = 3,
    kMovingTrain = 4,
    kMovingHelicopter = 5,
    kMovingTriggerObstacle = 7,
    kMovingPlayerCar = 8,  // a car under player control
};

// An axis-aligned box in the object's own frame, game units.
struct MovingBounds {
    Vec3 min;
    Vec3 max;
};

class MovingObject {
public:
    MovingObject() = default;
    MovingObject(const MovingObject&) = default;
    MovingObject& operator=(const MovingObject&) = default;
    virtual ~MovingObject() = default;

    [[nodiscard]] virtual int32_t Kind() const = 0;
    // World position, game units.
    [[nodiscard]] virtual Vec3 Position() const = 0;
    // World velocity, metres per second.
    [[nodiscard]] virtual Vec3 Velocity() const = 0;
    // The rotation of the object's body: its rows are the object's axes in
    // world space (the RigidBody convention).
    [[nodiscard]] virtual Mat3 Rotation() const = 0;
    // Kilograms.
    [[nodiscard]] virtual float Mass() const = 0;
    [[nodiscard]] virtual MovingBounds Bounds() const = 0;
    // Three flags. Every vehicle and loose prop answers true, true, false; a
    // trigger obstacle answers from its own flags (FlagB: it blocks the road
    // segments it stands on).
    [[nodiscard]] virtual bool FlagA() const { return true; }
    [[nodiscard]] virtual bool FlagB() const { return true; }
    [[nodiscard]] virtual bool FlagC() const { return false; }
    // A value compared between two steps: when it changes, the object counts
    // as a different one (a trailer answers 1 while coupled, a loose prop its
    // serial number). 0 for everything else.
    [[nodiscard]] virtual int32_t LinkState() const { return 0; }

    // The tagged id under which the entity grid registered the object in its
    // last rebuild.
    int32_t gridId = 0;
};

}  // namespace bm
