/*
 * Finds the contacts between two placed convex hulls, and answers whether the hulls of two bodies
 * overlap and where a ray enters a hull. A pair first passes two cheap rejections; a
 * separating-axis search then gives the normal and the penetration. The two faces that oppose each
 * other along that normal supply the points: corners of one face inside the other hull, then edge
 * crossings, and failing both one averaged clipping point. Fast pairs skip the axis search and go
 * straight to clipping. Contacts leave through the world's AddContact; the one thing written to a
 * shape is its contactFace.
 */
#include "physics/hull_collision.h"

#include <cfloat>
#include <cmath>

#include "physics/collision_shape.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"

namespace bm {
namespace {

// Widens a hull's interval at both ends. The two margins of a pair add up to 0.005, the value of
// kContactTolerance, so hulls that just touch have a penetration of 0.005 on a unit axis and
// report a depth of -0.005.
constexpr float kMargin = 0.0025f;
constexpr int kMaxHullContacts = 32;
// Cutting a convex polygon with a plane adds at most one corner, so a face of 12 corners cut by 48
// planes has at most 60 and stays below this limit.
constexpr int kMaxClipPoints = 62;
// Fills the top byte of a contact code; the lower 24 bits are left for the vertex or the pair of
// edges that made the point.
constexpr uint32_t kHullCode = 0x55u << 24;

Vec3 WorldVertex(const WorldShape& w, int32_t index) {
    // The rows of a placement's rotation are the hull's axes in world space, so MulTransposed
    // leads from the hull to the world and Mul leads back. The size applies before the turn, the
    // position after it.
    return MulTransposed(w.rotation, HullOf(w).vertices[index] * w.size) + w.position;
}

bool Apart(float minA, float maxA, float minB, float maxB) {
    // Strict comparisons: intervals that share just an end point still count as overlapping.
    return minB > maxA || minA > maxB;
}

// Projections of both hulls onto the line between their centres, measured
// on the unit direction so that the margins keep their meaning at every
// distance; no test when the centres coincide.
bool ApartOnCentreLine(const WorldShape& a, const WorldShape& b) {
    const Vec3 delta = b.position - a.position;
    const float length = Length(delta);
    // Written as a negation so that a NaN length also ends here, as "not apart".
    if (!(length > 0.0f)) return false;
    const Vec3 axis = delta * (1.0f / length);
    float minA, maxA, minB, maxB;
    ProjectHullOnAxis(a, axis, minA, maxA);
    ProjectHullOnAxis(b, axis, minB, maxB);
    return Apart(minA, maxA, minB, maxB);
}

bool BoundingSpheresApart(const WorldShape& a, const WorldShape& b) {
    // The tolerance keeps pairs that are separated but still within contact range: with radii 1
    // and 2 at size 1, a pair is dropped only beyond a distance of 3.005.
    return Length(b.position - a.position) >
           HullOf(a).boundingRadius * a.size + HullOf(b).boundingRadius * b.size + kContactTolerance;
}

// A box's interval on an axis from the position's and the rows' dot products
// with the axis.
inline void BoxInterval(float centre, float d0, float d1, float d2, const ConvexShape& box, float size,
                        float& minOut, float& maxOut) {
    // The absolute values pick the box corner that reaches furthest along the axis. For an axis
    // equal to the first row, the dot products are 1, 0, 0 and r is halfExtents.x * size + 0.0025.
    // The axis need not be unit length, but the margin is not scaled with it.
    const float r = (std::fabs(d0) * box.halfExtents.x + std::fabs(d1) * box.halfExtents.y +
                     std::fabs(d2) * box.halfExtents.z) *
                        size +
                    kMargin;
    minOut = centre - r;
    maxOut = centre + r;
}

enum class AxisSearch { Separated, NoAxis, Found };

// The candidate axes in order: face axes of a, face axes of b, then the cross
// products of b's edge axes (outer) with a's (inner). The unit axis of least
// penetration, the first on ties.
AxisSearch LeastPenetrationAxis(const WorldShape& a, const WorldShape& b, Vec3& axisOut,
                                float& penetrationOut) {
    const ConvexShape& ha = HullOf(a);
    const ConvexShape& hb = HullOf(b);
    bool found = false;
    // Keeps the axis unless the two intervals on it are apart (false).
    auto keep = [&](const Vec3& axis, float lengthSq, float minA, float maxA, float minB, float maxB) {
        if (Apart(minA, maxA, minB, maxB)) return false;
        const float length = std::sqrt(lengthSq);
        // The shorter way out counts: for intervals 0 to 2 and 1.5 to 5 that is min(0.5, 5) = 0.5.
        // Dividing by the length makes axes of different lengths comparable; on an axis of length
        // 0.5 the pair's margins of 0.005 thus weigh 0.01.
        const float penetration = std::fmin(maxA - minB, maxB - minA) / length;
        if (!found || penetration < penetrationOut) {
            found = true;
            penetrationOut = penetration;
            axisOut = axis * (1.0f / length);
        }
        return true;
    };
    auto test = [&](const Vec3& axis) {
        const float lengthSq = LengthSquared(axis);
        // The cross product of nearly parallel edges has no usable direction. Returning true skips
        // the axis without calling the hulls separated.
        if (lengthSq < 1e-12f) return true;
        float minA, maxA, minB, maxB;
        ProjectHullOnAxis(a, axis, minA, maxA);
        ProjectHullOnAxis(b, axis, minB, maxB);
        return keep(axis, lengthSq, minA, maxA, minB, maxB);
    };
    if (ha.isBox && hb.isBox) {
        // A box's face normals and edge directions are its rotation's rows.
        // On the face axes the projections need only the dot products of the
        // rows with each other (each pair once: a dot product is the same
        // either way round).
        const Vec3 ra[3] = {Row(a.rotation, 0), Row(a.rotation, 1), Row(a.rotation, 2)};
        const Vec3 rb[3] = {Row(b.rotation, 0), Row(b.rotation, 1), Row(b.rotation, 2)};
        float aa[3][3], bb[3][3], ab[3][3];
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                aa[j][k] = Dot(ra[j], ra[k]);
                bb[j][k] = Dot(rb[j], rb[k]);
                ab[j][k] = Dot(ra[j], rb[k]);
            }
        }
        float minA, maxA, minB, maxB;
        for (int k = 0; k < 3; ++k) {
            if (aa[k][k] < 1e-12f) continue;
            BoxInterval(Dot(a.position, ra[k]), aa[0][k], aa[1][k], aa[2][k], ha, a.size, minA, maxA);
            // ab has a's rows first and b's second, so b's rows against a's axis k are
            // ab[k][0..2], while a's rows against b's axis k, in the next loop, are ab[0..2][k].
            BoxInterval(Dot(b.position, ra[k]), ab[k][0], ab[k][1], ab[k][2], hb, b.size, minB, maxB);
            if (!keep(ra[k], aa[k][k], minA, maxA, minB, maxB)) return AxisSearch::Separated;
        }
        for (int k = 0; k < 3; ++k) {
            if (bb[k][k] < 1e-12f) continue;
            BoxInterval(Dot(a.position, rb[k]), ab[0][k], ab[1][k], ab[2][k], ha, a.size, minA, maxA);
            BoxInterval(Dot(b.position, rb[k]), bb[0][k], bb[1][k], bb[2][k], hb, b.size, minB, maxB);
            if (!keep(rb[k], bb[k][k], minA, maxA, minB, maxB)) return AxisSearch::Separated;
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const Vec3 axis = Cross(rb[i], ra[j]);
                const float lengthSq = LengthSquared(axis);
                if (lengthSq < 1e-12f) continue;
                BoxInterval(Dot(a.position, axis), Dot(ra[0], axis), Dot(ra[1], axis), Dot(ra[2], axis), ha,
                            a.size, minA, maxA);
                BoxInterval(Dot(b.position, axis), Dot(rb[0], axis), Dot(rb[1], axis), Dot(rb[2], axis), hb,
                            b.size, minB, maxB);
                if (!keep(axis, lengthSq, minA, maxA, minB, maxB)) return AxisSearch::Separated;
            }
        }
    } else {
        // The table axes are in shape space and must be turned into the world before the test.
        // Face normals come first in the table, so edge directions start at faceAxisCount.
        for (int32_t k = 0; k < ha.faceAxisCount; ++k) {
            if (!test(MulTransposed(a.rotation, ha.axes[k]))) return AxisSearch::Separated;
        }
        for (int32_t k = 0; k < hb.faceAxisCount; ++k) {
            if (!test(MulTransposed(b.rotation, hb.axes[k]))) return AxisSearch::Separated;
        }
        for (int32_t i = 0; i < hb.edgeAxisCount; ++i) {
            const Vec3 edgeB = MulTransposed(b.rotation, hb.axes[hb.faceAxisCount + i]);
            for (int32_t j = 0; j < ha.edgeAxisCount; ++j) {
                const Vec3 edgeA = MulTransposed(a.rotation, ha.axes[ha.faceAxisCount + j]);
                if (!test(Cross(edgeB, edgeA))) return AxisSearch::Separated;
            }
        }
    }
    // NoAxis means that not one axis was long enough to test. HullVsHull takes it as no contact,
    // BodiesOverlap as an overlap.
    return found ? AxisSearch::Found : AxisSearch::NoAxis;
}

