/*
 * Readies the built graph for driving and then answers questions about who drives where on it.
 * Preparation runs in passes: each road first gets its samples and its lanes in lateral order, the
 * nodes then turn that order into ways, and only after that can a lane read those ways to find its
 * single successor and predecessor. The occupant functions share one list per lane, kept sorted
 * along the direction of travel, so the lookups scan from one end and may step over one such link
 * into the neighbouring lane.
 */
#include "traffic/graph/traffic_lanes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "traffic/driving/planned_path.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_registry.h"

namespace bm {

namespace {

// Bounds the walk along successors, which would not end on a ring of lanes that lead into each
// other.
constexpr int32_t kMaxChain = 32;

// The unit horizontal tangent of the lane's curve at t in its direction.
void UnitTangent(const TrafficLane& lane, float t, float out[2]) {
    float d[3];
    HermiteTangent(lane.road->curve->segment, t, d);
    const float length = std::hypot(d[0], d[2]);
    // A tangent without horizontal length gives (0, 0) instead of a division by zero.
    const float k = length > 0.0f ? lane.Direction() / length : 0.0f;
    out[0] = d[0] * k;
    out[1] = d[2] * k;
}

}  // namespace

// Runs once per road: it uses up laneRefs, so a second call would leave lanesInOrder empty.
void PrepareRoad(TrafficRoad& road, const TrafficRegistry& registry) {
    // 1.
    road.samples.clear();
    for (int k = 0; k <= 8; ++k) {
        float p[3];
        HermitePoint(road.curve->segment, 0.125f * static_cast<float>(k), p);
        road.samples.push_back(Vec3{p[0], p[1], p[2]});
    }
    // 2. to 4.
    std::map<float, TrafficLane*> order;
    // The map sorts by offset, which makes neighbours in it neighbours on the road. Of two
    // references with the same offset only the later one stays, and a slot the registry does not
    // find is dropped.
    for (const auto& ref : road.laneRefs)
        if (TrafficLane* lane = registry.lanes.Find(ref->laneSlot)) order[ref->offset] = lane;
    road.lanesInOrder.clear();
    TrafficLane* previous = nullptr;
    for (const auto& [offset, lane] : order) {
        if (previous != nullptr) LinkSideBySide(*previous, *lane);
        road.lanesInOrder.push_back(lane);
        previous = lane;
    }
    road.laneRefs.clear();
    road.laneRefs.shrink_to_fit();
    // 5.
    road.nearRange = 300.0f;
    road.farRange = 600.0f;
    // 6.
    const size_t n = road.lanesInOrder.size();
    bool oneWay = n >= 2;
    for (const TrafficLane* lane : road.lanesInOrder)
        oneWay = oneWay && lane->reversed == road.lanesInOrder.front()->reversed;
    road.oneWayMultiLane = oneWay ? 1 : 0;
    road.oneWayThreeLanes = oneWay && n == 3 ? 1 : 0;
}

void PrepareLane(TrafficLane& lane, const TrafficRegistry& registry) {
    const float dir = lane.Direction();
    // 1.
    float a[2], b[2];
    UnitTangent(lane, lane.tStart, a);
    UnitTangent(lane, lane.tEnd, b);
    float p[3], q[3];
    HermitePoint(lane.road->curve->segment, lane.tStart, p);
    HermitePoint(lane.road->curve->segment, lane.tEnd, q);
    const float chordLength = std::hypot(q[0] - p[0], q[2] - p[2]);
    const float chordDot =
        chordLength > 0.0f ? ((q[0] - p[0]) * a[0] + (q[2] - p[2]) * a[1]) / chordLength : 0.0f;
    // Equal end tangents alone would also fit an S-bend, so the chord must lie within about 8
    // degrees (cosine 0.99) of the start tangent too. A chord of length zero counts as not
    // straight.
    lane.straight = a[0] == b[0] && a[1] == b[1] && chordDot >= 0.99f ? 1 : 0;
    // 2.
    if (lane.isJunction != 0) lane.isBranch = 0;
    // 3.
    const TrafficTransitionList* on =
        lane.endNode != nullptr ? lane.endNode->FindOutgoing(lane.slot) : nullptr;
    if (on == nullptr || on->empty()) {
        lane.endsHere = 1;
        lane.isBranch = 1;
        // A lane from 0 to 1 now ends at 0.6, a reversed one from 1 to 0 ends at 0.4.
        lane.tEnd = lane.tStart + dir * 0.6f * std::fabs(lane.tEnd - lane.tStart);
        return;
    }
    if (on->size() == 1) {
        lane.successor = registry.lanes.Find(on->front()->lane);
        // With one way on, the lane is a branch only if that way conflicts with others in the
        // node; a junction lane keeps the 0 set above.
        if (lane.isJunction == 0) lane.isBranch = lane.endNode->IsControlled(lane.slot) ? 1 : 0;
    } else {
        lane.isBranch = 1;
    }
    // 4.
    const TrafficTransitionList* in =
        lane.startNode != nullptr ? lane.startNode->FindIncoming(lane.slot) : nullptr;
    // Several ways in leave no predecessor, so lookups behind never pick one of them arbitrarily.
    if (in != nullptr && in->size() == 1) {
        lane.predecessor = registry.lanes.Find(in->front()->lane);
        // A plain continuation through a merge node is an ordinary lane.
        if (lane.predecessor != nullptr && lane.startNode == lane.endNode && lane.startNode->isMerge != 0 &&
            !lane.startNode->IsSharedEntry(lane.slot) &&
            !lane.startNode->IsControlled(lane.predecessor->slot))
            lane.isJunction = 0;
    }
}

void AddOccupant(TrafficLane& lane, TrafficDriver& driver) {
    auto at = lane.vehicles.begin();
    for (; at != lane.vehicles.end(); ++at) {
        if (*at == &driver) return;
        if (lane.Beyond((*at)->param, driver.param)) break;
    }
    // The driver may stand further on in the list under a param that has changed since; without
    // this search it would be entered twice.
    for (auto rest = at; rest != lane.vehicles.end(); ++rest)
        if (*rest == &driver) return;
    lane.vehicles.insert(at, &driver);
}

void RemoveOccupant(TrafficLane& lane, TrafficDriver& driver) {
    lane.vehicles.remove(&driver);
    driver.leader = nullptr;
}

TrafficDriver* OccupantAhead(const TrafficLane& lane, float t, bool follow) {
    for (TrafficDriver* d : lane.vehicles)
        if (lane.Beyond(d->param, t)) return d;
    // Looks one lane on at most; a branch has to be decided by its node first.
    if (follow && lane.isBranch == 0 && lane.successor != nullptr && !lane.successor->vehicles.empty())
        return lane.successor->vehicles.front();
    return nullptr;
}

TrafficDriver* OccupantBehind(const TrafficLane& lane, float t, bool follow) {
    if (lane.vehicles.empty()) {
        const TrafficLane* before = lane.predecessor;
        if (follow && before != nullptr && before->isBranch == 0 && !before->vehicles.empty())
            return before->vehicles.back();
        return nullptr;
    }
    for (auto it = lane.vehicles.rbegin(); it != lane.vehicles.rend(); ++it)
        if (lane.Beyond(t, (*it)->param)) return *it;
    return nullptr;
}

bool AheadHeadingTo(const TrafficLane& lane, float t, uint32_t node) {
    // From the front of the lane back: in a queue before a junction the
    // first car asked answers, instead of a walk past every car behind.
    for (auto it = lane.vehicles.rbegin(); it != lane.vehicles.rend(); ++it) {
        const TrafficDriver* d = *it;
        if (!lane.Beyond(d->param, t) || d->path == nullptr || d->path->lanes.empty()) continue;
        const TrafficLane* last = d->path->lanes.back();
        if (last != nullptr && last->endNode != nullptr && last->endNode->slot == node) return true;
    }
    return false;
}

int32_t EndJunctionOf(const TrafficLane& lane) {
    const TrafficLane* at = &lane;
    for (int32_t k = 0; at->isBranch == 0 && at->successor != nullptr; ++k) {
        // Up to 32 steps are taken; a chain that would need a 33rd gives -1, as does a last lane
        // without an end node.
        if (k == kMaxChain) return -1;
        at = at->successor;
    }
    return at->endNode != nullptr ? static_cast<int32_t>(at->endNode->slot) : -1;
}

}  // namespace bm
