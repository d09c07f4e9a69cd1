// Sequential impulse solver: a restitution phase, the accumulated forces,
// then up to 30 contact passes with a penetration bias, friction and a
// restitution that grows with the pass number; joints between the passes.
#include <cmath>

#include "physics/physics_world.h"
#include "platform/math3d.h"

namespace bm {
namespace {

constexpr int32_t kMaxPasses = 30;

Mat3 Inverse(const Mat3& m) {
    Mat3 r;
    InvertMatrix3(r.m, m.m);
    return r;
}

Vec3 RelativeVelocity(const RigidBody& a, const RigidBody* b, const Vec3& p) {
    const Vec3 vb = b != nullptr ? b->PointVelocity(p) : Vec3{};
    return vb - a.PointVelocity(p);
}

// P to A and −P to B (when B is there and can move).
void ApplyPair(RigidBody& a, RigidBody* b, const Vec3& impulse, const Vec3& p) {
    a.ApplyImpulse(impulse, p);
    if (b != nullptr && b->IsDynamic()) b->ApplyImpulse(-impulse, p);
}

// The impulse that leaves the pair separating at e·|vn| without sliding, or,
// outside the friction cone, the sliding impulse on its edge.
Vec3 ContactImpulse(const Contact& c, const Vec3& vrel, float vn, float e) {
    const Vec3& n = c.normal;
    Vec3 impulse = Mul(c.invMassMatrix, vrel + n * (e * vn));
    const float pn = Dot(impulse, n);
    const Vec3 pt = impulse - n * pn;
    const float mu = c.frictionCoefficient;
    if ((mu * pn) * (mu * pn) < LengthSquared(pt)) {
        Vec3 tangent = vrel - n * Dot(vrel, n);
        const float length = Length(tangent);
        tangent = tangent * (1.0f / (length < 1e-32f ? 1.0f : length));
        const Vec3 d = n - tangent * mu;
        impulse = d * ((1.0f + e) * vn / Dot(n, Mul(c.massMatrix, d)));
    }
    return impulse;
}

}  // namespace

Mat3 ContactImpulseMatrix(const RigidBody& body, const Vec3& p) {
    if (!(body.invMass != 0.0f)) return ZeroMat3();
    // K = invMass·1 + [r]× · invInertiaWorld · [r]×ᵀ, so K·P = invMass·P + r × (I⁻¹·(P × r)).
    const Vec3 r = body.ArmTo(p);
    Mat3 cross = ZeroMat3();  // [r]×: cross·v = r × v
    cross.m[1] = -r.z;
    cross.m[2] = r.y;
    cross.m[3] = r.z;
    cross.m[5] = -r.x;
    cross.m[6] = -r.y;
    cross.m[7] = r.x;
    Mat3 k = cross * body.invInertiaWorld * Transposed(cross);
    k.m[0] += body.invMass;
    k.m[4] += body.invMass;
    k.m[8] += body.invMass;
    return k;
}

float DirectionalInverseMass(const RigidBody& body, const Vec3& p, const Vec3& u) {
    return Dot(u, Mul(ContactImpulseMatrix(body, p), u));
}

void PhysicsWorld::Solve(float stepTime) {
    bool anyWheelContact = false;
    for (int32_t i = 0; i < contactCount; ++i) {
        Contact& c = contacts[i];
        RigidBody& a = *c.bodyA;
        RigidBody* b = c.bodyB;
        if (b != nullptr && (a.isCar || b->isCar) && a.wheelsOnGround > 0 && b->wheelsOnGround > 0) {
            // Pull car contacts towards the line between the two centres of
            // mass, within the contact plane.
            Vec3 m = (a.position + a.comOffset + b->position + b->comOffset) * 0.5f - c.point;
            const float lengthSq = LengthSquared(m);
            if (lengthSq > 0.25f) m = m * (0.5f / std::sqrt(lengthSq));
            c.point += (m - c.normal * Dot(m, c.normal)) * 0.5f;
        }
        c.frictionCoefficient = b != nullptr ? std::fmin(a.friction, b->friction) : a.friction;
        c.restitution = b != nullptr ? (a.restitution + b->restitution) * 0.5f : a.restitution;
        c.initialRelativeVelocity = RelativeVelocity(a, b, c.point);
        c.accumulatedImpulse = {};
        c.massMatrix = ContactImpulseMatrix(a, c.point);
        if (b != nullptr) c.massMatrix = c.massMatrix + ContactImpulseMatrix(*b, c.point);
        c.invMassMatrix = Inverse(c.massMatrix);
        c.isWheelContact = ((c.featureCode >> 24) & 0xFu) == kFeatureWheel;
        c.wheelIndex = static_cast<int32_t>(c.featureCode & 0xFFFFu);
        if (c.isWheelContact) {
            anyWheelContact = true;
            WheelContactSetup(c);
            continue;
        }
        c.depth += 0.005f;
        if (b != nullptr) {
            // Wheeled bodies do not drag along light pieces that already
            // touch something else.
            auto light = [](const RigidBody& x) {
                return x.contactPairCount > 1 && x.mass < 100.0f && x.IsDynamic();
            };
            if (a.wheelCount > 0 && b->wheelCount == 0 && light(*b)) c.frictionCoefficient = 0.0f;
            if (b->wheelCount > 0 && a.wheelCount == 0 && light(a)) c.frictionCoefficient = 0.0f;
        }
    }

    SetupJoints(stepTime);
    for (int32_t i = 0; i < kMaxPasses; ++i) {
        if (!BounceContacts()) break;
        SolveJoints(stepTime);
    }
    if (anyWheelContact) {
        for (int32_t i = 0; i < contactCount; ++i) {
            if (contacts[i].isWheelContact) WheelSuspensionSetup(contacts[i], stepTime);
        }
    }
    for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
        RigidBody& body = *nodes[n].body;
        if (body.enabled && body.wheelCount > 0) WheelSpinUpdate(body, stepTime);
    }