struct ClipPoint {
    Vec3 p;
    // True for a point made by a cut, false for an original corner of the face; only cut points
    // enter the average.
    bool crossing;
};

// The crossing points of X's faces clipped by Y, averaged, with the normal
// between the two bodies and the depth along it.
bool ClipHulls(const WorldShape& x, const WorldShape& y, Vec3& pointOut, Vec3& normalOut, float& depthOut) {
    // Works in y's frame, so that y's normals and vertices can be used without turning them. Each
    // face of x is cut in turn by the planes of all y's faces, and what is left is the part of
    // that face inside y.
    const ConvexShape& hx = HullOf(x);
    const ConvexShape& hy = HullOf(y);
    Vec3 sum;
    int32_t count = 0;
    ClipPoint polygon[kMaxClipPoints + 2];
    ClipPoint clipped[kMaxClipPoints + 2];
    for (int32_t f = 0; f < hx.faceCount; ++f) {
        const ConvexFace& face = hx.faces[f];
        int32_t size = 0;
        for (int32_t k = 0; k < face.cornerCount; ++k)
            polygon[size++] = {Mul(y.rotation, WorldVertex(x, face.corners[k].vertex) - y.position), false};
        // Stops early when fewer than three corners are left, as the face then lies outside y.
        for (int32_t g = 0; g < hy.faceCount && size >= 3 && size < kMaxClipPoints; ++g) {
            const ConvexFace& plane = hy.faces[g];
            const Vec3 onPlane = hy.vertices[plane.corners[0].vertex] * y.size;
            int32_t out = 0;
            for (int32_t i = 0; i < size && out < kMaxClipPoints; ++i) {
                const ClipPoint& previous = polygon[i == 0 ? size - 1 : i - 1];
                const ClipPoint& current = polygon[i];
                const float dp = Dot(plane.normal, previous.p - onPlane);
                const float dc = Dot(plane.normal, current.p - onPlane);
                if ((dc <= 0.0f) != (dp <= 0.0f)) {
                    // The two distances lie on different sides of zero here, so the divisor cannot
                    // be 0. With dp = 1 and dc = -3, t is 0.25, a quarter of the way from previous
                    // to current.
                    const float t = dp / (dp - dc);
                    clipped[out++] = {previous.p + (current.p - previous.p) * t, true};
                }
                // The crossing is stored before the current corner, which keeps the corners in
                // their walking order for the next plane.
                if (dc <= 0.0f && out < kMaxClipPoints) clipped[out++] = current;
            }
            for (int32_t i = 0; i < out; ++i)
                polygon[i] = clipped[i];
            size = out;
        }
        if (size < 3) continue;
        for (int32_t i = 0; i < size; ++i) {
            // An edge of x that pierces y is cut in both faces sharing it, so its crossing weighs
            // twice in the average.
            if (!polygon[i].crossing) continue;
            sum += polygon[i].p;
            ++count;
        }
    }
    // No crossings are left when y swallows x whole as well as when the two miss each other; both
    // cases give no contact here.
    if (count == 0) return false;
    const Vec3 point = MulTransposed(y.rotation, sum * (1.0f / static_cast<float>(count))) + y.position;
    Vec3 n;
    if (x.owner != nullptr && y.owner != nullptr) {
        // The normal points from x to y. It joins the bodies' positions shifted by comOffset when
        // both owners are known, otherwise the positions of the placements.
        n = (y.owner->position + y.owner->comOffset) - (x.owner->position + x.owner->comOffset);
    } else {
        n = y.position - x.position;
    }
    const float length = Length(n);
    // Coinciding centres give no direction, so the y axis stands in.
    n = length > 0.0f ? n * (1.0f / length) : Vec3{0.0f, 1.0f, 0.0f};
    float minY, maxY;
    ProjectHullOnLocalAxis(y, Mul(y.rotation, n), minY, maxY);
    pointOut = point;
    normalOut = n;
    // Measures from the point back to y's near side along n. With minY = -1.0025 and the point at
    // -0.9, the depth is -1.0025 + 0.9 - 0.005 = -0.1075; more negative is deeper.
    depthOut = minY - Dot(point - y.position, n) - kContactTolerance;
    return true;
}

