/*
 * Carries the traffic cars through one simulation step, in two passes with the physics between
 * them. UpdateTraffic turns each active car's gas, brake and steering target into wheel axles and
 * torques; StepTrafficPhysics reads the moved bodies back and advances parts, wheel damage and
 * effects. UpdateTraffic has to run first, since it sets the NearPlayer flag that the second pass
 * reads. Gear, clutch, engine speed and steering angle stay in the car, and each step builds on
 * the last.
 */
#include "traffic/traffic_step.h"

#include <algorithm>
#include <cmath>

#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_damage.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_types.h"
#include "vehicles/trailers.h"

namespace bm {

namespace {

// The smallest squared distance (metres) from the car to a player's car,
// starting from the search radius.
float NearestPlayerDistanceSquared(const TrafficCar& car, const TrafficStepContext& step, float start) {
    // The result never exceeds the start value, so a car with no player inside the search radius
    // gets that radius squared.
    float best = start;
    const int32_t n = std::clamp(step.PlayerCount, 0, kMaxCars);
    for (int32_t i = 0; i < n; ++i)
        best =
            std::min(best, DistanceSquared(step.PlayerPositions[static_cast<size_t>(i)], car.Body.position));
    return best;
}

}  // namespace

// Moves the angle by at most 4 radians per second, 8 on the way back to the centre, and stops at
// the target. From -0.3 towards 0.2 a step of 0.01 s adds 0.08 and gives -0.22.
void UpdateSteering(TrafficCar& car, float frameTime) {
    const TrafficVehicleType* t = car.Type();
    // 1. Back towards the centre twice as fast as away from it.
    float r = frameTime * 4.0f;
    if (car.SteerCurrent <= car.SteerTarget) {
        if (car.SteerCurrent < 0.0f) r *= 2.0f;
        car.SteerCurrent = std::min(car.SteerCurrent + r, car.SteerTarget);
    } else {
        if (car.SteerCurrent > 0.0f) r *= 2.0f;
        car.SteerCurrent = std::max(car.SteerCurrent - r, car.SteerTarget);
    }
    // 2. and 3.
    if (std::fabs(car.SteerCurrent) <= 0.0001f || t == nullptr) {
        // Near zero the tangent would be a vanishing divisor below, so both wheels take the angle
        // itself.
        car.WheelAngleLeft = car.WheelAngleRight = car.SteerCurrent;
        return;
    }
    const float wheelbase = t->FrontAxleZ - t->RearAxleZ;
    const float track = t->FrontTrack;
    const float tangent = std::tan(car.SteerCurrent);
    // Wheelbase over tangent is the turning radius; the track lengthens it for one wheel and
    // shortens it for the other. Wheelbase 2.5, track 1.5 and angle 0.3 give a radius of 8.08,
    // then 0.255 left and 0.363 right.
    car.WheelAngleLeft = std::atan(wheelbase / (wheelbase / tangent + track));
    car.WheelAngleRight = std::atan(wheelbase / (wheelbase / tangent - track));
}

// Interpolates between curve points 1000 rpm apart: 2500 rpm takes the middle of points 2 and 3.
// From 15000 rpm the curve gives nothing. Friction is taken off in full at any throttle, so a
// closed throttle brakes.
float EngineTorque(const TrafficCar& car, float rpm, float throttle) {
    const TrafficVehicleType* t = car.Type();
    if (t == nullptr || rpm < 0.0f) return 0.0f;
    const float k = rpm * 0.001f;
    float torque = 0.0f;
    if (k < 15.0f) {
        const auto i = static_cast<int32_t>(std::floor(k));
        const float f = k - static_cast<float>(i);
        torque = t->TorqueCurve[i] + (t->TorqueCurve[i + 1] - t->TorqueCurve[i]) * f;
    }
    return torque * throttle - rpm * kTrafficRpmToRadians * t->EngineFriction;
}

void UpdateDrivetrain(TrafficCar& car, float frameTime) {
    const TrafficVehicleType* t = car.Type();
    if (frameTime == 0.0f || t == nullptr) return;
    const float dt = frameTime;
    const float inertia = t->EngineInertia;
    const float rpm = car.EngineRpm;
    // 1. Below 750 rpm the engine opens its own throttle.
    const float idle = std::clamp((750.0f - rpm) * 0.00125f, 0.0f, 1.0f);
    const float throttle = std::max(car.Gas, idle);
    // 2. The gear that pulls hardest.
    if (car.Gear >= 1) {
        const float tg = std::max(0.0f, EngineTorque(car, rpm, 1.0f) * t->Ratio(car.Gear));
        if (car.Gear < t->GearCount && t->Ratio(car.Gear) != 0.0f) {
            // The engine speed in the next gear at the same road speed: 4000 rpm with ratios 2.0
            // and 1.5 becomes 3000.
            const float up = t->Ratio(car.Gear + 1) * rpm / t->Ratio(car.Gear);
            if (up > 1001.0f) {
                const float tn = std::max(0.0f, EngineTorque(car, up, 1.0f) * t->Ratio(car.Gear + 1));
                // The 2 percent margin, here and in the downshift, keeps the box from hopping
                // between gears that pull about alike.
                if (tn * 0.98f > tg) ++car.Gear;
            }
        }
        if (car.Gear > 1 && t->Ratio(car.Gear) != 0.0f) {
            const float down = t->Ratio(car.Gear - 1) * rpm / t->Ratio(car.Gear);
            const float tp = std::max(0.0f, EngineTorque(car, down, 1.0f) * t->Ratio(car.Gear - 1));
            if (tp * 0.98f > tg || rpm < 1000.0f) --car.Gear;
        }
    }
    // 3. The clutch engages between 1500 and 3000 rpm and never slips back
    // but in neutral or at a stall.
    if (car.Gear == 0) {
        car.Clutch = 0.0f;
    } else if (car.Clutch < 1.0f) {
        // At 2250 rpm the clutch is half engaged, and the maximum holds it there when the engine
        // speed drops.
        car.Clutch = std::max(car.Clutch, std::clamp((rpm - 1500.0f) * 0.00066666666f, 0.0f, 1.0f));
    }
    // 4. The engine against the rear wheels through the clutch.
    const float ratio = t->Ratio(car.Gear);
    const float torque = EngineTorque(car, rpm, throttle);
    float clutchTorque = 0.0f;
    if (inertia > 0.0f) {
        const float engine = (torque / inertia) * dt + rpm * kTrafficRpmToRadians;
        const float wheels = (car.WheelSpinRate[2] + car.WheelSpinRate[3]) * 0.5f * ratio;
        const float limit = t->MaxTorque * car.Clutch * 2.0f;
        // The torque that brings engine and wheels to one speed within this step, held to what the
        // clutch can pass. With 300 against 290 rad/s, inertia 0.2 and a step of 0.01 s it is 200;
        // if the limit allows that, the engine ends at 290.
        clutchTorque = std::clamp(((engine - wheels) / dt) * inertia, -limit, limit);
        car.EngineRpm = (engine - (clutchTorque / inertia) * dt) * kTrafficRadiansToRpm;
    }
    // A stalling engine is held at 400 rpm with the clutch open, which closes again only above
    // 1500 rpm.
    if (car.EngineRpm < 400.0f) {
        car.EngineRpm = 400.0f;
        car.Clutch = 0.0f;
    }
    // 5. Every wheel driven and braked alike.
    RigidBody& body = car.Body;
    const int32_t n = body.wheelCount;
    if (n <= 0 || body.wheels == nullptr) return;
    const float radius = n > 2 ? body.wheels[2].radius : body.wheels[0].radius;
    const float brake = car.Brake * radius * body.wheels[0].grip * body.mass * kTrafficVehicleGravity * 2.0f /
                        static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        body.wheels[i].driveTorque = ratio * clutchTorque / static_cast<float>(n);
        body.wheels[i].brakeTorque = brake;
    }
}

