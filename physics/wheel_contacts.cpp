// Casting the wheels (and the ray probes) of a body against the shapes it is
// paired with.
#include <cfloat>
#include <cmath>

#include "physics/collision_shape.h"
#include "physics/level_shape.h"
#include "physics/physics_world.h"
#include "physics/wheel.h"

namespace bm {
namespace {

// The low four bits of the top byte are 8 in all four codes and mark a wheel contact, while the
// high four tell the shape kinds apart. The lower 24 bits stay clear so that Code can put the
// wheel index there: wheel 2 on a hull gives 0x58000002.
constexpr uint32_t kWheelOnPlane = 0x18u << 24;
constexpr uint32_t kWheelOnSphere = 0x28u << 24;
constexpr uint32_t kWheelOnHull = 0x58u << 24;
constexpr uint32_t kWheelOnLevel = 0x68u << 24;

// A wheel's ray: from the wheel centre at full compression along the
// suspension axis towards the ground, long enough to reach the bottom of the
// tyre at full droop. A hit at t (from −radius to length) stands for the
// suspension length bumpLength − (t − radius).
struct WheelRay {
    Vec3 start;
    Vec3 direction;
    float length = 0.0f;
};

// The direction is unit length only because suspensionAxis is, and every t below counts on that to
// be a distance. With bumpLength 0.3, droopLength 0.1 and radius 0.35 the ray is 0.55 long.
WheelRay RayOf(const RigidBody& body, const Wheel& w) {
    WheelRay ray;
    ray.start = body.position + body.WorldOffset(w.attachment + w.suspensionAxis * w.bumpLength);
    ray.direction = body.WorldOffset(-w.suspensionAxis);
    ray.length = (w.bumpLength - w.droopLength) + w.radius;
    return ray;
}

// With bumpLength 0.3, droopLength 0.1 and radius 0.35, a hit at t 0.35 gives 0.3 and one at the
// ray's end, 0.55, gives 0.1. A hit nearer than the radius gives more than bumpLength, and nothing
// is clamped here.
float LengthAt(const Wheel& w, float t) {
    return w.bumpLength - (t - w.radius);
}

uint32_t Code(uint32_t classCode, int32_t wheel) {
    return classCode | static_cast<uint32_t>(wheel);
}

}  // namespace

bool WheelsVsPlane(PhysicsWorld& world, const WorldShape& plane, RigidBody& body) {
    const Vec3 n = Row(plane.rotation, 1);
    bool offered = false;
    for (int32_t i = 0; i < body.wheelCount; ++i) {
        const Wheel& w = body.wheels[i];
        if (!WheelIsSimulated(w)) continue;
        const WheelRay ray = RayOf(body, w);
        const float facing = Dot(ray.direction, n);
        // Drops rays that run along the plane or away from it, which also keeps den above 0 for
        // the division below. The negated comparisons in these casts refuse NaN as well.
        if (!(facing < 0.0f)) continue;
        const float distance = Dot(ray.start - plane.position, n);
        const float den = -facing * ray.length;
        // Compares before dividing: distance up to den means t up to the ray's length. With facing
        // -0.5, length 0.55 and distance 0.2, den is 0.275 and t is 0.4.
        if (!(distance <= den)) continue;
        const float t = (distance / den) * ray.length;
        // A negative t means the start is already behind the plane. That still counts down to one
        // radius, so a deeply compressed wheel keeps its contact.
        if (!(t >= -w.radius)) continue;
        offered = true;
        // The normal is handed over pointing into the ground, away from the wheel, and the other
        // casts keep the same sign.
        world.AddWheelContact(&body, nullptr, ray.start + ray.direction * t, -n, LengthAt(w, t),
                              Code(kWheelOnPlane, i), 0.0f, 0.0f, -1);
    }
    return offered;
}

bool WheelsVsSphere(PhysicsWorld& world, const WorldShape& sphere, RigidBody& body) {
    const Vec3& c = sphere.position;
    const float r = sphere.size;
    bool offered = false;
    for (int32_t i = 0; i < body.wheelCount; ++i) {
        const Wheel& w = body.wheels[i];
        if (!WheelIsSimulated(w)) continue;
        const WheelRay ray = RayOf(body, w);
        const float projection = Dot(c - ray.start, ray.direction);
        // Squared distance from the sphere's centre to the ray's line. With r 1, the centre 1.2
        // ahead and 0.6 to the side, q2 is 0.36 and t becomes 1.2 - 0.8 = 0.4.
        const float q2 = LengthSquared(c - ray.start - ray.direction * projection);
        if (!(q2 <= r * r)) continue;
        // Only the nearer crossing is used; the far side of the sphere is never offered as ground.
        const float t = projection - std::sqrt(r * r - q2);
        if (!(t >= -w.radius && t <= ray.length)) continue;
        const Vec3 hit = ray.start + ray.direction * t;
        const Vec3 toCentre = c - hit;
        const float distance = Length(toCentre);
        // A hit exactly on the centre, as with a sphere of radius 0, has no direction to
        // normalise, so the body's own downward axis stands in.
        const Vec3 normal = distance > 0.0f ? toCentre * (1.0f / distance) : -Row(body.rotation, 1);
        offered = true;
        world.AddWheelContact(&body, sphere.owner, hit, normal, LengthAt(w, t), Code(kWheelOnSphere, i), 0.0f,
                              0.0f, -1);
    }
    return offered;
}

// Clips the ray against every face plane: the hit is the last plane entered, provided it comes
// before the first plane left.
bool WheelsVsHull(PhysicsWorld& world, const WorldShape& hull, RigidBody& body) {
    const auto& shape = *static_cast<const ConvexShape*>(hull.shape);
    bool offered = false;
    for (int32_t i = 0; i < body.wheelCount; ++i) {
        const Wheel& w = body.wheels[i];
        if (!WheelIsSimulated(w)) continue;
        const WheelRay ray = RayOf(body, w);
        // Cheap bounding-sphere rejection before the face loop. The ray is longer than the wheel
        // radius, so this reach also covers hits behind the start.
        const float reach = shape.boundingRadius * hull.size + ray.length + 0.005f;
        if (!(LengthSquared(ray.start - hull.position) <= reach * reach)) continue;
        // The ray moves into the hull's frame instead of all faces moving to the world. Rotation
        // keeps lengths, so t holds in both frames; hull.size scales the vertices below.
        const Vec3 s = Mul(hull.rotation, ray.start - hull.position);
        const Vec3 d = Mul(hull.rotation, ray.direction);
        float entry = -FLT_MAX;
        float exit = FLT_MAX;
        int32_t entryFace = -1;
        bool missed = false;
        for (int32_t f = 0; f < shape.faceCount && !missed; ++f) {
            const ConvexFace& face = shape.faces[f];
            const float den = Dot(face.normal, d);
            const float num = Dot(face.normal, s - shape.vertices[face.corners[0].vertex] * hull.size);
            // A ray parallel to a face never crosses its plane: outside it the whole hull is
            // missed, inside it the face sets no limit.
            if (std::fabs(den) < 1e-5f) {
                missed = num >= 0.0f;
                continue;
            }
            const float t = num / -den;
            // For a cube reaching 1 each way and a ray straight down from height 2, the top face
            // gives entry 1 and the bottom face exit 3.
            if (den < 0.0f) {
                if (entryFace < 0 || t > entry) {
                    entry = t;
                    entryFace = f;
                }
            } else {
                exit = std::fmin(exit, t);
            }
        }
        if (missed || entryFace < 0 || !(entry < exit) || !(entry >= -w.radius && entry <= ray.length))
            continue;
        offered = true;
        world.AddWheelContact(&body, hull.owner, ray.start + ray.direction * entry,
                              -MulTransposed(hull.rotation, shape.faces[entryFace].normal),
                              LengthAt(w, entry), Code(kWheelOnHull, i), 0.0f, 0.0f, -1);
    }
    return offered;
}

namespace {

// The hit of a ray (start, unit direction, length) with a gathered triangle:
// the triangle faces the ray, lies within length of the start, and the ray
// meets it inside at t ≥ minimum. u and v are the hit's barycentric
// coordinates.
bool RayHitsTriangle(const LevelTriangleRef& ref, const Vec3& start, const Vec3& direction, float length,
                     float minimum, float& t, float& u, float& v) {
    const Vec3& n = ref.normal;
    const float facing = Dot(n, direction);
    if (!(facing < 0.0f)) return false;
    Vec3 corner[3];
    // Level vertices are scaled by 0.1 to the units of the physics world and taken relative to the
    // start, so the ray begins at the origin in the tests below.
    for (int k = 0; k < 3; ++k)
        corner[k] = LevelVertex(ref.vertices, ref.indices[k]) * 0.1f - start;
    if (!SphereTouchesTriangle(corner[0], corner[1], corner[2], n, length)) return false;
    const float num = Dot(-corner[0], n);
    const float den = -facing * length;
    if (!(num <= den)) return false;
    // t is overwritten before the last two tests, so it means nothing to the caller when the
    // result is false.
    t = (num / den) * length;
    if (!(t >= minimum)) return false;
    return ProjectPointOntoTriangle(direction * t, direction, corner[0], corner[1], corner[2], u, v);
}

}  // namespace

bool WheelsVsLevel(PhysicsWorld& world, const WorldShape& level, RigidBody& body) {
    const auto& shape = *static_cast<const LevelShape*>(level.shape);
    bool offered = false;
    for (int32_t i = 0; i < body.wheelCount; ++i) {
        const Wheel& w = body.wheels[i];
        if (!WheelIsSimulated(w)) continue;
        const WheelRay ray = RayOf(body, w);
        for (int32_t k = 0; k < shape.triangleRefCount; ++k) {
            const LevelTriangleRef& ref = shape.triangleRefs[k];
            float t, u, v;
            if (!RayHitsTriangle(ref, ray.start, ray.direction, ray.length, -w.radius, t, u, v)) continue;
            // A kerb counts as level ground whatever its slope, so the contact normal stays
            // vertical and does not push the wheel sideways.
            const Vec3 normal = (ref.flags & kTriangleKerb) != 0 ? Vec3{0.0f, -1.0f, 0.0f} : -ref.normal;
            offered = true;
            world.AddWheelContact(&body, nullptr, ray.start + ray.direction * t, normal, LengthAt(w, t),
                                  Code(kWheelOnLevel, i), u, v, static_cast<int32_t>(ref.surfaceId));
        }
    }
    for (int32_t i = 0; i < body.probeCount; ++i) {
        RayProbe& probe = body.probes[i];
        const Vec3 start = body.position + body.WorldOffset(probe.origin);
        const Vec3 direction = body.WorldOffset(probe.direction);
        float best = probe.length;
        for (int32_t k = 0; k < shape.triangleRefCount; ++k) {
            float t, u, v;
            if (!RayHitsTriangle(shape.triangleRefs[k], start, direction, probe.length, 0.0f, t, u, v))
                continue;
            // While probe.hit is 0 the first hit is taken even at the full probe length. After
            // that only a strictly nearer one replaces it, so the earlier of two equal hits stays.
            if (probe.hit && !(t < best)) continue;
            probe.hitPoint = start + direction * t;
            probe.hit = 1;
            best = t;
        }
    }
    return offered;
}

}  // namespace bm
