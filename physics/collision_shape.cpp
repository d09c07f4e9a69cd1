/*
 * Builds the geometry and mass figures of collision shapes and sums them over lists. SetBox goes
 * through SetPolyhedron, and that through BuildHull, which derives faces, shared edges and
 * separating axes from vertices and a face list. FinishShapeList then follows next from a head,
 * and puts the centre, reach, volume and inertia of the list on that head, so geometry, offsets
 * and rotations have to be set before it runs. The mass and radius queries scale stored values,
 * while the bounds functions work from the vertices or half extents.
 */
#include "physics/collision_shape.h"

#include <cmath>

namespace bm {
namespace {

constexpr float kSphereVolume = 4.1887903f;  // 4/3·π
constexpr float kSameAxisDot = 0.9998f;

Mat3 DiagonalMat3(float x, float y, float z) {
    Mat3 r = ZeroMat3();
    r.m[0] = x;
    r.m[4] = y;
    r.m[8] = z;
    return r;
}

// Unit vector of v; false when v has no length (or is not finite).
bool NormalizeChecked(Vec3& v) {
    const float lengthSq = LengthSquared(v);
    if (!(lengthSq > 0.0f)) return false;
    const Vec3 unit = v * (1.0f / std::sqrt(lengthSq));
    if (!std::isfinite(unit.x) || !std::isfinite(unit.y) || !std::isfinite(unit.z)) return false;
    v = unit;
    return true;
}

// Appends axis to axes[first .. count) unless it is parallel (either way) to
// one already there. False when the table is full.
bool AddDistinctAxis(Vec3* axes, int32_t first, int32_t& count, const Vec3& axis) {
    // The dot product is a cosine because the axes passed in are unit vectors. fabs makes opposite
    // directions equal, so a box's six normals leave three axes. Dropping a parallel axis counts
    // as success.
    for (int32_t i = first; i < count; ++i) {
        if (std::fabs(Dot(axes[i], axis)) > kSameAxisDot) return true;
    }
    if (count >= kMaxHullAxes) return false;
    axes[count++] = axis;
    return true;
}

// (component + 1)·127 truncated toward zero, kept inside the int range.
int32_t DebugColourComponent(float component) {
    const float t = (component + 1.0f) * 127.0f;
    // Converting a float outside the int range is undefined in C++, so values of 2^30 and above in
    // size, and NaN, give 0 instead.
    if (!(std::fabs(t) < 1073741824.0f)) return 0;
    return static_cast<int32_t>(t);
}

uint32_t DebugColour(const Vec3& unscaled) {
    const uint32_t x = static_cast<uint32_t>(DebugColourComponent(unscaled.x));
    const uint32_t y = static_cast<uint32_t>(DebugColourComponent(unscaled.y));
    const uint32_t z = static_cast<uint32_t>(DebugColourComponent(unscaled.z));
    // One byte per component with its top bit masked off: (1, 0, -1) gives 254, 127 and 0, so
    // 0xFE7F00, masked to 0x7E7F00. A component above 255 carries into the byte to its left.
    return (x * 65536u + y * 256u + z) & 0x7F7F7Fu;
}

struct HullMass {
    float volume = 1.0f;
    Mat3 inertia;
    Vec3 localCentre;
};

}  // namespace

// --- CollisionShape ---------------------------------------------------------

CollisionShape::CollisionShape(ShapeKind shapeKind) : kind(shapeKind) {}

CollisionShape::~CollisionShape() {
    // Unlink the rest of the list iteratively so that long lists do not
    // recurse once per shape.
    std::unique_ptr<CollisionShape> rest = std::move(next);
    while (rest)
        rest = std::move(rest->next);
}

// What a shape class reports unless it overrides this: a mass of 0 whatever the scale or density.
void CollisionShape::GetMassProperties(Mat3& inertiaOut, float& massOut, float, float, float) const {
    inertiaOut = Mat3{};
    massOut = 0.0f;
}

float CollisionShape::GetBoundingRadius(float scale) const {
    return scale;
}

// --- SphereShape --------------------------------------------------------------

SphereShape::SphereShape() : CollisionShape(ShapeKind::Sphere) {
    // Matches a radius of 1. Code that sets another radius has to set this as well, since
    // FinishShapeList reads the volume while GetMassProperties works from the radius.
    volume = kSphereVolume;
}

void SphereShape::GetMassProperties(Mat3& inertiaOut, float& massOut, float scale, float density,
                                    float inertiaFactor) const {
    const float r = radius * scale;
    const float mass = kSphereVolume * (r * r * r) * density;
    // Two fifths of mass times radius squared, as for a solid sphere. Radius 0.5 with scale,
    // density and factor 1 gives a mass of 0.5236 and a diagonal of 0.05236.
    const float diagonal = mass * (r * r) * inertiaFactor * 0.4f;
    inertiaOut = DiagonalMat3(diagonal, diagonal, diagonal);
    massOut = mass;
}

float SphereShape::GetBoundingRadius(float scale) const {
    return radius * scale;
}

// --- ConvexShape --------------------------------------------------------------

ConvexShape::ConvexShape() : CollisionShape(ShapeKind::Convex) {
    SetBox({0.75f, 0.5f, 2.5f});
}

void ConvexShape::GetMassProperties(Mat3& inertiaOut, float& massOut, float scale, float density,
                                    float inertiaFactor) const {
    const float s = scale;
    massOut = volume * (s * s * s) * density;
    // Volume grows with the cube of the scale and inertia with the fifth power, as it is mass
    // times length squared: scale 2 gives 8 times the mass and 32 times the inertia. Terms off the
    // diagonal are dropped.
    const float factor = (s * s * s * s * s) * density * inertiaFactor;
    inertiaOut = DiagonalMat3(inertia.m[0] * factor, inertia.m[4] * factor, inertia.m[8] * factor);
}

float ConvexShape::GetBoundingRadius(float scale) const {
    return boundingRadius * scale;
}

namespace {

void BoxCorners(const Vec3& h, Vec3 corners[8]) {
    // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z: corner 5 is (+x, -y,
    // +z). The face table in SetBox depends on this numbering.
    for (int i = 0; i < 8; ++i) {
        corners[i] = {(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    }
}

void BoxMass(const Vec3& h, float& volumeOut, Mat3& inertiaOut) {
    const Vec3 f = h * 2.0f;
    volumeOut = f.x * f.y * f.z;
    const float k = volumeOut / 12.0f;
    inertiaOut =
        DiagonalMat3(k * (f.y * f.y + f.z * f.z), k * (f.x * f.x + f.z * f.z), k * (f.x * f.x + f.y * f.y));
}

// Builds every table of a polyhedron into t; false on input the tables cannot
// hold or that describes no proper solid.
bool BuildHull(ConvexHullTables& t, HullMass& mass, int32_t vertexCount, const Vec3* vertices,
               const int16_t* faceList, int32_t faceCount, bool computeMass, float scale) {
    // The tables are filled while the input is checked, so a false result can leave them half
    // written. The face list carries no length: the caller has to know that it holds faceCount
    // whole faces.
    if (vertexCount < 0 || vertexCount > kMaxHullVertices || faceCount < 0 || faceCount > kMaxHullFaces)
        return false;
    if (vertexCount > 0 && vertices == nullptr) return false;
    if (faceCount > 0 && faceList == nullptr) return false;
    t.faceCount = faceCount;
    t.vertexCount = vertexCount;
    t.isBox = false;
    t.halfExtents = {};
    t.boundingRadius = 0.0f;
    for (int32_t i = 0; i < vertexCount; ++i) {
        t.vertices[i] = vertices[i] * scale;
        const float length = Length(t.vertices[i]);
        if (length > t.boundingRadius) t.boundingRadius = length;
    }

    // Faces: a count, then that many vertex indices.
    size_t pos = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        const int32_t n = faceList[pos++];
        if (n < 3 || n > kMaxFaceCorners) return false;
        ConvexFace& face = t.faces[f];
        face.cornerCount = n;
        for (int32_t k = 0; k < n; ++k) {
            const int16_t v = faceList[pos++];
            if (v < 0 || v >= vertexCount) return false;
            face.corners[k] = {};
            face.corners[k].vertex = v;
        }
        const Vec3& a = t.vertices[face.corners[0].vertex];
        const Vec3& p = t.vertices[face.corners[n - 1].vertex];
        const Vec3& b = t.vertices[face.corners[1].vertex];
        // Uses the last, first and second corners; further ones do not affect it. Corners that run
        // counter-clockwise seen from outside give an outward normal. If these three lie on one
        // line the cross product is zero and the hull is refused.
        Vec3 normal = Cross(a - p, b - a);
        if (!NormalizeChecked(normal)) return false;
        face.normal = normal;
    }

    // Edges: each undirected edge once, found again when a neighbouring face
    // walks it the other way.
    t.edgeCount = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        ConvexFace& face = t.faces[f];
        for (int32_t k = 0; k < face.cornerCount; ++k) {
            FaceCorner& corner = face.corners[k];
            const int16_t previous = face.corners[k == 0 ? face.cornerCount - 1 : k - 1].vertex;
            // Keeps the direction in which this face walks the edge, which is the reverse of the
            // stored edge when a neighbour added it first.
            corner.edgeFrom = previous;
            corner.edgeTo = corner.vertex;
            int32_t found = -1;
            for (int32_t e = 0; e < t.edgeCount; ++e) {
                // In SetBox's table the first face adds the edge from 2 to 0, and a later face
                // walks 0 to 2 and finds it, so 24 corners share 12 edges.
                if (t.edges[e].from == corner.vertex && t.edges[e].to == previous) {
                    found = e;
                    break;
                }
            }
            if (found < 0) {
                if (t.edgeCount >= kMaxHullEdges) return false;
                found = t.edgeCount++;
                t.edges[found] = {previous, corner.vertex};
            }
            corner.edge = static_cast<int16_t>(found);
        }
    }

    // Separating-axis candidates: distinct face normals, then distinct edge
    // directions (compared among themselves only).
    int32_t axisCount = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        if (!AddDistinctAxis(t.axes, 0, axisCount, t.faces[f].normal)) return false;
    }
    // Both kinds of axis share one table and its limit; the edge directions start at this index. A
    // box ends up with 3 of each.
    t.faceAxisCount = axisCount;
    for (int32_t e = 0; e < t.edgeCount; ++e) {
        Vec3 d = t.vertices[t.edges[e].to] - t.vertices[t.edges[e].from];
        if (!NormalizeChecked(d)) return false;  // an edge between two equal vertices
        if (!AddDistinctAxis(t.axes, t.faceAxisCount, axisCount, d)) return false;
    }
    t.edgeAxisCount = axisCount - t.faceAxisCount;

