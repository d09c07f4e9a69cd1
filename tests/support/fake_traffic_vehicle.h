#pragma once
// A traffic vehicle for the driving's tests: it stands where the test puts
// it, heading along +z unless told otherwise, and keeps what the driving
// sets (steering, gas, brake; the signals in the base's array).

#include <cmath>
#include <cstdint>

#include "physics/moving_object.h"
#include "platform/vec3.h"
#include "roads/hermite.h"
#include "traffic/traffic_car.h"

namespace bm::test {

class FakeTrafficVehicle final : public TrafficVehicle {
public:
    void SetSteering(float angle) override { steering = angle; }
    void SetGas(float value) override { gas = value; }
    void SetBrake(float value) override { brake = value; }
    [[nodiscard]] float GetSpeed() const override { return speed; }
    void GetVelocity(float out[3]) const override {
        for (int i = 0; i < 3; ++i)
            out[i] = forward[i] * signedSpeed();
    }
    void GetPosition(float out[3]) const override {
        for (int i = 0; i < 3; ++i)
            out[i] = position[i];
    }
    void GetRotation(float out[9]) const override {
        // Rows right, up, forward.
        const float r[9] = {forward[2], 0.0f,       -forward[0], 0.0f,      1.0f,
                            0.0f,       forward[0], forward[1],  forward[2]};
        for (int i = 0; i < 9; ++i)
            out[i] = r[i];
    }
    void GetOrientation(float out[4]) const override {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
    }
    void GetAngularVelocity(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }
    [[nodiscard]] float GetGas() const override { return gas; }
    [[nodiscard]] float GetBrake() const override { return brake; }
    [[nodiscard]] int32_t GetWheelCount() const override { return 4; }
    [[nodiscard]] int32_t GetWheelsOnGround() const override { return 4; }
    [[nodiscard]] bool HasTrailer() const override { return trailer; }
    [[nodiscard]] bool HasSiren() const override { return false; }
    [[nodiscard]] uint8_t IsSlow() const override { return slow; }
    [[nodiscard]] uint8_t IsNearPlayer() const override { return 0; }
    [[nodiscard]] float GetTopSpeed() const override { return topSpeed; }
    void GetBounds(float out[6]) const override {
        for (int i = 0; i < 6; ++i)
            out[i] = 0.0f;
    }
    void GetExtents(float& f, float& r) const override {
        f = front;
        r = rear;
    }
    [[nodiscard]] int32_t GetTrailerInfo() const override { return trailer ? 1 : 0; }
    [[nodiscard]] bool IsReacting() const override { return false; }
    [[nodiscard]] bool IsInClass(int16_t) const override { return inClass; }
    void Respawn(int32_t) override { ++respawns; }
    // Stands where a traffic car stands: at the curve's point (the curve
    // turned round with `reverse`), `lateral` to its right, facing along it.
    void PlaceOnRoad(const TrafficPlacement& p, const TrafficCurve& curve) override {
        placement = p;
        ++placements;
        parked = false;
        bodyEnabled = 1;
        HermiteSegment s{};
        for (int i = 0; i < 3; ++i) {
            s.p0[i] = curve.p0[i];
            s.p1[i] = curve.p1[i];
            s.t0[i] = curve.m0[i];
            s.t1[i] = curve.m1[i];
        }
        if (p.reverse != 0) ReverseHermite(s);
        float along[3];
        HermitePoint(s, p.t, position);
        HermiteTangent(s, p.t, along);
        const float length = std::sqrt(along[0] * along[0] + along[2] * along[2]);
        if (length > 0.0f) {
            forward[0] = along[0] / length;
            forward[1] = 0.0f;
            forward[2] = along[2] / length;
        }
        // Right of forward (x east, z north, y up): (forward.z, 0, -forward.x).
        position[0] += forward[2] * p.lateral;
        position[2] -= forward[0] * p.lateral;
    }
    void ClearSignalsAndStop(uint8_t keep) override { parked = parked || keep == 0; }
    [[nodiscard]] uint8_t IsBodyEnabled() const override { return bodyEnabled; }

    [[nodiscard]] float signedSpeed() const { return backwards ? -speed : speed; }

    float position[3] = {};
    float forward[3] = {0.0f, 0.0f, 1.0f};
    float speed = 0.0f;
    bool backwards = false;
    float front = 20.0f;
    float rear = -20.0f;
    bool trailer = false;
    uint8_t slow = 0;
    bool inClass = true;
    float topSpeed = 50.0f;
    float steering = 0.0f;
    float gas = 0.0f;
    float brake = 0.0f;
    // What the spawning did with it.
    int32_t respawns = 0;
    int32_t placements = 0;
    TrafficPlacement placement;
    bool parked = false;
    uint8_t bodyEnabled = 1;
};

// Something that moves, as the contacts see it: a box about its position,
// facing +z unless turned.
class MovingThing final : public MovingObject {
public:
    [[nodiscard]] int32_t Kind() const override { return kind; }
    [[nodiscard]] ::bm::Vec3 Position() const override {
        return vehicle != nullptr
                   ? ::bm::Vec3{vehicle->position[0], vehicle->position[1], vehicle->position[2]}
                   : position;
    }
    [[nodiscard]] ::bm::Vec3 Velocity() const override {
        return vehicle != nullptr ? ::bm::Vec3{0.0f, 0.0f, vehicle->signedSpeed()} : velocity;
    }
    [[nodiscard]] Mat3 Rotation() const override {
        Mat3 r{};
        SetRow(r, 0, {1, 0, 0});
        SetRow(r, 1, {0, 1, 0});
        SetRow(r, 2, {0, 0, 1});
        return r;
    }
    [[nodiscard]] float Mass() const override { return mass; }
    [[nodiscard]] MovingBounds Bounds() const override { return {{-9, -5, -22}, {9, 5, 22}}; }

    const FakeTrafficVehicle* vehicle = nullptr;  // follows it when set
    int32_t kind = kMovingComputerCar;
    ::bm::Vec3 position;
    ::bm::Vec3 velocity;
    float mass = 1200.0f;
};

}  // namespace bm::test
