// The traffic manager's spawning: the players' spawn ellipses, the scan of
// the roads for lanes in the band between a player's inner and outer
// ellipse, and the placing and parking of the vehicles.
//
// A player's two ellipses share their foci: the player's car and a point
// ahead of it by its speed (300 units per m/s, at most 4000), both moved
// back by a third of the way between them. The inner ellipse has the area
// of a circle of the spawn radius (1300); the outer one's major axis is
// 1000 longer. Vehicles appear in the band between them and go when they
// fall outside every outer ellipse.

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "roads/hermite.h"
#include "traffic/driving/driver_setup.h"
#include "traffic/driving/planned_path.h"
#include "traffic/driving/traffic_driving.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"

namespace bm {

namespace {

constexpr uint32_t kRoadsPerScan = 200;
constexpr int32_t kPlacedPerFrame = 3;
constexpr int32_t kMaxLengthAheadDepth = 32;
constexpr float kMinFreeAhead = 150.0f;

// The sum of the distances from p to the two foci.
float FocalSum(const Vec3& p, const Vec3& a, const Vec3& b) {
    return Length(p - a) + Length(p - b);
}

}  // namespace

float LengthAhead(const TrafficLane& lane, float t, int32_t depth) {
    if (t == -1.0f) t = lane.tStart;
    // The rest of this lane: its share of the road's arc from t on (the
    // parameter runs over the whole road, a split lane over part of it).
    const float here = std::fabs(lane.tEnd - t) * lane.ArcLength();
    if (lane.isBranch == 0 && lane.successor != nullptr && depth <= kMaxLengthAheadDepth)
        return here + LengthAhead(*lane.successor, -1.0f, depth + 1);
    return here;
}

void TrafficManager::UpdateSpawnAreas(const std::vector<TrafficSpawnPlayer>& players) {
    constexpr float kPi = 3.141592f, kPi2 = 9.8696f, kInvPi = 0.3183234f;
    const size_t n = std::min(players.size(), focusA_.size());
    for (size_t p = 0; p < n; ++p) {
        const Vec3 x = players[p].position;
        const Vec3 v = players[p].velocity;
        const float speed = Length(v);
        const float ahead = std::min(speed * lookAheadPerSpeed_, lookAheadMax_);
        const Vec3 b = speed > 0.0f ? x + v * (ahead / speed) : x;
        const float c = Length(x - b) * 0.5f;
        const float area = kPi * spawnRadius_ * spawnRadius_;
        innerAxis_[p] =
            std::sqrt(2.0f) * kInvPi *
            std::sqrt(kPi2 * c * c + std::sqrt(kPi2 * (kPi2 * c * c * c * c + 4.0f * area * area)));
        outerAxis_[p] = innerAxis_[p] + 2.0f * spawnRingWidth_;
        const Vec3 back = (b - x) * backShift_;
        focusA_[p] = x - back;
        focusB_[p] = b - back;
        areaCentres_[p] = (focusA_[p] + focusB_[p]) * 0.5f;
    }
    laneWeight_ = 1;
    if (!registry_) return;
    for (const TrafficSpawnPlayer& player : players) {
        const auto road = maps_.roadOfSegment.find(player.segment);
        if (road == maps_.roadOfSegment.end()) continue;
        const TrafficRoad* r = registry_->roads.Find(road->second);
        if (r != nullptr && r->oneWayMultiLane != 0) laneWeight_ = 8;
    }
}

bool TrafficManager::InsideInnerArea(const Vec3& p) const {
    for (size_t i = 0; i < focusA_.size(); ++i)
        if (innerAxis_[i] > FocalSum(p, focusA_[i], focusB_[i])) return true;
    return false;
}

bool TrafficManager::OutsideAllAreas(const Vec3& p) const {
    for (size_t i = 0; i < focusA_.size(); ++i)
        if (outerAxis_[i] >= FocalSum(p, focusA_[i], focusB_[i])) return false;
    return true;
}

bool TrafficManager::InSpawnBand(const Vec3& p) const {
    bool band = false;
    for (size_t i = 0; i < focusA_.size(); ++i) {
        const float s = FocalSum(p, focusA_[i], focusB_[i]);
        if (innerAxis_[i] > s) return false;
        band = band || s <= outerAxis_[i];
    }
    return band;
}

bool TrafficManager::ScanSpawnLanes() {
    TrafficRegistry& r = *registry_;
    uint32_t looked = 0;
    while (r.roadScan < r.roads.capacity() && looked < kRoadsPerScan) {
        const TrafficRoad* road = r.roads.Find(r.roadScan);
        if (road != nullptr && road->noSpawn == 0) {
            for (const Vec3& sample : road->samples) {
                if (!InSpawnBand(sample)) continue;
                const int32_t copies = road->oneWayMultiLane != 0 ? laneWeight_ : 1;
                for (const TrafficLane* lane : road->lanesInOrder)
                    if (lane->isJunction == 0)
                        for (int32_t k = 0; k < copies; ++k)
                            spawnLanes_.push_back(lane->slot);
                break;
            }
        }
        ++looked;
        TrafficSlotTable<TrafficRoad>::Iterator next(&r.roads, r.roadScan);
        ++next;
        r.roadScan = next.slot();
    }
    if (r.roadScan < r.roads.capacity()) return false;
    r.roadScan = r.roads.begin().slot();
    return true;
}

float TrafficManager::FindSpawnPlace(TrafficDriver& driver, TrafficLane& lane) {
    TrafficVehicle* vehicle = driver.handle.vehicle;
    const TrafficRoad* road = lane.road;
    if (vehicle == nullptr || road == nullptr || road->curve == nullptr) return -1.0f;
    // 1.
    if (!vehicle->IsInClass(static_cast<int16_t>(road->roadClass))) return -1.0f;
    if (vehicle->IsSlow() != 0 && road->kind >= 3) return -1.0f;
    // 2.
    float ef = 0.0f, er = 0.0f;
    vehicle->GetExtents(ef, er);
    if (-er > 30.0f && lane.sideLane1 != nullptr) return -1.0f;
    // 3.
    const float arc = road->curve->length;
    if (arc <= 0.0f) return -1.0f;
    const float range = std::fabs(lane.tEnd - lane.tStart);
    const float length = (ef + (driver.heldJunctionId != -1 ? 10.0f : 0.0f) - er) / arc;
    if (length > range) return -1.0f;
    // 4.
    const float freeAhead = LengthAhead(lane, lane.tStart, 0);
    if (freeAhead < kMinFreeAhead) return -1.0f;
    // 5. The longest gap between the lane's occupants.
    const float dir = lane.Direction();
    const auto point = [&](float t) {
        float p[3];
        HermitePoint(road->curve->segment, t, p);
        return Vec3{p[0], p[1], p[2]};
    };
    const auto judged = [&](float a, float b) {
        const Vec3 pa = point(a), pb = point(b);
        if (InsideInnerArea(pa) && InsideInnerArea(pb)) return false;
        return !(OutsideAllAreas(pa) && OutsideAllAreas(pb) && Length(pa - pb) < 1500.0f);
    };
    float bestStart = 0.0f, bestEnd = 0.0f, best = 0.0f;
    bool startsAtOccupant = false, endsAtOccupant = false, bestStartsAtOccupant = false;
    float gapStart = lane.tStart + dir * 50.0f / arc;
    const TrafficDriver* ahead = nullptr;
    bool stopped = false;
    for (const TrafficDriver* other : lane.vehicles) {
        const float end = other->param - dir * (RearLength(*other) / arc);
        const float gap = (end - gapStart) * dir;
        if (gap > best && judged(gapStart, end)) {
            best = gap;
            bestStart = gapStart;
            bestEnd = end;
            bestStartsAtOccupant = startsAtOccupant;
            endsAtOccupant = true;
        }
        gapStart = other->param + dir * (FrontExtent(*other) / arc);
        startsAtOccupant = true;
        // The lane ahead of a vehicle bound through the junction at its
        // end is that vehicle's.
        if (other->path != nullptr && lane.endNode != nullptr &&
            ContainsJunction(*other->path, lane.endNode->slot)) {
            stopped = true;
            break;
        }
    }
    bool lastGap = false;
    if (!stopped) {
        const float gap = (lane.tEnd - gapStart) * dir;
        if (gap > best && judged(gapStart, lane.tEnd)) {
            best = gap;
            bestStart = gapStart;
            bestEnd = lane.tEnd;
            bestStartsAtOccupant = startsAtOccupant;
            endsAtOccupant = false;
            lastGap = true;
            ahead = OccupantAhead(lane, lane.tEnd, true);
        }
    }
    // 6.
    if (best <= 0.0f) return -1.0f;
    if (lastGap && ahead != nullptr) {
        bestEnd -= dir * (RearLength(*ahead) / arc);
        endsAtOccupant = true;
    }
    // 7. Where the lanes ahead end soon, not within 150 of their end.
    if (freeAhead < range * arc + kMinFreeAhead) {
        const float limit = lane.tStart + dir * (freeAhead - kMinFreeAhead) / arc;
        if ((bestEnd - limit) * dir > 0.0f) bestEnd = limit;
    }
    // 8.
    if (bestStartsAtOccupant) bestStart += dir * 125.0f / arc;
    if (endsAtOccupant) bestEnd -= dir * 125.0f / arc;
    bestStart += dir * 2.0f * (-er / arc);
    bestEnd -= dir * 2.0f * (ef / arc);
    const float gapLength = (bestEnd - bestStart) * dir;
    if (gapLength <= 0.0f || gapLength < length) return -1.0f;
    // 9.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const float t = bestStart + dir * static_cast<float>(SimpleRandom() % 100) * 0.01f * gapLength;
        if (InSpawnBand(point(t))) return t;
    }
    return -1.0f;
}

