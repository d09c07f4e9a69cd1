/*
 * Builds the panels' record afresh from the live race state on each call and keeps nothing between
 * calls. Race-wide figures are filled first, then the per-car arrays in one pass that also finds
 * the best lap, and last the followed car's own figures. Order matters in two places: the car
 * index is clamped before it indexes anything, and start distance and track length must be in the
 * record before the lap distance is derived from them.
 */
#include "hud/infobox/info_values.h"

#include <algorithm>

#include "camera/render_view.h"
#include "control/objectives.h"
#include "hud/core/hud_cars.h"
#include "platform/config.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "roads/road_state.h"

namespace bm {
namespace {

// An index outside the segment list, such as a negative one or any index on an empty track, gives
// 0 instead of reading past the vector.
float SegmentDistance(const TrackRoads& track, int32_t segment) {
    if (segment < 0 || segment >= static_cast<int32_t>(track.segments.size())) return 0.0f;
    return track.segments[static_cast<size_t>(segment)].distance;
}

// A goal that is not set reads as 0, whatever value its slot still holds; the record's damage
// limit takes 0 as no limit.
int32_t GoalIf(int32_t goal) {
    return RaceInfo.GoalSet[goal] != 0 ? RaceInfo.GoalValues[goal] : 0;
}

}  // namespace

InfoRaceValues GameInfoValues::Read(const RenderView* view) const {
    InfoRaceValues v;
    const RaceState& race = CurrentRaceState();
    const HudCars& cars = *cars_;
    RoadState& roads = Roads();
    v.mission = RaceInfo.Mission != 0;
    v.raceMode = race.RaceMode;
    v.splitScreen = RaceInfo.SplitScreen != 0;
    v.carDamage = Switches.DamageEnabled;
    v.rankedCars = std::max(race.NumCarsAtStart, cars.NumCars());
    v.totalLaps = RaceInfo.TotalLaps;
    v.leadPos = RaceInfo.LeadPos;
    v.hasTrack = roads.track.loaded();
    v.circuit = roads.track.closed;
    v.trackLength = roads.track.RoadLength;
    v.startDistance = SegmentDistance(roads.track, race.StartSegment);
    // A negative finish segment puts the finish at the end of the road, not at the 0 that
    // SegmentDistance would return.
    v.finishDistance =
        race.FinishSegment >= 0 ? SegmentDistance(roads.track, race.FinishSegment) : v.trackLength;
    v.numRamps = RaceInfo.NumRamps;
    v.rampsDone = RaceInfo.GoalProgress[kGoalMinRampJumps];
    v.startTime = RaceInfo.TimeAllowanceStart;
    v.timeLimit = GoalIf(kGoalRaceTimeTotal);
    v.maxDamage = GoalIf(kGoalMaxCarDamage);
    v.oppDamageLimit = GoalIf(kGoalMaxOppDamage);
    v.propDamageLimit = RaceInfo.DamageCausedLimit;
    v.propDamageTotal = RaceInfo.GoalProgress[kGoalMaxDamageCaused];
    // A running Waypoint objective counts its own route from its first
    // point on (the route is already cut to its count).
    const ObjectiveBook& book = Objectives();
    v.shotEvent = book.ShotEvent;
    for (const auto& [name, objective] : book.Active) {
        if (objective->TypeId() == kObjectiveWaypoint && objective->State == ObjectiveState::Active)
            v.waypointObjectiveMode = 1;
    }
    v.firstCountedWaypoint = book.HudWaypoint;
    v.routeWaypoints = static_cast<int32_t>(roads.waypoints.entries.size());

    const int32_t followed = view != nullptr ? view->followedCar : cars.PlayerCar();
    // The clamp keeps the index valid for the arrays below; a view that follows no car, say -1,
    // therefore reads car 0.
    v.car = std::clamp(followed, 0, kMaxCars - 1);
    for (int32_t i = 0; i < kMaxCars; ++i) {
        const auto c = cars[i];
        const CarScriptFields& script = c;
        const CarObjectiveState& objective = c;
        const CarRaceState& raceState = c;
        v.damageOf[i] = script.Damage;
        v.explosions[i] = objective.BombCount;
        v.shots[i] = objective.HitsTaken;
        const Vec3 p = CarBodyPosition(c);
        v.positions[i][0] = p.x;
        v.positions[i][1] = p.y;
        v.positions[i][2] = p.z;
        // A time of 0 means no lap yet, on both sides of the comparison: times of 0, 62.5 and 60.0
        // leave 60.0. Slots past the current car count do not compete.
        if (i < cars.NumCars() && raceState.BestLapTime > 0.0f &&
            (v.bestLapTime == 0.0f || raceState.BestLapTime < v.bestLapTime))
            v.bestLapTime = raceState.BestLapTime;
    }
    const auto car = cars[v.car];
    const CarScriptFields& script = car;
    const CarRaceState& raceState = car;
    const CarContactState& contacts = car;
    const CarStatistics& statistics = car;
    v.position = script.Position;
    v.lap = script.Lap;
    v.lastLapTime = raceState.LastLapTime;
    v.lapClock = raceState.LapClock;
    v.raceClock = raceState.RaceTime;
    v.timeLeft = raceState.TimeAllowance;
    v.damage = script.Damage;
    v.damageCaused = statistics.DamageCaused;
    v.waypointIndex = raceState.NextWaypoint;
    v.explosionEvent = book.ExplosionEvent[v.car];
    for (int32_t i = 0; i < kMaxCars; ++i)
        v.collisionsWith[i] = contacts.OpponentHits[i];
    if (const CarRoads* r = RoadsOf(roads, car)) {
        v.trackDistance = r->trackPosition.distance;
        v.lapDistance = r->trackPosition.distance - v.startDistance;
        // A car past the track's zero point but short of the start line gets a full length added:
        // with length 1000 and start 900, distance 50 gives -850, then 150.
        if (v.lapDistance < 0.0f) v.lapDistance += v.trackLength;
    }
    return v;
}

}  // namespace bm
