/*
 * Chooses a goal for the car, plans the way to it and copies the resulting link path to
 * roads.navi. UpdateNaviTarget borrows the car's CarKi for this: it saves a copy, sets a module
 * and a target in it as if the computer drove the car, and hands over to PlanModuleRoute, which
 * turns them into a KiGoal for PlanKiRoute. The path comes back through the car's CarRoads record,
 * so it has to be copied out after planning, and the borrowed driver fields are put back last.
 */
#include "drivers/ki_navigation.h"

#include <algorithm>
#include <limits>

#include "drivers/car_ki.h"
#include "drivers/ki_cruise.h"
#include "drivers/ki_driver.h"
#include "platform/vec3.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_motion.h"

namespace bm {
namespace {

// Guards the reads of the waypoint list by KiTargetIndex, which can hold a car's slot or a
// negative number, depending on the module that last set it.
bool NaviWaypointValid(const RoadState& roads, int32_t index) {
    const std::vector<Waypoint>& points = roads.waypoints.points;
    return index >= 0 && static_cast<size_t>(index) < points.size() &&
           points[static_cast<size_t>(index)].segment < roads.net.segmentCount();
}

// The navigation's waypoint route: the route, its next waypoint, the
// progress from them.
void FollowRoute(RoadState& roads, const CarCore& car, CarKi& ki, int32_t route, int32_t waypoint) {
    // The route and waypoint have to be in place before UpdateWaypointProgress works from them.
    // The module is set last, so that call still runs with the kKiModuleNone that UpdateNaviTarget
    // has set.
    ki.KiRoute = route;
    ki.KiWaypoint = waypoint;
    ki.KiCruiseAfterRoute = 0;
    ki.KiWaypointStopTime = 0.0f;
    UpdateWaypointProgress(roads, car);
    ki.KiModule = kKiModuleWaypoint;
}

}  // namespace

void PlanModuleRoute(RoadState& roads, const NaviCars& cars, NaviCar car, const NaviMapLocation& location,
                     float frameTime) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    KiGoal goal;
    goal.carSegment = r->roadPosition.segment;
    goal.carParameter = r->roadPosition.t;
    const int32_t count = cars.Count();
    switch (ki.KiModule) {
        case kKiModuleNone:
        case kKiModuleCruising:
            return;
        case kKiModuleHunt: {
            const int32_t t = ki.KiTargetIndex;
            if (t < 0 || t >= count) return;
            goal.goalSegment = roads.cars[static_cast<size_t>(t)].roadPosition.segment;
            goal.goalParameter = roads.cars[static_cast<size_t>(t)].roadPosition.t;
            goal.plan = 1;
            goal.continuePastGoal = 1;
            break;
        }
        case kKiModuleWaypoint: {
            if (!NaviWaypointValid(roads, ki.KiTargetIndex) || ki.KiWaypointWait > 0.0f) return;
            const int32_t segment = roads.waypoints.points[static_cast<size_t>(ki.KiTargetIndex)].segment;
            // A path kept from earlier counts only while its last link lies on the waypoint's
            // segment. Otherwise both paths are emptied before SetWaypointGoal fills the goal.
            if (r->linkPathCount > 0) {
                const int32_t last = r->linkPath[static_cast<size_t>(r->linkPathCount - 1)];
                if (last < 0 || last >= roads.net.linkCount() ||
                    roads.net.links()[static_cast<size_t>(last)].segment != segment) {
                    r->linkPathCount = 0;
                    r->nodePathCount = 0;
                }
            }
            SetWaypointGoal(roads, car, goal, frameTime);
            break;
        }
        case kKiModuleNavigation:
            goal.goalSegment = location.segment;
            goal.goalParameter = location.t;
            goal.plan = 1;
            goal.continuePastGoal = 1;
            break;
        default:
            StopKiCar(car, ki, 1.0f);
            return;
    }
    // Without a valid goal segment, such as the -1 of an unpicked map location, the function ends
    // before PlanKiRoute, so the car's present paths stay untouched.
    if (goal.goalSegment < 0 || goal.goalSegment >= roads.net.segmentCount()) return;
    PlanKiRoute(roads, car, goal);
}

