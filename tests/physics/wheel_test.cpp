/*
 * These tests run the wheel code of the physics world on a rig with four wheels, partly through
 * whole world steps and partly by hand. In the manual runs the old contacts are reset, one of the
 * WheelsVs functions casts the wheels against a shape and records at most one contact per wheel,
 * and Solve then turns those contacts into spring, brake and friction impulses. Suspension length
 * grows with compression. The expected values are worked out from the rig's dimensions, so a
 * change to the rig in the shared test scenes shifts many of them.
 */
#include "physics/wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/level_shape.h"
#include "physics/physics_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::LevelBuilder;
using test::LevelScene;
using test::PhysicsScene;

using test::AddRig;
constexpr float kRigRadius = test::kRigWheelRadius;
constexpr float kRigAttachY = test::kRigAttachY;

// The rest height of the rig's origin for a suspension length.
float RestHeight(float length) {
    // The wheel centre lies at origin + attachment + length, and the tyre reaches one radius below
    // it. Setting that lowest point to y = 0 and solving for the origin gives this. With the rig's
    // radius of 0.3 and attachment at -0.25, a length of 0 gives 0.55 and a length of 0.1 gives
    // 0.45, so a more compressed rig sits lower.
    return kRigRadius - kRigAttachY - length;
}

TEST(Wheels, RigSettlesWhereTheSpringsCarryItsWeight) {
    // x is the compressed share of the travel from -0.2 to 0.2. The spring factor 2x² is exactly 1
    // here, so each spring carries a quarter of the weight at its plain rate. The length comes to
    // about 0.083 and does not depend on the mass, which is why one value serves both masses.
    const float x = std::sqrt(0.5f);
    const float length = -0.2f + 0.4f * x;  // 4·2x²·spring = m·g
    for (const float mass : {400.0f, 2500.0f}) {
        // The long step of 1/12 s has to settle at the same height as the short one, so the
        // suspension must neither oscillate nor gain energy when the frame rate drops.
        for (const float dt : {1.0f / 60.0f, 1.0f / 12.0f}) {
            LevelScene s;
            s.level.AddHeightfield(-500.0f, -500.0f, 100.0f, 10, 10, [](float, float) { return 0.0f; });
            ASSERT_TRUE(s.Finish());
            s.scene.world.gravity = {0.0f, -12.0f, 0.0f};
            Wheel wheels[4];
            // A height of 0.6 corresponds to a length of -0.05, so the tyres touch from the start
            // and the rig sinks onto its springs instead of falling.
            RigidBody* rig = AddRig(s.scene, wheels, {3.0f, 0.6f, -2.0f}, mass);
            for (int i = 0; i < static_cast<int>(30.0f / dt); ++i) {
                s.scene.world.Step(dt);
                ASSERT_EQ(rig->sleepState, kAwake) << i;  // wheeled bodies never sleep
            }
            EXPECT_NEAR(rig->position.y, RestHeight(length), 0.001f) << mass << " " << dt;
            for (const Wheel& w : wheels) {
                // The weight is shared evenly: at 400 kg each wheel carries 400·12/4 = 1200 N,
                // with one percent of tolerance.
                EXPECT_NEAR(w.load, mass * 12.0f / 4.0f, 0.01f * mass * 12.0f / 4.0f) << mass << " " << dt;
                EXPECT_EQ(w.onGround, 1);
                EXPECT_NEAR(w.length, length, 0.001f);
            }
            EXPECT_EQ(rig->wheelsOnGround, 4);
            EXPECT_NEAR(rig->position.x, 3.0f, 0.001f);
            EXPECT_NEAR(rig->position.z, -2.0f, 0.001f);
        }
    }
}

