#pragma once
// The build of the traffic road graph from the scenario's road network:
// every road-network node becomes a graph node; every segment with a lane
// and without the exclusion becomes a road with its lanes; every lane
// connection of a node becomes a junction turn (a one-lane road from the
// node to itself) from its incoming to its outgoing lane, or, for a node
// with main connections, one merge lane per connection.
//
// The road network's words as the traffic reads them (roads/road_net.h):
//   segment kind (non-zero: the segment carries no traffic) - the
//     exclusion word; the road's kind is 0 for every road built from a
//     segment (3 for junction turns and split connections);
//   segment flag (non-zero: no traffic is spawned on it) - the road flag;
//   segment trafficA / trafficB - the floats segT0 / segT1, the parameters
//     between which the lanes run;
//   segment trafficC - the road class;
//   lane trafficValue - the turn flag; trafficA - the lane key (segment in
//     the high 16 bits, lane record in the low 16); trafficB - the speed
//     limit (float, m/s);
//   lane connection bytes 56 - the speed limit (float, m/s); trafficValue -
//     the no-turn word; trafficFlag - the main flag; trafficFloat - the
//     stop parameter.
// A connection that names a lane the graph does not hold (an excluded or
// missing segment) and a node or connection index outside the network are
// skipped.

#include <cstdint>
#include <map>

#include "roads/hermite.h"

namespace bm {

class RoadNet;
class TrafficRegistry;

// The manager's maps from the road network's numbering to registry slots.
struct TrafficGraphMaps {
    std::map<int32_t, uint32_t> roadOfSegment;
    std::map<int32_t, uint32_t> nodeOfRoadNode;
    std::map<uint32_t, uint32_t> laneOfRoadLane;  // lane key -> lane slot
    std::map<uint32_t, uint32_t> roadLaneOfLane;  // lane slot -> lane key (segment lanes)
    // Lane slot -> the node's connection record (its index in the node's
    // records) a junction lane was built from.
    std::map<uint32_t, uint16_t> junctionRecordOfLane;

    void Clear();
};

// A road between two nodes with a copy of the curve and its arc length (64
// steps), entered in both nodes' road lists; its slot.
uint32_t CreateRoad(TrafficRegistry& registry, uint32_t startNode, uint32_t endNode,
                    const HermiteSegment& curve, uint8_t noSpawn, uint8_t kind, int32_t roadClass);

// A lane on a road; its slot. A range that ends at the lane's start end of
// the curve is taken as the whole curve (along the curve: tEnd <= 0 becomes
// 1, tStart >= 1 becomes 0; reversed the other way round). A lane that
// begins (ends) at an end of its road is registered in its start (end)
// node's build map.
uint32_t CreateLane(TrafficRegistry& registry, uint32_t road, uint32_t turnKind, uint8_t roadFlag,
                    float offset, uint32_t reversed, float speedLimit, float tStart, float tEnd);

// A junction turn through a node from one lane to another: a road of kind 3
// from the node to itself on the curve, one lane on it from tStart to 1,
// and the node's two ways: from-lane -> turn lane -> to-lane. The turn
// lane's slot.
uint32_t CreateJunctionTurn(TrafficRegistry& registry, uint32_t node, uint32_t fromLane, uint32_t toLane,
                            uint32_t turnKind, float speed, float tStart, const HermiteSegment& curve);

// The whole build into an empty registry and empty maps.
void BuildTrafficGraph(const RoadNet& net, TrafficRegistry& registry, TrafficGraphMaps& maps);

}  // namespace bm
