#include "physics/level_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>

#include "physics/collision_shape.h"
#include "physics/level_shape.h"
#include "physics/level_tables.h"
#include "physics/physics_world.h"
#include "physics/world_queries.h"
#include "tests/support/level_builder.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::LevelBuilder;

TEST(RayIntersectsTriangle, OneSidedAgainstTheWindingNormal) {
    // Winding normal (b - a) × (c - a) = (0, 1, 0): the front faces up.
    const Vec3 a{0, 0, 0}, b{0, 0, 2}, c{2, 0, 0};
    struct Case {
        Vec3 origin;
        Vec3 direction;
        bool hit;
        float t;
    };
    const Case cases[] = {
        {{0.5f, 3, 0.5f}, {0, -1, 0}, true, 3.0f},    {{0.5f, -3, 0.5f}, {0, 1, 0}, false, 0},
        {{0.5f, 3, 0.5f}, {0, 1, 0}, false, 0},       {{1.5f, 3, 1.5f}, {0, -1, 0}, false, 0},
        {{0.5f, 3, 0.5f}, {1, 0, 0}, false, 0},       {{0.0f, 1, 0.0f}, {0, -1, 0}, true, 1.0f},
        {{-1.0f, 1, 0.5f}, {1, -0.5f, 0}, true, 2.0f}};
    for (const Case& k : cases) {
        float t = -1.0f;
        EXPECT_EQ(RayIntersectsTriangle(k.origin, k.direction, a, b, c, t), k.hit);
        if (k.hit) {
            EXPECT_FLOAT_EQ(t, k.t);
        }
    }
}

TEST(SegmentIntersectsBox, EntryAlongTheWholeRay) {
    const Vec3 lo{-1, -1, -1}, hi{1, 1, 1};
    struct Case {
        Vec3 origin;
        Vec3 direction;
        bool hit;
        float t;
    };
    const Case cases[] = {{{-5, 0, 0}, {1, 0, 0}, true, 4.0f},    {{0, 0, 0}, {1, 0, 0}, true, 0.0f},
                          {{-5, 0.5f, 0}, {1, 0, 0}, true, 4.0f}, {{-5, 2, 0}, {1, 0, 0}, false, 0},
                          {{5, 0, 0}, {1, 0, 0}, false, 0},       {{-500, 0, 0}, {1, 0, 0}, true, 499.0f},
                          {{-5, -5, 0}, {1, 1, 0}, true, 4.0f},   {{-5, 1, 0}, {1, 0, 0}, true, 4.0f}};
    for (const Case& k : cases) {
        float t = -1.0f;
        EXPECT_EQ(SegmentIntersectsBox(k.origin, k.direction, lo, hi, t), k.hit)
            << k.origin.x << " " << k.origin.y;
        if (k.hit) {
            EXPECT_FLOAT_EQ(t, k.t);
        }
    }
}

class QueryTest : public ::testing::Test {
protected:
    QueryTest() : builder(2, 2) {}
    void Finish() { ASSERT_TRUE(level.Assign(builder.Build())); }
    LevelBuilder builder;
    LevelGeometry level;
};