// Without ground contact the suspension drops to its lower end and the loads clear, while the spin
// goes on by itself. Stale values are planted in one wheel to show that the step overwrites them.
TEST(Wheels, WheelInTheAirHangsAtDroop) {
    PhysicsScene scene;
    scene.world.gravity = {};
    Wheel wheels[4];
    RigidBody* rig = AddRig(scene, wheels, {0.0f, 20.0f, 0.0f}, 500.0f);
    wheels[0].spinRate = 3.0f;
    wheels[1].spinRate = 3.0f;
    wheels[1].driveTorque = 6.0f;
    wheels[2].load = 100.0f;
    wheels[2].length = 0.1f;
    const float dt = 0.05f;
    scene.world.Step(dt);
    for (const Wheel& w : wheels) {
        EXPECT_EQ(w.onGround, 0);
        EXPECT_EQ(w.length, -0.2f);
        EXPECT_EQ(w.load, 0.0f);
        EXPECT_EQ(w.rawLoad, 0.0f);
    }
    EXPECT_EQ(wheels[0].spinRate, 3.0f);
    // Torque over inertia times the step: 3 + 6·0.05/3 = 3.1 rad/s. The wheel without torque keeps
    // its 3 rad/s exactly, as nothing in the air slows it.
    EXPECT_FLOAT_EQ(wheels[1].spinRate, 3.0f + 6.0f * dt / 3.0f);
    EXPECT_FLOAT_EQ(wheels[0].spinAngle, 3.0f * dt);
    EXPECT_NEAR(wheels[0].centre.y, 20.0f + kRigAttachY - 0.2f, 1e-5f);
    EXPECT_EQ(rig->wheelsOnGround, 0);
    // Attached wheels are counted apart from wheels on the ground, so a rig in flight still
    // reports four of them.
    EXPECT_EQ(rig->wheelsAttached, 4);
}

// A one-wheel body on a plane with the solver driven by hand.
class OneWheel : public ::testing::Test {
protected:
    // Places the body so that its tyre just touches the plane at length 0, halfway through the
    // travel, and leaves gravity off so that velocity changes come from the wheel alone.
    void SetUp() override {
        scene.world.gravity = {};
        plane = scene.AddGround();
        body = AddRig(scene, wheels, {0.0f, RestHeight(0.0f), 0.0f}, 1000.0f);
        body->wheelCount = 1;
        wheel = &wheels[0];
        // Under the centre of mass: the wheel's impulses do not turn the body.
        wheel->attachment = {0.0f, kRigAttachY, 0.0f};
        // A step of zero seconds moves nothing; it brings the values derived from the pose in line
        // with the fields set by hand. Tests that move the body afterwards repeat it.
        body->Integrate(0.0f);
    }
    // One contact for the wheel against the ground plane, then a solve.
    void Solve(float dt) {
        // Contacts of an earlier solve must go first, because an offer for a wheel that already
        // has a record competes with it instead of starting afresh.
        scene.world.ResetContacts();
        WheelsVsPlane(scene.world, plane->worldShapes[0], *body);
        scene.world.Solve(dt);
    }
    PhysicsScene scene;
    RigidBody* plane = nullptr;
    RigidBody* body = nullptr;
    Wheel wheels[4];
    Wheel* wheel = nullptr;
};

TEST_F(OneWheel, ContactBeyondTheBumpIsPulledBackAndTheBumpStopHolds) {
    body->velocity = {0.0f, -2.0f, 0.0f};
    // The contact is offered directly and solved through the world, since the fixture's own Solve
    // would clear it and cast a new one at length 0.
    scene.world.ResetContacts();
    // A hit 1 m beyond the bump length (no cast finds one that far: the
    // solver's pull-back guards against the vehicles' own offers).
    ASSERT_TRUE(scene.world.AddWheelContact(body, nullptr, {0.0f, 0.0f, 0.0f}, {0, -1, 0}, 1.2f, 0x18000000u,
                                            0, 0, -1));
    scene.world.Solve(1.0f / 60.0f);
    // The offered 1.2 lies 1 m past the bump length of 0.2. The solver leaves 0.7, and the contact
    // point moves down by the same 0.5 m, so length and point still describe one position.
    EXPECT_NEAR(wheel->length, 0.7f, 1e-5f);
    EXPECT_NEAR(scene.world.contacts[0].point.y, -0.5f, 1e-5f);
    EXPECT_EQ(wheel->bottomed, 1);
    EXPECT_GT(wheel->bumpStopImpulse, 0.0f);
    // No approach is left along the contact normal.
    const Vec3 vrel = -body->PointVelocity(scene.world.contacts[0].point);
    // The normal points from the wheel into the ground, and the ground stands still, so the
    // relative velocity is minus that of the body. The initial fall of 2 m/s gives a product of
    // -2: negative means closing, and the bump stop has to bring it up to about zero.
    EXPECT_GE(Dot(vrel, scene.world.contacts[0].normal), -0.01f);
}

