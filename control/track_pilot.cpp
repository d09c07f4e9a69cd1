#include "control/track_pilot.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "control/objectives.h"
#include "drivers/path_obstacles.h"
#include "physics/entity_grid.h"
#include "physics/moving_object.h"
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

// Minding the traffic. Curves: a sideways pull of 4 m/s2 (well within the
// tyres' grip, since the pilot keeps to its half of the road rather than to
// the racing line) and braking at 5 m/s2 towards them.
constexpr float kCurvePull = 4.0f;
constexpr float kCurveBraking = 5.0f;
// What is in the way: seen up to 60 m ahead, stopped for 5 m behind it at
// 5 m/s2, the lane the car's half width plus 0.6 m to each side (units);
// what lies 6 m above or below the road is on a bridge or under it.
constexpr float kSightRange = 600.0f;
constexpr float kStopGap = 50.0f;
constexpr float kRoomBraking = 5.0f;
constexpr float kLaneMargin = 6.0f;
constexpr float kOtherLevel = 60.0f;
// The steering's aim: the track's point 6 m and 0.6 s of the speed ahead.
constexpr float kAimReach = 6.0f;
constexpr float kAimTime = 0.6f;
constexpr float kAimGain = 3.0f;
// Another lane: tried every metre across the road 2 m inside its edges,
// taken when it allows 1.5 m/s more; what is within 3 m of the car's front
// where it is now still counts while it pulls out.
constexpr float kLaneStep = 10.0f;
constexpr float kEdgeKeep = 20.0f;
constexpr float kLaneGain = 1.5f;
constexpr float kCloseGap = 30.0f;
// An oncoming object is met sooner: 3 s of its speed count off the room;
// a crossing one counts where it will be when the car gets there (at most
// 3 s on).
constexpr float kOncomingTime = 3.0f;
constexpr float kCrossingTime = 3.0f;
// The right-hand half: a quarter of the road's width right of its middle,
// at most 2.5 m.
constexpr float kMostLaneShift = 25.0f;
// No headway: below 1 m/s for 2 s while meant to go (at least 2 m/s) or
// held up by a standing object; then 1.5 s backing off and 6 s going round
// at most 5 m/s, 1 m clear of the object's side.
constexpr float kStillSpeed = 1.0f;
constexpr float kMeantSpeed = 2.0f;
constexpr float kStillLimit = 2.0f;
constexpr float kBackTime = 1.5f;
constexpr float kRoundTime = 6.0f;
constexpr float kRoundSpeed = 5.0f;
constexpr float kRoundClearance = 10.0f;
// Away: above 5 m/s. The set-back: after 2 s with the car's up axis more
// than 60 degrees from the vertical, or the third backing off in a row.
constexpr float kAwaySpeed = 5.0f;
constexpr float kUprightCosine = 0.5f;
constexpr float kTippedLimit = 2.0f;
constexpr int32_t kMostTries = 3;

// The first active objective's target car, in the objectives' order.
bool ChaseTarget(ObjectiveTargetPosition& target) {
    for (const auto& [name, objective] : Objectives().Active)
        if (objective != nullptr && objective->GetTargetPosition(target)) return true;
    return false;
}

