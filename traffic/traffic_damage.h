#pragma once
// A traffic car's damage: dents, lost wheels, the blast of a nearby
// explosion, its own explosion, and the smoke and fire around it.
//
// A car goes from intact to destruction pending (a hard hit by a car, a
// blast load on its body, or the script's TrafficCar.Explode), then to
// wrecked: it explodes, burns for 10 to 15 s and smokes, until the traffic
// manager parks it and its set-up clears it again. A blast makes a car smoke
// for 20 s and explode about a second later, so that explosions run along a
// line of traffic. Dents and lost wheels stay until the car's next set-up.
//
// The contact handlers of the race call TrafficCar::ReportCollision and
// TrafficCar::OnHit (traffic/traffic_car.h); UpdateTraffic runs
// UpdateDestruction and CheckExplosionHit before the physics step,
// StepTrafficPhysics runs UpdateWheelDamage and UpdateTrafficEffects after
// it (traffic/traffic_step.h).
//
// Thread rule: main thread, inside the race simulation step.

#include <cstdint>

#include "traffic/traffic_step.h"

namespace bm {

struct BodyPartSet;
struct TrafficCar;

// The explosion load on a body in one physics step from which a traffic car
// catches the blast.
inline constexpr float kTrafficBlastLoad = 45.0f * 1000.0f;
// Seconds a car caught in a blast smokes.
inline constexpr float kTrafficBlastSmokeTime = 20.0f;
// An impact (OnHit) from which the car explodes almost at once.
inline constexpr float kTrafficHardHit = 75.0f;
// The least tilt (quaternion w) a wheel keeps before it comes off.
inline constexpr float kTrafficWheelHoldW = 0.95f;

// The script's request: the car explodes in `seconds` (at least 0.001),
// whatever its state.
void RequestTrafficExplosion(TrafficCar& car, float seconds);

// A car caught by the blast load of the last physics step smokes and is
// set to explode (unless wrecked or already pending).
void CheckExplosionHit(TrafficCar& car);
// The pending destruction runs down (faster once the car stands) and the
// car explodes: event 0, the explosion (its trailer's too, which comes
// off), fire, its parts flying off, and what is left of its points (and
// its trailer's) credited to the offender.
void UpdateDestruction(TrafficCar& car, const TrafficStepContext& step);
// The wheels (and a two-wheel trailer's) that took a hit in the last
// physics step lean further; a wheel leaning too far comes off and rolls
// away as a loose piece (events 1 and 2).
void UpdateWheelDamage(TrafficCar& car, const TrafficStepContext& step);
// The smoke puffs of a smoking car, the fire and smoke of a burning one.
void UpdateTrafficEffects(TrafficCar& car, const TrafficStepContext& step);

// The body part set's damage: the deepest dent of its parts.
float BodyPartDamage(const BodyPartSet& parts);

}  // namespace bm
