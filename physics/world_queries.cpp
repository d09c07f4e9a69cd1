/*
 * Casts a ray at the level, the placed objects and the active bodies in turn, with one shared
 * distance that shrinks at each hit, so the last hit written is the nearest. A separate slab test
 * finds where a ray enters an oriented box. The walk towards a point runs the proximity test at
 * each step, and that test visits only the level cells around the point. No function here keeps
 * state between calls.
 */
#include "physics/world_queries.h"

#include <cmath>
#include <limits>

#include "physics/level_queries.h"
#include "physics/level_shape.h"
#include "physics/level_tables.h"
#include "physics/physics_world.h"

namespace bm {
namespace {

// Kinds without a case, such as 3, are reported as level hits, and the caller then gives index 0
// instead of the owner's index.
int32_t HitKindOfBody(int32_t kind) {
    switch (kind) {
        case 1:
            return kTraceCar;
        case 2:
            return kTraceTrafficCar;
        case 4:
            return kTraceLooseProp;
        case 5:
            return kTraceTrailer;
        case 6:
            return kTraceTrain;
        case 7:
            return kTraceHelicopter;
        default:
            return kTraceLevel;
    }
}

}  // namespace

bool TraceSegmentAgainstWorld(const PhysicsWorld& world, const LevelGeometry& level, const Vec3& origin,
                              const Vec3& direction, float& distance, int32_t& hitKind, int32_t& index,
                              int32_t excludedCar) {
    bool hit = false;
    if (RayCastLevel(level, origin, direction, distance)) {
        hitKind = kTraceLevel;
        index = 0;
        hit = true;
    }
    int32_t list, objectIndex;
    if (RayCastObjects(level, origin, direction, distance, list, objectIndex)) {
        hitKind = kTraceSceneObject + list;
        index = objectIndex;
        hit = true;
    }
    for (int32_t n = world.activeHead; n >= 0; n = world.nodes[n].next) {
        const RigidBody& body = *world.nodes[n].body;
        float entry;
        // The bounding box only screens: a body whose box starts beyond the nearest hit so far
        // cannot improve on it, and a box hit alone never counts.
        if (!SegmentIntersectsBox(origin, direction, body.boundsMin, body.boundsMax, entry) ||
            entry > distance)
            continue;
        // The kind is compared too, because a body of another kind may carry the same ownerIndex
        // as the excluded car.
        if (body.kind == 1 && body.ownerIndex == excludedCar) continue;
        if (RayCastBodyShapes(body, origin, direction, distance)) {
            hitKind = HitKindOfBody(body.kind);
            index = hitKind == kTraceLevel ? 0 : body.ownerIndex;
            hit = true;
        }
    }
    return hit;
}

bool LocatePointInBox(const Vec3& centre, const Vec3 axes[3], const Vec3& origin, const Vec3& direction,
                      Vec3& point) {
    const float infinity = std::numeric_limits<float>::infinity();
    float entry[3];
    float exit[3];
    for (int k = 0; k < 3; ++k) {
        // Dividing by the squared length measures in half-extents, so each slab runs from -1 to 1.
        // For axis (2,0,0), centre 0, origin x -6 and direction (1,0,0), o is -3 and d 0.5, which
        // gives entry 4, exit 8 and a point at x -2.
        const float inverse = 1.0f / LengthSquared(axes[k]);
        const float o = Dot(origin - centre, axes[k]) * inverse;
        const float d = Dot(direction, axes[k]) * inverse;
        if (d == 0.0f) {
            // Parallel to the slab: inside it everywhere or nowhere.
            const bool inside = -1.0f <= o && o <= 1.0f;
            // Infinite limits let the comparisons below handle this case: inside, the slab never
            // narrows the interval; outside, the interval is empty and the result is false.
            entry[k] = inside ? -infinity : infinity;
            exit[k] = inside ? infinity : -infinity;
            continue;
        }
        const float t1 = (-1.0f - o) / d;
        const float t2 = (1.0f - o) / d;
        entry[k] = std::fmin(t1, t2);
        exit[k] = std::fmax(t1, t2);
    }
    if (entry[0] > exit[1] || entry[1] > exit[0]) return false;
    float enter = std::fmax(entry[0], entry[1]);
    float leave = std::fmin(exit[0], exit[1]);
    if (enter > exit[2] || entry[2] > leave) return false;
    enter = std::fmax(enter, entry[2]);
    leave = std::fmin(leave, exit[2]);
    // Moves the entry up to the origin when the ray starts inside; a box wholly behind still has a
    // negative leave and is refused next.
    enter = std::fmax(enter, 0.0f);
    if (leave < 0.0f) return false;
    point = origin + direction * enter;
    return true;
}

bool PointTouchesLevel(const LevelGeometry& level, const Vec3& point) {
    int32_t c0, c1, r0, r1;
    // The 20-unit square around the point can straddle a border between the 256-unit cells, so
    // neighbouring cells are searched too.
    if (!level.CellSpan((point.x - 10.0f) / 256.0f, (point.x + 10.0f) / 256.0f, false, c0, c1) ||
        !level.CellSpan((point.z - 10.0f) / 256.0f, (point.z + 10.0f) / 256.0f, true, r0, r1))
        return false;
    bool touches = false;
    for (int32_t row = r0; row <= r1 && !touches; ++row) {
        for (int32_t column = c0; column <= c1 && !touches; ++column) {
            level.ForEachTriangleInCell(column, row, [&](const LevelTriangle& triangle) {
                const Vec3 v[3] = {LevelVertex(triangle.vertices, triangle.indices[0]) - point,
                                   LevelVertex(triangle.vertices, triangle.indices[1]) - point,
                                   LevelVertex(triangle.vertices, triangle.indices[2]) - point};
                const float d = Dot(triangle.normal, v[0]);
                // A triangle whose plane is over 10 units away cannot be in reach, which spares
                // the costlier test. Returning true goes on to the next triangle.
                if (std::fabs(d) > 10.0f) return true;
                touches = FootTouchesTriangle(v, triangle.normal, d, 10.0f, 0.00001f);
                return !touches;
            });
        }
    }
    return touches;
}

// For a length of 35 with nothing in the way it takes three steps and returns the point at 30.
// Neither start nor end is tested itself, so a blocked first step returns start.
Vec3 HasLineOfSight(const LevelGeometry& level, const Vec3& start, const Vec3& end, Vec3& point) {
    const Vec3 v = end - start;
    const float length = Length(v);
    // When start equals end this division yields no usable step, but remaining is then 0, the loop
    // is not entered and start is returned.
    const Vec3 step = v * (10.0f / length);
    Vec3 q = start;
    float remaining = length;
    while (remaining > 10.0f) {
        const Vec3 next = q + step;
        if (PointTouchesLevel(level, next)) break;
        q = next;
        const float left = remaining - 10.0f;
        // A walk so long that a step no longer shortens it ends here.
        if (!(left < remaining)) break;
        remaining = left;
    }
    point = q;
    return q;
}

}  // namespace bm