void TestTrafficCarTriggers(TrafficCar& car, CarTriggers& triggers) {
    // 1.
    car.TriggerEventCount =
        triggers.TestTriggers(car.PrevPosition, car.Position, kTriggerTrafficCars, car.TriggerEvents,
                              car.TriggerEventCount, kTrafficTriggerRoom);
    car.TriggerEventCount = std::clamp(car.TriggerEventCount, 0, kTrafficTriggerRoom);
    if (car.TriggerEventCount == 0) return;
    // 2.
    Vec3 dir = LoadVec3(car.Position) - LoadVec3(car.PrevPosition);
    const float length = Length(dir);
    // A car that hardly moved keeps its tiny vector, as dividing by a length near zero would blow
    // it up.
    if (length > 0.000001f) dir = dir * (1.0f / length);
    float direction[3];
    StoreVec3(dir, direction);
    // 3.
    for (int32_t k = 0; k < car.TriggerEventCount; ++k)
        triggers.CallTriggerCallback(car.TriggerEvents[k].Trigger, car.TriggerEvents[k].Event, "TrafficCars",
                                     car.Index, direction);
}

void UpdateTraffic(TrafficRecord& record, const TrafficStepContext& step) {
    // 1.
    const int32_t active = std::min(record.ActiveTrafficCount, record.LoadedTrafficCount);
    if (active < 1 || step.TrafficDensity == 0 || record.Cars == nullptr) return;
    // 2. The manager starts with the traffic, unless the mission stopped it
    // before (a stopped manager counts as started and stays halted).
    if (RaceState* state = step.State) {
        // TrafficStarted is set even without a manager or with one already started, so this branch
        // is not taken again while the flag stands.
        if (state->TrafficStarted == 0 && state->RaceClockAll > state->TrafficStartTime) {
            state->TrafficStarted = 1;
            if (record.Manager != nullptr && !record.Manager->started()) record.Manager->Start();
        }
    }
    // 3.
    for (int32_t i = 0; i < active; ++i) {
        TrafficCar& car = record.Cars[i];
        if (car.Active == 0) continue;
        UpdateDestruction(car, step);
        CheckExplosionHit(car);
        if (step.Triggers != nullptr) TestTrafficCarTriggers(car, *step.Triggers);
        UpdateSteering(car, step.FrameTime);
        if (Trailer* trailer = TrailerAt(car.TrailerIndex)) trailer->BrakeFactor = car.Brake * 1.1f;
    }
    // 4.
    for (int32_t i = 0; i < active; ++i)
        record.Cars[i].HitFlag = 0;
    // 5.
    const float searchStart = record.TrafficNearRange * 0.11f;
    // Below the search start, so a car that found no player cannot count as near: a range of 1000
    // searches from 110 metres and is near under 50.
    const float nearRange = record.TrafficNearRange * 0.05f;
    for (int32_t i = 0; i < active; ++i) {
        TrafficCar& car = record.Cars[i];
        // Done before inactive cars are skipped, so that switching a car off also takes its body,
        // and its trailer's, out of the physics.
        car.Body.enabled = car.Active;
        if (car.ReactionTimer > 0.0f) car.ReactionTimer -= step.FrameTime;
        Trailer* trailer = TrailerAt(car.TrailerIndex);
        if (trailer != nullptr) {
            trailer->Body.enabled = car.Active;
            trailer->DentHoldOff = car.ReactionTimer;
        }
        if (car.SmokeTime > 0.0f) {
            car.SmokeTime -= step.FrameTime;
            if (car.SmokeTime <= 0.0f) {
                car.SmokeTime = 0.0f;
                // The offender is forgotten when the smoke ends, but kept while a destruction is
                // pending or the car is wrecked.
                if (car.DestructionDelay <= 0.0f && car.Wrecked == 0) car.Offender = -1;
            }
        }
        if (car.Active == 0) continue;
        const float d2 = NearestPlayerDistanceSquared(car, step, searchStart * searchStart);
        car.NearPlayer = d2 < nearRange * nearRange ? 1 : 0;
        SetNearPlayer(car, car.NearPlayer != 0);
        for (int32_t w = 0; w < std::min(car.Body.wheelCount, 2); ++w) {
            const float a = w == 0 ? car.WheelAngleLeft : car.WheelAngleRight;
            // A unit vector in the ground plane: angle 0 gives (1, 0, 0), angle 0.1 about (0.995,
            // 0, -0.1).
            car.Wheels[w].axle = Vec3{std::cos(-a), 0.0f, std::sin(-a)};
        }
        UpdateDrivetrain(car, step.FrameTime);
    }
}

void StepTrafficPhysics(TrafficRecord& record, const TrafficStepContext& step) {
    const int32_t active = std::min(record.ActiveTrafficCount, record.LoadedTrafficCount);
    if (active < 1 || step.TrafficDensity == 0 || record.Cars == nullptr) return;
    for (int32_t i = 0; i < active; ++i) {
        TrafficCar& car = record.Cars[i];
        if (car.Active == 0) continue;
        SyncStateFromBody(car, step.ReplayClock);
        if (car.NearPlayer != 0) car.Parts.Step(step.FrameTime, 0.0f, car.PartsFloor, step.Frame);
        UpdateWheelDamage(car, step);
        UpdateTrafficEffects(car, step);
    }
}

}  // namespace bm
