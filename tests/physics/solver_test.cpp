/*
 * Checks what the contact and joint solver does to velocities, friction, joints and contact
 * reports. Some tests let Step find the contacts itself. Others need exact input, so they call
 * ResetContacts, add contacts by hand and call Solve directly, then read the prepared contact back
 * from the world. Gravity is switched off throughout, which leaves the solver as the only source
 * of a velocity change. Each case in a loop builds its own scene, so nothing carries over between
 * cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/physics_world.h"
#include "physics/wheel.h"
#include "tests/physics/physics_expect.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::PhysicsScene;
using test::RecordingCallback;

// A ball hitting the ground: with restitution 0.5 at 4 m/s it leaves at
// 2 m/s after the restitution phase (the contact passes then leave it
// alone); restitution 0 never bounces; a contact approaching at 0.04 m/s is
// too slow to bounce whatever the restitution.
TEST(Solver, Restitution) {
    struct Case {
        float restitution;
        float speed;
        float lo, hi;  // vertical velocity after the step
    };
    // In the last case a full bounce would leave at +0.04 m/s. The upper limit of 0.02 lies below
    // that, so the case fails if the slow contact bounces.
    const Case cases[] = {
        {0.5f, 4.0f, 1.999f, 2.001f}, {0.0f, 4.0f, -0.1f, 0.1f}, {1.0f, 0.04f, -0.04f, 0.02f}};
    for (const Case& c : cases) {
        PhysicsScene scene;
        scene.world.gravity = {};
        scene.AddGround();
        // The centre is 0.001 lower than the radius, so the ball already overlaps the ground and
        // the first step finds a contact.
        RigidBody* ball = scene.AddSphere({0.0f, 0.499f, 0.0f}, 0.5f);
        ball->restitution = c.restitution;
        ball->velocity = {0.0f, -c.speed, 0.0f};
        scene.world.Step(1.0f / 60.0f);
        ASSERT_EQ(scene.world.contactCount, 1);
        EXPECT_GE(ball->velocity.y, c.lo) << c.restitution << " " << c.speed;
        EXPECT_LE(ball->velocity.y, c.hi) << c.restitution << " " << c.speed;
    }
}

TEST(Solver, PenetrationIsRemovedGradually) {
    PhysicsScene scene;
    scene.world.gravity = {};
    scene.AddGround();
    RigidBody* box =
        scene.AddBox({0.0f, 0.495f, 0.0f}, {1.0f, 1.0f, 1.0f});  // corners 0.005 deep: depth −0.01
    scene.world.Step(1.0f / 60.0f);
    ASSERT_EQ(scene.world.contactCount, 4);
    EXPECT_NEAR(scene.world.contacts[0].depth, -0.01f + 0.005f, 1e-6f);  // the margin is added in the set-up
    const float first = box->position.y;
    EXPECT_GT(first, 0.495f);
    EXPECT_LT(first, 0.5f);  // not all at once
    EXPECT_GT(box->velocity.y, 0.0f);
    // Clearing the 0.005 m overlap within one step of 1/60 s would take 0.3 m/s.
    EXPECT_LT(box->velocity.y, 0.005f * 60.0f);  // less than what would clear it in one step

    // A contact that only touches (depth 0) still gets the margin and is left alone.
    PhysicsScene touching;
    touching.world.gravity = {};
    RigidBody* resting = touching.AddBox({0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    touching.world.ResetContacts();
    // The second body is null, so only resting could react. The margin turns depth 0 into +0.005,
    // which is on the separated side, and the velocity has to stay exactly zero.
    touching.world.AddContact(0x15000000u, resting, nullptr, {0.0f, 2.5f, 0.0f}, {0, -1, 0}, 0.0f);
    touching.world.Solve(1.0f / 60.0f);
    EXPECT_EQ(touching.world.contacts[0].depth, 0.005f);
    EXPECT_EQ(resting->velocity, Vec3{});
}

// Wheeled bodies do not drag light pieces that already touch something else.
TEST(Solver, LightDebrisUnderAWheeledBody) {
    struct Case {
        float crateMass;
        int32_t cratePairs;
        bool frictionless;
    };
    // Friction vanishes only when both conditions hold: the crate is light and it has a second
    // contact pair. Changing either one brings back the smaller of the two frictions, min(0.8,
    // 0.6) = 0.6.
    const Case cases[] = {{50.0f, 2, true}, {150.0f, 2, false}, {50.0f, 1, false}};
    for (const Case& c : cases) {
        PhysicsScene scene;
        scene.world.gravity = {};
        Wheel wheels[1];
        RigidBody* car = scene.AddBox({0.0f, 3.0f, 0.0f}, {2.0f, 1.0f, 4.0f});
        car->wheels = wheels;
        car->wheelCount = 1;
        car->friction = 0.8f;
        RigidBody* crate = scene.AddBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        crate->SetMass(c.crateMass);
        // SetMass changes the tensor and inverse mass, and the world-space inverse tensor has to
        // be derived again from them.
        crate->UpdateDerived();
        crate->friction = 0.6f;
        scene.world.ResetContacts();
        // Written after ResetContacts so that the reset cannot overwrite the count this case
        // depends on.
        crate->contactPairCount = c.cratePairs;
        scene.world.AddContact(0x55000000u, crate, car, {0.0f, 2.5f, 0.0f}, {0, 1, 0}, -0.01f);
        scene.world.Solve(1.0f / 60.0f);
        EXPECT_EQ(scene.world.contacts[0].frictionCoefficient, c.frictionless ? 0.0f : 0.6f) << c.crateMass;
    }
}

TEST(Solver, ContactSetUp) {
    PhysicsScene scene;
    scene.world.gravity = {};
    RigidBody* a = scene.AddBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* b = scene.AddBox({0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    a->friction = 0.3f;
    b->friction = 0.7f;
    a->restitution = 0.2f;
    b->restitution = 0.6f;
    b->velocity = {1.0f, -0.01f, 0.0f};
    scene.world.ResetContacts();
    scene.world.AddContact(0x55000000u, a, b, {0.0f, 1.5f, 0.0f}, {0, 1, 0}, -0.01f);
    scene.world.AddContact(0x58000007u, a, nullptr, {0.0f, 0.5f, 0.0f}, {0, -1, 0}, -0.01f);
    scene.world.Solve(1.0f / 60.0f);
    const Contact& c = scene.world.contacts[0];
    // Friction takes the smaller value, min(0.3, 0.7), while restitution takes the mean, (0.2 +
    // 0.6) / 2 = 0.4.
    EXPECT_EQ(c.frictionCoefficient, 0.3f);
    EXPECT_FLOAT_EQ(c.restitution, 0.4f);
    // The relative velocity is that of b minus that of a; with a at rest it equals b's own.
    // Swapping the bodies would flip its sign.
    EXPECT_EQ(c.initialRelativeVelocity, (Vec3{1.0f, -0.01f, 0.0f}));
    // Both bodies give way to an impulse at the contact, so their matrices add up. The wheel
    // contact below has a null second body.
    const Mat3 sum = ContactImpulseMatrix(*a, c.point) + ContactImpulseMatrix(*b, c.point);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(c.massMatrix.m[i], sum.m[i]);
    EXPECT_EQ(c.isWheelContact, 0);
    const Contact& wheelContact = scene.world.contacts[1];
    EXPECT_EQ(wheelContact.isWheelContact, 1);
    EXPECT_EQ(wheelContact.wheelIndex, 7);
    EXPECT_EQ(wheelContact.depth, -0.01f);  // no margin for wheel contacts
}

TEST(Solver, CouplingPullsTheAnchorsTogether) {
    PhysicsScene scene;
    scene.world.gravity = {};
    RigidBody* a = scene.AddBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* b = scene.AddBox({3.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    Joint joint;
    joint.bodyA = a;
    joint.bodyB = b;
    joint.type = 0;
    joint.enabled = 1;
    joint.anchorA = {0.5f, 0.0f, 0.0f};
    joint.anchorB = {-0.5f, 0.0f, 0.0f};
    scene.world.AddJoint(&joint);
    // The anchors start 2 m apart, at x = 0.5 and x = 2.5, and have one second to close. Nothing
    // outside the pair pushes it, so the sum of the two positions must stay at 0 + 3.
    for (int i = 0; i < 60; ++i)
        scene.world.Step(1.0f / 60.0f);
    const Vec3 wa = a->position + a->WorldOffset(joint.anchorA);
    const Vec3 wb = b->position + b->WorldOffset(joint.anchorB);
    EXPECT_LT(Length(wb - wa), 0.05f);
    EXPECT_NEAR(a->position.x + b->position.x, 3.0f, 1e-3f);  // equal masses meet halfway
}

TEST(Solver, AttachmentBreaksWhenTurnedOrOverloaded) {
    for (float angle : {0.5f, 0.55f}) {  // 28.6° holds, 31.5° breaks
        PhysicsScene scene;
        scene.world.gravity = {};
        RigidBody* a = scene.AddBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        float q[4];
        QuaternionFromRotationVector({0.0f, 0.0f, angle}, q);
        RigidBody* b = scene.AddBox({0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 100.0f, q);
        Joint joint;
        joint.bodyA = a;
        joint.bodyB = b;
        joint.type = 1;
        joint.enabled = 1;
        joint.axisA = {0, 1, 0};
        joint.axisB = {0, 1, 0};
        joint.anchorA = {0.0f, 0.5f, 0.0f};
        joint.anchorB = {0.0f, -0.5f, 0.0f};
        scene.world.AddJoint(&joint);
        scene.world.Step(1.0f / 60.0f);
        // 0.52 merely separates the two test angles. The solver's own limit lies somewhere between
        // 28.6° and 31.5°.
        EXPECT_EQ(joint.enabled, angle < 0.52f ? 1 : 0) << angle;
    }

    PhysicsScene scene;
    scene.world.gravity = {};
    RigidBody* a = scene.AddBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // The lower anchor of b is at 2.2 - 0.5 = 1.7 and the upper anchor of a at 1.5, so the joint
    // starts stretched by 0.2 m and has to pull without breaking.
    RigidBody* b = scene.AddBox({0.0f, 2.2f, 0.0f}, {1.0f, 1.0f, 1.0f}, 1000.0f);
    Joint joint;
    joint.bodyA = a;
    joint.bodyB = b;
    joint.type = 1;
    joint.enabled = 1;
    joint.axisA = {0, 1, 0};
    joint.axisB = {0, 1, 0};
    joint.anchorA = {0.0f, 0.5f, 0.0f};
    joint.anchorB = {0.0f, -0.5f, 0.0f};
    scene.world.AddJoint(&joint);
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(joint.enabled, 1);  // a 1000 kg body 0.2 m off: about 2 per step
    b->velocity = {0.0f, 40.0f, 0.0f};
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(joint.enabled, 0);  // torn off
    // The number is a squared length, 8.333², so the impulse that broke the joint is longer than
    // about 8.33. The load of about 2 in the earlier step stayed well below that.
    EXPECT_GT(LengthSquared(joint.jointImpulse), 69.44446f);
    // Stopping b and moving it back towards a takes the load away, yet enabled must stay 0: a
    // broken joint does not repair itself in Step.
    b->velocity = {};
    b->position = {0.0f, 2.0f, 0.0f};
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(joint.enabled, 0);  // never again
}

TEST(Solver, WheelOnlyPairIsNotReported) {
    PhysicsScene scene;
    scene.world.gravity = {};
    RecordingCallback callback;
    scene.world.contactCallback = &callback;
    RigidBody* car = scene.AddBox({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* other = scene.AddBox({0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    scene.world.ResetContacts();
    // The first two contacts are wheel contacts and form a pair of their own, car and null. The
    // other two join car and other and have to be merged into a single report.
    scene.world.AddContact(0x18000000u, car, nullptr, {0.0f, 0.0f, 0.0f}, {0, -1, 0}, -0.01f);
    scene.world.AddContact(0x18000001u, car, nullptr, {0.5f, 0.0f, 0.0f}, {0, -1, 0}, -0.01f);
    scene.world.AddContact(0x55000000u, car, other, {0.0f, 1.5f, 0.0f}, {0, 1, 0}, -0.01f);
    scene.world.AddContact(0x55000000u, car, other, {0.2f, 1.5f, 0.0f}, {0, 1, 0}, -0.01f);
    scene.world.Solve(1.0f / 60.0f);
    scene.world.ReportContacts();
    ASSERT_EQ(callback.reports.size(), 1u);
    EXPECT_EQ(callback.reports[0].bodyB, other);
    // The report gives the mean of the pair's two contact points, (0 + 0.2) / 2 = 0.1. Counting
    // the wheel contact at x = 0.5 as well would shift it.
    EXPECT_NEAR(callback.reports[0].point.x, 0.1f, 1e-6f);
}

}  // namespace
}  // namespace bm
