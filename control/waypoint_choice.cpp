/*
 * Compares car positions with zones, waypoints and trigger boxes and turns a hit into script calls
 * and state changes. The zone test relies on the start routine having marked the zone the player
 * stands in as open, since that flag is what keeps a zone from firing again. The finish test and
 * the choice of the next waypoint both count from the car's NextWaypoint and share the road
 * state's waypoint list, which the choice reorders in place. The zone test and the finish test
 * both write SlowDownHint, so for the player's car the later call decides it.
 */
#include "control/waypoint_choice.h"

#include <algorithm>
#include <cmath>

#include "control/car_flags.h"
#include "control/checkpoints.h"
#include "platform/vec3.h"
#include "race/location_records.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/replay_state.h"
#include "roads/road_state.h"
#include "vehicles/car.h"
#include "vehicles/deformation_history.h"

namespace bm {
namespace {

// Stops at zero, so a long step cannot make the fade negative; a fade of 1 is gone after a total
// dt of 1.
void Fall(float& fade, float dt) {
    fade = std::max(fade - dt, 0.0f);
}

}  // namespace

int32_t CountCollectedItems(const int32_t (&collected)[12]) {
    int32_t groups[3] = {};
    for (int32_t i = 0; i < 12; ++i)
        groups[i / 4] += collected[i];
    return groups[0] + groups[1] + groups[2];
}

void OpenStartLocationZones(LocationZoneSet& set, bool locationsMode) {
    // Comes before the mode test, so an earlier selection is dropped outside locations mode too.
    set.selected = -1;
    if (!locationsMode) return;
    for (LocationZone& zone : set.zones) {
        const bool current = zone.id == set.currentLocation;
        // An open zone counts as already fired in UpdateLocationZones, which rearms it only once
        // the player is at least kZoneReach away.
        zone.open = current ? 1 : 0;
        zone.fade = current ? 0.0f : 1.0f;
    }
}

void UpdateLocationZones(LocationZoneSet& set, float dt, MissionScript* script) {
    if (RaceInfo.LocationsMode == 0 || set.zones.empty()) return;
    CarArray& cars = Cars();
    if (cars.PlayerCar < 0 || cars.PlayerCar >= kMaxCars) return;
    Car& player = cars[cars.PlayerCar];
    player.SlowDownHint = 0;
    // The factor 10 turns body coordinates into game units: x = 12.5 becomes 125, comparable with
    // the route points and kZoneReach.
    const float at[3] = {player.Body.position.x * 10.0f, player.Body.position.y * 10.0f,
                         player.Body.position.z * 10.0f};
    const WaypointRoutes& routes = Roads().waypoints;
    for (size_t i = 0; i < set.zones.size(); ++i) {
        LocationZone& zone = set.zones[i];
        // 1.
        const bool validRoute = zone.route >= 0 && zone.route < static_cast<int32_t>(routes.routes.size());
        const WaypointRoute* route = validRoute ? &routes.routes[static_cast<size_t>(zone.route)] : nullptr;
        if (route == nullptr || route->pointCount <= 0 || route->firstPoint < 0 ||
            route->firstPoint >= static_cast<int32_t>(routes.points.size())) {
            // A zone without a usable first route point has no place to test; it is hidden and its
            // open flag stays as it was.
            zone.fade = 0.0f;
            continue;
        }
        // 2.
        const bool active = set.selected >= 0 ? static_cast<int32_t>(i) == set.selected
                                              : zone.wanted != 0 && zone.collected == 0;
        if (!active) {
            zone.open = 0;
            Fall(zone.fade, dt);
            continue;
        }
        // 3.
        const float* position = routes.points[static_cast<size_t>(route->firstPoint)].position;
        const float d = Distance(position, at);
        // Leaving the reach closes the zone, and this is what lets it fire again on the next
        // visit.
        if (d >= kZoneReach) {
            zone.open = 0;
            zone.fade = std::min(zone.fade + dt, 1.0f);
        } else if (zone.open != 0) {
            // A change point fires in passing; the other kinds wait until Speed is at most 1 and
            // until then only set the hint below.
            Fall(zone.fade, dt);
        } else if (player.Speed <= 1.0f || zone.kind == kZoneChangePoint) {
            zone.open = 1;
            const int32_t slot = player.Slot;
            if (zone.kind == kZoneLocation) {
                const ScriptArg args[] = {ScriptArg::CarIndex(slot), ScriptArg::Int(zone.id)};
                if (script != nullptr) script->Call("OnLocation", args);
                player.Repair(ReplayMomentOf(CurrentReplayState()));
            } else if (zone.kind == kZoneChangePoint) {
                const ScriptArg args[] = {ScriptArg::CarIndex(slot), ScriptArg::Int(zone.id)};
                if (script != nullptr) script->Call("OnChangePoint", args);
                set.pendingLocation = zone.changeValue;
            } else if (zone.kind == kZoneCollectable) {
                int32_t count = 0;
                if (set.collected != nullptr) {
                    // Items count from 1, the array from 0. The flag is set before counting, so
                    // the number passed to the script includes this item.
                    if (zone.item >= 1 && zone.item <= kCollectableCount) (*set.collected)[zone.item - 1] = 1;
                    count = CountCollectedItems(*set.collected);
                }
                // With no zone selected, this makes the zone inactive from the next step on.
                zone.collected = 1;
                const ScriptArg args[] = {ScriptArg::CarIndex(slot), ScriptArg::Int(zone.item),
                                          ScriptArg::Int(count)};
                if (script != nullptr) script->Call("OnCollectable", args);
            }
            PlayWaypointSignal(at, 30.0f);
        } else {
            player.SlowDownHint = 1;
        }
    }
}

bool ReachedFinishWaypoint(Car& car, MissionScript* script) {
    car.SlowDownHint = 0;
    if (RaceInfo.NoFlyingFinish == 0) return false;
    std::vector<WaypointEntry>& points = Roads().waypoints.entries;
    const auto count = static_cast<int32_t>(points.size());
    // Held to the last entry. An empty list gives a target of -1 at most, which the next line
    // turns away.
    const int32_t target = std::min(car.NextWaypoint + 1, count - 1);
    if (target < 0) return false;
    WaypointEntry& w = points[static_cast<size_t>(target)];
    if (DistanceSquared(w.position, car.Pos) >= kZoneReach * kZoneReach) return false;
    if (car.Speed > 1.0f) {
        car.SlowDownHint = 1;
        return false;
    }
    // Nonzero means still open here. Clearing it keeps the first arrival's clock, but the script
    // call below does not depend on it and repeats for as long as the function is called with the
    // car standing here.
    if (w.reached != 0 && !race_cars::Computer(car)) {
        w.reached = 0;
        w.value1 = CurrentReplayState().RaceClock;
    }
    // Computer cars too: their waypoint stays open, but they finish.
    if (script != nullptr) {
        const ScriptArg args[] = {ScriptArg::CarIndex(car.Slot), ScriptArg::Int(target)};
        script->Call("OnWaypointDone", args);
    }
    return true;
}

void ChooseNextWaypoint(WaypointChoiceCar car) {
    const CarMotion& motion = car;
    const CarRaceState& race = car;
    CarObjectiveState& objectives = car;
    std::vector<WaypointEntry>& points = Roads().waypoints.entries;
    const auto count = static_cast<int32_t>(points.size());
    const int32_t n = race.NextWaypoint + 1;
    objectives.NaviWaypoint = n;
    // With 6 waypoints and n = 2, entries 2, 3 and 4 compete. From n = 4 on there is nothing left
    // to choose, as entry 5 is the last.
    if (n < 0 || n >= count - 2) return;
    // The last waypoint is never chosen early.
    int32_t nearest = n;
    float best = DistanceSquared(points[static_cast<size_t>(n)].position, motion.Pos);
    for (int32_t i = n + 1; i <= count - 2; ++i) {
        const float d = DistanceSquared(points[static_cast<size_t>(i)].position, motion.Pos);
        // Strictly nearer, so at equal distances the entry already in place stays and the list is
        // not reordered.
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    // Whole entries trade places in the shared list, so indices taken from it before this call may
    // now name another waypoint.
    if (nearest != n) std::swap(points[static_cast<size_t>(n)], points[static_cast<size_t>(nearest)]);
}

void TestCarTriggers(Car& car, CarTriggers& triggers) {
    const uint32_t category = race_cars::Computer(car) ? kTriggerComputerCars : kTriggerPlayerCars;
    // The clamp keeps the loop below within the car's slots whatever count comes back.
    car.InsideTriggerCount =
        std::clamp(triggers.TestTriggers(car.PrevPos, car.Pos, category, car.InsideTriggers,
                                         car.InsideTriggerCount, kCarTriggerSlots),
                   0, kCarTriggerSlots);
    if (car.InsideTriggerCount <= 0) return;
    float direction[3] = {car.Pos[0] - car.PrevPos[0], car.Pos[1] - car.PrevPos[1],
                          car.Pos[2] - car.PrevPos[2]};
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // A car that hardly moved keeps its tiny raw vector instead of being divided by a length near
    // zero.
    if (length > 0.000001f)
        for (float& c : direction)
            c /= length;
    for (int32_t i = 0; i < car.InsideTriggerCount; ++i)
        triggers.CallTriggerCallback(car.InsideTriggers[i].Trigger, car.InsideTriggers[i].Event, "Cars",
                                     car.Slot, direction);
}

}  // namespace bm
