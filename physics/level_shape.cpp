/*
 * Collects the parts of the level near one body into the scratch lists of a LevelShape.
 * GatherLevelTriangles walks the grid cells around the body, lists the solid triangles it touches
 * and turns water triangles into a water level for the body's owner. GatherLevelProxies walks the
 * coarser chunks, gives fixed objects a proxy slot and queues kickable ones. It has to run second
 * for a body, because the triangle pass also empties the proxy list.
 */
#include "physics/level_shape.h"

#include <cmath>

#include "physics/kick_views.h"
#include "physics/kickables.h"
#include "physics/level_collision.h"

namespace bm {
namespace {

// A square view frustum at scale 1: its half-width is nearDistance at the view position and grows
// linearly to farHalfWidth at farDistance. The zone also reaches nearDistance behind the view.
struct KickZone {
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float farHalfWidth = 0.0f;
};

// Whether a body at position p (metres) lies in the kick zone of one of the
// views.
bool InKickZone(const Vec3& p, const KickZone& zone, const KickViews& views) {
    const float s = views.scale;
    for (int32_t i = 0; i < views.count && i < KickViews::kMaxViews; ++i) {
        const KickView& view = views.views[i];
        const Vec3 d = p - view.position;
        const float x = Dot(d, view.right);
        const float y = Dot(d, view.up);
        const float depth = Dot(d, view.forward);
        // For {40, 200, 160} at scale 1 the half-width is 40 at depth 0, 160 at depth 200 and 16
        // at depth -40. The scale enlarges all dimensions alike.
        const float w =
            s * zone.nearDistance + depth * (zone.farHalfWidth - zone.nearDistance) / zone.farDistance;
        if (-s * zone.nearDistance <= depth && depth < s * zone.farDistance && -w <= x && x < w && -w <= y &&
            y < w)
            return true;
    }
    return false;
}

}  // namespace

bool FootTouchesTriangle(const Vec3 v[3], const Vec3& n, float d, float r, float tolerance) {
    const Vec3 p = n * d;
    for (int k = 0; k < 3; ++k) {
        const Vec3& s = v[k];
        const Vec3& e1 = v[k == 2 ? 0 : k + 1];
        const Vec3 e = e1 - s;
        // e × n points out of the triangle, so a positive product puts the foot beyond this edge.
        // The product grows with edge length: a tolerance of 0.00001 allows 0.000005 m on a 2 m
        // edge. A zero-length edge gives 0, so with a tolerance of at least 0 it never reaches the
        // division.
        if (Dot(p - s, Cross(e, n)) > tolerance) {
            const float t = Dot(p - s, e) / LengthSquared(e);
            const Vec3 q = t < 0.0f ? s : (t > 1.0f ? e1 : s + e * t);
            return LengthSquared(q) <= r * r;
        }
    }
    return true;
}

LevelShape::LevelShape() : CollisionShape(ShapeKind::Level) {
    for (int32_t i = 0; i < kMaxLevelProxies; ++i)
        proxies[i] = &proxyBodies[i];
}

bool SphereTouchesTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n, float r) {
    const float d = Dot(n, a);
    // FootTouchesTriangle accepts a foot inside the triangle whatever d is, so its callers must
    // reject distant planes first.
    if (std::fabs(d) > r) return false;
    const Vec3 v[3] = {a, b, c};
    return FootTouchesTriangle(v, n, d, r, 0.0f);
}

// Crossing d with one edge gives a vector perpendicular to both, so the dot products leave a
// single unknown each. With a = (0,0,0), b = (2,0,0), c = (0,0,2), p = (0.5,5,1) and d = (0,-1,0),
// u is 0.25 and v is 0.5. If d is parallel to the plane the denominators are zero, and the
// infinite or NaN results fail the test.
bool ProjectPointOntoTriangle(const Vec3& p, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c,
                              float& u, float& v) {
    const Vec3 e1 = b - a;
    const Vec3 e2 = c - a;
    const Vec3 q = p - a;
    const Vec3 n1 = Cross(e2, d);
    const Vec3 n2 = Cross(d, e1);
    u = Dot(q, n1) / Dot(e1, n1);
    v = Dot(q, n2) / Dot(e2, n2);
    return u >= 0.0f && v >= 0.0f && u + v <= 1.0f;
}