TEST_F(OneWheel, LockedWheelSlidingSidewaysUsesTheFullGrip) {
    body->velocity = {5.0f, 0.0f, 0.0f};
    wheel->spinRate = 0.0f;
    wheel->load = 2000.0f;
    Solve(1.0f / 60.0f);
    EXPECT_NEAR(wheel->lateralSkid, 2.0f * wheel->skidScale, 1e-3f);
    // The load is read again after the solve, so the force is compared with the load the wheel
    // holds at that point and not simply with the 2000 set above.
    EXPECT_NEAR(Length(wheel->frictionForce), wheel->grip * wheel->load, 0.01f * wheel->load);
    EXPECT_LT(body->velocity.x, 5.0f);
}

TEST_F(OneWheel, FreelyRollingWheelSkidsNotAndPullsNot) {
    body->velocity = {0.0f, 0.0f, 10.0f};
    // At this spin the tread moves backwards as fast as the body moves forwards, so the contact
    // patch has no slip and friction has nothing to correct along the rolling direction.
    wheel->spinRate = 10.0f / wheel->radius;
    wheel->load = 3000.0f;
    Solve(1.0f / 60.0f);
    EXPECT_LT(wheel->longitudinalSkid, 0.001f);
    EXPECT_NEAR(Dot(wheel->frictionForce, wheel->rollDir), 0.0f, 1e-3f * wheel->load);
    EXPECT_NEAR(body->velocity.z, 10.0f, 1e-4f);
    EXPECT_NEAR(wheel->spinRate, 10.0f / wheel->radius, 1e-3f);
}

TEST_F(OneWheel, RollingResistanceSlowsARollingWheel) {
    float speeds[2];
    for (int k = 0; k < 2; ++k) {
        body->velocity = {0.0f, 0.0f, 10.0f};
        // The first solve changes the body's motion and the wheel's spin. Both are put back before
        // the second, so that the resistance value is what separates the two speeds.
        body->angularVelocity = {};
        wheel->spinRate = 10.0f / wheel->radius;
        wheel->load = 3000.0f;
        wheel->rollingResistance = k == 0 ? 0.0f : 0.05f;
        Solve(1.0f / 60.0f);
        speeds[k] = body->velocity.z;
    }
    EXPECT_LT(speeds[1], speeds[0] - 1e-4f);
}

TEST_F(OneWheel, BrakeStopsTheSpinWhenTheBudgetSuffices) {
    // High above the plane the cast finds no contact, which leaves the brake as the only influence
    // on the spin.
    body->position.y = 20.0f;  // in the air
    body->Integrate(0.0f);
    wheel->spinRate = 5.0f;
    // The budget of one solve is torque times time: 900/60 = 15. The wheel's momentum is its
    // inertia of 3 times 5 rad/s, also 15, so the brake uses up the whole budget and stops the
    // wheel exactly, without turning it backwards.
    wheel->brakeTorque = 15.0f * 60.0f;  // spin momentum 15 within 1/60 s
    Solve(1.0f / 60.0f);
    EXPECT_EQ(wheel->spinRate, 0.0f);
    EXPECT_NEAR(wheel->brakeBudget, 0.0f, 1e-3f);
    wheel->spinRate = 5.0f;
    wheel->brakeTorque = 14.0f * 60.0f;
    Solve(1.0f / 60.0f);
    // A budget of 14 leaves a momentum of 1, and 1 divided by the inertia of 3 is the remaining
    // spin.
    EXPECT_NEAR(wheel->spinRate, 1.0f / 3.0f, 1e-4f);
}

