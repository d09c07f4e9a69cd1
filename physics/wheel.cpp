// The wheel's own update and its pieces of the solver: the contact set-up,
// the suspension and tyre set-up, the spin update and the contact pass.
#include "physics/wheel.h"

#include <cmath>

#include "physics/collision_shape.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/log.h"

namespace bm {
namespace {

constexpr float kTwoPi = 6.2831855f;

// The wheel of a wheel contact: bodyA's wheel of the contact's index, or null
// when the body has no such wheel.
Wheel* WheelOf(const Contact& c) {
    RigidBody* body = c.bodyA;
    if (body == nullptr || body->wheels == nullptr || c.wheelIndex < 0 || c.wheelIndex >= body->wheelCount)
        return nullptr;
    Wheel* wheel = &body->wheels[c.wheelIndex];
    // Leaving such wheels out keeps travel, spinInertia and radius above 0 wherever the contact
    // steps below divide by them.
    return WheelIsSimulated(*wheel) ? wheel : nullptr;
}

Vec3 NormalizedOrZero(const Vec3& v) {
    const float length = Length(v);
    return length > 0.0f ? v * (1.0f / length) : Vec3{};
}

// The contact normal turned to point along the suspension axis d.
Vec3 AlongSuspension(const Vec3& normal, const Vec3& d) {
    return Dot(normal, d) < 0.0f ? -normal : normal;
}

float Inverse(float x) {
    // A sum of 0 gives infinity here; WheelContactPass leaves before friction if the smaller of
    // its lateral and rolling masses is not finite.
    return 1.0f / x;
}

// Removes from f (and, times dt, from j) what its component along the unit
// direction u has beyond the limit.
void LimitComponent(Vec3& f, Vec3& j, const Vec3& u, float limit, float dt) {
    const float v = Dot(f, u);
    const float size = std::fabs(v);
    if (!(size > limit)) return;
    // With v = 8 and limit 6 this removes 2 and leaves 6. A limit near 0 removes the whole
    // component.
    const float removed = limit <= 0.001f ? v : v * (1.0f - limit / size);
    f -= u * removed;
    j -= u * (removed * dt);
}

}  // namespace

bool WheelIsSimulated(const Wheel& wheel) {
    return !wheel.detached && wheel.bumpLength - wheel.droopLength > 0.0f && wheel.spinInertia > 0.0f &&
           wheel.radius > 0.0f;
}

void Wheel::Update(RigidBody& body, float h) {
    if (!detached && !unusableLogged && !WheelIsSimulated(*this)) {
        unusableLogged = 1;
        LogLine("Wheel left out: travel %.3f, spin inertia %.3f, radius %.3f (each must be above 0)\n",
                static_cast<double>(bumpLength - droopLength), static_cast<double>(spinInertia),
                static_cast<double>(radius));
    }
    // fmod keeps the sign, so the angle stays between -2π and 2π and does not lose precision as
    // the wheel keeps turning.
    spinAngle = std::fmod(spinAngle + spinRate * h, kTwoPi);
    if (body.sleepState < kAsleep) {
        // A wheel off the ground hangs at full droop and forgets its load, so the averaging in
        // WheelSuspensionSetup starts from 0 on landing. A sleeping body keeps its last values.
        if (!onGround) {
            length = droopLength;
            load = 0.0f;
            rawLoad = 0.0f;
        }
        // Saved before the clamp, because a hard hit can leave length beyond bumpLength; the wheel
        // centre uses the clamped value.
        contactLength = length;
        length = std::fmin(length, bumpLength);
        centre = body.position + body.WorldOffset(attachment + suspensionAxis * length);
    }
    float steer[4];
    float spin[4];
    float q[4];
    // This vector is axle × x axis: zero for an axle along x, otherwise, for a unit axle, as long
    // as the sine of the angle between them. The sine stands in for the angle: 0.479 for 0.5 rad.
    QuaternionFromRotationVector({0.0f, axle.z, -axle.y}, steer);
    QuaternionFromRotationVector({-spinAngle, 0.0f, 0.0f}, spin);
    // The order of the products matters: base orientation, rolling, steering, then the body.
    // Normalising after each one keeps rounding from building up.
    MultiplyQuaternions(baseOrientation, spin, q);
    NormalizeQuaternion(q);
    MultiplyQuaternions(q, steer, q);
    NormalizeQuaternion(q);
    MultiplyQuaternions(q, body.orientation, q);
    NormalizeQuaternion(q);
    for (int k = 0; k < 4; ++k)
        worldOrientation[k] = q[k];
    worldRotation = RotationFromQuaternion(worldOrientation);
}

bool PhysicsWorld::AddWheelContact(RigidBody* wheeled, RigidBody* other, const Vec3& point,
                                   const Vec3& normal, float length, uint32_t featureCode, float ground0,
                                   float ground1, int32_t groundId) {
    if (wheeled == nullptr || wheeled->wheels == nullptr) return false;
    const int32_t index = static_cast<int32_t>(featureCode & 0xFFFFu);
    if (index >= wheeled->wheelCount) return false;
    Wheel& wheel = wheeled->wheels[index];
    int32_t record = wheel.contactIndex;
    // A wheel has at most one record, and a contactIndex outside the current records means this is
    // its first hit. Otherwise the longer length wins, and an equal one replaces the old hit.
    if (record < 0 || record >= contactCount) {
        const int32_t before = contactCount;
        if (!AddContact(featureCode, wheeled, other, point, normal, 0.0f)) return false;
        // Nothing movable on either side: no record was made.
        if (contactCount != before + 1) return false;
        record = before;
    } else if (length < wheel.length) {
        return false;  // the kept hit compresses the suspension more
    }
    // A passive body drops out of the record. If that is the wheeled one, the other becomes bodyA
    // and the normal is reversed.
    RigidBody* a = wheeled->passive ? nullptr : wheeled;
    RigidBody* b = other != nullptr && other->passive ? nullptr : other;
    wheel.length = length;
    wheel.groundParams[0] = ground0;
    wheel.groundParams[1] = ground1;
    wheel.groundId = groundId;
    wheel.contactIndex = record;
    Contact& c = contacts[record];
    c.point = point;
    c.depth = 0.0f;
    if (a != nullptr) {
        c.bodyA = a;
        c.bodyB = b;
        c.normal = normal;
        c.featureCode = featureCode;
    } else {
        c.bodyA = b;
        c.bodyB = nullptr;
        c.normal = -normal;
        // Swaps the top two hex digits to match the exchanged bodies: 0x5A000003 becomes
        // 0xA5000003. The wheel index in the low 16 bits stays.
        c.featureCode = (featureCode & 0x00FFFFFFu) | ((featureCode & 0x0F000000u) << 4) |
                        ((featureCode & 0xF0000000u) >> 4);
    }
    return true;
}

void PhysicsWorld::CollideWheels(RigidBody& wheeled, const WorldShape& other) {
    // There is no default case: a new shape kind needs its own entry here, or wheels get no
    // contact with it.
    switch (other.shape->kind) {
        case ShapeKind::Plane:
            WheelsVsPlane(*this, other, wheeled);
            break;
        case ShapeKind::Sphere:
            WheelsVsSphere(*this, other, wheeled);
            break;
        case ShapeKind::Convex:
            WheelsVsHull(*this, other, wheeled);
            break;
        case ShapeKind::Level:
            WheelsVsLevel(*this, other, wheeled);
            break;
    }
}

void PhysicsWorld::WheelContactSetup(Contact& c) {
    Wheel* wheel = WheelOf(c);
    if (wheel == nullptr) return;
    const Vec3 d = c.bodyA->WorldOffset(wheel->suspensionAxis);
    const float highest = wheel->bumpLength + 0.5f;
    const float lowest = wheel->droopLength - 0.5f;
    if (wheel->length > highest) {
        // Point and length shift together so that they still describe the same hit: with
        // bumpLength 0.2, a length of 0.9 becomes 0.7 and the point moves 0.2 back along d.
        c.point -= d * (wheel->length - highest);
        wheel->length = highest;
    }
    if (wheel->length < lowest) {
        c.point -= d * (wheel->length - lowest);
        wheel->length = lowest;
    }
    const Vec3 n = AlongSuspension(c.normal, d);
    const Vec3& vc = c.initialRelativeVelocity;
    wheel->suspensionSpeed = Dot(d, vc);
    // WheelSuspensionSetup takes its damping from this speed, so this method has to run before it.
    wheel->compressionSpeed = Dot(n, vc);
    wheel->contactPoint = c.point;
    wheel->contactVelocity = vc;
}

void PhysicsWorld::WheelSuspensionSetup(int32_t index, float stepTime) {
    Contact& c = contacts[index];
    const ContactRow& row = contactRows_[static_cast<size_t>(index)];
    Wheel* wheel = WheelOf(c);
    if (wheel == nullptr) return;
    Wheel& w = *wheel;
    RigidBody& a = *c.bodyA;
    RigidBody* b = c.bodyB;
    const bool bMoves = row.bMoves != 0;
    const Vec3& p = c.point;
    const Vec3 d = a.WorldOffset(w.suspensionAxis);
    const Vec3 axle = a.WorldOffset(w.axle);
    const Vec3 n = AlongSuspension(c.normal, d);
    const float cosine = Dot(n, d);
    // Dividing by the cosine raises the spring force on ground tilted against the suspension; the
    // floor of 0.2 caps that at five times.
    const float cosineLimited = std::fmax(cosine, 0.2f);

    w.bottomed = w.length > w.bumpLength ? 1 : 0;
    w.bumpStopImpulse = 0.0f;
    const float travel = w.bumpLength - w.droopLength;
    const float x = std::fmin(std::fmax((w.length - w.restLength) / travel, 0.0f), 1.0f);
    // The partner differs in the lowest bit of the index (0 with 1, 2 with
    // 3, ...); the last wheel of an odd count has none.
    const int32_t partnerIndex = c.wheelIndex ^ 1;
    const float partnerLength = partnerIndex < a.wheelCount ? a.wheels[partnerIndex].length : w.length;
    // The spring term grows with the square of the compression: x = 0.5 gives 0.5. With antiRoll
    // 1, travel 0.4 and this wheel 0.1 longer than its partner, 0.0625 is added; the partner loses
    // as much if its values are the same.
    const float k = 2.0f * x * x + 0.25f * w.antiRoll * (w.length - partnerLength) / travel;
    c.depth = k;

    float force = w.compressionSpeed * w.damping + k * w.springRate / cosineLimited;
    force = std::fmax(force, 0.0f);
    if (bMoves && b->contactPairCount <= 1) {
        // A light object under the wheel is not launched by the spring.
        const float invDtHere = stepTime > 0.0f ? 1.0f / stepTime : 0.0f;
        // The cap is the force that gives b, in one step, the speed held in the spring energy
        // ½·k²·springRate. For k = 0.5, springRate 20000 and 50 kg that is 2500 J, 10 m/s and,
        // with a 0.01 s step, 50000 N.
        force = std::fmin(force,
                          std::sqrt(k * k * w.springRate * 0.5f * b->invMass * 2.0f) * b->mass * invDtHere);
    }
    w.frictionForce = {};
    w.rawLoad = force;
    // Friction works with this running average, which softens jumps in load: 3000 followed by 5000
    // gives 4000. The spring impulse below uses the unaveraged force.
    w.load = std::fmax(0.0f, (w.load + force) / 2.0f);
    ApplyToSolverPair(row, n * (force * stepTime));
    w.onGround = 1;
    w.contactPoint = p;

    w.contactNormal = n;
    const float t = Dot(axle, n);
    // The axle laid into the contact plane. If it is almost parallel to the normal nothing useful
    // remains, so the suspension axis is projected instead.
    w.lateralDir =
        std::fabs(t) < 0.9999f ? NormalizedOrZero(axle - n * t) : NormalizedOrZero(-(d - n * cosine));
    w.rollDir = Cross(w.lateralDir, w.contactNormal);

    if (w.rollingResistance > 0.0f) {
        const Vec3& vc = c.initialRelativeVelocity;
        const Vec3 vt = vc - n * Dot(n, vc);
        const float speed = Length(vt);
        // Below this speed there is no usable direction to divide by. The resistance grows with
        // speed up to 10 m/s, so 4 m/s gives 0.4 of it, and it acts on the wheeled body only.
        if (speed > 0.001f) {
            solverBodies_[static_cast<size_t>(row.a)].ApplyImpulse(
                ToLanes(vt *
                        (w.rollingResistance * std::fmin(0.1f * speed, 1.0f) * w.load * stepTime / speed)),
                row.armA);
        }
    }

    auto effectiveMass = [&](const Vec3& u) {
        float inverse = DirectionalInverseMass(a, p, u);
        if (bMoves) inverse += DirectionalInverseMass(*b, p, u);
        return Inverse(inverse);
    };
    w.lateralMass = effectiveMass(w.lateralDir);
    w.normalMass = effectiveMass(w.contactNormal);
    w.rollMass = effectiveMass(w.rollDir);
    w.spinMass =
        Inverse(1.0f / w.spinInertia + (bMoves ? DirectionalInverseMass(*b, p, w.lateralDir) : 0.0f));
}

void PhysicsWorld::WheelSpinUpdate(RigidBody& body, float stepTime) {
    if (body.sleepState >= kAsleep) return;
    for (int32_t i = 0; i < body.wheelCount; ++i) {
        Wheel& w = body.wheels[i];
        if (!(w.spinInertia > 0.0f)) continue;
        w.spinRate += w.driveTorque * stepTime / w.spinInertia;
        // The brake first uses its angular impulse to stop the spin, and the contact passes may
        // spend what is left. Momentum 3 against a budget of 5 stops the wheel and leaves 2;
        // momentum 8 keeps 3 and leaves nothing.
        w.brakeBudget = w.brakeTorque * stepTime;
        const float momentum = w.spinRate * w.spinInertia;
        const float braked = std::fmin(std::fmax(momentum, -w.brakeBudget), w.brakeBudget);
        w.brakeBudget -= std::fabs(braked);
        w.spinRate -= braked / w.spinInertia;
    }
}

void PhysicsWorld::WheelContactPass(int32_t index, float stepTime, int32_t pass, float passRestitution) {
    const Contact& c = contacts[index];
    const ContactRow& row = contactRows_[static_cast<size_t>(index)];
    Wheel* wheel = WheelOf(c);
    if (wheel == nullptr) return;
    Wheel& w = *wheel;
    SolverBody& a = solverBodies_[static_cast<size_t>(row.a)];
    SolverBody* b = row.bMoves ? &solverBodies_[static_cast<size_t>(row.b)] : nullptr;
    const float e = passRestitution;
    const float invDtHere = stepTime > 0.0f ? 1.0f / stepTime : 0.0f;

    // Read afresh in each pass, so a pass corrects only the slip that earlier impulses left. The
    // friction below still uses this value after the bump stop has acted.
    const Vec3 vrel = ToVec3(RowRelativeVelocity(row));
    w.contactVelocity = vrel;
    if (w.bottomed) {
        const float vn = Dot(vrel, c.normal);
        if (vn < 0.0f) {
            const float j = (1.0f + e) * w.normalMass * vn;
            w.bumpStopImpulse -= j;
            ApplyToSolverPair(row, c.normal * j);
        }
    }

    const float vLat = Dot(vrel, w.lateralDir);
    const float vRoll = Dot(vrel, w.rollDir);
    const float rim = w.radius * w.spinRate;
    // Sideways speed against the total speed at the rim: skidScale 1, rim 20 and vLat 2 give about
    // 0.2. The small constants avoid 0/0 at standstill.
    w.lateralSkid =
        2.0f * w.skidScale * (std::fabs(vLat) + 0.0001f) / (std::sqrt(rim * rim + vLat * vLat) + 0.0001f);
    const float g = std::sqrt(w.lateralSkid);
    w.lateralGripScale = g;

    // Applied in the first pass only, or the torque would grow with the number of passes. It rises
    // with the skid up to 1, then falls as 2 - skid² and is gone from about 1.41.
    if (pass == 0) {
        // Yaw torque of the tyre.
        float f = w.lateralSkid > 1.0f ? 2.0f - w.lateralSkid * w.lateralSkid : g;
        f = std::fmax(f, 0.0f);
        if (rim * vLat < 0.0f) f = -f;
        const float tau = w.load * w.yawFactor * f * w.grip * stepTime * 0.09f;
        const Lanes turn = ToLanes(w.contactNormal * tau);
        a.angularVelocity += MulColumns(a.invInertiaWorld, turn);
        if (b != nullptr) b->angularVelocity -= MulColumns(b->invInertiaWorld, turn);
    }

    const float lateralScale = std::fmin(g, 1.0f);
    // Rolling without slip means rim = -vRoll. With vRoll -20, rim 22 and skidScale 1 the skid is
    // 0.2, so about 0.45 of the grip is available along the rolling direction.
    w.longitudinalSkid =
        2.0f * w.skidScale * (std::fabs(rim + vRoll) + 0.0001f) / (std::fabs(vRoll) + 0.0001f);
    const float longitudinalScale = std::fmin(std::sqrt(w.longitudinalSkid), 1.0f);

    const float m = std::fmin(w.lateralMass, w.rollMass);
    // Written as a negated test so that NaN leaves here too.
    if (!(m > 0.0f) || !std::isfinite(m)) return;
    float jRoll = m * (rim + vRoll);  // makes the tyre roll without skidding
    float jLat = m * vLat;
    float brake = w.brakeBudget / w.radius;
    if (w.grip * w.load * stepTime > brake) {
        if (jRoll < 0.0f) brake = -brake;
        // Beyond what the brake holds, the excess goes mostly into the spin.
        if (std::fabs(jRoll) > std::fabs(brake)) jRoll = (w.spinMass / m) * (jRoll - brake) + brake;
    }
    jRoll *= 1.0f + e;
    jLat *= 1.0f + e;
    Vec3 j = w.lateralDir * jLat + w.rollDir * jRoll;
    Vec3 f = w.frictionForce + j * invDtHere;

    const float full = w.grip * w.load;
    // The limits apply to the friction summed over the passes, not to this pass alone, so j may
    // take back part of an earlier impulse. Each direction is limited first, then the total: 3600
    // and 3200 make 4817, which is cut to 4000 if that is the full grip.
    LimitComponent(f, j, w.lateralDir, lateralScale * full, stepTime);
    LimitComponent(f, j, w.rollDir, longitudinalScale * full, stepTime);
    const float size = Length(f);
    if (size > full) {
        const Vec3 removed = full <= 0.001f ? f : f * (1.0f - full / size);
        f -= removed;
        j -= removed * stepTime;
    }
    w.frictionForce = f;
    ApplyToSolverPair(row, j);

    float jr = Dot(j, w.rollDir);
    if (std::fabs(jr) > std::fabs(brake)) {
        // Only the part the brake cannot hold turns the wheel: jr 120, brake 100, radius 0.3 and
        // spinInertia 1.2 change the spin by 5 rad/s.
        w.spinRate -= (w.radius / w.spinInertia) * (jr - brake);
        jr = brake;
    }
    // The part held by the brake is paid from the budget, so later passes cannot spend it again:
    // 30 minus 60 · 0.3 leaves 12.
    w.brakeBudget = std::fmax(w.brakeBudget - std::fabs(jr) * w.radius, 0.0f);
}

}  // namespace bm