WorldShape PlaceShape(const RigidBody& body, const CollisionShape& shape) {
    // Used by BodiesOverlap, whose tests never read the owner, so it stays null. The shape's
    // offset is scaled with the body before it is turned into the world.
    WorldShape w;
    w.rotation = shape.rotation * body.rotation;
    w.inverseRotation = Transposed(w.rotation);
    w.position = body.position + body.WorldOffset(shape.offset * body.scale);
    w.shape = &shape;
    w.size = body.scale;
    w.owner = nullptr;
    return w;
}

// One hull of a pair prepared for the point tests: its face planes' points at
// the hull's size, and the world positions of its contact face's corners.
// (The tables are left unset until Prepare fills what the hull uses.)
struct PreparedHull {
    PreparedHull() {}
    const WorldShape* placement = nullptr;
    const ConvexShape* shape = nullptr;
    const ConvexFace* face = nullptr;
    // The union keeps Vec3's constructors from running, so no time goes into clearing 48 points
    // for every hull prepared.
    union {
        Vec3 planePoints[kMaxHullFaces];
    };
    union {
        Vec3 faceCorners[kMaxFaceCorners];
    };

    void Prepare(const WorldShape& w, int32_t contactFace) {
        // Keeps pointers to the placement and its shape, so both must outlive this object.
        // contactFace must be a valid index; HullVsHull rules out -1 beforehand.
        placement = &w;
        shape = &HullOf(w);
        for (int32_t f = 0; f < shape->faceCount; ++f)
            planePoints[f] = shape->vertices[shape->faces[f].corners[0].vertex] * w.size;
        face = &shape->faces[contactFace];
        for (int32_t k = 0; k < face->cornerCount; ++k)
            faceCorners[k] = WorldVertex(w, face->corners[k].vertex);
    }
    // PointInHull with the planes at hand.
    bool Contains(const Vec3& point) const {
        // Turning the point into the hull's frame once is cheaper than turning every plane. The
        // slack of 0.01 lets a corner that rests on a face, or floats up to a centimetre off it,
        // still count as inside.
        const Vec3 l = Mul(placement->rotation, point - placement->position);
        for (int32_t f = 0; f < shape->faceCount; ++f) {
            if (Dot(shape->faces[f].normal, l - planePoints[f]) > 0.01f) return false;
        }
        return true;
    }
    // The world position of a vertex of the contact face's edge at corner k.
    const Vec3& EdgeEnd(int32_t k, int32_t vertex) const {
        // The edge at corner k joins the previous corner to k, so a vertex that is not k's own
        // must be the previous one; before corner 0 comes the last corner. The edge table may
        // store the edge the other way round, hence the lookup by vertex.
        if (face->corners[k].vertex == vertex) return faceCorners[k];
        return faceCorners[k == 0 ? face->cornerCount - 1 : k - 1];
    }
};

