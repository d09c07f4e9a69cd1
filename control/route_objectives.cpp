/*
 * Runs two kinds of mission objective over the one active waypoint route. The waypoint objective
 * leads the player through the points in order, with an optional stop at each; the flipper
 * objective keeps a single target in entry 0 and counts hits. Both take the route in their
 * constructor, are driven by Update each frame and give the route back in their destructor. The
 * route entries are shared, so each objective remembers the activation number it was given and
 * treats the points as gone once that number has moved on. Progress goes out through the player's
 * car, the objective book and calls into the mission script.
 */
#include "control/route_objectives.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "control/checkpoints.h"
#include "control/race_load.h"
#include "platform/random.h"
#include "platform/vec3.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "roads/road_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

std::vector<WaypointEntry>& RoutePoints() {
    return Roads().waypoints.entries;
}

// A player index outside 0 to kMaxCars - 1 means there is no player car, so callers must test for
// null.
Car* PlayerOrNull() {
    CarArray& cars = Cars();
    return cars.PlayerCar >= 0 && cars.PlayerCar < kMaxCars ? &cars[cars.PlayerCar] : nullptr;
}

// A negative model index becomes 0xFFFF, since the entry's marker field is unsigned.
uint16_t MarkerOf(RaceModel model) {
    const int32_t m = CurrentRaceLoad().Models[model];
    return m >= 0 ? static_cast<uint16_t>(m) : uint16_t{0xFFFF};
}

void Show(WaypointEntry& w, bool open) {
    w.reached = open ? 1 : 0;
    w.value0 = open ? 1.0f : 0.0f;
}

// Starts a route objective: the route (counting from 1) becomes the active
// one. Result: its generation.
int32_t TakeRoute(int32_t route) {
    ObjectiveBook& book = Objectives();
    book.RouteObjectives += 1;
    RaceInfo.WaypointObj = 5;
    WaypointRoutes& routes = Roads().waypoints;
    // Routes count from 1 for callers but from 0 in the table. When activation fails the old
    // entries are cleared, so the objective sees no points instead of another route's.
    if (!ActivateWaypointRoute(routes, route - 1, true)) routes.entries.clear();
    return routes.activations;
}

// Ends a route objective: its route is freed unless a newer one replaced it.
void GiveRouteBack(int32_t generation) {
    ObjectiveBook& book = Objectives();
    WaypointRoutes& routes = Roads().waypoints;
    // Only the holder of the current activation may free the entries; an older objective destroyed
    // late must not empty its successor's route. Moving the number on afterwards makes the freed
    // generation stale as well.
    if (routes.activations == generation) {
        FreeWaypointEntries(routes);
        routes.activations += 1;
        book.HudWaypoint = 1;
    }
    book.RouteObjectives = std::max(book.RouteObjectives - 1, 0);
}

// Does nothing without a script or a player car. The script receives the car's slot and then the
// number, which is a point index for waypoints but a hit count for the flipper.
void CallWithPoint(const char* name, int32_t point) {
    MissionScript* script = Objectives().Links.Script;
    const Car* player = PlayerOrNull();
    if (script == nullptr || player == nullptr) return;
    const ScriptArg args[] = {ScriptArg::CarIndex(player->Slot), ScriptArg::Int(point)};
    script->Call(name, args);
}

// The player inside the capture cylinder of a point.
bool InsidePoint(const Car& player, const WaypointEntry& w, float radius, float heightWindow) {
    // The window is lopsided: the player may be less than 5 units below the point, but up to
    // heightWindow above it. The radius is measured by GroundDistance, so height counts only here.
    const float height = player.Pos[1] - w.position[1];
    return GroundDistance(w.position, player.Pos) < radius && height > -5.0f && height < heightWindow;
}

void RouteSound(const WaypointEntry& w) {
    PlayWaypointSignal(w.position, 60.0f);
}

}  // namespace

// ---- Waypoint

WaypointObjective::WaypointObjective(int32_t callback, int32_t route, float stopTime, int32_t first,
                                     int32_t count)
    : Objective(callback), Route(route), StopTime(stopTime), Timer(stopTime) {
    // 1.
    Generation = TakeRoute(route);
    std::vector<WaypointEntry>& points = RoutePoints();
    // 2.
    if (count != 0 && count <= static_cast<int32_t>(points.size())) points.resize(static_cast<size_t>(count));
    const int32_t n = PointCount();
    // 3.
    SetMarkers();
    if (n == 0) return;
    // 4.
    Show(points[0], true);
    // 5.
    const Car* player = PlayerOrNull();
    // A player already within 10 units of the first point starts at the second, but only if the
    // caller asked for no other start and a second point exists.
    if (n >= 2 && player != nullptr && first == 0) {
        if (Distance(points[0].position, player->Pos) <= 10.0f) first = 1;
    }
    // 6.
    first = std::clamp(first, 0, n - 1);
    // Keeps the start on the route: with 5 points, a request for 9 starts at point 4.
    if (first != 0) {
        Show(points[0], false);
        Show(points[static_cast<size_t>(first)], true);
    }
    // 7.
    if (Car* p = PlayerOrNull()) p->NextWaypoint = first - 1;
    Index = first;
    Objectives().HudWaypoint = first;
}

