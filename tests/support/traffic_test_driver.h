#pragma once
// A stand-in for the traffic's drivers in tests, benchmarks and the headless
// race: it holds the throttle and steers a traffic car towards the centre
// line of its lane (a point and a direction on the ground, game units).

#include <algorithm>

#include "platform/vec3.h"
#include "traffic/traffic_car.h"

namespace bm::test {

struct LaneDriver {
    Vec3 point;                        // on the lane's centre line, game units
    Vec3 direction{0.0f, 0.0f, 1.0f};  // along the lane, unit, on the ground
    float throttle = 1.0f;

    // The car's distance right of the centre line, metres.
    [[nodiscard]] float Offset(const TrafficCar& car) const {
        return Dot(LoadVec3(car.Position) - point, Right()) * 0.1f;
    }
    // Gas, no brake, and a steering angle that turns the car back onto the
    // line: a pull of 0.08 rad per metre off it and 1.2 rad per radian of
    // heading away from it, at most 0.3 rad.
    void Drive(TrafficCar& car) const {
        const Vec3 forward = MatrixColumn(car.Orientation.m, 2);
        const float heading = Dot(forward, Right());
        const float steer = std::clamp(-0.08f * Offset(car) - 1.2f * heading, -0.3f, 0.3f);
        car.SetGas(throttle);
        car.SetBrake(0.0f);
        car.SetSteering(steer * kSteerSign);
    }

    // Positive steering angles turn a traffic car to its right.
    static constexpr float kSteerSign = 1.0f;

private:
    [[nodiscard]] Vec3 Right() const { return Vec3{direction.z, 0.0f, -direction.x}; }
};

}  // namespace bm::test