// EdgeEdgePoint with the edges given by a start and a direction (end minus
// start).
inline bool EdgeCrossing(const Vec3& a0, const Vec3& ea, const Vec3& b0, const Vec3& eb, const Vec3& normal,
                         Vec3& pointOut) {
    Vec3 c = Cross(ea, eb);
    const float lengthSq = LengthSquared(c);
    // Parallel edges have no single crossing, and edges of almost no length no direction.
    if (lengthSq < 1e-8f) return false;
    c = c * (1.0f / std::sqrt(lengthSq));
    // The shortest link between the lines must lie within about 8 degrees of the contact normal,
    // in either sense, or the edges do not face each other.
    if (std::fabs(Dot(c, normal)) < 0.99f) return false;
    // Where line B crosses the plane through line A spanned with c, then half
    // the way over to line A along c.
    const Vec3 planeNormal = Cross(ea, c);
    const float den = Dot(planeNormal, eb);
    if (den == 0.0f) return false;
    // The lines are unbounded, as t is not held to 0..1. For A along x through the origin and B
    // from (0.5, 0.02, -1) to (0.5, 0.02, 1), t is 0.5, q is (0.5, 0.02, 0) and the point is (0.5,
    // 0.01, 0), halfway between the lines.
    const float t = Dot(planeNormal, a0 - b0) / den;
    const Vec3 q = b0 + eb * t;
    pointOut = q + c * (Dot(a0 - q, c) * 0.5f);
    return true;
}

