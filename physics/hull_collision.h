#pragma once
// The contact test between two convex hulls (boxes included) and the hull
// routines it is built from: projection onto an axis, the contact face, a
// point against a hull, the crossing of two edges, a yes-or-no overlap test of
// two bodies and a ray against a hull. Projections carry a margin of 0.0025 on
// each side.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class ConvexShape;
class PhysicsWorld;
class RigidBody;
struct WorldShape;

// The convex shape of a world shape that is a hull or a box.
const ConvexShape& HullOf(const WorldShape& w);

// Separating-axis test for the axis of least penetration, then contact points
// from the two facing faces (at most 32); a clipping contact when the bodies
// move fast against each other or the faces give no point.
bool HullVsHull(PhysicsWorld& world, const WorldShape& a, const WorldShape& b);
// One contact from the intersection of X's surface with Y.
bool HullVsHullByClipping(PhysicsWorld& world, const WorldShape& x, const WorldShape& y);
// The hull's extent along a world axis (not necessarily unit), widened by the margin.
void ProjectHullOnAxis(const WorldShape& hull, const Vec3& axis, float& minOut, float& maxOut);
// The same for an axis in the hull's frame, relative to the hull's position.
void ProjectHullOnLocalAxis(const WorldShape& hull, const Vec3& axis, float& minOut, float& maxOut);
// The face whose world normal is most opposed to the direction (the first on ties).
int32_t FindContactFace(const WorldShape& hull, const Vec3& direction);
// Whether the point lies within 0.01 of the inner side of every face plane.
bool PointInHull(const WorldShape& hull, const Vec3& point);
// The midpoint of the closest points of the lines through edge a0-a1 and edge
// b0-b1, when their common perpendicular lies within about eight degrees of
// the normal; false for parallel edges or a steeper perpendicular.
bool EdgeEdgePoint(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, const Vec3& normal,
                   Vec3& pointOut);
// Whether any convex shape of the first body overlaps any convex shape of the second.
bool BodiesOverlap(const RigidBody& body1, const RigidBody& body2);
// Ray origin + t·direction against the hull; on a hit the entry parameter t
// (0 when the origin is inside), in units of the direction's length.
bool RayVsHull(const WorldShape& hull, const Vec3& origin, const Vec3& direction, float& entryOut);

}  // namespace bm
