#pragma once
// The shape of the level body: for each body paired with the level the
// collision step gathers the level triangles near the body into the shape's
// triangle list and the fixed objects near it into proxy bodies, which the
// level contact tests and the wheel tests then read. Kickable objects near a
// body that moves in view of a camera are queued as kick candidates instead.
//
// The shape is scratch of the collision step (main thread only): its lists
// describe the body gathered last.

#include <cstdint>

#include "physics/collision_shape.h"
#include "physics/level_tables.h"
#include "physics/rigid_body.h"
#include "platform/vec3.h"

namespace bm {

struct KickCandidateTable;
struct KickViews;

inline constexpr int32_t kMaxLevelTriangleRefs = 2048;
inline constexpr int32_t kMaxLevelProxies = 16;
// LevelTriangleRef flags.
inline constexpr uint32_t kTriangleKerb = 1;  // the contact normal is straight up
inline constexpr uint32_t kTriangleGuardRail = 2;
// The water level of an owner without water below it, game units.
inline constexpr float kNoWaterLevel = -5000.0f;

struct LevelTriangleRef {
    const uint16_t* indices = nullptr;  // the triangle's three vertex indices
    const float* vertices = nullptr;    // the vertex array of its chunk (game units)
    Vec3 normal;                        // unit, the front side
    uint32_t surfaceId = 0;             // bits 0-15 position within its range, 16-31 the range
    uint32_t flags = 0;                 // kTriangleKerb, kTriangleGuardRail
};

// What the level asks of the records that embed bodies (cars, traffic cars,
// loose props, trailers), which it finds by the body's kind and owner
// back-reference. The race installs it.
class BodyOwnerAccess {
public:
    virtual ~BodyOwnerAccess() = default;
    // Raises the water level (game units) of the record holding the body to
    // at least height.
    virtual void RaiseWaterLevel(RigidBody& body, float height) = 0;
};

class LevelShape : public CollisionShape {
public:
    LevelShape();

    LevelTriangleRef triangleRefs[kMaxLevelTriangleRefs];
    int32_t triangleRefCount = 0;
    RigidBody* proxies[kMaxLevelProxies];
    RigidBody proxyBodies[kMaxLevelProxies];
    int32_t proxyCount = 0;

    // What the gatherings read and write; none of them owned.
    const LevelGeometry* level = nullptr;
    KickCandidateTable* kickCandidates = nullptr;
    BodyOwnerAccess* bodyOwners = nullptr;
};

// The level triangles touching the sphere of the given radius (metres) around
// the body into shape.triangleRefs (at most 2048; a triangle listed in
// several cells comes once per cell); clears the proxies; raises the water
// level of the body's owner when a hull of the body reaches into water.
void GatherLevelTriangles(LevelShape& shape, RigidBody& body, float radius);

// The fixed objects whose bounds overlap the body's into shape.proxies (at
// most 16); kickable ones near a body in the kick zone of one of the kick
// views (physics/kickables.h) become kick candidates.
void GatherLevelProxies(LevelShape& shape, RigidBody& body, float radius, const KickViews& kickViews);

// The touch test of a sphere of radius r at the origin against the triangle
// v[0..2] (relative to the centre, unit normal n) whose plane lies d = n·v[0]
// from the centre: true when the foot of the centre on the plane lies inside
// the triangle (or at most tolerance beyond an edge), or else when the point
// of the first edge it lies outside of that is nearest to the centre is
// within r.
bool FootTouchesTriangle(const Vec3 v[3], const Vec3& n, float d, float r, float tolerance);

// Whether a sphere of radius r at the origin touches the triangle a, b, c
// (relative to the sphere's centre) with unit normal n.
bool SphereTouchesTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n, float r);

// Where the line through p along d meets the plane of a, b, c:
// p + s·d = a + u·(b − a) + v·(c − a). True when that point lies inside the
// triangle; u and v are always written.
bool ProjectPointOntoTriangle(const Vec3& p, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c,
                              float& u, float& v);

}  // namespace bm
