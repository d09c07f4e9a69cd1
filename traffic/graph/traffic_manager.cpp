/*
 * Owns the traffic graph and ties it to the race's cars, the objects in the world and the player's
 * horn and siren. Reset builds the graph from the road network, obstacles then split lanes of it,
 * PrepareGraph derives the links between lanes, and RegisterVehicles gives each traffic car a
 * driver; UpdateDriving steps the active ones. Cars, trailers and other objects enter as contacts
 * when they appear and leave when they vanish. The maps here hold registry slots, not pointers, so
 * they mean nothing once the registry is gone and are cleared with it.
 */
#include "traffic/graph/traffic_manager.h"

#include <cmath>
#include <utility>

#include "physics/moving_object.h"
#include "roads/road_net.h"
#include "traffic/driving/planned_path.h"
#include "traffic/driving/traffic_driving.h"
#include "traffic/graph/traffic_contacts.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"

namespace bm {

namespace {

constexpr float kMakeWaySeconds = 5.0f;
constexpr int32_t kMaxLaneChain = 32;

// The id ranges are half open and follow one another: traffic cars, trailers, loose props. An id
// minus the start of its range is the index of the car or trailer.
bool IsTrafficId(int32_t id) {
    return id >= kEntityTraffic && id < kEntityTrailer;
}

bool IsTrailerId(int32_t id) {
    return id >= kEntityTrailer && id < kEntityLooseProp;
}

// Walks the drivers ahead of (or, backwards, behind) a place on a lane,
// nearest first, on into single successors (predecessors) as long as the
// lane does not end in a merge node (begin in one), with the distance along
// the lanes.
class LaneWalk {
public:
    LaneWalk(const TrafficLane& lane, float t, bool forwards) : lane_(&lane), t_(t), forwards_(forwards) {}

    // Each call resumes at the driver returned last. The distance adds up over lanes: from 0.6 to
    // the end at 1 of a lane with arc length 200 is 80, and a driver at 0.1 on a next lane of
    // length 300 that starts at 0 adds 30, so 110 is reported.
    TrafficDriver* Next(float& distance) {
        // The count starts again with each call and ends a search round a ring of empty lanes.
        for (int32_t k = 0; k <= kMaxLaneChain && lane_ != nullptr; ++k) {
            if (TrafficDriver* d = FirstOnLane()) {
                distance_ += std::fabs(d->param - t_) * lane_->ArcLength();
                t_ = d->param;
                inclusive_ = false;
                distance = distance_;
                return d;
            }
            const TrafficLane* next = forwards_ ? lane_->successor : lane_->predecessor;
            const TrafficGraphNode* joint = forwards_ ? lane_->endNode : lane_->startNode;
            if (next == nullptr || joint == nullptr || joint->isMerge != 0) break;
            distance_ += std::fabs((forwards_ ? lane_->tEnd : lane_->tStart) - t_) * lane_->ArcLength();
            lane_ = next;
            t_ = forwards_ ? next->tStart : next->tEnd;
            // A driver standing exactly on the first parameter of the new lane counts; the strict
            // comparison alone would miss it. On the lane where the walk begins, or after a driver
            // was found, that place itself must not count.
            inclusive_ = true;
        }
        // Marks the walk as finished, so further calls give null as well.
        lane_ = nullptr;
        return nullptr;
    }

private:
    TrafficDriver* FirstOnLane() const {
        const auto ahead = [&](const TrafficDriver* d) {
            return (inclusive_ && d->param == t_) ||
                   (forwards_ ? lane_->Beyond(d->param, t_) : lane_->Beyond(t_, d->param));
        };
        if (forwards_) {
            for (TrafficDriver* d : lane_->vehicles)
                if (ahead(d)) return d;
        } else {
            // The list is sorted along the lane's travel, so walking backwards has to read it from
            // its end to meet the nearest driver first.
            for (auto it = lane_->vehicles.rbegin(); it != lane_->vehicles.rend(); ++it)
                if (ahead(*it)) return *it;
        }
        return nullptr;
    }

