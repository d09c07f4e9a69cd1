#pragma once
// Contact tests against the level triangles that the level shape gathered for
// the other body (physics/level_shape.h). Contacts against the level have no
// second body. Both tests return whether they made a contact.

#include <cstdint>

namespace bm {

class PhysicsWorld;
struct WorldShape;

// Contacts (sphere's owner, the world) with the triangles whose front faces
// the sphere centre within its radius + 0.005; at most 24, never two within
// 0.01 m of each other.
bool SphereVsLevel(PhysicsWorld& world, const WorldShape& level, const WorldShape& sphere);

// The triangles cut down to their parts inside the hull, merged into patches
// where they share points; one contact (hull's owner, the world) per patch
// point. At most 64 patch points and 64 patches per call.
bool HullVsLevel(PhysicsWorld& world, const WorldShape& level, const WorldShape& hull);

// Whether the triangle (vertex indices into a level vertex array, game
// units) keeps at least three points when clipped by the hull's face planes.
bool TriangleTouchesHull(const WorldShape& hull, const uint16_t* indices, const float* vertices);

}  // namespace bm
