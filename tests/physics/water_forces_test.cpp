#include "physics/water_forces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/collision_shape.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "platform/math3d.h"
#include "platform/random.h"
#include "tests/physics/loose_prop_fixture.h"

namespace bm {
namespace {

class CountingClouds final : public CloudSpawner {
public:
    void SpawnCloud(const Vec3& position, const Vec3&, float startSize, float growth, float lifetime,
                    uint32_t colour, int32_t kind) override {
        (kind == kCloudSpray ? spray : drops) += 1;
        EXPECT_EQ(startSize, 3.0f);
        EXPECT_EQ(growth, 2.0f);
        EXPECT_EQ(colour, kWaterCloudColour);
        EXPECT_GE(lifetime, kind == kCloudSpray ? 0.25f : 0.5f);
        lastPosition = position;
    }
    int32_t spray = 0;
    int32_t drops = 0;
    Vec3 lastPosition;
};

// A dynamic box body of the given full extents (metres) and mass at a
// height, at rest.
class WaterBody {
public:
    WaterBody(const Vec3& extents, float mass, float y) {
        box.SetBox(extents);
        FinishShapeList(&box);
        body.shapes = &box;
        body.position = {0.0f, y, 0.0f};
        body.ComputeMassProperties(100.0f, 1.0f);
        body.SetMass(mass);
        body.UpdateDerived();
    }
    ConvexShape box;
    RigidBody body;
};

WaterStep Step(float dt, CloudSpawner* clouds = nullptr, int32_t detail = 1) {
    WaterStep step;
    step.dt = dt;
    step.raceClock = 100.0f;
    step.gravity = 12.0f;
    step.particleDetail = detail;
    step.clouds = clouds;
    return step;
}

// Fully under water and at rest: the lift per kilogram and second.
TEST(Buoyancy, LightBodiesSinkSlowlyHeavyOnesFloatUp) {
    struct Case {
        float mass;
        float liftPerSecond;  // m/s² before gravity
    };
    const Case cases[] = {
        {100.0f, 12.0f - 1.5f + 0.2f}, {1200.0f, (12.0f + 2.0f) * 1.3333334f}, {499.0f, 11.498f}};
    for (const Case& c : cases) {
        WaterBody w({1.0f, 1.0f, 1.0f}, c.mass, -10.0f);
        float level = 0.0f;  // the surface at y 0, 10 m above
        float splash = 0.0f;
        CountingClouds clouds;
        const float dt = 1e-4f;
        EXPECT_TRUE(ApplyBuoyancy(w.body, level, splash, Step(dt, &clouds)));
        EXPECT_NEAR(w.body.velocity.y / dt, c.liftPerSecond, c.liftPerSecond * 1e-3f) << c.mass;
        EXPECT_EQ(clouds.spray + clouds.drops, 0) << c.mass;  // deeper than 0.3 m: no splash
        EXPECT_EQ(level, 0.0f);
    }
}

TEST(Buoyancy, TheLiftIsFullHalfAMetreUnderTheSurface) {
    struct Case {
        float depth;  // of the bottom face under the surface, metres
        float factor;
    };
    const Case cases[] = {{0.1f, 0.2f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {0.75f, 1.0f}};
    for (const Case& c : cases) {
        // A 2 m cube whose bottom face lies depth under the surface at 0;
        // its top face stays dry.
        WaterBody w({2.0f, 2.0f, 2.0f}, 100.0f, 1.0f - c.depth);
        float level = 0.0f;
        float splash = 0.0f;
        const float dt = 1e-4f;
        ASSERT_TRUE(ApplyBuoyancy(w.body, level, splash, Step(dt)));
        // Four of eight vertices, each with the factor.
        EXPECT_NEAR(w.body.velocity.y / dt, 0.5f * c.factor * 10.7f, 0.02f) << c.depth;
    }
}

TEST(Buoyancy, WithoutWaterOrHullsTheFieldsReset) {
    // Dry: the water level and splash time go back.
    WaterBody dry({1, 1, 1}, 100.0f, 5.0f);
    float level = 0.0f, splash = 42.0f;
    EXPECT_FALSE(ApplyBuoyancy(dry.body, level, splash, Step(0.1f)));
    EXPECT_EQ(level, -5000.0f);
    EXPECT_EQ(splash, 0.0f);
    // A sphere has no hull vertices: no impulse, the fields reset.
    SphereShape sphere;
    RigidBody ball;
    ball.shapes = &sphere;
    ball.ComputeMassProperties(100.0f, 1.0f);
    ball.position = {0, -5, 0};
    level = 0.0f;
    EXPECT_FALSE(ApplyBuoyancy(ball, level, splash, Step(0.1f)));
    EXPECT_EQ(level, -5000.0f);
    EXPECT_EQ(ball.velocity, Vec3{});
    // Asleep, disabled or without water: nothing changes.
    WaterBody asleep({1, 1, 1}, 100.0f, -5.0f);
    asleep.body.sleepState = kAsleep;
    level = 0.0f;
    EXPECT_FALSE(ApplyBuoyancy(asleep.body, level, splash, Step(0.1f)));
    EXPECT_EQ(level, 0.0f);
    asleep.body.sleepState = kAwake;
    asleep.body.enabled = 0;
    EXPECT_FALSE(ApplyBuoyancy(asleep.body, level, splash, Step(0.1f)));
    asleep.body.enabled = 1;
    level = -5000.0f;
    EXPECT_FALSE(ApplyBuoyancy(asleep.body, level, splash, Step(0.1f)));
    EXPECT_EQ(asleep.body.velocity, Vec3{});
}

// A fast body in the surface splashes; with detail 3 twice as often as with 1.
TEST(Buoyancy, SplashesFollowTheParticleDetail) {
    int32_t groups[4] = {};
    for (int32_t detail = 0; detail < 4; ++detail) {
        WaterBody w({2.0f, 1.0f, 4.0f}, 1200.0f, 0.2f);
        w.body.velocity = {10.0f, 0.0f, 0.0f};
        float level = 0.0f;
        float splash = 0.0f;
        CountingClouds clouds;
        ASSERT_TRUE(ApplyBuoyancy(w.body, level, splash, Step(0.1f, &clouds, detail)));
        EXPECT_EQ(clouds.drops, 2 * clouds.spray);
        EXPECT_GE(splash, 100.0f);
        EXPECT_EQ(clouds.lastPosition.y, 0.0f);
        groups[detail] = clouds.spray;
    }
    EXPECT_GT(groups[1], 5);
    EXPECT_NEAR(groups[3], 2 * groups[1], 1);
    EXPECT_LT(groups[0], groups[1]);
    // Slow bodies do not splash.
    WaterBody slow({2.0f, 1.0f, 4.0f}, 1200.0f, 0.2f);
    slow.body.velocity = {3.0f, 0.0f, 0.0f};
    float level = 0.0f, splash = 0.0f;
    CountingClouds clouds;
    ApplyBuoyancy(slow.body, level, splash, Step(0.1f, &clouds));
    EXPECT_EQ(clouds.spray, 0);
}

// A race clock so large that the splash interval no longer moves it ends
// the splash loop.
TEST(Buoyancy, TheSplashLoopEndsAtAnyClock) {
    WaterBody w({2.0f, 1.0f, 4.0f}, 1200.0f, 0.2f);
    w.body.velocity = {30.0f, 0.0f, 0.0f};
    float level = 0.0f, splash = 0.0f;
    CountingClouds clouds;
    WaterStep step = Step(0.1f, &clouds, 3);
    step.raceClock = 40000.0f;
    ASSERT_TRUE(ApplyBuoyancy(w.body, level, splash, step));
    EXPECT_GT(clouds.spray, 0);
    EXPECT_LT(clouds.spray, 1000);
}

TEST(Buoyancy, TheSameRandomDrawsWithOrWithoutClouds) {
    auto run = [](CloudSpawner* clouds) {
        SimpleRandomState() = 12345u;
        WaterBody w({2.0f, 1.0f, 4.0f}, 1200.0f, 0.2f);
        w.body.velocity = {10.0f, 0.0f, 0.0f};
        float level = 0.0f, splash = 0.0f;
        ApplyBuoyancy(w.body, level, splash, Step(0.1f, clouds));
        return SimpleRandomState().load();
    };
    CountingClouds clouds;
    const uint32_t shown = run(&clouds);
    EXPECT_EQ(run(nullptr), shown);
    // 5 draws for the spray and 8 for each drop cloud.
    uint32_t state = 12345u;
    for (int32_t i = 0; i < clouds.spray * 21; ++i)
        state *= kSimpleRandomMultiplier;
    EXPECT_EQ(shown, state);
}

class WaterPropTest : public test::LoosePropTest {};

TEST_F(WaterPropTest, WaterSkipsFreeSlots) {
    AddCrateDef();
    Finish();
    LooseProp* used = SpawnPiece();
    used->position = {0, -50, 0};
    CopyObjectStateToBody(*used);
    used->waterLevel = 0.0f;
    LooseProp* freed = SpawnPiece();
    freed->position = {0, -50, 0};
    CopyObjectStateToBody(*freed);
    freed->waterLevel = 0.0f;
    freed->inUse = 0;
    ApplyLoosePropWaterForces(*pool, Step(0.1f));
    EXPECT_GT(used->body.velocity.y, 0.0f);
    EXPECT_EQ(freed->body.velocity.y, 0.0f);
}

// A car-sized box dropped into water comes to float; twice the same run
// gives the same bits.
TEST(Buoyancy, ACarSizedBoxFloats) {
    auto run = [] {
        auto world = std::make_unique<PhysicsWorld>();
        world->gravity = {0.0f, -12.0f, 0.0f};
        WaterBody w({1.8f, 1.4f, 4.5f}, 1200.0f, 3.0f);
        w.body.kind = 1;
        world->AddBody(&w.body);
        float level = 0.0f, splash = 0.0f;
        WaterStep step = Step(1.0f / 30.0f);
        for (int frame = 0; frame < 300; ++frame) {
            step.raceClock = static_cast<float>(frame) / 30.0f;
            // The level gathering finds the surface while a hull is at it.
            if (w.body.boundsMin.y < 0.0f) level = 0.0f;
            ApplyBuoyancy(w.body, level, splash, step);
            world->Step(step.dt);
        }
        EXPECT_LT(std::fabs(w.body.velocity.y), 0.1f);
        EXPECT_GT(w.body.position.y, -1.4f);  // not sunk
        EXPECT_LT(w.body.position.y, 0.7f);   // in the water
        world->RemoveBody(&w.body);
        std::vector<float> state = {w.body.position.x, w.body.position.y, w.body.position.z,
                                    w.body.velocity.x, w.body.velocity.y, w.body.velocity.z};
        for (float q : w.body.orientation)
            state.push_back(q);
        return state;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

// Drones in flight: the turning weight and the target along the flight path.
TEST(DroneAlignment, TheWeightGrowsWithSpeedAndFadesBeyondFortyFiveDegrees) {
    // A body yawed by angle about y flying along +z: the wanted spin is 2θ
    // about the yaw axis; with a long frame the limit does not act.
    auto turn = [](float speed, float degrees) {
        RigidBody body;
        const float a = degrees * 3.1415927f / 180.0f;
        body.orientation[1] = std::sin(a * 0.5f);
        body.orientation[3] = std::cos(a * 0.5f);
        body.UpdateDerived();
        body.velocity = {0.0f, 0.0f, speed};
        AlignAirborneDrone(body, 100.0f);
        return Length(body.angularVelocity) / (2.0f * a);
    };
    EXPECT_NEAR(turn(20.0f, 30.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(turn(15.0f, 30.0f), 0.5f, 1e-3f);
    EXPECT_NEAR(turn(50.0f, 50.0f), 1.0f - 5.0f * 12.0f / 180.0f, 1e-3f);
    EXPECT_NEAR(turn(50.0f, 59.0f), 1.0f - 14.0f * 12.0f / 180.0f, 1e-3f);
    EXPECT_EQ(turn(50.0f, 61.0f), 0.0f);
    EXPECT_EQ(turn(10.0f, 30.0f), 0.0f);
    // The change is limited to π rad/s per second of frame time.
    RigidBody body;
    body.orientation[1] = std::sin(0.25f);
    body.orientation[3] = std::cos(0.25f);
    body.UpdateDerived();
    body.velocity = {0.0f, 0.0f, 30.0f};
    AlignAirborneDrone(body, 0.1f);
    EXPECT_NEAR(Length(body.angularVelocity), 0.31415927f, 1e-5f);
    // A body with contacts is left alone.
    RigidBody touching;
    touching.velocity = {0.0f, 0.0f, 30.0f};
    touching.angularVelocity = {1.0f, 0.0f, 0.0f};
    touching.contactPairCount = 1;
    AlignAirborneDrone(touching, 100.0f);
    EXPECT_EQ(touching.angularVelocity, (Vec3{1.0f, 0.0f, 0.0f}));
}

TEST(DroneAlignment, FallingStraightDownUsesTheBodysOwnSideAxis) {
    // Nose down (z axis along -y) with two different side axes: each is
    // already aligned with the target its own x axis gives, so its spin is
    // damped to zero; with world x as the side the second would be 90° off
    // and left alone.
    const float rows[2][9] = {{1, 0, 0, 0, 0, 1, 0, -1, 0}, {0, 0, -1, 1, 0, 0, 0, -1, 0}};
    for (const auto& m : rows) {
        RigidBody body;
        Mat3 rotation;
        std::memcpy(rotation.m, m, sizeof(m));
        MatrixToQuaternion(body.orientation, rotation.m);
        body.UpdateDerived();
        for (int k = 0; k < 9; ++k)
            ASSERT_NEAR(body.rotation.m[k], m[k], 1e-6f);
        body.velocity = {0.0f, -30.0f, 0.0f};
        body.angularVelocity = {0.2f, 0.0f, 0.1f};
        AlignAirborneDrone(body, 100.0f);
        EXPECT_NEAR(Length(body.angularVelocity), 0.0f, 1e-3f) << m[0];
    }
}

}  // namespace
}  // namespace bm
