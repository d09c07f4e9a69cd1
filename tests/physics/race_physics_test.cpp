/*
 * Checks how the race's shared physics world is created, reset, filled and destroyed, and how a
 * ball behaves inside it. The tests work on the globals RacePhysics and RaceLevel, so the fixture
 * has to empty both after each test. A race is set up in a fixed order: create, reset, assign the
 * level, place the boundary planes, add bodies, step. The first four tests look at the
 * bookkeeping. The last two simulate a ball, once on a single thread and once with a loader thread
 * that builds the world and hands it over through atomic flags.
 */
#include "physics/race_physics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "physics/collision_shape.h"
#include "physics/kickables.h"
#include "physics/level_shape.h"
#include "physics/level_tables.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "race/race_loader.h"
#include "tests/support/level_builder.h"

namespace bm {
namespace {

using test::LevelBuilder;

class RacePhysicsTest : public ::testing::Test {
protected:
    // The world is given plain pointers to body and, through body.shapes, to ball, so both are
    // members and outlast the test function that adds them.
    RacePhysicsTest() {
        ball.radius = 0.5f;
        FinishShapeList(&ball);
    }
    void TearDown() override {
        // The world is global while body belongs to the fixture, so body has to leave before it is
        // destroyed. This also runs after tests that created a world without adding body, so
        // RemoveBody must accept a body that is not in the list.
        if (RacePhysics.RacePhysicsWorld != nullptr) RacePhysics.RacePhysicsWorld->RemoveBody(&body);
        DestroyPhysicsWorld();
        RaceLevel.Clear();
        RacePhysics.bodyOwners = nullptr;
        RacePhysics.contactHandler = nullptr;
    }
    SphereShape ball;
    RigidBody body;
};

TEST_F(RacePhysicsTest, CreateIsIdempotent) {
    // With a world left over from an earlier test, the first create would already be the repeated
    // one and the comparison would prove nothing.
    ASSERT_EQ(RacePhysics.RacePhysicsWorld, nullptr);
    CreatePhysicsWorld();
    PhysicsWorld* world = RacePhysics.RacePhysicsWorld;
    RigidBody* level = RacePhysics.LevelBody;
    RigidBody* boundary = RacePhysics.BoundaryBodies[2];
    ASSERT_NE(world, nullptr);
    CreatePhysicsWorld();
    EXPECT_EQ(RacePhysics.RacePhysicsWorld, world);
    EXPECT_EQ(RacePhysics.LevelBody, level);
    EXPECT_EQ(RacePhysics.BoundaryBodies[2], boundary);
    EXPECT_EQ(level->shapes, RacePhysics.LevelBodyShape);
    EXPECT_EQ(RacePhysics.LevelBodyShape->kind, ShapeKind::Level);
    EXPECT_EQ(RacePhysics.LevelBodyShape->level, &RaceLevel);
    EXPECT_EQ(RacePhysics.LevelBodyShape->kickCandidates, &KickCandidates);
}

TEST_F(RacePhysicsTest, ResetAndDestroyWithoutAWorldChangeNothing) {
    ResetPhysicsWorld();
    EXPECT_EQ(RacePhysics.RacePhysicsWorld, nullptr);
    DestroyPhysicsWorld();
    EXPECT_EQ(RacePhysics.RacePhysicsWorld, nullptr);
    EXPECT_EQ(RacePhysics.LevelBody, nullptr);
    EXPECT_EQ(RacePhysics.BoundaryBodies[0], nullptr);
    CreatePhysicsWorld();
    DestroyPhysicsWorld();
    EXPECT_EQ(RacePhysics.RacePhysicsWorld, nullptr);
    EXPECT_EQ(RacePhysics.LevelBodyShape, nullptr);
    EXPECT_EQ(RacePhysics.BoundaryShapes[3], nullptr);
}

TEST_F(RacePhysicsTest, ResetRegistersTheLevelFirstAndTheFourBoundaries) {
    CreatePhysicsWorld();
    PhysicsWorld& world = *RacePhysics.RacePhysicsWorld;
    RigidBody extra;
    ResetPhysicsWorld();
    world.AddBody(&extra);
    // The second reset has to drop extra and register the fixed bodies again without duplicates: 1
    // level + 4 boundaries = 5. It also takes extra, a local, out of the world before it goes out
    // of scope.
    ResetPhysicsWorld();
    EXPECT_EQ(world.bodyCount, 5);
    EXPECT_EQ(RacePhysics.LevelBody->nodeIndex, 0);
    int32_t n = world.activeHead;
    EXPECT_EQ(world.nodes[n].body, RacePhysics.LevelBody);
    for (RigidBody* boundary : RacePhysics.BoundaryBodies) {
        n = world.nodes[n].next;
        EXPECT_EQ(world.nodes[n].body, boundary);
    }
    for (RigidBody* fixed :
         {RacePhysics.LevelBody, RacePhysics.BoundaryBodies[0], RacePhysics.BoundaryBodies[3]}) {
        EXPECT_EQ(fixed->kind, 3);
        EXPECT_EQ(fixed->collisionGroup, 4u);
        EXPECT_EQ(fixed->collisionMask, 0xFFu);
        EXPECT_EQ(fixed->motionState, kMotionStatic);
    }
    EXPECT_EQ(RacePhysics.BoundaryBodies[1]->wheelsCollide, 0);
    EXPECT_EQ(RacePhysics.LevelBody->wheelsCollide, 1);
}

TEST_F(RacePhysicsTest, BoundaryPlanesCloseTheLevelFacingInwards) {
    CreatePhysicsWorld();
    ResetPhysicsWorld();
    // Different counts for x and z expose swapped axes. Each unit gives 51.2, so 2 puts the x
    // planes at ±102.4 and 3 puts the z planes at ±153.6.
    PlaceBoundaryPlanes(2, 3);
    const Vec3 positions[4] = {{102.4f, 0, 0}, {-102.4f, 0, 0}, {0, 0, 153.6f}, {0, 0, -153.6f}};
    const Vec3 normals[4] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        RigidBody& boundary = *RacePhysics.BoundaryBodies[i];
        EXPECT_FLOAT_EQ(boundary.position.x, positions[i].x) << i;
        EXPECT_FLOAT_EQ(boundary.position.z, positions[i].z) << i;
        const Vec3 n = Row(boundary.rotation, 1);
        EXPECT_NEAR(n.x, normals[i].x, 1e-6f) << i;
        EXPECT_NEAR(n.y, 0.0f, 1e-6f) << i;
        EXPECT_NEAR(n.z, normals[i].z, 1e-6f) << i;
    }
}

// A whole race world: a flat level handed over, the planes placed, and a ball
// thrown at the +x edge bounces back off the boundary.
TEST_F(RacePhysicsTest, BallThrownAtTheEdgeStaysInside) {
    LevelBuilder builder(2, 2);
    builder.AddQuad({-1024, 0, -1024}, {1024, 0, 1024});
    CreatePhysicsWorld();
    ResetPhysicsWorld();
    ASSERT_TRUE(RaceLevel.Assign(builder.Build()));
    PlaceBoundaryPlanes(2, 2);
    PhysicsWorld& world = *RacePhysics.RacePhysicsWorld;
    world.gravity = {0.0f, -12.0f, 0.0f};
    body.shapes = &ball;
    body.position = {95.0f, 2.0f, 3.0f};
    body.ComputeMassProperties(100.0f, 1.0f);
    body.restitution = 0.5f;
    body.velocity = {20.0f, 0.0f, 0.0f};
    body.kind = 4;
    world.AddBody(&body);
    // The plane stands at x = 102.4 and the radius is 0.5, so the centre should turn back near
    // 101.9. Passing 101.5 shows that the ball got to the plane. From 95 at 20 m/s that takes
    // about 0.35 s of the 4 s simulated.
    float farthest = 0.0f;
    for (int i = 0; i < 240; ++i) {
        world.Step(1.0f / 60.0f);
        farthest = std::fmax(farthest, body.position.x);
        ASSERT_LT(body.position.x, 102.4f) << i;
        ASSERT_GT(body.position.y, 0.4f) << i;
    }
    EXPECT_GT(farthest, 101.5f);
    EXPECT_LT(body.velocity.x, 0.0f);
}

// The race loader builds the world on its thread; the main thread steps it
// only after the loader's flags say the load is done.
TEST_F(RacePhysicsTest, LoadingThreadHandsTheWorldOver) {
    LevelBuilder builder(2, 2);
    builder.AddQuad({-1024, 0, -1024}, {1024, 0, 1024});
    const LevelTables tables = builder.Build();
    LoaderBusy.store(1);
    RaceReady.store(0);
    std::thread loader([&] {
        CreatePhysicsWorld();
        ResetPhysicsWorld();
        const bool loaded = RaceLevel.Assign(tables);
        if (loaded) {
            PlaceBoundaryPlanes(2, 2);
            body.shapes = &ball;
            body.position = {1.0f, 3.0f, 1.0f};
            body.ComputeMassProperties(100.0f, 1.0f);
            RacePhysics.RacePhysicsWorld->AddBody(&body);
        } else {
            DestroyPhysicsWorld();
        }
        LoadFailed.store(loaded ? 0 : 1);
        RaceReady.store(loaded ? 1 : 0);
        // LoaderBusy has to be cleared last. The main thread waits on it alone, so a result stored
        // later could be missed, and this store also publishes the plain writes to the world and
        // body made before it.
        LoaderBusy.store(0);
    });
    while (LoaderBusy.load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Only the flags order the two threads here: the loader is joined last.
    ASSERT_EQ(RaceReady.load(), 1);
    PhysicsWorld& world = *RacePhysics.RacePhysicsWorld;
    world.gravity = {0.0f, -12.0f, 0.0f};
    for (int i = 0; i < 180; ++i)
        world.Step(1.0f / 60.0f);
    // Falling 2.5 m at 12 m/s² takes about 0.65 s, so after 3 s the ball lies with its centre one
    // radius above the ground.
    EXPECT_NEAR(body.position.y, 0.5f, 0.02f);
    loader.join();
    RaceReady.store(0);
}

}  // namespace
}  // namespace bm