    mass = HullMass{};
    if (computeMass) {
        // Fan every face into tetrahedra against the origin; each counts as a
        // point mass at its centroid.
        float volume = 0.0f;
        Vec3 weighted;
        Mat3 inertia = ZeroMat3();
        for (int32_t f = 0; f < faceCount; ++f) {
            const ConvexFace& face = t.faces[f];
            for (int32_t k = 0; k + 2 < face.cornerCount; ++k) {
                const Vec3& a = t.vertices[face.corners[0].vertex];
                const Vec3& b = t.vertices[face.corners[k + 1].vertex];
                const Vec3& c = t.vertices[face.corners[k + 2].vertex];
                // Signed volume: positive for a triangle facing away from the origin, negative for
                // one facing it, so the parts outside the solid cancel and the origin may lie
                // outside the hull. Corners (1, 0, 0), (0, 1, 0) and (0, 0, 1) give 1/6.
                const float v = Dot(a, Cross(b, c)) / 6.0f;
                const Vec3 g = (a + b + c) * 0.25f;
                volume += v;
                weighted += g * v;
                inertia.m[0] += 1.414f * v * (g.y * g.y + g.z * g.z);
                inertia.m[4] += 1.414f * v * (g.x * g.x + g.z * g.z);
                inertia.m[8] += 1.414f * v * (g.x * g.x + g.y * g.y);
            }
        }
        if (!(std::fabs(volume) > 0.0f)) return false;
        // Divides by the signed volume: with all faces wound the other way, weighted and volume
        // both change sign and the centre stays the same.
        mass.localCentre = weighted * (1.0f / volume);
        mass.volume = std::fabs(volume);
        mass.inertia = inertia;
    }

