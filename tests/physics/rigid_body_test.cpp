/*
 * Checks a single rigid body: its sign conventions, mass set-up, integration, sleeping, bounds and
 * what Init resets. Most tests fill a body by hand, call ComputeMassProperties or UpdateDerived so
 * that the derived fields match, then call Integrate and read the result. Integrate with a zero
 * step is used as a pure refresh of world shapes, bounds and wheel counts. The randomised
 * convention test is the broadest one, because it compares PointVelocity, Integrate, ApplyImpulse,
 * ContactImpulseMatrix and the world's Solve with each other, so a sign flipped in just one of
 * them shows up.
 */
#include "physics/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics/collision_shape.h"
#include "physics/physics_world.h"
#include "physics/wheel.h"
#include "tests/physics/physics_expect.h"

namespace bm {
namespace {

using test::ExpectVecNear;

// Draws one of a million evenly spaced values from lo up to just below hi; a remainder of 250000
// between -1 and 1 gives -0.5. The C++ standard fixes the output of mt19937 but not that of its
// distributions, so this arithmetic keeps a seed's sequence the same across standard libraries.
float Uniform(std::mt19937& rng, float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(rng() % 1000000u) / 1000000.0f;
}

Vec3 RandomVec(std::mt19937& rng, float range) {
    // Braces evaluate their elements from left to right, so x, y and z take their draws in that
    // order. Function arguments would not guarantee it.
    return {Uniform(rng, -range, range), Uniform(rng, -range, range), Uniform(rng, -range, range)};
}

// A dynamic body without shapes: random mass, symmetric positive definite
// tensor, orientation, centre-of-mass offset and motion.
void RandomBody(std::mt19937& rng, RigidBody& body) {
    body.Init();
    body.mass = Uniform(rng, 1.0f, 100.0f);
    // The inverse mass and the motion state are set by hand because ComputeMassProperties would
    // make a body without shapes static.
    body.invMass = 1.0f / body.mass;
    body.motionState = kMotionDynamic;
    float q[4] = {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
    NormalizeQuaternion(q);
    const Mat3 axes = RotationFromQuaternion(q);
    Mat3 diagonal = ZeroMat3();
    diagonal.m[0] = Uniform(rng, 0.5f, 20.0f);
    diagonal.m[4] = Uniform(rng, 0.5f, 20.0f);
    diagonal.m[8] = Uniform(rng, 0.5f, 20.0f);
    // Rotating a diagonal matrix keeps it symmetric and keeps its eigenvalues, here 0.5 to 20, so
    // the tensor is positive definite whatever the random axes are.
    body.inertia = Transposed(axes) * diagonal * axes;
    float o[4] = {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
    NormalizeQuaternion(o);
    for (int i = 0; i < 4; ++i)
        body.orientation[i] = o[i];
    body.centreOfMass = RandomVec(rng, 0.8f);
    body.position = RandomVec(rng, 1.0f);
    body.velocity = RandomVec(rng, 2.0f);
    body.angularVelocity = RandomVec(rng, 3.0f);
    // Comes last because the world tensor and the centre-of-mass offset are derived from the
    // orientation, inertia and centre of mass set above.
    body.UpdateDerived();
}

// The one test of the sign conventions: point velocity, integration,
// impulses and torques must agree with each other.
TEST(RigidBodyConventions, PointVelocityImpulseAndTorqueAgree) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 50; ++round) {
        RigidBody body;
        RandomBody(rng, body);
        const Vec3 bodyPoint = RandomVec(rng, 1.5f);

        // 1. The velocity of a body point is the finite difference of its
        //    position over one integration step.
        const float h = 1e-3f;
        const Vec3 before = body.position + body.WorldOffset(bodyPoint);
        // Has to be read before Integrate, which moves the body. A finite difference is off by
        // about h/2 times the point's acceleration: a spin of 5 rad/s at 3 m gives 0.0005 · 75 =
        // 0.0375, which explains the wide tolerance of 0.05.
        const Vec3 predicted = body.PointVelocity(before);
        body.Integrate(h);
        const Vec3 after = body.position + body.WorldOffset(bodyPoint);
        ExpectVecNear((after - before) * (1.0f / h), predicted, 0.05f, "finite difference");

        // 2. An impulse P at p changes that point's velocity by K·P, K
        //    symmetric and positive definite.
        const Vec3 p = body.position + body.WorldOffset(RandomVec(rng, 1.5f));
        const Vec3 impulse = RandomVec(rng, 10.0f);
        const Mat3 k = ContactImpulseMatrix(body, p);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(k.m[i * 3 + j], k.m[j * 3 + i], 1e-4f * (1.0f + std::fabs(k.m[i * 3 + j])));
            }
        }
        for (int trial = 0; trial < 4; ++trial) {
            const Vec3 x = RandomVec(rng, 1.0f);
            // Near zero length the quadratic form shrinks with the square of x and rounding could
            // hide its sign, so such vectors are skipped.
            if (LengthSquared(x) > 1e-4f) {
                EXPECT_GT(Dot(x, Mul(k, x)), 0.0f);
            }
        }
        // The body already moves, so only the change from v0 can be compared with K·P.
        const Vec3 v0 = body.PointVelocity(p);
        body.ApplyImpulse(impulse, p);
        ExpectVecNear(body.PointVelocity(p) - v0, Mul(k, impulse), 1e-3f * (1.0f + Length(Mul(k, impulse))),
                      "impulse");

