/*
 * Turns the scenario's road network into the traffic graph: nodes, roads with their curves, lanes,
 * and the ways from lane to lane through the junctions. The records go into the registry's tables,
 * while the maps translate road network indices and lane keys into registry slots, which is how a
 * later stage finds what an earlier one made. A junction becomes either a set of separate turns,
 * some split at a stop point, or a merge node whose main lanes run side by side along one shared
 * curve.
 */
#include "traffic/graph/traffic_graph_build.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "roads/road_net.h"
#include "traffic/graph/curve_projection.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/tracks/segment_length.h"

namespace bm {

namespace {

constexpr int32_t kArcSteps = 64;

// The word holds the bits of a float, so they are copied, not converted: 0x3F800000 gives 1.0,
// where a cast would give 1065353216.
float AsFloat(int32_t word) {
    float f = 0.0f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

float ConnectionSpeed(const LaneConnection& c) {
    float f = 0.0f;
    std::memcpy(&f, c.unread56, sizeof f);
    return f;
}

// The segment's lane record a lane key names, or null.
const RoadLane* LaneRecordOf(const RoadNet& net, uint32_t key) {
    // The high half of the key is the segment, the low half the record within it: 0x00050002 is
    // record 2 of segment 5. Both are checked, so a key out of range gives null.
    const uint32_t segment = key >> 16;
    const uint32_t record = key & 0xFFFFu;
    if (segment >= static_cast<uint32_t>(net.segmentCount()) || record >= kRoadLanesPerSegment)
        return nullptr;
    return &net.segments()[segment].lanes[record];
}

// The signed offset of a point from a curve: a fresh projection from t = 0.
float OffsetFrom(const HermiteSegment& curve, float arcLength, const float point[3]) {
    CurveProjection projection;
    projection.curve = &curve;
    projection.arcLength = arcLength;
    float t = 0.0f;
    return ProjectOnLane(point, t, projection);
}

void UnitXz(const float v[3], float out[2]) {
    // A vector without horizontal length gives (0, 0), which makes the cross product in TurnKind
    // 0, so the connection counts as straight.
    const float length = std::hypot(v[0], v[2]);
    out[0] = length > 0.0f ? v[0] / length : 0.0f;
    out[1] = length > 0.0f ? v[2] / length : 0.0f;
}

// The turn kind of a connection at a simple node: 1 for an incoming lane
// with the turn flag, else 4; plus 2 for a bend to one side and 1 for one
// to the other (a cross product of the start tangent and the chord beyond
// 0.01), unless the no-turn word is set.
uint32_t TurnKind(const RoadNet& net, const LaneConnection& c) {
    const RoadLane* in = LaneRecordOf(net, c.sourceKey);
    uint32_t kind = in != nullptr && in->trafficValue != 0 ? 1 : 4;
    float t[2], chord[2];
    UnitXz(c.curve.t0, t);
    const float d[3] = {c.curve.p1[0] - c.curve.p0[0], 0.0f, c.curve.p1[2] - c.curve.p0[2]};
    UnitXz(d, chord);
    // Heading (0, 1) with a chord of (-0.6, 0.8) gives 0.6, a bend to the left, which adds 2; one
    // to the right adds 1. The kinds thus run from 1 to 3 for a flagged lane and from 4 to 6
    // otherwise.
    const float cross = t[0] * chord[1] - t[1] * chord[0];
    if (std::fabs(cross) > 0.01f && c.trafficValue == 0) kind += cross > 0.0f ? 2 : 1;
    return kind;
}

class GraphBuild {
public:
    GraphBuild(const RoadNet& net, TrafficRegistry& registry, TrafficGraphMaps& maps)
        : net_(net), registry_(registry), maps_(maps) {}

    void Run() {
        // 1. Nodes.
        for (int32_t n = 0; n < net_.nodeCount(); ++n)
            maps_.nodeOfRoadNode[n] = CreateGraphNode(registry_);
        // 2. and 3. Roads, then their lanes.
        std::vector<int32_t> built;
        // Only segments that became roads go on to AddLanes, whose at() throws for a missing road.
        // Connections join lanes of different segments, so all lanes must exist before the first
        // junction is built.
        for (int32_t s = 0; s < net_.segmentCount(); ++s)
            if (AddRoad(s)) built.push_back(s);
        for (const int32_t s : built)
            AddLanes(s);
        // 4. Junctions.
        for (int32_t n = 0; n < net_.nodeCount(); ++n)
            AddJunction(n);
    }

private:
    bool AddRoad(int32_t s) {
        const RoadSegment& seg = net_.segments()[static_cast<size_t>(s)];
        bool anyLane = false;
        for (const RoadLane& lane : seg.lanes)
            anyLane = anyLane || lane.present != 0;
        // A segment left out here puts no lanes in the maps, so LaneOf finds none for it and the
        // connections that need them are skipped.
        if (!anyLane || seg.kind != 0) return false;
        const auto a = maps_.nodeOfRoadNode.find(seg.startNode);
        const auto b = maps_.nodeOfRoadNode.find(seg.endNode);
        if (a == maps_.nodeOfRoadNode.end() || b == maps_.nodeOfRoadNode.end()) return false;
        maps_.roadOfSegment[s] =
            CreateRoad(registry_, a->second, b->second, seg.curve, seg.flag != 0 ? 1 : 0, 0, seg.trafficC);
        return true;
    }

    void AddLanes(int32_t s) {
        const RoadSegment& seg = net_.segments()[static_cast<size_t>(s)];
        const uint32_t road = maps_.roadOfSegment.at(s);
        // Both parameters are given along the curve, so a reversed lane takes them swapped: 0.1
        // and 0.9 make it run from 0.9 to 0.1.
        const float t0 = AsFloat(seg.trafficA), t1 = AsFloat(seg.trafficB);
        for (const RoadLane& record : seg.lanes) {
            if (record.present == 0) continue;
            const bool reversed = record.direction != 0;
            const uint32_t lane = CreateLane(registry_, road, record.trafficValue, seg.flag != 0 ? 1 : 0,
                                             record.offset, reversed ? 1 : 0, AsFloat(record.trafficB),
                                             reversed ? t1 : t0, reversed ? t0 : t1);
            const auto key = static_cast<uint32_t>(record.trafficA);
            // Connections find their lanes by this key, which comes from the record itself. If two
            // records share a key, the later lane replaces the earlier one in this map.
            maps_.laneOfRoadLane[key] = lane;
            maps_.roadLaneOfLane[lane] = key;
        }
    }

    // The lane a key names, or null.
    TrafficLane* LaneOf(uint32_t key) const {
        const auto found = maps_.laneOfRoadLane.find(key);
        return found == maps_.laneOfRoadLane.end() ? nullptr : registry_.lanes.Find(found->second);
    }

    void AddJunction(int32_t n) {
        const RoadNode& node = net_.nodes()[static_cast<size_t>(n)];
        if (node.laneConnectionCount <= 0 || node.firstLaneConnection < 0 ||
            node.firstLaneConnection + node.laneConnectionCount > net_.laneConnectionCount())
            return;
        const std::span<const LaneConnection> records = net_.laneConnections().subspan(
            static_cast<size_t>(node.firstLaneConnection), static_cast<size_t>(node.laneConnectionCount));
        bool allAtZero = true, anyMain = false;
        for (const LaneConnection& r : records) {
            allAtZero = allAtZero && r.trafficFloat == 0.0f;
            anyMain = anyMain || r.trafficFlag != 0;
        }
        const uint32_t slot = maps_.nodeOfRoadNode.at(n);
        // Without a main connection AddMergeNode would have no curve to build around. A single
        // connection with a non-zero stop parameter sends the whole node to the simple form.
        if (allAtZero && anyMain)
            AddMergeNode(slot, records);
        else
            AddSimpleNode(slot, records);
    }

    void AddSimpleNode(uint32_t n, std::span<const LaneConnection> records) {
        for (size_t j = 0; j < records.size(); ++j) {
            const LaneConnection& r = records[j];
            TrafficLane* in = LaneOf(r.sourceKey);
            TrafficLane* out = LaneOf(r.destinationKey);
            if (in == nullptr || out == nullptr) continue;
            const uint32_t kind = TurnKind(net_, r);
            const float s = r.trafficFloat;
            if (s == 0.0f) {
                const uint32_t turn = CreateJunctionTurn(registry_, n, in->slot, out->slot, kind,
                                                         ConnectionSpeed(r), 0.0f, r.curve);
                maps_.junctionRecordOfLane[turn] = static_cast<uint16_t>(j);
                continue;
            }
            // A connection that stops at s: an approach lane from a node of
            // its own up to s, then the turn through the junction from s.
            const uint32_t stop = CreateGraphNode(registry_);
            TrafficGraphNode* stopNode = registry_.nodes.At(stop);
            const uint32_t road = CreateRoad(registry_, stop, n, r.curve, 0, 3, 0);
            // With s at 0.3 the approach covers 0 to 0.3 of the curve and the turn below covers
            // 0.3 to 1, each on a road of its own.
            const uint32_t approach = CreateLane(registry_, road, 0, 0, 0.0f, 0, ConnectionSpeed(r), 0.0f, s);
            maps_.junctionRecordOfLane[approach] = static_cast<uint16_t>(j);
            stopNode->Connect(in->slot, approach, 1, -1);
            // The incoming lane must end at the stop node instead of the junction, since the way
            // onto the approach is recorded there.
            in->endNode = stopNode;
            stopNode->roads.push_back(in->road);
            // Filed under 0, the offset at which CreateLane registered the approach, not under the
            // incoming lane's own offset.
            if (stopNode->lanesEndingHere) (*stopNode->lanesEndingHere)[0.0f] = in;
            const uint32_t turn =
                CreateJunctionTurn(registry_, n, approach, out->slot, kind, ConnectionSpeed(r), s, r.curve);
            maps_.junctionRecordOfLane[turn] = static_cast<uint16_t>(j);
        }
    }

    void AddMergeNode(uint32_t n, std::span<const LaneConnection> records) {
        TrafficGraphNode* node = registry_.nodes.At(n);
        node->isMerge = 1;
        std::vector<TrafficLane*> laneOf(records.size(), nullptr);
        // 1. The connections without the main flag: plain turns.
        for (size_t j = 0; j < records.size(); ++j) {
            const LaneConnection& r = records[j];
            if (r.trafficFlag != 0) continue;
            TrafficLane* in = LaneOf(r.sourceKey);
            TrafficLane* out = LaneOf(r.destinationKey);
            if (in == nullptr || out == nullptr) continue;
            const RoadLane* a = LaneRecordOf(net_, r.sourceKey);
            const RoadLane* b = LaneRecordOf(net_, r.destinationKey);
            // Bends do not affect the kind here, unlike at a simple node: two flagged lanes give
            // 1, any other pair 0.
            const uint32_t kind =
                a != nullptr && b != nullptr && a->trafficValue != 0 && b->trafficValue != 0 ? 1 : 0;
            const uint32_t turn = CreateJunctionTurn(registry_, n, in->slot, out->slot, kind,
                                                     ConnectionSpeed(r), 0.0f, r.curve);
            maps_.junctionRecordOfLane[turn] = static_cast<uint16_t>(j);
            laneOf[j] = registry_.lanes.At(turn);
        }
        // 2. M, the last main connection, and R, the connection (other than
        // M) that starts nearest M's curve.
        size_t m = 0;
        for (size_t j = 0; j < records.size(); ++j)
            if (records[j].trafficFlag != 0) m = j;
        const float mLength = SegmentLength(records[m].curve, kArcSteps);
        // R starts out as M, so a node with a single connection uses its only curve for both. On
        // equal distances the earlier record stays R.
        size_t ref = m;
        float best = 1000000.0f;
        for (size_t j = 0; j < records.size(); ++j) {
            if (j == m) continue;
            const float d = std::fabs(OffsetFrom(records[m].curve, mLength, records[j].curve.p0));
            if (d < best) {
                best = d;
                ref = j;
            }
        }
        const HermiteSegment& rCurve = records[ref].curve;
        const float rLength = SegmentLength(rCurve, kArcSteps);
        float rMid[3];
        HermiteTangent(rCurve, 0.5f, rMid);
        // 3. Each main connection: a lane along R's curve at its offset.
        for (size_t j = 0; j < records.size(); ++j) {
            const LaneConnection& r = records[j];
            if (r.trafficFlag == 0) continue;
            TrafficLane* in = LaneOf(r.sourceKey);
            if (in == nullptr) continue;
            const float a = OffsetFrom(rCurve, rLength, r.curve.p0);
            const float b = OffsetFrom(rCurve, rLength, r.curve.p1);
            // The end farther from R decides: a connection that starts 1 to the right and ends 4.5
            // to the right gets a lane at 4.5 throughout.
            float offset = std::fabs(b) > std::fabs(a) ? b : a;
            float mid[3];
            HermiteTangent(r.curve, 0.5f, mid);
            if (rMid[0] * mid[0] + rMid[1] * mid[1] + rMid[2] * mid[2] < 0.0f) offset = -offset;
            const uint32_t road = CreateRoad(registry_, n, n, rCurve, 0, 3, 0);
            // The stop parameters at a merge node are all 0, and CreateLane turns an end of 0 into
            // 1, so the lane covers the whole of R's curve. It gets 0.8 of the connection's speed,
            // while plain turns keep theirs in full.
            const uint32_t lane =
                CreateLane(registry_, road, 0, 0, offset, 0, 0.8f * ConnectionSpeed(r), 0.0f, r.trafficFloat);
            // The spawn places a vehicle on R's curve shifted by the offset.
            maps_.junctionRecordOfLane[lane] = static_cast<uint16_t>(ref);
            // Only the way in is recorded here; the lane's end, lying at 1, was entered in the
            // node's build map by CreateLane.
            node->Connect(in->slot, lane, 1, -1);
            laneOf[j] = registry_.lanes.At(lane);
        }
        // 4. The lanes side by side in the order of their offsets from R's
        // curve (a later one of an equal offset replaces the earlier).
        std::map<float, TrafficLane*> order;
        for (size_t j = 0; j < records.size(); ++j) {
            if (laneOf[j] == nullptr) continue;
            float key = 0.0f;
            if (j != ref) {
                const float a = OffsetFrom(rCurve, rLength, records[j].curve.p0);
                const float b = OffsetFrom(rCurve, rLength, records[j].curve.p1);
                key = std::fabs(a) > std::fabs(b) ? a : b;
            }
            order[key] = laneOf[j];
        }
        TrafficLane* previous = nullptr;
        // The map runs in ascending offset, from left to right of R's curve, as LinkSideBySide
        // expects: with keys -3.5, 0 and 3.5 the middle lane is linked to both others.
        for (const auto& [key, lane] : order) {
            if (previous != nullptr) LinkSideBySide(*previous, *lane);
            previous = lane;
        }
    }

    const RoadNet& net_;
    TrafficRegistry& registry_;
    TrafficGraphMaps& maps_;
};

}  // namespace

void TrafficGraphMaps::Clear() {
    roadOfSegment.clear();
    nodeOfRoadNode.clear();
    laneOfRoadLane.clear();
    roadLaneOfLane.clear();
    junctionRecordOfLane.clear();
}

// Both slots must name existing nodes, as the road is entered in their lists at once. With the
// same node at both ends it enters that list twice.
uint32_t CreateRoad(TrafficRegistry& registry, uint32_t startNode, uint32_t endNode,
                    const HermiteSegment& curve, uint8_t noSpawn, uint8_t kind, int32_t roadClass) {
    auto road = std::make_unique<TrafficRoad>();
    TrafficRoad* r = road.get();
    r->startNode = registry.nodes.At(startNode);
    r->endNode = registry.nodes.At(endNode);
    r->curve = std::make_unique<TrafficRoadCurve>();
    r->curve->segment = curve;
    r->curve->length = SegmentLength(curve, kArcSteps);
    r->noSpawn = noSpawn;
    r->kind = kind;
    r->roadClass = roadClass;
    r->startNode->roads.push_back(r);
    r->endNode->roads.push_back(r);
    r->slot = registry.roads.Add(std::move(road));
    return r->slot;
}

uint32_t CreateLane(TrafficRegistry& registry, uint32_t road, uint32_t turnKind, uint8_t roadFlag,
                    float offset, uint32_t reversed, float speedLimit, float tStart, float tEnd) {
    auto lane = std::make_unique<TrafficLane>();
    TrafficLane* l = lane.get();
    TrafficRoad* r = registry.roads.At(road);
    l->road = r;
    l->reversed = reversed;
    l->offset = offset;
    l->speedLimit = speedLimit;
    // A range of 0 and 0 means the whole curve: a forward lane gets 1 as its end, a reversed one 1
    // as its start.
    if (reversed == 0) {
        if (tEnd <= 0.0f) tEnd = 1.0f;
        if (tStart >= 1.0f) tStart = 0.0f;
    } else {
        if (tEnd >= 1.0f) tEnd = 0.0f;
        if (tStart <= 0.0f) tStart = 1.0f;
    }
    l->tStart = tStart;
    l->tEnd = tEnd;
    l->startNode = reversed == 0 ? r->startNode : r->endNode;
    l->endNode = reversed == 0 ? r->endNode : r->startNode;
    l->turnKind = turnKind;
    l->roadFlag = roadFlag;
    l->slot = registry.lanes.Add(std::move(lane));
    // Only a lane that reaches an end of the curve is registered there; an approach that stops at
    // 0.3 is not entered at its end node. The defaults set above are exactly 0 or 1, so the exact
    // comparison holds for them.
    if (tStart == 0.0f || tStart == 1.0f) l->startNode->RegisterLaneStart(*l);
    if (tEnd == 0.0f || tEnd == 1.0f) l->endNode->RegisterLaneEnd(*l);
    auto ref = std::make_unique<TrafficLaneRef>();
    ref->laneSlot = l->slot;
    ref->reversed = reversed;
    ref->offset = offset;
    r->laneRefs.push_back(std::move(ref));
    return l->slot;
}

// Gives the turn a road of its own that starts and ends at the node, then records two ways of the
// same kind: from the incoming lane onto the turn, and from the turn to the outgoing lane.
uint32_t CreateJunctionTurn(TrafficRegistry& registry, uint32_t node, uint32_t fromLane, uint32_t toLane,
                            uint32_t turnKind, float speed, float tStart, const HermiteSegment& curve) {
    const uint32_t road = CreateRoad(registry, node, node, curve, 0, 3, 0);
    const uint32_t lane = CreateLane(registry, road, turnKind, 0, 0.0f, 0, speed, tStart, 1.0f);
    TrafficLane* l = registry.lanes.At(lane);
    l->isJunction = 1;
    TrafficLaneRef& ref = *registry.roads.At(road)->laneRefs.back();
    ref.junctionA = 1;
    ref.junctionB = 1;
    TrafficGraphNode* n = registry.nodes.At(node);
    n->Connect(fromLane, lane, turnKind, -1);
    n->Connect(lane, toLane, turnKind, -1);
    return lane;
}

// Adds to the registry and the maps without emptying either; the graph is finished only once
// PrepareGraph has run.
void BuildTrafficGraph(const RoadNet& net, TrafficRegistry& registry, TrafficGraphMaps& maps) {
    GraphBuild(net, registry, maps).Run();
}

}  // namespace bm
