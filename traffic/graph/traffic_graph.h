#pragma once
// The traffic road graph: the roads, lanes and nodes the traffic drives on,
// built from the scenario's road network by BuildTrafficGraph
// (traffic_graph_build.h) and finished by PrepareGraph
// (traffic_graph_prepare.h). All records live in the registry's slot tables
// (traffic_registry.h) and point at each other without owning.
//
// Coordinates are game units. A curve runs from p0 (t = 0) to p1 (t = 1); a
// lane along the curve travels towards 1, a reversed lane towards 0. Lateral
// offsets are positive to the right of the curve's direction, (Tz, 0, -Tx).
//
// Names of the lane links as the driving reads them:
//   sideLane0 - the neighbouring lane on the left in the lane's direction of
//               travel; sideLane1 - the one on the right;
//   isBranch  - the lane does not run on into a single lane without a
//               junction's say: it ends, forks, or its one way on is
//               controlled (the driving claims the end node when it gets
//               there: "claim at the end");
//   endsHere  - no way leads on: the lane ends (a dead end; the driving
//               merges off it: "lane ends").

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "platform/vec3.h"
#include "roads/hermite.h"

namespace bm {

class TrafficGraphNode;
class TrafficRegistry;
struct TrafficDriver;
struct TrafficLane;

// A road's curve and its arc length (64 steps).
struct TrafficRoadCurve {
    HermiteSegment segment{};
    float length = 0.0f;
};

// A lane of a road as the build lists it until the preparation sorts them.
struct TrafficLaneRef {
    uint32_t laneSlot = 0;
    uint32_t reversed = 0;
    float offset = 0.0f;
    uint8_t junctionA = 0;  // 1 for the lane of a junction turn
    uint8_t junctionB = 0;
};

struct TrafficRoad {
    uint8_t oneWayMultiLane = 0;             // two or more lanes, all one way (preparation)
    uint8_t oneWayThreeLanes = 0;            // exactly three lanes, all one way (preparation)
    float nearRange = 0.0f;                  // 300 after the preparation
    float farRange = 0.0f;                   // 600 after the preparation
    std::vector<TrafficLane*> lanesInOrder;  // ascending offset (preparation)
    TrafficGraphNode* startNode = nullptr;
    TrafficGraphNode* endNode = nullptr;  // equal to startNode for a junction turn
    std::unique_ptr<TrafficRoadCurve> curve;
    uint8_t noSpawn = 0;  // the segment's flag word is set: the spawn scan skips it
    uint32_t slot = 0;
    uint8_t kind = 0;  // the segment's kind; 3 for junction turns and split connections
    int32_t roadClass = 0;
    std::vector<std::unique_ptr<TrafficLaneRef>> laneRefs;  // until the preparation
    std::vector<Vec3> samples;                              // nine points (preparation)
};

struct TrafficLane {
    TrafficRoad* road = nullptr;
    uint32_t slot = 0;
    uint32_t reversed = 0;  // non-zero: the lane runs from p1 to p0
    float offset = 0.0f;
    float speedLimit = 0.0f;  // m/s
    // The curve parameters where the lane begins and ends in its direction.
    float tStart = 0.0f;
    float tEnd = 0.0f;
    uint8_t isJunction = 0;                 // a lane through a junction node
    TrafficGraphNode* startNode = nullptr;  // the road's, swapped for a reversed lane
    TrafficGraphNode* endNode = nullptr;
    // The drivers on the lane, in their direction of travel (ascending
    // parameter along the curve, descending on a reversed lane).
    std::list<TrafficDriver*> vehicles;
    TrafficLane* sideLane0 = nullptr;  // left in the direction of travel
    TrafficLane* sideLane1 = nullptr;  // right in the direction of travel
    uint8_t isBranch = 0;
    uint8_t endsHere = 0;
    TrafficLane* predecessor = nullptr;  // the one lane that feeds it, if one
    TrafficLane* successor = nullptr;    // the one lane it runs on into, if one
    uint32_t turnKind = 0;
    uint8_t roadFlag = 0;  // copy of the road's noSpawn
    uint8_t straight = 0;
    // The lane's speed holds for vehicles of every size (the drivers scale
    // the speed of other lanes by their size). The road network marks no
    // lane so: the flag stays clear on every lane the graph builds.
    uint8_t absoluteLimit = 0;

    [[nodiscard]] float Direction() const { return reversed != 0 ? -1.0f : 1.0f; }
    // The arc length of the lane's road curve.
    [[nodiscard]] float ArcLength() const {
        return road != nullptr && road->curve != nullptr ? road->curve->length : 0.0f;
    }
    // Whether parameter a lies beyond b in the lane's direction (strictly).
    [[nodiscard]] bool Beyond(float a, float b) const { return reversed != 0 ? a < b : a > b; }
};

// Links two lanes side by side, b to the right of a in the curve's
// direction: each becomes the other's neighbour on the matching side of its
// own direction of travel.
inline void LinkSideBySide(TrafficLane& a, TrafficLane& b) {
    (a.reversed != 0 ? a.sideLane0 : a.sideLane1) = &b;
    (b.reversed != 0 ? b.sideLane1 : b.sideLane0) = &a;
}

// One side of a connection through a node.
struct TrafficTransition {
    uint32_t lane = 0;  // the target lane (ways on), the source lane (ways in)
    int32_t value = -1;
    uint32_t kind = 0;              // the turn kind; 0 for a stitched joint
    std::list<uint32_t> conflicts;  // target lanes of the ways that conflict with it
};
using TrafficTransitionList = std::list<std::unique_ptr<TrafficTransition>>;

// A vehicle's reserved way through a node.
struct TrafficReservation {
    TrafficTransition* transition = nullptr;
    uint32_t lane = 0;  // the transition's target lane
};

// The sentinel of the node queries: no lane.
inline constexpr int32_t kNoLane = -1;

// A junction, a joint between two pieces of a road, the stop point of a
// split connection: the ways from lane to lane through it, which of them
// conflict, who reserved and who entered which way. Turn kinds 0 ... 6
// rank the ways' priority (lower first); a way of kind 1 is never held back
// by reservations.
class TrafficGraphNode {
public:
    TrafficGraphNode();
    virtual ~TrafficGraphNode();
    TrafficGraphNode(const TrafficGraphNode&) = delete;
    TrafficGraphNode& operator=(const TrafficGraphNode&) = delete;

