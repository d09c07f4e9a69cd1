/*
 * Keeps a body's physical state consistent and moves it one step at a time. Position, orientation
 * and the mass data are the source: UpdateDerived turns them into the rotation and world tensors,
 * UpdateWorldShapes places the shapes with that rotation, and UpdateBounds encloses the placed
 * shapes, so the three have to run in this order. Integrate runs them after moving the body, then
 * tracks rest and updates the wheels. The quaternion helpers share the convention that the rows of
 * a rotation are the body's axes in world space.
 */
#include "physics/rigid_body.h"

#include <cmath>

#include "physics/collision_shape.h"
#include "physics/wheel.h"
#include "platform/math3d.h"

namespace bm {

// --- Quaternions ----------------------------------------------------------------

void MultiplyQuaternions(const float a[4], const float b[4], float out[4]) {
    // The four results are finished before out is written, so out may be the same array as a or b;
    // Integrate relies on this when it turns orientation in place.
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void NormalizeQuaternion(float q[4]) {
    const float lengthSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // The negated test catches a NaN length as well as zero; in both cases q stays as it was.
    if (!(lengthSq > 0.0f)) return;
    const float inv = 1.0f / std::sqrt(lengthSq);
    for (int i = 0; i < 4; ++i)
        q[i] *= inv;
}

void QuaternionFromRotationVector(const Vec3& v, float out[4]) {
    const float angleSq = LengthSquared(v);
    if (angleSq <= 1e-32f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    const float angle = std::sqrt(angleSq);
    // Dividing by the angle here also normalises v. For v = (0, 0, 1.5708), s is 0.7071 / 1.5708 =
    // 0.450, so z and w both come out as 0.707.
    const float s = std::sin(angle * 0.5f) / angle;
    out[0] = v.x * s;
    out[1] = v.y * s;
    out[2] = v.z * s;
    out[3] = std::cos(angle * 0.5f);
}

// Takes the square root for a component that is well away from zero and divides by it to get the
// other three; s is four times that component. The identity has trace 3, so s = 4 and w = 1. A
// half turn about X has the diagonal (1, −1, −1) and trace −1, where w is 0 and could not be the
// divisor, so the second branch gives s = 4 and x = 1.
void QuaternionFromRotation(const Mat3& r, float q[4]) {
    const float* m = r.m;
    const float trace = m[0] + m[4] + m[8];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q[3] = 0.25f * s;
        q[0] = (m[7] - m[5]) / s;
        q[1] = (m[2] - m[6]) / s;
        q[2] = (m[3] - m[1]) / s;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const float s = std::sqrt(1.0f + m[0] - m[4] - m[8]) * 2.0f;
        q[3] = (m[7] - m[5]) / s;
        q[0] = 0.25f * s;
        q[1] = (m[1] + m[3]) / s;
        q[2] = (m[2] + m[6]) / s;
    } else if (m[4] > m[8]) {
        const float s = std::sqrt(1.0f + m[4] - m[0] - m[8]) * 2.0f;
        q[3] = (m[2] - m[6]) / s;
        q[0] = (m[1] + m[3]) / s;
        q[1] = 0.25f * s;
        q[2] = (m[5] + m[7]) / s;
    } else {
        const float s = std::sqrt(1.0f + m[8] - m[0] - m[4]) * 2.0f;
        q[3] = (m[3] - m[1]) / s;
        q[0] = (m[2] + m[6]) / s;
        q[1] = (m[5] + m[7]) / s;
        q[2] = 0.25f * s;
    }
    NormalizeQuaternion(q);
}

Mat3 RotationFromQuaternion(const float q[4]) {
    // QuaternionToMatrix3 fills the transpose of the body rotation.
    Mat3 transposed;
    QuaternionToMatrix3(transposed.m, q);
    return Transposed(transposed);
}

// --- RigidBody ------------------------------------------------------------------

RigidBody::RigidBody() {
    Init();
}

RigidBody::~RigidBody() = default;

// Drops the shape, wheel and probe pointers without freeing them, since their storage belongs to
// the owner, who has to set them again afterwards. The body is static and without mass until
// ComputeMassProperties runs.
void RigidBody::Init() {
    const Vec3 keptComOffset = comOffset;
    const float keptIslandSleepTimer = islandSleepTimer;
    void* const keptOwnerRecord = ownerRecord;
    const int32_t keptOwnerIndex = ownerIndex;
    kind = 0;
    enabled = 1;
    nodeIndex = -1;
    boundsMin = {};
    boundsMax = {};
    position = {};
    orientation[0] = orientation[1] = orientation[2] = 0.0f;
    orientation[3] = 1.0f;
    rotation = Mat3{};
    inverseRotation = Mat3{};
    velocity = {};
    angularVelocity = {};
    motionState = kMotionStatic;
    passive = 0;
    centreOfMass = {};
    mass = 0.0f;
    invMass = 0.0f;
    inertia = Mat3{};
    invInertiaWorld = Mat3{};
    inertiaWorld = Mat3{};
    friction = 1.0f;
    drag = 0.0f;
    restitution = 0.0f;
    force = {};
    torque = {};
    restDisplacement = {};
    restRotation = {};
    restTimer = 0.0f;
    sleepState = kAwake;
    wheelsCollide = 1;
    isCar = 0;
    sensor = 0;
    sensorTouched = 0;
    sensorMask = 0;
    scale = 1.0f;
    shapes = nullptr;
    collisionOwner = 0;
    collisionGroup = 1;
    collisionMask = 0xFFFFFFFFu;
    passThrough = 0;
    passedThrough = 0;
    passThroughMask = 0;
    wheelCount = 0;
    wheelsOnGround = 0;
    wheelsAttached = 0;
    wheels = nullptr;
    probeCount = 0;
    probes = nullptr;
    explosionImpulse = 0.0f;
    contactPairCount = 0;
    FreeWorldShapes();
    comOffset = keptComOffset;
    islandSleepTimer = keptIslandSleepTimer;
    ownerRecord = keptOwnerRecord;
    ownerIndex = keptOwnerIndex;
}

void RigidBody::FreeWorldShapes() {
    // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
    std::vector<WorldShape>().swap(worldShapes);
}

// Decides whether the body is static or dynamic. With no shapes newMass stays 0, and the body
// becomes static with an invMass of 0, so impulses cannot change its velocity.
void RigidBody::ComputeMassProperties(float density, float inertiaFactor) {
    float newMass = 0.0f;
    if (shapes != nullptr) shapes->GetMassProperties(inertia, newMass, scale, density, inertiaFactor);
    mass = newMass;
    if (mass > 0.0f) {
        invMass = 1.0f / mass;
        motionState = kMotionDynamic;
    } else {
        inertia = Mat3{};
        mass = 0.0f;
        invMass = 0.0f;
        motionState = kMotionStatic;
    }
}

// Static bodies are left alone, which also keeps the old mass from being a zero divisor; newMass
// must be above 0. Going from 200 to 50 multiplies the tensor by 0.25. The world tensors follow
// only at the next UpdateDerived.
void RigidBody::SetMass(float newMass) {
    if (motionState != kMotionDynamic) return;
    const float r = newMass / mass;
    mass = newMass;
    invMass = 1.0f / newMass;
    for (float& v : inertia.m)
        v *= r;
}

void RigidBody::UpdateDerived() {
    rotation = RotationFromQuaternion(orientation);
    inverseRotation = Transposed(rotation);
    // WorldOffset reads rotation, so this has to come after rotation is rebuilt.
    comOffset = WorldOffset(centreOfMass);
    if (motionState == kMotionDynamic) {
        // With the body's axes as rows, the transpose takes body space to world space, hence
        // transpose · tensor · rotation.
        inertiaWorld = inverseRotation * inertia * rotation;
        InvertMatrix3(invInertiaWorld.m, inertiaWorld.m);
    } else {
        inertiaWorld = Mat3{};
        // A zero inverse tensor keeps impulses from spinning a body that is not dynamic.
        invInertiaWorld = ZeroMat3();
    }
}

void RigidBody::UpdateWorldShapes() {
    int32_t count = 0;
    for (const CollisionShape* s = shapes; s != nullptr; s = s->next.get())
        ++count;
    // The array is reallocated only when the length of the shape list changed, so an ordinary step
    // reuses it.
    if (count != worldShapeCount()) {
        FreeWorldShapes();
        worldShapes.resize(static_cast<size_t>(count));
    }
    size_t i = 0;
    for (const CollisionShape* s = shapes; s != nullptr; s = s->next.get(), ++i) {
        WorldShape& w = worldShapes[i];
        w.rotation = s->rotation * rotation;
        w.inverseRotation = Transposed(w.rotation);
        // The offset is scaled in body space first and then turned into the world.
        w.position = position + WorldOffset(s->offset * scale);
        w.shape = s;
        w.size = s->kind == ShapeKind::Sphere ? s->GetBoundingRadius(scale) : scale;
        w.owner = this;
    }
}

void RigidBody::UpdateBounds() {
    bool first = true;
    for (const WorldShape& w : worldShapes) {
        Vec3 lo, hi;
        switch (w.shape->kind) {
            case ShapeKind::Sphere:
                // The extents in this switch are for size 1 and are multiplied by w.size below: a
                // sphere of radius 2 at x = 5 spans 3 to 7.
                lo = {-1.0f, -1.0f, -1.0f};
                hi = {1.0f, 1.0f, 1.0f};
                break;
            case ShapeKind::Plane: {
                lo = {-1e8f, -1e8f, -1e8f};
                hi = {1e8f, 1e8f, 1e8f};
                // A plane is solid behind its normal, so a normal along an axis lets the box end
                // at the plane. With the normal (−1, 0, 0) the box runs from the plane's x up to
                // +1e8; a tilted plane keeps the huge box on all sides.
                const Vec3 a = Row(w.rotation, 1);
                if (a.x < -0.9999f)
                    lo.x = 0.0f;
                else if (a.x > 0.9999f)
                    hi.x = 0.0f;
                else if (a.z < -0.9999f)
                    lo.z = 0.0f;
                else if (a.z > 0.9999f)
                    hi.z = 0.0f;
                else if (a.y < -0.9999f)
                    lo.y = 0.0f;
                else if (a.y > 0.9999f)
                    hi.y = 0.0f;
                break;
            }
            case ShapeKind::Convex:
                ShapeExtents(*static_cast<const ConvexShape*>(w.shape), w.rotation, lo, hi);
                break;
            case ShapeKind::Level:
                lo = {-1e6f, -1e6f, -1e6f};
                hi = {1e6f, 1e6f, 1e6f};
                break;
        }
        lo = w.position + lo * w.size;
        hi = w.position + hi * w.size;
        if (first) {
            boundsMin = lo;
            boundsMax = hi;
            first = false;
        } else {
            boundsMin = {std::fmin(boundsMin.x, lo.x), std::fmin(boundsMin.y, lo.y),
                         std::fmin(boundsMin.z, lo.z)};
            boundsMax = {std::fmax(boundsMax.x, hi.x), std::fmax(boundsMax.y, hi.y),
                         std::fmax(boundsMax.z, hi.z)};
        }
    }
    if (first) return;  // no shapes: the bounds stay as they were
    // The bottom of every attached tyre at full droop.
    for (int32_t i = 0; i < wheelCount; ++i) {
        const Wheel& wheel = wheels[i];
        if (wheel.detached) continue;
        const Vec3 p = position + WorldOffset(wheel.attachment) +
                       WorldOffset(wheel.suspensionAxis) * (wheel.droopLength - wheel.radius);
        boundsMin = {std::fmin(boundsMin.x, p.x), std::fmin(boundsMin.y, p.y), std::fmin(boundsMin.z, p.z)};
        boundsMax = {std::fmax(boundsMax.x, p.x), std::fmax(boundsMax.y, p.y), std::fmax(boundsMax.z, p.z)};
    }
}

void RigidBody::Integrate(float h) {
    if (!enabled) {
        velocity = {};
        angularVelocity = {};
    }
    // A body that does not move still gets fresh derived state, so a position set by its owner
    // reaches the shapes and bounds. The return also skips the wheel updates.
    if (!enabled || motionState != kMotionDynamic) {
        UpdateDerived();
        UpdateWorldShapes();
        UpdateBounds();
        return;
    }
    // A sleeping body skips motion and the rest check, but its wheels are still updated below.
    if (sleepState < kAsleep) {
        position += velocity * h;
        const Vec3 oldComOffset = WorldOffset(centreOfMass);
        float d[4];
        QuaternionFromRotationVector(angularVelocity * h, d);
        MultiplyQuaternions(orientation, d, orientation);
        NormalizeQuaternion(orientation);
        // Turn about the centre of mass, not about the body origin.
        const Vec3 newComOffset = MulTransposed(RotationFromQuaternion(orientation), centreOfMass);
        // The shift keeps the centre of mass where the linear step put it. If a half turn takes
        // the offset from (0, 0, 1) to (0, 0, −1), the origin moves by (0, 0, 2). The rotation
        // member still holds the old orientation until UpdateDerived, so the new offset is
        // computed from the quaternion.
        position += oldComOffset - newComOffset;
        UpdateDerived();
        UpdateWorldShapes();
        UpdateBounds();
        if (wheelCount == 0) {
            // These sums are net movement since the last restart, so jitter back and forth cancels
            // out. Staying within about 0.39 units and 0.1 radians for more than 1.5 seconds
            // counts as rest, as does being below y = −2048 whatever the speed.
            restDisplacement += velocity * h;
            restRotation += angularVelocity * h;
            if ((LengthSquared(restDisplacement) < 0.15f && LengthSquared(restRotation) < 0.01f) ||
                position.y < -2048.0f) {
                restTimer += h;
                // kResting is below kAsleep, so the body goes on moving and being checked; this
                // method does not put it to sleep.
                if (restTimer > 1.5f) sleepState = kResting;
            } else {
                restDisplacement = {};
                restRotation = {};
                restTimer = 0.0f;
                sleepState = kAwake;
            }
        }
    }
    wheelsOnGround = 0;
    wheelsAttached = 0;
    for (int32_t i = 0; i < wheelCount; ++i) {
        Wheel& wheel = wheels[i];
        wheel.Update(*this, h);
        if (!wheel.detached) ++wheelsAttached;
        if (wheel.onGround) ++wheelsOnGround;
    }
}

}  // namespace bm
