/*
 * Calls the shape-pair contact routines directly, without stepping a world, and checks the
 * contacts they leave behind. A scene builds the bodies, the routine under test takes one world
 * shape from each and returns whether they touch, and its contacts land in the scene's world.
 * TakeContacts then copies and clears them, so a scene can be reused for the next placement.
 * Contact normals run from the first shape passed towards the second, and touching depths are
 * negative because a tolerance of 0.005 is taken off the gap.
 */
#include "physics/narrowphase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/physics/physics_expect.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::ExpectVecNear;
using test::PhysicsScene;
using test::TakeContacts;

// Catches the NaN or infinity that normalising a zero-length offset would leave in a contact.
bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(SphereVsSphere, ToleranceAndDepth) {
    struct Case {
        float distance;
        bool touches;
        float depth;
    };
    // With two unit radii, depth is distance − 2 − 0.005. At 2.004 that gives −0.001, a contact
    // across a small gap; at 2.006 it gives +0.001, so nothing is written.
    const Case cases[] = {
        {2.004f, true, -0.001f}, {2.006f, false, 0.0f}, {1.9f, true, -0.105f}, {2.0f, true, -0.005f}};
    for (const Case& c : cases) {
        PhysicsScene scene;
        RigidBody* a = scene.AddSphere({1.0f, 5.0f, 0.0f}, 1.0f);
        RigidBody* b = scene.AddSphere({1.0f + c.distance, 5.0f, 0.0f}, 1.0f);
        EXPECT_EQ(SphereVsSphere(scene.world, a->worldShapes[0], b->worldShapes[0]), c.touches) << c.distance;
        const auto contacts = TakeContacts(scene.world);
        ASSERT_EQ(contacts.size(), c.touches ? 1u : 0u);
        if (!c.touches) continue;
        EXPECT_NEAR(contacts[0].depth, c.depth, 1e-5f);
        ExpectVecNear(contacts[0].normal, {1.0f, 0.0f, 0.0f}, 1e-6f);
        // Both radii are equal, so the contact point lies midway between the centres.
        ExpectVecNear(contacts[0].point, {1.0f + c.distance * 0.5f, 5.0f, 0.0f}, 1e-5f);
        EXPECT_EQ(contacts[0].featureCode, 0x22000000u);
    }
}

TEST(SphereVsSphere, CoincidentCentresPushAlongUp) {
    PhysicsScene scene;
    RigidBody* a = scene.AddSphere({1.0f, 5.0f, 0.0f}, 1.0f);
    RigidBody* b = scene.AddSphere({1.0f, 5.0f, 0.0f}, 0.5f);
    ASSERT_TRUE(SphereVsSphere(scene.world, a->worldShapes[0], b->worldShapes[0]));
    const auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 1u);
    // Equal centres give no direction to normalise, so the normal falls back to +y.
    EXPECT_EQ(contacts[0].normal, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(Finite(contacts[0].point));
    EXPECT_EQ(contacts[0].depth, -1.0f);  // −1.505, clamped
}

TEST(SphereVsPlane, RestingSphere) {
    PhysicsScene scene;
    RigidBody* ground = scene.AddGround(1.0f);
    RigidBody* ball = scene.AddSphere({3.0f, 1.5f, 0.0f}, 0.5f);
    ASSERT_TRUE(SphereVsPlane(scene.world, ball->worldShapes[0], ground->worldShapes[0]));
    auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_NEAR(contacts[0].depth, -0.005f, 1e-6f);
    // The sphere is the first shape, so the normal points down into the plane although the plane
    // itself faces up. The plane's side of the contact has a null body.
    EXPECT_EQ(contacts[0].normal, (Vec3{0.0f, -1.0f, 0.0f}));
    ExpectVecNear(contacts[0].point, {3.0f, 1.0f, 0.0f}, 1e-6f);
    EXPECT_EQ(contacts[0].bodyA, ball);
    EXPECT_EQ(contacts[0].bodyB, nullptr);
    EXPECT_EQ(contacts[0].featureCode, 0x12000000u);
    ball->position.y = 1.5051f;
    // A zero-length Integrate brings the world shape to the new position without advancing the
    // motion. The gap is then 1.5051 − 0.5 − 1 = 0.0051, just over the tolerance.
    ball->Integrate(0.0f);
    EXPECT_FALSE(SphereVsPlane(scene.world, ball->worldShapes[0], ground->worldShapes[0]));
}

