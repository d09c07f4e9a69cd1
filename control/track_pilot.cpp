#include "control/track_pilot.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "control/objectives.h"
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
constexpr float kCatchRange = 400.0f;  // game units: the pilot makes for a car to catch within 40 m
// Along a route: a turn sharper than about 35 degrees at the next point is
// taken at 7 m/s from 25 m before it.
constexpr float kTurnCosine = 0.8f;
constexpr float kTurnReach = 250.0f;
constexpr float kTurnSpeed = 7.0f;

// The first active objective's target car, in the objectives' order.
bool ChaseTarget(ObjectiveTargetPosition& target) {
    for (const auto& [name, objective] : Objectives().Active)
        if (objective != nullptr && objective->GetTargetPosition(target)) return true;
    return false;
}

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

InputState PilotAlongRoute(const CarMotion& car, const WaypointRoutes& waypoints, int32_t route,
                           float targetSpeed) {
    const WaypointRoute& r = waypoints.routes[static_cast<size_t>(route)];
    const int32_t first = std::max<int32_t>(r.firstPoint, 0);
    const int32_t count =
        std::min<int32_t>(r.pointCount, static_cast<int32_t>(waypoints.points.size()) - first);
    // The points in front of the car (its forward axis is Rot's third
    // column) and their distances.
    std::vector<float> ahead(static_cast<size_t>(std::max(count, 0)), -1.0f);
    float nearest = -1.0f;
    int32_t inFront = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float* q = waypoints.points[static_cast<size_t>(first + i)].position;
        const float dx = q[0] - car.Pos[0], dz = q[2] - car.Pos[2];
        if (dx * car.Rot[2] + dz * car.Rot[8] <= 0.0f) continue;
        const float d = std::hypot(dx, dz);
        ahead[static_cast<size_t>(i)] = d;
        ++inFront;
        if (nearest < 0.0f || d < nearest) nearest = d;
    }
    if (nearest < 0.0f) {
        InputState state;
        state.brake = 1.0f;
        return state;
    }
    // The earliest of the route's points in front that lie not much further
    // than the nearest: where a route ends close before it begins, the car
    // starting between them makes for its beginning.
    int32_t next = 0;
    while (ahead[static_cast<size_t>(next)] < 0.0f || ahead[static_cast<size_t>(next)] > 2.0f * nearest)
        ++next;
    // Slowly into a turn: when the way on from the point turns away from
    // the way to it, close before the point.
    const float* q = waypoints.points[static_cast<size_t>(first + next)].position;
    float speed = targetSpeed;
    if (next + 1 < count) {
        const float* after = waypoints.points[static_cast<size_t>(first + next + 1)].position;
        const float tx = q[0] - car.Pos[0], tz = q[2] - car.Pos[2];
        const float ax = after[0] - q[0], az = after[2] - q[2];
        const float lengths = std::hypot(tx, tz) * std::hypot(ax, az);
        if (lengths > 0.0f && (tx * ax + tz * az) < kTurnCosine * lengths &&
            ahead[static_cast<size_t>(next)] < kTurnReach)
            speed = std::min(speed, kTurnSpeed);
    }
    return PilotToPoint(car, q, speed, next == count - 1 && inFront == 1);
}

InputState CarPilotInput(int32_t index, float targetSpeed) {
    const CarArray& cars = Cars();
    const RoadState& roads = Roads();
    if (index < 0 || index >= std::min(cars.NumCars, kMaxCars) ||
        static_cast<size_t>(index) >= roads.cars.size())
        return {};
    const Car& car = cars[index];
    const std::vector<WaypointEntry>& points = roads.waypoints.entries;
    // Free mode (neither track roads nor a waypoint list) with a car to
    // catch: at it when it is near, else along the race's waypoint route
    // (track n is route n - 1).
    const int32_t route = RaceInfo.Track - 1;
    ObjectiveTargetPosition target;
    if (!roads.track.loaded() && points.empty() && route >= 0 &&
        static_cast<size_t>(route) < roads.waypoints.routes.size() && ChaseTarget(target)) {
        const float* q = target.Position;
        if (std::hypot(q[0] - car.Pos[0], q[2] - car.Pos[2]) < kCatchRange)
            return PilotToPoint(car, q, targetSpeed, false);
        return PilotAlongRoute(car, roads.waypoints, route, targetSpeed);
    }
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