// The steering towards the point of the track a little ahead (6 m and 0.6 s
// of the speed) at a lateral offset (units) of the road: full lock when the
// point lies behind the car, so that a car off the road or turned round
// comes back to it.
float SteerTowards(const CarMotion& car, const TrackRoads& track, const TrackPosition& position,
                   float lateral) {
    const int32_t count = track.count;
    if (count <= 0 || track.segments.size() < static_cast<size_t>(count) + 1) return 0.0f;
    const float reach = 10.0f * (kAimReach + kAimTime * std::fabs(car.Speed));
    int32_t index = std::clamp(position.segment, 0, count - 1);
    float previous = position.distance;
    float ahead = 0.0f;
    float point[3];
    for (int32_t looked = 0;; ++looked) {
        int32_t next = index + 1;
        if (next >= count && track.closed) next = 0;
        const TrackSegment& a = track.segments[static_cast<size_t>(index)];
        const TrackSegment& b = track.segments[static_cast<size_t>(std::min(next, count))];
        float step = b.distance - previous;
        if (step < 0.0f) step += track.RoadLength;
        step = std::max(step, 0.0f);
        const bool last = next >= count || looked >= count;
        if (ahead + step >= reach || last) {
            // Between the segment's start and the next one's.
            const float length =
                std::max(b.distance - a.distance + (b.distance < a.distance ? track.RoadLength : 0.0f), 1.0f);
            const float t =
                std::clamp((previous + std::min(reach - ahead, step) - a.distance) / length, 0.0f, 1.0f);
            for (int k = 0; k < 3; ++k)
                point[k] = a.position[k] + (b.position[k] - a.position[k]) * t +
                           lateral * (a.SideAxis(k) + (b.SideAxis(k) - a.SideAxis(k)) * t);
            break;
        }
        ahead += step;
        previous = b.distance;
        index = next;
    }
    float dx = point[0] - car.Pos[0];
    float dz = point[2] - car.Pos[2];
    const float distance = std::hypot(dx, dz);
    if (distance < 0.001f) return 0.0f;
    dx /= distance;
    dz /= distance;
    // The side axis (Rot's first column) and the forward axis (its third)
    // against the direction to the point.
    const float side = car.Rot[0] * dx + car.Rot[6] * dz;
    const float front = car.Rot[2] * dx + car.Rot[8] * dz;
    if (front < 0.0f) return side < 0.0f ? -1.0f : 1.0f;
    return std::clamp(side * kAimGain, -1.0f, 1.0f);
}

