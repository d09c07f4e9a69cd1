// Sequential impulse solver: a restitution phase, the accumulated forces,
// then up to 30 contact passes with a penetration bias, friction and a
// restitution that grows with the pass number; joints between the passes.
#include <cmath>

#include "physics/physics_world.h"
#include "platform/math3d.h"

namespace bm {
namespace {

// Caps the bounce rounds as well as the contact passes. ContactPass writes its restitution ramp
// with 29 and 30, which have to change along with this.
constexpr int32_t kMaxPasses = 30;

Mat3 Inverse(const Mat3& m) {
    Mat3 r;
    InvertMatrix3(r.m, m.m);
    return r;
}

// The velocity of b as seen from a; a null b is the world at rest. It is negative along the
// contact normal when the two approach. It reads the bodies, not the solver's copies, so it fits
// only before the copies change or after they are written back.
Vec3 RelativeVelocity(const RigidBody& a, const RigidBody* b, const Vec3& p) {
    const Vec3 vb = b != nullptr ? b->PointVelocity(p) : Vec3{};
    return vb - a.PointVelocity(p);
}

// The impulse that leaves the pair separating at e·|vn| without sliding, or,
// outside the friction cone, the sliding impulse on its edge.
inline Lanes ContactImpulse(const ContactRow& c, const Mat3& massMatrix, Lanes vrel, float vn, float e) {
    const Lanes n = c.normal;
    // An approach at vn = −2 with e = 0.5 asks for a change of 3, which leaves the pair separating
    // at +1.
    const Lanes impulse = MulColumns(c.invMassMatrix, vrel + n * Splat(e * vn));
    const float pn = Dot(impulse, n);
    const Lanes pt = impulse - n * Splat(pn);
    const float mu = c.frictionCoefficient;
    // For an approaching pair pn is negative, so the cone test compares squares.
    if (!((mu * pn) * (mu * pn) < Dot(pt, pt))) return impulse;
    const Vec3 normal = ToVec3(n);
    const Vec3 v = ToVec3(vrel);
    Vec3 tangent = v - normal * Dot(v, normal);
    const float length = Length(tangent);
    // Without sliding the tangent is zero; dividing by 1 keeps it zero instead of producing NaN.
    tangent = tangent * (1.0f / (length < 1e-32f ? 1.0f : length));
    const Vec3 d = normal - tangent * mu;
    // The length is chosen so that the normal speed still ends at −e·vn although friction tilts
    // the impulse. The row carries only the inverse matrix, so the forward one is passed in.
    return ToLanes(d * ((1.0f + e) * vn / Dot(normal, Mul(massMatrix, d))));
}

}  // namespace

// Maps an impulse at p to the velocity change it causes at p. A body with zero invMass gives a
// zero matrix, so in a sum for a pair only the other body yields. For a hit in line with the
// centre of mass r × P is zero and just invMass · P remains.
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

// For a unit u this is the speed gained along u at p per unit of impulse along u.
float DirectionalInverseMass(const RigidBody& body, const Vec3& p, const Vec3& u) {
    return Dot(u, Mul(ContactImpulseMatrix(body, p), u));
}

// --- The solver's copies ---------------------------------------------------------

int32_t PhysicsWorld::SolverSlot(RigidBody& body) {
    // A body that touches several others gets one copy, so an impulse from one contact is seen by
    // the next. Slots are indices rather than pointers because the vector may move its elements as
    // it grows.
    if (body.solverSlot >= 0) return body.solverSlot;
    const int32_t slot = static_cast<int32_t>(solverBodies_.size());
    SolverBody& s = solverBodies_.emplace_back();
    s.velocity = ToLanes(body.velocity);
    s.angularVelocity = ToLanes(body.angularVelocity);
    s.invMass = Splat(body.invMass);
    s.invInertiaWorld = ToLaneMatrix(body.invInertiaWorld);
    solverOwners_.push_back(&body);
    body.solverSlot = slot;
    return slot;
}

void PhysicsWorld::PrepareSolverBodies() {
    solverBodies_.clear();
    solverOwners_.clear();
    contactRows_.resize(static_cast<size_t>(contactCount));
    // Impulses start from zero in each solve; nothing is carried over from the last step.
    contactImpulses_.assign(static_cast<size_t>(contactCount), Lanes{});
    passRows_.clear();
    for (int32_t i = 0; i < contactCount; ++i) {
        ContactRow& row = contactRows_[static_cast<size_t>(i)];
        const Contact& c = contacts[i];
        row.contact = i;
        row.a = SolverSlot(*c.bodyA);
        // Slot −1 stands for the world, which has no copy and no velocity.
        row.b = c.bodyB != nullptr ? SolverSlot(*c.bodyB) : -1;
    }
    jointRows_.clear();
    for (auto* node = joints.head; node != nullptr; node = node->next) {
        // A disabled joint gets a row too, so that a row's index matches the joint's place in the
        // list; SetupJoints and SolveJoints count along the list to find it.
        JointRow& row = jointRows_.emplace_back();
        const Joint& j = *node->item;
        if (!j.enabled) continue;
        row.a = SolverSlot(*j.bodyA);
        row.b = SolverSlot(*j.bodyB);
    }
}

void PhysicsWorld::WriteBackSolverBodies() {
    for (size_t k = 0; k < solverOwners_.size(); ++k) {
        RigidBody& body = *solverOwners_[k];
        body.velocity = ToVec3(solverBodies_[k].velocity);
        body.angularVelocity = ToVec3(solverBodies_[k].angularVelocity);
        // The slot has to be cleared here, or the next solve would take the body for one that
        // already has a copy.
        body.solverSlot = -1;
    }
    // The gathered impulses started from the totals after pass 3, so they replace the values in
    // contact order instead of being added to them.
    for (size_t k = 0; k < passRows_.size(); ++k)
        contactImpulses_[static_cast<size_t>(passRows_[k].contact)] = passImpulses_[k];
    for (int32_t i = 0; i < contactCount; ++i)
        contacts[i].accumulatedImpulse = ToVec3(contactImpulses_[static_cast<size_t>(i)]);
}

// The same sign convention as RelativeVelocity, but read from the copies, so it includes the
// impulses applied so far in this solve.
Lanes PhysicsWorld::RowRelativeVelocity(const ContactRow& row) const {
    const Lanes vb = row.b >= 0 ? solverBodies_[static_cast<size_t>(row.b)].PointVelocity(row.armB) : Lanes{};
    return vb - solverBodies_[static_cast<size_t>(row.a)].PointVelocity(row.armA);
}

// Body a gets the impulse and b its opposite. When bMoves is 0, b is static or the world, and slot
// −1 is not used as an index.
void PhysicsWorld::ApplyToSolverPair(const ContactRow& row, const Vec3& impulse) {
    const Lanes p = ToLanes(impulse);
    solverBodies_[static_cast<size_t>(row.a)].ApplyImpulse(p, row.armA);
    if (row.bMoves) solverBodies_[static_cast<size_t>(row.b)].ApplyImpulse(-p, row.armB);
}

// --- The solve --------------------------------------------------------------------

void PhysicsWorld::Solve(float stepTime) {
    // The copies are taken first, while the bodies still hold the velocities from before the
    // solve. Contact set-up below reads the bodies, the phases after it work on the copies, and
    // WriteBackSolverBodies ends the solve.
    PrepareSolverBodies();
    bool anyWheelContact = false;
    for (int32_t i = 0; i < contactCount; ++i) {
        Contact& c = contacts[i];
        ContactRow& row = contactRows_[static_cast<size_t>(i)];
        RigidBody& a = *c.bodyA;
        RigidBody* b = c.bodyB;
        if (b != nullptr && (a.isCar || b->isCar) && a.wheelsOnGround > 0 && b->wheelsOnGround > 0) {
            // Pull car contacts towards the line between the two centres of
            // mass, within the contact plane.
            Vec3 m = (a.position + a.comOffset + b->position + b->comOffset) * 0.5f - c.point;
            const float lengthSq = LengthSquared(m);
            // The pull is capped at length 0.5 and then halved, so the point moves by 0.25 at
            // most, however far away the midpoint is.
            if (lengthSq > 0.25f) m = m * (0.5f / std::sqrt(lengthSq));
            c.point += (m - c.normal * Dot(m, c.normal)) * 0.5f;
        }
        // The more slippery body decides the friction, while restitution is the mean of the two.
        c.frictionCoefficient = b != nullptr ? std::fmin(a.friction, b->friction) : a.friction;
        c.restitution = b != nullptr ? (a.restitution + b->restitution) * 0.5f : a.restitution;
        // Taken at the shifted point and before any impulse; ReportContacts later measures the
        // velocity change against it.
        c.initialRelativeVelocity = RelativeVelocity(a, b, c.point);
        c.accumulatedImpulse = {};
        c.massMatrix = ContactImpulseMatrix(a, c.point);
        if (b != nullptr) c.massMatrix = c.massMatrix + ContactImpulseMatrix(*b, c.point);
        c.invMassMatrix = Inverse(c.massMatrix);
        // Bits 24 to 27 of the feature code hold the kind of feature and the low 16 bits an index,
        // which is a wheel's only if the kind is kFeatureWheel.
        c.isWheelContact = ((c.featureCode >> 24) & 0xFu) == kFeatureWheel;
        c.wheelIndex = static_cast<int32_t>(c.featureCode & 0xFFFFu);
        if (c.isWheelContact) {
            anyWheelContact = true;
            WheelContactSetup(c);
        } else {
            // Depth is a separation, negative when the shapes overlap. The added 0.005 leaves a
            // slight overlap uncorrected, so −0.02 is treated as −0.015.
            c.depth += 0.005f;
            if (b != nullptr) {
                // Wheeled bodies do not drag along light pieces that already
                // touch something else.
                auto light = [](const RigidBody& x) {
                    return x.contactPairCount > 1 && x.mass < 100.0f && x.IsDynamic();
                };
                // With zero friction the light piece can still be pushed along the normal, but no
                // longer pulled sideways.
                if (a.wheelCount > 0 && b->wheelCount == 0 && light(*b)) c.frictionCoefficient = 0.0f;
                if (b->wheelCount > 0 && a.wheelCount == 0 && light(a)) c.frictionCoefficient = 0.0f;
            }
        }
        // The point is final now (the wheel set-up may have moved it).
        row.armA = ToLanes(a.ArmTo(c.point));
        row.armB = b != nullptr ? ToLanes(b->ArmTo(c.point)) : Lanes{};
        row.normal = ToLanes(c.normal);
        row.depth = c.depth;
        row.frictionCoefficient = c.frictionCoefficient;
        row.invMassMatrix = ToLaneMatrix(c.invMassMatrix);
        row.isWheelContact = c.isWheelContact;
        // Lets the bounce phase and ApplyToSolverPair skip b when it is static or the world.
        row.bMoves = b != nullptr && b->IsDynamic() ? 1 : 0;
    }

    SetupJoints(stepTime);
    // Bounces are settled before the step's forces are added, so this step's forces do not feed
    // the restitution. One bounce can make another contact approach, hence the rounds, which end
    // when no contact bounces any more.
    for (int32_t i = 0; i < kMaxPasses; ++i) {
        if (!BounceContacts()) break;
        SolveJoints(stepTime);
    }
    if (anyWheelContact) {
        for (int32_t i = 0; i < contactCount; ++i) {
            if (contacts[i].isWheelContact) WheelSuspensionSetup(i, stepTime);
        }
    }
    // Walks the active bodies rather than the contacts, so wheels in the air are updated too.
    for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
        RigidBody& body = *nodes[n].body;
        if (body.enabled && body.wheelCount > 0) WheelSpinUpdate(body, stepTime);
    }

