#pragma once
// Contact tests of a pair of world shapes where at least one side is a sphere
// or a plane. Each accepts a separation of up to 0.005 m and reports depth =
// separation − 0.005, so a resting contact sits at −0.005. They return whether
// they made at least one contact.

namespace bm {

class PhysicsWorld;
struct WorldShape;

bool SphereVsSphere(PhysicsWorld& world, const WorldShape& a, const WorldShape& b);
// Contact (sphere's owner, the world).
bool SphereVsPlane(PhysicsWorld& world, const WorldShape& sphere, const WorldShape& plane);
// One contact (hull's owner, the world) per vertex at or below the plane.
bool HullVsPlane(PhysicsWorld& world, const WorldShape& hull, const WorldShape& plane);
// Contact (box's owner, sphere's owner); box must have isBox set.
bool SphereVsBox(PhysicsWorld& world, const WorldShape& box, const WorldShape& sphere);
// Contact (hull's owner, sphere's owner); hands boxes to SphereVsBox.
bool SphereVsHull(PhysicsWorld& world, const WorldShape& hull, const WorldShape& sphere);

}  // namespace bm
