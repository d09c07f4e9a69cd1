#include "physics/wheel.h"

#include "physics/physics_world.h"

namespace bm {

// The wheel simulation's places in the step. Until it is in place wheels make
// no contacts, so the solver pieces never see a wheel contact.

void Wheel::Update(RigidBody&, float) {}

void PhysicsWorld::CollideWheels(RigidBody&, const WorldShape&) {}

void PhysicsWorld::WheelContactSetup(Contact&) {}

void PhysicsWorld::WheelSuspensionSetup(Contact&) {}

void PhysicsWorld::WheelSpinUpdate(RigidBody&, float) {}

void PhysicsWorld::WheelContactPass(Contact&, float, float) {}

}  // namespace bm