    t.triangleCount = 0;
    for (int32_t f = 0; f < faceCount; ++f)
        t.triangleCount += t.faces[f].cornerCount - 2;
    return true;
}

}  // namespace

// Builds into separate tables and copies them over on success, so a failure changes nothing in the
// shape; SetBox counts on this for its second try. Success also clears isBox and halfExtents.
bool ConvexShape::SetPolyhedron(int32_t newVertexCount, const Vec3* newVertices, const int16_t* faceList,
                                int32_t newFaceCount, bool computeMass, float scale) {
    auto built = std::make_unique<ConvexHullTables>();
    HullMass mass;
    if (!BuildHull(*built, mass, newVertexCount, newVertices, faceList, newFaceCount, computeMass, scale))
        return false;

    static_cast<ConvexHullTables&>(*this) = *built;
    volume = mass.volume;
    inertia = mass.inertia;
    localCentre = mass.localCentre;
    massCentre = localCentre;

    debugVertices.assign(static_cast<size_t>(vertexCount), DebugVertex{});
    for (int32_t i = 0; i < vertexCount; ++i)
        debugVertices[static_cast<size_t>(i)] = {vertices[i], DebugColour(newVertices[i])};
    debugIndices.clear();
    debugIndices.reserve(static_cast<size_t>(triangleCount) * 3);
    for (int32_t f = 0; f < faceCount; ++f) {
        const ConvexFace& face = faces[f];
        // Corners 0, 4, 6, 2 become the triangles 0, 4, 6 and 0, 6, 2: a face of n corners gives n
        // - 2, the number triangleCount was summed from.
        for (int32_t k = 0; k + 2 < face.cornerCount; ++k) {
            debugIndices.push_back(static_cast<uint16_t>(face.corners[0].vertex));
            debugIndices.push_back(static_cast<uint16_t>(face.corners[k + 1].vertex));
            debugIndices.push_back(static_cast<uint16_t>(face.corners[k + 2].vertex));
        }
    }
    return true;
}