    for (int32_t pass = 0;; ++pass) {
        // Forces enter once, ahead of the first contact pass, so that the passes can counter them.
        if (pass == 0) {
            for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
                RigidBody& body = *nodes[n].body;
                if (!body.enabled || body.sleepState >= kAsleep) continue;
                // A body without contacts or enabled joints has no copy and is changed directly.
                // For one with a copy the change has to go there, since writing back would
                // overwrite the body.
                SolverBody* copy =
                    body.solverSlot >= 0 ? &solverBodies_[static_cast<size_t>(body.solverSlot)] : nullptr;
                Vec3 velocity = copy != nullptr ? ToVec3(copy->velocity) : body.velocity;
                Vec3 angularVelocity = copy != nullptr ? ToVec3(copy->angularVelocity) : body.angularVelocity;
                velocity += body.force * (stepTime * body.invMass);
                angularVelocity += Mul(body.invInertiaWorld, body.torque * stepTime);
                const float s = Length(velocity);
                if (s > 0.001f) {
                    // Drag grows with the square of the speed; the cap at s lets it stop a body
                    // but not reverse it. With drag 0.5, mass 1000, speed 20 and a step of 0.01
                    // the loss is 0.0012.
                    const float loss = std::fmin(s, body.drag * s * s * 0.6f * body.invMass * stepTime);
                    velocity -= velocity * (loss / s);
                }
                if (copy != nullptr) {
                    copy->velocity = ToLanes(velocity);
                    copy->angularVelocity = ToLanes(angularVelocity);
                } else {
                    body.velocity = velocity;
                    body.angularVelocity = angularVelocity;
                }
            }
        }
        const bool applied = ContactPass(stepTime, pass);
        // Stored in a variable so that the joints are solved in each pass, whatever the contacts
        // returned.
        const bool anyJoint = SolveJoints(stepTime);
        lastPassCount = pass + 1;
        // Passes 0 to 3 are always followed by another, so at least five run. After that the loop
        // ends once no contact applied an impulse; a joint in the list, even a disabled one, or a
        // wheel contact keeps it going to the limit.
        if (!((anyJoint || applied || pass <= 3) && pass + 1 < kMaxPasses)) break;
    }
    WriteBackSolverBodies();
}

