#include "roads/route_plan.h"

#include <algorithm>

namespace bm {

void RoutePlan::Allocate(const RoadNet& network) {
    Free();
    for (auto& lane : lanes)
        lane.assign(kRoutePlanLaneEntries, RoutePlanEntry{});
    wide.assign(kRoutePlanWideEntries, RoutePlanEntry{});
    nodes.assign(kRoutePlanNodes, -1);
    net = &network;
    Reset();
}

void RoutePlan::Reset() {
    lookahead = kLookahead;
    factor = kFactor;
    index = -1;
    unitScale = kUnitScale;
    counters.fill(0);
}

void RoutePlan::Clear() {
    Reset();
    for (auto& lane : lanes)
        std::fill(lane.begin(), lane.end(), RoutePlanEntry{});
    std::fill(wide.begin(), wide.end(), RoutePlanEntry{});
    std::fill(nodes.begin(), nodes.end(), int16_t{-1});
}

void RoutePlan::Free() {
    for (auto& lane : lanes)
        std::vector<RoutePlanEntry>().swap(lane);
    std::vector<RoutePlanEntry>().swap(wide);
    std::vector<int16_t>().swap(nodes);
    net = nullptr;
    Reset();
}

}  // namespace bm
