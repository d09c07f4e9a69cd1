#pragma once
// The game's minimap frame: the car the view follows, the race's
// track, road network and navigation route, the traffic cars and race cars
// with their trailers, the waypoints of the active route, the objectives'
// targets, the career's locations and the navigation target.
//
// Main thread (and the race loading thread at the elements' reset).

#include <vector>

#include "hud/mapview/map_info.h"
#include "hud/minimap/minimap.h"

namespace bm {

struct HudElementData;
struct LocationZoneSet;
struct WaypointRoutes;

// The career's locations the minimap marks, at the first point of their
// routes: in free driving every released, not yet done and marked one but
// the selected one; then, in every race, the selected one.
void CollectLocationTargets(const LocationZoneSet& zones, const WaypointRoutes& routes, bool freeDriving,
                            std::vector<MinimapTarget>& targets);

class GameMinimapSource final : public MinimapSource {
public:
    explicit GameMinimapSource(const HudElementData* data = nullptr) : data_(data) {}
    const MinimapFrame& Read(const RenderView* view) override;

private:
    const HudElementData* data_;
    MinimapFrame frame_;
    std::vector<MinimapVehicle> vehicles_;
    std::vector<MinimapTarget> targets_;
    std::vector<MapInfoMark> objectives_;
};

}  // namespace bm
