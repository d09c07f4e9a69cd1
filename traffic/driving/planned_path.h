#pragma once
// A traffic driver's planned path: the chain of lanes its vehicle will
// drive, the lane it is on first. The path runs on through lanes with a
// single successor and through one chosen connection at each junction; the
// vehicle uses it up lane by lane as it passes their ends. It answers the
// driving's geometric questions (where the vehicle and its aim point lie
// across the path, how long the path still is, which speed limit binds
// ahead and where it begins, where the next stop or lane end is) and keeps
// the driver entered on the occupant lists of the lanes it is on.
//
// Lane names as the driving reads them (traffic/graph/traffic_graph.h):
// "claim at the end" is a lane's isBranch (a junction's node must give the
// way on), "the lane ends" its endsHere, the left and right lanes its
// sideLane0 and sideLane1. Parameters run along the lane's road curve; a
// reversed lane runs from its higher parameter to its lower.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vec3.h"
#include "traffic/graph/curve_projection.h"

namespace bm {

class TrafficRegistry;
struct TrafficDriver;
struct TrafficLane;

// A junction claimed ahead: the node's slot, and the distance driven past
// it (negative until the vehicle has driven past the junction).
struct JunctionClaim {
    int32_t junctionId = -1;
    float distance = 0.0f;
};

// The most lanes a path holds: a chain of single successors that loops
// without coming back to the first lane would extend a path for ever.
inline constexpr size_t kMaxPathLanes = 64;

struct PlannedPath {
    PlannedPath(TrafficDriver& driver, TrafficRegistry& graph) : owner(&driver), registry(&graph) {}

    TrafficDriver* owner;
    TrafficRegistry* registry;  // the lanes and nodes the slot numbers name
    std::vector<TrafficLane*> lanes;
    float length = 0.0f;  // from the vehicle to the end of the path, game units
    size_t lookLane = 0;  // the lane that holds the aim point, an index into lanes
    std::vector<JunctionClaim> claims;
    CurveProjection carProjection;
    CurveProjection lookProjection;
    float speedLimitAhead = 0.0f;  // the binding limit ahead, m/s
    float laneShift = 0.0f;        // the path's sideways shift during a lane change
};

// The distance that belongs to a speed v (m/s), in game units: k(v) v 10,
// with k 1 below 8.33 m/s, rising by 0.16 per m/s to 3 at 20.83 m/s (a time
// gap of 1 s at 30 km/h growing to 3 s at 75 km/h). Look-ahead, braking and
// following distances all come from it.
float SpeedDistance(float v);

// The vehicle's length behind its position (with a trailer, to the
// trailer's end); 0 without a vehicle.
float RearLength(const TrafficDriver& driver);

// A 15-bit draw (0 ... 32767) of the race's seeded generator for the
// drivers' choices.
int32_t TrafficRand();

// Points a projection at a lane: its curve, offset and slot, step gain 1.
void SetProjection(CurveProjection& projection, const TrafficLane& lane);

// Empties the path (the driver off its lanes, every claim released, a lane
// change dropped) and, with a lane, starts it there and extends it.
void SetStart(PlannedPath& path, TrafficLane* lane);
// Appends the single successors up to a lane whose end must be claimed;
// with a connection (a lane slot, -1 none) that lane and on from it, a way
// drawn at random at each further node, up to a lane whose end must be
// claimed. Never past kMaxPathLanes lanes nor round to the first lane.
void Extend(PlannedPath& path, int32_t connection);
// Per frame: follows the vehicle at p (driving forwards or not) with its aim
// point a along the path, dropping the lane it has passed (one a frame),
// and gives the aim point's lateral offset from the path.
void Track(PlannedPath& path, const Vec3& p, const Vec3& a, bool forwards, float& lateralTarget);
// The path's length and the speed limit that binds ahead
// (speedLimitAhead); the distance from the vehicle to where it begins.
float SpeedScan(PlannedPath& path);
// Whether a lane ahead begins at a stop; its distance.
bool StopAhead(const PlannedPath& path, float& distance);
// Whether a lane of the path that ends (endsHere) ends within x.
bool LaneEndsWithin(const PlannedPath& path, float x);
// The lateral offset of q from the first lane of the path whose range holds
// it (negated on a lane running the other way than the first); the largest
// finite float when none does.
float LateralOffsetOf(const PlannedPath& path, const Vec3& q);
bool HasLane(const PlannedPath& path, uint32_t laneSlot);
// Whether a lane of the path ends at the node.
bool ContainsJunction(const PlannedPath& path, uint32_t nodeSlot);
TrafficLane* LastLane(const PlannedPath& path);
// The direction of the path at the look lane's parameter t.
Vec3 PathTangent(const PlannedPath& path, float t);
// What is left of the first lane ahead of the vehicle, and a whole lane.
float RemainingLength(const PlannedPath& path);
float LaneLength(const TrafficLane& lane);

// The driver off every lane it is entered on except keep (null: all).
void KeepOnlyLane(TrafficDriver& driver, TrafficLane* keep);
// The driver entered on the lane's occupants (at its parameter).
void EnterLane(TrafficDriver& driver, TrafficLane& lane);

// Claims: whether the path holds one for the node; the claims moved on by
// the distance driven forwards (a claim beyond 50 + the vehicle's rear
// length is released); every claim released in order.
bool HasClaim(const PlannedPath& path, int32_t junctionId);
void AdvanceClaims(PlannedPath& path, float travelled);
void ReleaseAllClaims(PlannedPath& path);

}  // namespace bm