TEST_F(OneWheel, BrakeStrongerThanTheTyreLocksTheWheel) {
    body->velocity = {0.0f, 0.0f, 10.0f};
    wheel->spinRate = 10.0f / wheel->radius;
    wheel->load = 3000.0f;
    wheel->brakeTorque = 1e6f;
    for (int i = 0; i < 3; ++i) {
        Solve(1.0f / 60.0f);
        // With gravity off nothing balances the push of the spring. The upward speed it adds is
        // removed, or it would carry over into the next solve.
        body->velocity.y = 0.0f;
    }
    EXPECT_NEAR(wheel->spinRate, 0.0f, 1e-3f);
    // The brake torque is far beyond what the tyre can pass on. Once the wheel is locked, further
    // torque gains nothing, and the body loses speed only through limited sliding friction.
    EXPECT_GT(body->velocity.z, 9.0f);  // the tyre brakes the body within its grip only
    EXPECT_LT(body->velocity.z, 10.0f);
}

TEST_F(OneWheel, NoSpringForceBelowTheRestLength) {
    // The wheel stands at length 0, which is now 0.1 short of the length at which the spring
    // begins to push. The contact remains, so the wheel counts as on the ground although it
    // carries no load.
    wheel->restLength = 0.1f;
    body->velocity = {0.0f, 0.5f, 0.0f};  // the suspension extends
    Solve(1.0f / 60.0f);
    EXPECT_EQ(wheel->onGround, 1);
    EXPECT_EQ(wheel->rawLoad, 0.0f);
    // After a solve this field holds the spring factor, which is zero below the rest length. The
    // cast itself also leaves it at zero.
    EXPECT_EQ(scene.world.contacts[0].depth, 0.0f);  // k
}

TEST(Wheels, LightObjectUnderAWheelIsNotLaunched) {
    PhysicsScene scene;
    scene.world.gravity = {};
    Wheel wheels[4];
    RigidBody* rig = AddRig(scene, wheels, {0.0f, 3.0f, 0.0f}, 3000.0f);
    rig->wheelCount = 1;
    RigidBody* crate = scene.AddBox({-0.9f, 0.5f, 1.5f}, {1.0f, 1.0f, 1.0f});
    crate->SetMass(30.0f);
    crate->UpdateDerived();
    // The wheel touching the crate 0.3 m into its travel: k = 2·0.75² = 1.125.
    rig->position.y = 1.0f + RestHeight(0.1f);
    rig->Integrate(0.0f);
    // The limit below is divided by the step, so a long step makes it small enough to undercut the
    // spring force. At 1/60 s it would be five times as high and might not take effect.
    const float dt = 1.0f / 12.0f;
    scene.world.ResetContacts();
    ASSERT_TRUE(WheelsVsHull(scene.world, crate->worldShapes[0], *rig));
    ASSERT_EQ(scene.world.contactCount, 1);
    EXPECT_NEAR(wheels[0].length, 0.1f, 1e-4f);
    scene.world.Solve(dt);
    const float k = 2.0f * 0.75f * 0.75f;
    const float full = k * wheels[0].springRate;
    // Half of k² times the spring rate is taken as energy; twice that over the crate's 30 kg is a
    // squared speed. The root times 30 kg is a momentum, and dividing by the step makes it a
    // force. For a spring rate of 9000, the full force would be 10125 and the limit about 7015.
    const float limit = std::sqrt(k * k * wheels[0].springRate * 0.5f * (1.0f / 30.0f) * 2.0f) * 30.0f / dt;
    ASSERT_LT(limit, full);
    EXPECT_NEAR(wheels[0].rawLoad, limit, 1e-3f * limit);
}