        // 3. A force F at p over h (torque F × r) turns the body as the
        //    impulse F·h does.
        PhysicsWorld world;
        world.gravity = {};
        RigidBody pushed;
        RigidBody kicked;
        // Two twins with the body's mass, tensor and pose but without its motion, so their final
        // velocities come from the push alone. They have no shapes, hence the field by field copy
        // and the UpdateDerived call.
        for (RigidBody* b : {&pushed, &kicked}) {
            b->Init();
            b->mass = body.mass;
            b->invMass = body.invMass;
            b->motionState = kMotionDynamic;
            b->inertia = body.inertia;
            for (int i = 0; i < 4; ++i)
                b->orientation[i] = body.orientation[i];
            b->centreOfMass = body.centreOfMass;
            b->position = body.position;
            b->UpdateDerived();
        }
        world.AddBody(&pushed);
        const Vec3 force = RandomVec(rng, 50.0f);
        pushed.force = force;
        // The order is force × arm, the reverse of the textbook arm × force. Swapping the operands
        // would turn pushed the opposite way from kicked.
        pushed.torque = Cross(force, pushed.ArmTo(p));
        world.Solve(h);
        kicked.ApplyImpulse(force * h, p);
        ExpectVecNear(pushed.angularVelocity, kicked.angularVelocity, 1e-4f, "torque");
        ExpectVecNear(pushed.velocity, kicked.velocity, 1e-5f, "force");
        // pushed is destroyed before world, as it was declared later, so it is taken out first.
        world.RemoveBody(&pushed);
    }
}

TEST(RigidBody, StaticWhenFirstShapeHasNoMass) {
    for (ShapeKind kind : {ShapeKind::Plane, ShapeKind::Level}) {
        CollisionShape shape(kind);
        auto box = std::make_unique<ConvexShape>();
        // The box behind the plane or level does not make the body dynamic: the first shape in the
        // list decides.
        shape.next = std::move(box);
        RigidBody body;
        body.shapes = &shape;
        body.ComputeMassProperties(100.0f, 1.0f);
        EXPECT_EQ(body.mass, 0.0f);
        EXPECT_EQ(body.invMass, 0.0f);
        EXPECT_EQ(body.motionState, kMotionStatic);
        // A zero inverse tensor means that no impulse can turn the body, just as a zero inverse
        // mass keeps it from being pushed.
        body.UpdateDerived();
        for (float v : body.invInertiaWorld.m)
            EXPECT_EQ(v, 0.0f);
    }
    RigidBody empty;
    empty.ComputeMassProperties(100.0f, 1.0f);
    EXPECT_EQ(empty.motionState, kMotionStatic);
}

