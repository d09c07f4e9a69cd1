/*
 * Tests contact generation between convex hulls against hand-computed cases and independent
 * calculations. Most tests place two boxes in a scene, pass their world shapes to the hull test
 * and then take the contacts from the world to check point, normal, depth and feature code. Depth
 * is negative for penetration, the normal points from the first body to the second, and each hull
 * carries a margin of 0.0025, so boxes touch up to a gap of 0.005. Fast pairs and faces that yield
 * no points get a single contact from clipping instead. Random pairs are compared with sampled
 * points and with the same boxes built as general polyhedra.
 */
#include "physics/hull_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/physics/physics_expect.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::ExpectVecNear;
using test::PhysicsScene;
using test::TakeContacts;

// The axis must have unit length, since its length multiplies the angle in the rotation vector.
void AxisAngle(const Vec3& axis, float angle, float q[4]) {
    QuaternionFromRotationVector(axis * angle, q);
}

TEST(HullVsHull, StackedBoxesGiveTheSmallerFacesCorners) {
    PhysicsScene scene;
    RigidBody* big = scene.AddBox({0.0f, 0.5f, 0.0f}, {4.0f, 1.0f, 4.0f});
    // The big box's top is at y = 1.0 and this one's bottom at 1.498 - 0.5 = 0.998, an overlap of
    // 0.002. Its footprint, x from -0.2 to 0.8 and z from -0.7 to 0.3, lies inside the big box's,
    // so its four bottom corners become the contacts.
    RigidBody* small = scene.AddBox({0.3f, 1.498f, -0.2f}, {1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(HullVsHull(scene.world, big->worldShapes[0], small->worldShapes[0]));
    const auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 4u);
    for (const Contact& c : contacts) {
        EXPECT_EQ(c.normal, (Vec3{0.0f, 1.0f, 0.0f}));
        EXPECT_FLOAT_EQ(c.depth, contacts[0].depth);
        EXPECT_NEAR(c.depth, -0.002f - 0.005f, 1e-4f);  // overlap plus both margins
        EXPECT_NEAR(c.point.y, 0.998f, 1e-5f);
        // The low byte is masked out, so the check covers only the part of the code the four
        // contacts share.
        EXPECT_EQ(c.featureCode & 0xFFFFFF00u, 0x5500FF00u);
        EXPECT_EQ(c.bodyA, big);
        EXPECT_EQ(c.bodyB, small);
    }
    // The shape keeps the index of the face used for contact; for the lower box this has to be the
    // top face.
    EXPECT_EQ(static_cast<const ConvexShape*>(big->shapes)
                  ->faces[static_cast<const ConvexShape*>(big->shapes)->contactFace]
                  .normal,
              (Vec3{0.0f, 1.0f, 0.0f}));
}

TEST(HullVsHull, CrossingEdgesMeetHalfway) {
    PhysicsScene scene;
    float qa[4], qb[4];
    AxisAngle({0.0f, 0.0f, 1.0f}, 0.78539816f, qa);  // top edge along z at y = √2
    AxisAngle({1.0f, 0.0f, 0.0f}, 0.78539816f, qb);  // bottom edge along x
    const float r2 = std::sqrt(2.0f);
    RigidBody* a = scene.AddBox({0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, 100.0f, qa);
    // Turned by 45 degrees, a box of size 2 reaches √2 from its centre. The lower edge of b is
    // therefore at 2√2 - 0.002 - √2 = √2 - 0.002, just under a's edge at √2, and the contact
    // belongs midway at √2 - 0.001.
    RigidBody* b = scene.AddBox({0.0f, 2.0f * r2 - 0.002f, 0.0f}, {2.0f, 2.0f, 2.0f}, 100.0f, qb);
    ASSERT_TRUE(HullVsHull(scene.world, a->worldShapes[0], b->worldShapes[0]));
    const auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 1u);
    ExpectVecNear(contacts[0].point, {0.0f, r2 - 0.001f, 0.0f}, 1e-4f);
    ExpectVecNear(contacts[0].normal, {0.0f, 1.0f, 0.0f}, 1e-5f);
    EXPECT_EQ(contacts[0].featureCode >> 24, 0x55u);
    EXPECT_NE(contacts[0].featureCode & 0xFF00u, 0xFF00u);  // an edge code, not a vertex code
}

// Two boxes facing each other along x with a gap: contacts for every gap
// below 0.005 and none above, at any distance between the centres.
TEST(HullVsHull, SmallGapsTouchAtEveryCentreDistance) {
    // The values 0.0049 and 0.0052 sit close on either side of the limit, so a small error in the
    // margins shows up.
    const float gaps[] = {0.0f, 0.001f, 0.004f, 0.0049f, 0.0052f, 0.006f, 0.02f};
    for (float distance : {0.5f, 2.0f, 20.0f}) {
        for (float gap : gaps) {
            PhysicsScene scene;
            // Both boxes get this length, so the space between them is distance - length = gap.
            // With distance 2 and gap 0.004, a ends at x = 0.998 and b starts at 1.002.
            const float length = distance - gap;
            RigidBody* a = scene.AddBox({0.0f, 3.0f, 0.0f}, {length, 1.0f, 1.0f});
            RigidBody* b = scene.AddBox({distance, 3.0f, 0.0f}, {length, 1.0f, 1.0f});
            const bool expected = gap < 0.005f;
            EXPECT_EQ(HullVsHull(scene.world, a->worldShapes[0], b->worldShapes[0]), expected)
                << "distance " << distance << " gap " << gap;
            EXPECT_EQ(scene.world.contactCount > 0, expected) << "distance " << distance << " gap " << gap;
            EXPECT_EQ(BodiesOverlap(*a, *b), expected) << "distance " << distance << " gap " << gap;
        }
    }
}

TEST(HullVsHull, FastPairGetsOneClippingContact) {
    PhysicsScene scene;
    RigidBody* a = scene.AddBox({0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* b = scene.AddBox({0.9f, 2.3f, 0.1f}, {1.0f, 1.0f, 1.0f});
    // At a speed of 16 the pair goes straight to clipping, while 15 still takes the ordinary path;
    // the switch lies between these two values.
    b->velocity = {-16.0f, 0.0f, 0.0f};
    ASSERT_TRUE(HullVsHull(scene.world, a->worldShapes[0], b->worldShapes[0]));
    const auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].featureCode, 0x55000000u);
    // Clipping takes the line between the centres as its normal: (0.9, 0.3, 0.1) has the squared
    // length 0.81 + 0.09 + 0.01 = 0.91.
    const Vec3 line = Vec3{0.9f, 0.3f, 0.1f} * (1.0f / std::sqrt(0.91f));
    ExpectVecNear(contacts[0].normal, line, 1e-5f);
    EXPECT_LT(contacts[0].depth, 0.0f);

    // At 15 m/s the ordinary test runs and finds several points.
    b->velocity = {-15.0f, 0.0f, 0.0f};
    ASSERT_TRUE(HullVsHull(scene.world, a->worldShapes[0], b->worldShapes[0]));
    EXPECT_GT(TakeContacts(scene.world).size(), 1u);
}

TEST(HullVsHull, ClippingContactOfOverlappingBoxes) {
    PhysicsScene scene;
    RigidBody* a = scene.AddBox({0.0f, 2.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    RigidBody* b = scene.AddBox({0.0f, 3.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // With b passed first, b becomes bodyA and the normal points from b down to a. The boxes meet
    // exactly at y = 3, b's bottom and a's top, so the depth comes from the margins.
    ASSERT_TRUE(HullVsHullByClipping(scene.world, b->worldShapes[0], a->worldShapes[0]));
    const auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 1u);
    // b's faces cut by a's top face: the crossings lie at y = 3 around the axis.
    ExpectVecNear(contacts[0].point, {0.0f, 3.0f, 0.0f}, 1e-5f);
    ExpectVecNear(contacts[0].normal, {0.0f, -1.0f, 0.0f}, 1e-6f);
    // a's extent along the normal is 1 (+ 0.0025), the point 1 below a's centre.
    EXPECT_NEAR(contacts[0].depth, -0.0025f - 0.005f, 1e-5f);
    EXPECT_EQ(contacts[0].bodyA, b);
}

// Two boxes whose facing faces yield no point (found by a random search): the
// one contact comes from clipping but keeps the separating-axis normal and depth.
TEST(HullVsHull, FacesWithoutPointsFallBackToClipping) {
    PhysicsScene scene;
    const float qa[4] = {-0.434760779f, 0.650543511f, -0.622707367f, -0.00344636641f};
    const float qb[4] = {0.168128967f, 0.623512506f, -0.708613992f, -0.284308106f};
    RigidBody* a = scene.AddBox({0.00489592552f, 3.31371999f, 0.155304074f},
                                {0.410449028f, 1.57153201f, 1.85820293f}, 100.0f, qa);
    RigidBody* b = scene.AddBox({-0.592128038f, 3.14190006f, 0.741071939f},
                                {0.423436999f, 1.88547111f, 1.71638918f}, 100.0f, qb);
    ASSERT_TRUE(HullVsHull(scene.world, a->worldShapes[0], b->worldShapes[0]));
    const auto contacts = TakeContacts(scene.world);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].featureCode, 0x55000000u);
    // The least penetration over the 15 box axes, measured here from the projections.
    const WorldShape& wa = a->worldShapes[0];
    const WorldShape& wb = b->worldShapes[0];
    // Gives the shorter of the two ways to push the intervals apart: [0, 2] and [1.5, 4] give
    // min(0.5, 4) = 0.5. The division is needed because cross products are not unit vectors and
    // projections grow with the axis.
    auto penetration = [&](const Vec3& axis) {
        float minA, maxA, minB, maxB;
        ProjectHullOnAxis(wa, axis, minA, maxA);
        ProjectHullOnAxis(wb, axis, minB, maxB);
        return std::fmin(maxA - minB, maxB - minA) / Length(axis);
    };
    float least = 1e9f;
    // Three face axes of each box and nine cross products of their edges make up the 15
    // candidates.
    for (int i = 0; i < 3; ++i) {
        least = std::fmin(least, penetration(Row(wa.rotation, i)));
        least = std::fmin(least, penetration(Row(wb.rotation, i)));
        for (int j = 0; j < 3; ++j)
            least = std::fmin(least, penetration(Cross(Row(wb.rotation, i), Row(wa.rotation, j))));
    }
    // The contact stores penetration as a negative depth, hence the sign.
    EXPECT_FLOAT_EQ(contacts[0].depth, -least);
    EXPECT_NEAR(penetration(contacts[0].normal), least, 1e-5f);
    // An axis separates equally well in both directions; this pins the one from a towards b.
    EXPECT_GE(Dot(contacts[0].normal, wb.position - wa.position), 0.0f);
    // Not the clipping test's own normal (the line between the centres).
    const Vec3 line = (wb.position - wa.position) * (1.0f / Length(wb.position - wa.position));
    EXPECT_LT(Dot(contacts[0].normal, line), 0.99f);
}

TEST(HullQueries, RayVsHull) {
    PhysicsScene scene;
    RigidBody* box = scene.AddBox({0.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    const WorldShape& w = box->worldShapes[0];
    float t = -1.0f;
    // The start is inside the box, so the hit is at once: t must change from -1 to 0.
    EXPECT_TRUE(RayVsHull(w, {0.2f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, t));
    EXPECT_EQ(t, 0.0f);
    // The face at x = -1 is 4 units away and the direction is 2 long, so t = 4 / 2 = 2. The margin
    // plays no part in this query.
    EXPECT_TRUE(RayVsHull(w, {-5.0f, 1.5f, 0.0f}, {2.0f, 0.0f, 0.0f}, t));
    EXPECT_FLOAT_EQ(t, 2.0f);  // in units of the direction's length
    EXPECT_FALSE(
        RayVsHull(w, {-5.0f, 2.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, t));  // parallel to the top face, above it
    EXPECT_FALSE(RayVsHull(w, {-5.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, t));  // pointing away
}

TEST(HullQueries, ProjectionsFaceAndPoints) {
    PhysicsScene scene;
    RigidBody* box = scene.AddBox({1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 6.0f});
    const WorldShape& w = box->worldShapes[0];
    float lo, hi;
    // The box spans y from 0 to 4, which the doubled axis turns into 0 to 8. The margin of 0.0025
    // is added afterwards and does not scale.
    ProjectHullOnAxis(w, {0.0f, 2.0f, 0.0f}, lo, hi);  // not unit: scales with the axis
    EXPECT_NEAR(lo, -0.0025f, 1e-6f);
    EXPECT_FLOAT_EQ(hi, 4.0f + 4.0f + 0.0025f);
    // The local projection is taken about the box's own centre: half the size 6 plus the margin,
    // without the position's z = 3.
    ProjectHullOnLocalAxis(w, {0.0f, 0.0f, 1.0f}, lo, hi);
    EXPECT_FLOAT_EQ(hi, 3.0025f);
    const ConvexShape& shape = *static_cast<const ConvexShape*>(box->shapes);
    // The chosen face is the one that looks against the given direction, so asking with up returns
    // the bottom face.
    EXPECT_EQ(shape.faces[FindContactFace(w, {0.0f, 1.0f, 0.0f})].normal, (Vec3{0.0f, -1.0f, 0.0f}));
    // The top is at y = 4, so a point 0.009 outside still counts and one 0.011 outside does not.
    // This tolerance is wider than the hull margin.
    EXPECT_TRUE(PointInHull(w, {1.0f, 4.009f, 3.0f}));
    EXPECT_FALSE(PointInHull(w, {1.0f, 4.011f, 3.0f}));
    Vec3 point;
    EXPECT_FALSE(EdgeEdgePoint({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}, {0, 1, 0}, point));  // parallel
    // The second edge runs along z, and the normal has a large z part, so the edge is too far from
    // perpendicular to the normal to give a point.
    EXPECT_FALSE(EdgeEdgePoint({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0.7f, 0.7f}, point));  // steep
    // Seen along y, the edges cross at x = 0.25, z = 0.5; one lies at y = 0 and the other at y =
    // 1, so the point is halfway at 0.5.
    ASSERT_TRUE(EdgeEdgePoint({-1, 0, 0.5f}, {1, 0, 0.5f}, {0.25f, 1, -1}, {0.25f, 1, 1}, {0, 1, 0}, point));
    ExpectVecNear(point, {0.25f, 0.5f, 0.5f}, 1e-6f);
}

// Random box pairs: the separating-axis answer agrees with points sampled in
// both boxes, and every contact point lies on both boxes.
TEST(HullVsHull, AgreesWithASamplingOracle) {
    std::mt19937 rng(1407);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(rng() % 100000u) / 100000.0f;
    };
    int overlapping = 0;
    int separated = 0;
    for (int round = 0; round < 200; ++round) {
        PhysicsScene scene;
        RigidBody* boxes[2];
        for (RigidBody*& box : boxes) {
            float q[4] = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            NormalizeQuaternion(q);
            box = scene.AddBox({uniform(-1.2f, 1.2f), uniform(2.0f, 4.0f), uniform(-1.2f, 1.2f)},
                               {uniform(0.3f, 2.0f), uniform(0.3f, 2.0f), uniform(0.3f, 2.0f)}, 100.0f, q);
        }
        // Depth of a point inside a box (positive inside), computed apart from the code under test.
        auto inside = [](const RigidBody& box, const Vec3& p) {
            const auto& shape = *static_cast<const ConvexShape*>(box.shapes);
            const Vec3 l = Mul(box.rotation, p - box.position);
            return std::fmin(
                std::fmin(shape.halfExtents.x - std::fabs(l.x), shape.halfExtents.y - std::fabs(l.y)),
                shape.halfExtents.z - std::fabs(l.z));
        };
        bool common = false;
        // Samples are drawn from the two boxes in turn and stop at the first shared point. Finding
        // none proves nothing, as a thin overlap can be missed, so only the positive case is
        // checked below.
        for (int s = 0; s < 3000 && !common; ++s) {
            const RigidBody& from = *boxes[s & 1];
            const auto& shape = *static_cast<const ConvexShape*>(from.shapes);
            const Vec3 local{uniform(-1, 1) * shape.halfExtents.x, uniform(-1, 1) * shape.halfExtents.y,
                             uniform(-1, 1) * shape.halfExtents.z};
            const Vec3 p = from.position + from.WorldOffset(local);
            // Asking for more than 0.01 inside both boxes keeps borderline pairs, where rounding
            // could decide, out of the comparison.
            common = inside(*boxes[0], p) > 0.01f && inside(*boxes[1], p) > 0.01f;
        }
        const bool touching = HullVsHull(scene.world, boxes[0]->worldShapes[0], boxes[1]->worldShapes[0]);
        const bool overlap = BodiesOverlap(*boxes[0], *boxes[1]);
        if (common) {
            EXPECT_TRUE(touching) << round;
            EXPECT_TRUE(overlap) << round;
        }
        // Checked in one direction only: a pair with contacts must overlap, but an overlap without
        // contacts is not treated as an error here.
        if (touching) {
            EXPECT_TRUE(overlap) << round;
        }
        for (const Contact& c : TakeContacts(scene.world)) {
            // Contacts may lie slightly outside a box, since pairs also touch across a small gap;
            // 0.011 bounds how far.
            EXPECT_GT(inside(*boxes[0], c.point), -0.011f) << round;
            EXPECT_GT(inside(*boxes[1], c.point), -0.011f) << round;
            EXPECT_NEAR(Length(c.normal), 1.0f, 1e-5f);
        }
        (touching ? overlapping : separated)++;
    }
    // Guards against a run in which nearly all pairs fall on one side and the checks above would
    // mean little.
    EXPECT_GT(overlapping, 40);
    EXPECT_GT(separated, 40);
}

// The separating-axis search of two boxes works from their rows; the same
// boxes described as general polyhedra go the general way. Random pairs of
// unequal boxes give the same contacts both ways.
TEST(HullVsHull, BoxPairsAgreeWithTheSameBoxesAsGeneralHulls) {
    std::mt19937 rng(2207);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(rng() % 100000u) / 100000.0f;
    };
    // The corners and faces of a box as a polyhedron (vertex i at the
    // corner with x, y, z positive for bits 0, 1, 2).
    static constexpr int16_t kFaces[] = {4, 0, 4, 6, 2, 4, 1, 3, 7, 5, 4, 0, 1, 5, 4,
                                         4, 2, 6, 7, 3, 4, 0, 2, 3, 1, 4, 4, 5, 7, 6};
    int touching = 0;
    for (int round = 0; round < 300; ++round) {
        // Separate scenes keep the contacts of the two descriptions apart.
        PhysicsScene boxes;
        PhysicsScene hulls;
        RigidBody* asBoxes[2];
        RigidBody* asHulls[2];
        for (int k = 0; k < 2; ++k) {
            float q[4] = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            NormalizeQuaternion(q);
            // Position, extents and rotation are drawn once and used for both bodies, so the pairs
            // differ only in how their shapes are described.
            const Vec3 position{uniform(-1.0f, 1.0f), uniform(2.0f, 3.5f), uniform(-1.0f, 1.0f)};
            const Vec3 extents{uniform(0.3f, 2.5f), uniform(0.3f, 2.5f), uniform(0.3f, 2.5f)};
            asBoxes[k] = boxes.AddBox(position, extents, 100.0f, q);
            Vec3 corners[8];
            // AddBox takes full sizes while corners are measured from the centre, hence the
            // halving. Corner 5 has bits 0 and 2 set and becomes (+x, -y, +z).
            for (int i = 0; i < 8; ++i)
                corners[i] = {(i & 1) ? extents.x * 0.5f : -extents.x * 0.5f,
                              (i & 2) ? extents.y * 0.5f : -extents.y * 0.5f,
                              (i & 4) ? extents.z * 0.5f : -extents.z * 0.5f};
            auto hull = std::make_unique<ConvexShape>();
            ASSERT_TRUE(hull->SetPolyhedron(8, corners, kFaces, 6, true, 1.0f));
            // If the polyhedron were recognised as a box, both calls would take the box path and
            // the comparison would show nothing.
            ASSERT_FALSE(hull->isBox);
            FinishShapeList(hull.get());
            // The body takes over the shape here, so hull is null afterwards and must be finished
            // before this call.
            asHulls[k] = hulls.AddBody(std::move(hull), position, 100.0f, 1.0f, q);
        }
        const bool boxTouch = HullVsHull(boxes.world, asBoxes[0]->worldShapes[0], asBoxes[1]->worldShapes[0]);
        const bool hullTouch =
            HullVsHull(hulls.world, asHulls[0]->worldShapes[0], asHulls[1]->worldShapes[0]);
        ASSERT_EQ(boxTouch, hullTouch) << round;
        const std::vector<Contact> fromBoxes = TakeContacts(boxes.world);
        const std::vector<Contact> fromHulls = TakeContacts(hulls.world);
        ASSERT_EQ(fromBoxes.size(), fromHulls.size()) << round;
        // Contacts are compared by index, so both ways must also deliver them in the same order.
        // Points get a looser tolerance than normals and depths.
        for (size_t i = 0; i < fromBoxes.size(); ++i) {
            ExpectVecNear(fromBoxes[i].normal, fromHulls[i].normal, 1e-4f);
            EXPECT_NEAR(fromBoxes[i].depth, fromHulls[i].depth, 1e-4f) << round;
            ExpectVecNear(fromBoxes[i].point, fromHulls[i].point, 1e-3f);
        }
        touching += boxTouch ? 1 : 0;
    }
    // Two separated pairs agree trivially with no contacts, so enough of the 300 rounds must
    // really touch.
    EXPECT_GT(touching, 60);
}

}  // namespace
}  // namespace bm
