/*
 * Drives one traffic vehicle a time step at a time: DriveStep reads its position and velocity,
 * moves the planned path along, asks for the junctions ahead, gathers the speed limits that bind
 * and turns the result into steering, gas, brake and signals. The working state lies in the
 * TrafficDriver and its PlannedPath, which the helpers change in place. A limit is handled as a
 * speed together with the distance at which it must hold, and both must come from the same source.
 * Order matters: a change to the path makes the earlier scan, leader and look lane stale, so they
 * are fetched again where they are still needed.
 */
#include "traffic/driving/traffic_driving.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/random.h"
#include "traffic/driving/lane_changes.h"
#include "traffic/driving/obstacle_prediction.h"
#include "traffic/driving/planned_path.h"
#include "traffic/graph/traffic_contacts.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"

namespace bm {

namespace {

constexpr float kWaitedTooLong = 5.0f;  // seconds before a junction is asked again
constexpr float kShortLink = 20.0f;     // two junctions closer than this are passed as one
constexpr int32_t kLanesPastNode = 32;  // lanes looked at past a node to be kept clear
// During a lane change the vehicle drifts across to the shifted path; it
// counts as off its path only this far from it.
constexpr float kLaneChangeOffPath = 100.0f;

Vec3 VehiclePosition(const TrafficVehicle& vehicle) {
    float p[3];
    vehicle.GetPosition(p);
    return Vec3{p[0], p[1], p[2]};
}

Vec3 Forward(const TrafficVehicle& vehicle) {
    float r[9];
    vehicle.GetRotation(r);
    return Vec3{r[6], r[7], r[8]};
}

// Without a vehicle the signal is dropped, so callers need no check of their own.
void Signal(TrafficDriver& driver, int32_t index, bool on) {
    if (driver.handle.vehicle != nullptr) driver.handle.vehicle->SetSignal(index, on ? 1 : 0);
}

// The vehicle is called only when a lamp changes, because the handle remembers the last state
// sent. This lets TurnIndicators ask for the same lamps every step.
void SetIndicators(TrafficDriver& driver, bool left, bool right) {
    TrafficVehicleHandle& h = driver.handle;
    if ((h.leftSignalOn != 0) != left) {
        Signal(driver, 0, left);
        h.leftSignalOn = left ? 1 : 0;
    }
    if ((h.rightSignalOn != 0) != right) {
        Signal(driver, 1, right);
        h.rightSignalOn = right ? 1 : 0;
    }
}

// The timer gains dt for a step off the path and loses dt for a step on it, never going below
// zero. So 0.15 s outside followed by 0.05 s inside leaves 0.1 s, and a short swerve does not end
// the drive; more than 0.2 s does.
void OffPathCheck(TrafficDriver& driver, float dt) {
    float allowed = kLaneChangeOffPath;
    if (!driver.laneChangeActive)
        allowed = driver.current != nullptr && driver.current->isJunction != 0 ? 50.0f : 30.0f;
    driver.offPathTimer += std::fabs(driver.deviation) >= allowed ? dt : -dt;
    driver.offPathTimer = std::max(driver.offPathTimer, 0.0f);
    if (driver.offPathTimer > 0.2f) {
        // A halted driver no longer reaches FlashAndHorn, so a horn still sounding has to be
        // switched off here.
        Signal(driver, 4, false);
        GiveUp(driver);
    }
}

// Looks no further than x along the path. With 40 units left of the first lane, a second lane of
// 30 and then a junction lane, the junction starts at 70: it is found for x = 100 but not for x =
// 60.
void TurnIndicators(TrafficDriver& driver, float x) {
    const PlannedPath& path = *driver.path;
    const TrafficLane* found = nullptr;
    if (driver.current->isJunction != 0) {
        found = driver.current;
    } else {
        float sum = RemainingLength(path);
        for (size_t i = 1; i < path.lanes.size() && sum < x; ++i) {
            if (path.lanes[i]->isJunction != 0) {
                found = path.lanes[i];
                break;
            }
            sum += LaneLength(*path.lanes[i]);
        }
    }
    if (found != nullptr) {
        // The turn takes precedence over a lane change: a junction lane of another kind switches
        // the lamps off even while one is under way.
        const uint32_t kind = found->turnKind;
        if (kind == 2 || kind == 5)
            IndicateRight(driver);
        else if (kind == 3 || kind == 6)
            IndicateLeft(driver);
        else
            IndicatorsOff(driver);
    } else if (!driver.laneChangeActive) {
        // With no junction in range the lamps of a running lane change stay on; DriveStep puts
        // them out when the shift has gone.
        IndicatorsOff(driver);
    }
}

// Both timers hold the seconds still to run. The flags flashOn and hornOn remember what was sent,
// so the vehicle gets a signal only when the state changes.
void FlashAndHorn(TrafficDriver& driver, float dt) {
    driver.flashTimer -= dt;
    if (driver.flashTimer > 0.0f) {
        if (!driver.flashOn) Signal(driver, 3, true);
        driver.flashOn = true;
    } else {
        driver.flashTimer = std::max(driver.flashTimer, -0.5f);
        if (driver.flashOn) Signal(driver, 3, false);
        driver.flashOn = false;
    }
    if (driver.hornPause > 0.0f) {
        // hornTimer stands still during the pause, so a horn asked for now sounds in full
        // afterwards.
        driver.hornPause -= dt;
    } else if (driver.hornTimer > 0.0f) {
        driver.hornTimer -= dt;
        if (!driver.hornOn) Signal(driver, 4, true);
        driver.hornOn = true;
    } else {
        driver.hornTimer = 0.0f;
        if (driver.hornOn) {
            // The pause lies between 0.3 s and 0.795 s; a remainder of 40 gives 0.5 s. It keeps
            // two blasts from running together.
            driver.hornPause = static_cast<float>(SimpleRandom() % 100) * 0.005f + 0.3f;
            Signal(driver, 4, false);
        }
        driver.hornOn = false;
    }
}

// Only the front entry is looked at, so the result depends on the order in which the lane keeps
// its occupants.
TrafficDriver* FirstOccupant(const TrafficLane* lane, const TrafficDriver& self) {
    if (lane == nullptr || lane->vehicles.empty() || lane->vehicles.front() == &self) return nullptr;
    return lane->vehicles.front();
}

float DistanceBetween(const TrafficDriver& a, const TrafficDriver& b) {
    if (a.handle.vehicle == nullptr || b.handle.vehicle == nullptr) return 0.0f;
    return Length(VehiclePosition(*a.handle.vehicle) - VehiclePosition(*b.handle.vehicle));
}

// The connection lane runs on into a short lane whose end must be claimed:
// two junctions in a row.
bool LeadsToShortClaim(const TrafficLane* connection) {
    return connection != nullptr && connection->successor != nullptr &&
           connection->successor->isBranch != 0 && LaneLength(*connection->successor) < kShortLink;
}

}  // namespace

TrafficDriver::TrafficDriver() = default;
TrafficDriver::~TrafficDriver() = default;

// The integral part covers only the last window.size() calls: the window is a ring in which the
// newest error * dt takes the oldest one's place and the sum is corrected by the difference. With
// 1, 2, 3 stored and index at the 1, a new 4 turns the sum from 6 to 9. The window needs at least
// one entry.
float PidController::Update(float error, float dt) {
    if (index == window.size()) index = 0;
    windowSum -= window[index];
    window[index] = error * dt;
    windowSum += window[index];
    ++index;
    float result = kP * error;
    if (kI != 0.0f) result += kI * windowSum;
    // The check of dt keeps a step of no length from dividing by zero.
    if (kD != 0.0f && dt != 0.0f) result += kD * (error - prevError) / dt;
    prevError = error;
    return result;
}

// The size comes from GetSpeed and only the sign from the velocity along the vehicle's forward
// axis. A sideways slide therefore keeps its full size, and a vehicle with no forward part counts
// as not driving forwards.
float SignedSpeed(const TrafficDriver& driver) {
    const TrafficVehicle* vehicle = driver.handle.vehicle;
    if (vehicle == nullptr) return 0.0f;
    float velocity[3];
    vehicle->GetVelocity(velocity);
    const Vec3 f = Forward(*vehicle);
    const float along = velocity[0] * f.x + velocity[1] * f.y + velocity[2] * f.z;
    return along > 0.0f ? vehicle->GetSpeed() : -vehicle->GetSpeed();
}

// The extra 10 units in a junction reach every user of this length: the gap to the leader, the
// room needed past a node, the shortest look-ahead and the stopping distance.
float FrontExtent(const TrafficDriver& driver) {
    float front = 0.0f, rear = 0.0f;
    if (driver.handle.vehicle != nullptr) driver.handle.vehicle->GetExtents(front, rear);
    return front + (driver.inJunction ? 10.0f : 0.0f);
}

// Taken from the lane the vehicle is on, not from those ahead. With a limit of 20, a speedFactor
// of 1.1 and a sizeSpeedFactor of 0.8 it is 17.6; an absolute limit leaves the size out and gives
// 22. The vehicle's top speed caps both.
float CruiseSpeed(const TrafficDriver& driver) {
    if (driver.path == nullptr || driver.path->lanes.empty()) return 0.0f;
    const TrafficLane& lane = *driver.path->lanes.front();
    const float speed =
        lane.speedLimit * driver.speedFactor * (lane.absoluteLimit != 0 ? 1.0f : driver.sizeSpeedFactor);
    return driver.handle.vehicle != nullptr ? std::min(speed, driver.handle.vehicle->GetTopSpeed()) : speed;
}

void IndicateRight(TrafficDriver& driver) {
    SetIndicators(driver, false, true);
}

void IndicateLeft(TrafficDriver& driver) {
    SetIndicators(driver, true, false);
}

void IndicatorsOff(TrafficDriver& driver) {
    SetIndicators(driver, false, false);
}

// Covers the vehicle's own contact and its trailer's, so that both always carry the same flag. A
// negative slot or one the registry does not find is passed over.
void FlagContacts(TrafficDriver& driver, bool obstacle) {
    if (driver.path == nullptr || driver.path->registry == nullptr) return;
    TrafficRegistry& registry = *driver.path->registry;
    for (const int32_t slot : {driver.contactSlot, driver.trailerContactSlot})
        if (slot >= 0)
            if (TrafficContact* contact = registry.contacts.Find(static_cast<uint32_t>(slot)))
                contact->isObstacle = obstacle;
}

// Works once; later calls return at the first line. Starting the path with no lane takes the
// driver off its lanes and releases its claims, so a stranded vehicle does not keep junctions
// taken, while its contacts now count as obstacles.
void GiveUp(TrafficDriver& driver) {
    if (driver.halted) return;
    Signal(driver, 2, true);
    driver.halted = true;
    FlagContacts(driver, true);
    if (driver.path != nullptr) SetStart(*driver.path, nullptr);
}

// Chooses between full brake, measured brake and gas by how the distance to the limit compares
// with the front extent and with brakeFactor * d. The limit is a copy, so the downhill reduction
// does not reach the caller: 20 becomes 16, or 14 with a trailer.
Pedals SpeedControl(TrafficDriver& driver, float v, float limit, float limitDistance, float d, float dt) {
    Pedals out;
    const TrafficVehicle* vehicle = driver.handle.vehicle;
    if (vehicle != nullptr && Forward(*vehicle).y < -0.01f) limit *= vehicle->HasTrailer() ? 0.7f : 0.8f;
    const float speed = std::fabs(v);
    if (speed > limit && FrontExtent(driver) > limitDistance) {
        out.brake = 1.0f;
    } else if (speed > limit && driver.brakeFactor * d > limitDistance) {
        float x = 1.0f;
        // Braking grows from 0 at brakeFactor * d to 1 at d. With brakeFactor 1.5, d = 100 and the
        // limit 130 away, x is 1 - 30 / 50 = 0.4. For a positive d this branch implies a
        // brakeFactor above 1, so the divisor is positive.
        if (limitDistance > d) x = 1.0f - (limitDistance - d) / ((driver.brakeFactor - 1.0f) * d);
        // d is negative when the vehicle rolls backwards (-2 m/s gives -20); it then brakes fully
        // and the controller is left as it is.
        out.brake = d < 0.0f ? 1.0f : driver.brakePid->Update(x, dt);
    } else {
        // The gas aims at the cruise speed, not at the limit, which acts only through the two
        // braking cases. Above cruise speed the error is negative.
        out.gas = driver.gasPid->Update(2.0f * (CruiseSpeed(driver) - speed), dt);
    }
    return out;
}

TrafficDriver* FindLeader(PlannedPath& path) {
    if (path.lanes.empty()) return nullptr;
    const TrafficDriver& self = *path.owner;
    const TrafficLane& first = *path.lanes.front();
    // 1. and 2.
    TrafficDriver* a = OccupantAhead(first, self.param, false);
    // b is the vehicle ahead on the lane being changed into. It matters as much as the one on the
    // own lane, since the vehicle is about to stand behind it.
    TrafficDriver* b = nullptr;
    if (self.changingLeft != 0 && first.sideLane1 != nullptr)
        b = OccupantAhead(*first.sideLane1, self.param, false);
    else if (self.changingRight != 0 && first.sideLane0 != nullptr)
        b = OccupantAhead(*first.sideLane0, self.param, false);
    // 3.
    for (size_t i = 1; a == nullptr && b == nullptr && i < path.lanes.size(); ++i) {
        // Both candidates are looked up on the same lane index before the loop ends, so a vehicle
        // on the side lane is not missed because the own lane had one too.
        const TrafficLane* lane = path.lanes[i];
        a = FirstOccupant(lane, self);
        if (self.changingLeft != 0 && lane->sideLane1 != nullptr)
            b = FirstOccupant(lane->sideLane1, self);
        else if (self.changingRight != 0 && lane->sideLane0 != nullptr)
            b = FirstOccupant(lane->sideLane0, self);
    }
    // 4.
    if (a != nullptr && b != nullptr) return DistanceBetween(self, *b) < DistanceBetween(self, *a) ? b : a;
    if (a != nullptr) return a;
    if (b != nullptr) return b;
    // 5. Beyond a junction in which traffic stands.
    const TrafficLane& last = *path.lanes.back();
    // Reached only when the path and the side lanes are empty ahead. The path ends at this node,
    // so the first way out listed there stands for the traffic beyond it.
    const TrafficGraphNode* node = last.endNode;
    if (node == nullptr || !node->HasTrafficInside()) return nullptr;
    const TrafficTransitionList* ways = node->FindOutgoing(last.slot);
    if (ways == nullptr || ways->empty()) return nullptr;
    return FirstOccupant(path.registry->lanes.Find(ways->front()->lane), self);
}

// Writes limit and limitDistance only when it returns true. Driving at 8 m/s behind a leader at 5
// with a gapFactor of 2, the margin is 16 + 80 - 50 = 46, so a gap of 100 leaves 54 units in which
// to come down to 5 m/s. A faster leader can shrink the margin, but not below 0.
bool FollowLeader(TrafficDriver& driver, const Vec3& position, float v, float& limit, float& limitDistance) {
    const TrafficDriver* leader = driver.leader;
    if (leader == nullptr || leader->handle.vehicle == nullptr || driver.path == nullptr) return false;
    const float g0 = v > 2.7f ? 20.0f : driver.standstillGap;
    const float gap = Length(VehiclePosition(*leader->handle.vehicle) - position) - FrontExtent(driver) -
                      RearLength(*leader) - g0;
    const float lv = SignedSpeed(*leader);
    const float margin =
        std::max(0.0f, std::fabs(v) * driver.gapFactor + SpeedDistance(v) - SpeedDistance(lv));
    const float d = gap - margin;
    // The leader counts only if it binds sooner than the limit already found, lies within the
    // path, and is being caught up or is already too close.
    if (d < limitDistance && d < driver.path->length && (v > lv || d < 0.0f)) {
        limit = lv;
        limitDistance = d;
        return true;
    }
    return false;
}

// Returns the granted connection, or -1 when the path runs out for good or the node refuses.
// path.length must be current, because the claim is measured from it.
int32_t RequestJunction(PlannedPath& path, bool waitedTooLong) {
    const TrafficLane* last = LastLane(path);
    if (last == nullptr || last->endsHere != 0 || last->endNode == nullptr) return -1;
    TrafficGraphNode& node = *last->endNode;
    const int32_t connection =
        node.Request(*path.registry, static_cast<uint32_t>(path.owner->vehicleId), last->slot, waitedTooLong);
    if (connection == -1) return -1;
    const TrafficLane* lane = path.registry->lanes.Find(static_cast<uint32_t>(connection));
    const float ahead = path.length + (lane != nullptr ? LaneLength(*lane) : 0.0f);
    // The claim starts at minus the way to the connection's far end: 120 units of path and a
    // connection of 30 give -150, which reaches 0 as the vehicle leaves the junction.
    path.claims.push_back(JunctionClaim{static_cast<int32_t>(node.slot), -ahead});
    return connection;
}

// True means wait and keep the pending connection, unless it was set to -1 here; false means the
// path has been extended or has no junction at its end.
bool PassJunction(PlannedPath& path, int32_t& pendingConnection) {
    TrafficLane* last = LastLane(path);
    if (last == nullptr || last->endsHere != 0 || last->endNode == nullptr) return false;
    const auto vehicle = static_cast<uint32_t>(path.owner->vehicleId);
    // Onto a stretch to be kept clear only with room past it.
    if (last->endNode->keepClear > 0.0f &&
        !RoomPastNode(*path.owner, *last->endNode,
                      path.registry->lanes.Find(static_cast<uint32_t>(pendingConnection))))
        return true;
    if (last->endNode->BlockingQuery(vehicle) != kNoLane) return true;
    int32_t connection = pendingConnection;
    if (LeadsToShortClaim(path.registry->lanes.Find(static_cast<uint32_t>(connection)))) {
        // Two junctions in a row are passed as one: both ways are claimed
        // before the vehicle enters the first. When the second refuses, the
        // path is cut back to the lanes before the first (from the vehicle's
        // own lane, so that it stays on its lane's occupants).
        do {
            Extend(path, connection);
            // Brings path.length up to date for the claim that RequestJunction enters next.
            SpeedScan(path);
            const int32_t next = RequestJunction(path, true);
            const TrafficLane* end = LastLane(path);
            // The order of the test matters: only a granted request proves that the path has a
            // last lane with an end node.
            if (next == -1 || end->endNode->BlockingQuery(vehicle) != kNoLane) {
                SetStart(path, path.lanes.front());
                // SetStart has released the first junction's claim as well, so its connection may
                // no longer be used and must be asked for again.
                pendingConnection = -1;
                return true;
            }
            connection = next;
        } while (LeadsToShortClaim(path.registry->lanes.Find(static_cast<uint32_t>(connection))));
        Extend(path, connection);
        SpeedScan(path);
        return false;
    }
    Extend(path, connection);
    return false;
}

// An empty path counts as obstructed, which also spares the callers a check before they merge or
// count waiting time.
bool EndNodeObstacleActive(const PlannedPath& path) {
    const TrafficLane* last = LastLane(path);
    if (last == nullptr) return true;
    return last->endNode != nullptr && last->endNode->obstacleActive != 0;
}

// Leaves the asking to the vehicle nearest the junction: while another one ahead on this path is
// heading to the same node, DriveStep makes no request.
bool JunctionAheadTaken(const PlannedPath& path) {
    const TrafficLane* last = LastLane(path);
    if (last == nullptr || last->endNode == nullptr) return false;
    const uint32_t node = last->endNode->slot;
    for (size_t i = 0; i < path.lanes.size(); ++i) {
        const TrafficLane& lane = *path.lanes[i];
        // On the first lane the vehicles ahead of this one, on the others all.
        const float behindAll =
            lane.reversed != 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
        if (AheadHeadingTo(lane, i == 0 ? path.owner->param : behindAll, node)) return true;
    }
    return false;
}

// Walks the lanes from the way onwards until the needed length is covered. Without a way there is
// nothing to hit and the answer is true.
bool RoomPastNode(const TrafficDriver& driver, const TrafficGraphNode& node, const TrafficLane* way) {
    const float needed = node.keepClear + FrontExtent(driver) + RearLength(driver) + driver.standstillGap;
    float start = 0.0f;  // from the node to the lane's start
    for (int32_t k = 0; way != nullptr && start < needed && k < kLanesPastNode; ++k) {
        for (const TrafficDriver* other : way->vehicles) {
            if (other == &driver || other->handle.vehicle == nullptr) continue;
            // Its rear, and where it would stand braking now.
            const float at = start + std::fabs(other->param - way->tStart) * way->ArcLength() -
                             RearLength(*other) + SpeedDistance(std::max(SignedSpeed(*other), 0.0f));
            // With 100 needed, a lane starting at 60 and a vehicle 60 further on with a rear
            // length of 30, its rear is at 90: standing, it blocks. At 4 m/s its stopping distance
            // adds 40, and 130 is enough.
            if (at < needed) return false;
        }
        start += LaneLength(*way);
        // Past a lane whose end must be claimed the way on is not settled, so the search stops
        // after it.
        if (way->isBranch != 0) break;
        way = way->successor;
    }
    return true;
}

bool KeepClearBlocked(const PlannedPath& path, float& distance) {
    if (path.lanes.empty()) return false;
    float d = RemainingLength(path);
    // Starts at the second lane, since the vehicle is already past the node at which its first
    // lane begins. d is the distance to the start of lane i.
    for (size_t i = 1; i < path.lanes.size(); ++i) {
        const TrafficLane& lane = *path.lanes[i];
        const TrafficGraphNode* node = lane.startNode;
        if (node != nullptr && node->keepClear > 0.0f && !RoomPastNode(*path.owner, *node, &lane)) {
            distance = d;
            return true;
        }
        d += LaneLength(lane);
    }
    return false;
}

// Holds one junction at a time, from the step in which the vehicle is on its lane until the path
// no longer has a claim for it. As a claim outlasts the crossing by some distance, inJunction and
// the obstacle flag stay set until the rear is well clear.
void UpdateJunctionHold(TrafficDriver& driver) {
    if (driver.contactSlot == -1 || driver.path == nullptr) return;
    const TrafficLane* current = driver.current;
    if (current != nullptr && current->isJunction != 0 && driver.heldJunctionId == -1 &&
        current->endNode != nullptr) {
        FlagContacts(driver, true);
        driver.heldJunctionId = static_cast<int32_t>(current->endNode->slot);
        driver.inJunction = true;
    } else if (driver.heldJunctionId != -1 && !HasClaim(*driver.path, driver.heldJunctionId)) {
        FlagContacts(driver, false);
        driver.heldJunctionId = -1;
        driver.inJunction = false;
    }
}

void DriveStep(TrafficDriver& driver, float dt) {
    TrafficVehicle* vehicle = driver.handle.vehicle;
    if (vehicle == nullptr || driver.path == nullptr) return;
    PlannedPath& path = *driver.path;
    // 1. and 2.
    if (!driver.halted) OffPathCheck(driver, dt);
    // Tested after OffPathCheck, which may have halted the driver in this very step and emptied
    // the path.
    if (driver.halted || path.lanes.empty()) {
        vehicle->SetGas(0.0f);
        vehicle->SetBrake(1.0f);
        return;
    }
    // 3.
    driver.current = path.lanes.front();
    const float v = SignedSpeed(driver);
    const float d = SpeedDistance(v);
    // 4.
    float target = std::max(std::min(0.4f * d, path.length), FrontExtent(driver) + 20.0f);
    // The aim point is kept at least 100 ahead during a lane change, for a gentle drift across,
    // and otherwise at most 150.
    if (driver.laneChangeActive && target < 100.0f)
        target = 100.0f;
    else if (target > 150.0f)
        target = 150.0f;
    // The look-ahead shrinks gradually but grows at once. From 100 towards 60 with dt 0.02 it goes
    // to 99.2, which keeps the aim point from jumping back when the vehicle brakes.
    if (driver.lookAhead > target) driver.lookAhead -= (driver.lookAhead - target) * dt;
    if (target > driver.lookAhead) driver.lookAhead = target;
    // 5.
    const Vec3 p = VehiclePosition(*vehicle);
    float velocity[3];
    vehicle->GetVelocity(velocity);
    // Adding the forward axis gives a direction even at a standstill; at speed the direction of
    // motion outweighs it.
    const Vec3 aim = Normalised(Vec3{velocity[0], velocity[1], velocity[2]} + Forward(*vehicle));
    const Vec3 a = p + aim * driver.lookAhead;
    // 6.
    float lateralTarget = 0.0f;
    Track(path, p, a, v > 0.0f, lateralTarget);
    // 7.
    if (RearLength(driver) > 80.0f && path.length >= 100.0f && driver.current->isJunction == 0 &&
        driver.pendingConnection == -1)
        lateralTarget += driver.lateralBias;
    // 8.
    lateralTarget += MakeWayOffset(driver);
    // 9.
    if (driver.makeWayTimer > 0.0f) driver.makeWayTimer -= dt;
    // 10.
    driver.current = path.lanes.front();
    // Read after Track, which may have dropped the passed lane and moved the index.
    const TrafficLane* lookLane = path.lanes[path.lookLane];
    // 11. and 12.
    float limitDistance = SpeedScan(path);
    float limit = path.speedLimitAhead;
    driver.leader = FindLeader(path);
    // 13. and 14.
    const float check = std::max(2.0f * d, 300.0f);
    // A connection already pending does not prevent a new request once the wait has lasted more
    // than 5 s.
    const bool waitedTooLong = driver.junctionWaitTimer > kWaitedTooLong;
    if ((driver.pendingConnection == -1 || waitedTooLong) && check > path.length && !JunctionAheadTaken(path))
        driver.pendingConnection = RequestJunction(path, waitedTooLong);
    if (driver.pendingConnection != -1) {
        if (!PassJunction(path, driver.pendingConnection)) {
            // The path now runs on past the junction, so the limit and the leader found on the
            // shorter one no longer hold.
            limitDistance = SpeedScan(path);
            limit = path.speedLimitAhead;
            driver.leader = FindLeader(path);
            driver.pendingConnection = -1;
            driver.junctionWaitTimer = 0.0f;
        } else if (v < 1.0f && !EndNodeObstacleActive(path)) {
            // Only time spent nearly standing counts, and not while an obstacle is active at the
            // node, where asking again would not help.
            driver.junctionWaitTimer += dt;
        }
    }
    // 15. Also before a stretch to be kept clear that has no room past it,
    // while the vehicle can still stop before it.
    float stop = 0.0f;
    float clearStop = 0.0f;
    if ((StopAhead(path, stop) && stop > d) || (KeepClearBlocked(path, clearStop) && clearStop > d)) {
        // Cutting the path back to the current lane also releases the claims and drops a lane
        // change, which is why the indicators and the pending connection go with it.
        SetStart(path, driver.current);
        limitDistance = SpeedScan(path);
        limit = path.speedLimitAhead;
        IndicatorsOff(driver);
        driver.pendingConnection = -1;
    }
    lookLane = path.lanes[path.lookLane];
    // 16. and 17.
    TurnIndicators(driver, 0.5f * check);
    UpdateJunctionHold(driver);
    // 18.
    if (path.laneShift != 0.0f && std::fabs(driver.deviation) < 10.0f) {
        // The shifted path moves back to the lane by 10 a step, but only while the vehicle keeps
        // within 10 of it. A shift of 25 goes to 15, 5 and then 0, and only then is the change
        // over and the driver taken off its other lanes.
        if (path.laneShift > 10.0f) {
            path.laneShift -= 10.0f;
        } else if (path.laneShift < -10.0f) {
            path.laneShift += 10.0f;
        } else {
            path.laneShift = 0.0f;
            IndicatorsOff(driver);
            driver.laneChangeActive = false;
            driver.changingLeft = driver.changingRight = 0;
            KeepOnlyLane(driver, driver.current);
        }
    }
    // 19.
    if (FollowLeader(driver, p, v, limit, limitDistance) && limitDistance < 0.0f) {
        // A negative distance means the vehicle is already inside the gap it should keep, so
        // matching the leader's speed is not enough and it must stop now.
        limit = 0.0f;
        limitDistance = 0.0f;
    }
    // 20. The lane ends ahead: merge into a neighbouring lane, the side
    // drawn first.
    if (!path.lanes.empty() && LaneEndsWithin(path, 2.0f * d + 100.0f) && !EndNodeObstacleActive(path)) {
        // The draw only settles which side is tried first; the other is tried when that change is
        // refused.
        if (SimpleRandom() % 100 <= 49) {
            if (!ChangeRight(driver)) ChangeLeft(driver);
        } else if (!ChangeLeft(driver)) {
            ChangeRight(driver);
        }
    }
    // 21.
    float obstacleDistance = limitDistance;
    const float shift = driver.contactSlot != -1 ? PredictObstacles(driver, obstacleDistance) : 0.0f;
    // 22.
    float requestSpeed = limit;
    float asked = std::numeric_limits<float>::max();  // the slowest request's own speed
    if (!driver.speedRequests.empty()) {
        // The distance comes from the first request in the container's order, the speed from the
        // slowest of all, so the two may belong to different requests.
        obstacleDistance = driver.speedRequests.begin()->second->distance;
        for (const auto& [time, request] : driver.speedRequests)
            asked = std::min(asked, request->speed);
        requestSpeed = std::min(requestSpeed, asked);
        // Requests hold for one step only and must be made anew for the next.
        driver.speedRequests.clear();
    }
    // 23.
    if ((limitDistance > obstacleDistance || limit > requestSpeed) && shift != 0.0f) {
        // Swerving is left out inside a junction; slowing down below still applies.
        if (!driver.inJunction) {
            const float q = driver.deviation + shift;
            // s has the same sign as the factor in the steering error, so the two cancel and the
            // swerve goes the same way on a reversed lane. The look-ahead cancels as well: a shift
            // of 0.5 adds 0.25 * 1.5 * 2 = 0.75 to the error at any distance.
            const float s = lookLane->reversed != 0 ? 1.0f : -1.0f;
            if (shift < 0.0f && driver.current->sideLane0 == nullptr)
                lateralTarget += q < -12.0f ? 12.0f * s : 0.25f * s * (shift - 1.0f) * driver.lookAhead;
            else if (shift >= 0.0f && driver.current->sideLane1 == nullptr)
                lateralTarget += q > 12.0f ? 12.0f * s : 0.25f * s * (shift + 1.0f) * driver.lookAhead;
        }
        // The speed and the distance where it must hold go together: a
        // request no slower than the path's limit leaves that limit where it
        // is, so a stop far ahead does not come forward to a passing car.
        if (asked < limit)
            limitDistance = obstacleDistance;
        else if (asked == limit)
            limitDistance = std::min(limitDistance, obstacleDistance);
        // With a limit of 10 at 200, a request for 15 at 30 changes nothing, while one for 5 at 30
        // gives 5 at 30.
        limit = std::min(limit, requestSpeed);
    }
    // 24.
    FlashAndHorn(driver, dt);
    // 25.
    const float e = (lookLane->reversed != 0 ? 1.0f : -1.0f) * lateralTarget / driver.lookAhead * 2.0f;
    // Squaring the error while keeping its sign makes small offsets steer weakly, 0.1 counting as
    // 0.01, and large ones strongly.
    const float steering = driver.steeringPid->Update(e * std::fabs(e), dt);
    vehicle->SetSteering(v < 0.3f ? 0.0f : steering);
    // 26. and 27.
    const Pedals pedals = SpeedControl(driver, v, limit, limitDistance, d, dt);
    // The gas rises by dt a step, so full gas takes about a second. Within 0.1 of the demand it
    // takes that value, and a clear drop in demand starts it again from zero.
    if (pedals.gas <= 0.0f)
        driver.throttleRamp = 0.0f;
    else if (std::fabs(pedals.gas - driver.throttleRamp) < 0.1f)
        driver.throttleRamp = pedals.gas;
    else if (driver.throttleRamp > pedals.gas)
        driver.throttleRamp = 0.0f;
    else
        driver.throttleRamp += dt;
    driver.throttleRamp = std::min(driver.throttleRamp, 1.0f);
    // Pulling away below 2.7 m/s skips the ramp and uses full gas.
    vehicle->SetGas(v < 2.7f && pedals.gas > 0.0f ? 1.0f : driver.throttleRamp);
    // 28.
    if (v < 0.3f && limit < 0.3f && limitDistance <= 2.0f * FrontExtent(driver)) {
        // Holds the vehicle at its stopping point. At speed 0 with a limit of 0, SpeedControl sees
        // no excess speed and gives gas, so without this the vehicle would creep on.
        vehicle->SetBrake(1.0f);
        vehicle->SetGas(0.0f);
    } else {
        vehicle->SetBrake(pedals.brake);
    }
}

}  // namespace bm
