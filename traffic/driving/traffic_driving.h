#pragma once
// The driving of one traffic vehicle, once a frame for every active driver:
// the aim point ahead on the planned path, the steering towards it, the
// speed the lanes, the leader, the junctions and the stops allow and the
// distance at which it must be reached, gas and brake, the indicators,
// flash and horn pulses, and giving up when the vehicle cannot keep to its
// path. The vehicle ahead is followed by its speed (FindLeader and
// FollowLeader); a junction is passed by claiming a way through it from its
// node (RequestJunction, PassJunction, UpdateJunctionHold).
// A lane that ends ahead is left for a neighbouring one and a make-way
// request pulls the vehicle aside (lane_changes.h); the obstacle prediction
// posts its speed requests (obstacle_prediction.h).

#include <array>
#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class TrafficGraphNode;
struct PlannedPath;
struct TrafficDriver;
struct TrafficLane;

// A proportional, integral and derivative controller over a window of 300
// samples. Every use here has kI = 0.
struct PidController {
    explicit PidController(float derivative) : kD(derivative) {}
    float Update(float error, float dt);

    float prevError = 0.0f;
    float windowSum = 0.0f;
    std::array<float, 300> window{};
    uint32_t index = 0;
    float kP = 1.0f;
    float kI = 0.0f;
    float kD;
};

// An obstacle's request: an evasive sideways shift, the speed (m/s) and the
// distance (game units) at which it must hold.
struct SpeedRequest {
    float shift = 0.0f;
    float speed = 0.0f;
    float distance = 0.0f;
};

// The vehicle's speed, negative when it moves backwards.
float SignedSpeed(const TrafficDriver& driver);
// The vehicle's length ahead of its position (10 longer while it holds a
// junction).
float FrontExtent(const TrafficDriver& driver);
// The speed the driver cruises at on its lane: the lane's speed by its
// shares, at most the vehicle's top speed.
float CruiseSpeed(const TrafficDriver& driver);
void IndicateRight(TrafficDriver& driver);
void IndicateLeft(TrafficDriver& driver);
void IndicatorsOff(TrafficDriver& driver);

// The obstacle flag of the vehicle's contact entries (and its trailer's):
// set while the driver has given up or holds a junction.
void FlagContacts(TrafficDriver& driver, bool obstacle);
// The driver stops for good: hazard lights, full brake, an obstacle to the
// others, an empty path.
void GiveUp(TrafficDriver& driver);
// One frame of the driving.
void DriveStep(TrafficDriver& driver, float dt);

// Gas and brake for a target speed `limit` to hold at `limitDistance`, at
// speed v (speed distance d).
struct Pedals {
    float gas = 0.0f;
    float brake = 0.0f;
};
Pedals SpeedControl(TrafficDriver& driver, float v, float limit, float limitDistance, float d, float dt);

// The vehicle ahead on the path's lanes (and, during a lane change, on the
// lane being left), or beyond a junction in which traffic stands.
TrafficDriver* FindLeader(PlannedPath& path);
// The leader's speed as the target, at the distance where the gap would
// fall below the margin; false (nothing changed) when it does not bind.
bool FollowLeader(TrafficDriver& driver, const Vec3& position, float v, float& limit, float& limitDistance);

// Junctions: the request at the node at the path's end (a connection lane's
// slot, or -1, with a claim recorded for it); the passage once the node
// lets the vehicle in (true while it is still pending); whether the end
// node is an active obstacle; whether a vehicle ahead on the path heads for
// the same junction; the hold of the junction the vehicle is in.
int32_t RequestJunction(PlannedPath& path, bool waitedTooLong);
bool PassJunction(PlannedPath& path, int32_t& pendingConnection);
bool EndNodeObstacleActive(const PlannedPath& path);
bool JunctionAheadTaken(const PlannedPath& path);
void UpdateJunctionHold(TrafficDriver& driver);

// A node whose far side is to be kept clear (keepClear): whether the
// vehicle finds room past it on the way that starts with lane `way`, that
// is no vehicle on that lane and its single successors stands, or would
// come to stand braking from its speed now, within the stretch, the
// vehicle's own length and its standstill gap.
bool RoomPastNode(const TrafficDriver& driver, const TrafficGraphNode& node, const TrafficLane* way);
// Whether the path passes a node to be kept clear that has no room past it
// for the vehicle; the distance to the first such node.
bool KeepClearBlocked(const PlannedPath& path, float& distance);

}  // namespace bm
