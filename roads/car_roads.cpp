#include "roads/car_roads.h"

#include "platform/log.h"
#include "roads/road_state.h"
#include "roads/track_position.h"

namespace bm {
namespace {

CarRoads* RoadsOf(RoadState& roads, const Car& car) {
    if (car.Slot < 0 || car.Slot >= kMaxCars) return nullptr;
    return &roads.cars[static_cast<size_t>(car.Slot)];
}

}  // namespace

void CreateRoutePlan(RoadState& roads, const Car& car) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    if (roads.net.linkCount() > 0) {
        r->routePlan.Allocate(roads.net);
    } else {
        r->routePlan.Free();
    }
    r->routeCounters.fill(0);
}

void FreeCarRoads(RoadState& roads, const Car& car) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    r->routePlan.Free();
    r->routeCounters.fill(0);
    std::vector<float>().swap(r->linkCosts);
    r->kiArgCount = 0;
    r->kiArgValues.fill(0);
}

void AllocRoadCosts(RoadState& roads, const Car& car, RoadCosts profile) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    const auto links = static_cast<size_t>(roads.net.linkCount());
    if (links == 0) return;
    if (r->linkCosts.size() != links) r->linkCosts.assign(links, -1.0f);
    if (profile.MaxSpeed == 0.0f) profile.MaxSpeed = car.CarData.MaxSpeed;
    r->roadCosts = profile;
    // The costs are sized to the network above; a refusal would leave the
    // previous costs in place, so it is logged.
    if (!roads.net.BuildLinkCosts(profile, r->linkCosts)) {
        LogLine("Roads: the link costs of car %d were not built\n", car.Slot);
    }
}

void ClearKiArgs(RoadState& roads, const Car& car) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    r->kiArgCount = 0;
    r->kiArgValues.fill(0);
}

float RaceCarRoadLink::PlaceOnTrack(const Car& car, int32_t segment, const float point[3]) {
    CarRoads* r = RoadsOf(*roads_, car);
    if (r == nullptr) return 0.0f;
    r->trackPosition.segment = segment;
    UpdateTrackPosition(roads_->track, r->trackPosition, point[0], point[1], point[2]);
    return r->trackPosition.distance;
}

void RaceCarRoadLink::ResetRoute(const Car& car) {
    CarRoads* r = RoadsOf(*roads_, car);
    if (r == nullptr || !r->routePlan.Allocated()) return;
    r->routePlan.Clear();
    r->routeCounters[0] = 0;
    r->routeCounters[1] = 0;
    r->roadPosition.segment = -1;
    // A search over the whole network finds the road the car stands on.
    const float still[3] = {0.0f, 0.0f, 0.0f};
    TrackRoadPosition(roads_->net, r->roadPosition, car.Pos, still, 0.0f);
}

}  // namespace bm