bool PhysicsWorld::BounceContacts() {
    bool applied = false;
    for (int32_t i = 0; i < contactCount; ++i) {
        const Contact& c = contacts[i];
        if (c.isWheelContact || c.restitution == 0.0f) continue;
        const ContactRow& row = contactRows_[static_cast<size_t>(i)];
        const Lanes vrel = RowRelativeVelocity(row);
        const float vn = Dot(vrel, row.normal);
        // Approaches slower than 0.05 do not bounce, which lets the rounds come to an end.
        if (!(vn <= -0.05f)) continue;
        const Lanes impulse = ContactImpulse(row, c.massMatrix, vrel, vn, c.restitution);
        solverBodies_[static_cast<size_t>(row.a)].ApplyImpulse(impulse, row.armA);
        if (row.bMoves) solverBodies_[static_cast<size_t>(row.b)].ApplyImpulse(-impulse, row.armB);
        contactImpulses_[static_cast<size_t>(i)] += impulse;
        applied = true;
    }
    return applied;
}

// The order of the passes: wheel contacts first in array order, then the
// deepest and fastest approaching, contacts of equal keys in the order they
// were made.
void PhysicsWorld::OrderPassRows() {
    std::vector<FloatKeyPair>& order = solveScratch_;
    order.resize(static_cast<size_t>(contactCount));
    sortScratch_.resize(static_cast<size_t>(contactCount));
    for (int32_t i = 0; i < contactCount; ++i) {
        const ContactRow& row = contactRows_[static_cast<size_t>(i)];
        float key;
        if (row.isWheelContact) {
            // Wheel contacts 0 and 3 get the keys −1000 and −997, ahead of the others as long as
            // their keys stay above these.
            key = -1000.0f + static_cast<float>(i);
        } else {
            // Both terms are negative for an overlapping, approaching pair, so the worst contact
            // has the lowest key: depth −0.01 at speed −2 gives −2.01.
            key = row.depth + Dot(row.normal, RowRelativeVelocity(row));
        }
        order[static_cast<size_t>(i)] = {key, i};
    }
    RadixSortByFloat(order.data(), sortScratch_.data(), contactCount);
}