// A wheel whose tuning cannot be computed with is left out of the simulation, and the other wheels
// keep working. Without that, one bad value could spread through the impulses into the position
// and spin of the whole body.
TEST(Wheels, UnusableTuningLeavesTheWheelOutAndLogsOnce) {
    std::vector<std::string> lines;
    test::LogToVector log(lines);
    SetLogObserver(&log);
    struct Case {
        const char* what;
        void (*spoil)(Wheel&);
    };
    // Zero travel leaves no range to measure compression against, and zero inertia leaves no spin
    // change for a torque. The last case needs care in the check, because comparisons such as
    // radius <= 0 are false for NaN.
    const Case cases[] = {{"no travel", [](Wheel& w) { w.bumpLength = w.droopLength; }},
                          {"no spin inertia", [](Wheel& w) { w.spinInertia = 0.0f; }},
                          {"no radius", [](Wheel& w) { w.radius = 0.0f; }},
                          {"not a number", [](Wheel& w) { w.radius = std::nanf(""); }}};
    for (const Case& c : cases) {
        lines.clear();
        LevelScene s;
        s.level.AddQuad({-500, 0, -500}, {500, 0, 500});
        s.Finish();
        s.scene.world.gravity = {0.0f, -12.0f, 0.0f};
        Wheel wheels[4];
        RigidBody* rig = AddRig(s.scene, wheels, {0.0f, 0.6f, 0.0f}, 800.0f);
        c.spoil(wheels[2]);
        for (int i = 0; i < 120; ++i)
            s.scene.world.Step(1.0f / 60.0f);
        EXPECT_FALSE(WheelIsSimulated(wheels[2])) << c.what;
        EXPECT_EQ(wheels[2].onGround, 0) << c.what;
        EXPECT_EQ(wheels[2].contactIndex, -1) << c.what;
        EXPECT_TRUE(std::isfinite(rig->position.y)) << c.what;
        EXPECT_TRUE(std::isfinite(rig->angularVelocity.x)) << c.what;
        EXPECT_EQ(wheels[0].onGround, 1) << c.what;
        // The list is cleared for each case, so this means one message in 120 steps and not one
        // per step.
        EXPECT_EQ(lines.size(), 1u) << c.what;
    }
    // The observer is a local object, so it has to be unregistered before this function returns
    // and destroys it.
    SetLogObserver(nullptr);
}

TEST(Wheels, OddWheelCountHasNoPartnerForTheLastWheel) {
    LevelScene s;
    s.level.AddQuad({-500, 0, -500}, {500, 0, 500});
    s.Finish();
    s.scene.world.gravity = {0.0f, -12.0f, 0.0f};
    Wheel wheels[4];
    RigidBody* rig = AddRig(s.scene, wheels, {0.0f, 0.6f, 0.0f}, 800.0f);
    // Wheel 2 is now the last one. The wheel that would pair with it still exists in the array but
    // lies beyond the count, so it must not be used.
    rig->wheelCount = 3;
    for (int i = 0; i < 60; ++i)
        s.scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(wheels[2].onGround, 1);
    EXPECT_TRUE(std::isfinite(rig->position.y));
}

// --- Wheel contacts ------------------------------------------------------------

TEST(WheelContacts, PlaneBeyondTheTravelOrHalfCompressed) {
    PhysicsScene scene;
    RigidBody* plane = scene.AddGround();
    Wheel wheels[4];
    RigidBody* rig = AddRig(scene, wheels, {0.0f, 0.0f, 0.0f}, 500.0f);
    rig->wheelCount = 1;
    struct Case {
        float length;  // suspension length at which the tyre would touch
        bool contact;
    };
    // The pairs lie 0.01 m on either side of the two limits. The lower one is the droop length of
    // -0.2. The upper one is 0.8, which is the bump length of 0.2 plus the tyre diameter of 0.6,
    // so contacts well beyond the bump length are still found.
    const Case cases[] = {{-0.21f, false}, {-0.19f, true}, {0.0f, true}, {0.79f, true}, {0.81f, false}};
    for (const Case& c : cases) {
        rig->position.y = RestHeight(c.length);
        rig->Integrate(0.0f);
        scene.world.ResetContacts();
        EXPECT_EQ(WheelsVsPlane(scene.world, plane->worldShapes[0], *rig), c.contact) << c.length;
        ASSERT_EQ(scene.world.contactCount, c.contact ? 1 : 0) << c.length;
        if (!c.contact) continue;
        const Contact& contact = scene.world.contacts[0];
        EXPECT_NEAR(wheels[0].length, c.length, 1e-5f);
        EXPECT_EQ(wheels[0].contactIndex, 0);
        EXPECT_EQ(contact.depth, 0.0f);
        EXPECT_EQ(contact.featureCode, 0x18000000u);
        EXPECT_EQ(contact.bodyA, rig);
        EXPECT_EQ(contact.bodyB, nullptr);
        EXPECT_EQ(contact.normal, (Vec3{0, -1, 0}));
        EXPECT_NEAR(contact.point.y, 0.0f, 1e-5f);
        // A plain plane has no level triangle to name, so the wheel gets -1 here.
        EXPECT_EQ(wheels[0].groundId, -1);
    }
}