    for (int32_t pass = 0;; ++pass) {
        if (pass == 0) {
            for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
                RigidBody& body = *nodes[n].body;
                if (!body.enabled || body.sleepState >= kAsleep) continue;
                body.velocity += body.force * (stepTime * body.invMass);
                body.angularVelocity += Mul(body.invInertiaWorld, body.torque * stepTime);
                const float s = Length(body.velocity);
                if (s > 0.001f) {
                    const float loss = std::fmin(s, body.drag * s * s * 0.6f * body.invMass * stepTime);
                    body.velocity -= body.velocity * (loss / s);
                }
            }
        }
        const bool applied = ContactPass(stepTime, pass, solveScratch_);
        const bool anyJoint = SolveJoints(stepTime);
        if (!((anyJoint || applied || pass <= 3) && pass + 1 < kMaxPasses)) break;
    }
}

bool PhysicsWorld::BounceContacts() {
    bool applied = false;
    for (int32_t i = 0; i < contactCount; ++i) {
        Contact& c = contacts[i];
        if (c.isWheelContact || c.restitution == 0.0f) continue;
        const Vec3 vrel = RelativeVelocity(*c.bodyA, c.bodyB, c.point);
        const float vn = Dot(vrel, c.normal);
        if (!(vn <= -0.05f)) continue;
        const Vec3 impulse = ContactImpulse(c, vrel, vn, c.restitution);
        ApplyPair(*c.bodyA, c.bodyB, impulse, c.point);
        c.accumulatedImpulse += impulse;
        applied = true;
    }
    return applied;
}

bool PhysicsWorld::ContactPass(float stepTime, int32_t pass, std::vector<FloatKeyPair>& scratch) {
    const float e = std::fmin(-static_cast<float>(29 - pass) / 30.0f, -0.66f);
    if (pass <= 3) {
        // Wheel contacts first in array order, then the deepest and fastest
        // approaching; later passes keep the order of pass 3.
        scratch.resize(static_cast<size_t>(contactCount));
        for (int32_t i = 0; i < contactCount; ++i) {
            const Contact& c = contacts[i];
            float key;
            if (c.isWheelContact) {
                key = -1000.0f + static_cast<float>(i);
            } else {
                key = c.depth + Dot(c.normal, RelativeVelocity(*c.bodyA, c.bodyB, c.point));
            }
            scratch[static_cast<size_t>(i)] = {key, i};
        }
        HeapSortByFloat(scratch.data(), contactCount);
    }
    bool applied = false;
    for (int32_t k = 0; k < contactCount; ++k) {
        Contact& c = contacts[scratch[static_cast<size_t>(k)].value];
        if (c.isWheelContact) {
            WheelContactPass(c, stepTime, pass, e);
            applied = true;
            continue;
        }
        const Vec3 vrel = RelativeVelocity(*c.bodyA, c.bodyB, c.point);
        // Aim at the separation predicted after this step.
        const float s = Dot(vrel, c.normal) * stepTime + c.depth;
        const Vec3 biased = vrel + c.normal * (s * 9.81f * 0.6666f);
        const float vn = Dot(biased, c.normal);
        if (!(vn <= -0.001f)) continue;
        const Vec3 impulse = ContactImpulse(c, biased, vn, e);
        RigidBody* b = c.bodyB;
        c.bodyA->ApplyImpulse(impulse, c.point);
        if (b != nullptr) b->ApplyImpulse(-impulse, c.point);
        c.accumulatedImpulse += impulse;
        applied = true;
    }
    return applied;
}

