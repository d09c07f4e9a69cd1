#pragma once
// Queries of the game logic against the physical world: what a shot hits
// first (level, placed objects, bodies), whether a point lies near the level
// and how far one can walk towards another point before coming near it, and
// where a ray enters an oriented box.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class LevelGeometry;
class PhysicsWorld;

// What TraceSegmentAgainstWorld hit, with the meaning of its index.
enum TraceHitKind : int32_t {
    kTraceLevel = 0,          // a level triangle or a body of another kind; index 0
    kTraceSceneObject = 1,    // index in SceneObjects
    kTraceTrackObject = 2,    // index in TrackObjects
    kTraceDynamicObject = 3,  // index in DynamicObjects
    kTraceCar = 4,            // the car's index
    kTraceTrafficCar = 5,     // the owners' index of the body (RigidBody::ownerIndex)
    kTraceTrailer = 6,
    kTraceLooseProp = 7,
    kTraceTrain = 8,
    kTraceHelicopter = 9,
};

// The nearest hit of the ray (metres, unit direction) within distance: the
// solid level triangles, then the placed objects, then every body of the
// world but the car whose index is excludedCar (any value that matches no car
// excludes none). On a hit, distance, hitKind and index are written; later
// stages replace a hit only by a nearer one. Without a hit nothing changes.
bool TraceSegmentAgainstWorld(const PhysicsWorld& world, const LevelGeometry& level, const Vec3& origin,
                              const Vec3& direction, float& distance, int32_t& hitKind, int32_t& index,
                              int32_t excludedCar);

// Where the ray enters the box centre + a·axes[0] + b·axes[1] + c·axes[2]
// (a, b, c in [−1, 1]; the axes need not be unit or orthogonal, none may
// have zero length): the origin itself when it starts inside. False when the
// ray misses the box or the box lies behind the origin.
bool LocatePointInBox(const Vec3& centre, const Vec3 axes[3], const Vec3& origin, const Vec3& direction,
                      Vec3& point);

// Whether the point (game units) lies within 10 units of any level triangle,
// solid or not.
bool PointTouchesLevel(const LevelGeometry& level, const Vec3& point);

// Walks from start towards end (game units) in steps of 10 units while each
// new point stays clear of the level (PointTouchesLevel) and more than 10
// units remain; writes the last clear point into point and returns it.
Vec3 HasLineOfSight(const LevelGeometry& level, const Vec3& start, const Vec3& end, Vec3& point);

}  // namespace bm