void GatherLevelTriangles(LevelShape& shape, RigidBody& body, float radius) {
    // Reset before any early return, so a body off the grid gets empty lists rather than those of
    // the previous body.
    shape.triangleRefCount = 0;
    shape.proxyCount = 0;
    const LevelGeometry* level = shape.level;
    if (level == nullptr || !level->loaded()) return;
    Vec3 c = body.position;
    if (body.shapes != nullptr) c += body.WorldOffset(body.shapes->modelOffset) * body.scale;

    int32_t c0, c1, r0, r1;
    if (!level->CellSpanX(c.x - radius, c.x + radius, c0, c1) ||
        !level->CellSpanZ(c.z - radius, c.z + radius, r0, r1))
        return;
    float water = kNoWaterLevel;
    // Remembers the last range found, which spares the binary search while successive triangles
    // share a range.
    SurfaceLookup lookup;
    auto visit = [&](const LevelTriangle& triangle) {
        // The plane's distance first: most triangles of a cell end there.
        const Vec3& n = triangle.normal;
        const Vec3 first = LevelVertex(triangle.vertices, triangle.indices[0]) * 0.1f - c;
        const float d = Dot(n, first);
        if (std::fabs(d) > radius) return true;
        const Vec3 v[3] = {first, LevelVertex(triangle.vertices, triangle.indices[1]) * 0.1f - c,
                           LevelVertex(triangle.vertices, triangle.indices[2]) * 0.1f - c};
        // BuildTriangleReach sizes its boxes for this tolerance; raising it here alone could lose
        // triangles the cell walk has already skipped.
        if (!FootTouchesTriangle(v, n, d, radius, 0.00001f)) return true;
        const uint8_t surface = level->Surface(triangle.chunk, triangle.index, lookup);
        if ((surface & kSurfaceFound) == 0) return true;
        LevelTriangleRef ref;
        ref.indices = triangle.indices;
        ref.vertices = triangle.vertices;
        ref.normal = n;
        // Triangle 1207 in range 3 starting at 1200 packs as 7 | 3 << 16 = 196615.
        ref.surfaceId = static_cast<uint32_t>(triangle.index - level->Range(lookup.range).first) |
                        (static_cast<uint32_t>(lookup.range) << 16);
        if ((surface & kSurfaceSolid) != 0) {
            if (body.isCar) {
                if ((surface & kSurfaceKerb) != 0 && n.y < 0.95f) ref.flags |= kTriangleKerb;
                if ((surface & kSurfaceGuardRail) != 0) ref.flags |= kTriangleGuardRail;
            }
            shape.triangleRefs[shape.triangleRefCount++] = ref;
            // Returning false ends the whole walk, so a full list also ends the search for water.
            return shape.triangleRefCount < kMaxLevelTriangleRefs;
        }
        if ((surface & kSurfaceWater) != 0) {
            for (const WorldShape& placed : body.worldShapes) {
                if (placed.shape->kind != ShapeKind::Convex) continue;
                if (TriangleTouchesHull(placed, ref.indices, ref.vertices)) {
                    // Stays in game units, unlike the metre coordinates above; the highest water
                    // touched wins.
                    water = std::fmax(water, LevelVertex(ref.vertices, ref.indices[0]).y);
                    break;
                }
            }
        }
        return true;
    };
    bool going = true;
    for (int32_t row = r0; row <= r1 && going; ++row) {
        for (int32_t column = c0; column <= c1 && going; ++column)
            going = level->ForEachTriangleInCellNear(column, row, c, radius, visit);
    }
    const bool hasWaterLevel = body.kind == 1 || body.kind == 2 || body.kind == 4 || body.kind == 5;
    if (water > kNoWaterLevel && hasWaterLevel && shape.bodyOwners != nullptr)
        shape.bodyOwners->RaiseWaterLevel(body, water);
}