TEST(HullVsPlane, BoxOnAPlaneGetsItsFourLowerCorners) {
    PhysicsScene scene;
    RigidBody* ground = scene.AddGround();
    RigidBody* box = scene.AddBox({2.0f, 0.5f, 1.0f}, {1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(HullVsPlane(scene.world, box->worldShapes[0], ground->worldShapes[0]));
    const auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 4u);
    // The low bits of the feature code hold the corner index, in which the bit of value 2 selects
    // upper y. Contacts come out in ascending corner order.
    const uint32_t lowerCorners[] = {0, 1, 4, 5};  // y bit clear
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(contacts[i].featureCode, 0x15000000u | lowerCorners[i]);
        EXPECT_NEAR(contacts[i].depth, -0.005f, 1e-6f);
        EXPECT_EQ(contacts[i].normal, (Vec3{0.0f, -1.0f, 0.0f}));
        EXPECT_NEAR(contacts[i].point.y, 0.0f, 1e-6f);
    }
}

TEST(HullVsPlane, BoundingSphereAboveATiltedPlane) {
    PhysicsScene scene;
    const float s = std::sqrt(0.5f);
    RigidBody* slope = scene.AddPlane({0.0f, 0.0f, 0.0f}, {s, s, 0.0f});
    // Bounding radius √3/2 ≈ 0.87; 0.9 above the plane along its normal.
    RigidBody* box = scene.AddBox(Vec3{s, s, 0.0f} * 0.9f + Vec3{0.0f, 0.0f, 3.0f}, {1.0f, 1.0f, 1.0f});
    // The 3 units along z lie within the plane and leave the distance at 0.9. That exceeds the
    // bounding radius plus tolerance, about 0.871, so no corner can reach the plane.
    EXPECT_FALSE(HullVsPlane(scene.world, box->worldShapes[0], slope->worldShapes[0]));
    EXPECT_EQ(scene.world.contactCount, 0);
}

