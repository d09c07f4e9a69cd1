/*
 * Tests how a ConvexShape fills its tables from a box or a polyhedron, and how a list of shapes
 * linked through next is finished, measured and weighed. SetBox and SetPolyhedron derive faces,
 * edges, axes and volume from the vertices; the offset is set separately, and FinishShapeList then
 * takes it into account and gathers the mass values of a convex list in its head. The sphere and
 * box lists are therefore finished before their mass is asked for. The expected values follow by
 * hand from cubes, boxes, a tetrahedron and a prism.
 */
#include "physics/collision_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace bm {
namespace {

// Unit cube corners in the box bit order and its faces.
const Vec3 kCube[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                       {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
// Each face is its corner count followed by that many vertex indices, counter-clockwise seen from
// outside. Bits 0, 1 and 2 of an index choose the positive side in x, y and z. The first face, 0 4
// 6 2, has bit 0 clear throughout and so lies at x = -1; reversing its order would turn the normal
// inward.
const std::vector<int16_t> kCubeFaces = {4, 0, 4, 6, 2, 4, 1, 3, 7, 5, 4, 0, 1, 5, 4,
                                         4, 2, 6, 7, 3, 4, 0, 2, 3, 1, 4, 4, 5, 7, 6};

TEST(ConvexShape, NewShapeIsTheDefaultBox) {
    ConvexShape shape;
    EXPECT_EQ(shape.kind, ShapeKind::Convex);
    EXPECT_TRUE(shape.isBox);
    EXPECT_EQ(shape.vertexCount, 8);
    EXPECT_EQ(shape.faceCount, 6);
    // Six faces of four corners have 24 sides, and each edge is shared by two faces, hence 12.
    // Opposite faces share an axis and so do parallel edges, which leaves 3 of each.
    EXPECT_EQ(shape.edgeCount, 12);
    EXPECT_EQ(shape.faceAxisCount, 3);
    EXPECT_EQ(shape.edgeAxisCount, 3);
    EXPECT_EQ(shape.contactFace, -1);
    EXPECT_EQ(shape.halfExtents, (Vec3{0.375f, 0.25f, 1.25f}));
}

TEST(ConvexShape, SetBoxTables) {
    ConvexShape shape;
    // SetBox takes full edge lengths. The half extents are 1, 2 and 3, and the farthest corner
    // lies at the root of 1 + 4 + 9.
    shape.SetBox({2.0f, 4.0f, 6.0f});
    EXPECT_FLOAT_EQ(shape.boundingRadius, std::sqrt(1.0f + 4.0f + 9.0f));
    EXPECT_EQ(shape.faces[0].normal, (Vec3{-1.0f, 0.0f, 0.0f}));
    // Each face of four corners is drawn as two triangles, giving 12 triangles and 36 indices over
    // 8 shared vertices.
    EXPECT_EQ(shape.triangleCount, 12);
    EXPECT_EQ(shape.debugIndices.size(), 36u);
    EXPECT_EQ(shape.debugVertices.size(), 8u);
    // Every normal points outward: away from the centre through the face.
    for (int32_t f = 0; f < shape.faceCount; ++f) {
        // This is the sum of the corners, not their mean. The box is centred on the origin, so the
        // sum already points towards the face, and only the sign of the dot product matters.
        Vec3 centre;
        for (int32_t k = 0; k < shape.faces[f].cornerCount; ++k)
            centre += shape.vertices[shape.faces[f].corners[k].vertex];
        EXPECT_GT(Dot(centre, shape.faces[f].normal), 0.0f) << f;
    }
    EXPECT_FLOAT_EQ(shape.volume, 48.0f);
    // A solid box of density 1 has volume / 12 * (y² + z²) about x. Here 48 / 12 = 4, and the full
    // edges 4 and 6 give 16 + 36.
    EXPECT_FLOAT_EQ(shape.inertia.m[0], 4.0f * (16.0f + 36.0f));
    EXPECT_FLOAT_EQ(shape.inertia.m[4], 4.0f * (4.0f + 36.0f));
    EXPECT_FLOAT_EQ(shape.inertia.m[8], 4.0f * (4.0f + 16.0f));
    EXPECT_EQ(shape.localCentre, Vec3{});
    // Each edge is stored once, in the direction its first face walks it,
    // and every corner names the edge that ends at it.
    for (int32_t f = 0; f < shape.faceCount; ++f) {
        for (int32_t k = 0; k < shape.faces[f].cornerCount; ++k) {
            const FaceCorner& c = shape.faces[f].corners[k];
            const ConvexEdge& e = shape.edges[c.edge];
            EXPECT_EQ(c.edgeTo, c.vertex);
            // Two faces that share an edge walk it in opposite directions, so the second one finds
            // the stored edge reversed. Both directions have to be accepted.
            EXPECT_TRUE((e.from == c.edgeFrom && e.to == c.edgeTo) ||
                        (e.from == c.edgeTo && e.to == c.edgeFrom));
        }
    }
}

TEST(ConvexShape, FlatBoxGetsAThinSlab) {
    ConvexShape shape;
    // With no height at all the side faces would have no area and thus no normal. The box is given
    // a tiny thickness so that the normals checked below can have unit length.
    shape.SetBox({2.0f, 0.0f, 2.0f});
    EXPECT_TRUE(shape.isBox);
    EXPECT_GT(shape.halfExtents.y, 0.0f);
    EXPECT_LT(shape.halfExtents.y, 0.001f);
    for (int32_t f = 0; f < shape.faceCount; ++f)
        EXPECT_FLOAT_EQ(Length(shape.faces[f].normal), 1.0f);
}

TEST(ConvexShape, SetBoxFromCorners) {
    ConvexShape box;
    // The half extents are half the difference of the corners and the offset is their midpoint:
    // for x, (3 - 1) / 2 = 1 and (1 + 3) / 2 = 2.
    box.SetBoxFromCorners({1.0f, 2.0f, 3.0f}, {3.0f, 6.0f, 9.0f});
    EXPECT_EQ(box.halfExtents, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(box.offset, (Vec3{2.0f, 4.0f, 6.0f}));
    EXPECT_EQ(box.modelOffset, box.offset);
    EXPECT_EQ(box.localCentre, box.offset);
    EXPECT_EQ(box.massCentre, box.offset);
    // The vertices stay centred on the shape's own origin; the position is held in the offset
    // alone. The bounding radius is likewise measured without the offset at this stage.
    EXPECT_EQ(box.vertices[7], (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(box.volume, 48.0f);
    EXPECT_FLOAT_EQ(box.boundingRadius, std::sqrt(14.0f));

    ConvexShape hull;
    ASSERT_TRUE(hull.SetPolyhedron(8, kCube, kCubeFaces.data(), 6, true, 1.0f));
    const Vec3 before = hull.vertices[7];
    // The call changes only a shape that is still a box. On a hull it does nothing, so neither
    // vertices nor offset move.
    hull.SetBoxFromCorners({0, 0, 0}, {5, 5, 5});
    EXPECT_EQ(hull.vertices[7], before);
    EXPECT_EQ(hull.offset, Vec3{});
    EXPECT_FALSE(hull.isBox);
}

TEST(ConvexShape, AxesAreDeduplicated) {
    ConvexShape cube;
    ASSERT_TRUE(cube.SetPolyhedron(8, kCube, kCubeFaces.data(), 6, true, 1.0f));
    EXPECT_EQ(cube.faceAxisCount, 3);
    EXPECT_EQ(cube.edgeAxisCount, 3);
    // A tetrahedron: four face axes, six edge axes; a triangular prism: the
    // two end faces share one axis.
    const Vec3 tetra[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int16_t tetraFaces[] = {3, 0, 2, 1, 3, 0, 1, 3, 3, 0, 3, 2, 3, 1, 2, 3};
    ConvexShape t;
    ASSERT_TRUE(t.SetPolyhedron(4, tetra, tetraFaces, 4, true, 1.0f));
    EXPECT_EQ(t.faceAxisCount, 4);
    EXPECT_EQ(t.edgeAxisCount, 6);
    EXPECT_EQ(t.edgeCount, 6);
    // The base has area 1/2 and the height is 1, so the volume is 1/2 * 1 / 3. The centre is the
    // mean of the four corners, 1/4 on each axis.
    EXPECT_NEAR(t.volume, 1.0f / 6.0f, 1e-6f);
    EXPECT_NEAR(t.localCentre.x, 0.25f, 1e-6f);
    EXPECT_EQ(t.massCentre, t.localCentre);
    const Vec3 prism[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
    // Two triangles and three rectangles. The ends share the z axis and the three sides add one
    // axis each, which makes 4. The end area of 1/2 times the length 2 gives the volume 1.
    const int16_t prismFaces[] = {3, 0, 2, 1, 3, 3, 4, 5, 4, 0, 1, 4, 3, 4, 1, 2, 5, 4, 4, 2, 0, 3, 5};
    ConvexShape p;
    ASSERT_TRUE(p.SetPolyhedron(6, prism, prismFaces, 5, true, 1.0f));
    EXPECT_EQ(p.faceAxisCount, 4);
    EXPECT_NEAR(p.volume, 1.0f, 1e-5f);
}

TEST(ConvexShape, PolyhedronScaleAndDebugColours) {
    ConvexShape cube;
    ASSERT_TRUE(cube.SetPolyhedron(8, kCube, kCubeFaces.data(), 6, true, 2.0f));
    EXPECT_EQ(cube.vertices[7], (Vec3{2, 2, 2}));
    // Scaling by 2 puts the corners at (2, 2, 2), with length root 12, and makes the edges 4 long,
    // so the volume is 64.
    EXPECT_FLOAT_EQ(cube.boundingRadius, std::sqrt(12.0f));
    EXPECT_NEAR(cube.volume, 64.0f, 1e-3f);
    // Colour from the unscaled coordinates: (c + 1)·127 per channel, 7 bits each.
    EXPECT_EQ(cube.debugVertices[0].colour, 0u);
    // For this corner (1 + 1) * 127 = 254, whose low 7 bits are 126, or 0x7E. Scaled coordinates
    // would give 3 * 127 = 381 and so 125 instead.
    EXPECT_EQ(cube.debugVertices[7].colour, 0x7E7E7Eu);
    EXPECT_EQ(cube.debugVertices[7].position, (Vec3{2, 2, 2}));
}

// Input the tables cannot hold, or that is no proper solid, is refused and
// leaves the shape as it was.
TEST(ConvexShape, RefusesBadPolyhedra) {
    std::vector<Vec3> many(81, Vec3{1, 2, 3});
    for (int i = 0; i < 81; ++i)
        many[static_cast<size_t>(i)] = {std::cos(0.3f * static_cast<float>(i)),
                                        std::sin(0.3f * static_cast<float>(i)),
                                        0.01f * static_cast<float>(i)};
    const Vec3 flat[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const int16_t flatFaces[] = {4, 0, 1, 2, 3, 4, 3, 2, 1, 0};
    std::vector<int16_t> tooManyFaces;
    for (int f = 0; f < 49; ++f)
        tooManyFaces.insert(tooManyFaces.end(), {3, 0, 1, 2});
    std::vector<int16_t> bigFace = {13};
    for (int16_t i = 0; i < 13; ++i)
        bigFace.push_back(i);
    const int16_t outOfRange[] = {3, 0, 1, 8};
    const int16_t negative[] = {3, 0, -1, 2};
    const int16_t twoCorners[] = {2, 0, 1};
    // A repeated corner leaves a triangle without area, so its normal cannot be given unit length.
    const int16_t collinear[] = {3, 0, 1, 1};
    struct Case {
        const char* what;
        int32_t vertexCount;
        const Vec3* vertices;
        const int16_t* faces;
        int32_t faceCount;
        // Set only in the last case. In the others a refusal then cannot come from the volume test
        // and has to come from the fault the case is named for.
        bool computeMass;
    };
    const Case cases[] = {
        {"81 vertices", 81, many.data(), kCubeFaces.data(), 6, false},
        {"negative vertex count", -1, kCube, kCubeFaces.data(), 6, false},
        {"49 faces", 8, kCube, tooManyFaces.data(), 49, false},
        {"13 corners", 80, many.data(), bigFace.data(), 1, false},
        {"vertex index past the end", 8, kCube, outOfRange, 1, false},
        {"negative vertex index", 8, kCube, negative, 1, false},
        {"face of two corners", 8, kCube, twoCorners, 1, false},
        {"face without a normal", 8, kCube, collinear, 1, false},
        {"no volume with mass wanted", 4, flat, flatFaces, 2, true},
    };
    for (const Case& c : cases) {
        ConvexShape shape;
        shape.SetBox({1.0f, 2.0f, 3.0f});
        shape.offset = {0.5f, 0.0f, 0.0f};
        // Copies just the table base of the shape. The comparison below goes byte by byte, so
        // ConvexHullTables must hold its data directly; members that own memory, such as the debug
        // vertices, are checked on their own.
        ConvexHullTables before = shape;
        const float volume = shape.volume;
        const size_t debugCount = shape.debugVertices.size();
        EXPECT_FALSE(
            shape.SetPolyhedron(c.vertexCount, c.vertices, c.faces, c.faceCount, c.computeMass, 1.0f))
            << c.what;
        EXPECT_EQ(std::memcmp(&before, static_cast<ConvexHullTables*>(&shape), sizeof before), 0) << c.what;
        EXPECT_TRUE(shape.isBox) << c.what;
        EXPECT_EQ(shape.volume, volume) << c.what;
        EXPECT_EQ(shape.debugVertices.size(), debugCount) << c.what;
    }
    // The same flat square is accepted when no mass is wanted.
    ConvexShape sheet;
    EXPECT_TRUE(sheet.SetPolyhedron(4, flat, flatFaces, 2, false, 1.0f));
    // The two sides of the sheet have opposite normals, which count as one axis.
    EXPECT_EQ(sheet.faceAxisCount, 1);
}

TEST(ShapeList, FinishMeasuresFromTheOffset) {
    auto box = std::make_unique<ConvexShape>();
    box->SetBox({2.0f, 2.0f, 2.0f});
    box->offset = {5.0f, 0.0f, 0.0f};
    FinishShapeList(box.get());
    // Distances run from each vertex to the offset. Vertex (-1, 1, 1) less (5, 0, 0) is (-6, 1,
    // 1), and 36 + 1 + 1 = 38.
    EXPECT_FLOAT_EQ(box->boundingRadius, std::sqrt(38.0f));
    // The reach adds the length of the offset to the radius.
    EXPECT_FLOAT_EQ(box->reach, 5.0f + std::sqrt(38.0f));
    EXPECT_EQ(box->massCentre, (Vec3{5.0f, 0.0f, 0.0f}));
    EXPECT_EQ(box->modelOffset, Vec3{});

    // A hull built off its own origin and placed at an offset near its
    // vertices: the radius is never less than the largest vertex length,
    // which the contact tests measure from the shape's origin.
    Vec3 shifted[8];
    for (int i = 0; i < 8; ++i)
        shifted[i] = kCube[i] + Vec3{5.0f, 0.0f, 0.0f};
    auto offCentre = std::make_unique<ConvexShape>();
    ASSERT_TRUE(offCentre->SetPolyhedron(8, shifted, kCubeFaces.data(), 6, true, 1.0f));
    offCentre->offset = {5.0f, 0.0f, 0.0f};
    FinishShapeList(offCentre.get());
    // Measured from the offset the vertices are only root 3 away, but the vertex (6, 1, 1) has
    // length root 38, and the larger value is kept.
    EXPECT_FLOAT_EQ(offCentre->boundingRadius, std::sqrt(38.0f));
}

TEST(ShapeList, CombinedMassOfTwoBoxes) {
    auto head = std::make_unique<ConvexShape>();
    head->SetBox({1.0f, 1.0f, 1.0f});
    head->offset = {-1.0f, 0.0f, 0.0f};
    auto second = std::make_unique<ConvexShape>();
    second->SetBox({1.0f, 1.0f, 1.0f});
    second->offset = {1.0f, 0.0f, 0.0f};
    head->next = std::move(second);
    // Before this call the head holds only its own cube. Afterwards its volume, mass centre and
    // inertia stand for the whole list.
    FinishShapeList(head.get());
    EXPECT_EQ(head->massCentre, Vec3{});
    EXPECT_FLOAT_EQ(head->volume, 2.0f);
    // Each cube: 1/6 about its own centre; the y and z axes add 1·1² each.
    EXPECT_FLOAT_EQ(head->inertia.m[0], 2.0f / 6.0f);
    EXPECT_FLOAT_EQ(head->inertia.m[4], 2.0f / 6.0f + 2.0f);
    Mat3 inertia;
    float mass = 0.0f;
    head->GetMassProperties(inertia, mass, 2.0f, 100.0f, 1.0f);
    // The scale of 2 enters the volume as 2³ = 8. Inertia also grows with the square of length,
    // hence 2⁵ = 32 below.
    EXPECT_FLOAT_EQ(mass, 2.0f * 8.0f * 100.0f);
    EXPECT_FLOAT_EQ(inertia.m[4], (2.0f / 6.0f + 2.0f) * 32.0f * 100.0f);
}

TEST(ShapeList, SphereHeadGivesTheSphereMass) {
    auto sphere = std::make_unique<SphereShape>();
    sphere->radius = 2.0f;
    auto box = std::make_unique<ConvexShape>();
    box->SetBox({10.0f, 10.0f, 10.0f});
    sphere->next = std::move(box);
    // The box behind the sphere adds nothing to the mass or the radius, although its volume of
    // 1000 is far larger. A list led by a sphere is weighed as that sphere alone.
    FinishShapeList(sphere.get());
    Mat3 inertia;
    float mass = 0.0f;
    sphere->GetMassProperties(inertia, mass, 1.0f, 100.0f, 1.0f);
    EXPECT_FLOAT_EQ(mass, 4.1887903f * 8.0f * 100.0f);
    // A solid sphere has 2/5 of its mass times the squared radius; the radius 2 gives the factor
    // 4.
    EXPECT_FLOAT_EQ(inertia.m[0], mass * 4.0f * 0.4f);
    EXPECT_FLOAT_EQ(sphere->GetBoundingRadius(3.0f), 6.0f);
}

TEST(ShapeList, Bounds) {
    CollisionShape plane(ShapeKind::Plane);
    plane.next = std::make_unique<CollisionShape>(ShapeKind::Plane);
    Vec3 lo{1, 1, 1}, hi{2, 2, 2};
    ComputeShapeListBounds(&plane, lo, hi);
    // Planes add no extent, so the starting values remain, with the low corner above the high one.
    // A caller can tell from this that nothing was measured.
    EXPECT_EQ(lo, (Vec3{100000.0f, 100000.0f, 100000.0f}));
    EXPECT_EQ(hi, (Vec3{-100000.0f, -100000.0f, -100000.0f}));

    auto box = std::make_unique<ConvexShape>();
    box->SetBox({2.0f, 2.0f, 2.0f});
    auto sphere = std::make_unique<SphereShape>();
    sphere->radius = 0.5f;
    sphere->offset = {0.0f, 3.0f, 0.0f};
    box->next = std::move(sphere);
    ComputeShapeListBounds(box.get(), lo, hi);
    EXPECT_EQ(lo, (Vec3{-10.0f, -10.0f, -10.0f}));
    // The bounds come out ten times larger than the shape lengths. The sphere's top at 3 + 0.5
    // becomes 35, while the box's half extent of 1 sets the other sides at 10.
    EXPECT_EQ(hi, (Vec3{10.0f, 35.0f, 10.0f}));

    Vec3 untouchedLo{7, 7, 7}, untouchedHi{8, 8, 8};
    // A null list leaves the output as it was, unlike a list of planes, which overwrites it.
    ComputeShapeListBounds(nullptr, untouchedLo, untouchedHi);
    EXPECT_EQ(untouchedLo, (Vec3{7, 7, 7}));
}

TEST(ShapeList, PlaneAndLevelHaveNoMass) {
    for (ShapeKind kind : {ShapeKind::Plane, ShapeKind::Level}) {
        CollisionShape shape(kind);
        // Starting from zeros and a mass of 5 shows that the call really writes both results: mass
        // 0, and 1 on the inertia diagonal, checked at its first entry.
        Mat3 inertia = ZeroMat3();
        float mass = 5.0f;
        shape.GetMassProperties(inertia, mass, 3.0f, 100.0f, 2.0f);
        EXPECT_EQ(mass, 0.0f);
        EXPECT_EQ(inertia.m[0], 1.0f);
        // These kinds have no radius of their own, so the scale comes back unchanged.
        EXPECT_EQ(shape.GetBoundingRadius(2.5f), 2.5f);
    }
}

TEST(ShapeExtents, BoxFormulaMatchesTheVertices) {
    ConvexShape box;
    box.SetBox({1.0f, 2.0f, 3.0f});
    ConvexShape hull;
    const Vec3 corners[8] = {{-0.5f, -1, -1.5f}, {0.5f, -1, -1.5f}, {-0.5f, 1, -1.5f}, {0.5f, 1, -1.5f},
                             {-0.5f, -1, 1.5f},  {0.5f, -1, 1.5f},  {-0.5f, 1, 1.5f},  {0.5f, 1, 1.5f}};
    // SetPolyhedron clears isBox even for the corners of a box, so the same solid is measured once
    // as a box and once as a hull.
    ASSERT_TRUE(hull.SetPolyhedron(8, corners, kCubeFaces.data(), 6, false, 1.0f));
    Mat3 rotation;
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    rotation.m[0] = c;
    rotation.m[2] = -s;
    rotation.m[6] = s;
    rotation.m[8] = c;
    Vec3 boxLo, boxHi, hullLo, hullHi;
    ShapeExtents(box, rotation, boxLo, boxHi);
    ShapeExtents(hull, rotation, hullLo, hullHi);
    EXPECT_NEAR(boxHi.x, hullHi.x, 1e-6f);
    EXPECT_NEAR(boxHi.z, hullHi.z, 1e-6f);
    EXPECT_NEAR(boxLo.y, hullLo.y, 1e-6f);
    // Turned about y, the half extents 0.5 in x and 1.5 in z both reach along x, each weighted by
    // the size of its rotation entry. With the angle 0.4 this is about 0.461 + 0.584 = 1.045.
    EXPECT_NEAR(boxHi.x, 0.5f * c + 1.5f * s, 1e-6f);
}

}  // namespace
}  // namespace bm