// Copies the rows and their impulses so far into the last order, which every
// later pass walks straight through.
void PhysicsWorld::GatherPassRows() {
    passRows_.resize(static_cast<size_t>(contactCount));
    passImpulses_.resize(static_cast<size_t>(contactCount));
    for (int32_t k = 0; k < contactCount; ++k) {
        const size_t index = static_cast<size_t>(solveScratch_[static_cast<size_t>(k)].value);
        // From here on the running totals live in passImpulses_, and contactImpulses_ is out of
        // date until WriteBackSolverBodies.
        passRows_[static_cast<size_t>(k)] = contactRows_[index];
        passImpulses_[static_cast<size_t>(k)] = contactImpulses_[index];
    }
}

// One contact of a pass; true when it applied an impulse.
inline bool PhysicsWorld::PassContact(const ContactRow& row, Lanes& accumulated, float stepTime, int32_t pass,
                                      float e) {
    if (row.isWheelContact) {
        WheelContactPass(row.contact, stepTime, pass, e);
        // Returning true counts a wheel contact as active, so the loop in Solve does not end early
        // while there is one.
        return true;
    }
    SolverBody* bodies = solverBodies_.data();
    SolverBody& a = bodies[row.a];
    SolverBody* b = row.b >= 0 ? &bodies[row.b] : nullptr;
    const Lanes vb = b != nullptr ? b->PointVelocity(row.armB) : Lanes{};
    const Lanes vrel = vb - a.PointVelocity(row.armA);
    // Aim at the separation predicted after this step.
    const float s = Dot(vrel, row.normal) * stepTime + row.depth;
    // Adds about 6.54 times the predicted separation to the normal speed. An overlap of 0.1 at
    // rest acts like an approach at 0.654 and is pushed apart. A gap of 0.1 closing at 0.5 with a
    // step of 0.01 comes out at about +0.12, so it may go on closing without an impulse.
    const Lanes biased = vrel + row.normal * Splat(s * 9.81f * 0.6666f);
    const float vn = Dot(biased, row.normal);
    if (!(vn <= -0.001f)) return false;
    const Lanes impulse = ContactImpulse(row, contacts[row.contact].massMatrix, biased, vn, e);
    a.ApplyImpulse(impulse, row.armA);
    if (b != nullptr) b->ApplyImpulse(-impulse, row.armB);
    accumulated += impulse;
    return true;
}