TEST_F(QueryTest, RoadBlocksSweepsFromBelowButNotRays) {
    builder.AddQuad({-200, 50, -200}, {200, 50, 200});  // a road 5 m up
    Finish();
    float distance = 10.0f;
    EXPECT_FALSE(RayCastLevel(level, {1, 2, 1.5f}, {0, 1, 0}, distance));
    EXPECT_EQ(distance, 10.0f);
    EXPECT_TRUE(RayCastLevel(level, {1, 8, 1.5f}, {0, -1, 0}, distance));
    EXPECT_FLOAT_EQ(distance, 3.0f);
    distance = 10.0f;
    EXPECT_TRUE(SweepSphereAgainstLevel(level, {1, 2, 1.5f}, 0.5f, {0, 1, 0}, distance));
    EXPECT_NEAR(distance, 2.5f, 1e-5f);
    distance = 10.0f;
    EXPECT_TRUE(SweepSphereAgainstLevel(level, {1, 8, 1.5f}, 0.5f, {0, -1, 0}, distance));
    EXPECT_NEAR(distance, 2.5f, 1e-5f);
    // Touching at the start: 0.
    distance = 10.0f;
    EXPECT_TRUE(SweepSphereAgainstLevel(level, {1, 5.3f, 1.5f}, 0.5f, {1, 0, 0}, distance));
    EXPECT_EQ(distance, 0.0f);
    // Too short to reach.
    distance = 2.0f;
    EXPECT_FALSE(SweepSphereAgainstLevel(level, {1, 2, 1.5f}, 0.5f, {0, 1, 0}, distance));
    EXPECT_EQ(distance, 2.0f);
}

TEST_F(QueryTest, SweepsHitEdgesAndCorners) {
    builder.AddTriangle({0, 0, 0}, {0, 0, 100}, {100, 0, 0});
    Finish();
    struct Case {
        Vec3 centre;
        Vec3 direction;
        float expected;  // -1: no hit
    };
    const float r = 0.5f;
    const Case cases[] = {
        {{-2.0f, 0.0f, 5.0f}, {1, 0, 0}, 1.5f},  // towards edge AB side-on
        {{-2.0f, 0.0f, -2.0f},
         {0.7071068f, 0, 0.7071068f},
         2.0f * 1.4142135f - 0.5f},                      // towards the corner A
        {{5.0f, 3.0f, 2.0f}, {0, -1, 0}, 2.5f},          // onto the face
        {{-2.0f, 3.0f, 5.0f}, {0, -1, 0}, -1.0f},        // passes beside it
        {{-0.3f, 3.0f, 5.0f}, {0, -1, 0}, 3.0f - 0.4f},  // grazes the edge: 3 − √(0.25 − 0.09)
    };
    for (const Case& c : cases) {
        float t = 10.0f;
        const bool hit = SweepSphereAgainstTriangle(c.centre, r, c.direction, {0, 0, 0}, {0, 0, 10},
                                                    {10, 0, 0}, {0, 1, 0}, t);
        EXPECT_EQ(hit, c.expected >= 0.0f) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
        if (c.expected >= 0.0f) {
            EXPECT_NEAR(t, c.expected, 1e-4f);
        }
        float levelDistance = 10.0f;
        EXPECT_EQ(SweepSphereAgainstLevel(level, c.centre, r, c.direction, levelDistance),
                  c.expected >= 0.0f);
    }
    // Degenerate normals never block.
    float t = 10.0f;
    EXPECT_FALSE(SweepSphereAgainstTriangle({5, 3, 2}, r, {0, -1, 0}, {0, 0, 0}, {0, 0, 10}, {10, 0, 0},
                                            {0, 0.5f, 0}, t));
}

TEST_F(QueryTest, VerticalRayAndTheHeightBand) {
    builder.AddQuad({-200, 0, -200}, {200, 0, 200});
    // A slanted wall in the next cell along +x (x from 25.6 m), 2 to 6 m up.
    builder.AddTriangle({300, 20, -100}, {300, 20, 100}, {260, 60, 0});
    Finish();
    float distance = 100.0f;
    EXPECT_TRUE(RayCastLevel(level, {3, 4, 2}, {0, -1, 0}, distance));
    EXPECT_FLOAT_EQ(distance, 4.0f);
    const Vec3 direction = Vec3{1.0f, 0.05f, 0.0f} * (1.0f / Length(Vec3{1.0f, 0.05f, 0.0f}));
    distance = 100.0f;
    EXPECT_TRUE(RayCastLevel(level, {20, 3, 0}, direction, distance));
    // With a top of the level below the ray's start, the ray pointing up is
    // not followed beyond its start cell.
    LevelTables lowered = builder.tables;
    lowered.LevelMaxHeight = 10.0f;
    LevelGeometry low;
    ASSERT_TRUE(low.Assign(lowered));
    distance = 100.0f;
    EXPECT_FALSE(RayCastLevel(low, {20, 3, 0}, direction, distance));
}

