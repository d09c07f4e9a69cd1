#include "control/track_pilot.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "platform/input/input.h"
#include "race/race_info.h"
#include "roads/road_state.h"
#include "roads/track_position.h"
#include "roads/waypoints.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kLateralGain = 1.0f / 40.0f;  // full lock 40 units off the middle
constexpr float kHeadingGain = 2.0f;

}  // namespace

InputState PilotInput(const CarMotion& car, const TrackPosition& position, float targetSpeed) {
    // The heading error: the car's forward axis (Rot's third column) across
    // the track's side axis (the road frame's first column).
    const float* f = car.Rot;
    const float* r = position.roadFrame;
    const float across = f[2] * r[0] + f[5] * r[3] + f[8] * r[6];
    const float middle = 0.5f * (position.leftEdge + position.rightEdge);
    InputState state;
    state.steering =
        std::clamp(-(position.lateral - middle) * kLateralGain - across * kHeadingGain, -1.0f, 1.0f);
    const float speed = car.Speed;
    if (speed < targetSpeed) {
        state.throttle = std::clamp((targetSpeed - speed) * 0.25f, 0.2f, 1.0f);
    } else if (speed > targetSpeed + 2.0f) {
        state.brake = std::clamp((speed - targetSpeed) * 0.1f, 0.0f, 1.0f);
    }
    return state;
}

InputState PilotToPoint(const CarMotion& car, const float target[3], float targetSpeed, bool stop) {
    float dx = target[0] - car.Pos[0];
    float dz = target[2] - car.Pos[2];
    const float distance = std::sqrt(dx * dx + dz * dz);
    if (distance > 0.001f) {
        dx /= distance;
        dz /= distance;
    }
    // The side axis (Rot's first column) and the forward axis (its third)
    // against the direction to the point.
    const float* r = car.Rot;
    const float side = r[0] * dx + r[6] * dz;
    const float ahead = r[2] * dx + r[8] * dz;
    InputState state;
    state.steering = ahead < 0.0f ? (side < 0.0f ? -1.0f : 1.0f) : std::clamp(side * 2.0f, -1.0f, 1.0f);
    // Stopping: about 3 m/s for every 10 m left (game units: tenths).
    const float wanted = stop ? std::min(targetSpeed, distance * 0.03f) : targetSpeed;
    const float speed = car.Speed;
    if (stop && distance < 30.0f) {
        state.brake = 1.0f;
    } else if (speed < wanted) {
        state.throttle = std::clamp((wanted - speed) * 0.25f, 0.2f, 1.0f);
    } else if (speed > wanted + 1.0f) {
        state.brake = std::clamp((speed - wanted) * 0.2f, 0.0f, 1.0f);
    }
    return state;
}

InputState CarPilotInput(int32_t index, float targetSpeed) {
    const CarArray& cars = Cars();
    const RoadState& roads = Roads();
    if (index < 0 || index >= std::min(cars.NumCars, kMaxCars) ||
        static_cast<size_t>(index) >= roads.cars.size())
        return {};
    const Car& car = cars[index];
    const std::vector<WaypointEntry>& points = roads.waypoints.entries;
    if (roads.track.loaded() || points.empty())
        return PilotInput(car, roads.cars[static_cast<size_t>(index)].trackPosition, targetSpeed);
    // The waypoint modes: towards the next waypoint, stopping on the last.
    const auto last = static_cast<int32_t>(points.size()) - 1;
    const int32_t next = std::clamp(car.NextWaypoint + 1, 0, last);
    return PilotToPoint(car, points[static_cast<size_t>(next)].position, targetSpeed, next == last);
}

InputState PlayerPilotInput(float targetSpeed) {
    return CarPilotInput(Cars().PlayerCar, targetSpeed);
}

void HoldPilotForEveryPlayer(float targetSpeed) {
    const CarArray& cars = Cars();
    constexpr auto kRecords = static_cast<int32_t>(std::size(PlayerInputs));
    for (int32_t i = 0; i < std::min(cars.NumCars, kMaxCars); ++i) {
        const int32_t slot = cars[i].Slot;
        const int32_t controller = slot >= 0 && slot < kRaceCarCount ? RaceInfo.Controller[slot] : -1;
        if (controller < 0 || controller >= kRecords) continue;
        const InputState driven = CarPilotInput(i, targetSpeed);
        PlayerInput& input = PlayerInputs[controller];
        input.steering = driven.steering;
        input.throttle = driven.throttle;
        input.brake = driven.brake;
    }
}

}  // namespace bm