void ConvexShape::SetBox(const Vec3& fullExtents) {
    // Each face is a 4 and then four BoxCorners numbers, ordered so that the normals point outward
    // for positive extents.
    static constexpr int16_t kBoxFaces[] = {4, 0, 4, 6, 2, 4, 1, 3, 7, 5, 4, 0, 1, 5, 4,
                                            4, 2, 6, 7, 3, 4, 0, 2, 3, 1, 4, 4, 5, 7, 6};
    Vec3 h = fullExtents * 0.5f;
    Vec3 corners[8];
    BoxCorners(h, corners);
    if (!SetPolyhedron(8, corners, kBoxFaces, 6, false, 1.0f)) {
        // A flat box (an extent of 0) has faces without a normal: give it a
        // thickness of 0.1 mm. Extents that are not numbers leave the shape.
        const float kThinnest = 0.00005f;
        h = {std::fmax(h.x, kThinnest), std::fmax(h.y, kThinnest), std::fmax(h.z, kThinnest)};
        BoxCorners(h, corners);
        if (!SetPolyhedron(8, corners, kBoxFaces, 6, false, 1.0f)) return;
    }
    // Has to follow SetPolyhedron, which resets these fields and, with computeMass false, leaves a
    // volume of 1.
    halfExtents = h;
    isBox = true;
    BoxMass(h, volume, inertia);
}

void ConvexShape::SetBoxFromCorners(const Vec3& minCorner, const Vec3& maxCorner) {
    if (!isBox) return;
    // Faces, edges and axes are kept, since a box of another size along the same axes has the same
    // ones; this needs maxCorner above minCorner in each component. Corners (0, 0, 0) and (2, 4,
    // 6) give half extents of (1, 2, 3) around the origin and an offset of (1, 2, 3).
    halfExtents = (maxCorner - minCorner) * 0.5f;
    BoxCorners(halfExtents, vertices);
    boundingRadius = Length(halfExtents);
    BoxMass(halfExtents, volume, inertia);
    const Vec3 c = (minCorner + maxCorner) * 0.5f;
    localCentre = c;
    massCentre = c;
    offset = c;
    modelOffset = c;
}

// --- Lists --------------------------------------------------------------------

