#pragma once
// A car's rigid body (kind 1, its owner the car) and the body's wheel
// records: what the physics world moves, and what the contact handling,
// the entity grid and the markers read of the car's place, mass and
// wheels on the ground.
//
// One component of the car record (vehicles/car.h): a step that reads only
// this part takes it, not the whole car.

#include "physics/rigid_body.h"
#include "physics/wheel.h"
#include "platform/units.h"
#include "platform/vec3.h"
#include "vehicles/car_limits.h"

namespace bm {

struct CarCore;

struct CarBody {
    RigidBody Body;                // kind 1; owner: the car
    Wheel Wheels[kCarWheelSlots];  // the body's wheel records
};

// The body's position in game units (the body moves in metres).
inline Vec3 CarBodyPosition(const CarBody& car) {
    return car.Body.position * kGameUnitsPerMetre;
}

// The own fields of the car a body belongs to: the body's owner when it is
// a car's body (kind 1), else null (vehicles/car.cpp).
CarCore* CarCoreOfBody(const RigidBody& body);

}  // namespace bm
