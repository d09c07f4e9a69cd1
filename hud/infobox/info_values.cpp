#include "hud/infobox/info_values.h"

#include <algorithm>

#include "camera/render_view.h"
#include "control/objectives.h"
#include "platform/config.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

float SegmentDistance(const TrackRoads& track, int32_t segment) {
    if (segment < 0 || segment >= static_cast<int32_t>(track.segments.size())) return 0.0f;
    return track.segments[static_cast<size_t>(segment)].distance;
}

int32_t GoalIf(int32_t goal) {
    return RaceInfo.GoalSet[goal] != 0 ? RaceInfo.GoalValues[goal] : 0;
}

}  // namespace

InfoRaceValues GameInfoValues::Read(const RenderView* view) const {
    InfoRaceValues v;
    const RaceState& race = CurrentRaceState();
    CarArray& cars = Cars();
    RoadState& roads = Roads();
    v.mission = RaceInfo.Mission != 0;
    v.raceMode = race.RaceMode;
    v.splitScreen = RaceInfo.SplitScreen != 0;
    v.carDamage = Switches.DamageEnabled;
    v.rankedCars = std::max(race.NumCarsAtStart, cars.NumCars);
    v.totalLaps = RaceInfo.TotalLaps;
    v.leadPos = RaceInfo.LeadPos;
    v.hasTrack = roads.track.loaded();
    v.circuit = roads.track.closed;
    v.trackLength = roads.track.RoadLength;
    v.startDistance = SegmentDistance(roads.track, race.StartSegment);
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

    const int32_t followed = view != nullptr ? view->followedCar : cars.PlayerCar;
    v.car = std::clamp(followed, 0, kMaxCars - 1);
    for (int32_t i = 0; i < kMaxCars; ++i) {
        const Car& c = cars[i];
        v.damageOf[i] = c.Damage;
        v.explosions[i] = c.BombCount;
        v.shots[i] = c.HitsTaken;
        const Vec3 p = c.GetPosition();
        v.positions[i][0] = p.x;
        v.positions[i][1] = p.y;
        v.positions[i][2] = p.z;
        if (i < cars.NumCars && c.BestLapTime > 0.0f &&
            (v.bestLapTime == 0.0f || c.BestLapTime < v.bestLapTime))
            v.bestLapTime = c.BestLapTime;
    }
    const Car& car = cars[v.car];
    v.position = car.Position;
    v.lap = car.Lap;
    v.lastLapTime = car.LastLapTime;
    v.lapClock = car.LapClock;
    v.raceClock = car.RaceTime;
    v.timeLeft = car.TimeAllowance;
    v.damage = car.Damage;
    v.damageCaused = car.DamageCaused;
    v.waypointIndex = car.NextWaypoint;
    v.explosionEvent = book.ExplosionEvent[v.car];
    for (int32_t i = 0; i < kMaxCars; ++i)
        v.collisionsWith[i] = car.OpponentHits[i];
    if (const CarRoads* r = RoadsOf(roads, car)) {
        v.trackDistance = r->trackPosition.distance;
        v.lapDistance = r->trackPosition.distance - v.startDistance;
        if (v.lapDistance < 0.0f) v.lapDistance += v.trackLength;
    }
    return v;
}

}  // namespace bm