// The vertex points a test made so far (left unset beyond their count).
struct PointList {
    PointList() {}
    union {
        Vec3 points[kMaxHullContacts];
    };
};

// The edges of a contact face in world space, each from its start vertex
// with its direction, and the edge code's bits of its two ends.
struct FaceEdges {
    FaceEdges() {}
    int32_t count = 0;
    union {
        Vec3 start[kMaxFaceCorners];
    };
    union {
        Vec3 direction[kMaxFaceCorners];
    };
    uint32_t code[kMaxFaceCorners];

    // shift: where the edge's start index goes in the code (its end three
    // bits above).
    void Prepare(const PreparedHull& hull, int shift) {
        const ConvexShape& shape = *hull.shape;
        const ConvexFace& face = *hull.face;
        count = face.cornerCount;
        for (int32_t k = 0; k < count; ++k) {
            const ConvexEdge& edge = shape.edges[face.corners[k].edge];
            start[k] = hull.EdgeEnd(k, edge.from);
            direction[k] = hull.EdgeEnd(k, edge.to) - start[k];
            // An edge from vertex 2 to vertex 5 gives 5 * 8 + 2 = 42 with shift 0, and 42 * 64 =
            // 2688 with shift 6.
            code[k] =
                (static_cast<uint32_t>(edge.to) << (shift + 3)) | (static_cast<uint32_t>(edge.from) << shift);
        }
    }
};

}  // namespace

const ConvexShape& HullOf(const WorldShape& w) {
    // The cast is unchecked: the placement must hold a shape of kind Convex, as BodiesOverlap
    // makes sure by testing the kind first.
    return *static_cast<const ConvexShape*>(w.shape);
}

void ProjectHullOnAxis(const WorldShape& hull, const Vec3& axis, float& minOut, float& maxOut) {
    const ConvexShape& shape = HullOf(hull);
    const float c = Dot(hull.position, axis);
    if (shape.isBox) {
        BoxInterval(c, Dot(Row(hull.rotation, 0), axis), Dot(Row(hull.rotation, 1), axis),
                    Dot(Row(hull.rotation, 2), axis), shape, hull.size, minOut, maxOut);
        return;
    }
    float lo, hi;
    // Turning the one axis into the hull's frame saves turning each vertex into the world; the
    // position's own projection is added afterwards.
    ProjectHullOnLocalAxis(hull, Mul(hull.rotation, axis), lo, hi);
    minOut = lo + c;
    maxOut = hi + c;
}

void ProjectHullOnLocalAxis(const WorldShape& hull, const Vec3& axis, float& minOut, float& maxOut) {
    // The axis is in the hull's frame and the interval is relative to the hull's position, which
    // ClipHulls relies on for its depth.
    const ConvexShape& shape = HullOf(hull);
    if (shape.isBox) {
        const float r = (std::fabs(axis.x) * shape.halfExtents.x + std::fabs(axis.y) * shape.halfExtents.y +
                         std::fabs(axis.z) * shape.halfExtents.z) *
                            hull.size +
                        kMargin;
        minOut = -r;
        maxOut = r;
        return;
    }
    float lo = 0.0f, hi = 0.0f;
    for (int32_t i = 0; i < shape.vertexCount; ++i) {
        const float d = Dot(shape.vertices[i], axis);
        // The first vertex sets both ends, because a hull that does not surround its origin may
        // have an interval without 0.
        if (i == 0 || d < lo) lo = d;
        if (i == 0 || d > hi) hi = d;
    }
    minOut = lo * hull.size - kMargin;
    maxOut = hi * hull.size + kMargin;
}

