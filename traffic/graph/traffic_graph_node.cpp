#include "traffic/graph/traffic_graph.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/random.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"

namespace bm {

namespace {

float Distance2(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Whether two polylines of five points (x, z) cross.
bool PolylinesCross(const float a[5][2], const float b[5][2]) {
    for (int i = 0; i < 4; ++i) {
        const float ax = a[i + 1][0] - a[i][0], az = a[i + 1][1] - a[i][1];
        for (int j = 0; j < 4; ++j) {
            const float bx = b[j + 1][0] - b[j][0], bz = b[j + 1][1] - b[j][1];
            const float d = ax * bz - az * bx;
            if (d > -0.0001f && d < 0.0001f) continue;  // parallel
            const float rx = b[j][0] - a[i][0], rz = b[j][1] - a[i][1];
            const float u = (rx * bz - rz * bx) / d;
            const float v = (rx * az - rz * ax) / d;
            if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f) return true;
        }
    }
    return false;
}

void Polyline(const HermiteSegment& curve, float out[5][2]) {
    for (int k = 0; k < 5; ++k) {
        float p[3];
        HermitePoint(curve, 0.25f * static_cast<float>(k), p);
        out[k][0] = p[0];
        out[k][1] = p[2];
    }
}

// One entry of a list drawn with the shared generator.
template <typename T>
const T& Draw(const std::vector<T>& list) {
    const uint32_t state = SimpleRandomStep();
    const size_t index = ((state >> 8) & 0xFFFFFFu) % list.size();
    return list[index];
}

bool InClass(const TrafficDriver& driver, int32_t roadClass) {
    // A driver without a vehicle (no traffic car behind it) takes any road.
    return driver.handle.vehicle == nullptr ||
           driver.handle.vehicle->IsInClass(static_cast<int16_t>(roadClass));
}

}  // namespace

TrafficGraphNode::TrafficGraphNode()
    : lanesStartingHere(std::make_unique<std::map<float, TrafficLane*>>()),
      lanesEndingHere(std::make_unique<std::map<float, TrafficLane*>>()) {}

TrafficGraphNode::~TrafficGraphNode() = default;

void TrafficGraphNode::Connect(uint32_t from, uint32_t to, uint32_t kind, int32_t value) {
    auto on = std::make_unique<TrafficTransition>();
    on->lane = to;
    on->value = value;
    on->kind = kind;
    outgoing[from].push_back(std::move(on));
    auto in = std::make_unique<TrafficTransition>();
    in->lane = from;
    in->value = value;
    in->kind = kind;
    TrafficTransitionList& ways = incoming[to];
    ways.push_back(std::move(in));
    if (roads.size() > 2 || ways.size() > 1) uncontrolled = 0;
}

bool TrafficGraphNode::HeadToHead() const {
    return roads.size() == 2 &&
           (roads[0]->startNode == roads[1]->startNode || roads[0]->endNode == roads[1]->endNode);
}

void TrafficGraphNode::RegisterLaneStart(TrafficLane& lane) {
    if (!lanesStartingHere) return;
    float key = lane.offset;
    if (HeadToHead() && lanesStartingHere->contains(key)) key *= -1.0f;
    (*lanesStartingHere)[key] = &lane;
}

void TrafficGraphNode::RegisterLaneEnd(TrafficLane& lane) {
    if (!lanesEndingHere) return;
    float key = lane.offset;
    if (HeadToHead() && lanesEndingHere->contains(key)) key *= -1.0f;
    (*lanesEndingHere)[key] = &lane;
}

TrafficRoad* TrafficGraphNode::OtherRoad(const TrafficRoad& road) const {
    if (roads.size() == 2) return roads[0] == &road ? roads[1] : roads[0];
    for (TrafficRoad* other : roads) {
        if (other->curve == nullptr || road.curve == nullptr) continue;
        if (std::memcmp(&other->curve->segment, &road.curve->segment, sizeof(HermiteSegment)) != 0)
            return other;
    }
    return nullptr;
}

TrafficTransitionList* TrafficGraphNode::FindOutgoing(uint32_t lane) {
    const auto found = outgoing.find(lane);
    return found == outgoing.end() ? nullptr : &found->second;
}

TrafficTransitionList* TrafficGraphNode::FindIncoming(uint32_t lane) {
    const auto found = incoming.find(lane);
    return found == incoming.end() ? nullptr : &found->second;
}

const TrafficTransitionList* TrafficGraphNode::FindOutgoing(uint32_t lane) const {
    const auto found = outgoing.find(lane);
    return found == outgoing.end() ? nullptr : &found->second;
}

const TrafficTransitionList* TrafficGraphNode::FindIncoming(uint32_t lane) const {
    const auto found = incoming.find(lane);
    return found == incoming.end() ? nullptr : &found->second;
}

void TrafficGraphNode::Prepare(const TrafficRegistry& registry) {
    // 1. A joint between two pieces of a road (or a split point): the lanes
    // ending here run on into the lanes of the same offset (the opposite
    // one when the pieces meet head to head or tail to tail). The lane's
    // own offset is matched, not its key in the map: the key of the second
    // of two lanes of one offset is negated to keep both, and matching it
    // would lead that lane into the other piece's lane that ends here too.
    if (outgoing.empty() && lanesStartingHere && lanesEndingHere && !lanesStartingHere->empty() &&
        !lanesEndingHere->empty() && (roads.size() == 2 || splitPoint != 0)) {
        const float s = HeadToHead() ? -1.0f : 1.0f;
        for (const auto& entry : *lanesEndingHere) {
            TrafficLane* lane = entry.second;
            const TrafficRoad* other = OtherRoad(*lane->road);
            if (other == nullptr) continue;
            for (TrafficLane* next : other->lanesInOrder)
                if (next->offset == lane->offset * s) {
                    Connect(lane->slot, next->slot, 0, -1);
                    break;
                }
        }
    }
    // 2.
    lanesStartingHere.reset();
    lanesEndingHere.reset();
    // 3.
    BuildConflicts(registry);
}

void TrafficGraphNode::BuildConflicts(const TrafficRegistry& registry) {
    if (uncontrolled != 0) return;
    std::vector<TrafficTransition*> ways;
    for (auto& [from, list] : outgoing)
        for (auto& way : list)
            ways.push_back(way.get());
    struct Shape {
        float start[3];
        float end[3];
        float line[5][2];
        bool valid;
    };
    std::vector<Shape> shapes(ways.size());
    for (size_t i = 0; i < ways.size(); ++i) {
        const TrafficLane* lane = registry.lanes.Find(ways[i]->lane);
        Shape& shape = shapes[i];
        shape.valid = lane != nullptr && lane->road != nullptr && lane->road->curve != nullptr;
        if (!shape.valid) continue;
        const HermiteSegment& curve = lane->road->curve->segment;
        HermitePoint(curve, 0.0f, shape.start);
        HermitePoint(curve, lane->tEnd, shape.end);
        Polyline(curve, shape.line);
    }
    for (size_t a = 0; a < ways.size(); ++a)
        for (size_t b = 0; b < ways.size(); ++b) {
            const Shape& A = shapes[a];
            const Shape& B = shapes[b];
            if (!A.valid || !B.valid) continue;
            bool conflict = false;
            if (Distance2(A.start, B.start) < 0.5f)
                conflict = false;  // the two ways leave from the same point
            else if (Distance2(A.end, B.end) < 0.5f)
                conflict = true;  // they end on the same point
            else
                conflict = PolylinesCross(A.line, B.line);
            if (conflict) ways[b]->conflicts.push_back(ways[a]->lane);
        }
}

bool TrafficGraphNode::IsControlled(uint32_t lane) const {
    const TrafficTransitionList* ways = FindOutgoing(lane);
    return ways != nullptr && ways->size() == 1 && !ways->front()->conflicts.empty();
}

bool TrafficGraphNode::IsSharedEntry(uint32_t lane) const {
    const TrafficTransitionList* in = FindIncoming(lane);
    if (in == nullptr || in->size() != 1) return true;
    const TrafficTransitionList* sourceOn = FindOutgoing(in->front()->lane);
    return sourceOn == nullptr || sourceOn->size() != 1;
}

int32_t TrafficGraphNode::FindPriorityBlocker(uint32_t kind, const std::list<uint32_t>& conflicts) const {
    for (const auto& [vehicle, reservation] : reservations) {
        if (reservation->transition == nullptr || reservation->transition->kind >= kind) continue;
        if (std::find(conflicts.begin(), conflicts.end(), reservation->lane) != conflicts.end())
            return static_cast<int32_t>(reservation->lane);
    }
    return kNoLane;
}

bool TrafficGraphNode::IsTransitionBlocked(const TrafficTransition& transition) const {
    for (const uint32_t lane : transition.conflicts)
        if (occupancy.contains(lane)) return true;
    if (transition.kind != 1) return FindPriorityBlocker(transition.kind, transition.conflicts) != kNoLane;
    return false;
}

int32_t TrafficGraphNode::Request(const TrafficRegistry& registry, uint32_t vehicle, uint32_t lane,
                                  bool waitedTooLong) {
    // 1. The ways on whose lane leads into a road of the vehicle's class, or
    // ends without any way on here. An obstacle's way on is the rest of the
    // lane the vehicle drives on already: every vehicle may take it (its
    // successor is often the turn of the junction ahead, whose road has no
    // class, and the vehicle would wait before the lifted obstacle for good).
    const TrafficDriver* driver = registry.drivers.Find(vehicle);
    TrafficTransitionList* ways = FindOutgoing(lane);
    if (driver == nullptr || ways == nullptr) return kNoLane;
    std::vector<TrafficTransition*> candidates;
    for (auto& way : *ways) {
        const TrafficLane* target = registry.lanes.Find(way->lane);
        if (target == nullptr) continue;
        const bool ok = IsObstacle() || (target->successor != nullptr
                                             ? target->successor->road != nullptr &&
                                                   InClass(*driver, target->successor->road->roadClass)
                                             : FindOutgoing(target->slot) == nullptr);
        if (ok) candidates.push_back(way.get());
    }
    if (candidates.empty()) return kNoLane;
    TrafficTransition* chosen = nullptr;
    if (driver->laneChangeActive) {
        // 2. The fastest way (the first of equals).
        float best = 0.0f;
        for (TrafficTransition* way : candidates) {
            const TrafficLane* target = registry.lanes.Find(way->lane);
            if (chosen == nullptr || target->speedLimit > best) {
                chosen = way;
                best = target->speedLimit;
            }
        }
    } else if (waitedTooLong) {
        // 3. Any way that is free now.
        std::vector<TrafficTransition*> free;
        for (TrafficTransition* way : candidates)
            if (!IsTransitionBlocked(*way)) free.push_back(way);
        if (free.empty()) return kNoLane;
        chosen = Draw(free);
    } else {
        // 4. Straight on and gentle turns five times as likely as the sharp
        // turns (kinds 3 and 6).
        std::vector<TrafficTransition*> weighted;
        for (TrafficTransition* way : candidates) {
            const int copies = way->kind == 3 || way->kind == 6 ? 1 : 5;
            for (int k = 0; k < copies; ++k)
                weighted.push_back(way);
        }
        chosen = Draw(weighted);
    }
    // 6.
    std::unique_ptr<TrafficReservation>& reservation = reservations[vehicle];
    if (!reservation) reservation = std::make_unique<TrafficReservation>();
    reservation->transition = chosen;
    reservation->lane = chosen->lane;
    return static_cast<int32_t>(chosen->lane);
}

int32_t TrafficGraphNode::BlockingQuery(uint32_t vehicle) {
    const auto found = reservations.find(vehicle);
    if (found == reservations.end() || found->second->transition == nullptr) return kNoLane;
    const TrafficReservation& reservation = *found->second;
    const TrafficTransition& way = *reservation.transition;
    // 1. A conflicting way is taken.
    for (const uint32_t lane : way.conflicts)
        if (occupancy.contains(lane)) return static_cast<int32_t>(lane);
    // 2. A conflicting way of higher priority is reserved.
    if (way.kind != 1) {
        const int32_t blocker = FindPriorityBlocker(way.kind, way.conflicts);
        if (blocker != kNoLane) return blocker;
    }
    // 3. In.
    occupancy[reservation.lane].push_back(vehicle);
    return kNoLane;
}

void TrafficGraphNode::Release(uint32_t vehicle) {
    const auto found = reservations.find(vehicle);
    if (found == reservations.end()) return;
    const auto inside = occupancy.find(found->second->lane);
    if (inside != occupancy.end()) {
        std::list<uint32_t>& vehicles = inside->second;
        const auto at = std::find(vehicles.begin(), vehicles.end(), vehicle);
        if (at != vehicles.end()) vehicles.erase(at);
        if (vehicles.empty()) occupancy.erase(inside);
    }
    reservations.erase(found);
}

uint32_t CreateGraphNode(TrafficRegistry& registry) {
    auto node = std::make_unique<TrafficGraphNode>();
    TrafficGraphNode* raw = node.get();
    raw->slot = registry.nodes.Add(std::move(node));
    return raw->slot;
}

uint32_t CreateObstacleNode(TrafficRegistry& registry) {
    auto node = std::make_unique<TrafficObstacleNode>();
    TrafficGraphNode* raw = node.get();
    raw->slot = registry.nodes.Add(std::move(node));
    return raw->slot;
}

}  // namespace bm
