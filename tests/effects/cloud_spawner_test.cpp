// The water's splashes through the pool's spawner: spray and drops land in
// the cloud pool like any other spawn, placed on the surface, tinted with
// the water colour and recorded for the replay.

#include "effects/cloud_spawner.h"

#include <gtest/gtest.h>

#include "physics/collision_shape.h"
#include "physics/rigid_body.h"
#include "tests/effects/effects_fixture.h"

namespace bm {
namespace {

using SpawnerTest = test::EffectsTest;

TEST_F(SpawnerTest, TheInterfaceKeepsEveryFieldOfTheSpawn) {
    clock_ = 12.5f;
    PoolCloudSpawner spawner(Now());
    spawner.SpawnCloud({1.0f, 2.0f, 3.0f}, {0.0f, 0.3f, 0.4f}, 3.0f, 2.0f, 1.5f, 0x123456u, kCloudWaterSpray);
    ASSERT_EQ(Clouds.liveCount, 1);
    const Cloud& c = Clouds.clouds[0];
    EXPECT_EQ(c.kind, kCloudWaterSpray);
    EXPECT_EQ(c.startPosition[0], 1.0f);
    EXPECT_EQ(c.startPosition[1], 2.0f);
    EXPECT_EQ(c.startPosition[2], 3.0f);
    EXPECT_FLOAT_EQ(c.speed, 5.0f);
    EXPECT_FLOAT_EQ(c.direction[1], 0.6f);
    EXPECT_FLOAT_EQ(c.direction[2], 0.8f);
    EXPECT_EQ(c.startSize, 3.0f);
    EXPECT_EQ(c.growth, 2.0f);
    EXPECT_EQ(c.lifetime, 1.5f);
    EXPECT_EQ(c.colour, 0x123456u);
    EXPECT_EQ(c.startTime, 12.5f);
    EXPECT_EQ(recorder_.clouds.size(), 1u);
}

// A box driving through the surface splashes into the pool.
TEST_F(SpawnerTest, ABodyInTheWaterSplashesIntoThePool) {
    ConvexShape box;
    box.SetBox({2.0f, 1.0f, 4.0f});
    FinishShapeList(&box);
    RigidBody body;
    body.shapes = &box;
    body.position = {0.0f, 0.2f, 0.0f};
    body.ComputeMassProperties(100.0f, 1.0f);
    body.SetMass(1200.0f);
    body.UpdateDerived();
    body.velocity = {10.0f, 0.0f, 0.0f};
    float level = 0.0f;
    float splash = 0.0f;
    WaterStep step;
    step.dt = 0.1f;
    step.raceClock = 100.0f;
    PoolCloudSpawner spawner(Now());
    step.clouds = &spawner;
    ASSERT_TRUE(ApplyBuoyancy(body, level, splash, step));
    int32_t spray = 0, drops = 0;
    for (const Cloud& c : Clouds.clouds) {
        if (c.kind == kCloudFree) continue;
        spray += c.kind == kCloudWaterSpray;
        drops += c.kind == kCloudWaterDrops;
        EXPECT_EQ(c.startPosition[1], 0.0f);
        EXPECT_EQ(c.colour, kWaterCloudColour);
    }
    EXPECT_GT(spray, 0);
    EXPECT_EQ(drops, 2 * spray);
    EXPECT_EQ(static_cast<int32_t>(recorder_.clouds.size()), spray + drops);
}

}  // namespace
}  // namespace bm