int32_t FindContactFace(const WorldShape& hull, const Vec3& direction) {
    const ConvexShape& shape = HullOf(hull);
    int32_t best = -1;
    float bestDot = 0.0f;
    for (int32_t f = 0; f < shape.faceCount; ++f) {
        // The smallest dot product marks the face looking most against the direction. The first
        // face wins a tie, and a hull without faces gives -1.
        const float d = Dot(MulTransposed(hull.rotation, shape.faces[f].normal), direction);
        if (best < 0 || d < bestDot) {
            best = f;
            bestDot = d;
        }
    }
    return best;
}

bool PointInHull(const WorldShape& hull, const Vec3& point) {
    const ConvexShape& shape = HullOf(hull);
    const Vec3 l = Mul(hull.rotation, point - hull.position);
    for (int32_t f = 0; f < shape.faceCount; ++f) {
        const ConvexFace& face = shape.faces[f];
        // Any corner of a face fixes its plane, so the first one serves. The slack is the same as
        // in PreparedHull::Contains.
        if (Dot(face.normal, l - shape.vertices[face.corners[0].vertex] * hull.size) > 0.01f) return false;
    }
    return true;
}

bool EdgeEdgePoint(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, const Vec3& normal,
                   Vec3& pointOut) {
    // The point may lie beyond the ends of either edge, so the caller has to check it, as
    // HullVsHull does with its two Contains tests.
    return EdgeCrossing(a0, a1 - a0, b0, b1 - b0, normal, pointOut);
}

bool HullVsHullByClipping(PhysicsWorld& world, const WorldShape& x, const WorldShape& y) {
    Vec3 point, normal;
    float depth;
    if (!ClipHulls(x, y, point, normal, depth)) return false;
    // The bare code names no vertex or edge, since the point is an average.
    world.AddContact(kHullCode, x.owner, y.owner, point, normal, depth);
    return true;
}

bool HullVsHull(PhysicsWorld& world, const WorldShape& a, const WorldShape& b) {
    if (BoundingSpheresApart(a, b)) return false;
    if (ApartOnCentreLine(a, b)) return false;
    // A velocity difference above 15 (15 * 15 = 225) between two bodies that are not passive takes
    // the clipping path. It yields one contact at most, with the normal between the centres
    // instead of the least-penetration axis.
    if (a.owner != nullptr && b.owner != nullptr && !a.owner->passive && !b.owner->passive &&
        LengthSquared(a.owner->velocity - b.owner->velocity) > 225.0f) {
        return HullVsHullByClipping(world, a, b);
    }
    Vec3 n;
    float p = 0.0f;
    if (LeastPenetrationAxis(a, b, n, p) != AxisSearch::Found) return false;
    // The search may return the axis in either sense. From here n points from a to b, which the
    // choice of faces below depends on.
    if (Dot(b.position - a.position, n) < 0.0f) n = -n;

    const ConvexShape& ha = HullOf(a);
    const ConvexShape& hb = HullOf(b);
    const int32_t fa = FindContactFace(a, -n);
    const int32_t fb = FindContactFace(b, n);
    ha.contactFace = fa;
    hb.contactFace = fb;
    if (fa < 0 || fb < 0) return false;

    PreparedHull pa;
    PreparedHull pb;
    pa.Prepare(a, fa);
    pb.Prepare(b, fb);

    PointList madeList;
    Vec3* made = madeList.points;
    int madeCount = 0;
    auto nearMade = [&](const Vec3& q, int count) {
        for (int i = 0; i < count; ++i) {
            // Points closer than 0.0001 count as the same, so corners of both hulls that coincide
            // make one contact.
            if (LengthSquared(q - made[i]) < 1e-8f) return true;
        }
        return false;
    };
    // Vertices of one contact face inside the other hull.
    auto vertexPoints = [&](const PreparedHull& from, const PreparedHull& other) {
        const ConvexFace& f = *from.face;
        for (int32_t k = 0; k < f.cornerCount; ++k) {
            const int32_t vertex = f.corners[k].vertex;
            const Vec3& v = from.faceCorners[k];
            if (!other.Contains(v) || nearMade(v, madeCount)) continue;
            // Every point of this manifold gets the same normal and the depth -p, not a depth of
            // its own. The vertex index fits the low byte, as a hull has at most 80 vertices.
            world.AddContact(kHullCode | 0xFF00u | (static_cast<uint32_t>(vertex) & 0xFFu), a.owner, b.owner,
                             v, n, -p);
            made[madeCount++] = v;
            if (madeCount == kMaxHullContacts) return true;
        }
        return false;
    };
    if (vertexPoints(pa, pb)) return true;
    if (vertexPoints(pb, pa)) return true;

    // Crossings of the two faces' edges.
    const int vertexPointCount = madeCount;
    // Counts vertex and edge points together against the limit, while made holds vertex points
    // alone; edge points are compared with those, not with each other.
    int total = madeCount;
    FaceEdges edgesA;
    FaceEdges edgesB;
    edgesA.Prepare(pa, 0);
    edgesB.Prepare(pb, 6);
    for (int32_t i = 0; i < edgesA.count; ++i) {
        for (int32_t j = 0; j < edgesB.count; ++j) {
            Vec3 q;
            if (!EdgeCrossing(edgesA.start[i], edgesA.direction[i], edgesB.start[j], edgesB.direction[j], n,
                              q))
                continue;
            // Being inside both hulls is what confines the crossing of two unbounded lines to the
            // overlap.
            if (nearMade(q, vertexPointCount) || !pa.Contains(q) || !pb.Contains(q)) continue;
            const uint32_t code = edgesB.code[j] | edgesA.code[i];
            world.AddContact(kHullCode | (code & 0xFFFFFFu), a.owner, b.owner, q, n, -p);
            if (++total == kMaxHullContacts) return true;
        }
    }
    if (total > 0) return true;

    // The faces gave no point: one contact from clipping, along the
    // separating axis.
    Vec3 point, clipNormal;
    float clipDepth;
    if (!ClipHulls(a, b, point, clipNormal, clipDepth)) return false;
    // Just the point is taken from the clipping; its normal and depth are dropped in favour of
    // those of the axis search.
    world.AddContact(kHullCode, a.owner, b.owner, point, n, -p);
    return true;
}

