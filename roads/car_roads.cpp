/*
 * Keeps a car's record in the road state matched to the loaded network, since both the route plan
 * and the link cost table are sized from it. A car without a record is skipped silently. Loading
 * another network means running CreateRoutePlan and AllocRoadCosts again.
 */
#include "roads/car_roads.h"

#include "platform/log.h"
#include "roads/road_state.h"

namespace bm {
namespace {}  // namespace

void CreateRoutePlan(RoadState& roads, const CarCore& car) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    if (roads.net.linkCount() > 0) {
        r->routePlan.Allocate(roads.net);
    } else {
        r->routePlan.Free();
    }
    r->nodePathCount = 0;
    r->linkPathCount = 0;
}

void FreeCarRoads(RoadState& roads, const CarCore& car) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    r->routePlan.Free();
    r->nodePathCount = 0;
    r->linkPathCount = 0;
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<float>().swap(r->linkCosts);
    r->kiArgCount = 0;
    r->kiArgValues.fill(0);
}

void AllocRoadCosts(RoadState& roads, const CarCore& car, RoadCosts profile) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    const auto links = static_cast<size_t>(roads.net.linkCount());
    if (links == 0) return;
    if (r->linkCosts.size() != links) r->linkCosts.assign(links, -1.0f);
    // Resolved before the profile is stored, so roadCosts holds the speed the costs were built
    // with; the caller's profile is a copy and stays unchanged.
    if (profile.MaxSpeed == 0.0f) profile.MaxSpeed = car.CarData.MaxSpeed;
    r->roadCosts = profile;
    // The costs are sized to the network above; a refusal would leave the
    // previous costs in place, so it is logged.
    if (!roads.net.BuildLinkCosts(profile, r->linkCosts)) {
        LogLine("Roads: the link costs of car %d were not built\n", car.Slot);
    }
}

void ClearKiArgs(RoadState& roads, const CarCore& car) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    r->kiArgCount = 0;
    r->kiArgValues.fill(0);
}

}  // namespace bm
