#include "physics/level_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/collision_shape.h"
#include "physics/level_shape.h"
#include "physics/physics_world.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::LevelBuilder;
using test::LevelScene;

// Gathers for the body and runs the level test of its first shape; returns
// the contacts made.
int32_t CollideWithLevel(LevelScene& s, RigidBody& body, float radius) {
    PhysicsWorld& world = s.scene.world;
    world.ResetContacts();
    GatherLevelTriangles(*s.shape, body, radius);
    const WorldShape& level = s.levelBody.worldShapes[0];
    const WorldShape& own = body.worldShapes[0];
    if (own.shape->kind == ShapeKind::Sphere)
        SphereVsLevel(world, level, own);
    else
        HullVsLevel(world, level, own);
    return world.contactCount;
}

TEST(SphereVsLevel, RestingSphereTouchesAtTheFootOfItsCentre) {
    LevelScene s;
    s.level.AddQuad({-100, 0, -100}, {100, 0, 100});
    s.Finish();
    RigidBody* ball = s.scene.AddSphere({1.5f, 0.5f, -2.0f}, 0.5f);
    ASSERT_EQ(CollideWithLevel(s, *ball, 1.0f), 1);
    const Contact& c = s.scene.world.contacts[0];
    EXPECT_EQ(c.bodyA, ball);
    EXPECT_EQ(c.bodyB, nullptr);
    EXPECT_NEAR(c.depth, -0.005f, 1e-7f);
    EXPECT_NEAR(c.point.x, 1.5f, 1e-6f);
    EXPECT_NEAR(c.point.y, 0.0f, 1e-6f);
    EXPECT_NEAR(c.point.z, -2.0f, 1e-6f);
    EXPECT_EQ(c.normal, (Vec3{0, -1, 0}));
    EXPECT_EQ(c.featureCode >> 24, 0x62u);
}

TEST(SphereVsLevel, CentreBehindThePlaneGetsNothing) {
    LevelScene s;
    s.level.AddQuad({-100, 0, -100}, {100, 0, 100});
    s.Finish();
    for (const float y : {-0.1f, -0.45f, 0.0f, 0.506f}) {
        RigidBody* ball = s.scene.AddSphere({1.0f, y, 1.0f}, 0.5f);
        EXPECT_EQ(CollideWithLevel(s, *ball, 1.0f), 0) << y;
    }
}

TEST(SphereVsLevel, SharedEdgeGivesOneContact) {
    LevelScene s;
    s.level.AddQuad({-100, 0, -100}, {100, 0, 100});  // the diagonal runs through (0, 0, 0)
    s.Finish();
    RigidBody* ball = s.scene.AddSphere({0.0f, 0.4f, 0.0f}, 0.5f);
    ASSERT_EQ(s.shape->triangleRefCount, 0);
    ASSERT_EQ(CollideWithLevel(s, *ball, 1.0f), 1);
    EXPECT_GE(s.shape->triangleRefCount, 2);
    EXPECT_NEAR(s.scene.world.contacts[0].depth, -0.105f, 1e-6f);
}

TEST(SphereVsLevel, KerbPushesStraightUp) {
    LevelScene s;
    const int16_t kerb =
        s.level.AddMaterial(s.level.AddTexture(LevelBuilder::kSolidSurface, kTextureFlagKerb));
    // A 45 degree slope facing +x and up.
    s.level.AddTriangle({0, 0, -50}, {-50, 50, 0}, {0, 0, 50}, kerb);
    s.Finish();
    RigidBody* ball = s.scene.AddSphere({-2.0f, 2.3f, 0.0f}, 0.5f);
    ball->isCar = 1;
    ASSERT_EQ(CollideWithLevel(s, *ball, 1.0f), 1);
    EXPECT_EQ(s.scene.world.contacts[0].normal, (Vec3{0, -1, 0}));
    ball->isCar = 0;
    ASSERT_EQ(CollideWithLevel(s, *ball, 1.0f), 1);
    const Vec3 n = s.scene.world.contacts[0].normal;
    EXPECT_NEAR(n.x, -0.7071068f, 1e-5f);
    EXPECT_NEAR(n.y, -0.7071068f, 1e-5f);
}