void GatherLevelProxies(LevelShape& shape, RigidBody& body, float radius, const KickViews& kickViews) {
    shape.proxyCount = 0;
    KickZone zone;
    bool hasZone = true;
    int32_t candidateClass;
    switch (body.kind) {
        case 1:
            zone = {40.0f, 200.0f, 160.0f};
            candidateClass = kKickByCar;
            break;
        case 2:
            zone = {40.0f, 150.0f, 130.0f};
            candidateClass = kKickByTrafficOrExplosion;
            break;
        case 5:
            zone = {40.0f, 150.0f, 130.0f};
            candidateClass = kKickByTrailer;
            break;
        case 4:
            zone = {30.0f, 100.0f, 90.0f};
            // Lighter loose props kick nothing, but still collide with fixed objects.
            hasZone = body.mass > 25.0f;
            candidateClass = kKickByLooseProp;
            break;
        default:
            return;
    }
    const LevelGeometry* level = shape.level;
    if (level == nullptr || !level->loaded()) return;
    const bool inZone = hasZone && InKickZone(body.position, zone, kickViews);

    const Vec3& p = body.position;
    // The margin brings in neighbouring chunks, each 102.4 m wide: at x = 90 with radius 3 the
    // span 62 to 118 covers two columns, where 87 to 93 would cover one.
    const float reach = radius + 25.0f;
    int32_t c0, c1, r0, r1;
    if (!level->ChunkSpanX(p.x - reach, p.x + reach, c0, c1) ||
        !level->ChunkSpanZ(p.z - reach, p.z + reach, r0, r1))
        return;
    auto visit = [&](PlacementList list, int32_t index, LevelPlacement& object) {
        const LevelObjectDef* def = level->ObjectDef(object.def);
        if (def == nullptr || def->model < 0) return true;
        const bool kickable = def->looseClass >= 0;
        // Kickable objects outside the zone are skipped entirely and do not become proxies either.
        if (!(def->looseClass == -1 || (kickable && inZone)) || object.gone != 0) return true;
        if (!(object.boundsMin.x < body.boundsMax.x && body.boundsMin.x < object.boundsMax.x &&
              object.boundsMin.y < body.boundsMax.y && body.boundsMin.y < object.boundsMax.y &&
              object.boundsMin.z < body.boundsMax.z && body.boundsMin.z < object.boundsMax.z))
            return true;
        const CollisionShape* shapeList = level->ShapeList(*def);
        if (shapeList == nullptr) return true;
        if (kickable) {
            // A full list drops the candidate: the zone kicks the ones it holds.
            if (shape.kickCandidates != nullptr)
                static_cast<void>(
                    shape.kickCandidates->Append(candidateClass, {&body, static_cast<int32_t>(list), index}));
            return true;
        }
        // The slot is only claimed by the increment at the end, so the returns below leave it
        // free.
        const int32_t slot = shape.proxyCount;
        if (object.namedObj >= 0) {
            RigidBody* named = level->NamedObjBody(object.namedObj);
            if (named == nullptr || named == &body) return true;
            // Borrows the object's own body instead of copying its placement.
            shape.proxies[slot] = named;
        } else {
            RigidBody& proxy = shape.proxyBodies[slot];
            // An earlier gathering may have left a named object's body in this slot.
            shape.proxies[slot] = &proxy;
            proxy.shapes = shapeList;
            proxy.position = object.position * 0.1f;
            for (int k = 0; k < 4; ++k)
                proxy.orientation[k] = object.orientation[k];
            proxy.scale = object.scale;
            proxy.kind = 3;
            proxy.collisionGroup = 4;
            proxy.collisionMask = 0xFFu;
            proxy.wheelsCollide = 1;
            proxy.passive = 1;
            // The proxy is reused between gatherings, so refresh it only after the new pose and
            // scale are set.
            proxy.UpdateDerived();
            proxy.UpdateWorldShapes();
        }
        return ++shape.proxyCount < kMaxLevelProxies;
    };
    bool going = true;
    for (int32_t row = r0; row <= r1 && going; ++row) {
        for (int32_t column = c0; column <= c1 && going; ++column)
            going = level->ForEachObjectInChunk(level->Chunk(column, row), visit);
    }
}

}  // namespace bm
