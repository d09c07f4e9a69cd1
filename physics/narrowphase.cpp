/*
 * Tests one pair of world shapes and hands the resulting contacts to PhysicsWorld::AddContact. The
 * sphere and hull tests reject on bounding distance before doing exact work, and the box and hull
 * tests then move the sphere's centre into the other shape's frame (Mul goes in, MulTransposed
 * comes back). The normal runs from the first owner towards the second; for a plane the second
 * owner is null and the normal is the plane's, negated. The functions keep no state of their own,
 * so a pair can be tested in any order.
 */
#include "physics/narrowphase.h"

#include <cmath>

#include "physics/collision_shape.h"
#include "physics/physics_world.h"

namespace bm {
namespace {

const Vec3 kUp{0.0f, 1.0f, 0.0f};  // the normal where two centres coincide

// The class sits in the top byte, which leaves the low 24 bits for a feature number: HullVsPlane
// stores vertex 3 as 0x15000003.
uint32_t ClassCode(uint32_t classByte) {
    return classByte << 24;
}

}  // namespace

bool SphereVsSphere(PhysicsWorld& world, const WorldShape& a, const WorldShape& b) {
    const float ra = a.size;
    const float rb = b.size;
    const Vec3 delta = b.position - a.position;
    const float reach = ra + rb + kContactTolerance;
    const float d2 = LengthSquared(delta);
    if (d2 > reach * reach) return false;
    const float d = std::sqrt(d2);
    const Vec3 n = d > 0.0f ? delta * (1.0f / d) : kUp;
    const float radii = ra + rb;
    // Divides the centre line in the ratio of the radii: ra 1, rb 3 and d 3.6 put the point 0.9
    // from a. Two zero radii would divide by zero, so a's centre is taken instead.
    const Vec3 point = radii > 0.0f ? a.position + n * (ra * d / radii) : a.position;
    world.AddContact(ClassCode(0x22), a.owner, b.owner, point, n, d - radii - kContactTolerance);
    return true;
}

bool SphereVsPlane(PhysicsWorld& world, const WorldShape& sphere, const WorldShape& plane) {
    const Vec3 n = Row(plane.rotation, 1);
    const Vec3& c = sphere.position;
    const float r = sphere.size;
    const float d = Dot(c - plane.position, n);
    if (d > r + kContactTolerance) return false;
    // Halfway between the sphere's lowest point and the plane. With r 1 and d 0.8 the lowest point
    // is 0.2 under the plane and the contact 0.1 under it.
    const Vec3 point = c - n * ((d - r) / 2.0f + r);
    world.AddContact(ClassCode(0x12), sphere.owner, nullptr, point, -n, (d - r) - kContactTolerance);
    return true;
}

bool HullVsPlane(PhysicsWorld& world, const WorldShape& hull, const WorldShape& plane) {
    const auto& shape = *static_cast<const ConvexShape*>(hull.shape);
    const Vec3 n = Row(plane.rotation, 1);
    const float s = hull.size;
    if (Dot(hull.position - plane.position, n) > shape.boundingRadius * s) return false;
    bool made = false;
    for (int32_t i = 0; i < shape.vertexCount; ++i) {
        const Vec3 w = MulTransposed(hull.rotation, shape.vertices[i] * s) + hull.position;
        const float d = Dot(w - plane.position, n);
        // d is negative below the plane, so a deeply sunk vertex still counts; one hovering within
        // the tolerance does too.
        if (d > kContactTolerance) continue;
        world.AddContact(ClassCode(0x15) | static_cast<uint32_t>(i), hull.owner, nullptr, w - n * (d / 2.0f),
                         -n, d - kContactTolerance);
        made = true;
    }
    return made;
}

bool SphereVsBox(PhysicsWorld& world, const WorldShape& box, const WorldShape& sphere) {
    const auto& shape = *static_cast<const ConvexShape*>(box.shape);
    const Vec3& c = sphere.position;
    const float r = sphere.size;
    const Vec3& p = box.position;
    const float s = box.size;
    const float reach = shape.boundingRadius * s + r + kContactTolerance;
    if (LengthSquared(c - p) > reach * reach) return false;
    const Vec3 l = Mul(box.rotation, c - p);
    const Vec3 h = shape.halfExtents * s;
    // Signed overshoot past a face pair, 0 between them: with half 2, v 3 gives 1, -3 gives -1 and
    // 1.5 gives 0. The length of the three is the distance from the centre to the box.
    auto excess = [](float v, float half) { return v - std::fmin(std::fmax(v, -half), half); };
    const Vec3 e{excess(l.x, h.x), excess(l.y, h.y), excess(l.z, h.z)};
    const float dist = Length(e);
    if (dist > r + kContactTolerance) return false;
    if (dist > 0.0f) {
        const Vec3 u = MulTransposed(box.rotation, e * (1.0f / dist));
        const Vec3 point = c - u * ((r + dist) / 2.0f);
        world.AddContact(ClassCode(0x23), box.owner, sphere.owner, point, u, dist - r - kContactTolerance);
        return true;
    }
    // The centre is inside the box: push along the line between the centres.
    const Vec3 delta = c - p;
    // No closest face is searched here: the depth is -r however deep the centre lies.
    const float length = Length(delta);
    const Vec3 n = length > 0.0f ? delta * (1.0f / length) : kUp;
    world.AddContact(ClassCode(0x23), box.owner, sphere.owner, (p + c) * 0.5f, n, -r);
    return true;
}

bool SphereVsHull(PhysicsWorld& world, const WorldShape& hull, const WorldShape& sphere) {
    const auto& shape = *static_cast<const ConvexShape*>(hull.shape);
    if (shape.isBox) return SphereVsBox(world, hull, sphere);
    const Vec3& c = sphere.position;
    const float r = sphere.size;
    const Vec3& p = hull.position;
    const float s = hull.size;
    const float reach = shape.boundingRadius * s + r + kContactTolerance;
    if (LengthSquared(c - p) > reach * reach) return false;
    const Vec3 l = Mul(hull.rotation, c - p);

    // The face the centre is least deep behind.
    int32_t best = -1;
    // Penetration is r plus tolerance minus d, so the least one belongs to the face plane with the
    // largest d. With r 1, distances -3 and 0.6 give 4.005 and 0.405, and the second face wins. q
    // is the centre projected onto that face's plane.
    float bestPenetration = 0.0f;
    Vec3 q;
    for (int32_t f = 0; f < shape.faceCount; ++f) {
        const ConvexFace& face = shape.faces[f];
        const float d = Dot(face.normal, l - shape.vertices[face.corners[0].vertex] * s);
        if (d > r + kContactTolerance) return false;  // a separating face
        const float penetration = r + kContactTolerance - d;
        if (best < 0 || penetration < bestPenetration) {
            best = f;
            bestPenetration = penetration;
            q = l - face.normal * d;
        }
    }
    // A hull without faces makes no contact.
    if (best < 0) return false;
    const ConvexFace& face = shape.faces[best];
    Vec3 point = q;
    Vec3 normal = face.normal;
    float depth = bestPenetration;

    // Beside an edge or beyond a corner of that face the nearest feature is
    // the edge or the corner.
    int16_t noted[kMaxFaceCorners];
    bool anyNoted = false;
    bool edgeContact = false;
    for (int32_t k = 0; k < face.cornerCount; ++k) {
        noted[k] = -1;
        const FaceCorner& corner = face.corners[k];
        const Vec3 a = shape.vertices[corner.edgeFrom] * s;
        const Vec3 b = shape.vertices[corner.edgeTo] * s;
        const Vec3 e = b - a;
        // Positive only when q lies outside this edge within the face plane. Written as a negation
        // so that an edge of zero length, whose cross product is zero, is skipped too.
        if (!(Dot(q - a, Cross(e, face.normal)) > 0.0f)) continue;
        const float length = Length(e);
        // A distance along the edge, not a fraction: from 0 to length the edge itself is nearest.
        const float t = length > 0.0f ? Dot(q - a, e) / length : 0.0f;
        if (t >= 0.0f && t <= length) {
            const Vec3 nearest = length > 0.0f ? a + e * (t / length) : a;
            const float dist = Length(l - nearest);
            // The sphere can reach over each face plane and still miss the rounded edge.
            if (dist > r + kContactTolerance) return false;
            point = nearest;
            normal = dist > 0.0f ? (l - nearest) * (1.0f / dist) : face.normal;
            depth = r + kContactTolerance - dist;
            edgeContact = true;
            break;
        }
        noted[k] = t > length ? corner.edgeTo : corner.edgeFrom;
        anyNoted = true;
    }
    if (!edgeContact && anyNoted) {
        // A corner is nearest when two neighbouring edges noted the same one; k 0 compares with
        // the last edge. Without such a match the face contact stands. noted is filled completely
        // here, since only an edge contact leaves the loop above early.
        for (int32_t k = 0; k < face.cornerCount; ++k) {
            const int16_t previous = noted[k == 0 ? face.cornerCount - 1 : k - 1];
            if (noted[k] < 0 || noted[k] != previous) continue;
            const Vec3 v = shape.vertices[noted[k]] * s;
            const float dist = Length(l - v);
            if (dist > r + kContactTolerance) return false;
            point = v;
            normal = dist > 0.0f ? (l - v) * (1.0f / dist) : face.normal;
            depth = r + kContactTolerance - dist;
            break;
        }
    }
    // Point and normal were found in the hull's frame, already scaled, so only rotation and
    // position are applied.
    world.AddContact(ClassCode(0x25), hull.owner, sphere.owner, MulTransposed(hull.rotation, point) + p,
                     MulTransposed(hull.rotation, normal), -depth);
    return true;
}

}  // namespace bm