int32_t TrafficManager::CountActive() const {
    int32_t n = 0;
    for (const TrafficDriver* d : registry_->drivers)
        n += d->active ? 1 : 0;
    return n;
}

TrafficDriver* TrafficManager::DriverOfVehicle(int32_t vehicle) const {
    const int32_t slot = driverOfVehicle(vehicle);
    return slot >= 0 ? registry_->drivers.Find(static_cast<uint32_t>(slot)) : nullptr;
}

void TrafficManager::ParkVehicle(int32_t vehicle, TrafficDriver& driver) {
    if (driver.handle.vehicle != nullptr) driver.handle.vehicle->ClearSignalsAndStop(0);
    ReleaseDriver(driver);
    const auto v = static_cast<uint32_t>(vehicle);
    if (std::find(idleVehicles_.begin(), idleVehicles_.end(), v) == idleVehicles_.end())
        idleVehicles_.push_back(v);
    activeCount_ = CountActive();
}

void TrafficManager::PlaceVehicle(int32_t vehicle, TrafficDriver& driver, TrafficLane& lane, float t) {
    SetUpDriver(driver, *registry_, static_cast<int32_t>(driver.slot), lane, t);
    // The lane's road carries the curve the lane was built on (a junction
    // lane's road that of its connection record), the lane at its offset.
    // A reversed lane is handed over as the road's curve with the reverse
    // flag, the parameter and the offset taken the other way: the vehicle
    // turns the curve round itself (turned here as well, it drove the road's
    // way on the other lane).
    const HermiteSegment& curve = lane.road->curve->segment;
    float p[3];
    HermitePoint(curve, t, p);
    const float speed = SpawnSpeed(driver, Vec3{p[0], p[1], p[2]});
    if (TrafficVehicle* v = driver.handle.vehicle) {
        v->Respawn(1);
        TrafficPlacement placement;
        placement.t = lane.reversed != 0 ? 1.0f - t : t;
        placement.reverse = lane.reversed != 0 ? 1 : 0;
        placement.lateral = lane.reversed != 0 ? -lane.offset : lane.offset;
        placement.speed = speed;
        TrafficCurve onto;
        std::copy(curve.p0, curve.p0 + 3, onto.p0);
        std::copy(curve.p1, curve.p1 + 3, onto.p1);
        std::copy(curve.t0, curve.t0 + 3, onto.m0);
        std::copy(curve.t1, curve.t1 + 3, onto.m1);
        v->PlaceOnRoad(placement, onto);
    }
    activeCount_ = CountActive();
    idleVehicles_.remove(static_cast<uint32_t>(vehicle));
}

