#pragma once
// The ray-cast wheel of a vehicle body: suspension, tyre and spin. The vehicle
// owns the array and fills the tuning; the body points to it. The wheel
// simulation (contact casting, suspension and tyre forces, spin) is not part
// of this library yet: its entry points below are in place and do nothing, so
// a wheeled body currently moves like any other body without its wheels
// touching anything.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class RigidBody;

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

    // Advances the spin and places the wheel for drawing (time 0 only
    // places it). Does nothing yet.
    void Update(RigidBody& body, float h);
};

}  // namespace bm
