/*
 * Turns a curve point, offset, speed and steering angle into the full state of a car, or wipes
 * that state back to the parked one. Both ways write the car's own fields first, then push them
 * into the physics body, then bring the trailer along, and end with the far collision mask on
 * both. A placed car already rolls: velocity, wheel spin and steering are set together.
 */
#include "traffic/traffic_placing.h"

#include <algorithm>
#include <cmath>

#include "platform/math3d.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_step.h"
#include "traffic/traffic_types.h"
#include "vehicles/trailers.h"

namespace bm {

namespace {

constexpr float kPlacedReaction = 0.66f;

// At t 0 the weights leave p0 alone, at t 1 p1 alone; at 0.5 they are 0.5 for each end, 0.125 for
// m0 and -0.125 for m1.
Vec3 HermitePointAt(const Vec3& p0, const Vec3& p1, const Vec3& m0, const Vec3& m1, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return p0 * (2.0f * t3 - 3.0f * t2 + 1.0f) + m0 * (t3 - 2.0f * t2 + t) + p1 * (-2.0f * t3 + 3.0f * t2) +
           m1 * (t3 - t2);
}

// The derivative of HermitePointAt by t: m0 at t 0, m1 at t 1, in general not of unit length.
Vec3 HermiteTangentAt(const Vec3& p0, const Vec3& p1, const Vec3& m0, const Vec3& m1, float t) {
    const float t2 = t * t;
    return p0 * (6.0f * t2 - 6.0f * t) + m0 * (3.0f * t2 - 4.0f * t + 1.0f) + p1 * (-6.0f * t2 + 6.0f * t) +
           m1 * (3.0f * t2 - 2.0f * t);
}

void SetOff(TrafficCar& car, Trailer* trailer) {
    car.Body.collisionMask = kTrafficFarMask;
    car.ContactFlag = 0;
    if (trailer != nullptr) trailer->Body.collisionMask = kTrafficFarMask;
}

}  // namespace

void ResetTrafficCars(TrafficRecord& record) {
    // At race clock 0 the last mark then lies 60 s back, more than the 30 s between marks.
    record.LastReplayMarkTime = -60.0f;
    for (int32_t i = 0; i < record.LoadedTrafficCount && record.Cars != nullptr; ++i)
        SetupTrafficCar(record, record.Cars[i].TypeIndex, record.Cars[i].Index, true);
}

void TrafficCar::Respawn(int32_t /*unused*/) {
    if (Owner == nullptr) return;
    SetupTrafficCar(*Owner, TypeIndex, Index, false);
    ClearSignals();
    StopSounds();
}

void TrafficCar::PlaceOnRoad(const TrafficPlacement& placement, const TrafficCurve& curve) {
    const TrafficVehicleType* t = Type();
    // 1.
    Vec3 p0 = LoadVec3(curve.p0);
    Vec3 p1 = LoadVec3(curve.p1);
    Vec3 m0 = LoadVec3(curve.m0);
    Vec3 m1 = LoadVec3(curve.m1);
    if (placement.reverse != 0) {
        // Driving the curve backwards swaps the ends and swaps and negates the tangents, which
        // keeps its shape: t 0.25 now gives the point that was at 0.75. The old m0 is saved
        // because the next line overwrites it.
        std::swap(p0, p1);
        const Vec3 oldM0 = m0;
        m0 = -m1;
        m1 = -oldM0;
    }
    // 2. and 3.
    const Vec3 point = HermitePointAt(p0, p1, m0, m1, placement.t);
    const Vec3 tangent = HermiteTangentAt(p0, p1, m0, m1, placement.t);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float forward[3];
    // A zero tangent has no direction to normalise, so the car then faces along +z.
    StoreVec3(Length(tangent) > 0.0f ? Normalised(tangent) : Vec3{0.0f, 0.0f, 1.0f}, forward);
    MatrixFromDirectionUp(Orientation.m, forward, up);
    const Vec3 right = MatrixColumn(Orientation.m, 0);
    const Vec3 upAxis = MatrixColumn(Orientation.m, 1);
    // 4. and 5.
    const float h = t != nullptr ? t->WheelRadius - t->WheelPositions[0][1] * 10.0f : 0.0f;
    // Wheel positions are in metres, hence the factor 10 to game units. With radius 3.5 and wheel
    // 0 at height -0.3, h is 3.5 + 3 = 6.5, which puts the wheel's lowest point on the curve.
    StoreVec3(point + upAxis * h + right * placement.lateral, Position);
    std::copy_n(Position, 3, PrevPosition);
    PrevOrientation = Orientation;
    // 6.
    StoreVec3(LoadVec3(forward) * placement.speed, Velocity);
    Speed = placement.speed;
    std::fill(std::begin(LocalAngularVelocity), std::end(LocalAngularVelocity), 0.0f);
    for (int32_t i = 0; i < Body.wheelCount; ++i)
        WheelSpinRate[i] = Wheels[i].radius > 0.0f ? placement.speed / Wheels[i].radius : 0.0f;
    // 7.
    SteerTarget = SteerCurrent = std::clamp(placement.steer, -kTrafficSteerLimit, kTrafficSteerLimit);
    UpdateSteering(*this, 0.0f);
    // 8.
    Gas = Brake = 0.0f;
    Gear = 1;
    PartsFloor = -5000.0f;
    Active = 1;
    Body.enabled = 1;
    NearPlayer = 1;
    ReactionTimer = kPlacedReaction;
    // 9.
    SyncBodyFromState(*this);
    // 10.
    SirenTime = 0.0f;
    ClearSignals();
    // 11.
    Trailer* trailer = TrailerAt(TrailerIndex);
    // Comes after the car's body was synced, so the coupling works from the new pose; the trailer
    // then takes over the car's velocity.
    if (trailer != nullptr) {
        trailer->UpdateCoupling(0.0f);
        trailer->Body.velocity = LoadVec3(Velocity);
        trailer->Body.angularVelocity = Vec3{};
        trailer->Body.enabled = 1;
        trailer->DentHoldOff = kPlacedReaction;
        const float v = Length(LoadVec3(Velocity));
        for (int32_t i = 0; i < trailer->Body.wheelCount; ++i) {
            Wheel& w = trailer->WheelStore[i];
            w.spinRate = w.radius > 0.0f ? v / w.radius : 0.0f;
        }
    }
    // 12.
    SetOff(*this, trailer);
}

// A nonzero keep leaves the car wholly untouched.
void TrafficCar::ClearSignalsAndStop(uint8_t keep) {
    if (keep != 0) return;
    // 1.
    ClearSignals();
    StopSounds();
    // 2.
    Body.enabled = 0;
    Active = 0;
    NearPlayer = 0;
    // 3.
    std::fill(std::begin(Velocity), std::end(Velocity), 0.0f);
    Speed = 0.0f;
    std::fill(std::begin(LocalAngularVelocity), std::end(LocalAngularVelocity), 0.0f);
    for (int32_t i = 0; i < 4; ++i)
        WheelSpinAngle[i] = WheelSpinRate[i] = WheelSuspension[i] = 0.0f;
    // 4.
    SteerTarget = SteerCurrent = WheelAngleLeft = WheelAngleRight = 0.0f;
    Gas = Brake = 0.0f;
    Gear = 1;
    // 5.
    FireTimer = FireSmokeTimer = BurnTime = 0.0f;
    std::fill(std::begin(Position), std::end(Position), 0.0f);
    Orientation = Mat3{};
    // 6.
    if (const TrafficVehicleType* t = Type()) SpeedFactor = t->speedFactor;
    SirenTime = 0.0f;
    // 7.
    SyncBodyFromState(*this);
    // 8.
    Trailer* trailer = TrailerAt(TrailerIndex);
    // TrailerIndex is not cleared here, so the next PlaceOnRoad can find the same trailer and
    // enable it again.
    if (trailer != nullptr) {
        trailer->UpdateCoupling(0.0f);
        trailer->Body.enabled = 0;
    }
    // 9.
    SetOff(*this, trailer);
}

}  // namespace bm