TEST(SphereVsBox, InsideOutsideAndCorner) {
    PhysicsScene scene;
    RigidBody* box = scene.AddBox({0.0f, 2.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    RigidBody* ball = scene.AddSphere({0.5f, 2.3f, 0.0f}, 0.25f);
    ASSERT_TRUE(SphereVsBox(scene.world, box->worldShapes[0], ball->worldShapes[0]));
    auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 1u);
    // The ball's centre is inside the box, and here depth is simply minus the radius, with no
    // tolerance taken off. The normal follows the offset between the two centres, (0.5, 0.3, 0),
    // and the point is halfway along it.
    EXPECT_NEAR(contacts[0].depth, -0.25f, 1e-6f);
    ExpectVecNear(contacts[0].normal, Vec3{0.5f, 0.3f, 0.0f} * (1.0f / std::sqrt(0.34f)), 1e-5f);
    ExpectVecNear(contacts[0].point, {0.25f, 2.15f, 0.0f}, 1e-6f);
    EXPECT_EQ(contacts[0].featureCode, 0x23000000u);

    // Beyond a corner: the normal runs from the corner to the centre.
    ball->position = {1.1f, 3.1f, 1.1f};
    ball->Integrate(0.0f);
    ASSERT_TRUE(SphereVsBox(scene.world, box->worldShapes[0], ball->worldShapes[0]));
    contacts = TakeContacts(scene.world);
    const float third = 1.0f / std::sqrt(3.0f);
    ExpectVecNear(contacts[0].normal, {third, third, third}, 1e-5f);
    // The nearest box corner is (1, 3, 1), 0.1·√3 ≈ 0.173 from the centre, which makes the depth
    // about −0.082.
    EXPECT_NEAR(contacts[0].depth, 0.1f * std::sqrt(3.0f) - 0.25f - 0.005f, 1e-5f);

    // Centre on the box centre: a finite normal.
    ball->position = box->position;
    ball->Integrate(0.0f);
    ASSERT_TRUE(SphereVsBox(scene.world, box->worldShapes[0], ball->worldShapes[0]));
    contacts = TakeContacts(scene.world);
    EXPECT_EQ(contacts[0].normal, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(Finite(contacts[0].point));
}

// A square pyramid (not a box): base 2 × 2 at y = 0, apex at y = 2.
std::unique_ptr<ConvexShape> Pyramid() {
    const Vec3 v[5] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 2, 0}};
    // Each face is a vertex count followed by that many indices: one quad, then four triangles.
    // The winding makes the right-hand rule give outward normals, so a new face must keep that
    // order.
    const int16_t faces[] = {4, 0, 1, 2, 3, 3, 0, 4, 1, 3, 1, 4, 2, 3, 2, 4, 3, 3, 3, 4, 0};
    auto shape = std::make_unique<ConvexShape>();
    // A function that returns a value cannot use ASSERT, so a failure here is recorded and the
    // shape is still returned.
    EXPECT_TRUE(shape->SetPolyhedron(5, v, faces, 5, true, 1.0f));
    FinishShapeList(shape.get());
    return shape;
}

TEST(SphereVsHull, FaceEdgeAndVertexFeatures) {
    struct Case {
        const char* what;
        Vec3 centre;
        Vec3 normal;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    // Centres are relative to the hull, which sits at y = 5. The ball's radius is 0.2, and the
    // nearest distances are 0.2, 0.141 and 0.173; the first only just meets the face and relies on
    // the tolerance.
    const Case cases[] = {
        {"under the base face", {0.2f, -0.2f, 0.1f}, {0.0f, -1.0f, 0.0f}},
        {"beside a base edge", {0.0f, -0.1f, -1.1f}, {0.0f, -s, -s}},
        {"beyond a base corner", {-1.1f, -0.1f, -1.1f}, Vec3{-1.0f, -1.0f, -1.0f} * (1.0f / std::sqrt(3.0f))},
    };
    for (const Case& c : cases) {
        PhysicsScene scene;
        RigidBody* hull = scene.AddBody(Pyramid(), {0.0f, 5.0f, 0.0f}, 100.0f, 1.0f);
        RigidBody* ball = scene.AddSphere(c.centre + Vec3{0.0f, 5.0f, 0.0f}, 0.2f);
        ASSERT_TRUE(SphereVsHull(scene.world, hull->worldShapes[0], ball->worldShapes[0])) << c.what;
        const auto contacts = TakeContacts(scene.world);
        ASSERT_EQ(contacts.size(), 1u) << c.what;
        ExpectVecNear(contacts[0].normal, c.normal, 1e-5f, c.what);
        // The code names the shape pairing only: face, edge and corner contacts share the same
        // value.
        EXPECT_EQ(contacts[0].featureCode, 0x25000000u) << c.what;
        EXPECT_EQ(contacts[0].bodyA, hull) << c.what;
    }
    PhysicsScene far;
    RigidBody* hull = far.AddBody(Pyramid(), {0.0f, 5.0f, 0.0f}, 100.0f, 1.0f);
    RigidBody* ball = far.AddSphere({0.0f, 4.7f, 0.0f}, 0.2f);  // 0.3 below the base: no contact
    EXPECT_FALSE(SphereVsHull(far.world, hull->worldShapes[0], ball->worldShapes[0]));
}

}  // namespace
}  // namespace bm