WaypointObjective::~WaypointObjective() {
    GiveRouteBack(Generation);
}

int32_t WaypointObjective::PointCount() const {
    // Another route objective may have taken the active route since.
    if (Roads().waypoints.activations != Generation) return 0;
    return static_cast<int32_t>(RoutePoints().size());
}

void WaypointObjective::SetMarkers() {
    std::vector<WaypointEntry>& points = RoutePoints();
    const uint16_t normal = MarkerOf(kModelWaypoint);
    const uint16_t stop = MarkerOf(kModelWaypointStop);
    // The final point gets the stop marker even without a stop time, matching Update, which
    // demands a halt there.
    for (size_t i = 0; i < points.size(); ++i)
        points[i].markerModel = StopTime > 0.0f || i + 1 == points.size() ? stop : normal;
}

// Completes point i and opens the next. With 4 points, reaching 2 opens 3 and restarts the timer;
// reaching 3 succeeds and leaves Index at 4, which Update and GetWaypointPosition treat as past
// the end.
void WaypointObjective::Reach(int32_t i) {
    std::vector<WaypointEntry>& points = RoutePoints();
    const int32_t last = PointCount() - 1;
    RouteSound(points[static_cast<size_t>(i)]);
    CallWithPoint("OnWaypointDone", i);
    Show(points[static_cast<size_t>(i)], false);
    Index = i + 1;
    if (i < last) {
        Show(points[static_cast<size_t>(Index)], true);
        Timer = StopTime;
    } else {
        Succeed();
    }
    if (Car* p = PlayerOrNull()) p->NextWaypoint = Index - 1;
    Entered = false;
    ResultCode = 0;
}

void WaypointObjective::Update(float frameTime) {
    Car* player = PlayerOrNull();
    if (player == nullptr) return;
    // Cleared before the active check, so a finished objective does not leave the hint standing on
    // the car.
    player->SlowDownHint = 0;
    if (!IsActive()) return;
    const int32_t n = PointCount();
    // Past the last point (the script set it done): wait for the script.
    if (Index < 0 || Index >= n) return;
    const WaypointEntry& w = RoutePoints()[static_cast<size_t>(Index)];
    // 1.
    ResultCode = 0;
    // A point that needs a halt uses the tighter cylinder, 72 wide and 50 high, against 160 and
    // 100 for one that is merely driven through.
    const bool stopMode = StopTime > 0.0f || Index == n - 1;
    const bool inside = InsidePoint(*player, w, stopMode ? 72.0f : 160.0f, stopMode ? 50.0f : 100.0f);
    if (inside) ResultCode = 1;
    // 2.
    if (inside && !stopMode) {
        Reach(Index);
        return;
    }
    // 3.
    if (inside) {
        if (player->Speed <= 1.0f) {
            if (StopTime > 0.0f) {
                // The timer runs only while the player is inside at a speed of 1 or less.
                // OnWaypointEnter is sent once per stay, guarded by Entered.
                Timer -= frameTime;
                if (!Entered) {
                    CallWithPoint("OnWaypointEnter", Index);
                    Entered = true;
                }
                if (Timer > 0.0f) return;
            }
            Reach(Index);
            return;
        }
        player->SlowDownHint = 1;
    }
    // 3. (too fast) and 4.
    if (Entered) {
        CallWithPoint("OnWaypointLeave", Index);
        Entered = false;
    }
    // Reached when the player is outside or too fast, so the stop must be unbroken: after 2 of 3
    // seconds, rolling off restores the full 3.
    Timer = StopTime;
}

// False means a missing or out-of-range value. An unknown key, or an objective no longer active,
// returns true and changes nothing.
bool WaypointObjective::SetValue(std::string_view key, std::optional<double> value) {
    const bool last = key == "SetLastWaypointDone";
    const bool stop = key == "SetStopTime";
    if ((!last && !stop) || !IsActive()) return true;
    const int32_t n = PointCount();
    if (!value) return false;
    if (last) {
        // With no points left the upper bound is -1, so every value from 0 up is refused.
        if (*value < 0.0 || *value > static_cast<double>(n - 1)) return false;
        const auto done = static_cast<int32_t>(*value);
        Car* player = PlayerOrNull();
        std::vector<WaypointEntry>& points = RoutePoints();
        if (player != nullptr) {
            const int32_t previous = player->NextWaypoint + 1;
            if (previous >= 0 && previous < n - 1) Show(points[static_cast<size_t>(previous)], false);
            player->NextWaypoint = done;
        }
        if (done < n - 1) Show(points[static_cast<size_t>(done + 1)], true);
        // Marking the last point done moves Index past the end without calling Succeed: with 4
        // points, a value of 3 gives Index 4 and opens nothing.
        Index = done + 1;
        return true;
    }
    if (*value < 0.0) return false;
    StopTime = static_cast<float>(*value);
    Timer = StopTime;
    // The stop time decides which marker the points carry, so they are set again.
    SetMarkers();
    return true;
}