void TrafficManager::UpdateSpawning(float /*frameTime*/, const std::vector<TrafficSpawnPlayer>& players) {
    if (!started_ || traffic_.ActiveTrafficCount <= 0 || !registry_) return;
    // 1. to 3.
    if (areasDirty_) {
        UpdateSpawnAreas(players);
        areasDirty_ = false;
    }
    if (!ScanSpawnLanes()) return;
    UpdateSpawnAreas(players);
    vehiclesToPlace_.clear();
    int32_t limit = traffic_.ActiveTrafficCount;
    if (laneWeight_ == 1)
        limit = static_cast<int32_t>(static_cast<float>(traffic_.TrafficSpawnPercent) * 0.01f *
                                     static_cast<float>(traffic_.ActiveTrafficCount));
    // 4. and 5.: halted, neither placing nor parking.
    if (halted_) return;
    for (const uint32_t v : idleVehicles_)
        vehiclesToPlace_.push_back(static_cast<int32_t>(v));
    if (running_) {
        for (int32_t i = 0; i < traffic_.ActiveTrafficCount; ++i) {
            const TrafficDriver* driver = DriverOfVehicle(i);
            const TrafficVehicle* vehicle = driver != nullptr ? driver->handle.vehicle : nullptr;
            if (vehicle == nullptr) continue;
            float p[3];
            vehicle->GetPosition(p);
            if (vehicle->IsBodyEnabled() == 0 || OutsideAllAreas(Vec3{p[0], p[1], p[2]}))
                vehiclesToPlace_.push_back(i);
        }
    }
    std::sort(vehiclesToPlace_.begin(), vehiclesToPlace_.end());
    vehiclesToPlace_.erase(std::unique(vehiclesToPlace_.begin(), vehiclesToPlace_.end()),
                           vehiclesToPlace_.end());
    // 6. and 7.
    running_ = true;
    if (vehiclesToPlace_.empty() || spawnLanes_.empty()) return;
    // 8.
    activeCount_ = CountActive();
    int32_t placed = 0;
    for (const int32_t v : vehiclesToPlace_) {
        if (placed == kPlacedPerFrame) break;
        TrafficDriver* driver = DriverOfVehicle(v);
        TrafficVehicle* vehicle = driver != nullptr ? driver->handle.vehicle : nullptr;
        if (vehicle == nullptr) continue;
        if (activeCount_ > limit) {
            ParkVehicle(v, *driver);
            continue;
        }
        while (!spawnLanes_.empty()) {
            const size_t r = SimpleRandom() % spawnLanes_.size();
            TrafficLane* lane = registry_->lanes.Find(spawnLanes_[r]);
            const float t = lane != nullptr ? FindSpawnPlace(*driver, *lane) : -1.0f;
            if (t >= 0.0f) {
                PlaceVehicle(v, *driver, *lane, t);
                ++placed;
                break;
            }
            const bool inClass =
                lane != nullptr && vehicle->IsInClass(static_cast<int16_t>(lane->road->roadClass));
            if (vehicle->IsSlow() == 0 && inClass)
                spawnLanes_.erase(spawnLanes_.begin() + static_cast<std::ptrdiff_t>(r));
            if (vehicle->IsSlow() != 0 || !inClass || spawnLanes_.empty()) {
                ParkVehicle(v, *driver);
                break;
            }
        }
    }
    // 9.
    spawnLanes_.clear();
}

}  // namespace bm
