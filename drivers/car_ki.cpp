/*
 * Prepares what planning and driving read about a car: its road costs, its current waypoint and
 * its place on the road network. UpdateWaypointProgress and ResetRoute empty the car's paths and
 * so leave the planning to a later step. UpdateRoadNetPosition prefers the planned path and falls
 * back to tracking along the roads. ResetRoute clears the old state first and then calls it, so
 * that a newly placed car is searched for afresh.
 */
#include "drivers/car_ki.h"

#include <cmath>

#include "drivers/path_position.h"
#include "roads/car_roads.h"
#include "roads/road_position.h"
#include "roads/track_position.h"

namespace bm {
namespace {

constexpr float kLocatedReach = 1000.0f;  // game units beside the path

}  // namespace

// Starts from the defaults, so fields not set here keep them. A negative factor closes a kind of
// road, and a factor of 1 leaves it open at plain cost.
void SetCruiseRoadCosts(RoadState& roads, const CarCore& car) {
    RoadCosts profile;
    profile.SetDefaults();
    profile.MaxSpeed = 0.0f;
    profile.flags = RoadCosts::FlagCruise;
    profile.OneWay_Might = -1.0f;
    profile.OneWay_Should = -1.0f;
    profile.OneWay_MustNot = -1.0f;
    profile.Type_NotInMap = profile.Type_Freeway = profile.Type_SemiFreeway = 1.0f;
    profile.Type_FederalRoad = profile.Type_MajorStreet = profile.Type_SmallStreet = 1.0f;
    profile.Type_BypassRoad = -1.0f;
    profile.Type_BypassNoKI = -1.0f;
    AllocRoadCosts(roads, car, profile);
}

void SetKiRoadCosts(RoadState& roads, const CarCore& car) {
    RoadCosts profile;
    profile.SetDefaults();
    profile.MaxSpeed = 0.0f;
    profile.flags = RoadCosts::FlagKi;
    // Positive factors keep these directions open but dearer, up to 100 for MustNot, so such a
    // road is still usable when nothing cheaper leads to the goal.
    profile.OneWay_Might = 1.5f;
    profile.OneWay_Should = 3.0f;
    profile.OneWay_MustNot = 100.0f;
    profile.Type_NotInMap = profile.Type_Freeway = profile.Type_SemiFreeway = 1.0f;
    profile.Type_FederalRoad = profile.Type_MajorStreet = profile.Type_SmallStreet = 1.0f;
    profile.Type_BypassRoad = 1.0f;
    profile.Type_BypassNoKI = -1.0f;
    AllocRoadCosts(roads, car, profile);
}

// A clamped counter still yields a valid target. With firstPoint 20, pointCount 5 and KiWaypoint
// 7, the counter becomes 4 and the target index 24, and false is returned.
bool UpdateWaypointProgress(RoadState& roads, const CarCore& car) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return false;
    CarKi& ki = r->ki;
    const auto& routes = roads.waypoints.routes;
    if (ki.KiRoute < 0 || static_cast<size_t>(ki.KiRoute) >= routes.size()) return false;
    const WaypointRoute& route = routes[static_cast<size_t>(ki.KiRoute)];
    if (route.pointCount <= 0) return false;
    bool result = true;
    if (ki.KiWaypoint >= route.pointCount) {
        ki.KiWaypoint = route.pointCount - 1;
        result = false;
    }
    if (ki.KiWaypoint < 0) {
        ki.KiWaypoint = 0;
        result = false;
    }
    ki.KiTargetIndex = route.firstPoint + ki.KiWaypoint;
    // Also set at a waypoint in mid-route that has a stop time, because SetWaypointGoal reads this
    // flag to decide whether to slow down and stop there.
    ki.KiRouteDone = ((ki.KiWaypoint >= route.pointCount - 1 && ki.KiCruiseAfterRoute == 0) ||
                      ki.KiWaypointStopTime > 0.0f)
                         ? 1
                         : 0;
    r->nodePathCount = 0;
    r->linkPathCount = 0;
    return result;
}