bool PhysicsWorld::ContactPass(float stepTime, int32_t pass) {
    // A negative e removes only the share 1 + e of the approach: 1/30 in pass 0, growing to 0.34
    // from pass 10 on. A biased speed of −3 becomes −2.9 in pass 0 and −1.98 in the late passes.
    const float e = std::fmin(-static_cast<float>(29 - pass) / 30.0f, -0.66f);
    // Passes 0 to 3 sort afresh by the current velocities and walk the rows
    // through the order; later passes keep the order of pass 3 and walk the
    // rows copied into it.
    bool applied = false;
    if (pass <= 3) {
        OrderPassRows();
        const FloatKeyPair* order = solveScratch_.data();
        const ContactRow* rows = contactRows_.data();
        Lanes* impulses = contactImpulses_.data();
        for (int32_t k = 0; k < contactCount; ++k) {
            const int32_t i = order[k].value;
            if (PassContact(rows[i], impulses[i], stepTime, pass, e)) applied = true;
        }
        // Gathered after the pass has run, so the copied totals include its impulses.
        if (pass == 3) GatherPassRows();
        return applied;
    }
    const ContactRow* rows = passRows_.data();
    Lanes* impulses = passImpulses_.data();
    for (int32_t k = 0; k < contactCount; ++k) {
        if (PassContact(rows[k], impulses[k], stepTime, pass, e)) applied = true;
    }
    return applied;
}