TEST(SphereVsLevel, AtMostTwentyFourContacts) {
    LevelScene s;
    // A fan of narrow triangles all ending near one point: each gives its
    // own edge contact.
    for (int i = 0; i < 40; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 40.0f;
        const float b = 6.2831853f * static_cast<float>(i + 1) / 40.0f;
        s.level.AddTriangle({40 * std::cos(a), 0, 40 * std::sin(a)}, {0, -40, 0},
                            {40 * std::cos(b), 0, 40 * std::sin(b)});
    }
    s.Finish();
    RigidBody* ball = s.scene.AddSphere({0.0f, -2.0f, 0.0f}, 3.5f);
    EXPECT_EQ(CollideWithLevel(s, *ball, 4.0f), 24);
}

TEST(HullVsLevel, BoxAcrossCoplanarTrianglesGivesOnePatch) {
    LevelScene s;
    s.level.AddQuad({-100, 0, -100}, {100, 0, 100});
    s.Finish();
    RigidBody* box = s.scene.AddBox({0.0f, 0.49f, 0.0f}, {1.0f, 1.0f, 1.0f});
    const int32_t made = CollideWithLevel(s, *box, 2.0f);
    EXPECT_GE(s.shape->triangleRefCount, 2);
    // The two clipped halves share the points on the diagonal: one patch
    // with the four corners of the box's bottom.
    ASSERT_EQ(made, 4);
    for (int32_t i = 0; i < made; ++i) {
        const Contact& c = s.scene.world.contacts[i];
        EXPECT_NEAR(c.normal.y, -1.0f, 1e-6f);
        EXPECT_NEAR(c.point.y, 0.0f, 1e-6f);
        EXPECT_NEAR(c.depth, -0.01f, 1e-5f);  // 1 cm deep
        EXPECT_EQ(c.featureCode >> 24, 0x65u);
        EXPECT_EQ(c.bodyB, nullptr);
    }
}

TEST(HullVsLevel, TiltedBoxPatchDepth) {
    LevelScene s;
    s.level.AddQuad({-100, 0, -100}, {100, 0, 100});
    s.Finish();
    // Tilted 0.2 rad about z: the ground cuts off the region of one edge.
    float q[4];
    QuaternionFromRotationVector({0.0f, 0.0f, 0.2f}, q);
    RigidBody* box = s.scene.AddBox({0.0f, 0.55f, 0.0f}, {1.0f, 1.0f, 1.0f}, 100.0f, q);
    const int32_t made = CollideWithLevel(s, *box, 2.0f);
    ASSERT_GT(made, 0);
    // The points lie on the ground, all equally high along the patch normal:
    // all as deep as the edge lies below the ground, measured across the
    // nearer face.
    const float below = 0.5f * (std::cos(0.2f) + std::sin(0.2f)) - 0.55f;
    for (int32_t i = 0; i < made; ++i) {
        const Contact& c = s.scene.world.contacts[i];
        EXPECT_NEAR(c.normal.y, -1.0f, 1e-5f);
        EXPECT_NEAR(c.point.y, 0.0f, 1e-5f);
        EXPECT_NEAR(c.depth, -below / std::cos(0.2f), 1e-4f);
    }
}