TEST_F(QueryTest, ProbeGetsOutOfTheFloor) {
    builder.AddQuad({-200, 0, -200}, {200, 0, 200});
    builder.AddTriangle({30, -10, -100}, {30, -10, 100}, {30, 100, 0});  // a wall at x = 3 m facing -x
    Finish();
    float distance = 5.0f;
    EXPECT_TRUE(SweepProbeAgainstLevel(level, {1, 0.1f, 1}, {0, 1, 0}, distance));
    EXPECT_NEAR(distance, 0.3f, 1e-5f);
    // A free probe is not moved, even with the wall ahead.
    distance = 5.0f;
    EXPECT_FALSE(SweepProbeAgainstLevel(level, {1, 2, 0}, {1, 0, 0}, distance));
    EXPECT_EQ(distance, 5.0f);
    // Never beyond the distance: still inside at its end.
    distance = 0.2f;
    EXPECT_TRUE(SweepProbeAgainstLevel(level, {1, 0.1f, 1}, {0, 1, 0}, distance));
    EXPECT_NEAR(distance, 0.2f, 1e-5f);
    // Inside the floor and the wall at once: out of both.
    distance = 5.0f;
    EXPECT_TRUE(SweepProbeAgainstLevel(level, {2.8f, 0.1f, 0}, {-0.7071068f, 0.7071068f, 0}, distance));
    EXPECT_NEAR(distance, 0.3f * 1.4142135f, 1e-4f);
}

TEST_F(QueryTest, ObjectRaysByShapesAndTheirBoxes) {
    SphereShape sphere;
    FinishShapeList(&sphere);
    ConvexShape box;
    box.SetBox({2, 2, 2});
    FinishShapeList(&box);
    builder.SetModelShapes(0, &sphere);
    builder.SetModelShapes(1, &box);
    builder.SetPropModel(1, {-10, -10, -10}, {10, 10, 10}, 17.3f);
    const int32_t ball = builder.AddObject(PlacementList::Scene, builder.AddObjectDef(0), {100, 10, 0},
                                           {9, 0, -1}, {11, 2, 1});
    const int32_t crate =
        builder.AddObjectAt(PlacementList::Dynamic, builder.AddObjectDef(1, 0, 2), {200, 10, 0}, 1.0f);
    const int32_t post =
        builder.AddObjectAt(PlacementList::Track, builder.AddObjectDef(1), {50, 10, 50}, 1.0f);
    Finish();
    struct Case {
        Vec3 origin;
        Vec3 direction;
        float distance;
        int32_t list;  // -1 none
        int32_t handle;
        float t;
    };
    const Case cases[] = {
        {{0, 1, 0}, {1, 0, 0}, 100.0f, 0, ball, 9.0f},
        {{0, 1, 0}, {1, 0, 0}, 9.0f, -1, 0, 0},  // the box entered at the best distance; the shape not nearer
        {{0, 1, 0}, {1, 0, 0}, 9.001f, 0, ball, 9.0f},
        {{15, 1, 0}, {1, 0, 0}, 100.0f, 2, crate, 4.0f},  // kickable objects count too
        {{5, 1, 10}, {0, 0, -1}, 100.0f, 1, post, 4.0f},
        {{20, 1, 0}, {0, 1, 0}, 100.0f, 2, crate, 0.0f},  // inside the hull
        {{0, 1, 8}, {1, 0, 0}, 100.0f, -1, 0, 0},
    };
    for (const Case& c : cases) {
        float distance = c.distance;
        int32_t list = -9, index = -9;
        const bool hit = RayCastObjects(level, c.origin, c.direction, distance, list, index);
        ASSERT_EQ(hit, c.list >= 0) << c.origin.x << " " << c.origin.z << " " << c.distance;
        if (!hit) {
            EXPECT_EQ(list, -9);
            EXPECT_EQ(distance, c.distance);
            continue;
        }
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(index, builder.ObjectIndex(c.handle));
        EXPECT_NEAR(distance, c.t, 1e-5f);
    }
    // Gone objects are not hit: the ray goes on to the crate.
    builder.sceneObjects[0].gone = 1;
    float distance = 100.0f;
    int32_t list, index;
    ASSERT_TRUE(RayCastObjects(level, {0, 1, 0}, {1, 0, 0}, distance, list, index));
    EXPECT_EQ(list, 2);
    EXPECT_NEAR(distance, 19.0f, 1e-5f);
}