    const TrafficLane* lane_;
    float t_;
    bool forwards_;
    bool inclusive_ = false;
    float distance_ = 0.0f;
};

}  // namespace

TrafficManager::TrafficManager(TrafficRecord& traffic) : traffic_(traffic) {}

TrafficManager::~TrafficManager() {
    Shutdown();
}

// Created on first use, because objects can appear before a graph is built. The reference holds
// until Shutdown.
TrafficRegistry& TrafficManager::Registry() {
    if (!registry_) registry_ = std::make_unique<TrafficRegistry>();
    return *registry_;
}

bool TrafficManager::VehicleTakesPart(int32_t vehicle) const {
    return vehicle >= 0 && vehicle < traffic_.ActiveTrafficCount;
}

// Callers cast the -1 of an unknown vehicle to unsigned and count on the registry finding nothing
// under that slot.
int32_t TrafficManager::driverOfVehicle(int32_t vehicle) const {
    const auto found = driverOfVehicle_.find(vehicle);
    return found == driverOfVehicle_.end() ? -1 : static_cast<int32_t>(found->second);
}

int32_t TrafficManager::contactOfEntity(int32_t id) const {
    const auto found = contactOfEntity_.find(id);
    return found == contactOfEntity_.end() ? -1 : static_cast<int32_t>(found->second);
}

void TrafficManager::Reset(const RoadNet& net, int32_t players) {
    stopRequested_ = false;
    // 1. and 2.
    obstacleGroups_.clear();
    obstacleOfKey_.clear();
    // The contacts go together with the map from entity ids to their slots; a slot left in the map
    // would point at a removed contact.
    if (registry_) DeleteAllContacts(*registry_);
    contactOfEntity_.clear();
    // 3. and 4.
    spawnRadius_ = 1300.0f;
    spawnRadiusBase_ = 1300.0f;
    spawnRingWidth_ = 500.0f;
    lookAheadPerSpeed_ = 300.0f;
    backShift_ = 0.33333334f;
    lookAheadMax_ = 4000.0f;
    areasDirty_ = true;
    playerSiren_ = 0;
    playerHorn_ = false;
    sirenModeOne_ = false;
    activeCount_ = 0;
    laneWeight_ = 1;
    spawnLanes_.clear();
    // 5. A graph built before goes first (a Reset without a Shutdown).
    if (traffic_.ActiveTrafficCount > 0) {
        // The build needs an empty registry and empty maps. The drivers go with the old registry,
        // so RegisterVehicles afterwards creates them anew instead of taking its restart branch.
        if (registry_) Shutdown();
        BuildTrafficGraph(net, Registry(), maps_);
    }
    // At least one entry is kept even for zero players.
    const auto n = static_cast<size_t>(players < 1 ? 1 : players);
    focusA_.assign(n, Vec3{});
    focusB_.assign(n, Vec3{});
    innerAxis_.assign(n, 0.0f);
    outerAxis_.assign(n, 0.0f);
    // 6.
    areaCentres_.assign(n, Vec3{});
}

// The three passes must each finish for the whole graph before the next begins: a node joins lanes
// through the lanesInOrder of its roads, and a lane reads the ways and conflicts of the nodes at
// both its ends. Call it once per build, since PrepareRoad uses up its input.
void TrafficManager::PrepareGraph() {
    if (!registry_) return;
    TrafficRegistry& r = *registry_;
    for (TrafficRoad* road : r.roads)
        PrepareRoad(*road, r);
    for (TrafficGraphNode* node : r.nodes)
        node->Prepare(r);
    for (TrafficLane* lane : r.lanes)
        PrepareLane(*lane, r);
    DeleteAllContacts(r);
    contactOfEntity_.clear();
    // All contacts were just deleted, so no driver may keep a slot of one.
    for (TrafficDriver* driver : r.drivers)
        driver->contactSlot = driver->trailerContactSlot = -1;
    r.roadScan = r.roads.begin().slot();
    r.manager = this;
}

void TrafficManager::RegisterVehicles() {
    if (traffic_.ActiveTrafficCount <= 0) return;
    TrafficRegistry& r = Registry();
    // An empty map means the graph is new and has no drivers yet; otherwise the existing drivers
    // are reset and keep their slots.
    if (driverOfVehicle_.empty()) {
        for (int32_t i = 0; i < traffic_.ActiveTrafficCount; ++i) {
            auto driver = std::make_unique<TrafficDriver>();
            TrafficDriver* d = driver.get();
            d->vehicleIndex = i;
            d->handle.vehicle = traffic_.CarAt(i);
            d->slot = r.drivers.Add(std::move(driver));
            d->vehicleId = static_cast<int32_t>(d->slot);
            d->path = std::make_unique<PlannedPath>(*d, r);
            driverOfVehicle_[i] = d->slot;
            idleVehicles_.push_back(static_cast<uint32_t>(i));
        }
    } else {
        // A restart of the same race: every driver stands down, every
        // vehicle is idle once (never twice).
        running_ = false;
        for (TrafficDriver* d : r.drivers) {
            d->active = false;
            if (d->path != nullptr) SetStart(*d->path, nullptr);
            KeepOnlyLane(*d, nullptr);
            d->current = nullptr;
            d->halted = false;
            if (TrafficContact* c =
                    d->contactSlot >= 0 ? r.contacts.Find(static_cast<uint32_t>(d->contactSlot)) : nullptr)
                c->isObstacle = false;
        }
        idleVehicles_.clear();
        for (const auto& [vehicle, slot] : driverOfVehicle_)
            idleVehicles_.push_back(static_cast<uint32_t>(vehicle));
    }
    activeCount_ = 0;
    // A stop of the mission's since the graph was built (its loading-done
    // call comes before the cars are registered) holds.
    started_ = stopRequested_;
    // Without a stop both flags are false, the state before Start; with one, both are true, just
    // as Stop leaves them.
    halted_ = stopRequested_;
    areasDirty_ = true;
}

// May be called repeatedly; the destructor calls it again after an explicit call. Everything
// cleared here besides the registry refers to its slots or to vehicles waiting to be placed.
void TrafficManager::Shutdown() {
    registry_.reset();
    maps_.Clear();
    driverOfVehicle_.clear();
    contactOfEntity_.clear();
    driverOfTrailer_.clear();
    idleVehicles_.clear();
    spawnLanes_.clear();
    vehiclesToPlace_.clear();
    // The obstacle nodes went with the registry.
    obstacleGroups_.clear();
    obstacleOfKey_.clear();
}

void TrafficManager::UpdateDriving(float frameTime, bool singlePlayer, const TrafficPlayerCar& player) {
    if (!running_ || !registry_) return;
    // Comes before the drivers' step, so that timers set now already count in this frame.
    if (singlePlayer && (playerHorn_ || playerSiren_ != 0)) MakeWayForPlayer(player);
    for (TrafficDriver* driver : registry_->drivers)
        if (driver->active) DriveStep(*driver, frameTime);
}

void TrafficManager::OnVehicleEvent(int32_t vehicle, int32_t code, float value, int32_t /*extra*/) {
    if (!VehicleTakesPart(vehicle)) return;
    TrafficCar* car = traffic_.CarAt(vehicle);
    // A car that is already reacting ignores further events, so one crash does not make its driver
    // give up again with every dent.
    if (car == nullptr || car->IsReacting()) return;
    // A dent counts only above 1.0; a value of exactly 1.0 is ignored. The other four events count
    // whatever their value.
    const bool givesUp = code == kVehicleExploded || code == kVehicleWheelLost ||
                         code == kVehicleTrailerWheelLost || code == kVehicleCouplingReleased ||
                         (code == kVehicleDent && value > 1.0f);
    if (!givesUp || !registry_) return;
    TrafficDriver* d = registry_->drivers.Find(static_cast<uint32_t>(driverOfVehicle(vehicle)));
    if (d == nullptr) return;
    car->SetSignal(4, 0);
    GiveUp(*d);
}

// Any mode but 0 makes drivers give way; mode 1 alone uses the far range and reaches every driver
// within it.
bool TrafficManager::SetPlayerSiren(int32_t mode) {
    playerSiren_ = mode;
    sirenModeOne_ = mode == 1;
    return sirenModeOne_;
}

void TrafficManager::SetPlayerHorn(bool on) {
    playerHorn_ = on;
    sirenModeOne_ = playerSiren_ == 1;
}

void TrafficManager::Start() {
    started_ = true;
    halted_ = false;
    stopRequested_ = false;
}

// The request outlives RegisterVehicles, which takes its flags from it, until Start or Reset
// clears it.
bool TrafficManager::Stop() {
    started_ = true;
    halted_ = true;
    stopRequested_ = true;
    return true;
}

void TrafficManager::SetSpawnRadius(float a, float b) {
    // Computed from the base, not from the current radius, so repeated calls do not add up: with
    // base 1300, a = 100 and b = 0 give about 1609.
    spawnRadius_ = a * 3.090909f + spawnRadiusBase_ + b;
}

int32_t TrafficManager::CreateObstacleGroup() {
    // Groups are only ever cleared all together, so the size is the next free id: 0, 1, 2 and so
    // on.
    const auto id = static_cast<int32_t>(obstacleGroups_.size());
    obstacleGroups_[id];
    return id;
}

// Belongs between Reset and PrepareGraph, which gives the split road its lane order and links its
// lane. The key keeps naming the front part of a split lane: after a split at 0.6 of a lane from 0
// to 1, another obstacle at 0.8 is skipped, while one at 0.3 is accepted.
void TrafficManager::AddObstacle(int32_t group, uint32_t key, float t, float keepClear) {
    const auto g = obstacleGroups_.find(group);
    const auto lane = maps_.laneOfRoadLane.find(key);
    if (g == obstacleGroups_.end() || lane == maps_.laneOfRoadLane.end()) return;
    const int32_t node = CreateObstacle(lane->second, t);
    if (node < 0) return;
    registry_->nodes.At(static_cast<uint32_t>(node))->keepClear = keepClear;
    obstacleOfKey_[key] = static_cast<uint32_t>(node);
    g->second.push_back(static_cast<uint32_t>(node));
}

void TrafficManager::AddStopLineCrossing(int32_t stopLine, int32_t segment, int32_t lane, float t) {
    // The limits keep the two halves of the key apart: segment 5 and lane 2 give 0x00050002, and a
    // larger segment would be shifted out of the 32 bits.
    if (segment < 0 || segment > 0xFFFF || lane < 0 || lane > 2) return;
    AddObstacle(stopLine, static_cast<uint32_t>(segment) << 16 | static_cast<uint32_t>(lane), t);
}

void TrafficManager::SetObstacleGroupActive(int32_t group, bool active) {
    const auto g = obstacleGroups_.find(group);
    if (g == obstacleGroups_.end() || !registry_) return;
    // Only the flag changes; the node and the split stay in the graph, so a group can be switched
    // at any time.
    for (const uint32_t slot : g->second)
        if (TrafficGraphNode* node = registry_->nodes.Find(slot)) node->obstacleActive = active ? 1 : 0;
}

void TrafficManager::SetObstacleEnd(uint32_t key, float t) {
    const auto o = obstacleOfKey_.find(key);
    const auto l = maps_.laneOfRoadLane.find(key);
    if (o == obstacleOfKey_.end() || l == maps_.laneOfRoadLane.end() || !registry_) return;
    TrafficLane* lane = registry_->lanes.Find(l->second);
    TrafficGraphNode* node = registry_->nodes.Find(o->second);
    // Moves the end only while the lane still stops at this obstacle's node.
    if (lane == nullptr || node == nullptr || lane->endNode != node) return;
    lane->tEnd = t;
    const TrafficTransitionList* on = node->FindOutgoing(lane->slot);
    if (on != nullptr && on->size() == 1)
        if (TrafficLane* next = registry_->lanes.Find(on->front()->lane)) next->tStart = t;
}

// Splits a lane at t by putting a node there. A lane from 0 to 1 split at 0.4 keeps 0 to 0.4, and
// a new lane on a new road runs from 0.4 to 1; a reversed lane from 1 to 0 keeps 1 to 0.4 and the
// new one runs from 0.4 to 0. Gives the node's slot, or -1 if nothing was changed.
int32_t TrafficManager::CreateObstacle(uint32_t laneSlot, float t) {
    if (!registry_) return -1;
    TrafficRegistry& r = *registry_;
    TrafficLane* lane = r.lanes.Find(laneSlot);
    if (lane == nullptr) return -1;
    // 1.
    const bool inside =
        lane->reversed == 0 ? lane->tStart <= t && t <= lane->tEnd : lane->tEnd <= t && t <= lane->tStart;
    if (!inside) return -1;
    // 2. and 3.
    const uint32_t o = CreateObstacleNode(r);
    TrafficRoad* road = lane->road;
    const uint32_t roadEnd = road->endNode->slot;
    const uint32_t roadStart = road->startNode->slot;
    // The new road takes the whole curve, not a cut piece, so parameters mean the same place on
    // both roads. A reversed lane travels towards the road's start, so its remainder lies between
    // that start and the obstacle.
    const uint32_t split =
        lane->reversed == 0 ? CreateRoad(r, o, roadEnd, road->curve->segment, road->noSpawn, road->kind, 0)
                            : CreateRoad(r, roadStart, o, road->curve->segment, road->noSpawn, road->kind, 0);
    // 4. and 5.
    TrafficGraphNode* oldEnd = lane->endNode;
    // A joint of two roads that gains the split road has three; without this mark the node's
    // Prepare would no longer run its ending lanes on.
    oldEnd->splitPoint = 1;
    const uint32_t rest = CreateLane(r, split, lane->turnKind, 0, lane->offset, lane->reversed,
                                     lane->speedLimit, t, lane->tEnd);
    // Shortened only now, because the second part had to take over the old end first.
    lane->tEnd = t;
    // 6. The ways on from the lane now lead on from its second part.
    std::vector<std::pair<uint32_t, uint32_t>> ways;
    // At a joint there are no ways before Prepare; it makes them later for the lanes that end
    // there.
    if (const TrafficTransitionList* on = oldEnd->FindOutgoing(lane->slot))
        for (const auto& way : *on)
            ways.emplace_back(way->lane, way->kind);
    for (const auto& [target, kind] : ways)
        oldEnd->Connect(rest, target, 1, -1);
    // 7.
    TrafficGraphNode* node = r.nodes.At(o);
    lane->endNode = node;
    // Two ways to the same lane make PrepareLane treat the front part as a branch without a
    // successor, so lookups ahead stop at the obstacle.
    node->Connect(lane->slot, rest, 0, -1);
    node->Connect(lane->slot, rest, 1, -1);
    return static_cast<int32_t>(o);
}

void TrafficManager::ObjectAppeared(MovingObject& entity) {
    TrafficRegistry& r = Registry();
    const int32_t id = entity.gridId;
    auto contact = std::make_unique<TrafficContact>();
    TrafficContact* c = contact.get();
    // A trailer starts as an obstacle too and loses the mark once its driver is known.
    c->isObstacle = !IsTrafficId(id);
    c->entity = &entity;
    c->slot = r.contacts.Add(std::move(contact));
    contactOfEntity_[id] = c->slot;
    if (IsTrafficId(id)) {
        const int32_t vehicle = id - kEntityTraffic;
        TrafficDriver* d = r.drivers.Find(static_cast<uint32_t>(driverOfVehicle(vehicle)));
        if (d == nullptr) return;
        const TrafficCar* car = traffic_.CarAt(vehicle);
        if (car != nullptr && car->HasTrailer()) {
            const int32_t trailer = kEntityTrailer + car->TrailerIndex;
            // Car and trailer may appear in either order. If the trailer came first, its contact
            // is linked here; if not, the entry in driverOfTrailer_ lets the trailer find its
            // driver when it appears.
            const int32_t known = contactOfEntity(trailer);
            if (known >= 0) {
                d->trailerContactSlot = known;
                r.contacts.At(static_cast<uint32_t>(known))->isObstacle = false;
            }
            driverOfTrailer_[trailer] = d->slot;
        }
        d->contactSlot = static_cast<int32_t>(c->slot);
    } else if (IsTrailerId(id)) {
        const auto found = driverOfTrailer_.find(id);
        if (found == driverOfTrailer_.end()) return;
        if (TrafficDriver* d = r.drivers.Find(found->second)) {
            d->trailerContactSlot = static_cast<int32_t>(c->slot);
            c->isObstacle = false;
        }
    }
}

void TrafficManager::ObjectVanished(MovingObject& /*entity*/, int32_t id) {
    if (!registry_) return;
    TrafficRegistry& r = *registry_;
    const auto found = contactOfEntity_.find(id);
    if (found != contactOfEntity_.end()) {
        r.contacts.Remove(found->second);
        contactOfEntity_.erase(found);
    }
    if (IsTrafficId(id)) {
        // The contact is gone, so the driver must not keep its slot.
        if (TrafficDriver* d = r.drivers.Find(static_cast<uint32_t>(driverOfVehicle(id - kEntityTraffic))))
            d->contactSlot = -1;
    } else if (IsTrailerId(id)) {
        const auto pulled = driverOfTrailer_.find(id);
        if (pulled == driverOfTrailer_.end()) return;
        if (TrafficDriver* d = r.drivers.Find(pulled->second)) d->trailerContactSlot = -1;
        driverOfTrailer_.erase(pulled);
    }
}

size_t TrafficManager::ObstaclesNear(const Vec3& point, std::vector<TrafficContact*>& list) const {
    // The bm:: prefix is needed: the method's own name hides the free function. Without a registry
    // the list stays as it is.
    return registry_ ? bm::ObstaclesNear(*registry_, point, list) : list.size();
}

// Uses the registry unchecked; UpdateDriving has made sure of it.
void TrafficManager::MakeWayForPlayer(const TrafficPlayerCar& player) {
    // 1.
    if (!player.present) return;
    const auto road = maps_.roadOfSegment.find(player.segment);
    if (road == maps_.roadOfSegment.end()) return;
    const TrafficRoad* r = registry_->roads.Find(road->second);
    if (r == nullptr || r->curve == nullptr) return;
    // 2.
    float tangent[3];
    HermiteTangent(r->curve->segment, player.parameter, tangent);
    const float d = player.forwardX * tangent[0] + player.forwardZ * tangent[2];
    // A player exactly across the road faces neither way along it, so no lane can be called ahead.
    if (d == 0.0f) return;
    // 4.
    const float window = sirenModeOne_ ? r->farRange : r->nearRange;
    for (const TrafficLane* lane : r->lanesInOrder) {
        // 3. 5. 6. Ahead of the player: along a lane with it, behind the
        // parameter on a lane against it (the oncoming vehicles).
        const bool with = (d > 0.0f && lane->reversed == 0) || (d <= 0.0f && lane->reversed != 0);
        LaneWalk walk(*lane, player.parameter, with);
        float distance = 0.0f;
        for (TrafficDriver* driver = walk.Next(distance); driver != nullptr && distance <= window;
             driver = walk.Next(distance)) {
            // Set to the full time again on each update while the horn or siren is on.
            driver->makeWayTimer = kMakeWaySeconds;
            // With the horn or another siren mode only the nearest driver on each lane gives way.
            if (!sirenModeOne_) break;
        }
    }
}

}  // namespace bm