TEST(WheelContacts, OffersKeepTheMostCompressedHitInOneRecord) {
    PhysicsScene scene;
    scene.world.gravity = {};
    Wheel wheels[4];
    RigidBody* rig = AddRig(scene, wheels, {0.0f, 1.0f, 0.0f}, 500.0f);
    RigidBody* other = scene.AddBox({5.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    scene.world.ResetContacts();
    // The low digits of the code select the wheel, here index 2, which is why the checks look at
    // wheels[2].
    const uint32_t code = 0x58000002u;
    ASSERT_TRUE(scene.world.AddWheelContact(rig, nullptr, {1, 0, 0}, {0, -1, 0}, 0.1f, code, 0.2f, 0.3f, 7));
    // The smaller length loses, and the refusal leaves the point, the ground id and the parameters
    // of the first offer untouched.
    EXPECT_FALSE(scene.world.AddWheelContact(rig, other, {2, 0, 0}, {0, -1, 0}, 0.05f, code, 0, 0, 8));
    ASSERT_EQ(scene.world.contactCount, 1);
    EXPECT_EQ(scene.world.contacts[0].point.x, 1.0f);
    EXPECT_EQ(wheels[2].groundId, 7);
    EXPECT_EQ(wheels[2].groundParams[1], 0.3f);
    // A tie goes to the later offer. It replaces the whole record in place, including the other
    // body and the ground id, and the contact count stays at 1.
    EXPECT_TRUE(scene.world.AddWheelContact(rig, other, {3, 0, 0}, {0, -1, 0}, 0.1f, code, 0, 0, 9));
    ASSERT_EQ(scene.world.contactCount, 1);
    EXPECT_EQ(scene.world.contacts[0].point.x, 3.0f);
    EXPECT_EQ(scene.world.contacts[0].bodyB, other);
    EXPECT_EQ(wheels[2].groundId, 9);
    EXPECT_EQ(wheels[2].contactIndex, 0);
    // A passive other body is the world.
    other->passive = 1;
    EXPECT_TRUE(scene.world.AddWheelContact(rig, other, {4, 0, 0}, {0, -1, 0}, 0.15f, code, 0, 0, 9));
    EXPECT_EQ(scene.world.contacts[0].bodyB, nullptr);
    EXPECT_EQ(scene.world.contactCount, 1);
    // An index that names no wheel is refused.
    EXPECT_FALSE(
        scene.world.AddWheelContact(rig, nullptr, {1, 0, 0}, {0, -1, 0}, 0.1f, 0x18000004u, 0, 0, 0));
}

// A wheel over a ramp above the ground keeps the ramp (the higher surface,
// the larger suspension length), whatever order the triangles come in.
TEST(WheelContacts, RampOverTheGroundWins) {
    for (const bool rampFirst : {false, true}) {
        LevelScene s;
        // Level coordinates are tenths of a metre, so this surface lies at 0.1 m and spans 5 m
        // each way.
        auto ramp = [&] { s.level.AddQuad({-50, 1, -50}, {50, 1, 50}); };
        if (rampFirst) ramp();
        s.level.AddQuad({-500, 0, -500}, {500, 0, 500});
        if (!rampFirst) ramp();
        s.Finish();
        Wheel wheels[4];
        // The height fits the ground at length 0. The surface 0.1 m higher therefore needs a
        // length of 0.1, the larger of the two.
        RigidBody* rig = AddRig(s.scene, wheels, {1.9f, RestHeight(0.0f), -1.5f}, 500.0f);
        rig->wheelCount = 1;
        s.scene.world.ResetContacts();
        // The wheel test works on the triangles gathered near the body, so the gathering has to
        // come first.
        GatherLevelTriangles(*s.shape, *rig, 4.0f);
        ASSERT_TRUE(WheelsVsLevel(s.scene.world, s.levelBody.worldShapes[0], *rig));
        ASSERT_EQ(s.scene.world.contactCount, 1);
        EXPECT_NEAR(wheels[0].length, 0.1f, 1e-5f) << rampFirst;
        EXPECT_NEAR(s.scene.world.contacts[0].point.y, 0.1f, 1e-5f);
        EXPECT_EQ(s.scene.world.contacts[0].featureCode, 0x68000000u);
    }
}

TEST(WheelContacts, KerbHitPointsStraightUpAndCarriesTheSurface) {
    LevelScene s;
    const int16_t kerb =
        s.level.AddMaterial(s.level.AddTexture(LevelBuilder::kSolidSurface, kTextureFlagKerb));
    s.level.AddQuad({-500, 0, -500}, {500, 0, 500});
    // A kerb sloping up at 45 degrees towards -x under the wheel at x = -0.9 m.
    const int32_t handle = s.level.AddTriangle({0, 0, -50}, {-20, 20, 0}, {0, 0, 50}, kerb);
    s.Finish();
    Wheel wheels[4];
    // The slope rises as fast as it runs, so it is 0.9 m high at the wheel's x of -0.9, and the
    // rig is raised by that amount to meet it at length 0.
    RigidBody* rig = AddRig(s.scene, wheels, {0.0f, 0.9f + RestHeight(0.0f), 0.0f}, 500.0f);
    rig->isCar = 1;
    rig->wheelCount = 1;
    s.scene.world.ResetContacts();
    GatherLevelTriangles(*s.shape, *rig, 4.0f);
    ASSERT_TRUE(WheelsVsLevel(s.scene.world, s.levelBody.worldShapes[0], *rig));
    ASSERT_EQ(s.scene.world.contactCount, 1);
    const Contact& c = s.scene.world.contacts[0];
    // The face itself leans by 45 degrees and its own normal would have a sideways part of about
    // 0.71. That part is dropped, so the spring pushes straight up and does not shove the car
    // aside.
    EXPECT_EQ(c.normal, (Vec3{0, -1, 0}));
    EXPECT_NEAR(c.point.y, 0.9f, 1e-5f);
    EXPECT_NEAR(wheels[0].length, 0.0f, 1e-5f);
    // The builder's handle has to be translated into the position the triangle has in the finished
    // level. The search below then finds the range that contains it, and it ends only because the
    // triangle is in one.
    const int32_t t = s.level.TriangleIndex(handle);
    uint32_t range = 0;
    while (
        !(s.level.ranges[range].first <= t && t < s.level.ranges[range].first + s.level.ranges[range].count))
        ++range;
    // The id packs the position within the range into the low 16 bits and the range number above
    // them: position 5 in range 2 would be 0x20005.
    EXPECT_EQ(static_cast<uint32_t>(wheels[0].groundId),
              static_cast<uint32_t>(t - s.level.ranges[range].first) | (range << 16));
    // Barycentric in (A, B, C) = ((0, 0, -5), (-2, 2, 0), (0, 0, 5)) metres.
    EXPECT_NEAR(wheels[0].groundParams[0], 0.45f, 1e-4f);
    // The wheel meets the face at (-0.9, 0.9, 1.5). Only B has height, so its weight is 0.9/2 =
    // 0.45. The other two share 0.55, and z = 1.5 = 5·(c - a) gives c - a = 0.3, so c is 0.425.
    // The two stored values are the weights of B and C.
    EXPECT_NEAR(wheels[0].groundParams[1], 0.425f, 1e-4f);
}

TEST(WheelContacts, RayStartingInsideAHullStillTouches) {
    PhysicsScene scene;
    Wheel wheels[4];
    RigidBody* rig = AddRig(scene, wheels, {0.0f, 0.0f, 0.0f}, 500.0f);
    rig->wheelCount = 1;
    // The ray starts at the wheel centre at full compression, y = 0.2 - 0.25.
    struct Case {
        float top;  // height of the box top
        bool contact;
    };
    // Tops above -0.05 put the start of the ray inside the box. The outer cases miss at the two
    // travel limits: 0.26 needs a length of 0.81, and -0.8 needs -0.25, below the droop.
    const Case cases[] = {{0.0f, true},   {0.2f, true},   {0.24f, true},
                          {0.26f, false}, {-0.74f, true}, {-0.8f, false}};
    for (const Case& c : cases) {
        RigidBody* block = scene.AddBox({-0.9f, c.top - 1.0f, 1.5f}, {1.0f, 2.0f, 1.0f});
        block->motionState = kMotionStatic;
        scene.world.ResetContacts();
        EXPECT_EQ(WheelsVsHull(scene.world, block->worldShapes[0], *rig), c.contact) << c.top;
        if (c.contact) {
            EXPECT_NEAR(wheels[0].length, 0.2f - (-0.05f - c.top - 0.3f), 1e-4f) << c.top;
            EXPECT_EQ(scene.world.contacts[0].normal, (Vec3{0, -1, 0}));
        }
        // The next case adds its own block at the same place, so this one has to leave the world
        // first.
        scene.world.RemoveBody(block);
    }
}

TEST(WheelContacts, SphereUnderTheWheel) {
    PhysicsScene scene;
    Wheel wheels[4];
    RigidBody* rig = AddRig(scene, wheels, {0.0f, 1.0f, 0.0f}, 500.0f);
    rig->wheelCount = 1;
    RigidBody* ball = scene.AddSphere({-0.6f, 0.0f, 1.5f}, 0.5f);
    scene.world.ResetContacts();
    ASSERT_TRUE(WheelsVsSphere(scene.world, ball->worldShapes[0], *rig));
    const Contact& c = scene.world.contacts[0];
    EXPECT_EQ(c.bodyB, ball);
    EXPECT_NEAR(c.point.x, -0.9f, 1e-5f);
    EXPECT_NEAR(c.point.y, 0.4f, 1e-5f);  // √(0.25 − 0.09)
    // The normal runs from the contact point towards the centre of the ball: (0.3, -0.4) divided
    // by the radius of 0.5. The wheel's ray passes 0.3 m beside the centre, which is what tilts
    // it.
    EXPECT_NEAR(c.normal.x, 0.6f, 1e-5f);
    EXPECT_NEAR(c.normal.y, -0.8f, 1e-5f);
    EXPECT_EQ(c.featureCode, 0x28000000u);
}

TEST(WheelContacts, ProbeRecordsTheNearerOfTwoHits) {
    for (const bool nearFirst : {false, true}) {
        LevelScene s;
        auto nearer = [&] { s.level.AddQuad({-50, 5, -50}, {50, 5, 50}); };
        if (nearFirst) nearer();
        s.level.AddQuad({-500, 0, -500}, {500, 0, 500});
        if (!nearFirst) nearer();
        s.Finish();
        PhysicsScene& scene = s.scene;
        RigidBody* trailer = scene.AddBox({1.0f, 2.0f, -2.0f}, {1.0f, 1.0f, 1.0f});
        RayProbe probe;
        probe.origin = {0.0f, 0.0f, 0.0f};
        probe.direction = {0.0f, -1.0f, 0.0f};
        // From the body's height of 2 m the probe reaches down to y = -1, so both the ground and
        // the surface at 0.5 m are in range and distance has to decide.
        probe.length = 3.0f;
        trailer->probes = &probe;
        trailer->probeCount = 1;
        scene.world.ResetContacts();
        GatherLevelTriangles(*s.shape, *trailer, 4.0f);
        // A probe only records what it hits. It adds no contact, and the result stays false for a
        // body without wheels.
        EXPECT_FALSE(WheelsVsLevel(scene.world, s.levelBody.worldShapes[0], *trailer));
        EXPECT_EQ(scene.world.contactCount, 0);
        ASSERT_EQ(probe.hit, 1);
        EXPECT_NEAR(probe.hitPoint.y, 0.5f, 1e-5f) << nearFirst;
    }
}

// In the stepped world the probes are cast against the level too.
TEST(WheelContacts, ProbesRunInTheStep) {
    LevelScene s;
    s.level.AddQuad({-500, 0, -500}, {500, 0, 500});
    s.Finish();
    // Near enough to the ground for the level to gather it (probes do not
    // widen the body's reach).
    RigidBody* trailer = s.scene.AddBox({1.0f, 0.8f, -2.0f}, {1.0f, 1.0f, 1.0f});
    RayProbe probe;
    probe.direction = {0.0f, -1.0f, 0.0f};
    probe.length = 3.0f;
    trailer->probes = &probe;
    trailer->probeCount = 1;
    // Without gravity the body does not fall during the step.
    s.scene.world.gravity = {};
    s.scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(probe.hit, 1);
    EXPECT_NEAR(probe.hitPoint.y, 0.0f, 1e-5f);
}

}  // namespace
}  // namespace bm