void PhysicsWorld::SetupJoints(float stepTime) {
    const float k = std::pow(0.01f, stepTime);
    for (auto* node = joints.head; node != nullptr; node = node->next) {
        Joint& j = *node->item;
        if (!j.enabled) continue;
        RigidBody& a = *j.bodyA;
        RigidBody& b = *j.bodyB;
        const Vec3 wa = a.position + a.WorldOffset(j.anchorA);
        const Vec3 wb = b.position + b.WorldOffset(j.anchorB);
        j.target = j.type == 0 ? (wa + wb) * 0.5f : wa;
        j.jointImpulse = {};
        if (j.type == 1) {
            b.force = {};
            b.torque = {};
            b.velocity = b.velocity * k;
            b.angularVelocity = b.angularVelocity * k;
            if (Dot(a.WorldOffset(j.axisA), b.WorldOffset(j.axisB)) < 0.866f) {
                j.enabled = 0;
                continue;
            }
        }
        Mat3 m = ContactImpulseMatrix(b, j.target);
        if (a.IsDynamic()) m = ContactImpulseMatrix(a, j.target) + m;
        j.invMassMatrix = Inverse(m);
        const Vec3 gap = wb - wa;
        j.distance = Length(gap);
        if (j.distance >= 1e-8f) {
            j.direction = gap * (1.0f / j.distance);
        } else {
            j.distance = 0.0f;
            j.direction = {};
        }
    }
}

bool PhysicsWorld::SolveJoints(float stepTime) {
    for (auto* node = joints.head; node != nullptr; node = node->next) {
        Joint& j = *node->item;
        if (!j.enabled) continue;
        RigidBody& a = *j.bodyA;
        RigidBody& b = *j.bodyB;
        const Vec3 vrel = b.PointVelocity(j.target) - a.PointVelocity(j.target);
        const float c = j.type == 0 ? 4.905f : 9.81f;
        const float bias = (Dot(j.direction, vrel) * stepTime * 0.707f + j.distance) * c;
        const Vec3 impulse = Mul(j.invMassMatrix, vrel + j.direction * bias);
        if (j.type == 0) {
            a.ApplyImpulse(impulse, j.target);
            b.ApplyImpulse(-impulse, j.target);
        } else {
            b.ApplyImpulse(-impulse, j.target);
            j.jointImpulse += impulse * 0.001f;
            if (LengthSquared(j.jointImpulse) > 69.44446f) j.enabled = 0;  // torn off
        }
    }
    return joints.head != nullptr;
}

void PhysicsWorld::ReportContacts() {
    if (contactCallback == nullptr) return;
    int32_t start = 0;
    while (start < contactCount) {
        int32_t end = start + 1;
        while (end < contactCount && contacts[end].bodyA == contacts[start].bodyA &&
               contacts[end].bodyB == contacts[start].bodyB)
            ++end;
        ContactReport report;
        report.bodyA = contacts[start].bodyA;
        report.bodyB = contacts[start].bodyB;
        int32_t count = 0;
        for (int32_t i = start; i < end; ++i) {
            const Contact& c = contacts[i];
            if (c.isWheelContact) continue;
            report.point += c.point;
            report.normal += c.normal;
            report.impulse += c.accumulatedImpulse;
            report.velocityChange += c.initialRelativeVelocity - RelativeVelocity(*c.bodyA, c.bodyB, c.point);
            report.approachVelocity -= c.initialRelativeVelocity;
            ++count;
        }
        start = end;
        if (count == 0) continue;
        const float inv = 1.0f / static_cast<float>(count);
        report.point = report.point * inv;
        report.impulse = report.impulse * inv;
        report.velocityChange = report.velocityChange * inv;
        report.approachVelocity = report.approachVelocity * inv;
        const float length = Length(report.normal);
        if (length > 0.0f) report.normal = report.normal * (1.0f / length);
        contactCallback->OnContactReport(report);
    }
}

}  // namespace bm
