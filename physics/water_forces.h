#pragma once
// Water and flight assist, worked once per race frame before the physics
// step. The level gathering raises an owner's water level when a hull of its
// body touches a water triangle; ApplyBuoyancy turns that into impulses: for
// every hull vertex under the surface one that lifts the body and damps the
// motion of that point, and spray and drops while the body moves through the
// surface. AlignAirborneDrone turns a drone car that flies fast through the
// air with its nose along its flight path.
//
// The race step calls, right before it sets the world's gravity and steps
// it (one WaterStep for the frame):
//   for each car of the race: ApplyBuoyancy with its body, waterLevel and
//     splashTime; on true its fireState becomes 0 (it stops burning);
//   the same for each traffic car, and for each trailer up to the number of
//     trailers that is not released;
//   ApplyLoosePropWaterForces(pool, step);
//   then, for each car of the race whose drone flag is set,
//     AlignAirborneDrone(body, FrameTime).
//
// Main thread only.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class RigidBody;
struct LoosePropPool;

// Makes smoke and water clouds (the effects implement it).
class CloudSpawner {
public:
    virtual ~CloudSpawner() = default;
    // One cloud: position in game units, direction (its length sets the
    // speed), start size, growth, lifetime in seconds, colour 0x00RRGGBB and
    // kind.
    virtual void SpawnCloud(const Vec3& position, const Vec3& direction, float startSize, float growth,
                            float lifetime, uint32_t colour, int32_t kind) = 0;
};

// Cloud kinds of the water.
inline constexpr int32_t kCloudSpray = 4;
inline constexpr int32_t kCloudDrops = 5;
inline constexpr uint32_t kWaterCloudColour = 0xE0F0FFu;

// What the water forces of one frame need.
struct WaterStep {
    float dt = 0.0f;                 // the frame time, seconds
    float raceClock = 0.0f;          // seconds, times the splashes
    float gravity = 12.0f;           // the race gravity, m/s²
    int32_t particleDetail = 1;      // 0 to 3: more detail, more splashes
    CloudSpawner* clouds = nullptr;  // null: splashes are timed but not shown
};

// The water impulses of one body whose owner has the given water level (game
// units, -5000 none) and splash time (race clock). True while a hull vertex
// is in the water; the first call that finds none resets both owner fields.
// A disabled or sleeping body, or one without water, is left alone (false).
bool ApplyBuoyancy(RigidBody& body, float& waterLevel, float& splashTime, const WaterStep& step);

// ApplyBuoyancy for every filled slot of the pool.
void ApplyLoosePropWaterForces(LoosePropPool& pool, const WaterStep& step);

// Turns a body that flies faster than 10 m/s without contacts towards its
// flight path (the nose, its z axis, along the velocity); its spin changes
// by at most π rad/s per second of frame time. Misaligned by more than 60°
// it is left alone, from 45° on ever more weakly.
void AlignAirborneDrone(RigidBody& body, float frameTime);

}  // namespace bm