// Rays from outside the grid start where they enter it; the sanitizers watch
// that nothing outside the tables is read.
TEST_F(QueryTest, RaysFromOutsideTheGrid) {
    builder.AddQuad({-1024, 0, -1024}, {1024, 0, 1024});
    SphereShape sphere;
    sphere.radius = 2.0f;
    FinishShapeList(&sphere);
    builder.SetModelShapes(0, &sphere);
    // In the middle of chunk (1, 1): objects are listed in their own chunk only.
    const Vec3 target{51.2f, 1.0f, 51.2f};
    builder.AddObjectAt(PlacementList::Scene, builder.AddObjectDef(0), target * 10.0f, 2.0f);
    Finish();
    for (int k = 0; k < 8; ++k) {
        const float angle = 0.7853982f * static_cast<float>(k);
        const Vec3 towards{-std::cos(angle), 0.0f, -std::sin(angle)};
        const Vec3 origin = target - towards * 300.0f + Vec3{0.0f, 15.0f, 0.0f};
        // Downwards into the floor 10 m short of the target.
        const Vec3 aim = towards * 290.0f - Vec3{0.0f, 16.0f, 0.0f};
        const Vec3 d = aim * (1.0f / Length(aim));
        float distance = 1000.0f;
        EXPECT_TRUE(RayCastLevel(level, origin, d, distance)) << k;
        EXPECT_NEAR(distance, Length(aim), 0.01f) << k;
        // Level with the sphere.
        const Vec3 flat = target - towards * 300.0f;
        distance = 1000.0f;
        int32_t list, index;
        EXPECT_TRUE(RayCastObjects(level, flat, towards, distance, list, index)) << k;
        EXPECT_NEAR(distance, 298.0f, 0.01f) << k;
        // Away from the grid, or beside it: nothing.
        distance = 1000.0f;
        EXPECT_FALSE(RayCastLevel(level, origin, -d, distance)) << k;
        EXPECT_FALSE(RayCastObjects(level, flat, -towards, distance, list, index)) << k;
        const Vec3 beside = flat + Vec3{towards.z, 0.0f, -towards.x} * 250.0f;
        EXPECT_FALSE(RayCastLevel(level, beside, towards, distance)) << k;
        EXPECT_FALSE(RayCastObjects(level, beside, towards, distance, list, index)) << k;
    }
    // A vertical ray outside the grid, and positions that are no numbers or huge.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vec3& origin : {Vec3{200, 5, 0}, Vec3{nan, 5, 0}, Vec3{1e30f, 5, 0}, Vec3{-inf, 5, 0}}) {
        float distance = 1000.0f;
        int32_t list, index;
        EXPECT_FALSE(RayCastLevel(level, origin, {0, -1, 0}, distance));
        EXPECT_FALSE(RayCastObjects(level, origin, {0, -1, 0}, distance, list, index));
        EXPECT_FALSE(SweepSphereAgainstLevel(level, origin, 1.0f, {0, -1, 0}, distance));
        EXPECT_FALSE(SweepProbeAgainstLevel(level, origin, {0, -1, 0}, distance));
        EXPECT_FALSE(PointTouchesLevel(level, origin * 10.0f));
    }
    float distance = 1000.0f;
    EXPECT_FALSE(RayCastLevel(level, {1e30f, 5, 0}, {-1, -0.01f, 0}, distance));
    EXPECT_TRUE(RayCastLevel(level, {5, 5, 0}, {nan, -1, 0}, distance) == false);
}