void PhysicsWorld::SetupJoints(float stepTime) {
    // Scales velocity so that 1% is left after a second whatever the step length; a step of 0.01
    // keeps about 95.5%.
    const float k = std::pow(0.01f, stepTime);
    size_t index = 0;
    for (auto* node = joints.head; node != nullptr; node = node->next, ++index) {
        Joint& j = *node->item;
        if (!j.enabled) continue;
        JointRow& row = jointRows_[index];
        RigidBody& a = *j.bodyA;
        RigidBody& b = *j.bodyB;
        const Vec3 wa = a.position + a.WorldOffset(j.anchorA);
        const Vec3 wb = b.position + b.WorldOffset(j.anchorB);
        // Type 0 is solved at the midpoint of the two anchors, other types at the anchor of a.
        j.target = j.type == 0 ? (wa + wb) * 0.5f : wa;
        j.jointImpulse = {};
        if (j.type == 1) {
            SolverBody& copy = solverBodies_[static_cast<size_t>(row.b)];
            // Cleared before pass 0 adds the forces, so in this solve a type 1 joint's b is moved
            // by impulses alone.
            b.force = {};
            b.torque = {};
            copy.velocity = copy.velocity * Splat(k);
            copy.angularVelocity = copy.angularVelocity * Splat(k);
            // For unit axes 0.866 is the cosine of 30°; a joint bent further than that is disabled
            // for good as far as the solver is concerned.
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
        // Too small a gap has no usable direction. A zero direction drops the position correction
        // in SolveJoints and leaves only the velocity match.
        if (j.distance >= 1e-8f) {
            j.direction = gap * (1.0f / j.distance);
        } else {
            j.distance = 0.0f;
            j.direction = {};
        }
        row.armA = ToLanes(a.ArmTo(j.target));
        row.armB = ToLanes(b.ArmTo(j.target));
    }
}

bool PhysicsWorld::SolveJoints(float stepTime) {
    size_t index = 0;
    for (auto* node = joints.head; node != nullptr; node = node->next, ++index) {
        Joint& j = *node->item;
        if (!j.enabled) continue;
        const JointRow& row = jointRows_[index];
        SolverBody& a = solverBodies_[static_cast<size_t>(row.a)];
        SolverBody& b = solverBodies_[static_cast<size_t>(row.b)];
        const Vec3 vrel = ToVec3(b.PointVelocity(row.armB) - a.PointVelocity(row.armA));
        const float c = j.type == 0 ? 4.905f : 9.81f;
        // Closes the gap as well as matching the velocities. Anchors 0.1 apart and at rest give a
        // type 0 joint a speed of 0.49 towards each other.
        const float bias = (Dot(j.direction, vrel) * stepTime * 0.707f + j.distance) * c;
        const Lanes impulse = ToLanes(Mul(j.invMassMatrix, vrel + j.direction * bias));
        if (j.type == 0) {
            a.ApplyImpulse(impulse, row.armA);
            b.ApplyImpulse(-impulse, row.armB);
        } else {
            // Only b is corrected here; a does not feel the joint's pull.
            b.ApplyImpulse(-impulse, row.armB);
            j.jointImpulse += ToVec3(impulse) * 0.001f;
            // The scaled sum restarts in SetupJoints, so the limit of 8.33, a total impulse of
            // about 8333, applies to a single solve.
            if (LengthSquared(j.jointImpulse) > 69.44446f) j.enabled = 0;  // torn off
        }
    }
    // True for any joint in the list, enabled or not; Solve uses it to decide whether to go on.
    return joints.head != nullptr;
}

// Makes one report per run of neighbouring contacts with the same two bodies, so a pair's contacts
// have to lie next to each other in the array. It has to run after the solve has written back,
// since it reads the final velocities from the bodies.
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
            // Wheel contacts add nothing, and a run made up only of them is not reported.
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
        // Impulses are averaged like the rest: contacts with 100 and 300 along the same direction
        // report 200, not 400.
        const float inv = 1.0f / static_cast<float>(count);
        report.point = report.point * inv;
        report.impulse = report.impulse * inv;
        report.velocityChange = report.velocityChange * inv;
        report.approachVelocity = report.approachVelocity * inv;
        const float length = Length(report.normal);
        // The summed normal is rescaled to unit length; opposite normals that cancel out leave it
        // zero.
        if (length > 0.0f) report.normal = report.normal * (1.0f / length);
        contactCallback->OnContactReport(report);
    }
}

}  // namespace bm