bool BodiesOverlap(const RigidBody& body1, const RigidBody& body2) {
    for (const CollisionShape* s1 = body1.shapes; s1 != nullptr; s1 = s1->next.get()) {
        if (s1->kind != ShapeKind::Convex) continue;
        const WorldShape w1 = PlaceShape(body1, *s1);
        for (const CollisionShape* s2 = body2.shapes; s2 != nullptr; s2 = s2->next.get()) {
            if (s2->kind != ShapeKind::Convex) continue;
            const WorldShape w2 = PlaceShape(body2, *s2);
            // The cheap rejections move on to the next pair, while the first pair not found
            // separated settles the answer for both bodies.
            if (BoundingSpheresApart(w1, w2) || ApartOnCentreLine(w1, w2)) continue;
            Vec3 axis;
            float penetration = 0.0f;
            if (LeastPenetrationAxis(w1, w2, axis, penetration) != AxisSearch::Separated) return true;
        }
    }
    return false;
}

bool RayVsHull(const WorldShape& hull, const Vec3& origin, const Vec3& direction, float& entryOut) {
    const ConvexShape& shape = HullOf(hull);
    const Vec3 o = Mul(hull.rotation, origin - hull.position);
    const Vec3 d = Mul(hull.rotation, direction);
    // Starting at 0 makes a ray that begins inside the hull enter at 0, and leaves out planes
    // behind the origin. Entry is in multiples of direction, with no upper limit here.
    float entry = 0.0f;
    float exit = FLT_MAX;
    for (int32_t f = 0; f < shape.faceCount; ++f) {
        const ConvexFace& face = shape.faces[f];
        const float num = Dot(shape.vertices[face.corners[0].vertex] * hull.size - o, face.normal);
        const float den = Dot(d, face.normal);
        // The ray runs along this plane: starting outside it means a miss, starting inside means
        // the plane sets no limit.
        if (std::fabs(den) < 1.1920929e-7f) {
            if (num < 0.0f) return false;
            continue;
        }
        // A ray going against the normal enters through the plane, otherwise it leaves. For faces
        // at x = -1 and x = 1, an origin at -3 and direction 1, entry is -2 / -1 = 2 and exit is 4
        // / 1 = 4.
        if (den < 0.0f)
            entry = std::fmax(entry, num / den);
        else
            exit = std::fmin(exit, num / den);
    }
    // Leaving one plane before entering another means the ray passes by; entryOut is then left
    // unwritten.
    if (exit < entry) return false;
    entryOut = entry;
    return true;
}

}  // namespace bm