// The grids only skip work: on a hilly heightfield, rays, sweeps and the
// gathering find exactly what a loop over every triangle finds.
TEST_F(QueryTest, GridsAgreeWithEveryTriangle) {
    auto height = [](float x, float z) { return 60.0f * std::sin(x / 170.0f) * std::cos(z / 230.0f); };
    builder.AddHeightfield(-1000.0f, -1000.0f, 50.0f, 40, 40, height);
    Finish();
    std::vector<std::array<Vec3, 3>> all;
    std::vector<Vec3> normals;
    // Every triangle in metres, from the tables as built.
    for (size_t c = 0; c < builder.chunks.size(); ++c) {
        const LevelChunk& chunk = builder.chunks[c];
        const int32_t end = c + 1 < builder.chunks.size() ? builder.chunks[c + 1].firstTriangle
                                                          : static_cast<int32_t>(builder.normals.size());
        const float* vertices = builder.tables.LevelVertexArrays[chunk.vertexArray].vertices;
        for (int32_t t = chunk.firstTriangle; t < end; ++t) {
            const uint16_t* i = &builder.triangles[3 * static_cast<size_t>(t)];
            all.push_back({LevelVertex(vertices, i[0]) * 0.1f, LevelVertex(vertices, i[1]) * 0.1f,
                           LevelVertex(vertices, i[2]) * 0.1f});
            normals.push_back(builder.normals[static_cast<size_t>(t)]);
        }
    }
    ASSERT_EQ(all.size(), 3200u);
    std::mt19937 rng(3);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(rng() % 100000u) / 100000.0f;
    };
    LevelShape shape;
    shape.level = &level;
    for (int k = 0; k < 400; ++k) {
        const Vec3 origin{uniform(-140.0f, 140.0f), uniform(-8.0f, 20.0f), uniform(-140.0f, 140.0f)};
        Vec3 d{uniform(-1.0f, 1.0f), uniform(-1.0f, 0.5f), uniform(-1.0f, 1.0f)};
        d = d * (1.0f / Length(d));
        float best = 80.0f;
        for (const auto& t : all) {
            float hit;
            if (RayIntersectsTriangle(origin, d, t[0], t[1], t[2], hit) && hit < best) best = hit;
        }
        float distance = 80.0f;
        RayCastLevel(level, origin, d, distance);
        EXPECT_EQ(distance, best) << k;

        const float r = uniform(0.2f, 2.0f);
        const float reach = uniform(1.0f, 30.0f);
        float swept = reach;
        for (size_t i = 0; i < all.size(); ++i) {
            float t = swept;
            if (SweepSphereAgainstTriangle(origin, r, d, all[i][0], all[i][1], all[i][2], normals[i], t))
                swept = t;
        }
        distance = reach;
        SweepSphereAgainstLevel(level, origin, r, d, distance);
        EXPECT_NEAR(distance, swept, 1e-6f) << k;

        RigidBody body;
        body.position = origin;
        const float radius = uniform(0.5f, 6.0f);
        GatherLevelTriangles(shape, body, radius);
        std::set<const uint16_t*> gathered;
        for (int32_t i = 0; i < shape.triangleRefCount; ++i)
            gathered.insert(shape.triangleRefs[i].indices);
        size_t touching = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const Vec3 v[3] = {all[i][0] - origin, all[i][1] - origin, all[i][2] - origin};
            const float dist = Dot(normals[i], v[0]);
            if (std::fabs(dist) <= radius && FootTouchesTriangle(v, normals[i], dist, radius, 0.00001f))
                ++touching;
        }
        ASSERT_LT(shape.triangleRefCount, kMaxLevelTriangleRefs);
        EXPECT_EQ(gathered.size(), touching) << k;
    }
}

