#pragma once
// The rigid body: the physical state of one thing that collides. Its owner
// embeds it in its own record, fills it, gives it collision shapes (and maybe
// wheels and ray probes) and registers it with the PhysicsWorld.
//
// Conventions, shared by the whole engine; they hold together, and changing
// one of them breaks the others:
// - orientation is a unit quaternion (x, y, z, w); rotation is built from it
//   by RotationFromQuaternion and stores the body's X, Y and Z axes in world
//   space as its rows: a body-space vector c lies at the world offset
//   c.x·row 0 + c.y·row 1 + c.z·row 2 (MulTransposed(rotation, c)).
//   inverseRotation is its transpose.
// - The velocity of a point at world offset r from the centre of mass is
//   velocity + r × angularVelocity; a force F at r adds F × r to torque; an
//   impulse P at r changes angularVelocity by invInertiaWorld·(P × r).
// - Over a step h the orientation becomes normalise(orientation ⊗ d), d the
//   quaternion of the rotation vector angularVelocity·h.
// - position is the body frame's origin (the model origin); the body turns
//   about its centre of mass position + comOffset.
//
// Bodies registered with the world are worked on by the main thread only.

#include <cstdint>
#include <vector>

#include "platform/vec3.h"

namespace bm {

class CollisionShape;
struct Wheel;

// The placement of one shape of a body in world space, rebuilt with the
// body's derived state.
struct WorldShape {
    Mat3 rotation;         // rows = the shape's axes in world space
    Mat3 inverseRotation;  // its transpose
    Vec3 position;         // the shape's origin in world space
    const CollisionShape* shape = nullptr;
    float size = 1.0f;  // a sphere's radius at the body's scale, else the body's scale
    class RigidBody* owner = nullptr;
};

// A ray fixed to a body (the supports of trailers).
struct RayProbe {
    Vec3 origin;     // body space
    Vec3 direction;  // body space, unit
    float length = 0.0f;
    Vec3 hitPoint;  // world space, nearest hit of the step
    uint8_t hit = 0;
};

enum : int32_t { kMotionStatic = 0, kMotionDynamic = 2 };
enum : int32_t { kAwake = 0, kResting = 1, kAsleep = 2 };

class RigidBody {
public:
    RigidBody();
    virtual ~RigidBody();
    RigidBody(const RigidBody&) = delete;
    RigidBody& operator=(const RigidBody&) = delete;

    // Resets every field to its default; comOffset, islandSleepTimer and the
    // owner fields keep what they held.
    void Init();
    // mass and inertia from the first shape at the body's scale; static when
    // the mass is not above 0.
    void ComputeMassProperties(float density, float inertiaFactor);
    // Rescales a dynamic body to a new mass (the tensor follows).
    void SetMass(float newMass);
    // rotation, inverseRotation, comOffset and the world inertia tensors.
    void UpdateDerived();
    void UpdateWorldShapes();
    void UpdateBounds();
    // One step of length h (0 only refreshes the derived state), with the
    // rest check that feeds sleeping.
    void Integrate(float h);

    bool IsDynamic() const { return motionState == kMotionDynamic; }
    // The world offset of a body-space vector.
    Vec3 WorldOffset(const Vec3& bodyVector) const { return MulTransposed(rotation, bodyVector); }
    // Velocity of the world point p (velocity + r × angularVelocity).
    Vec3 PointVelocity(const Vec3& p) const { return velocity + Cross(ArmTo(p), angularVelocity); }
    // Offset of the world point p from the centre of mass.
    Vec3 ArmTo(const Vec3& p) const { return p - position - comOffset; }
    // Applies impulse P at the world point p.
    void ApplyImpulse(const Vec3& impulse, const Vec3& p) {
        velocity += impulse * invMass;
        angularVelocity += Mul(invInertiaWorld, Cross(impulse, ArmTo(p)));
    }

    int32_t kind = 0;  // owner's tag: 1 car, 2 traffic car, 3 level and static props, 4 loose prop, 5
                       // trailer, 6 train, 7 helicopter
    uint8_t enabled = 1;
    int32_t nodeIndex = -1;
    Vec3 boundsMin;
    Vec3 boundsMax;
    Vec3 position;
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Mat3 rotation;
    Mat3 inverseRotation;
    Vec3 velocity;
    Vec3 angularVelocity;
    int32_t motionState = kMotionStatic;
    uint8_t passive = 0;  // contacts with it are made against the world
    Vec3 centreOfMass;    // body space, set by the owner
    Vec3 comOffset;       // derived: world offset of centreOfMass
    float mass = 0.0f;
    float invMass = 0.0f;
    Mat3 inertia;  // body space
    Mat3 invInertiaWorld;
    Mat3 inertiaWorld;
    float friction = 1.0f;
    float drag = 0.0f;
    float restitution = 0.0f;
    Vec3 force;
    Vec3 torque;
    Vec3 restDisplacement;
    Vec3 restRotation;
    float restTimer = 0.0f;
    float islandSleepTimer = 0.0f;
    int32_t sleepState = kAwake;
    uint8_t wheelsCollide = 1;
    uint8_t isCar = 0;
    uint8_t sensor = 0;
    uint8_t sensorTouched = 0;
    uint32_t sensorMask = 0;
    float scale = 1.0f;
    const CollisionShape* shapes = nullptr;  // head of the shape list, not owned
    int32_t collisionOwner = 0;
    uint32_t collisionGroup = 1;
    uint32_t collisionMask = 0xFFFFFFFFu;
    // While passThrough is set the body makes no contacts with bodies whose
    // collision group is in passThroughMask (a car just put down passes
    // through the cars around it); passedThrough is set by each step in which
    // the body overlapped such a body, and cleared at the step's end.
    uint8_t passThrough = 0;
    uint8_t passedThrough = 0;
    uint32_t passThroughMask = 0;
    int32_t wheelCount = 0;
    int32_t wheelsOnGround = 0;
    int32_t wheelsAttached = 0;
    Wheel* wheels = nullptr;  // storage owned by the owner
    int32_t probeCount = 0;
    RayProbe* probes = nullptr;  // storage owned by the owner
    float explosionImpulse = 0.0f;
    int32_t contactPairCount = 0;
    std::vector<WorldShape> worldShapes;  // worldShapeCount() records

    // The record that embeds this body and its index among its kind (-1
    // none), filled by the owner (kind says which record type it is), so that
    // code holding only the body finds its owner without relying on layout.
    void* ownerRecord = nullptr;
    int32_t ownerIndex = -1;
    // The body's place among the solver's copies while a solve runs, else -1
    // (the world's scratch; Init leaves it alone).
    int32_t solverSlot = -1;

    int32_t worldShapeCount() const { return static_cast<int32_t>(worldShapes.size()); }
    // Frees the world-shape array (the world does this when it lets a body go).
    void FreeWorldShapes();
};

// Quaternion helpers of the body conventions above.
void MultiplyQuaternions(const float a[4], const float b[4], float out[4]);  // out = a ⊗ b (Hamilton)
void NormalizeQuaternion(float q[4]);
// (sin(θ/2)·v/|v|, cos(θ/2)) with θ = |v|; the identity when |v|² ≤ 1e-32.
void QuaternionFromRotationVector(const Vec3& v, float out[4]);
// The row matrix of the conventions (row 0 = (1 − 2(y² + z²), 2(xy − wz), 2(xz + wy)), …).
Mat3 RotationFromQuaternion(const float q[4]);
// The quaternion whose rotation (RotationFromQuaternion) is the matrix.
void QuaternionFromRotation(const Mat3& r, float q[4]);

}  // namespace bm
