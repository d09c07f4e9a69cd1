/*
 * Checks what is collected from the level around a body before contacts are made: triangles
 * through GatherLevelTriangles(), bodies standing in for placed objects and kick candidates
 * through GatherLevelProxies(), with the explosion, ray and triangle helpers beside them. A
 * typical test fills the level builder, finishes it, places a body, gathers, and reads the results
 * from the shared level shape and candidate table. The level goes on reading the builder's arrays,
 * so a placement can still be changed after that. Level data is in game units, ten to the metre;
 * bodies and gathering radii are in metres.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "camera/render_view.h"
#include "physics/collision_shape.h"
#include "physics/kick_views.h"
#include "physics/kickables.h"
#include "physics/level_queries.h"
#include "physics/level_shape.h"
#include "physics/level_tables.h"
#include "physics/rigid_body.h"
#include "tests/support/level_builder.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::LevelBuilder;

// A level shape over a level built in memory, and bodies to gather for.
class GatherTest : public ::testing::Test {
protected:
    // The shapes get their dimensions first and are then finished as lists; bodies and models
    // share them by pointer.
    GatherTest()
        : builder(8, 8),
          shape(std::make_unique<LevelShape>()),
          kicks(std::make_unique<KickCandidateTable>()) {
        sphere.radius = 0.5f;
        FinishShapeList(&sphere);
        box.SetBox({2.0f, 2.0f, 2.0f});
        FinishShapeList(&box);
    }

    // Runs after a test has added its geometry and placements. It builds the level and gives the
    // gathering both the level and the table that takes its kick candidates.
    void Finish() {
        ASSERT_TRUE(level.Assign(builder.Build()));
        shape->level = &level;
        shape->kickCandidates = kicks.get();
    }

    // A body of the given kind with one shape at a position (metres).
    RigidBody& Body(int32_t kind, const CollisionShape& shapes, const Vec3& position, float mass = 100.0f) {
        // Separate allocations keep earlier references valid when a test adds more bodies.
        bodies.push_back(std::make_unique<RigidBody>());
        RigidBody& body = *bodies.back();
        body.kind = kind;
        body.shapes = &shapes;
        body.position = position;
        body.mass = mass;
        // A step of zero length moves nothing; it comes last so that the state derived from the
        // fields above matches them.
        body.Integrate(0.0f);
        return body;
    }

    std::vector<int32_t> GatheredTriangles() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < shape->triangleRefCount; ++i)
            out.push_back(
                static_cast<int32_t>((shape->triangleRefs[i].indices - builder.triangles.data()) / 3));
        return out;
    }

    LevelBuilder builder;
    LevelGeometry level;
    std::unique_ptr<LevelShape> shape;
    std::unique_ptr<KickCandidateTable> kicks;
    SphereShape sphere;
    ConvexShape box;
    std::vector<std::unique_ptr<RigidBody>> bodies;
    // The race views of the kick zones: one view at the origin looking
    // along +z.
    RenderView views[kRaceViewCount];
    // Has to be declared after views: members are initialised in order of declaration, and this
    // initialiser uses them.
    KickViews kickViews = RaceKickViews(views, 1);
};

// The gathering does not remove duplicates. At x = 25.6 m the sphere straddles the cell boundary
// at 256 units, and the triangle is listed on both sides, so it comes twice with the same index
// pointer. Users of the list have to cope with repeats.
TEST_F(GatherTest, TriangleListedInTwoVisitedCellsIsGatheredTwice) {
    builder.AddTriangle({0, 0, 0}, {0, 0, 512}, {512, 0, 0});
    Finish();
    RigidBody& body = Body(2, sphere, {25.6f, 0.3f, 5.0f});
    GatherLevelTriangles(*shape, body, 1.0f);
    ASSERT_EQ(shape->triangleRefCount, 2);
    EXPECT_EQ(shape->triangleRefs[0].indices, shape->triangleRefs[1].indices);
    EXPECT_EQ(shape->triangleRefs[0].normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(shape->triangleRefs[0].surfaceId, 0u);
    // Half a metre further the sphere reaches only one cell.
    RigidBody& inOne = Body(2, sphere, {20.0f, 0.3f, 5.0f});
    // At x = 20 m the sphere spans 19 to 21 m, inside one cell, and the same triangle comes once.
    GatherLevelTriangles(*shape, inOne, 1.0f);
    EXPECT_EQ(shape->triangleRefCount, 1);
}

// The nearest point of the triangle decides, not the distance to its plane: (-0.75, 0, -1) lies in
// the plane, yet 1.25 m from corner A. The radii of 0.5 and 1.25 are exact in binary, so these
// rows really test equality.
TEST_F(GatherTest, SphereTouchesTriangleAtTheEdgeDistance) {
    // Triangle in the plane y = 0: A (0, 0, 0), B (0, 0, 1), C (1, 0, 0).
    struct Case {
        Vec3 centre;
        float radius;
        bool touches;
    };
    const Case cases[] = {
        {{0.25f, 0.5f, 0.25f}, 0.5f, true},  // above the inside, at the radius
        {{0.25f, 0.5f, 0.25f}, 0.4999f, false},
        {{0.25f, -0.4f, 0.25f}, 0.5f, true},  // behind counts too
        {{-0.5f, 0.0f, 0.5f}, 0.5f, true},    // beyond edge AB: equal counts as touching
        {{-0.5f, 0.0f, 0.5f}, 0.4999f, false},
        {{-0.75f, 0.0f, -1.0f}, 1.25f, true},  // nearest the corner A
        {{-0.75f, 0.0f, -1.0f}, 1.2499f, false},
        {{0.8f, 0.0f, 0.8f}, 0.425f, true},  // beyond edge BC, 0.4243 away
        {{0.8f, 0.0f, 0.8f}, 0.42f, false},
    };
    const Vec3 n{0, 1, 0};
    for (const Case& c : cases) {
        // The function takes the corners relative to the sphere's centre, which puts the centre at
        // the origin.
        const Vec3 a = Vec3{0, 0, 0} - c.centre;
        const Vec3 b = Vec3{0, 0, 1} - c.centre;
        const Vec3 d = Vec3{1, 0, 0} - c.centre;
        EXPECT_EQ(SphereTouchesTriangle(a, b, d, n, c.radius), c.touches)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius;
    }
}

// The gathering counts a foot point up to 0.00001 beyond an edge as inside;
// SphereTouchesTriangle has no tolerance.
TEST_F(GatherTest, FootJustBeyondAnEdgeCountsAsInside) {
    builder.AddTriangle({0, 0, 0}, {0, 0, 10}, {10, 0, 0});  // edges of 1 m
    Finish();
    struct Case {
        float beyond;
        bool gathered;
    };
    // The centre is one radius, 1 mm, above the plane, so a step past the edge puts the true
    // distance above the radius. At 5 micrometres beyond, the gathering's tolerance still takes
    // the triangle, at 20 it does not; SphereTouchesTriangle refuses both and accepts only the
    // foot inside the edge.
    const Case cases[] = {{0.000005f, true}, {0.00002f, false}, {-0.000005f, true}};
    for (const Case& c : cases) {
        RigidBody& body = Body(2, sphere, {-c.beyond, 0.001f, 0.5f});
        GatherLevelTriangles(*shape, body, 0.001f);
        EXPECT_EQ(shape->triangleRefCount, c.gathered ? 1 : 0) << c.beyond;
        const Vec3 centre = body.position;
        const bool touches = SphereTouchesTriangle(Vec3{0, 0, 0} - centre, Vec3{0, 0, 1} - centre,
                                                   Vec3{1, 0, 0} - centre, {0, 1, 0}, 0.001f);
        EXPECT_EQ(touches, c.beyond < 0.0f) << c.beyond;
    }
}

// Both flags need a car as well as the texture, and a kerb must also be tilted: the 30 degree
// slope is marked, while the flat piece of the same material is not. A guard rail is marked even
// when flat.
TEST_F(GatherTest, KerbAndGuardRailFlagsOnlyForCars) {
    const int16_t kerb =
        builder.AddMaterial(builder.AddTexture(LevelBuilder::kSolidSurface, kTextureFlagKerb));
    const int16_t rail =
        builder.AddMaterial(builder.AddTexture(LevelBuilder::kSolidSurface, kTextureFlagGuardRail));
    // A slope of 30 degrees (normal y 0.866) and flat pieces, far apart.
    builder.AddTriangle({0, 0, 0}, {0, 0, 100}, {100, 57.735f, 0}, kerb);
    builder.AddQuad({1000, 0, 0}, {1100, 0, 100}, kerb);
    builder.AddQuad({2000, 0, 0}, {2100, 0, 100}, rail);
    Finish();
    struct Case {
        float x;  // metres
        uint8_t isCar;
        uint32_t flags;
    };
    const Case cases[] = {{2.0f, 1, kTriangleKerb},
                          {2.0f, 0, 0u},
                          {105.0f, 1, 0u},
                          {205.0f, 1, kTriangleGuardRail},
                          {205.0f, 0, 0u}};
    for (const Case& c : cases) {
        RigidBody& body = Body(c.isCar ? 1 : 2, sphere, {c.x, 1.5f, 2.0f});
        body.isCar = c.isCar;
        GatherLevelTriangles(*shape, body, 2.5f);
        // The sphere may reach both halves of a quad, so each gathered triangle is checked. The
        // int{} in the message prints the uint8_t as a number instead of a character.
        ASSERT_GE(shape->triangleRefCount, 1) << c.x;
        for (int32_t i = 0; i < shape->triangleRefCount; ++i)
            EXPECT_EQ(shape->triangleRefs[i].flags, c.flags) << c.x << " car " << int{c.isCar};
    }
}

// Takes the place of the bodies' owner and only notes each water report, with the body it was for.
struct RecordingOwners : BodyOwnerAccess {
    void RaiseWaterLevel(RigidBody& body, float height) override { raised.push_back({&body, height}); }
    std::vector<std::pair<RigidBody*, float>> raised;
};

// A hull reports water when it reaches below the surface. The box extends 1 m from its centre: at
// 5.9 m its bottom is at 4.9 m, in the lake, and at 6.5 m it is at 5.5 m, clear of it. The sphere
// reports nothing, nor do kinds 3 and 6. The lake is two triangles meeting under the body, yet one
// gather makes one report.
TEST_F(GatherTest, WaterLevelRisesOnlyForHullsInWater) {
    builder.AddQuad({-200, 50, -200}, {200, 50, 200}, LevelBuilder::kWaterMaterial);  // a lake at 5 m
    Finish();
    RecordingOwners owners;
    shape->bodyOwners = &owners;
    struct Case {
        int32_t kind;
        bool hull;
        float height;  // metres
        bool raised;
    };
    const Case cases[] = {{1, true, 5.5f, true},  {5, true, 4.2f, true},   {4, true, 5.9f, true},
                          {1, true, 6.5f, false}, {1, false, 5.2f, false}, {3, true, 5.5f, false},
                          {6, true, 5.5f, false}};
    for (const Case& c : cases) {
        owners.raised.clear();
        // The cast gives both arms of the conditional the base type; the two shape classes have no
        // common type by themselves.
        RigidBody& body =
            Body(c.kind, c.hull ? static_cast<const CollisionShape&>(box) : sphere, {0, c.height, 0});
        GatherLevelTriangles(*shape, body, 3.0f);
        EXPECT_EQ(shape->triangleRefCount, 0);  // water is not solid
        ASSERT_EQ(owners.raised.size(), c.raised ? 1u : 0u) << c.kind << " " << c.height;
        if (c.raised) {
            EXPECT_EQ(owners.raised[0].first, &body);
            // The height is passed on in game units, so the lake at 5 m arrives as 50.
            EXPECT_EQ(owners.raised[0].second, 50.0f);
        }
    }
}

// A 50 by 50 grid spaced 4 units apart has over 4000 triangles, all well inside the 30 m radius.
// It is therefore the fixed capacity that ends the gathering, not the reach, and the rest are left
// out.
TEST_F(GatherTest, GatheringStopsAt2048Triangles) {
    builder.AddHeightfield(-100.0f, -100.0f, 4.0f, 50, 50, [](float, float) { return 0.0f; });
    Finish();
    RigidBody& body = Body(2, sphere, {0, 0.2f, 0});
    GatherLevelTriangles(*shape, body, 30.0f);
    EXPECT_EQ(shape->triangleRefCount, kMaxLevelTriangleRefs);
}

// All 17 objects lie within 1.6 m, so the limit drops one and not the distance. The first sixteen
// in placement order are kept, 0.1 m apart. Each is represented by a passive body from the shape's
// own pool that points to the model's shapes.
TEST_F(GatherTest, SeventeenthFixedObjectIsLeftOut) {
    builder.SetModelShapes(0, &box);
    const int16_t fixed = builder.AddObjectDef(0);
    std::vector<int32_t> handles;
    for (int i = 0; i < 17; ++i)
        handles.push_back(
            builder.AddObjectAt(PlacementList::Scene, fixed, {static_cast<float>(i), 10, 0}, 1.0f));
    Finish();
    RigidBody& body = Body(2, box, {0.5f, 1.0f, 0});
    GatherLevelProxies(*shape, body, 2.0f, kickViews);
    ASSERT_EQ(shape->proxyCount, kMaxLevelProxies);
    for (int32_t i = 0; i < kMaxLevelProxies; ++i) {
        const RigidBody& proxy = *shape->proxies[i];
        EXPECT_EQ(&proxy, &shape->proxyBodies[i]);
        EXPECT_EQ(proxy.kind, 3);
        EXPECT_EQ(proxy.collisionGroup, 4u);
        EXPECT_EQ(proxy.collisionMask, 0xFFu);
        EXPECT_EQ(proxy.passive, 1);
        EXPECT_EQ(proxy.shapes, &box);
        EXPECT_EQ(proxy.worldShapeCount(), 1);
        EXPECT_FLOAT_EQ(proxy.position.x, 0.1f * static_cast<float>(i));
    }
    // Fixed objects do not become kick candidates, however close the body is.
    EXPECT_EQ(kicks->KickCandidateCounts[kKickByTrafficOrExplosion], 0);
}

// An object that names a body is represented by that very body, not by one from the pool. Index 7
// has no body behind it, and such an object gets no proxy at all instead of a pooled one.
TEST_F(GatherTest, NamedObjectsStandInWithTheirOwnBody) {
    builder.SetModelShapes(0, &box);
    const int16_t fixed = builder.AddObjectDef(0);
    RigidBody named;
    const int16_t namedIndex = builder.AddNamedBody(&named);
    builder.AddObjectAt(PlacementList::Track, fixed, {0, 10, 0}, 1.0f, namedIndex);
    builder.AddObjectAt(PlacementList::Track, fixed, {0, 10, 0}, 1.0f, 7);  // no such named object
    Finish();
    RigidBody& body = Body(1, box, {0.0f, 1.0f, 0});
    GatherLevelProxies(*shape, body, 2.0f, kickViews);
    ASSERT_EQ(shape->proxyCount, 1);
    EXPECT_EQ(shape->proxies[0], &named);
}

// Loose class -2 takes an object out of every way of hitting it tried here: the proxies, the kick
// of a car standing right on it, an explosion around it and a ray through its centre.
TEST_F(GatherTest, NeverCollidingObjectsAreNeverGathered) {
    builder.SetModelShapes(0, &box);
    const int16_t never = builder.AddObjectDef(0, 0, -2);
    const int32_t handle = builder.AddObjectAt(PlacementList::Scene, never, {0, 10, 0}, 1.0f);
    Finish();
    RigidBody& car = Body(1, box, {0, 1.0f, 0});
    GatherLevelProxies(*shape, car, 2.0f, kickViews);
    EXPECT_EQ(shape->proxyCount, 0);
    EXPECT_EQ(kicks->KickCandidateCounts[kKickByCar], 0);
    WakeKickablesInSphere(level, *kicks, {0, 1, 0}, 5.0f);
    EXPECT_EQ(kicks->KickCandidateCounts[kKickByTrafficOrExplosion], 0);
    float distance = 100.0f;
    int32_t list = -1, index = -1;
    EXPECT_FALSE(RayCastObjects(level, {-10, 1, 0}, {1, 0, 0}, distance, list, index));
    // Shows that the object is in the list, at index 0, so the misses above are not for want of
    // one.
    EXPECT_EQ(builder.ObjectIndex(handle), 0);
}

// Kickable objects become kick candidates only while the body is in the kick
// zone of a view on screen; fixed ones collide regardless.
TEST_F(GatherTest, KickZones) {
    builder.SetModelShapes(0, &box);
    builder.SetPropModel(0, {-10, -10, -10}, {10, 10, 10}, 17.3f);
    const int16_t fixed = builder.AddObjectDef(0);
    const int16_t kickable = builder.AddObjectDef(0, 0, 0);
    struct Case {
        const char* what;
        int32_t viewCount;
        int32_t kind;
        float mass;
        float depth;  // metres along the views' forward axis
        int32_t candidateClass;
        bool queued;
    };
    // The rows bracket the limits of the zone. With one view a car's limit behind lies between 39
    // and 41 m, and at 201 m ahead it is too far; with two views the reach ahead ends between 166
    // and 167.5 m. Traffic at 151 m is already out. A loose prop of 30 kg can kick and one of 25
    // kg cannot. A train queues nothing even when near.
    const Case cases[] = {
        {"car near", 1, 1, 1000.0f, 100.0f, kKickByCar, true},
        {"car far", 1, 1, 1000.0f, 201.0f, kKickByCar, false},
        {"car behind", 1, 1, 1000.0f, -41.0f, kKickByCar, false},
        {"car just behind", 1, 1, 1000.0f, -39.0f, kKickByCar, true},
        {"two views reach 166.7 m", 2, 1, 1000.0f, 166.0f, kKickByCar, true},
        {"two views not 167.5 m", 2, 1, 1000.0f, 167.5f, kKickByCar, false},
        {"traffic car", 1, 2, 1000.0f, 100.0f, kKickByTrafficOrExplosion, true},
        {"traffic car far", 1, 2, 1000.0f, 151.0f, kKickByTrafficOrExplosion, false},
        {"trailer", 1, 5, 1000.0f, 100.0f, kKickByTrailer, true},
        {"heavy loose prop", 1, 4, 30.0f, 50.0f, kKickByLooseProp, true},
        {"light loose prop", 1, 4, 25.0f, 50.0f, kKickByLooseProp, false},
        {"train", 1, 6, 1000.0f, 50.0f, kKickByCar, false},
    };
    // Each case 3 m to the side of the previous one.
    auto side = [](size_t i) { return 3.0f * static_cast<float>(i); };
    std::vector<std::pair<int32_t, int32_t>> handles;  // kickable, fixed
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Metres times ten give game units. A kickable and a fixed object share each spot: the
        // first can only show up as a candidate, the second is the one proxy expected below. The
        // boxes are 2 m wide and the spots 3 m apart sideways, so a body meets just its own pair.
        const Vec3 at{side(i) * 10.0f, 10.0f, c.depth * 10.0f};
        handles.push_back({builder.AddObjectAt(PlacementList::Scene, kickable, at, 1.0f),
                           builder.AddObjectAt(PlacementList::Dynamic, fixed, at, 1.0f)});
    }
    Finish();
    // The second and third views stand where the first does.
    views[1] = views[0];
    views[2] = views[0];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        kickViews = RaceKickViews(views, c.viewCount);
        // Emptied for each row, so that the counts checked below come from this body alone.
        kicks->Clear();
        RigidBody& body = Body(c.kind, box, {side(i), 1.0f, c.depth}, c.mass);
        GatherLevelProxies(*shape, body, 2.0f, kickViews);
        // Apart from kind 6, which gets no proxies, bodies meet the fixed object inside and
        // outside the zone alike.
        const bool hasProxies = c.kind != 6;
        EXPECT_EQ(shape->proxyCount, hasProxies ? 1 : 0) << c.what;
        // Looks at all classes, so a candidate filed under the wrong one fails as well.
        for (int32_t k = 0; k < kKickCandidateClasses; ++k) {
            const int32_t expected = c.queued && k == c.candidateClass ? 1 : 0;
            ASSERT_EQ(kicks->KickCandidateCounts[k], expected) << c.what << " class " << k;
        }
        if (c.queued) {
            const KickCandidate& candidate = kicks->KickCandidateLists[c.candidateClass][0];
            EXPECT_EQ(candidate.body, &body) << c.what;
            EXPECT_EQ(candidate.listKind, static_cast<int32_t>(PlacementList::Scene)) << c.what;
            EXPECT_EQ(candidate.objectIndex, builder.ObjectIndex(handles[i].first)) << c.what;
        }
    }
}

// Skipped objects keep their place in the list: the kept one still has index 2, behind the gone
// one and the one whose model has no shapes. The proxy's x of 0.5 m tells that it stands for the
// object at 5 units.
TEST_F(GatherTest, GoneObjectsAndObjectsWithoutShapesAreSkipped) {
    builder.SetModelShapes(0, &box);
    const int16_t fixed = builder.AddObjectDef(0);
    const int16_t noShapes = builder.AddObjectDef(5);
    const int32_t gone = builder.AddObjectAt(PlacementList::Scene, fixed, {0, 10, 0}, 1.0f);
    builder.AddObjectAt(PlacementList::Scene, noShapes, {0, 10, 0}, 1.0f);
    const int32_t kept = builder.AddObjectAt(PlacementList::Scene, fixed, {5, 10, 0}, 1.0f);
    Finish();
    // Set after Finish() on purpose: the gathering looks at the flag in the builder's own array,
    // so no new build is needed.
    builder.sceneObjects[static_cast<size_t>(builder.ObjectIndex(gone))].gone = 1;
    RigidBody& body = Body(2, box, {0.0f, 1.0f, 0});
    GatherLevelProxies(*shape, body, 2.0f, kickViews);
    ASSERT_EQ(shape->proxyCount, 1);
    EXPECT_FLOAT_EQ(shape->proxies[0]->position.x, 0.5f);
    EXPECT_EQ(builder.ObjectIndex(kept), 2);
}

// The second argument of AddObjectDef picks the table in which the model number is looked up: 16
// the tree shapes, 17 the trx shapes, 0 the ordinary models. Number 4 therefore has a shape with
// 17 and none with 0, and three objects give two proxies.
TEST_F(GatherTest, TreeAndImpostorObjectsUseTheirOwnShapeLists) {
    SphereShape trunk;
    FinishShapeList(&trunk);
    builder.SetTreeShapes(3, &trunk);
    builder.SetTrxShapes(4, &box);
    builder.AddObjectAt(PlacementList::Scene, builder.AddObjectDef(3, 16), {0, 10, 0}, 1.0f);
    builder.AddObjectAt(PlacementList::Scene, builder.AddObjectDef(4, 17), {0, 10, 0}, 1.0f);
    builder.AddObjectAt(PlacementList::Scene, builder.AddObjectDef(4, 0), {0, 10, 0}, 1.0f);  // .mox 4: none
    Finish();
    RigidBody& body = Body(2, box, {0.0f, 1.0f, 0});
    GatherLevelProxies(*shape, body, 2.0f, kickViews);
    ASSERT_EQ(shape->proxyCount, 2);
    EXPECT_EQ(shape->proxies[0]->shapes, &trunk);
    EXPECT_EQ(shape->proxies[1]->shapes, &box);
}

// Explosions queue kickables with a null body. The order goes by list, Track before Dynamic, and
// by placement within a list: the track object is added last and comes first. Three Dynamic
// objects are left out, one 15 m away, one fixed, and one whose model has neither shapes nor
// bounds to make a box from.
TEST_F(GatherTest, ExplosionsWakeKickablesInTheirBox) {
    builder.SetModelShapes(0, &box);
    builder.SetPropModel(0, {-10, -10, -10}, {10, 10, 10}, 17.3f);
    // Model 8 has no collision file: a kickable object of it gets a box.
    builder.SetPropModel(8, {-5, 0, -5}, {5, 20, 5}, 12.0f);
    const int16_t fixed = builder.AddObjectDef(0);
    const int16_t kickable = builder.AddObjectDef(0, 0, 1);
    const int16_t kickableWithoutModel = builder.AddObjectDef(9, 0, 1);
    const int16_t kickableBoxed = builder.AddObjectDef(8, 0, 1);
    const int32_t near = builder.AddObjectAt(PlacementList::Dynamic, kickable, {30, 10, 0}, 1.0f);
    builder.AddObjectAt(PlacementList::Dynamic, kickable, {150, 10, 0}, 1.0f);  // beyond the box
    builder.AddObjectAt(PlacementList::Dynamic, fixed, {0, 10, 0}, 1.0f);
    builder.AddObjectAt(PlacementList::Dynamic, kickableWithoutModel, {0, 10, 0}, 1.0f);
    const int32_t boxed = builder.AddObjectAt(PlacementList::Dynamic, kickableBoxed, {0, 10, 20}, 1.0f);
    const int32_t track = builder.AddObjectAt(PlacementList::Track, kickable, {-30, 10, 0}, 1.0f);
    Finish();
    WakeKickablesInSphere(level, *kicks, {0, 1, 0}, 5.0f);
    ASSERT_EQ(kicks->KickCandidateCounts[kKickByTrafficOrExplosion], 3);
    const KickCandidate* c = kicks->KickCandidateLists[kKickByTrafficOrExplosion];
    EXPECT_EQ(c[0].body, nullptr);
    EXPECT_EQ(c[0].listKind, static_cast<int32_t>(PlacementList::Track));
    EXPECT_EQ(c[0].objectIndex, builder.ObjectIndex(track));
    EXPECT_EQ(c[1].listKind, static_cast<int32_t>(PlacementList::Dynamic));
    EXPECT_EQ(c[1].objectIndex, builder.ObjectIndex(near));
    EXPECT_EQ(c[2].listKind, static_cast<int32_t>(PlacementList::Dynamic));
    EXPECT_EQ(c[2].objectIndex, builder.ObjectIndex(boxed));
}

// A full class refuses the candidate and keeps its count, so the fixed array is not overrun. The
// count is set by hand to leave one free slot.
TEST_F(GatherTest, FullCandidateListDropsTheCandidate) {
    kicks->KickCandidateCounts[kKickByCar] = kMaxKickCandidates - 1;
    EXPECT_TRUE(kicks->Append(kKickByCar, {}));
    EXPECT_FALSE(kicks->Append(kKickByCar, {}));
    EXPECT_EQ(kicks->KickCandidateCounts[kKickByCar], kMaxKickCandidates);
}

// u runs from a to b and v from a to c, each 2 long, so the point at (0.5, 0.5) gives 0.25 and
// 0.25. The sum counts too: 0.75 and 0.5 are each below 1, but 1.25 together is outside, while
// exactly 1 is inside. The last row projects at a slant, from (0, 1, 1) to (1, 0, 1).
TEST(ProjectPointOntoTriangle, BarycentricCoordinatesAlongTheDirection) {
    const Vec3 a{0, 0, 0}, b{2, 0, 0}, c{0, 0, 2};
    struct Case {
        Vec3 point;
        Vec3 direction;
        bool inside;
        float u, v;
    };
    const Case cases[] = {{{0.5f, 3, 0.5f}, {0, -1, 0}, true, 0.25f, 0.25f},
                          {{1.0f, -2, 1.0f}, {0, 1, 0}, true, 0.5f, 0.5f},
                          {{1.5f, 1, 1.0f}, {0, -1, 0}, false, 0.75f, 0.5f},
                          {{-0.5f, 1, 0.5f}, {0, -1, 0}, false, -0.25f, 0.25f},
                          {{0.0f, 1, 1.0f}, {1, -1, 0}, true, 0.5f, 0.5f}};
    for (const Case& k : cases) {
        // Values that no row expects, so the test notices if u and v are not written on a miss.
        float u = -9.0f, v = -9.0f;
        EXPECT_EQ(ProjectPointOntoTriangle(k.point, k.direction, a, b, c, u, v), k.inside);
        EXPECT_FLOAT_EQ(u, k.u);
        EXPECT_FLOAT_EQ(v, k.v);
    }
}

// The walk that leaves out far triangles keeps every triangle the
// gathering's touch test accepts, in list order: spheres placed at their
// radius from a point of each triangle, and along the triangle's normal, for
// ground, walls, slivers with very short edges, needles, normals that are
// tilted or not of unit length, and a corner that is not a number.
TEST_F(GatherTest, NearWalkKeepsEveryTriangleTheTouchTestAccepts) {
    builder.AddHeightfield(-200.0f, -200.0f, 36.6f, 8, 8, [](float x, float z) {
        return 30.0f * std::sin(x / 90.0f) + 10.0f * std::cos(z / 60.0f);
    });
    const int32_t wall = builder.AddTriangle({300, 0, 0}, {300, 0, 40}, {300, 40, 0});
    builder.AddTriangle({-300, 5, -300}, {-299.9999f, 5, -300}, {-300, 5, -260});  // 10 um edge
    builder.AddTriangle({0, 20, 300}, {400, 20, 300.01f}, {0, 20, 300.02f});       // needle
    builder.AddTriangle({-100, 0, 300}, {-100, 0, 340}, {-60, 0, 300});
    const int32_t tilted = builder.AddTriangle({100, 0, 300}, {100, 0, 340}, {140, 0, 300});
    const int32_t longer = builder.AddTriangle({200, 0, 300}, {200, 0, 340}, {240, 0, 300});
    const int32_t tooLong = builder.AddTriangle({-200, 0, 300}, {-200, 0, 340}, {-160, 0, 300});
    builder.AddTriangle({-200, 0, -350}, {-200, 0, -310}, {-160, 0, -350});
    // TriangleIndex() below gives places in the built arrays, so the normals are replaced only
    // after the build. Finish() is not used, as it would build a second time; Views() hands over
    // the arrays with the changes in them.
    builder.Build();
    auto unit = [](const Vec3& v) { return v * (1.0f / Length(v)); };
    auto global = [&](int32_t added) { return builder.TriangleIndex(added); };
    // The touch test measures the plane distance with the stored normal, so a tilted or overlong
    // one shifts which spheres it accepts. The near walk has to allow for that and not rely on the
    // true plane.
    builder.normals[static_cast<size_t>(global(tilted))] = unit(Vec3{0.4f, 1.0f, 0.4f});
    builder.normals[static_cast<size_t>(global(longer))] = Vec3{0.0f, 1.0005f, 0.0f};
    builder.normals[static_cast<size_t>(global(tooLong))] = Vec3{0.0f, 1.01f, 0.0f};
    builder.normals[static_cast<size_t>(global(wall))] = Vec3{-1.0f, 0.0f, 0.0f};
    // A corner whose height is not a number: the touch test then looks at
    // one edge only.
    for (std::vector<float>& array : builder.vertices) {
        // Finds the corner by position, the third one of the last triangle added. Comparing floats
        // for equality works because these whole numbers are held exactly.
        for (size_t i = 0; i + kLevelVertexFloats <= array.size(); i += kLevelVertexFloats) {
            if (array[i] == -160.0f && array[i + 1] == 0.0f && array[i + 2] == -350.0f)
                array[i + 1] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    ASSERT_TRUE(level.Assign(builder.Views()));

    // The touch test as the gathering runs it.
    auto touches = [](const LevelTriangle& t, const Vec3& c, float r) {
        const Vec3 v[3] = {LevelVertex(t.vertices, t.indices[0]) * 0.1f - c,
                           LevelVertex(t.vertices, t.indices[1]) * 0.1f - c,
                           LevelVertex(t.vertices, t.indices[2]) * 0.1f - c};
        const float d = Dot(t.normal, v[0]);
        return std::fabs(d) <= r && FootTouchesTriangle(v, t.normal, d, r, 0.00001f);
    };
    // The fixed seed makes each run draw the same spheres. The state wraps at 32 bits; dropping
    // the low 8 leaves 24, which a float holds exactly, and dividing by 2^24 gives a fraction from
    // 0 up to but below 1.
    uint32_t seed = 12345u;
    auto uniform = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    int32_t accepted = 0, left = 0;
    // Each triangle's corners in metres, as the cells list them.
    std::vector<std::array<Vec3, 3>> corners(static_cast<size_t>(level.triangleCount()));
    for (int32_t row = 0; row < level.cellRows(); ++row) {
        for (int32_t column = 0; column < level.cellColumns(); ++column) {
            // A triangle listed in several cells is just written again with the same corners.
            // Returning true keeps the walk going.
            level.ForEachTriangleInCell(column, row, [&](const LevelTriangle& t) {
                for (int k = 0; k < 3; ++k)
                    corners[static_cast<size_t>(t.index)][static_cast<size_t>(k)] =
                        LevelVertex(t.vertices, t.indices[k]) * 0.1f;
                return true;
            });
        }
    }
    for (int32_t t = 0; t < level.triangleCount(); ++t) {
        const std::array<Vec3, 3>& v = corners[static_cast<size_t>(t)];
        for (int32_t sample = 0; sample < 90; ++sample) {
            float u = uniform(0.0f, 1.0f), w = uniform(0.0f, 1.0f);
            // Folds the unit square onto the triangle: 0.8 and 0.7 would lie beyond the far edge
            // and become 0.2 and 0.3.
            if (u + w > 1.0f) {
                u = 1.0f - u;
                w = 1.0f - w;
            }
            Vec3 point = v[0] + (v[1] - v[0]) * u + (v[2] - v[0]) * w;
            // A corner that is not a number spoils the height of the sample; the first corner's
            // height replaces it, so that the sphere's centre stays finite.
            if (!std::isfinite(point.y)) point.y = v[0].y;
            const float r = uniform(0.001f, 2.0f);
            Vec3 c;
            // Three kinds of sphere take turns: one whose centre is within 0.01 % of a radius from
            // the point, so that it barely touches or barely misses; one pushed mostly sideways by
            // one to five radii, to give the walk something to leave out; and one moved along the
            // stored normal.
            if (sample % 3 == 0) {
                c = point + unit(Vec3{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)}) *
                                (r * uniform(0.9999f, 1.0001f));
            } else if (sample % 3 == 1) {
                c = point + unit(Vec3{uniform(-1, 1), uniform(-0.1f, 0.1f), uniform(-1, 1)}) *
                                (r * uniform(1.0f, 5.0f));
            } else {
                // Off the foot of the point on the plane through the first
                // corner along the normal: the normal's tilt moves that foot
                // off the triangle.
                const Vec3& n = builder.normals[static_cast<size_t>(t)];
                const Vec3 foot = point - n * Dot(point - v[0], n);
                c = foot + n * (r * uniform(-1.0f, 1.0f));
            }
            int32_t c0, c1, r0, r1;
            // A sphere wholly off the level covers no cells, and its sample is skipped.
            if (!level.CellSpanX(c.x - r, c.x + r, c0, c1) || !level.CellSpanZ(c.z - r, c.z + r, r0, r1))
                continue;
            for (int32_t row = r0; row <= r1; ++row) {
                for (int32_t column = c0; column <= c1; ++column) {
                    std::vector<int32_t> all, near;
                    int32_t visitedNear = 0, visitedAll = 0;
                    level.ForEachTriangleInCell(column, row, [&](const LevelTriangle& t2) {
                        ++visitedAll;
                        if (touches(t2, c, r)) all.push_back(t2.index);
                        return true;
                    });
                    // The near walk may visit triangles the touch test refuses, but must not lose
                    // one it accepts. Running the same test in both walks and comparing the lists
                    // of indices checks the order as well.
                    level.ForEachTriangleInCellNear(column, row, c, r, [&](const LevelTriangle& t2) {
                        ++visitedNear;
                        if (touches(t2, c, r)) near.push_back(t2.index);
                        return true;
                    });
                    ASSERT_EQ(near, all) << "triangle " << t << " sample " << sample;
                    accepted += static_cast<int32_t>(all.size());
                    // Counts the visits saved. The two totals at the end guard against an empty
                    // success, where no sphere touched anything or the near walk left nothing out.
                    left += visitedAll - visitedNear;
                }
            }
        }
    }
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(left, 10000);  // and it does leave far triangles out
}

// The physics step gathers with the kick views it is given: a car touching a
// kickable object in view queues it; the same step without views does not.
TEST(KickZoneStep, TheStepGathersWithTheKickViewsItIsGiven) {
    // Each pass builds its own scene, so the candidate queued with views cannot show up in the
    // pass without them.
    for (const bool withViews : {true, false}) {
        test::LevelScene s;
        ConvexShape box;
        box.SetBox({2.0f, 2.0f, 2.0f});
        FinishShapeList(&box);
        s.level.SetModelShapes(0, &box);
        s.level.SetPropModel(0, {-10, -10, -10}, {10, 10, 10}, 17.3f);
        // 50 units along z are the car's 5 m, so car and object overlap in both passes and the
        // views alone make the difference.
        s.level.AddObjectAt(PlacementList::Scene, s.level.AddObjectDef(0, 0, 0), {0, 10, 50}, 1.0f);
        ASSERT_TRUE(s.Finish());
        RigidBody* car = s.scene.AddBox({0.0f, 1.0f, 5.0f}, {2.0f, 2.0f, 2.0f});
        car->kind = 1;
        const RenderView view;  // at the origin, looking along +z
        if (withViews)
            s.scene.world.Step(1.0f / 60.0f, RaceKickViews({&view, 1}, 1));
        else
            s.scene.world.Step(1.0f / 60.0f);
        EXPECT_EQ(s.kicks->KickCandidateCounts[kKickByCar], withViews ? 1 : 0) << withViews;
    }
}

}  // namespace
}  // namespace bm