// --- Segment, line-of-sight and box queries ----------------------------------

TEST(TraceSegment, NearestHitOfLevelObjectsAndBodies) {
    test::LevelScene s;
    s.level.AddQuad({-1000, 0, -1000}, {1000, 0, 1000});
    s.level.AddQuad({-1000, 5, 500}, {1000, 5, 600}, LevelBuilder::kWaterMaterial);  // water, 0.5 m up
    ConvexShape house;
    house.SetBox({4, 6, 4});
    FinishShapeList(&house);
    s.level.SetModelShapes(0, &house);
    const int32_t houseHandle =
        s.level.AddObjectAt(PlacementList::Scene, s.level.AddObjectDef(0), {200, 30, 0}, 3.0f);
    s.Finish();
    PhysicsWorld& world = s.scene.world;
    RigidBody* car = s.scene.AddBox({0, 1, 0}, {2, 1.5f, 4});
    car->kind = 1;
    car->ownerIndex = 0;
    RigidBody* traffic = s.scene.AddBox({30, 1, 0}, {2, 1.5f, 4});
    traffic->kind = 2;
    traffic->ownerIndex = 3;
    RigidBody* prop = s.scene.AddSphere({-10, 1, 0}, 0.5f);
    prop->kind = 4;
    prop->ownerIndex = 11;
    RigidBody* other = s.scene.AddSphere({0, 1, -10}, 0.5f);
    other->kind = 3;
    other->ownerIndex = 5;
    world.Step(0.0f);

    struct Case {
        Vec3 origin;
        Vec3 direction;
        int32_t excluded;
        bool hit;
        int32_t kind;
        int32_t index;
        float distance;
    };
    const Case cases[] = {
        {{0, 1, 0}, {1, 0, 0}, 0, true, kTraceSceneObject, -1, 18.0f},  // the shooter's own body left out
        {{0, 1, 0}, {1, 0, 0}, -1, true, kTraceCar, 0, 0.0f},           // or not
        {{25, 1, 0}, {1, 0, 0}, 0, true, kTraceTrafficCar, 3, 4.0f},
        {{0, 1, 0}, {-1, 0, 0}, 0, true, kTraceLooseProp, 11, 9.5f},
        {{0, 1, 0}, {0, 0, -1}, 0, true, kTraceLevel, 0, 9.5f},   // a body of another kind
        {{0, 3, 0}, {0, -1, 0}, 0, true, kTraceLevel, 0, 3.0f},   // through the car's own box onto the floor
        {{0, 3, 55}, {0, -1, 0}, 0, true, kTraceLevel, 0, 3.0f},  // through the water
        {{0, 5, 0}, {0, 1, 0}, 0, false, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        float distance = 100.0f;
        int32_t kind = -7, index = -7;
        const bool hit = TraceSegmentAgainstWorld(world, s.geometry, c.origin, c.direction, distance, kind,
                                                  index, c.excluded);
        ASSERT_EQ(hit, c.hit) << c.origin.x << " " << c.origin.z;
        if (!hit) {
            EXPECT_EQ(distance, 100.0f);
            EXPECT_EQ(kind, -7);
            EXPECT_EQ(index, -7);
            continue;
        }
        EXPECT_EQ(kind, c.kind) << c.origin.x << " " << c.direction.x;
        EXPECT_EQ(index, c.index < 0 ? s.level.ObjectIndex(houseHandle) : c.index);
        EXPECT_NEAR(distance, c.distance, 1e-4f);
    }
    // The house 20 m away hides the traffic car behind it.
    traffic->position = {26, 1, 0};
    world.Step(0.0f);
    float distance = 100.0f;
    int32_t kind, index;
    ASSERT_TRUE(TraceSegmentAgainstWorld(world, s.geometry, {0, 1, 0}, {1, 0, 0}, distance, kind, index, 0));
    EXPECT_EQ(kind, kTraceSceneObject);
    EXPECT_NEAR(distance, 18.0f, 1e-4f);
}

TEST(LocatePointInBox, WhereARayEntersAnOrientedBox) {
    const Vec3 axes[3] = {{2, 0, 0}, {0, 1, 0}, {0.5f, 0, 1}};  // not unit, not orthogonal
    struct Case {
        Vec3 origin;
        Vec3 direction;
        bool hit;
        Vec3 point;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, true, {0, 0, 0}},  // inside: the origin itself
        {{-5, 0, 0}, {1, 0, 0}, true, {-2, 0, 0}},
        {{0, 5, 0}, {0, -1, 0}, true, {0, 1, 0}},
        {{0, 5, 0}, {0, 1, 0}, false, {}},  // the box lies behind
        {{0, 5, 0}, {1, 0, 0}, false, {}},  // parallel to a slab it is not in
        {{-5, 0.5f, 0}, {1, 0, 0}, true, {-2, 0.5f, 0}},
        // Box coordinates are projections on the axes: with the slanted third
        // axis the far side along z lies at -1.25.
        {{0, 0, -5}, {0, 0, 1}, true, {0, 0, -1.25f}},
    };
    for (const Case& c : cases) {
        Vec3 point{-99, -99, -99};
        EXPECT_EQ(LocatePointInBox({0, 0, 0}, axes, c.origin, c.direction, point), c.hit)
            << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        if (c.hit) {
            EXPECT_NEAR(point.x, c.point.x, 1e-5f);
            EXPECT_NEAR(point.y, c.point.y, 1e-5f);
            EXPECT_NEAR(point.z, c.point.z, 1e-5f);
        }
    }
}

