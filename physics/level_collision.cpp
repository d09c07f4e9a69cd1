/*
 * Turns the triangles gathered in a LevelShape into contacts for one sphere or one convex hull.
 * Vertices are scaled by 0.1 to metres before any test. The sphere test stays in world space and
 * takes one closest point per triangle, while the hull test moves triangles into the hull's frame,
 * clips them there, joins touching pieces into patches and rotates the results back. Both give
 * AddContact a normal that points from the body towards the level and a signed distance in which
 * negative means overlap.
 */
#include "physics/level_collision.h"

#include <cmath>

#include "physics/collision_shape.h"
#include "physics/hull_collision.h"
#include "physics/level_shape.h"
#include "physics/physics_world.h"

namespace bm {
namespace {

constexpr int32_t kMaxSpherePoints = 24;
constexpr int32_t kMaxPatchPoints = 64;
constexpr int32_t kMaxPatches = 64;
constexpr int32_t kClipLimit = 13;  // a polygon with more points is not clipped further
// Cutting a convex polygon with one plane adds at most one point, so an input of 13 points gives
// at most 14 and still fits.
constexpr int32_t kPolygonCapacity = kClipLimit + 2;
constexpr float kSamePointSq = 0.0001f;  // points within 0.01 m are one
const Vec3 kWorldUp{0.0f, 1.0f, 0.0f};

const LevelShape& LevelOf(const WorldShape& w) {
    return *static_cast<const LevelShape*>(w.shape);
}

void TriangleMetres(const LevelTriangleRef& ref, Vec3 out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = LevelVertex(ref.vertices, ref.indices[k]) * 0.1f;
}

struct Polygon {
    Vec3 points[kPolygonCapacity];
    int32_t count = 0;
};

// Keeps the part of the polygon on the inner side (signed distance at most 0)
// of the plane through point with normal n.
void ClipPolygon(const Polygon& in, const Vec3& n, const Vec3& point, Polygon& out) {
    out.count = 0;
    for (int32_t i = 0; i < in.count; ++i) {
        const Vec3& a = in.points[i];
        const Vec3& b = in.points[i + 1 == in.count ? 0 : i + 1];
        const float da = Dot(a - point, n);
        const float db = Dot(b - point, n);
        if (da <= 0.0f && out.count < kPolygonCapacity) out.points[out.count++] = a;
        // An edge with one end on each side adds its crossing point. The divisor is not zero,
        // because one distance is at most 0 and the other above it; da = -1 and db = 3 put the
        // point 0.25 of the way from a to b.
        if ((da <= 0.0f) != (db <= 0.0f) && out.count < kPolygonCapacity)
            out.points[out.count++] = a + (b - a) * (da / (da - db));
    }
}

// The triangle (hull frame) clipped by the hull's face planes, face by face;
// clipping stops early once fewer than 3 points remain (when stopEmpty) or
// more than kClipLimit exist.
void ClipByHull(const WorldShape& hull, const Vec3 triangle[3], bool stopEmpty, Polygon& result) {
    const ConvexShape& shape = HullOf(hull);
    Polygon buffers[2];
    int32_t current = 0;
    buffers[0].count = 3;
    for (int k = 0; k < 3; ++k)
        buffers[0].points[k] = triangle[k];
    for (int32_t f = 0; f < shape.faceCount; ++f) {
        const Polygon& in = buffers[current];
        if (in.count > kClipLimit || (stopEmpty && in.count < 3)) break;
        const ConvexFace& face = shape.faces[f];
        ClipPolygon(in, face.normal, shape.vertices[face.corners[0].vertex] * hull.size,
                    buffers[1 - current]);
        current = 1 - current;
    }
    result = buffers[current];
}

// Subtracts the position before rotating, so the hull's origin becomes (0, 0, 0). HullVsLevel goes
// back in the reverse order: MulTransposed, then adding the position.
void TriangleInHullFrame(const WorldShape& hull, const Vec3 world[3], Vec3 local[3]) {
    for (int k = 0; k < 3; ++k)
        local[k] = Mul(hull.rotation, world[k] - hull.position);
}

}  // namespace

bool SphereVsLevel(PhysicsWorld& world, const WorldShape& level, const WorldShape& sphere) {
    const LevelShape& shape = LevelOf(level);
    const Vec3& c = sphere.position;
    const float reach = sphere.size + kContactTolerance;
    Vec3 used[kMaxSpherePoints];
    int32_t usedCount = 0;
    for (int32_t i = 0; i < shape.triangleRefCount; ++i) {
        const LevelTriangleRef& ref = shape.triangleRefs[i];
        Vec3 w[3];
        TriangleMetres(ref, w);
        const Vec3& n = ref.normal;
        const float d = Dot(n, c - w[0]);
        // Centres on or behind the plane are skipped, so triangles act from their front only.
        if (!(d > 0.0f && d <= reach)) continue;
        const Vec3 q = c - n * d;
        Vec3 point = q;
        Vec3 direction = n;
        float depth = reach - d;
        bool misses = false;
        for (int k = 0; k < 3; ++k) {
            const Vec3& a = w[k];
            const Vec3& b = w[k == 2 ? 0 : k + 1];
            const Vec3 e = b - a;
            // Cross(e, n) points out of the triangle, so a positive value means q lies beyond this
            // edge. The first such edge settles the triangle, whether or not its closest point is
            // in reach.
            if (!(Dot(q - a, Cross(e, n)) > 0.0f)) continue;
            const float t = Dot(q - a, e);
            const float lengthSq = LengthSquared(e);
            // t is scaled by the edge length: on a 2 m edge, a projection 1.5 m along gives t = 3
            // and lengthSq = 4, hence 3/4 of e. Values outside that range snap to the nearer end.
            const Vec3 closest = t < 0.0f ? a : (t > lengthSq ? b : a + e * (t / lengthSq));
            const float distance = Length(c - closest);
            if (distance > reach) {
                misses = true;
            } else {
                point = closest;
                direction = (c - closest) * (1.0f / distance);
                depth = reach - distance;
            }
            break;
        }
        if (misses) continue;
        bool repeated = false;
        for (int32_t k = 0; k < usedCount && !repeated; ++k)
            repeated = LengthSquared(point - used[k]) < kSamePointSq;
        if (repeated) continue;
        // A kerb contact points straight down whatever the slope of the triangle, while its point
        // and depth still come from the real geometry.
        const Vec3 normal = (ref.flags & kTriangleKerb) != 0 ? Vec3{0.0f, -1.0f, 0.0f} : -direction;
        world.AddContact(0x62u << 24, sphere.owner, nullptr, point, normal, -depth);
        used[usedCount++] = point;
        if (usedCount == kMaxSpherePoints) return true;
    }
    return usedCount > 0;
}

bool HullVsLevel(PhysicsWorld& world, const WorldShape& level, const WorldShape& hull) {
    const LevelShape& shape = LevelOf(level);
    const ConvexShape& hullShape = HullOf(hull);
    Vec3 points[kMaxPatchPoints];
    int32_t labels[kMaxPatchPoints];
    int32_t pointCount = 0;
    Vec3 weights[kMaxPatches];
    int32_t patchCount = 0;
    const Vec3 localUp = Mul(hull.rotation, kWorldUp);

    for (int32_t i = 0; i < shape.triangleRefCount; ++i) {
        if (patchCount >= kMaxPatches || pointCount >= kMaxPatchPoints) break;
        const LevelTriangleRef& ref = shape.triangleRefs[i];
        Vec3 world3[3];
        Vec3 local[3];
        TriangleMetres(ref, world3);
        TriangleInHullFrame(hull, world3, local);
        const Vec3 n = Mul(hull.rotation, ref.normal);
        // The hull's origin is (0, 0, 0) in this frame, so a positive product means it lies behind
        // the triangle's plane. Such triangles count for 0.9 of their area in the patch normal,
        // the others for 1.1.
        const float factor = Dot(local[0], n) > 0.0f ? 0.9f : 1.1f;

        Polygon polygon;
        ClipByHull(hull, local, false, polygon);
        if (polygon.count < 3) continue;

        Vec3 area;
        // Fans the polygon from its first point. The summed cross products have twice its area as
        // their length, which will do because the patch weight is normalised later.
        for (int32_t k = 1; k + 1 < polygon.count; ++k)
            area += Cross(polygon.points[k] - polygon.points[0], polygon.points[k + 1] - polygon.points[0]);
        const float areaLength = Length(area);
        const int32_t patch = patchCount++;
        // A kerb piece adds world up, turned into the hull's frame, in place of its own normal,
        // and takes no 0.9 or 1.1 factor.
        weights[patch] = (ref.flags & kTriangleKerb) != 0 ? localUp * areaLength : n * (factor * areaLength);

        int32_t noted[kMaxPatchPoints];
        int32_t notedCount = 0;
        for (int32_t k = 0; k < polygon.count; ++k) {
            const Vec3& p = polygon.points[k];
            int32_t match = -1;
            for (int32_t j = 0; j < pointCount && match < 0; ++j) {
                if (LengthSquared(p - points[j]) < kSamePointSq) match = j;
            }
            if (match >= 0) {
                bool known = false;
                for (int32_t j = 0; j < notedCount && !known; ++j)
                    known = noted[j] == labels[match];
                if (!known) noted[notedCount++] = labels[match];
            } else if (pointCount < kMaxPatchPoints) {
                points[pointCount] = p;
                labels[pointCount++] = patch;
            }
        }
        if (notedCount > 0) {
            // The new patch and every patch it shares a point with become one.
            const int32_t into = noted[0];
            for (int32_t j = 1; j < notedCount; ++j) {
                weights[into] += weights[noted[j]];
                weights[noted[j]] = {};
            }
            weights[into] += weights[patch];
            weights[patch] = {};
            // Labels have to follow the weights, because the second half finds the points of a
            // patch by label and skips patches that own none.
            for (int32_t j = 0; j < pointCount; ++j) {
                bool merged = labels[j] == patch;
                for (int32_t k = 1; k < notedCount && !merged; ++k)
                    merged = labels[j] == noted[k];
                if (merged) labels[j] = into;
            }
        }
    }

    for (int32_t patch = 0; patch < patchCount; ++patch) {
        Vec3 sum;
        int32_t members = 0;
        for (int32_t j = 0; j < pointCount; ++j) {
            if (labels[j] != patch) continue;
            sum += points[j];
            ++members;
        }
        if (members == 0) continue;
        const float weightLength = Length(weights[patch]);
        if (!(weightLength > 0.0f)) continue;
        const Vec3 n = weights[patch] * (1.0f / weightLength);
        // Dividing by this length turns the test below into a cosine, so 0.25 means about 75.5
        // degrees between the patch's mean direction and its normal, however many points it has.
        const float sumLength = Length(sum);
        // Points on the side of the hull the normal points to: the hull has
        // sunk through this patch.
        if (sumLength > 0.0f && Dot(sum, n) / sumLength > 0.25f) continue;
        float low, high;
        ProjectHullOnLocalAxis(hull, n, low, high);
        float top = 0.0f;
        bool first = true;
        for (int32_t j = 0; j < pointCount; ++j) {
            if (labels[j] != patch) continue;
            const float h = Dot(points[j], n);
            if (first || h > top) top = h;
            first = false;
        }
        float b = top - low;
        // e is the greatest depth of a patch point below this face, so moving the hull by e
        // against the face's normal would clear the whole patch. The smallest such move limits b,
        // which keeps a shallow overlap at the hull's side from counting as a deep one along n.
        for (int32_t f = 0; f < hullShape.faceCount; ++f) {
            const ConvexFace& face = hullShape.faces[f];
            const Vec3 vf = hullShape.vertices[face.corners[0].vertex] * hull.size;
            float e = 0.0f;
            bool any = false;
            for (int32_t j = 0; j < pointCount; ++j) {
                if (labels[j] != patch) continue;
                const float v = -Dot(points[j] - vf, face.normal);
                if (!any || v > e) e = v;
                any = true;
            }
            b = std::fmin(b, e);
        }
        const Vec3 worldNormal = -MulTransposed(hull.rotation, n);
        // The highest point gets -b and lower ones less overlap: with top = -0.40 and b = 0.10, a
        // point at -0.40 gets -0.10 and one at -0.47 gets -0.03.
        for (int32_t j = 0; j < pointCount; ++j) {
            if (labels[j] != patch) continue;
            world.AddContact(0x65u << 24, hull.owner, nullptr,
                             MulTransposed(hull.rotation, points[j]) + hull.position, worldNormal,
                             (top - b) - Dot(points[j], n));
        }
    }
    return pointCount > 0;
}

bool TriangleTouchesHull(const WorldShape& hull, const uint16_t* indices, const float* vertices) {
    Vec3 world3[3];
    for (int k = 0; k < 3; ++k)
        world3[k] = LevelVertex(vertices, indices[k]) * 0.1f;
    Vec3 local[3];
    TriangleInHullFrame(hull, world3, local);
    Polygon polygon;
    ClipByHull(hull, local, true, polygon);
    return polygon.count >= 3;
}

}  // namespace bm
