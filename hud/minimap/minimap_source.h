#pragma once
// The game's minimap frame: the car the view follows, the race's
// track, road network and navigation route, the traffic cars and race cars
// with their trailers, the waypoints of the active route, the objectives'
// targets, the career's locations and the navigation target.
//
// Main thread (and the race loading thread at the elements' reset).

#include <vector>

#include "hud/elements/waypoint_arrow.h"
#include "hud/mapview/map_info.h"
#include "hud/minimap/minimap.h"

namespace bm {

class RoadNet;
struct HeliTable;
struct HudCars;
struct HudElementData;
struct TrainTable;
struct LocationZoneSet;
struct WaypointRoutes;

// The career's locations the minimap marks, at the first point of their
// routes: in free driving every released, not yet done and marked one but
// the selected one; then, in every race, the selected one.
void CollectLocationTargets(const LocationZoneSet& zones, const WaypointRoutes& routes, bool freeDriving,
                            std::vector<MinimapTarget>& targets);

// The train cars whose track runs on a link of the road network the map
// shows (at the front or the rear axle), in order: the first car of a line,
// the middle ones, the last.
void CollectTrainVehicles(const TrainTable& trains, const RoadNet& net, std::vector<MinimapVehicle>& out);
// The helicopters shown, in order.
void CollectHeliVehicles(const HeliTable& helis, std::vector<MinimapVehicle>& out);

class GameMinimapSource final : public MinimapSource {
public:
    GameMinimapSource(const HudElementData* data, const HudCars& cars) : data_(data), cars_(&cars) {}
    const MinimapFrame& Read(const RenderView* view) override;

private:
    const HudElementData* data_;
    const HudCars* cars_;
    MinimapFrame frame_;
    std::vector<MinimapVehicle> vehicles_;
    std::vector<MinimapTarget> targets_;
    std::vector<MapInfoMark> objectives_;
};

// The game's waypoint arrow frame: the car the view follows, the career's
// selected location, the objectives' targets and the race's next waypoint,
// the race's arrow model, the arrows' option and the scene the race frame
// hands over.
class GameWaypointArrowSource final : public WaypointArrowSource {
public:
    GameWaypointArrowSource(const HudElementData* data, const HudCars& cars) : data_(data), cars_(&cars) {}
    const WaypointArrowFrame& Read(const RenderView* view) override;
    void SetScene(HudScene* scene) { frame_.scene = scene; }

private:
    const HudElementData* data_;
    const HudCars* cars_;
    WaypointArrowFrame frame_;
    std::vector<ArrowCandidate> candidates_;
};

}  // namespace bm