TEST_F(QueryTest, PointsNearTheLevelAndLinesOfSight) {
    builder.AddQuad({-500, 0, -500}, {500, 0, 500});
    builder.AddQuad({600, 0, -500}, {900, 0, 500}, LevelBuilder::kWaterMaterial);
    Finish();
    struct Case {
        Vec3 point;  // game units
        bool touches;
    };
    const Case cases[] = {{{0, 10, 0}, true},   {{0, 10.01f, 0}, false}, {{0, -9, 5}, true},
                          {{509, 0, 0}, true},  {{511, 0, 0}, false},    {{700, 5, 0}, true},
                          {{3000, 0, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PointTouchesLevel(level, c.point), c.touches) << c.point.x << " " << c.point.y;

    Vec3 out;
    // Down onto the floor: the walk stops at the last point more than 10 above it.
    const Vec3 end = HasLineOfSight(level, {30, 55, 40}, {30, -45, 40}, out);
    EXPECT_EQ(end, out);
    EXPECT_NEAR(out.y, 15.0f, 1e-4f);
    EXPECT_NEAR(out.x, 30.0f, 1e-4f);
    // Along the floor, 20 units up: no step comes near; the walk steps on
    // while more than 10 units remain and never reaches the end.
    HasLineOfSight(level, {0, 20, 0}, {95, 20, 0}, out);
    EXPECT_NEAR(out.x, 90.0f, 1e-4f);
    // To itself, or less than 10 units away: the start.
    for (const Vec3& to : {Vec3{0, 30, 0}, Vec3{5, 30, 5}}) {
        HasLineOfSight(level, {0, 30, 0}, to, out);
        EXPECT_EQ(out, (Vec3{0, 30, 0}));
    }
    // The first step already touches: the start.
    HasLineOfSight(level, {0, 15, 0}, {0, -100, 0}, out);
    EXPECT_EQ(out, (Vec3{0, 15, 0}));
    // Endless walks end.
    HasLineOfSight(level, {0, 1e9f, 0}, {0, 1e30f, 0}, out);
    HasLineOfSight(level, {0, 20, 0}, {std::numeric_limits<float>::infinity(), 20, 0}, out);
}

}  // namespace
}  // namespace bm