void UpdateRoadNetPosition(RoadState& roads, CarParts<const CarCore, const CarMotion> car, float frameTime) {
    const CarCore& core = car;
    const CarMotion& motion = car;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    RoadPosition& position = r->roadPosition;
    if (r->ki.KiVisible == 0 && position.segment >= 0) return;
    if (roads.net.segmentCount() <= 0 || !r->routePlan.Allocated()) return;
    RoutePlan& plan = r->routePlan;
    // Without planned points the path branch below is skipped, so a car that is not
    // computer-driven goes on to tracking.
    if ((core.Flags & kCarComputerDriven) == 0) {
        r->linkPathCount = 0;
        plan.finalCount = 0;
    }
    // The position refers to the car's own link array and count instead of holding a copy, so
    // later changes to the path are seen through it.
    position.routeLinks = r->linkPath.data();
    position.routeLinkCount = &r->linkPathCount;
    if (plan.finalCount >= 2) {
        PathPosition located;
        for (int k = 0; k < 3; ++k)
            located.position[k] = motion.Pos[k];
        if (LocateOnPath(plan, located)) {
            // Segment and parameter are taken over before the offset is tested, so a car more than
            // 1000 units beside the path begins its tracking from this spot.
            position.segment = located.segment;
            position.t = located.parameter;
            if (std::fabs(located.lateralOffset) <= kLocatedReach) {
                RefineRoadPosition(roads.net, position, motion.Pos, true);
                return;
            }
        }
    }
    // The direction of motion; a car at rest keeps its last one, and a car
    // that never moved takes its heading.
    float direction[3] = {motion.Vel[0], motion.Vel[1], motion.Vel[2]};
    const float speed =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    if (speed > 0.0f && std::isfinite(speed)) {
        for (float& v : direction)
            v /= speed;
    } else {
        const float* last = position.travelDirection;
        const bool moved = last[0] != 0.0f || last[1] != 0.0f || last[2] != 0.0f;
        // A zero vector stands for keeping the last travel direction; column 2 of the rotation is
        // the car's forward axis.
        for (int k = 0; k < 3; ++k)
            direction[k] = moved ? 0.0f : motion.Rot[k * 3 + 2];
    }
    TrackRoadPosition(roads.net, position, motion.Pos, direction, frameTime);
}

float KiCarRoadLink::PlaceOnTrack(const CarCore& car, int32_t segment, const float point[3]) {
    CarRoads* r = RoadsOf(*roads_, car);
    if (r == nullptr) return 0.0f;
    // The segment is set first because the update works on from the position it is handed.
    r->trackPosition.segment = segment;
    UpdateTrackPosition(roads_->track, r->trackPosition, point[0], point[1], point[2]);
    return r->trackPosition.distance;
}

bool KiCarRoadLink::RoadPointBehind(const CarCore& car, const float point[3], float out[3]) {
    const CarRoads* r = RoadsOf(*roads_, car);
    if (r == nullptr || !roads_->track.loaded()) return false;
    // Works on a copy, so the car's own track position stays where it is. The lateral offset comes
    // from the original, which keeps the car in its old line across the road.
    TrackPosition behind = r->trackPosition;
    UpdateTrackPosition(roads_->track, behind, point[0], point[1], point[2]);
    for (int k = 0; k < 3; ++k)
        out[k] = behind.roadPoint[k] + behind.roadFrame[k * 3] * r->trackPosition.lateral;
    return true;
}

void KiCarRoadLink::ResetRoute(CarParts<const CarCore, const CarMotion> car) {
    CarRoads* r = RoadsOf(*roads_, car);
    if (r == nullptr) return;
    // The manoeuvres and waits of the driver end with the placement.
    CarKi& ki = r->ki;
    // These end even for a car without an allocated route plan, which returns a few lines below.
    ki.KiRecoveryState = 0;
    ki.KiReverse = 0;
    ki.KiSpinState = 0;
    ki.KiStopWait = 0.0f;
    ki.KiPassCar = -1;
    if (!r->routePlan.Allocated()) return;
    r->routePlan.Clear();
    r->nodePathCount = 0;
    r->linkPathCount = 0;
    RoadPosition& position = r->roadPosition;
    // Must come before the update below: an invisible car that still had a segment would return
    // there at once and keep its old place.
    position.segment = -1;
    for (float& v : position.travelDirection)
        v = 0.0f;
    UpdateRoadNetPosition(*roads_, car, 0.0f);
}

}  // namespace bm