// Throttle below the wanted speed, brake above it (as PilotInput does).
void Pedals(InputState& state, float speed, float wanted) {
    if (speed < wanted) {
        state.throttle = std::clamp((wanted - speed) * 0.25f, 0.2f, 1.0f);
    } else if (speed > wanted + 1.0f) {
        state.brake = std::clamp((speed - wanted) * 0.2f, 0.0f, 1.0f);
    } else if (wanted < 0.5f) {
        state.brake = 1.0f;
    }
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

float PilotCurveSpeed(const TrackRoads& track, const TrackPosition& position, float speed) {
    const int32_t count = track.count;
    if (count <= 0 || track.segments.size() < static_cast<size_t>(count)) return 1000.0f;
    // Far enough ahead to slow from the speed to a standstill, and 20 m more.
    const float reach = 10.0f * (speed * speed / (2.0f * kCurveBraking) + 20.0f);
    float allowed = 1000.0f;
    int32_t index = std::clamp(position.segment, 0, count - 1);
    float previous = position.distance;
    float ahead = 0.0f;  // units
    for (int32_t looked = 0; looked < count && ahead <= reach; ++looked) {
        const TrackSegment& s = track.segments[static_cast<size_t>(index)];
        if (looked > 0) {
            float step = s.distance - previous;
            if (step < 0.0f) step += track.RoadLength;  // over the end of a closed track
            ahead += std::max(step, 0.0f);
        }
        previous = s.distance;
        const float radius = std::fabs(s.turnRadius);  // metres, 0 straight
        if (radius > 0.0f && std::isfinite(radius)) {
            const float curve = std::sqrt(kCurvePull * radius);
            allowed = std::min(allowed, std::sqrt(curve * curve + 2.0f * kCurveBraking * 0.1f * ahead));
        }
        if (++index >= count) {
            if (!track.closed) break;
            index = 0;
        }
    }
    return allowed;
}

PilotBlocker PilotLookAhead(const EntityGrid& grid, int32_t ownId, const CarMotion& car,
                            const TrackPosition& position, float lateralFrom, float lateralTo) {
    // The road frame's side, up and forward axes, one after the other.
    const float* r = position.roadFrame;
    const float frame[9] = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
    // Where an object lies in the road frame, and its extents and speed.
    auto locate = [&](const MovingObject& object, float& lateral, float& height, float& along,
                      PathObstacle& record) {
        const Vec3 p = object.Position();
        const float d[3] = {p.x - position.roadPoint[0], p.y - position.roadPoint[1],
                            p.z - position.roadPoint[2]};
        lateral = d[0] * frame[0] + d[1] * frame[1] + d[2] * frame[2];
        height = d[0] * frame[3] + d[1] * frame[4] + d[2] * frame[5];
        along = d[0] * frame[6] + d[1] * frame[7] + d[2] * frame[8];
        record.object = &object;
        std::copy(frame, frame + 9, record.frame);
        ObstacleExtents(record);
    };
    // The car's own front and half width: from its grid entry when it has
    // one, else a car of 4.5 by 2 m at its position.
    float ownFront = 22.0f, ownHalfWidth = 10.0f, ownMiddle = 0.0f, ownLateral = 0.0f;
    {
        const float d[3] = {car.Pos[0] - position.roadPoint[0], car.Pos[1] - position.roadPoint[1],
                            car.Pos[2] - position.roadPoint[2]};
        ownMiddle = d[0] * frame[6] + d[1] * frame[7] + d[2] * frame[8];
        ownLateral = d[0] * frame[0] + d[1] * frame[1] + d[2] * frame[2];
        ownFront += ownMiddle;
    }
    for (int32_t i = 0; i < grid.count; ++i) {
        const EntityGridEntry& e = grid.entries[static_cast<size_t>(i)];
        if (e.id != ownId || e.object == nullptr) continue;
        float lateral = 0.0f, height = 0.0f, along = 0.0f;
        PathObstacle record;
        locate(*e.object, lateral, height, along, record);
        ownFront = along + record.extents[5];
        ownMiddle = along + 0.5f * (record.extents[2] + record.extents[5]);
        ownHalfWidth = 0.5f * (record.extents[3] - record.extents[0]);
        ownLateral = lateral + 0.5f * (record.extents[0] + record.extents[3]);
    }
    const float ownLow = ownLateral - ownHalfWidth, ownHigh = ownLateral + ownHalfWidth;
    const float low = std::min(lateralFrom, lateralTo) - ownHalfWidth - kLaneMargin;
    const float high = std::max(lateralFrom, lateralTo) + ownHalfWidth + kLaneMargin;
    PilotBlocker nearest;
    float nearestGap = kSightRange;
    for (int32_t i = 0; i < grid.count; ++i) {
        const EntityGridEntry& e = grid.entries[static_cast<size_t>(i)];
        if (e.id == ownId || e.object == nullptr || e.kind == kMovingHelicopter) continue;
        float lateral = 0.0f, height = 0.0f, along = 0.0f;
        PathObstacle record;
        locate(*e.object, lateral, height, along, record);
        if (std::fabs(height) > kOtherLevel) continue;
        const float gap = along + record.extents[2] - ownFront;
        // Where it will be sideways by the time the car gets there (at most
        // 3 s on): a car crossing at a junction is in the way too.
        const Vec3 v = e.object->Velocity();
        const float sideways = v.x * frame[0] + v.y * frame[1] + v.z * frame[2];
        const float reached = std::min(std::max(gap, 0.0f) * 0.1f / std::max(car.Speed, 1.0f), kCrossingTime);
        const float drift = std::isfinite(sideways) ? 10.0f * sideways * reached : 0.0f;
        const float from = lateral + record.extents[0] + std::min(drift, 0.0f);
        const float to = lateral + record.extents[3] + std::max(drift, 0.0f);
        if (to < low || from > high) continue;
        // Behind the car's front (its own trailer, or what it already
        // passes) it is not in the way; reaching past the front, only when
        // it is ahead of the car's middle and across its own width (beside
        // the car it is passed, not followed).
        if (along + record.extents[5] < ownFront || gap >= nearestGap) continue;
        if (gap < 0.0f && (along < ownMiddle || to < ownLow || from > ownHigh)) continue;
        nearestGap = std::max(gap, 0.0f);
        nearest.lateral = lateral + 0.5f * (record.extents[0] + record.extents[3]);
        nearest.halfWidth = 0.5f * (record.extents[3] - record.extents[0]);
        nearest.speed = std::isfinite(record.speed) ? record.speed : 0.0f;
        nearest.gap = nearestGap;
        float room = std::max(nearestGap - kStopGap, 0.0f) * 0.1f;
        if (nearest.speed < -kStillSpeed) room = std::max(room + nearest.speed * kOncomingTime, 0.0f);
        nearest.allowedSpeed = std::max(nearest.speed, 0.0f) + std::sqrt(2.0f * kRoomBraking * room);
    }
    return nearest;
}

InputState PilotInTraffic(const CarMotion& car, int32_t ownId, const TrackRoads& track,
                          const TrackPosition& position, const EntityGrid& grid, PilotMemory& memory,
                          float targetSpeed, float frameTime) {
    const float middle = 0.5f * (position.leftEdge + position.rightEdge);
    const float width = std::fabs(position.rightEdge - position.leftEdge);
    const float lane = middle + std::min(0.25f * width, kMostLaneShift);
    // The signed speed along the car's forward axis (Rot's third column).
    const float forward = car.Vel[0] * car.Rot[2] + car.Vel[1] * car.Rot[5] + car.Vel[2] * car.Rot[8];
    const bool going = memory.roundTime > 0.0f;
    const bool round = going || (memory.backTime > 0.0f && memory.roundAfterBack);
    float aim = round ? memory.roundLateral : lane;
    InputState state;
    // On its side or roof, or after backing off three times without
    // getting away: the set-back control, as a player presses it.
    memory.tippedTime = car.Rot[4] < kUprightCosine ? memory.tippedTime + frameTime : 0.0f;
    if (memory.tippedTime > kTippedLimit || memory.tries >= kMostTries) {
        memory = PilotMemory();
        state.actions = kActionSetBack;
        return state;
    }
    if (memory.backTime > 0.0f) {
        // Backing off: full brake is the reverse gear at a standstill; the
        // steering turned over points the nose towards the aim.
        memory.backTime -= frameTime;
        state.steering = -SteerTowards(car, track, position, aim) >= 0.0f ? 1.0f : -1.0f;
        state.brake = 1.0f;
        if (memory.backTime <= 0.0f) {
            memory.backTime = 0.0f;
            memory.stillTime = 0.0f;
            if (memory.roundAfterBack) memory.roundTime = kRoundTime;
        }
        return state;
    }
    // The curves' speed, and the lane: the right-hand half of the road
    // unless something slow is in it and another part of the road is
    // clearer (kept while it is not much worse).
    const float free = std::min(targetSpeed, PilotCurveSpeed(track, position, std::fabs(forward)));
    const PilotBlocker close = PilotLookAhead(grid, ownId, car, position, position.lateral, position.lateral);
    const float closeSpeed = close.gap < kCloseGap ? close.allowedSpeed : 1000.0f;
    auto clearance = [&](float lateral) {
        return std::min(PilotLookAhead(grid, ownId, car, position, lateral, lateral).allowedSpeed, free);
    };
    if (!round) {
        aim = lane;
        float best = clearance(lane);
        if (best < free - 0.5f) {
            if (memory.aimSet) {
                const float held = clearance(memory.aim);
                if (held > best) {
                    best = held;
                    aim = memory.aim;
                }
            }
            const float low = std::min(position.leftEdge, position.rightEdge) + kEdgeKeep;
            const float high = std::max(position.leftEdge, position.rightEdge) - kEdgeKeep;
            for (float c = low; c <= high; c += kLaneStep) {
                const float speed = clearance(c);
                if (speed > best + kLaneGain) {
                    best = speed;
                    aim = c;
                }
            }
        }
        memory.aim = aim;
        memory.aimSet = true;
    }
    state.steering = SteerTowards(car, track, position, aim);
    PilotBlocker blocker = PilotLookAhead(grid, ownId, car, position, going ? aim : position.lateral, aim);
    if (!round) {
        blocker = PilotLookAhead(grid, ownId, car, position, aim, aim);
        if (closeSpeed < blocker.allowedSpeed) blocker = close;
    }
    float wanted = std::min(free, blocker.allowedSpeed);
    if (going) {
        wanted = std::min(wanted, kRoundSpeed);
        memory.roundTime -= frameTime;
    }
    // Still backing up (the throttle is the brake in reverse) or out of
    // the reverse gear once slow enough.
    if (forward < -kStillSpeed) {
        state.throttle = 1.0f;
        return state;
    }
    Pedals(state, forward, wanted);
    // No headway: meant to go, or held up by something standing.
    const bool heldUp = blocker.allowedSpeed < kMeantSpeed && std::fabs(blocker.speed) < kStillSpeed;
    if (std::fabs(forward) < kStillSpeed && (wanted >= kMeantSpeed || heldUp)) {
        memory.stillTime += frameTime;
    } else {
        memory.stillTime = 0.0f;
    }
    if (forward > kAwaySpeed) memory.tries = 0;
    if (memory.stillTime > kStillLimit) {
        ++memory.tries;
        memory.backTime = kBackTime;
        memory.roundAfterBack = heldUp;
        if (heldUp) {
            // Round on the side with more room between the object and the
            // road's edges.
            const float clear = blocker.halfWidth + kRoundClearance + 10.0f;
            const float left = blocker.lateral - clear, right = blocker.lateral + clear;
            memory.roundLateral =
                (blocker.lateral - position.leftEdge) > (position.rightEdge - blocker.lateral) ? left : right;
        }
        // This frame the brake comes off, so that holding it next frame
        // puts the reverse gear in.
        const float steering = state.steering;
        state = InputState();
        state.steering = steering >= 0.0f ? -1.0f : 1.0f;
    }
    return state;
}

InputState CarPilotInput(TrackPilot& pilot, int32_t index, float frameTime) {
    const float targetSpeed = pilot.targetSpeed;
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
    const TrackPosition& position = roads.cars[static_cast<size_t>(index)].trackPosition;
    if (roads.track.loaded() && pilot.mindTraffic) {
        PilotMemory& memory = pilot.cars[static_cast<size_t>(index)];
        if ((car.Flags & kCarHeldAtStart) != 0 || RaceInfo.PlayerControlEnabled == 0) memory = PilotMemory();
        return PilotInTraffic(car, kEntityCar + index, roads.track, position, RaceEntityGrid, memory,
                              targetSpeed, frameTime);
    }
    if (roads.track.loaded() || points.empty()) return PilotInput(car, position, targetSpeed);
    // The waypoint modes: towards the next waypoint, stopping on the last.
    const auto last = static_cast<int32_t>(points.size()) - 1;
    const int32_t next = std::clamp(car.NextWaypoint + 1, 0, last);
    return PilotToPoint(car, points[static_cast<size_t>(next)].position, targetSpeed, next == last);
}

InputState PlayerPilotInput(TrackPilot& pilot, float frameTime) {
    return CarPilotInput(pilot, Cars().PlayerCar, frameTime);
}

void HoldPilotForEveryPlayer(TrackPilot& pilot, float frameTime) {
    const CarArray& cars = Cars();
    constexpr auto kRecords = static_cast<int32_t>(std::size(PlayerInputs));
    for (int32_t i = 0; i < std::min(cars.NumCars, kMaxCars); ++i) {
        const int32_t slot = cars[i].Slot;
        const int32_t controller = slot >= 0 && slot < kRaceCarCount ? RaceInfo.Controller[slot] : -1;
        if (controller < 0 || controller >= kRecords) continue;
        const InputState driven = CarPilotInput(pilot, i, frameTime);
        PlayerInput& input = PlayerInputs[controller];
        input.steering = driven.steering;
        input.throttle = driven.throttle;
        input.brake = driven.brake;
        // The pilot's set-back press, over what the script holds.
        const uint32_t before = input.actionBits ^ input.changedActionBits;
        input.actionBits |= driven.actions;
        input.changedActionBits = before ^ input.actionBits;
    }
}

}  // namespace bm
