/*
 * Moves a driver sideways, either wholly onto a neighbouring lane or by an offset within its own.
 * ChangeLeft and ChangeRight choose the neighbour, and TryLaneChange checks the gaps and restarts
 * the planned path there. The change flag is set only after that success, because the restart
 * through SetStart clears both flags and takes the driver off its lanes. MakeWayOffset alters
 * nothing in the driver and just computes a value.
 */
#include "traffic/driving/lane_changes.h"

#include <cmath>

#include "traffic/driving/planned_path.h"
#include "traffic/driving/traffic_driving.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/traffic_car.h"

namespace bm {

namespace {

constexpr float kMakeWayShift = 15.0f;
constexpr float kMakeWayRoom = 15.0f;

Vec3 PositionOf(const TrafficDriver& driver) {
    float p[3] = {};
    if (driver.handle.vehicle != nullptr) driver.handle.vehicle->GetPosition(p);
    return Vec3{p[0], p[1], p[2]};
}

}  // namespace

bool TryLaneChange(TrafficDriver& driver, TrafficLane& target) {
    TrafficLane* old = driver.current;
    if (old == nullptr || driver.path == nullptr) return false;
    // 1.
    if (driver.pendingConnection != -1 || target.reversed != old->reversed) return false;
    if (old->offset == 0.0f && target.offset == 0.0f) return false;
    const float v = SignedSpeed(driver);
    const Vec3 p = PositionOf(driver);
    // 2. Room ahead: four times the margin.
    if (const TrafficDriver* a = OccupantAhead(target, driver.param, true)) {
        // At speed 20 with gapFactor 3 and extents of 25 each, the margin is 110, so the other
        // vehicle must be more than 440 units away. An exact 440 is refused.
        const float margin = std::fabs(v) * driver.gapFactor + RearLength(*a) + FrontExtent(driver);
        if (!(Length(PositionOf(*a) - p) > 4.0f * margin)) return false;
    }
    // 3. Room behind: once.
    if (const TrafficDriver* b = OccupantBehind(target, driver.param, true)) {
        const float margin = std::fabs(v) * driver.gapFactor + FrontExtent(*b) + RearLength(driver);
        if (!(Length(PositionOf(*b) - p) > margin)) return false;
    }
    // 4. The path starts again on the target lane, shifted back onto the
    // old one so that nothing jumps.
    SetStart(*driver.path, &target);
    // current may change only after SetStart, which reads the old lane's neighbours to drop an
    // earlier change. laneShift must follow too, as SetStart zeroes it: offsets 30 and -10 give a
    // shift of 40, which Track subtracts from its lateral readings.
    driver.previousLane = old;
    driver.current = &target;
    driver.path->laneShift = old->offset - target.offset;
    driver.laneChangeActive = true;
    return true;
}

bool ChangeLeft(TrafficDriver& driver) {
    TrafficLane* from = driver.current;
    if (from == nullptr || from->sideLane0 == nullptr || driver.changingLeft != 0) return false;
    if (!TryLaneChange(driver, *from->sideLane0)) return false;
    driver.changingLeft = 1;
    // SetStart took the driver off this lane; entering it again keeps it among the occupants of
    // both lanes while it crosses.
    EnterLane(driver, *from);
    IndicateLeft(driver);
    return true;
}

bool ChangeRight(TrafficDriver& driver) {
    TrafficLane* from = driver.current;
    if (from == nullptr || from->sideLane1 == nullptr || driver.changingRight != 0) return false;
    if (!TryLaneChange(driver, *from->sideLane1)) return false;
    driver.changingRight = 1;
    EnterLane(driver, *from);
    IndicateRight(driver);
    return true;
}

float MakeWayOffset(const TrafficDriver& driver) {
    const TrafficLane* lane = driver.current;
    if (driver.makeWayTimer <= 0.0f || lane == nullptr || lane->road == nullptr) return 0.0f;
    // 1. and 2. The room left: the rest of the lane, and the free length
    // along the single successors when no junction ends it.
    const float p = driver.param == -1.0f ? lane->tStart : driver.param;
    // A parameter of -1 counts as the lane's start. With tEnd 1, p 0.75 and an arc length of 40
    // the room is 10 units, too little unless a successor adds some.
    float room = std::fabs(lane->tEnd - p) * lane->ArcLength();
    if (lane->isBranch == 0 && lane->successor != nullptr) room += LengthAhead(*lane->successor, -1.0f, 0);
    // 3. and 4.
    if (room <= kMakeWayRoom) return 0.0f;
    const bool threeLanes = lane->road->oneWayThreeLanes != 0;
    if (lane->sideLane1 == nullptr && threeLanes) return 0.0f;
    // 5. and 6.
    const float s = lane->reversed != 0 ? kMakeWayShift : -kMakeWayShift;
    // On a lane that is not reversed s is -15. With deviation 4, a three-lane road gives -11 with
    // a sideLane0 and 19 without; other roads give 19 with a sideLane1 and -11 without.
    if (threeLanes) return lane->sideLane0 != nullptr ? driver.deviation + s : driver.deviation - s;
    return lane->sideLane1 != nullptr ? driver.deviation - s : driver.deviation + s;
}

}  // namespace bm