// The bar shows only while the player stands in the point with time still to wait. With a stop
// time of 3 and a timer of 1, it reads 2 of 3.
bool WaypointObjective::GetHudBar(ObjectiveHudBar& bar) const {
    const Car* player = PlayerOrNull();
    if (!IsActive() || !(StopTime > 0.0f) || !(Timer > 0.0f) || ResultCode != 1 || player == nullptr ||
        player->SlowDownHint != 0)
        return false;
    bar = {StopTime - Timer, StopTime, kTextStopBar};
    return true;
}

// There is no position to point at while the player is inside the point, since ResultCode is 1
// then.
bool WaypointObjective::GetWaypointPosition(float (&position)[3]) const {
    if (!IsActive() || ResultCode != 0 || Index < 0 || Index >= PointCount()) return false;
    std::copy_n(RoutePoints()[static_cast<size_t>(Index)].position, 3, position);
    return true;
}

// ---- Flipper

FlipperObjective::FlipperObjective(int32_t callback, int32_t route) : Objective(callback), Route(route) {
    // 1.
    ObjectiveBook& book = Objectives();
    book.BestFlipperScore = book.Links.OptionsBestFlipperScore;
    Generation = TakeRoute(route);
    // 2.
    const uint16_t normal = MarkerOf(kModelWaypoint);
    for (WaypointEntry& w : RoutePoints()) {
        w.markerModel = normal;
        w.secondMarkerModel = 0;
    }
    // 3.
    PickTarget();
    if (!RoutePoints().empty()) Show(RoutePoints()[0], true);
    // 4.
    if (Car* p = PlayerOrNull()) p->NextWaypoint = 0;
    book.HudWaypoint = 0;
}

FlipperObjective::~FlipperObjective() {
    GiveRouteBack(Generation);
    Objectives().BestFlipperScore = 0;
}

// Chooses the next target and swaps it into entry 0, so the route's order changes as play goes on.
// A route with a single point keeps that point as its target.
void FlipperObjective::PickTarget() {
    if (Roads().waypoints.activations != Generation) return;
    std::vector<WaypointEntry>& points = RoutePoints();
    const auto n = static_cast<int32_t>(points.size());
    if (n < 2) return;
    const uint32_t r = SimpleRandom();
    int32_t j = 0;
    if (n <= 3) {
        // With 2 or 3 points, any point but the current target may come up; entry 0 is excluded by
        // starting at 1.
        j = 1 + static_cast<int32_t>(r % static_cast<uint32_t>(n - 1));
    } else {
        std::vector<int32_t> order(static_cast<size_t>(n - 1));
        std::iota(order.begin(), order.end(), 1);
        const float* origin = points[0].position;
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return GroundDistance(points[static_cast<size_t>(a)].position, origin) <
                   GroundDistance(points[static_cast<size_t>(b)].position, origin);
        });
        // Picks from the middle third by distance from the current target, avoiding both the
        // nearest and the farthest points. With 10 points, third is 3 and place is 3 to 5 among
        // the 9 sorted candidates. At least 4 points get here, so the modulo is never by zero.
        const int32_t third = n / 3;
        const int32_t place = third + static_cast<int32_t>(r % static_cast<uint32_t>(third));
        j = order[static_cast<size_t>(std::min(place, n - 2))];
    }
    std::swap(points[0], points[static_cast<size_t>(j)]);
    points[0].reached = 1;
    points[static_cast<size_t>(j)].reached = 0;
}

void FlipperObjective::Update(float) {
    Car* player = PlayerOrNull();
    if (player == nullptr) return;
    player->SlowDownHint = 0;
    if (!IsActive()) return;
    ResultCode = 0;
    if (Roads().waypoints.activations != Generation || RoutePoints().empty()) return;
    const WaypointEntry& target = RoutePoints()[0];
    if (!InsidePoint(*player, target, 72.0f, 100.0f)) return;
    // The sound must come before PickTarget, because target refers to entry 0, which the swap
    // overwrites.
    RouteSound(target);
    Hits += 1;
    CallWithPoint("OnWaypointDone", Hits);
    player->NextWaypoint = Hits;
    PickTarget();
}

bool FlipperObjective::IsReached() const {
    if (State == ObjectiveState::Success) return true;
    if (State == ObjectiveState::Failed) return false;
    // The best score must be beaten, not equalled: against 7, the eighth hit counts. A state
    // already set to success or failed takes precedence over the score.
    return Hits > Objectives().BestFlipperScore;
}

ObjectiveDisplayInfo FlipperObjective::FillHudInfo() const {
    ObjectiveDisplayInfo info = Objective::FillHudInfo();
    info.Target = Objectives().BestFlipperScore;
    info.Current = Hits;
    info.Style = kDisplayCounter;
    return info;
}

bool FlipperObjective::GetWaypointPosition(float (&position)[3]) const {
    if (!IsActive() || ResultCode != 0 || Roads().waypoints.activations != Generation ||
        RoutePoints().empty())
        return false;
    std::copy_n(RoutePoints()[0].position, 3, position);
    return true;
}

}  // namespace bm
