/*
 * Gathers the possible navigation targets of one car, lets UpdateNaviTarget choose among them, and
 * stores the outcome in the map camera. The inputs are the active waypoint route, the cars marked
 * by active objectives and the location picked on the map. The picked location lives in the map
 * state between calls and stays there until the result asks for it to be cleared.
 */
#include "control/navigation.h"

#include <algorithm>
#include <array>
#include <span>

#include "control/in_race_menu.h"
#include "control/objectives.h"
#include "drivers/ki_navigation.h"
#include "race/race_info.h"
#include "racecamera/map_camera.h"
#include "roads/road_state.h"
#include "vehicles/car_objective_state.h"
#include "vehicles/car_race_state.h"

namespace bm {

void UpdateCarNavigation(NavigationCars cars, int32_t index, bool mapPageShown, float frameTime) {
    if (index < 0 || index >= cars.Count()) return;
    const CarRaceState& race = cars[index];
    const CarObjectiveState& carObjective = cars[index];
    RoadState& roads = Roads();
    NaviTargetInputs inputs;
    inputs.FrameTime = frameTime;
    if (!roads.waypoints.entries.empty()) {
        inputs.ActiveRoute = roads.waypoints.activeRoute;
        // With free waypoints the car's own objective state names the target; otherwise it is one
        // past the race's NextWaypoint, so 4 becomes 5.
        inputs.NextWaypoint = RaceInfo.WaypointsFree != 0 ? carObjective.NaviWaypoint : race.NextWaypoint + 1;
    }
    // (The career's start locations come with the career hub.)
    // The cars the active objectives mark on the radar with the flag 4.
    std::array<int32_t, kMaxCars> marked{};
    size_t count = 0;
    for (const auto& [name, objective] : Objectives().Active) {
        ObjectiveRadarTarget target;
        // The order matters: GetRadarTarget fills the target, so its icon can be tested only
        // afterwards. Icons 4, 6 and 7 contain the bit 4, while 1 and 2 do not.
        if (!objective || objective->State != ObjectiveState::Active || !objective->GetRadarTarget(target) ||
            (target.Icon & 4) == 0)
            continue;
        // LastCar is inclusive and a negative FirstCar starts at 0. A car marked by two objectives
        // is entered twice, which is why the array's own size is checked as well.
        for (int32_t c = std::max(target.FirstCar, 0);
             c <= target.LastCar && c < kMaxCars && count < marked.size(); ++c)
            marked[count++] = c;
    }
    // The span points into the local array, so it is valid only until this function returns.
    inputs.RadarTargets = std::span<const int32_t>(marked.data(), count);
    inputs.MapPageShown = mapPageShown;
    MapCameraState& map = CurrentMapCamera();
    inputs.MapLocation.segment = map.Selected.Segment;
    inputs.MapLocation.t = map.Selected.T;
    const NaviTargetResult result = UpdateNaviTarget(roads, cars, cars[index], inputs);
    map.NavigationMode = result.NavigationMode;
    if (result.ClearMapLocation) map.Selected = SelectedMapLocation{};
}

}  // namespace bm