void FinishShapeList(CollisionShape* head) {
    // Takes two passes over the chain: the first finds the reach and the volume-weighted centre,
    // and the second needs that centre for the inertia.
    if (head == nullptr) return;
    float largestReach = 0.0f;
    bool anyReach = false;
    Vec3 weighted;
    float total = 0.0f;
    for (CollisionShape* s = head; s != nullptr; s = s->next.get()) {
        if (s->kind == ShapeKind::Convex) {
            auto* hull = static_cast<ConvexShape*>(s);
            // Measured from the offset point, as the collision files expect,
            // but never below the hull's own extent around its origin, which
            // the narrowphase early-outs rely on.
            float fromOffset = 0.0f;
            float fromOrigin = 0.0f;
            for (int32_t i = 0; i < hull->vertexCount; ++i) {
                fromOffset = std::fmax(fromOffset, Length(hull->vertices[i] - hull->offset));
                fromOrigin = std::fmax(fromOrigin, Length(hull->vertices[i]));
            }
            hull->boundingRadius = std::fmax(fromOffset, fromOrigin);
        }
        // An upper bound on how far the shape gets from the list's origin: an offset of length 3
        // and a radius of 0.5 give 3.5. For a hull it needs the radius set just above.
        s->reach = Length(s->offset) + s->GetBoundingRadius(1.0f);
        if (!anyReach || s->reach > largestReach) largestReach = s->reach;
        anyReach = true;
        const Vec3 c = s->offset + MulTransposed(s->rotation, s->localCentre);
        weighted += c * s->volume;
        total += s->volume;
        s->massCentre = s->localCentre;
    }
    const Vec3 centre = total > 0.0f ? weighted * (1.0f / total) : weighted;
    Mat3 combined = ZeroMat3();
    for (CollisionShape* s = head; s != nullptr; s = s->next.get()) {
        const Vec3 c = s->offset + MulTransposed(s->rotation, s->localCentre);
        const Vec3 d = c - centre;
        combined = combined + s->inertia;
        // The parallel axis term, with volume standing for mass. Volumes 1 and 3 at x = 0 and x =
        // 4 have their centre at 3, so the y and z terms each grow by 1 · 9 + 3 · 1 = 12.
        combined.m[0] += s->volume * (d.y * d.y + d.z * d.z);
        combined.m[4] += s->volume * (d.x * d.x + d.z * d.z);
        combined.m[8] += s->volume * (d.x * d.x + d.y * d.y);
    }
    // Written after both loops, because they read the head's own volume and inertia, which the
    // list's totals replace here.
    head->massCentre = centre;
    head->reach = largestReach;
    head->volume = total;
    head->inertia = combined;
    head->modelOffset = {};
}

void ComputeShapeListBounds(const CollisionShape* head, Vec3& minOut, Vec3& maxOut) {
    // A null list leaves both outputs unchanged.
    if (head == nullptr) return;
    // Starts inside out so that points within these limits replace both ends. A list without a
    // single point comes out with its minimum above its maximum.
    Vec3 lo{10000.0f, 10000.0f, 10000.0f};
    Vec3 hi{-10000.0f, -10000.0f, -10000.0f};
    auto extend = [&](const Vec3& p) {
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    };
    for (const CollisionShape* s = head; s != nullptr; s = s->next.get()) {
        if (s->kind == ShapeKind::Sphere) {
            const float r = s->GetBoundingRadius(1.0f);
            extend(s->offset - Vec3{r, r, r});
            extend(s->offset + Vec3{r, r, r});
        } else if (s->kind == ShapeKind::Convex) {
            const auto* hull = static_cast<const ConvexShape*>(s);
            for (int32_t i = 0; i < hull->vertexCount; ++i)
                extend(MulTransposed(s->rotation, hull->vertices[i]) + s->offset);
        }
    }
    // Back to game units, the inverse of the reader's 0.1: a sphere of radius 0.5 at x = 1 spans 5
    // to 15 in x.
    minOut = lo * 10.0f;
    maxOut = hi * 10.0f;
}

void ShapeExtents(const ConvexShape& shape, const Mat3& rotation, Vec3& minOut, Vec3& maxOut) {
    // A box needs no vertex loop: its extent along an axis is the sum of the half extents times
    // the absolute rotation terms. Half extents of 1 turned 45 degrees about z give 1.414, 1.414
    // and 1. The result is around the shape's origin, without its offset.
    if (shape.isBox) {
        const Vec3& h = shape.halfExtents;
        Vec3 e;
        e.x =
            std::fabs(rotation.m[0]) * h.x + std::fabs(rotation.m[3]) * h.y + std::fabs(rotation.m[6]) * h.z;
        e.y =
            std::fabs(rotation.m[1]) * h.x + std::fabs(rotation.m[4]) * h.y + std::fabs(rotation.m[7]) * h.z;
        e.z =
            std::fabs(rotation.m[2]) * h.x + std::fabs(rotation.m[5]) * h.y + std::fabs(rotation.m[8]) * h.z;
        minOut = -e;
        maxOut = e;
        return;
    }
    if (shape.vertexCount <= 0) {
        minOut = {};
        maxOut = {};
        return;
    }
    // Starting from a real vertex avoids the need for a starting limit on the coordinates.
    Vec3 lo = MulTransposed(rotation, shape.vertices[0]);
    Vec3 hi = lo;
    for (int32_t i = 1; i < shape.vertexCount; ++i) {
        const Vec3 p = MulTransposed(rotation, shape.vertices[i]);
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    minOut = lo;
    maxOut = hi;
}

}  // namespace bm