// A patch whose points are not equally high along its normal: the highest
// has depth -b, lower ones are shallower by their height difference.
TEST(HullVsLevel, LowerPatchPointsAreShallower) {
    LevelScene s;
    // Two slopes meeting in a ridge 20 cm high along z through x = 12.8 m, in
    // the middle of one collision cell (so that no triangle comes twice).
    s.level.AddTriangle({28, 0, 28}, {28, 0, 228}, {128, 2, 228});
    s.level.AddTriangle({28, 0, 28}, {128, 2, 228}, {128, 2, 28});
    s.level.AddTriangle({128, 2, 28}, {128, 2, 228}, {228, 0, 228});
    s.level.AddTriangle({128, 2, 28}, {228, 0, 228}, {228, 0, 28});
    s.Finish();
    RigidBody* box = s.scene.AddBox({12.8f, 0.65f, 12.8f}, {2.0f, 1.0f, 2.0f});
    const int32_t made = CollideWithLevel(s, *box, 3.0f);
    ASSERT_GT(made, 2);
    const Contact* deepest = &s.scene.world.contacts[0];
    for (int32_t i = 0; i < made; ++i) {
        if (s.scene.world.contacts[i].depth < deepest->depth) deepest = &s.scene.world.contacts[i];
    }
    // One patch, its normal the mean of both slopes: straight down.
    const Vec3 n = -deepest->normal;
    EXPECT_NEAR(n.y, 1.0f, 1e-6f);
    for (int32_t i = 0; i < made; ++i) {
        const Contact& c = s.scene.world.contacts[i];
        EXPECT_EQ(c.normal, deepest->normal);
        EXPECT_NEAR(c.depth - deepest->depth, Dot(deepest->point - c.point, n), 1e-5f);
    }
    // The ridge, 5 cm above the box bottom, is the deepest; the feet of the
    // slopes under the box edges are 2 cm shallower.
    EXPECT_NEAR(deepest->point.y, 0.2f, 1e-5f);
    EXPECT_NEAR(deepest->depth, -0.05f, 1e-5f);
}

TEST(HullVsLevel, SunkBoxGetsNoContact) {
    // The missing continuous collision: a box whose centre went below the
    // ground is not pushed back up by it.
    LevelScene s;
    s.level.AddQuad({-100, 0, -100}, {100, 0, 100});
    s.Finish();
    RigidBody* box = s.scene.AddBox({0.0f, -0.2f, 0.0f}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(CollideWithLevel(s, *box, 2.0f), 0);
    RigidBody* justAbove = s.scene.AddBox({2.0f, 0.2f, 0.0f}, {1.0f, 1.0f, 1.0f});
    EXPECT_GT(CollideWithLevel(s, *justAbove, 2.0f), 0);
}

TEST(HullVsLevel, TriangleTouchesHull) {
    LevelScene s;
    s.Finish();
    RigidBody* box = s.scene.AddBox({0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    const WorldShape& hull = box->worldShapes[0];
    struct Case {
        float y;  // game units
        float size;
        bool touches;
    };
    const Case cases[] = {{0.0f, 100.0f, true}, {9.0f, 100.0f, true}, {11.0f, 100.0f, false},
                          {-9.0f, 3.0f, true},  {0.0f, 0.5f, true},   {-12.0f, 100.0f, false}};
    for (const Case& c : cases) {
        const float v[30] = {-c.size, c.y, -c.size, 0, 0, 0,      0,   0, 0, 0, -c.size, c.y, c.size, 0, 0,
                             0,       0,   0,       0, 0, c.size, c.y, 0, 0, 0, 0,       0,   0,      0, 0};
        const uint16_t indices[3] = {0, 1, 2};
        EXPECT_EQ(TriangleTouchesHull(hull, indices, v), c.touches) << c.y << " " << c.size;
    }
}

// In a stepped world: a sphere dropped on the level comes to rest on it, and
// one thrown at a wall of the level stays in front of it.
TEST(LevelWorld, SphereRestsOnTheLevelAndWallsHoldIt) {
    LevelScene s;
    s.level.AddQuad({-1000, 0, -1000}, {1000, 0, 1000});
    // A wall at x = 5 m facing -x.
    s.level.AddTriangle({50, -10, -1000}, {50, -10, 1000}, {50, 100, 0});
    s.Finish();
    RigidBody* ball = s.scene.AddSphere({0.0f, 3.0f, 0.0f}, 0.5f);
    ball->velocity = {8.0f, 0.0f, 0.0f};
    for (int i = 0; i < 600; ++i) {
        s.scene.world.Step(1.0f / 60.0f);
        ASSERT_LT(ball->position.x, 4.6f) << i;
    }
    EXPECT_NEAR(ball->position.y, 0.5f, 0.02f);
    EXPECT_EQ(s.levelBody.nodeIndex, 0);
}

}  // namespace
}  // namespace bm
