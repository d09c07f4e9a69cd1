#pragma once
// The ray-cast wheel of a vehicle body: suspension, tyre and spin. The vehicle
// owns the array and fills the tuning; the body points to it.
//
// Each step the collision pass casts every wheel along its suspension axis,
// from the wheel centre at full compression down to the bottom of the tyre at
// full droop, against the shapes of the bodies the wheeled body is paired
// with, and keeps for each wheel the hit that compresses the suspension most
// as one wheel contact (featureCode class 8, the wheel index in the low 16
// bits). The solver turns that contact into the spring and damper force, a
// bump stop, tyre friction, rolling resistance, a yaw torque and the coupling
// between the tyre and the wheel's spin with drive and brake torque.
//
// A wheel whose travel (bumpLength − droopLength), spinInertia or radius is
// not above 0 cannot be simulated (they divide): it takes part in nothing, as
// if detached, and one line is logged for it.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class PhysicsWorld;
class RigidBody;
struct WorldShape;

struct Wheel {
    Vec3 attachment;      // body space: where the suspension hangs from
    Vec3 axle;            // body space: the spin axis (steering turns it)
    Vec3 suspensionAxis;  // body space, unit, from the wheel towards the body
    float baseOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t detached = 0;
    float radius = 0.0f;
    float droopLength = 0.0f;
    float bumpLength = 0.0f;
    float restLength = 0.0f;
    float springRate = 0.0f;
    float damping = 0.0f;
    float antiRoll = 0.0f;
    float driveTorque = 0.0f;
    float brakeTorque = 0.0f;
    float skidScale = 0.0f;
    float grip = 0.0f;
    float spinInertia = 0.0f;
    float rollingResistance = 0.0f;
    float yawFactor = 0.0f;
    uint8_t onGround = 0;
    uint8_t bottomed = 0;
    float bumpStopImpulse = 0.0f;
    int32_t contactIndex = -1;  // this step's wheel contact, -1 none
    float spinRate = 0.0f;
    float spinAngle = 0.0f;
    float length = 0.0f;
    float load = 0.0f;
    float rawLoad = 0.0f;
    float suspensionSpeed = 0.0f;
    float compressionSpeed = 0.0f;
    float contactLength = 0.0f;
    Vec3 frictionForce;
    float lateralMass = 0.0f;
    float normalMass = 0.0f;
    float rollMass = 0.0f;
    Vec3 contactVelocity;
    float spinMass = 0.0f;
    float brakeBudget = 0.0f;
    Vec3 lateralDir;
    Vec3 contactNormal;
    Vec3 rollDir;
    Vec3 contactPoint;
    float groundParams[2] = {0.0f, 0.0f};
    int32_t groundId = -1;
    float lateralGripScale = 0.0f;
    float lateralSkid = 0.0f;
    float longitudinalSkid = 0.0f;
    Vec3 centre;
    float worldOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Mat3 worldRotation;
    uint8_t unusableLogged = 0;  // the line about unusable tuning was logged

    // Advances the spin, drops a wheel without contact to its droop length,
    // clamps the length to the bump length and places the wheel for drawing
    // (time 0 only places it).
    void Update(RigidBody& body, float h);
};

// Whether the wheel takes part in casting and solving: attached, with travel,
// spin inertia and radius above 0.
bool WheelIsSimulated(const Wheel& wheel);

// Casts every simulated wheel of the body against one plane, sphere or hull
// and offers each hit to the wheel (PhysicsWorld::AddWheelContact); true when
// any hit was offered.
bool WheelsVsPlane(PhysicsWorld& world, const WorldShape& plane, RigidBody& body);
bool WheelsVsSphere(PhysicsWorld& world, const WorldShape& sphere, RigidBody& body);
bool WheelsVsHull(PhysicsWorld& world, const WorldShape& hull, RigidBody& body);
// The same against the triangles the level shape gathered for the body; also
// casts the body's ray probes, which record their nearest hit and make no
// contacts. True when any wheel hit was offered.
bool WheelsVsLevel(PhysicsWorld& world, const WorldShape& level, RigidBody& body);

}  // namespace bm
