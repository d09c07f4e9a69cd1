#pragma once
// Questions to the static level outside the collision step: where a ray
// meets the level triangles or a placed object, how far a sphere may move
// before it touches the level, and how far a camera probe that starts inside
// the level must move to get free. They read the level through a
// LevelGeometry and keep no state.
//
// Positions, directions and distances are metres; distances along a
// direction are multiples of the direction vector (the sweeps and the object
// ray cast need a unit direction). Only solid triangles count (not water,
// vegetation surfaces and the like).
//
// A ray that starts outside the grid starts where it enters the grid; one
// that never enters it finds nothing.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class LevelGeometry;
class RigidBody;

// One-sided: hits only when the ray travels against the triangle's winding
// normal (b − a) × (c − a); t ≥ 0.
bool RayIntersectsTriangle(const Vec3& origin, const Vec3& direction, const Vec3& a, const Vec3& b,
                           const Vec3& c, float& t);

// Where the ray from origin enters the box (0 when it starts inside); no
// upper limit on t.
bool SegmentIntersectsBox(const Vec3& origin, const Vec3& direction, const Vec3& boxMin, const Vec3& boxMax,
                          float& t);

// On a hit nearer than distance, distance becomes the distance of the
// nearest solid triangle.
bool RayCastLevel(const LevelGeometry& level, const Vec3& origin, const Vec3& direction, float& distance);

// The placed shapes of a body (spheres and convex hulls; the direction a
// unit vector) hit by the ray: on a hit nearer than distance, distance
// becomes the distance of the nearest one (0 when the ray starts inside it).
bool RayCastBodyShapes(const RigidBody& body, const Vec3& origin, const Vec3& direction, float& distance);

// Placed objects (fixed and kickable) hit by the ray by their collision
// shapes. On a hit nearer than distance: distance, the object's list (0
// scene, 1 track, 2 dynamic objects) and its index in that list.
bool RayCastObjects(const LevelGeometry& level, const Vec3& origin, const Vec3& direction, float& distance,
                    int32_t& objectList, int32_t& objectIndex);

// The earliest time (≤ t) at which a sphere moving along the unit direction
// touches the triangle from either side; 0 when it touches already.
bool SweepSphereAgainstTriangle(const Vec3& centre, float radius, const Vec3& direction, const Vec3& a,
                                const Vec3& b, const Vec3& c, const Vec3& normal, float& t);

// The time at which a probe sphere of radius 0.4 moving along the unit
// direction has passed completely through the triangle; t becomes the
// smaller of t and that time.
bool SweepProbeOutOfTriangle(const Vec3& centre, const Vec3& direction, const Vec3& a, const Vec3& b,
                             const Vec3& c, const Vec3& normal, float& t);

// On a hit, distance becomes the distance of the first contact of the moving
// sphere with a solid triangle.
bool SweepSphereAgainstLevel(const LevelGeometry& level, const Vec3& centre, float radius,
                             const Vec3& direction, float& distance);

// A probe sphere of radius 0.4 that overlaps the level at its centre: true
// with distance set to how far along the direction it must move to be clear
// (never beyond distance); false for a probe that starts free.
bool SweepProbeAgainstLevel(const LevelGeometry& level, const Vec3& centre, const Vec3& direction,
                            float& distance);

}  // namespace bm
