#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::PhysicsScene;

// Five 1 m boxes stacked with 1 cm gaps on a plane.
void BuildStack(PhysicsScene& scene) {
    scene.AddGround();
    for (int i = 0; i < 5; ++i)
        scene.AddBox({0.0f, 0.5f + 1.01f * static_cast<float>(i) + 0.01f, 0.0f}, {1.0f, 1.0f, 1.0f});
}

TEST(BoxStack, SettlesAndSleepsUpright) {
    PhysicsScene scene;
    BuildStack(scene);
    for (int step = 0; step < 600; ++step)
        scene.world.Step(1.0f / 60.0f);
    // Settled heights of this scene as the engine computes them today: a
    // change here means the simulation changed.
    const float golden[5] = {0.49642217f, 1.49942470f, 2.49993348f, 3.49912596f, 4.50012732f};
    for (int i = 0; i < 5; ++i) {
        const RigidBody& box = *scene.bodies()[static_cast<size_t>(i + 1)];
        EXPECT_EQ(box.sleepState, kAsleep) << i;
        EXPECT_FLOAT_EQ(box.position.y, golden[i]) << i;
        EXPECT_NEAR(box.position.y, 0.5f + static_cast<float>(i), 0.005f) << i;
        EXPECT_LT(std::fabs(box.position.x), 0.1f) << i;
        EXPECT_LT(std::fabs(box.position.z), 0.1f) << i;
        EXPECT_GT(box.rotation.m[4], 0.999f) << i;  // its up axis still points up
    }
    EXPECT_EQ(scene.world.islandCount, 1);
    EXPECT_EQ(scene.world.islands[0].count, 5);
}

TEST(BoxStack, SteppingTwiceGivesIdenticalStates) {
    PhysicsScene first;
    PhysicsScene second;
    BuildStack(first);
    BuildStack(second);
    // A sphere thrown into the stack keeps the scene busy.
    first.AddSphere({-3.0f, 2.2f, 0.3f}, 0.4f)->velocity = {6.0f, 1.0f, 0.0f};
    second.AddSphere({-3.0f, 2.2f, 0.3f}, 0.4f)->velocity = {6.0f, 1.0f, 0.0f};
    for (int step = 0; step < 400; ++step) {
        first.world.Step(1.0f / 60.0f);
        second.world.Step(1.0f / 60.0f);
        ASSERT_EQ(test::BodyStateBits(first), test::BodyStateBits(second)) << step;
    }
}

}  // namespace
}  // namespace bm
