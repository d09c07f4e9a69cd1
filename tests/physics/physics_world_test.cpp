/*
 * Runs small worlds through Step and reads the results from the fields of the world and its
 * bodies. Each test registers bodies, joints or explosions first, steps with a chosen time, and
 * then looks at motion, sleep state, lists or reports. Together they cover time clamping, the
 * sleeping and waking of islands, wheeled gravity, blasts, node storage and contact callbacks. The
 * world works on the caller's own objects, so changes made during a step show up in the test's
 * variables.
 */
#include "physics/physics_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/wheel.h"
#include "tests/physics/physics_expect.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::PhysicsScene;
using test::RecordingCallback;

TEST(PhysicsWorld, StepTimeIsClamped) {
    PhysicsScene scene;
    scene.world.Step(0.2f);
    // Steps longer than 1/12 s are cut to that length, so 0.2 s gives an inverse of 12.
    EXPECT_EQ(scene.world.dt, 0.08333334f);
    EXPECT_FLOAT_EQ(scene.world.invDt, 12.0f);
    scene.world.Step(0.0f);
    EXPECT_EQ(scene.world.dt, 0.0f);
    // A zero step gets a zero inverse instead of a division by zero.
    EXPECT_EQ(scene.world.invDt, 0.0f);
}

TEST(PhysicsWorld, DynamicBodyAtTheOriginIsDisabled) {
    PhysicsScene scene;
    RigidBody* body = scene.AddBox({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* other = scene.AddBox({5.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    for (int i = 0; i < 10; ++i)
        scene.world.Step(1.0f / 60.0f);
    // The body sits at exactly (0, 0, 0), which disables it and keeps gravity from moving it. The
    // other box drops about 0.15 in these ten steps, which shows that the world itself was
    // running.
    EXPECT_EQ(body->enabled, 0);
    EXPECT_EQ(body->position, Vec3{});
    EXPECT_EQ(body->velocity, Vec3{});
    EXPECT_EQ(other->enabled, 1);
    EXPECT_LT(other->position.y, -0.1f);
}

TEST(PhysicsWorld, FallingBodyNeverSleeps) {
    PhysicsScene scene;
    RigidBody* body = scene.AddBox({0.0f, 100.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // The 300 steps last five seconds, ten times the rest period that puts an island to sleep.
    for (int i = 0; i < 300; ++i) {
        scene.world.Step(1.0f / 60.0f);
        ASSERT_EQ(body->sleepState, kAwake) << i;
    }
}

TEST(PhysicsWorld, IslandSleepsHalfASecondAfterItsLastMemberRests) {
    PhysicsScene scene;
    scene.AddGround();
    RigidBody* low = scene.AddBox({0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* high = scene.AddBox({0.0f, 1.8f, 0.0f}, {1.0f, 1.0f, 1.0f});  // falls a little first
    const float dt = 1.0f / 60.0f;
    float lastResting = -1.0f;
    float asleep = -1.0f;
    for (int i = 0; i < 600 && asleep < 0.0f; ++i) {
        scene.world.Step(dt);
        const float t = static_cast<float>(i + 1) * dt;
        const bool bothResting = low->sleepState == kResting && high->sleepState == kResting;
        if (bothResting && lastResting < 0.0f) lastResting = t;
        // Any disturbance restarts the measurement. The step that puts the island to sleep also
        // ends the resting state, so the low box is checked for sleep to keep the recorded start.
        if (!bothResting && low->sleepState != kAsleep) lastResting = -1.0f;
        if (low->sleepState == kAsleep) {
            EXPECT_EQ(high->sleepState, kAsleep);  // the island sleeps as a whole
            asleep = t;
        }
    }
    ASSERT_GT(lastResting, 0.0f);
    ASSERT_GT(asleep, 0.0f);
    // Both times are read only at step ends, so the half second may be off by about a step.
    EXPECT_NEAR(asleep - lastResting, 0.5f, 1.5f * dt);
    EXPECT_EQ(low->velocity, Vec3{});
    EXPECT_EQ(scene.world.islandCount, 1);
}

TEST(PhysicsWorld, TouchingASleepingPileWakesAllOfIt) {
    PhysicsScene scene;
    scene.AddGround();
    RigidBody* low = scene.AddBox({0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* high = scene.AddBox({0.0f, 1.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
    for (int i = 0; i < 300; ++i)
        scene.world.Step(1.0f / 60.0f);
    ASSERT_EQ(low->sleepState, kAsleep);
    ASSERT_EQ(high->sleepState, kAsleep);
    const Vec3 lowAtRest = low->position;
    // The box starts one unit above the pile, so it lands after roughly 0.45 s, about 27 steps and
    // well within the 120 allowed.
    RigidBody* dropped = scene.AddBox({0.2f, 3.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
    bool woke = false;
    for (int i = 0; i < 120 && !woke; ++i) {
        scene.world.Step(1.0f / 60.0f);
        if (dropped->contactPairCount > 0) {
            EXPECT_EQ(high->sleepState, kAwake);
            EXPECT_EQ(low->sleepState, kAwake);  // touched only through the pile
            woke = true;
        } else {
            // Until contact, the sleeping box must keep exactly the same position, without even
            // rounding drift.
            EXPECT_EQ(low->position, lowAtRest);
        }
    }
    EXPECT_TRUE(woke);
}

TEST(PhysicsWorld, RemovingTheOnlyMemberOfASleepingIsland) {
    PhysicsScene scene;
    scene.AddGround();
    RigidBody* box = scene.AddBox({0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
    for (int i = 0; i < 300; ++i)
        scene.world.Step(1.0f / 60.0f);
    ASSERT_EQ(scene.world.islandCount, 1);
    scene.world.RemoveBody(box);
    // Removal empties the island but leaves its slot in place; KeepSleepingIslands is what drops
    // empty entries. Code that walks the islands in between must accept a count of zero.
    EXPECT_EQ(scene.world.islandCount, 1);
    EXPECT_EQ(scene.world.islands[0].count, 0);
    scene.world.KeepSleepingIslands();
    EXPECT_EQ(scene.world.islandCount, 0);
}

// A wheeled body that touches nothing gets the extra gravity while it does
// not fall fast; plain gravity once it touches something or falls beyond 14 m/s.
TEST(PhysicsWorld, WheeledBodyGravity) {
    struct Case {
        float fallSpeed;
        bool onGround;
        float factor;
    };
    // The factor stays at 2 up to a fall speed of 10 and reaches 1 at 14. The case at 12 lies
    // halfway between, hence 1.5.
    const Case cases[] = {{0.0f, false, 2.0f},   {-10.0f, false, 2.0f}, {-12.0f, false, 1.5f},
                          {-14.0f, false, 1.0f}, {-20.0f, false, 1.0f}, {0.0f, true, 1.0f}};
    for (const Case& c : cases) {
        PhysicsScene scene;
        if (c.onGround) scene.AddGround();
        Wheel wheels[2];
        // At 0.49 the box overlaps the ground by 0.01, so it already has a contact in the first
        // step; at 50 there is nothing to touch.
        RigidBody* car = scene.AddBox({0.0f, c.onGround ? 0.49f : 50.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        car->wheels = wheels;
        car->wheelCount = 2;
        car->velocity = {0.0f, c.fallSpeed, 0.0f};
        const float dt = 0.01f;
        scene.world.Step(dt);
        // On the ground the expected value is the force itself, so that case is really judged in
        // the else branch below.
        const float expected = c.onGround ? car->force.y : -9.81f * car->mass * c.factor;
        EXPECT_NEAR(car->force.y, expected, 1e-2f) << c.fallSpeed;
        if (!c.onGround) {
            // Falling at 12, for example, one step adds 9.81 · 1.5 · 0.01 ≈ 0.147 of downward
            // speed.
            EXPECT_NEAR(car->velocity.y, c.fallSpeed - 9.81f * c.factor * dt, 1e-4f) << c.fallSpeed;
        } else {
            EXPECT_NEAR(car->force.y, -9.81f * car->mass, 1e-2f);
        }
    }
}

// Supplies a new scene and blast for each test. Gravity is switched off, so velocity gained by a
// lone target comes from the explosion.
class ExplosionTest : public ::testing::Test {
protected:
    RigidBody* Target(const Vec3& position) {
        RigidBody* body = scene.AddBox(position, {1.0f, 1.0f, 1.0f});
        return body;
    }
    void SetUp() override { scene.world.gravity = {}; }
    PhysicsScene scene;
    ExplosionImpulse blast;
};

TEST_F(ExplosionTest, ReachIsFiftyMetres) {
    RigidBody* near = Target({49.0f, 1.0f, 0.0f});
    // The near face of this box is at 49.51, inside the reach, yet the box stays untouched: the
    // distance is measured to the body's position, not its surface.
    RigidBody* far = Target({0.0f, 1.0f, 50.01f});
    near->sleepState = kAsleep;
    far->sleepState = kAsleep;
    blast.position = {0.0f, 1.0f, 0.0f};
    blast.timeLeft = 0.2f;
    blast.strength = 40.0f;
    blast.radius = 12.0f;
    EXPECT_EQ(scene.world.AddExplosion(&blast), &blast);
    // The mark is set on queuing and cleared by the first step, on the caller's own object.
    EXPECT_EQ(blast.isNew, 1);
    scene.world.Step(1.0f / 60.0f);
    EXPECT_EQ(blast.isNew, 0);
    EXPECT_EQ(far->sleepState, kAsleep);
    EXPECT_EQ(far->velocity, Vec3{});
    EXPECT_EQ(near->sleepState, kAwake);
    EXPECT_GT(near->velocity.x, 0.0f);
}

TEST_F(ExplosionTest, FullStrengthInsideTheRadius) {
    RigidBody* body = Target({5.0f, 1.0f, 0.0f});
    blast.position = {0.0f, 1.0f, 0.0f};
    blast.timeLeft = 0.2f;
    blast.strength = 40.0f;
    blast.radius = 12.0f;
    scene.world.AddExplosion(&blast);
    scene.world.Step(1.0f / 60.0f);
    // The exponent is 0.6666, not 2/3, and the comparison is tight enough to tell them apart: for
    // a mass of 1000 the power would be about 99.95 instead of 100. The distance of 5 does not
    // enter, being inside the radius of 12.
    const float m = 0.75f * std::pow(body->mass, 0.6666f);
    EXPECT_FLOAT_EQ(body->explosionImpulse, 7.0f * 40.0f * m);
    // The symmetric samples push along the line from the centre without turning the body.
    EXPECT_NEAR(body->angularVelocity.y, 0.0f, 1e-5f);
    EXPECT_GT(body->velocity.x, 0.0f);
    EXPECT_NEAR(body->velocity.z, 0.0f, 1e-6f);
}

TEST_F(ExplosionTest, ActsUntilItsTimeRunsOut) {
    RigidBody* body = Target({5.0f, 1.0f, 0.0f});
    blast.position = {0.0f, 1.0f, 0.0f};
    blast.timeLeft = 0.2f;
    blast.strength = 1.0f;
    blast.radius = 12.0f;
    scene.world.AddExplosion(&blast);
    // This is the longest step the world accepts. The time left runs 0.2, 0.117, 0.033 and then
    // below zero, so two steps push.
    const float dt = 1.0f / 12.0f;
    std::vector<float> impulses;
    for (int i = 0; i < 4; ++i) {
        scene.world.Step(dt);
        // The field holds the impulse of the latest step alone, which is why it drops back to zero
        // once the blast has ended.
        impulses.push_back(body->explosionImpulse);
    }
    EXPECT_GT(impulses[0], 0.0f);
    EXPECT_GT(impulses[1], 0.0f);
    EXPECT_EQ(impulses[2], 0.0f);  // 0.2 − 3/12 ≤ 0: unlinked without pushing
    EXPECT_EQ(scene.world.explosions.head, nullptr);
}

TEST_F(ExplosionTest, QueuedTwiceActsTwiceAsOften) {
    RigidBody* once = Target({5.0f, 1.0f, 0.0f});
    ExplosionImpulse single;
    single.position = {0.0f, 1.0f, 0.0f};
    single.timeLeft = 0.2f;
    single.strength = 1.0f;
    single.radius = 12.0f;
    // The copy is taken before the first blast is queued, because stepping uses up timeLeft and
    // clears isNew.
    blast = single;
    scene.world.AddExplosion(&single);
    scene.world.Step(1.0f / 60.0f);
    const float singleImpulse = once->explosionImpulse;

    PhysicsScene twice;
    twice.world.gravity = {};
    RigidBody* body = twice.AddBox({5.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    twice.world.AddExplosion(&blast);
    twice.world.AddExplosion(&blast);
    twice.world.Step(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(body->explosionImpulse, 2.0f * singleImpulse);
    // Both list nodes point at one object, so each takes its own step off the shared time.
    EXPECT_FLOAT_EQ(blast.timeLeft, 0.2f - 2.0f / 60.0f);
    // About 0.167 is left. The first node lowers it to 0.083 and pushes; the second brings it to
    // zero and is unlinked.
    twice.world.Step(1.0f / 12.0f);  // the second node expires here, the first acts once more
    ASSERT_NE(twice.world.explosions.head, nullptr);
    EXPECT_EQ(twice.world.explosions.head, twice.world.explosions.tail);
    // The body has moved since the first step but is still inside the radius, so a single push has
    // the same size as before.
    EXPECT_FLOAT_EQ(body->explosionImpulse, singleImpulse);
    twice.world.Step(1.0f / 12.0f);
    EXPECT_EQ(twice.world.explosions.head, nullptr);
    EXPECT_EQ(body->explosionImpulse, 0.0f);
}

TEST(PhysicsWorld, NodePoolGrowsInSteps) {
    PhysicsScene scene;
    for (int i = 0; i < 1537; ++i) {
        // Rows of 40 boxes at a spacing of 3 leave gaps of 2 between unit boxes, so the step below
        // finds no pairs.
        scene.AddBox({static_cast<float>(i % 40) * 3.0f, 1.0f, static_cast<float>(i / 40) * 3.0f}, {1, 1, 1},
                     0.0f);
        if (i == 0) {
            EXPECT_EQ(scene.world.nodeCapacity, 1024);
        }
        if (i == 1023) {
            EXPECT_EQ(scene.world.nodeCapacity, 1024);
        }
        if (i == 1024) {
            // The pool starts at 1024 nodes and grows by 512 when full: the 1025th body brings it
            // to 1536, the 1537th to 2048.
            EXPECT_EQ(scene.world.nodeCapacity, 1536);
        }
        if (i == 1535) {
            EXPECT_EQ(scene.world.nodeCapacity, 1536);
        }
    }
    EXPECT_EQ(scene.world.nodeCapacity, 2048);
    EXPECT_EQ(scene.world.bodyCount, 1537);
    scene.world.Step(0.01f);
    EXPECT_EQ(scene.world.pairCount, 0);
    // Every body kept its node and its place in the active list.
    int32_t expected = 0;
    // List links are node indices ending in a negative value, so they stay valid when the pool
    // grows. The order must match the order of adding.
    for (int32_t n = scene.world.activeHead; n >= 0; n = scene.world.nodes[n].next)
        EXPECT_EQ(n, expected++);
    EXPECT_EQ(expected, 1537);
}

TEST(PhysicsWorld, RemovingAnUnregisteredBodyDoesNothing) {
    PhysicsScene scene;
    scene.AddBox({1.0f, 1.0f, 1.0f}, {1, 1, 1});
    RigidBody stranger;
    scene.world.RemoveBody(&stranger);
    EXPECT_EQ(scene.world.bodyCount, 1);
}

TEST(PhysicsWorld, ListsAndClear) {
    PhysicsScene scene;
    RigidBody* a = scene.AddBox({1.0f, 1.0f, 1.0f}, {1, 1, 1});
    RigidBody* b = scene.AddBox({1.0f, 3.0f, 1.0f}, {1, 1, 1});
    Joint joints[3];
    for (Joint& j : joints) {
        j.bodyA = a;
        j.bodyB = b;
        EXPECT_EQ(scene.world.AddJoint(&j), &j);
    }
    PhysicsListNode<Joint>* it = scene.world.joints.head->next;
    // Erasing moves the caller's pointer on to the following node, so a loop that erases must not
    // advance it again. Here the middle joint goes and the pointer lands on the third.
    EXPECT_TRUE(PhysicsWorld::EraseListNode(&it, scene.world.joints));
    EXPECT_EQ(it->item, &joints[2]);
    EXPECT_EQ(scene.world.joints.head->next, it);
    EXPECT_EQ(it->previous, scene.world.joints.head);
    it = scene.world.joints.tail;
    EXPECT_TRUE(PhysicsWorld::EraseListNode(&it, scene.world.joints));
    // Erasing the tail leaves a null pointer, and erasing through null returns false without
    // changing the list.
    EXPECT_EQ(it, nullptr);
    EXPECT_FALSE(PhysicsWorld::EraseListNode(&it, scene.world.joints));
    EXPECT_EQ(scene.world.joints.tail, scene.world.joints.head);

    scene.world.Step(0.01f);
    scene.world.Clear();
    EXPECT_EQ(scene.world.bodyCount, 0);
    EXPECT_EQ(scene.world.nodeCapacity, 0);
    EXPECT_EQ(scene.world.joints.head, nullptr);
    EXPECT_EQ(scene.world.pairCount, 0);
    // Clear also drops the world shapes held by the bodies, but the bodies themselves live on and
    // can be used again.
    EXPECT_EQ(a->worldShapeCount(), 0);
    // The bodies can be registered again.
    EXPECT_EQ(scene.world.AddBody(a), a);
    // Node numbering starts over from zero after Clear.
    EXPECT_EQ(a->nodeIndex, 0);
    scene.world.Step(0.01f);
    EXPECT_EQ(a->worldShapeCount(), 1);
}

TEST(PhysicsWorld, ContactReportsOncePerPair) {
    PhysicsScene scene;
    RecordingCallback callback;
    scene.world.contactCallback = &callback;
    scene.AddGround();
    RigidBody* box = scene.AddBox({0.0f, 0.49f, 0.0f}, {1.0f, 1.0f, 1.0f});
    box->velocity = {0.0f, -2.0f, 0.0f};
    scene.world.Step(1.0f / 60.0f);
    // Four corners touch the ground, yet the pair is reported once.
    ASSERT_EQ(callback.reports.size(), 1u);
    const ContactReport& r = callback.reports[0];
    EXPECT_EQ(r.bodyA, box);
    EXPECT_EQ(r.bodyB, nullptr);
    EXPECT_NEAR(r.normal.y, -1.0f, 1e-6f);
    EXPECT_NEAR(r.point.x, 0.0f, 1e-5f);  // the mean of the four corners
    // The approach velocity is the one from before the step: gravity alone would add 9.81 / 60 ≈
    // 0.16, far beyond the tolerance.
    EXPECT_NEAR(r.approachVelocity.y, -2.0f, 1e-3f);
    // The impulse is the one acting on bodyA, so it points against the normal, which runs from the
    // box down to the ground.
    EXPECT_GT(r.impulse.y, 0.0f);  // the ground pushed the box up
}

}  // namespace
}  // namespace bm