TEST(RigidBody, SetMass) {
    ConvexShape box;
    RigidBody body;
    body.shapes = &box;
    body.SetMass(5.0f);
    EXPECT_EQ(body.mass, 0.0f);  // static: unchanged
    body.ComputeMassProperties(100.0f, 1.0f);
    const Mat3 before = body.inertia;
    const float invMass = body.invMass;
    // The tensor grows in proportion to the mass, since the shape stays the same: twice the mass
    // gives twice every entry and half the inverse mass.
    body.SetMass(body.mass * 2.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(body.inertia.m[i], before.m[i] * 2.0f);
    EXPECT_FLOAT_EQ(body.invMass, invMass * 0.5f);
}

TEST(RigidBody, SpinsAboutItsCentreOfMass) {
    ConvexShape box;
    RigidBody body;
    body.shapes = &box;
    body.ComputeMassProperties(100.0f, 1.0f);
    // Overrides the centre computed from the box, so UpdateDerived has to follow before comOffset
    // can be read. The body's origin then lies 1 m from the centre it turns about.
    body.centreOfMass = {1.0f, 0.0f, 0.0f};
    body.position = {3.0f, 2.0f, 1.0f};
    body.angularVelocity = {0.0f, 2.0f, 0.0f};
    body.UpdateDerived();
    const Vec3 centre = body.position + body.comOffset;
    for (int i = 0; i < 100; ++i) {
        body.Integrate(0.01f);
        ExpectVecNear(body.position + body.comOffset, centre, 1e-4f, "centre of mass");
        EXPECT_NEAR(Length(body.position - centre), 1.0f, 1e-4f);
    }
    // 100 steps of 0.01 s at 2 rad/s turn the body by 2 rad, so the origin ends 2 · sin(1) ≈ 1.68
    // m from where it began.
    EXPECT_GT(Length(body.position - Vec3{3.0f, 2.0f, 1.0f}), 1.0f);  // it moved on the circle
}

TEST(RigidBody, RestsWhenFallenOutOfTheWorld) {
    ConvexShape box;
    RigidBody body;
    body.shapes = &box;
    body.ComputeMassProperties(100.0f, 1.0f);
    body.position = {0.0f, -3000.0f, 0.0f};
    body.velocity = {0.0f, -50.0f, 0.0f};
    float t = 0.0f;
    // The loop's last pass brings the time to about 1.5 s with the body still awake. The two steps
    // after it reach 1.6 s, which leaves room for rounding in the summed time. The speed of 50 m/s
    // does not keep the body awake.
    while (t < 1.49f) {
        body.Integrate(0.05f);
        t += 0.05f;
        EXPECT_EQ(body.sleepState, kAwake) << t;
    }
    body.Integrate(0.05f);
    body.Integrate(0.05f);
    EXPECT_EQ(body.sleepState, kResting);
}

TEST(RigidBody, WheeledBodyNeverRests) {
    ConvexShape box;
    Wheel wheels[4];
    RigidBody body;
    body.shapes = &box;
    body.ComputeMassProperties(100.0f, 1.0f);
    body.wheels = wheels;
    body.wheelCount = 4;
    body.position = {0.0f, 1.0f, 0.0f};
    // Three minutes without any motion, far beyond the time after which the fallen body above
    // rests.
    for (int i = 0; i < 60 * 180; ++i)
        body.Integrate(1.0f / 60.0f);
    EXPECT_EQ(body.sleepState, kAwake);
    EXPECT_EQ(body.wheelsAttached, 4);
    wheels[2].detached = 1;
    wheels[1].onGround = 1;
    // The wheel counts are refreshed by Integrate, not when a flag is written, and a zero step is
    // enough: one of four wheels detached leaves 3, and wheel 1 alone is on the ground.
    body.Integrate(0.0f);
    EXPECT_EQ(body.wheelsAttached, 3);
    EXPECT_EQ(body.wheelsOnGround, 1);
}

TEST(RigidBody, IntegrateZeroOnlyRefreshes) {
    ConvexShape box;
    RigidBody body;
    body.shapes = &box;
    body.ComputeMassProperties(100.0f, 1.0f);
    body.position = {1.0f, 2.0f, 3.0f};
    body.velocity = {5.0f, 0.0f, 0.0f};
    body.angularVelocity = {0.0f, 3.0f, 0.0f};
    const float q[4] = {0.0f, 0.38268343f, 0.0f, 0.92387953f};  // 45° about Y
    for (int i = 0; i < 4; ++i)
        body.orientation[i] = q[i];
    // Both velocities are non-zero, so a position or orientation that changed here would show that
    // motion was applied despite the zero step.
    body.Integrate(0.0f);
    EXPECT_EQ(body.position, (Vec3{1.0f, 2.0f, 3.0f}));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(body.orientation[i], q[i], 1e-6f);
    ASSERT_EQ(body.worldShapeCount(), 1);
    EXPECT_EQ(body.worldShapes[0].position, body.position);
    EXPECT_NEAR(body.rotation.m[0], 0.70710677f, 1e-6f);
    // The 0.75 × 0.5 × 2.5 box turned by 45°: x and z extents (0.375 + 1.25)·√½.
    EXPECT_NEAR(body.boundsMax.x - body.position.x, 1.625f * 0.70710677f, 1e-5f);
    EXPECT_NEAR(body.boundsMax.y - body.position.y, 0.25f, 1e-6f);
}

TEST(RigidBody, InitKeepsDerivedOffsetAndOwner) {
    RigidBody body;
    int owner = 0;
    body.comOffset = {1.0f, 2.0f, 3.0f};
    body.islandSleepTimer = 0.25f;
    body.ownerRecord = &owner;
    body.ownerIndex = 7;
    body.friction = 0.2f;
    body.kind = 4;
    // Init gives friction, kind and mask their defaults but leaves the four fields set first
    // untouched. Code that reuses a body must therefore set its owner fields itself.
    body.Init();
    EXPECT_EQ(body.comOffset, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(body.islandSleepTimer, 0.25f);
    EXPECT_EQ(body.ownerRecord, &owner);
    EXPECT_EQ(body.ownerIndex, 7);
    EXPECT_EQ(body.friction, 1.0f);
    EXPECT_EQ(body.kind, 0);
    EXPECT_EQ(body.collisionMask, 0xFFFFFFFFu);
}

TEST(RigidBody, PlaneBoundsOpenOnTheOuterSide) {
    struct Case {
        Vec3 normal;
        Vec3 expectedMin;
        Vec3 expectedMax;
    };
    // The bounds stop at 0 on the side the normal points to and reach 1e8 in the other directions.
    // For a normal along +y only the maximum y is 0; for one along -x only the minimum x is 0.
    const Case cases[] = {
        {{0, 1, 0}, {-1e8f, -1e8f, -1e8f}, {1e8f, 0, 1e8f}},
        {{1, 0, 0}, {-1e8f, -1e8f, -1e8f}, {0, 1e8f, 1e8f}},
        {{-1, 0, 0}, {0, -1e8f, -1e8f}, {1e8f, 1e8f, 1e8f}},
        {{0, 0, -1}, {-1e8f, -1e8f, 0}, {1e8f, 1e8f, 1e8f}},
    };
    for (const Case& c : cases) {
        CollisionShape plane(ShapeKind::Plane);
        // The helper axis must not be parallel to the normal, or the cross product would be zero.
        // Row 2 below equals row 0 × row 1, which keeps the rotation right-handed.
        const Vec3 other = std::fabs(c.normal.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        SetRow(plane.rotation, 0, Cross(other, c.normal));
        SetRow(plane.rotation, 1, c.normal);
        SetRow(plane.rotation, 2, Cross(Cross(other, c.normal), c.normal));
        RigidBody body;
        body.shapes = &plane;
        body.Integrate(0.0f);
        EXPECT_EQ(body.boundsMin, c.expectedMin);
        EXPECT_EQ(body.boundsMax, c.expectedMax);
    }
}

TEST(RigidBody, WheelsExtendTheBounds) {
    ConvexShape box;
    box.SetBox({2.0f, 1.0f, 4.0f});
    Wheel wheel;
    wheel.attachment = {1.0f, 0.0f, 1.5f};
    wheel.suspensionAxis = {0.0f, 1.0f, 0.0f};
    wheel.droopLength = -0.5f;
    wheel.radius = 0.3f;
    RigidBody body;
    body.shapes = &box;
    body.wheels = &wheel;
    body.wheelCount = 1;
    body.Integrate(0.0f);
    EXPECT_FLOAT_EQ(body.boundsMin.y, -0.8f);  // attachment + axis × (droop − radius)
    // Without the wheel the lower bound falls back to half the box height, 0.5.
    wheel.detached = 1;
    body.Integrate(0.0f);
    EXPECT_FLOAT_EQ(body.boundsMin.y, -0.5f);
}

}  // namespace
}  // namespace bm
