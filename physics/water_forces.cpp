/*
 * Turns a water level into impulses on a body, hull vertex by hull vertex, and into timed splash
 * clouds; a separate routine steers fast airborne bodies towards their velocity. Buoyancy gives
 * every convex vertex an equal share of the body's mass times the time step and changes velocity
 * and spin as it goes, and the splash timing then works from the changed velocity. Water level and
 * splash time belong to the caller and carry state from call to call. Distances are in metres, but
 * the water level and cloud positions are ten times larger.
 */
#include "physics/water_forces.h"

#include <algorithm>
#include <cmath>

#include "physics/collision_shape.h"
#include "physics/loose_props.h"
#include "physics/rigid_body.h"
#include "platform/math3d.h"
#include "platform/random.h"

namespace bm {
namespace {

constexpr float kNoWater = -5000.0f;
constexpr float kNearSurface = 0.3f;  // metres: vertices this close splash
constexpr float kHeavyMass = 500.0f;  // kg
constexpr float kHeavyFactor = 1.3333334f;
constexpr float kSplashDetail[4] = {1.25f, 1.0f, 0.75f, 0.5f};

// The drag factor of a vertex at distance L (metres) from the body position.
float DragGrowth(float distance) {
    // The pieces meet without a jump: 0 at 0.2 m, 0.5 at 1.2 m, 1 at 2.2 m and 1.1 at 7.2 m.
    if (distance <= 0.2f) return 0.0f;
    if (distance <= 2.2f) return 0.5f * distance - 0.1f;
    return 1.0f + 0.02f * (distance - 2.2f);
}

float U() {
    return SimpleRandomFloat();
}

// One spray cloud and two drop clouds at the body, in the order of their
// random draws.
void Splash(const RigidBody& body, float waterLevel, float h, CloudSpawner* clouds) {
    const Vec3& p = body.position;
    const Vec3& v = body.velocity;
    {
        // Each statement makes one draw, because C++ leaves the order of calls within an
        // expression open. Draws happen even when clouds is null, so hiding the clouds does not
        // shift the random sequence.
        const float px = 10.0f * p.x + U() - 0.5f;
        const float pz = 10.0f * p.z + U() - 0.5f;
        const float dx = v.x + (2.0f * U() - 1.0f) * h;
        const float dz = v.z + (2.0f * U() - 1.0f) * h;
        const float lifetime = 0.25f + 0.5f * U();
        if (clouds != nullptr)
            clouds->SpawnCloud({px, waterLevel, pz}, {dx, 0.0f, dz}, 3.0f, 2.0f, lifetime, kWaterCloudColour,
                               kCloudSpray);
    }
    for (int drop = 0; drop < 2; ++drop) {
        const float px = 10.0f * p.x + U() - 0.5f;
        const float pz = 10.0f * p.z + U() - 0.5f;
        const float sx = 0.2f + 0.8f * U();
        const float dx = sx * v.x + (2.0f * U() - 1.0f) * h;
        const float dy = 2.0f + 4.0f * U();
        const float sz = 0.2f + 0.8f * U();
        const float dz = sz * v.z + (2.0f * U() - 1.0f) * h;
        const float lifetime = 0.5f + 0.5f * U();
        if (clouds != nullptr)
            clouds->SpawnCloud({px, waterLevel, pz}, {dx, dy, dz}, 3.0f, 2.0f, lifetime, kWaterCloudColour,
                               kCloudDrops);
    }
}

}  // namespace

bool ApplyBuoyancy(RigidBody& body, float& waterLevel, float& splashTime, const WaterStep& step) {
    if (body.enabled == 0 || body.sleepState >= kAsleep || waterLevel <= kNoWater) return false;
    int32_t n = 0;
    for (const CollisionShape* s = body.shapes; s != nullptr; s = s->next.get()) {
        if (s->kind == ShapeKind::Convex) n += static_cast<const ConvexShape*>(s)->vertexCount;
    }
    int32_t submerged = 0;
    int32_t nearSurface = 0;
    if (n > 0) {
        // Water height above the body position, in metres: level 25 with the body at 2 gives 0.5.
        const float w = waterLevel * 0.1f - body.position.y;
        float q = body.mass * step.dt / static_cast<float>(n);
        const bool heavy = body.mass >= kHeavyMass;
        if (heavy) q *= kHeavyFactor;
        // At rest with all vertices 0.5 m deep and gravity 12, a 100 kg body gets 12 - 1.3 = 10.7
        // m/s² of lift and slowly sinks; a 1000 kg body gets (12 + 2) · 4/3 = 18.7 and rises.
        const float massTerm = heavy ? 2.0f : -(1.5f - 0.002f * body.mass);
        for (const CollisionShape* s = body.shapes; s != nullptr; s = s->next.get()) {
            if (s->kind != ShapeKind::Convex) continue;
            const ConvexShape& hull = *static_cast<const ConvexShape*>(s);
            // A hull wholly above the surface is skipped, but its vertices still count in n, so a
            // partly immersed body gets only part of the lift.
            if (body.WorldOffset(hull.offset).y - hull.boundingRadius >= w) continue;
            for (int32_t i = 0; i < hull.vertexCount; ++i) {
                const Vec3 p = body.WorldOffset(MulTransposed(hull.rotation, hull.vertices[i]) + hull.offset);
                if (!(p.y < w)) continue;
                const Vec3 r = p - body.comOffset;
                // Spin is signed so that a point moves with r × ω, the reverse of the usual order,
                // and the torque below is j × r to match. Changing only one of them would make the
                // damping feed the spin.
                const Vec3 vp = body.velocity + Cross(r, body.angularVelocity);
                const float f = std::fmin(1.0f, 2.0f * (w - p.y));  // full at 0.5 m under the surface
                const float k = -1.5f * DragGrowth(Length(p));
                const float lift = step.gravity + k * vp.y + massTerm;
                const float a = f * q;
                const Vec3 j{k * vp.x * a, lift * a, k * vp.z * a};
                body.velocity += j * body.invMass;
                body.angularVelocity += Mul(body.invInertiaWorld, Cross(j, r));
                ++submerged;
                if (p.y > w - kNearSurface) ++nearSurface;
            }
        }
    }
    // A body without convex shapes ends here too. Clearing the level makes later calls return at
    // the first test until the owner's level is raised again.
    if (submerged == 0) {
        waterLevel = kNoWater;
        splashTime = 0.0f;
        return false;
    }
    // A body under water throws up nothing.
    if (submerged == n && nearSurface == 0) return true;

    const float v = Length(body.velocity);
    const float h = std::sqrt(std::fabs(body.velocity.y));
    const float detail = kSplashDetail[std::clamp(step.particleDetail, 0, 3)];
    // 1000 kg at 10 m/s with detail factor 1 gives about 0.01 s between splash groups.
    const float interval = std::fmax(detail / (v * body.mass * 0.01f + 0.001f), 0.001f);
    const float now = step.raceClock;
    // Keeps the schedule near the clock: a long pause is not made up in one burst, and a clock set
    // back does not block splashes for long.
    splashTime = std::fmin(std::fmax(splashTime, now - step.dt), now + interval);
    if (interval < 0.05f && v > 4.0f && splashTime < now) {
        // At most dt/interval + 1 groups; a clock so large that the interval
        // no longer moves it ends the loop as well.
        const float groups = std::ceil((now - splashTime) / interval) + 1.0f;
        for (float g = 0.0f; splashTime < now && g < groups; g += 1.0f) {
            Splash(body, waterLevel, h, step.clouds);
            const float next = splashTime + interval;
            if (!(next > splashTime)) break;
            splashTime = next;
        }
    }
    return true;
}

void ApplyLoosePropWaterForces(LoosePropPool& pool, const WaterStep& step) {
    for (LooseProp& prop : pool.LooseProps) {
        if (prop.inUse != 0) ApplyBuoyancy(prop.body, prop.waterLevel, prop.splashTime, step);
    }
}

void AlignAirborneDrone(RigidBody& body, float frameTime) {
    if (body.contactPairCount > 0) return;
    const Vec3& v = body.velocity;
    const float s2 = LengthSquared(v);
    if (s2 <= 100.0f) return;
    const float speed = std::sqrt(s2);
    float weight = s2 >= 400.0f ? 1.0f : (speed - 10.0f) * 0.1f;

    const Vec3 f = v * (1.0f / speed);
    // World up without its part along f. In nearly vertical flight too little is left to
    // normalise, so the body's own axes set the roll instead.
    Vec3 u = Vec3{0.0f, 1.0f, 0.0f} - f * f.y;
    if (LengthSquared(u) < 0.001f) {
        u = Cross(f, Row(body.rotation, 0));
        if (LengthSquared(u) < 0.001f) u = Row(body.rotation, 1);
    }
    Vec3 side = Cross(u, f);
    side = side * (1.0f / Length(side));
    Vec3 up = Cross(f, side);
    up = up * (1.0f / Length(up));
    Mat3 target;
    SetRow(target, 0, side);
    SetRow(target, 1, up);
    SetRow(target, 2, f);
    float targetQ[4];
    MatrixToQuaternion(targetQ, target.m);
    float delta[4];
    SlerpQuaternion(body.orientation, targetQ, delta);
    // Rounding can push the scalar part just past 1, where acos would return NaN.
    const float theta = 2.0f * std::acos(std::clamp(delta[3], -1.0f, 1.0f));
    if (theta > 1.0471976f) return;
    // Falls from 1 at 45° to 0 at 60°, so the cut-off causes no jump; 52.5° gives one half.
    if (theta > 0.7853982f) weight *= 1.0f - (theta - 0.7853982f) * 3.8197186f;

    Vec3 wanted;
    if (theta > 0.0001f) {
        const Vec3 axis{delta[0], delta[1], delta[2]};
        const float length = Length(axis);
        // Asks for twice the remaining angle per second: 0.5 rad off wants 1 rad/s, which eases
        // the turn out near the target.
        if (length > 0.0f) wanted = axis * (2.0f * theta / length);
    }
    Vec3 d = wanted - body.angularVelocity;
    const float limit = frameTime * 3.1415927f;
    const float dLength = Length(d);
    if (dLength > limit) d = d * (limit / dLength);
    body.angularVelocity += d * weight;
}

}  // namespace bm