NaviTargetResult UpdateNaviTarget(RoadState& roads, const NaviCars& cars, NaviCar car,
                                  const NaviTargetInputs& inputs) {
    const CarCore& core = car;
    const CarMotion& motion = car;
    NaviTargetResult result;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return result;
    CarKi& ki = r->ki;
    // The whole record is copied, but only the fields listed at step 7 are put back; a further
    // field that must survive the planning has to be added there. No return may come between here
    // and that step.
    const CarKi saved = ki;
    ki.KiModuleActive = 0;
    r->linkPathCount = 0;
    r->nodePathCount = 0;
    ki.KiModule = kKiModuleNone;

    // 1. and 2. A waypoint route.
    const int32_t routes = static_cast<int32_t>(roads.waypoints.routes.size());
    if (inputs.ActiveRoute >= 0 && inputs.ActiveRoute < routes) {
        FollowRoute(roads, car, ki, inputs.ActiveRoute, std::max(inputs.NextWaypoint, 0));
    } else if (inputs.StartLocationRoute >= 0 && inputs.StartLocationRoute < routes) {
        FollowRoute(roads, car, ki, inputs.StartLocationRoute, 0);
    } else {
        // 3. The nearest car an objective marks.
        const int32_t count = cars.Count();
        // The first valid car beats infinity, and the strict comparison keeps the earlier of two
        // equally near cars. Squared distances give the same order without a root. If no entry is
        // valid, the module stays kKiModuleNone.
        float nearest = std::numeric_limits<float>::infinity();
        for (int32_t i : inputs.RadarTargets) {
            if (i < 0 || i >= count || i == core.Slot) continue;
            const float d = LengthSquared(LoadVec3(cars[i].Pos) - LoadVec3(motion.Pos));
            if (d < nearest) {
                nearest = d;
                ki.KiTargetIndex = i;
                ki.KiModule = kKiModuleHunt;
            }
        }
    }

    // 4. The map page.
    if (ki.KiModule == kKiModuleNone && inputs.MapPageShown) {
        // The mode is on even before a location is picked; the module then stays kKiModuleNone and
        // nothing is planned.
        result.NavigationMode = true;
        if (inputs.MapLocation.segment >= 0) ki.KiModule = kKiModuleNavigation;
    } else {
        result.NavigationMode = false;
        result.ClearMapLocation = true;
    }
    NaviDisplayPath& navi = roads.navi;
    if (ki.KiModule != kKiModuleNavigation)
        navi.displayTimer = std::max(navi.displayTimer - inputs.FrameTime, 0.0f);

    // 5.
    float goalParameter = 0.0f;
    // The module may still be kKiModuleNone here. The paths were emptied above, so skipping the
    // planning publishes an empty route with goal parameter 0.
    if (ki.KiModule != kKiModuleNone && r->routePlan.Allocated()) {
        PlanModuleRoute(roads, cars, car, inputs.MapLocation, inputs.FrameTime);
        if (ki.KiModule == kKiModuleHunt) {
            goalParameter = roads.cars[static_cast<size_t>(ki.KiTargetIndex)].roadPosition.t;
        } else if (ki.KiModule == kKiModuleWaypoint && NaviWaypointValid(roads, ki.KiTargetIndex)) {
            goalParameter = roads.waypoints.points[static_cast<size_t>(ki.KiTargetIndex)].t;
        } else if (ki.KiModule == kKiModuleNavigation) {
            goalParameter = inputs.MapLocation.t;
        }
    }

    // 6.
    navi.count = std::clamp<int32_t>(r->linkPathCount, 0, kCarPathEntries);
    // The clamped count keeps the copy inside both arrays. Entries of navi.links beyond the count
    // keep old values, so readers must go by navi.count.
    std::copy(r->linkPath.begin(), r->linkPath.begin() + navi.count, navi.links.begin());
    navi.carParameter = r->roadPosition.t;
    navi.goalParameter = goalParameter;

    // 7.
    ki.KiModuleActive = saved.KiModuleActive;
    ki.KiRoute = saved.KiRoute;
    ki.KiWaypoint = saved.KiWaypoint;
    ki.KiWaypointStopTime = saved.KiWaypointStopTime;
    ki.KiCruiseAfterRoute = saved.KiCruiseAfterRoute;
    ki.KiModule = saved.KiModule;
    ki.KiTargetIndex = saved.KiTargetIndex;
    ki.KiRouteDone = saved.KiRouteDone;
    return result;
}

}  // namespace bm
