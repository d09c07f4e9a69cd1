/*
 * Keeps the queue of lanes a driver is to travel and measures position, limits and stops along it.
 * SetStart begins the queue, Extend lengthens it, and Track consumes it from the front as the
 * vehicle moves, ageing the junction claims by the distance covered. Two projections run over it,
 * one for the vehicle on the front lane and one for a point on lanes[lookLane], so a change to the
 * queue must keep index and projections in step. The scans measure from driver.param and rely on
 * Track having updated it.
 */
#include "traffic/driving/planned_path.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "platform/random.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"

namespace bm {

namespace {

// Whether t lies within the lane's parameter range (ends included).
bool InLaneRange(const TrafficLane& lane, float t) {
    // The ends may come in descending order: with tStart 1 and tEnd 0, a t of 0.3 is still inside.
    return std::min(lane.tStart, lane.tEnd) <= t && t <= std::max(lane.tStart, lane.tEnd);
}

// Whether t lies strictly inside it.
bool StrictlyInLane(const TrafficLane& lane, float t) {
    return std::min(lane.tStart, lane.tEnd) < t && t < std::max(lane.tStart, lane.tEnd);
}

// The lane's limit for the driver: its speed, scaled by the vehicle's size
// unless the lane's limit holds for every size.
float LaneLimit(const TrafficLane& lane, const TrafficDriver& driver) {
    // A limit of 20 with a size factor of 0.75 gives 15; an absolute limit stays 20.
    return lane.speedLimit * (lane.absoluteLimit != 0 ? 1.0f : driver.sizeSpeedFactor);
}

void AppendLane(PlannedPath& path, TrafficLane& lane) {
    path.lanes.push_back(&lane);
}

bool PathFull(const PlannedPath& path) {
    return path.lanes.size() >= kMaxPathLanes;
}

}  // namespace

// The factor k rises from 1 to 3 without a jump, as 12.5 * 0.16 adds 2 between the two bounds.
// Speed 5 gives 50, 10 gives about 127 and 30 gives 900. SpeedScan uses the difference of two such
// values as the distance needed between two limits.
float SpeedDistance(float v) {
    float k = 1.0f;
    if (v > 20.83f)
        k = 3.0f;
    else if (v >= 8.33f)
        k = 1.0f + (v - 8.33f) * 0.16f;
    return k * v * 10.0f;
}

// The sign is turned so that a rear edge at -30 gives a length of 30; without a vehicle the length
// is 0.
float RearLength(const TrafficDriver& driver) {
    if (driver.handle.vehicle == nullptr) return 0.0f;
    float front = 0.0f, rear = 0.0f;
    driver.handle.vehicle->GetExtents(front, rear);
    return -rear;
}

// Masked to 0 ... 32767, so the result is never negative and can be used for an index by
// remainder.
int32_t TrafficRand() {
    return static_cast<int32_t>(SimpleRandom() & 0x7FFFu);
}

// The projection holds copies of the lane's values, so it must be set again whenever it moves to
// another lane. Without a road or curve its curve is null, which PathTangent tests for.
void SetProjection(CurveProjection& projection, const TrafficLane& lane) {
    projection.stepGain = 1.0f;
    projection.laneOffset = lane.offset;
    projection.laneId = lane.slot;
    projection.curve =
        lane.road != nullptr && lane.road->curve != nullptr ? &lane.road->curve->segment : nullptr;
    projection.arcLength = lane.ArcLength();
}

float LaneLength(const TrafficLane& lane) {
    // The absolute value serves lanes that run down the parameter: from 0.75 to 0.25 with an arc
    // length of 400 gives 200.
    return std::fabs(lane.tEnd - lane.tStart) * lane.ArcLength();
}

// What is ahead of the vehicle on its lane: the arc length from its
// parameter to the lane's end (on a lane that covers only part of its road
// as well as on one that covers all of it).
float RemainingLength(const PlannedPath& path) {
    if (path.lanes.empty()) return 0.0f;
    const TrafficLane& first = *path.lanes.front();
    return std::fabs(first.tEnd - path.owner->param) * first.ArcLength();
}

// registeredLanes lists a lane once however often it is entered, so that KeepOnlyLane can take the
// driver off each of them again.
void EnterLane(TrafficDriver& driver, TrafficLane& lane) {
    AddOccupant(lane, driver);
    if (std::find(driver.registeredLanes.begin(), driver.registeredLanes.end(), &lane) ==
        driver.registeredLanes.end())
        driver.registeredLanes.push_back(&lane);
}

// The kept lane is listed without being entered, so the driver must already be its occupant. Null
// leaves every registered lane.
void KeepOnlyLane(TrafficDriver& driver, TrafficLane* keep) {
    for (TrafficLane* lane : driver.registeredLanes)
        if (lane != keep) RemoveOccupant(*lane, driver);
    driver.registeredLanes.clear();
    if (keep != nullptr) driver.registeredLanes.push_back(keep);
}

bool HasClaim(const PlannedPath& path, int32_t junctionId) {
    return std::any_of(path.claims.begin(), path.claims.end(),
                       [junctionId](const JunctionClaim& c) { return c.junctionId == junctionId; });
}

void AdvanceClaims(PlannedPath& path, float travelled) {
    TrafficDriver& driver = *path.owner;
    const float threshold = 50.0f + RearLength(driver);
    const TrafficLane* last = LastLane(path);
    for (auto it = path.claims.begin(); it != path.claims.end();) {
        it->distance += travelled;
        // The junction is held until the vehicle's rear is accounted for: with a rear length of 40
        // the threshold is 90, so a claim at 85 that advances by 10 is released.
        if (it->distance <= threshold) {
            ++it;
            continue;
        }
        if (TrafficGraphNode* node = path.registry->nodes.Find(static_cast<uint32_t>(it->junctionId))) {
            node->Release(static_cast<uint32_t>(driver.vehicleId));
            // The pending connection belongs to the junction at the path's end, so releasing an
            // earlier one leaves it alone.
            if (last != nullptr && last->endNode == node) driver.pendingConnection = -1;
        }
        it = path.claims.erase(it);
    }
}

void ReleaseAllClaims(PlannedPath& path) {
    for (const JunctionClaim& claim : path.claims)
        if (TrafficGraphNode* node = path.registry->nodes.Find(static_cast<uint32_t>(claim.junctionId)))
            node->Release(static_cast<uint32_t>(path.owner->vehicleId));
    path.claims.clear();
}

void SetStart(PlannedPath& path, TrafficLane* lane) {
    TrafficDriver& driver = *path.owner;
    // 1.
    if (!path.lanes.empty()) {
        RemoveOccupant(*path.lanes.front(), driver);
        ReleaseAllClaims(path);
        KeepOnlyLane(driver, nullptr);
        path.lanes.clear();
    }
    // 2. A lane change under way is dropped: the driver leaves the lane it
    // was changing from.
    if (driver.current != nullptr) {
        // During a left change current is already the target lane, so the lane being left is its
        // sideLane1; a right change mirrors this. Hence current must not be replaced before this
        // call.
        if (driver.changingLeft != 0) {
            if (driver.current->sideLane1 != nullptr) RemoveOccupant(*driver.current->sideLane1, driver);
            driver.changingLeft = 0;
        }
        if (driver.changingRight != 0) {
            if (driver.current->sideLane0 != nullptr) RemoveOccupant(*driver.current->sideLane0, driver);
            driver.changingRight = 0;
        }
    }
    driver.laneChangeActive = false;
    // 3.
    path.length = 0.0f;
    // A null lane thus just empties the path.
    if (lane == nullptr) return;
    EnterLane(driver, *lane);
    AppendLane(path, *lane);
    SetProjection(path.carProjection, *lane);
    SetProjection(path.lookProjection, *lane);
    path.speedLimitAhead = lane->speedLimit;
    path.lookLane = 0;
    path.laneShift = 0.0f;
    // Without a connection the path grows through single successors only and stops at the first
    // branching lane.
    Extend(path, -1);
}

// Lengthens the path at its end. The connection is used only if the first loop reaches a branching
// lane; a full path, a closed ring or a missing successor returns before that.
void Extend(PlannedPath& path, int32_t connection) {
    if (path.lanes.empty()) return;
    TrafficLane* const first = path.lanes.front();
    // 1. On through the single successors.
    TrafficLane* last = path.lanes.back();
    while (last->isBranch == 0) {
        // On a ring the first lane ends up in the queue twice. The size test is needed because a
        // path of one lane has the same first and last lane from the start.
        if (last == first && path.lanes.size() > 1) return;  // round to the first lane
        if (last->successor == nullptr || PathFull(path)) return;
        last = last->successor;
        AppendLane(path, *last);
    }
    // 2. Through the junction's connection, then on by chance.
    if (connection == -1) return;
    TrafficLane* next = path.registry->lanes.Find(static_cast<uint32_t>(connection));
    while (next != nullptr && !PathFull(path)) {
        AppendLane(path, *next);
        // Stops at the next branching lane, where a new connection has to be chosen, or when the
        // path closes on its first lane.
        if (next->isBranch != 0 || next == first) return;
        const TrafficTransitionList* ways =
            next->endNode != nullptr ? next->endNode->FindOutgoing(next->slot) : nullptr;
        if (ways == nullptr || ways->empty()) return;
        // A draw of 7 among 3 ways picks index 1.
        const auto pick = static_cast<size_t>(TrafficRand()) % ways->size();
        next = path.registry->lanes.Find(
            std::next(ways->begin(), static_cast<std::ptrdiff_t>(pick))->get()->lane);
    }
}

// Moves driver.param by p along the front lane and driver.lookParam by a along the look lane. The
// vehicle passes at most one lane end per call, while the look point may pass several. An empty
// path leaves lateralTarget unwritten.
void Track(PlannedPath& path, const Vec3& p, const Vec3& a, bool forwards, float& lateralTarget) {
    if (path.lanes.empty()) return;
    TrafficDriver& driver = *path.owner;
    const float pv[3] = {p.x, p.y, p.z};
    const float av[3] = {a.x, a.y, a.z};
    const float previousDeviation = driver.deviation;
    // 1.
    TrafficLane* first = path.lanes.front();
    const float old = driver.param;
    float t = old;
    driver.deviation = ProjectOnLane(pv, t, path.carProjection) - path.laneShift;
    // 2.
    if (forwards) AdvanceClaims(path, std::fabs(old - t) * first->ArcLength());
    // 3.
    float travelled = 0.0f;
    if (!first->Beyond(t, first->tEnd)) {
        driver.param = t;
        travelled = std::fabs(t - old) * first->ArcLength();
    } else if (path.lanes.size() == 1) {
        // The end is passed with no lane to follow: the parameter still advances, the target keeps
        // the previous deviation, and the length and look point stay as they were.
        driver.param = t;
        lateralTarget = previousDeviation;
        return;
    } else {
        // The distance is summed in two parts, the rest of the old lane here and the start of the
        // new one below: 20 units left and 10 units into the next make 30.
        travelled = std::fabs(old - first->tEnd) * first->ArcLength();
        RemoveOccupant(*first, driver);
        KeepOnlyLane(driver, nullptr);
        // A look point still on the lane about to be erased must move on first, or the decrement
        // below would take its index under zero.
        if (path.lookLane == 0) {
            path.lookLane = 1;
            SetProjection(path.lookProjection, *path.lanes[1]);
            driver.lookParam = path.lanes[1]->tStart;
        }
        path.lanes.erase(path.lanes.begin());
        --path.lookLane;
        TrafficLane* now = path.lanes.front();
        // Lateral readings change sign between lanes of opposite direction, so a shift of 12
        // becomes -12 to keep meaning the same side.
        if ((now->reversed != 0) != (first->reversed != 0)) path.laneShift = -path.laneShift;
        driver.param = now->tStart;
        // All lanes were left above, so a change under way must enter the neighbour on the side it
        // comes from again, beside the new lane. If there is no such neighbour, the change ends
        // here.
        if (driver.changingRight != 0) {
            if (now->sideLane0 != nullptr) {
                EnterLane(driver, *now->sideLane0);
            } else {
                driver.changingRight = 0;
                driver.laneChangeActive = false;
            }
        } else if (driver.changingLeft != 0) {
            if (now->sideLane1 != nullptr) {
                EnterLane(driver, *now->sideLane1);
            } else {
                driver.changingLeft = 0;
                driver.laneChangeActive = false;
            }
        }
        EnterLane(driver, *now);
        SetProjection(path.carProjection, *now);
        float u = driver.param;
        driver.deviation = ProjectOnLane(pv, u, path.carProjection) - path.laneShift;
        travelled += std::fabs(now->tStart - u) * now->ArcLength();
        driver.param = u;
    }
    // 4.
    path.length -= travelled;
    // 5.
    lateralTarget = ProjectOnLane(av, driver.lookParam, path.lookProjection) - path.laneShift;
    // 6.
    while (!InLaneRange(*path.lanes[path.lookLane], driver.lookParam)) {
        // The look point has run off the path's end: it returns to the front lane, and the present
        // deviation becomes the target, so no sideways correction is asked for.
        if (path.lookLane + 1 >= path.lanes.size()) {
            driver.lookParam = 0.0f;
            lateralTarget = driver.deviation;
            path.lookLane = 0;
            SetProjection(path.lookProjection, *path.lanes.front());
            break;
        }
        ++path.lookLane;
        const TrafficLane& look = *path.lanes[path.lookLane];
        // Here the limit ahead can only drop; SpeedScan works it out afresh.
        if (look.speedLimit < path.speedLimitAhead) path.speedLimitAhead = look.speedLimit;
        SetProjection(path.lookProjection, look);
        driver.lookParam = look.tStart;
        lateralTarget = ProjectOnLane(av, driver.lookParam, path.lookProjection) - path.laneShift;
    }
}

// Walks from the last lane back to the second, starting with limit 0 at the path's end, and
// returns the distance to where the resulting limit begins. A lower limit is taken at once, a
// higher one only with enough distance behind it. With 15 ahead, a lane limited to 20 needs about
// 263 units: at 400 long it is adopted, at 200 the limit stays 15 and its length is added to the
// result.
float SpeedScan(PlannedPath& path) {
    const TrafficDriver& driver = *path.owner;
    path.speedLimitAhead = 0.0f;
    path.length = 0.0f;
    float acc = 0.0f;
    if (path.lanes.empty()) return 0.0f;
    for (size_t i = path.lanes.size() - 1; i >= 1; --i) {
        const TrafficLane& lane = *path.lanes[i];
        const float length = LaneLength(lane);
        path.length += length;
        acc += length;
        const float s = LaneLimit(lane, driver);
        const float delta = s - path.speedLimitAhead;
        if (delta < 0.0f || (delta > 0.0f && acc > SpeedDistance(s) - SpeedDistance(path.speedLimitAhead))) {
            path.speedLimitAhead = s;
            acc = 0.0f;
        }
    }
    const float remaining = RemainingLength(path);
    path.length += remaining;
    acc += remaining;
    return acc;
}

// Stops are looked for at the starts of later lanes, since the front lane's start is already
// behind. With 120 left and a next lane of 200, a stop at the third lane gives 320. Without a
// stop, distance is left unwritten.
bool StopAhead(const PlannedPath& path, float& distance) {
    if (path.lanes.empty()) return false;
    float d = RemainingLength(path);
    for (size_t i = 1; i < path.lanes.size(); ++i) {
        const TrafficLane& lane = *path.lanes[i];
        if (lane.startNode != nullptr && lane.startNode->IsStop(lane.slot)) {
            distance = d;
            return true;
        }
        d += LaneLength(lane);
    }
    return false;
}

bool LaneEndsWithin(const PlannedPath& path, float x) {
    if (path.lanes.empty()) return false;
    const float remaining = RemainingLength(path);
    // The front lane's own flag counts only when nothing follows it; otherwise the first flagged
    // lane after it decides.
    if (path.lanes.size() == 1) return path.lanes.front()->endsHere != 0 && x > remaining;
    float d = remaining;
    for (size_t i = 1; i < path.lanes.size(); ++i) {
        const TrafficLane& lane = *path.lanes[i];
        d += LaneLength(lane);
        if (lane.endsHere != 0) return x > d;
    }
    return false;
}

// Uses the first lane on which the point projects strictly between the ends. The largest float
// means no such lane, and callers must test for it before using the offset. laneShift is not
// subtracted here, unlike in Track.
float LateralOffsetOf(const PlannedPath& path, const Vec3& q) {
    if (path.lanes.empty()) return std::numeric_limits<float>::max();
    const float qv[3] = {q.x, q.y, q.z};
    const bool firstReversed = path.lanes.front()->reversed != 0;
    for (const TrafficLane* lane : path.lanes) {
        CurveProjection projection;
        SetProjection(projection, *lane);
        float t = lane->tStart;
        const float offset = ProjectOnLane(qv, t, projection, true);
        // Signs follow the front lane's direction: 8 on a lane running the other way is returned
        // as -8.
        if (StrictlyInLane(*lane, t)) return (lane->reversed != 0) == firstReversed ? offset : -offset;
    }
    return std::numeric_limits<float>::max();
}

bool HasLane(const PlannedPath& path, uint32_t laneSlot) {
    return std::any_of(path.lanes.begin(), path.lanes.end(),
                       [laneSlot](const TrafficLane* lane) { return lane->slot == laneSlot; });
}

bool ContainsJunction(const PlannedPath& path, uint32_t nodeSlot) {
    return std::any_of(path.lanes.begin(), path.lanes.end(), [nodeSlot](const TrafficLane* lane) {
        return lane->endNode != nullptr && lane->endNode->slot == nodeSlot;
    });
}

TrafficLane* LastLane(const PlannedPath& path) {
    return path.lanes.empty() ? nullptr : path.lanes.back();
}

// t is a parameter on the look lane, not the front one. The curve's tangent is turned round on a
// reversed lane so that it points along the travel; its length is not normalised, and without a
// curve it is zero.
Vec3 PathTangent(const PlannedPath& path, float t) {
    if (path.lookProjection.curve == nullptr || path.lanes.empty()) return Vec3{};
    float d[3];
    HermiteTangent(*path.lookProjection.curve, t, d);
    const float k = path.lanes[path.lookLane]->reversed != 0 ? -1.0f : 1.0f;
    return Vec3{d[0] * k, d[1] * k, d[2] * k};
}

}  // namespace bm