    // Records a way from lane `from` to lane `to` of a turn kind.
    virtual void Connect(uint32_t from, uint32_t to, uint32_t kind, int32_t value);
    // After the roads are prepared: joints stitched, the build maps freed,
    // the conflicts computed.
    virtual void Prepare(const TrafficRegistry& registry);
    [[nodiscard]] virtual bool IsUncontrolled() const { return uncontrolled != 0; }
    [[nodiscard]] virtual bool IsStop(uint32_t /*lane*/) const { return false; }
    // Chooses and reserves a way on from an incoming lane; its target lane,
    // or kNoLane.
    virtual int32_t Request(const TrafficRegistry& registry, uint32_t vehicle, uint32_t lane,
                            bool waitedTooLong);
    virtual void Release(uint32_t vehicle);
    // kNoLane: the vehicle may enter (and is recorded as inside); otherwise
    // the lane of the way that holds it (-2: a stop).
    virtual int32_t BlockingQuery(uint32_t vehicle);
    virtual void BuildConflicts(const TrafficRegistry& registry);
    [[nodiscard]] virtual bool IsControlled(uint32_t lane) const;
    [[nodiscard]] virtual bool IsSharedEntry(uint32_t lane) const;
    [[nodiscard]] virtual bool IsObstacle() const { return false; }
    // Whether traffic stands in the junction: a vehicle has entered one of
    // its ways and not yet left it (the drivers behind it take their leader
    // from the way on).
    [[nodiscard]] bool HasTrafficInside() const { return !occupancy.empty(); }

    // The lane's ways on (resp. in) at this node, or null.
    [[nodiscard]] TrafficTransitionList* FindOutgoing(uint32_t lane);
    [[nodiscard]] TrafficTransitionList* FindIncoming(uint32_t lane);
    [[nodiscard]] const TrafficTransitionList* FindOutgoing(uint32_t lane) const;
    [[nodiscard]] const TrafficTransitionList* FindIncoming(uint32_t lane) const;

    // Build maps: the lanes that begin (end) at this node at an end of their
    // road, by offset (negated for the second of two head-to-head pieces).
    void RegisterLaneStart(TrafficLane& lane);
    void RegisterLaneEnd(TrafficLane& lane);
    // At a two-road node the other road; else the first road whose curve
    // differs from the road's.
    [[nodiscard]] TrafficRoad* OtherRoad(const TrafficRoad& road) const;

    // A way of kind `kind` conflicting with the lanes `conflicts` is held by
    // a reservation of a lower kind on one of them: that lane, else kNoLane.
    [[nodiscard]] int32_t FindPriorityBlocker(uint32_t kind, const std::list<uint32_t>& conflicts) const;
    [[nodiscard]] bool IsTransitionBlocked(const TrafficTransition& transition) const;

    uint8_t obstacleActive = 0;
    std::map<uint32_t, TrafficTransitionList> outgoing;
    std::map<uint32_t, TrafficTransitionList> incoming;
    uint32_t slot = 0;
    uint8_t isMerge = 0;
    std::unique_ptr<std::map<float, TrafficLane*>> lanesStartingHere;
    std::unique_ptr<std::map<float, TrafficLane*>> lanesEndingHere;
    std::map<uint32_t, std::list<uint32_t>> occupancy;
    std::vector<TrafficRoad*> roads;
    uint8_t uncontrolled = 1;
    std::map<uint32_t, std::unique_ptr<TrafficReservation>> reservations;
    uint8_t splitPoint = 0;
    // The stretch past the node that a vehicle must find free for its whole
    // length before it passes (a level crossing's rails: no vehicle may come
    // to stand on them behind a queue), game units; 0: none.
    float keepClear = 0.0f;

private:
    [[nodiscard]] bool HeadToHead() const;
};

// A node a trigger's obstacle puts on a lane: it stops the lane's vehicles
// while its group is active (obstacleActive) and lets them pass otherwise.
class TrafficObstacleNode final : public TrafficGraphNode {
public:
    void Prepare(const TrafficRegistry& /*registry*/) override {}
    [[nodiscard]] bool IsUncontrolled() const override { return true; }
    [[nodiscard]] bool IsStop(uint32_t /*lane*/) const override { return obstacleActive != 0; }
    int32_t BlockingQuery(uint32_t /*vehicle*/) override { return obstacleActive != 0 ? -2 : kNoLane; }
    void BuildConflicts(const TrafficRegistry& /*registry*/) override {}
    [[nodiscard]] bool IsControlled(uint32_t /*lane*/) const override { return false; }
    [[nodiscard]] bool IsSharedEntry(uint32_t /*lane*/) const override { return false; }
    [[nodiscard]] bool IsObstacle() const override { return true; }
};

// New nodes in the registry; the node's slot.
uint32_t CreateGraphNode(TrafficRegistry& registry);
uint32_t CreateObstacleNode(TrafficRegistry& registry);

}  // namespace bm
