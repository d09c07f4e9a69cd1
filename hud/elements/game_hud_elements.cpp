#include "hud/elements/game_hud_elements.h"

#include <algorithm>

#include "control/objectives.h"
#include "control/race_load.h"
#include "control/race_views.h"
#include "hud/elements/action_indicator.h"
#include "hud/elements/cluster.h"
#include "hud/elements/countdown.h"
#include "hud/infobox/info_box.h"
#include "hud/mapview/map_info.h"
#include "hud/mapview/map_info_source.h"
#include "hud/mapview/map_legends.h"
#include "hud/minimap/minimap.h"
#include "platform/config.h"
#include "race/location_records.h"
#include "race/objective_records.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "vehicles/car.h"

namespace bm {

const MirrorFrame& GameMirrorSource::Read(const RenderView* view) {
    const int32_t slot = view != nullptr ? RaceViewSlot(*view) : -1;
    frame_.raceView = std::max(slot, 0);
    frame_.freeCamera = CurrentRaceState().FreeCameraMode != 0;
    const bool asked = Switches.MirrorEnabled || CurrentRaceMenuState().Display.MirrorShown != 0;
    frame_.wanted = asked && !CurrentRaceViews().CockpitShown[frame_.raceView] && !frame_.freeCamera;
    return frame_;
}

HudElement* GameHudElements::MakeCountdown(int32_t car) {
    return new HudCountdown(&data_, car);
}

HudElement* GameHudElements::MakeCluster(float /*sizeScale*/) {
    return new HudCombi(&data_);
}

HudElement* GameHudElements::MakeActionIndicator() {
    return new HudActionIndicator();
}

const WaypointArrowFrame& GameWaypointArrowSource::Read(const RenderView* view) {
    WaypointArrowFrame& f = frame_;
    CarArray& cars = Cars();
    const int32_t slot = view != nullptr ? RaceViewSlot(*view) : -1;
    f.raceView = std::max(slot, 0);
    f.enabled = enabled;
    f.nearPlane = Config.StartProj;
    f.model = CurrentRaceLoad().Models[kModelArrow1];
    const int32_t followed =
        std::clamp(view != nullptr ? view->followedCar : cars.PlayerCar, 0, kMaxCars - 1);
    const Car& car = cars[followed];
    std::copy_n(car.Pos, 3, f.carPosition);
    f.carForward[0] = car.Rot[2];
    f.carForward[1] = car.Rot[5];
    f.carForward[2] = car.Rot[8];
    f.hasCandidate = false;
    const RoadState& roads = Roads();
    // 1. The career's selected location: the first point of its route.
    const LocationZoneSet* zones = data_ != nullptr ? data_->locations : nullptr;
    if (zones != nullptr && zones->selected >= 0 &&
        zones->selected < static_cast<int32_t>(zones->zones.size())) {
        const int32_t route = zones->zones[static_cast<size_t>(zones->selected)].route;
        if (const float* at = RouteFirstPoint(roads.waypoints, route)) {
            std::copy_n(at, 3, f.candidate);
            f.hasCandidate = true;
            return f;
        }
    }
    // 2. The objectives' waypoints and targets: waypoint objectives first,
    // the nearest among equals.
    candidates_.clear();
    for (const auto& [name, objective] : Objectives().Active) {
        if (objective == nullptr) continue;
        ArrowCandidate c;
        ObjectiveTargetPosition target;
        if (objective->GetWaypointPosition(c.position)) {
            c.waypointObjective = objective->TypeId() == kObjectiveWaypoint;
            candidates_.push_back(c);
        } else if (objective->GetTargetPosition(target) && (target.Flags & kTargetNavigation) != 0) {
            std::copy_n(target.Position, 3, c.position);
            c.waypointObjective = objective->TypeId() == kObjectiveWaypoint;
            candidates_.push_back(c);
        }
    }
    const int32_t chosen = ChooseArrowCandidate(candidates_, f.carPosition);
    if (chosen >= 0) {
        std::copy_n(candidates_[static_cast<size_t>(chosen)].position, 3, f.candidate);
        f.hasCandidate = true;
        return f;
    }
    // 3. In the waypoint races, the next waypoint of the route.
    const int32_t mode = CurrentRaceState().RaceMode;
    const int32_t next = car.NextWaypoint + 1;
    const auto count = static_cast<int32_t>(roads.waypoints.entries.size());
    if ((mode == 3 || mode == 4) && (car.Flags & (kCarOutOfRace | kCarHeldAtStart)) == 0 && next >= 0 &&
        next < count) {
        std::copy_n(roads.waypoints.entries[static_cast<size_t>(next)].position, 3, f.candidate);
        f.hasCandidate = true;
    }
    return f;
}

HudElement* GameHudElements::MakeWaypointArrow() {
    return new HudWaypointArrow(&arrow_);
}

HudElement* GameHudElements::MakeMirror() {
    return new HudMirror(&mirror_);
}

HudElement* GameHudElements::MakeInfoBox(float scale) {
    return new HudInfoBox(&data_, &infoValues_, scale);
}

HudElement* GameHudElements::MakeMinimap(float /*sizeScale*/, float zoomScale) {
    return new HudMinimap(&data_.map, &data_, &minimap_, zoomScale);
}

HudElement* GameHudElements::MakeMapInfoOverlay() {
    return new HudMapInfo(&mapInfo_);
}

HudElement* GameHudElements::MakeLegend() {
    // The map view picks a navigation target on the road network.
    return new HudButtonLegend(&data_, Roads().net.segmentCount() > 0);
}

HudElement* GameHudElements::MakeIconLegend() {
    return new HudSymbolLegend(&data_);
}

}  // namespace bm
