/*
 * Puts a race into its start state: it restores the race block, clears the race and goal records,
 * sets up routes and road costs, and stands the cars on the grid or at their start points.
 * StartRace runs first and hands over to InitCarsForRace, which sorts the cars into grid slots,
 * lays out the start and finish lines, places the cars and then resets each one and gives it a
 * role. The order matters, because the placing reads the run-up distance and participant flags set
 * before it, and roles, drones and scoring holds read the slots and roles found earlier. The
 * shared state lives in the global race state, the cars and the roads.
 */
#include "control/race_start.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "control/car_respawn.h"
#include "control/manoeuvres.h"
#include "control/objectives.h"
#include "control/player_gun.h"
#include "control/race_cameras.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "control/race_traffic.h"
#include "control/simulation_step.h"
#include "control/waypoint_choice.h"
#include "drivers/car_ki.h"
#include "drivers/ki_driver.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "platform/text/text_database.h"
#include "platform/units.h"
#include "race/location_records.h"
#include "race/race_interfaces.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "race/race_time.h"
#include "roads/car_roads.h"
#include "roads/road_state.h"
#include "roads/track_position.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_sounds.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "world/scenario.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

constexpr int32_t kLapRecordTable = 13;
constexpr int32_t kLapRecordRow = 17;
// Metres per second, about 100 km/h; the speed mode replaces it with one derived from its own
// limit.
constexpr float kDefaultFlyingStartSpeed = 27.8f;
// The stretch between the line and the first grid slot when the grid is laid out backwards; it is
// also added to the room kept before the start line on an open track.
constexpr float kGridLineGap = 120.0f;
// Road left behind the finish line of an open track, so that cars crossing it at speed have room
// to slow down.
constexpr float kFlyingFinishRunOut = 1500.0f;
constexpr float kGridSideMinimum = 25.0f;
// Track segments from one checkpoint to the next, used to find the finish segment by counting
// waypoints.
constexpr int32_t kCheckpointSpacing = 94;
// Start value of the contact clocks. Starting them at 0 would read as a contact that has just
// happened.
constexpr float kNoContactYet = 10.0f;

// The default branch tests a range, so the modes between kModeDestroy and kModeBrakeFail must stay
// next to each other in the enumeration; a mode inserted there becomes competitive.
bool IsCompetitive(int32_t mode) {
    switch (mode) {
        case kModeSingleRace:
        case kModeTraining:
        case kModeTrackCheckpoint:
        case kModeKORace:
        case kModeFoxHunting:
        case kModeRallye:
        case kModeTestDrive:
            return true;
        default:
            return mode >= kModeDestroy && mode <= kModeBrakeFail;
    }
}

int32_t CarsInRace() {
    return std::clamp(Cars().NumCars, 0, kMaxCars);
}

// The stored lap record (tenths of a second) of a column; 0 when missing.
float StoredLapRecord(const TextDatabase* database, int32_t column) {
    // No database, an empty cell and a record of 0 look the same to the caller: there is no record
    // to beat.
    if (database == nullptr) return 0.0f;
    const DbCell& cell = database->GetCell(kLapRecordTable, kLapRecordRow, column);
    return cell.IsEmptyCell() ? 0.0f : cell.GetFloat();
}

// A point on the track at a distance along it: the last segment that begins
// at or before it, moved along its forward axis.
struct TrackFrame {
    float position[3] = {};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float left = 0.0f;
    float right = 0.0f;
    int32_t segment = 0;
};

// Needs a track with at least one segment, and segments sorted by distance for the search. The
// grid relies on the wrap: on a closed track its slots lie at negative distances.
TrackFrame FrameAt(const TrackRoads& track, float distance) {
    if (track.closed && track.RoadLength > 0.0f) {
        // Brings the distance into one lap: on a lap of 3000, -120 becomes 2880. The length test
        // above keeps these loops from running forever on a track of length 0.
        while (distance < 0.0f)
            distance += track.RoadLength;
        while (distance >= track.RoadLength)
            distance -= track.RoadLength;
    }
    const int32_t count = std::min<int32_t>(track.count, static_cast<int32_t>(track.segments.size()));
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo < hi) {
        // Rounds up because the lower bound moves to mid itself. With lo 3 and hi 4, rounding down
        // would give 3 again and the loop would not end.
        const int32_t mid = (lo + hi + 1) / 2;
        if (track.segments[static_cast<size_t>(mid)].distance <= distance)
            lo = mid;
        else
            hi = mid - 1;
    }
    const TrackSegment& s = track.segments[static_cast<size_t>(lo)];
    TrackFrame f;
    f.segment = lo;
    // A distance before the first segment, possible on an open track, stands at that segment's
    // start and is not extended backwards.
    const float along = std::max(distance - s.distance, 0.0f);
    for (int i = 0; i < 3; ++i)
        f.position[i] = s.position[i] + s.ForwardAxis(i) * along;
    std::copy_n(s.orientation, 9, f.rotation);
    // The edges are stored in tenths, as whole numbers. Left is negative and right positive, which
    // GridLateral depends on.
    f.left = static_cast<float>(s.leftEdge) * 0.1f;
    f.right = static_cast<float>(s.rightEdge) * 0.1f;
    return f;
}

// Gives track.count, one past the last segment, when the track ends before the distance.
int32_t FirstSegmentFrom(const TrackRoads& track, float distance) {
    for (int32_t i = 0; i < track.count; ++i)
        if (!(track.segments[static_cast<size_t>(i)].distance < distance)) return i;
    return track.count;
}

// Falls back to segment 0 when even the first one begins beyond the distance.
int32_t LastSegmentUpTo(const TrackRoads& track, float distance) {
    int32_t last = 0;
    for (int32_t i = 0; i < track.count; ++i)
        if (track.segments[static_cast<size_t>(i)].distance <= distance) last = i;
    return last;
}

// Moves along the pose's own up axis, the second column of the matrix, so a car on a banked or
// sloping road is lifted off the surface and not straight up.
void RaiseBy(float position[3], const float rotation[9], float height) {
    for (int i = 0; i < 3; ++i)
        position[i] += rotation[3 * i + 1] * height;
}

// The race start's reset of a car's race state (step 14).
void ResetCarRaceState(Car& car, const CarSetup& setup, const RaceState& state) {
    // Sets the state of an ordinary participant first; the switch below then takes away what a
    // special mode must not have.
    car.Wrecked = 0;
    car.EndReason = 0;
    car.IsParticipant = 1;
    car.Active = 1;
    car.NitroAllowed = 0;
    car.Gear = 0;
    // Cleared before the switch, because its default branch sets the hold again for cars that take
    // part.
    car.Flags &= ~(kCarOutOfRace | kCarFailed | kCarHeldAtStart);
    switch (setup.Mode) {
        // An invisible car is neither active nor a participant, an idle one is active without
        // taking part, and the rest are held until the start releases them.
        case kCarModeInvisible:
            car.IsParticipant = 0;
            car.Active = 0;
            break;
        case kCarModeIdle:
            car.IsParticipant = 0;
            break;
        default:
            car.Flags |= kCarHeldAtStart;
            break;
    }
    (void)state;
    car.DriveTime = 0.0f;
    car.RaceTime = 0.0f;
    car.FastDriveCount = 0;
    car.FastDriveTimer = 0.0f;
    car.AverageSpeed = car.AverageSpeedDistance = car.AverageSpeedTime = 0.0f;
    car.SlidePoints = 0;
    car.ComboClock = 0.0f;
    car.RaceTopSpeed = 0.0f;
    ClearManoeuvreRing(car);
}

// Here fox is the car on grid slot 1, or -1 with an empty grid. Modes without a case keep the
// plain racing role set first.
void AssignRole(Car& car, int32_t index, int32_t fox, const RaceInfoBlock& race, int32_t mode) {
    car.AiRole = kRoleRace;
    car.AiRoleTarget = 0;
    car.AiRoleVariant = 0;
    // A car that does not take part has no start to wait for, so its hold is lifted as well.
    if (car.IsParticipant == 0) {
        car.AiRole = kRoleIdle;
        car.Flags &= ~kCarHeldAtStart;
        return;
    }
    switch (mode) {
        case kModeFoxHunting:
            if (index == fox) {
                car.AiRole = kRoleFox;
            } else {
                car.AiRole = kRoleHunter;
                car.AiRoleTarget = fox;
            }
            break;
        case kModeDestroy:
            // With a goal of 3, cars up to index 3 attack and those from 4 on chase the fox. The
            // split goes by car index, not by grid slot.
            if (index <= race.GoalValues[kGoalNumOppKills]) {
                car.AiRole = kRoleAttacker;
            } else {
                car.AiRole = kRoleChaser;
                car.AiRoleTarget = fox;
                car.AiRoleVariant = 1;
            }
            break;
        case kModeHitCount:
            car.AiRole = kRoleAttacker;
            break;
        case kModeStop:
            car.AiRole = kRoleFox;
            break;
        case kModeContact:
            if (index != fox) {
                car.AiRole = kRoleChaser;
                car.AiRoleTarget = fox;
                // Odd and even cars get different variants, so the chasers do not all behave
                // alike.
                car.AiRoleVariant = index % 2;
            }
            break;
        case kModeSpeed:
            // The fox keeps the racing role here, though the target and variant below are written
            // for it too. Cars from index 3 on get variant 1.
            if (index != fox) car.AiRole = kRoleChaser;
            car.AiRoleTarget = fox;
            car.AiRoleVariant = index > 2 ? 1 : 0;
            break;
        case kModeBrakeFail:
            car.AiRole = kRoleBrakeFail;
            car.AiRoleTarget = Cars().PlayerCar;
            break;
        default:
            break;
    }
}

// The waypoint route a car starts on, -1 none: the one its setup names when
// the scenario has it; the player's car drives on its route only where no
// track is loaded.
int32_t StartRouteOf(const RaceInfoBlock& race, const RoadState& roads, int32_t i, int32_t playerCar) {
    const int32_t route = race.Cars[i].StartWaypoint;
    // A route number from the setup may not exist in this scenario; such a car is treated as
    // having none and goes to the grid.
    if (route < 0 || static_cast<size_t>(route) >= roads.waypoints.routes.size()) return -1;
    if (i == playerCar && roads.track.loaded()) return -1;
    return route;
}

// The driver's waypoint state at the start: its route (or none) from the
// first point on, waiting 4 s at a point until a script says otherwise; the
// progress then names the point it drives to.
void TakeStartRoute(RoadState& roads, const Car& car, int32_t route) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    // The route is written even when it is -1, so a route left from the last race cannot carry
    // over.
    ki.KiRoute = route;
    ki.KiRouteDone = 0;
    ki.KiWaypoint = 0;
    ki.KiWaypointStopTime = 4.0f;
    ki.KiWaypointWait = 0.0f;
    UpdateWaypointProgress(roads, car);
}

// The waypoints' open bytes, fades and passing times at the start: with
// free waypoints every one but the first and the last is open; otherwise
// all are closed, and a race that ends by stopping at the finish waypoint
// opens waypoint 1. (An entry's reached byte is its open byte, value0 its
// fade and value1 its passing time.)
void OpenStartWaypoints(const RaceInfoBlock& race, std::vector<WaypointEntry>& entries) {
    if (entries.empty()) return;
    for (WaypointEntry& entry : entries) {
        entry.reached = 0;
        entry.value0 = 0.0f;
        // A passing time of -1 means not yet passed, since 0 is a possible race time.
        entry.value1 = -1.0f;
    }
    if (race.WaypointsFree != 0) {
        // Opens the last entry too and closes it again after the loop. With a single entry the
        // loop does not run and that entry stays closed.
        for (size_t i = 1; i < entries.size(); ++i) {
            entries[i].reached = 1;
            entries[i].value0 = 1.0f;
        }
        entries.back().reached = 0;
    } else if (race.NoFlyingFinish != 0 && entries.size() >= 2) {
        entries[1].reached = 1;
        entries[1].value0 = 1.0f;
    }
}

}  // namespace

// Used for grid cars and for cars at route points. A caller that does not know the segment passes
// -1; the pose should already include the ride height.
void PlaceCar(Car& car, int32_t segment, const float position[3], const float rotation[9],
              float rollingSpeed) {
    RoadState& roads = Roads();
    KiCarRoadLink link(roads);
    const TrackRoads& track = roads.track;
    const bool haveTrack = track.loaded() && track.count > 0;
    // The nearest segment is searched for whenever the given one is not on the track. Without a
    // track the number is passed on as it came.
    if (haveTrack && (segment < 0 || segment >= track.count))
        segment = FindNearestTrackSegment(track, position);
    CarPlaceContext context;
    context.RaceClock = CurrentRaceState().RaceClock;
    context.Roads = &link;
    car.PlaceAt(segment, position[0], position[1], position[2], rotation, context);
    // The speed is set after the placing, on the car's final pose; 0 leaves the car standing.
    if (rollingSpeed > 0.0f) car.SetRollingStart(rotation, rollingSpeed);
}

// Percent to factor, with a floor of 40: a strength of 85 gives 0.85, and 25 gives 0.4.
float OpponentPerformance(int32_t strength) {
    return static_cast<float>(std::max(strength, 40)) * 0.01f;
}

// Numbers the sorted cars from 1 without gaps, whatever positions the setup named. If the sort
// leaves cars 5, 0, 3 in that order, they get slots 1, 2 and 3. Entries of cars not in the list
// are untouched, so the caller fills them with 0 first.
void AssignGridSlots(std::span<IntKeyPair> cars, std::span<int32_t> slots) {
    if (cars.size() >= 2) InsertionSortIntPairs(static_cast<int32_t>(cars.size()), cars.data());
    for (size_t k = 0; k < cars.size(); ++k) {
        const int32_t car = cars[k].value;
        if (car >= 0 && static_cast<size_t>(car) < slots.size())
            slots[static_cast<size_t>(car)] = static_cast<int32_t>(k + 1);
    }
}

// Even indices stand to the right and odd ones to the left, halfway to the edge but at least 25
// out, and not beyond the edge. A right edge of 80 gives 40, one of 30 gives 25, and one of 10
// gives 10. A lone car stands in the middle.
float GridLateral(int32_t slotIndex, int32_t gridCars, float left, float right) {
    if (gridCars < 2) return 0.0f;
    if (slotIndex % 2 == 0) return std::min(std::max(right * 0.5f, kGridSideMinimum), right);
    return -std::min(std::max(-left * 0.5f, kGridSideMinimum), -left);
}

void StartRace(const RaceSession& session, RaceInfoBlock& race) {
    RaceState& state = CurrentRaceState();
    CarArray& cars = Cars();
    // 1. The checkpoints that the track load wrote stay.
    const CheckpointRecords checkpoints = race.Checkpoints;
    race = RaceInfoAtStart;
    race.Checkpoints = checkpoints;
    // 2.
    race.ShowFailureText = 1;
    // Goals start as met and have to be broken or reported as failed, so their counters and the
    // failure flags must be cleared along with them.
    for (int32_t g = 0; g < kGoalCount; ++g) {
        race.GoalMet[g] = 1;
        race.GoalFailureReported[g] = 0;
        race.GoalProgress[g] = 0;
        race.GoalCounters[g] = 0;
    }
    // 3.
    race.DestroyDamageFactor = 5.0f;
    race.ResultPointsSum = 0;
    race.ResultPointsCount = 0;
    race.ObjectiveTargetCar = 1;
    race.HitCountTargetCar = 1;
    race.PlayerControlEnabled = 1;
    race.PlayerKiModule = 0;
    race.DroneAllowed = 1;
    // 4.
    const int32_t mode = race.RaceMode;
    state.RaceMode = mode;
    // Clamped because it is used as an index into the cars from here on.
    cars.PlayerCar = std::clamp(race.PlayerCar, 0, kMaxCars - 1);
    Objectives().Links = ObjectiveLinksOf(session);
    if (RaceSetup* setup = session.Setup) {
        setup->ObjectiveResults.clear();
        std::fill(std::begin(setup->OutcomeFlags), std::end(setup->OutcomeFlags), uint8_t{0});
        // A result a script gave in the last race is not this race's.
        setup->MissionPassed = 0;
        setup->MissionPassedFixed = 0;
    }
    // 5.
    race.DestructionMode = mode == kModeDestroy;
    race.HitCountMode = mode == kModeHitCount;
    // 4. and 6. The career's location zones.
    if (session.Locations != nullptr) OpenStartLocationZones(*session.Locations, race.LocationsMode != 0);
    // 7. Routes and road costs.
    RoadState& roads = Roads();
    // (The driver takes the route into its waypoint state after its reset
    // for the race, in InitCarsForRace.)
    for (int32_t i = 0; i < CarsInRace(); ++i) {
        CarSetup& setup = race.Cars[i];
        setup.RouteStartPoint = -1;
        const int32_t route = StartRouteOf(race, roads, i, cars.PlayerCar);
        // The player starts at a route point only where the scenario has no waypoint entries;
        // otherwise the car stays in the grid list. Other cars use their route's first point. A
        // RouteStartPoint of -1 is what sends a car to the grid.
        if (route >= 0 && (i != cars.PlayerCar || roads.waypoints.entries.empty()))
            setup.RouteStartPoint = roads.waypoints.routes[static_cast<size_t>(route)].firstPoint;
        CarRoads& carRoads = roads.cars[static_cast<size_t>(i)];
        carRoads.roadCosts.SetDefaults();
        // The player's own costs replace some of the defaults set just above, and must be in place
        // before AllocRoadCosts is called with them.
        if (i == cars.PlayerCar) {
            RoadCosts& c = carRoads.roadCosts;
            c.flags = RoadCosts::FlagPlayer;
            c.OneWay_Might = 10.0f;
            c.OneWay_Should = -1.0f;
            c.OneWay_MustNot = -1.0f;
            c.Type_NotInMap = -1.0f;
            c.Type_BypassRoad = 2.0f;
        }
        AllocRoadCosts(roads, cars[i], carRoads.roadCosts);
        cars[i].IsInCarPark = 0;
    }
    // 8.
    const bool testCentre = EqualsNoCase(race.ScenarioName, "testcenter");
    state.TestCentre = testCentre && (race.Track == 1 || race.Track == 17);
    state.TestCentreTrack17 = testCentre && race.Track == 17;
    // 9.
    state.ScoringEnabled = race.ScoringFlag;
    state.NoStaticHitScore = race.StaticHitFlag;
    state.RaceDecided = 0;
    state.FoxDecided = 0;
    state.FlyingStartTimed = 0;
    state.LapFinishRule = 0;
    // 10.
    if (mode == kModeSpeed)
        state.FlyingStartSpeed = race.RaceSpeedLimit > 0.0f ? race.RaceSpeedLimit * kKmhToMs + 1.0f : 0.0f;
    else
        state.FlyingStartSpeed = kDefaultFlyingStartSpeed;
    // Seventy seconds of driving at the flying start speed: 27.8 gives a run-up of 1946. A speed
    // mode without a limit has speed 0, so no run-up and no rolling start.
    state.RunUpDistance = state.FlyingStartSpeed * 70.0f;
    cars.ViewCar = cars.PlayerCar;
    // 11.
    race.LapRecordTime = StoredLapRecord(session.Database, race.LapRecordColumn) * 0.1f;
    // No car of this race holds the record yet. The stored time is in tenths, so 845 became 84.5
    // seconds above.
    race.LapRecordHolder = -1;
    race.CurrentOppStrength = race.PresetOppStrength;
    // 12.
    state.NoSpeedAdvice = state.TestCentre || race.GoalSet[8] != 0;
    state.WaypointRace = mode == kModeWaypoint || mode == kModeCheckpoint;
    state.CompetitiveRace = IsCompetitive(mode) && !state.TestCentre;
    state.StartsWithoutTime = mode == kModeCheckpoint || mode == kModeTrackCheckpoint;
    // 13.
    state.OppPerformance = OpponentPerformance(race.OpponentStrength);
    // The starting value is kept beside the current one, so the two can be told apart if the
    // current one changes during the race.
    state.OppPerformanceStart = state.OppPerformance;
    LogLine("Using Default-GegPerf %i%%\n", std::max(race.OpponentStrength, 40));
    state.NumCarsAtStart = CarsInRace();
    // 14.
    for (int32_t i = 0; i < CarsInRace(); ++i)
        ResetCarRaceState(cars[i], race.Cars[i], state);
    // 15.
    if (session.Hud != nullptr) session.Hud->ResetHudState();
    // 16.
    state.RacePhase = kPhaseStart;
    state.DemoMode = 0;
    state.DemoCarTime = 0.0f;
    CurrentRaceTime().RaceTime = 0.0f;
    CurrentRaceCheats() = RaceCheatFlags{};
    ResetPlayerGun();
    state.FirstCarFinished = 0;
    state.ScriptedFinish = 0;
    state.RaceClockRunning = 0;
    state.AllWrecked = 0;
    // The halted flag stops the track-race driver (its cars brake to a
    // stand and are held). No rule of the race sets it: the race's stop time
    // (RaceInfo.StopTime, from the setup, SetStopTime and the "Stop"
    // objective) only times the stop zones, the contact zone, the fox and
    // the held opponents, and never halts the race. So it stays clear, and
    // every start clears whatever a caller left in it.
    state.RaceHalted = 0;
    state.TrafficStartTime = 2.0f;
    state.TrafficStarted = 0;
    state.ExitDelay = -1.0f;
    state.RaceClock = 0.0f;
    state.PhaseTimer = 0.0f;
    state.RaceClockAll = 0.0f;
    // Both lines stay at -1, meaning none, unless InitCarsForRace finds a loaded track and lays
    // them out.
    state.StartSegment = -1;
    state.FinishSegment = -1;
    // 17.
    OpenStartWaypoints(race, roads.waypoints.entries);
    // 18.
    StopTrafficSounds(RaceTraffic());
    // 19.
    InitCarsForRace(session, race);
    // 20.
    const int32_t playerGrid = race.Cars[cars.PlayerCar].GridPos;
    // Worked out last because InitCarsForRace rewrites GridPos with the final slot and clears
    // LeadMeter when the grid is set back by a distance.
    state.LeadFlag = race.LeadMeter >= 1 && playerGrid <= race.LeadPos;
}

namespace {

// Start and finish lines, and where grid slot k stands along the track
// (along[k]).
void LineUpAlongTrack(RaceInfoBlock& race, RaceState& state, const RoadState& roads, int32_t gridCars,
                      float spacing, std::vector<float>& along) {
    // Fills along from index 1, as slots count from 1, and needs a track with at least one
    // segment. It also sets the start and finish segments, which depend on the same spacing and
    // run-up.
    const TrackRoads& track = roads.track;
    const int32_t mode = state.RaceMode;
    const bool flyingAll = race.FlyingStart != 0;
    const float runUp = flyingAll ? state.RunUpDistance : 0.0f;
    // Room for the whole field behind the line: six cars at a spacing of 40 need 6 * 40 + 120 =
    // 360. It goes by the race's car count, not by the cars on the grid.
    const float lineDistance = static_cast<float>(race.CarCount) * spacing + kGridLineGap;
    if (!track.closed) {
        // On an open track nothing lies before segment 0, so the start line moves forward far
        // enough for the grid and, with a flying start, the run-up to fit behind it.
        state.StartSegment = FirstSegmentFrom(track, lineDistance + runUp);
        const int32_t waypointCount = static_cast<int32_t>(roads.waypoints.entries.size());
        if (mode == kModeTrackCheckpoint) {
            // With five waypoints the finish is segment 94 * 4 = 376: the last waypoint, as the
            // first one lies at segment 0.
            state.FinishSegment = kCheckpointSpacing * (waypointCount - 1);
        } else {
            // One past the last segment by default. Races with a flying finish, other than the
            // speed mode, move the line back by the run-out: on a road of 9000 to the segment at
            // or before 7500.
            state.FinishSegment = track.count;
            if (mode != kModeSpeed && race.NoFlyingFinish == 0)
                state.FinishSegment = LastSegmentUpTo(track, track.RoadLength - kFlyingFinishRunOut);
        }
    } else {
        // A lap race starts and ends at segment 0 and counts laps, so it has no finish segment of
        // its own.
        state.StartSegment = 0;
        state.FinishSegment = -1;
    }
    bool backwards = true;
    float origin = 0.0f;
    if (race.GridBackDistance != 0) race.LeadMeter = 0;
    // Mission races with a set-back grid and flying starts on a closed track measure back from the
    // last segment. With 50 for the distance, no run-up and a last segment at 6000, the origin is
    // 5500 and slot 1 stands at 5380.
    if ((race.Mission != 0 && race.GridBackDistance >= 1) || (flyingAll && track.closed)) {
        const float back = static_cast<float>(race.GridBackDistance) * 10.0f + runUp;
        const float last = track.segments[static_cast<size_t>(track.count - 1)].distance;
        const float floor = track.count > 1 ? track.segments[1].distance : 0.0f;
        // The origin is not put before segment 1, however large the set-back is; the grid itself
        // may still reach further back.
        origin = std::max(last - back, floor);
    } else if (!flyingAll && !track.closed) {
        // A standing start on an open track fills the grid forwards: the last slot stands on the
        // first segment and slot 1 furthest ahead. With four cars at a spacing of 40, slot 1 is
        // 120 further on and slot 4 at 0.
        backwards = false;
        origin = track.segments[0].distance;
    } else {
        // On a closed track slots get negative distances, which FrameAt wraps to the end of the
        // lap. On an open one this is a flying start, and the run-up is left out so that the cars
        // have it ahead of them before the line.
        origin = track.closed
                     ? 0.0f
                     : track.segments[static_cast<size_t>(FirstSegmentFrom(track, lineDistance))].distance;
    }
    for (int32_t k = 1; k <= gridCars; ++k) {
        along[static_cast<size_t>(k)] = backwards
                                            ? origin - kGridLineGap - static_cast<float>(k - 1) * spacing
                                            : origin + static_cast<float>(gridCars - k) * spacing;
    }
}

// A car's start state and role (car slot i; the fox on grid slot 1).
void ResetCarForStart(Car& car, int32_t i, int32_t fox, RaceInfoBlock& race, const RaceState& state,
                      RoadState& roads, bool haveTrack) {
    // Runs after the car has been placed, because the body, the track position and the distance
    // are taken from where it now stands.
    const TrackRoads& track = roads.track;
    const int32_t mode = state.RaceMode;
    car.ApplyHandling(false, race.Arcade);
    car.PushStateToBody();
    car.RespawnAltMode = car.NoRespawnHere = car.IgnoreBlocking = car.NoChase2Camera = 0;
    car.NoChaseForTrucks = car.NoWaterCheck = car.NoWheelDetach = car.IsInCarPark = car.HallEffect = 0;
    car.TotalDistance = 0.0f;
    if (haveTrack && (mode == kModeWaypoint || mode == kModeCheckpoint)) {
        TrackPosition& p = roads.cars[static_cast<size_t>(i)].trackPosition;
        UpdateTrackPosition(track, p, car.Pos[0], car.Pos[1], car.Pos[2]);
        // On a closed track the distance is what remains to the end of the lap: a car at 2900 of
        // 3000 starts with 100.
        car.TotalDistance = track.closed ? track.RoadLength - p.distance : p.distance;
    }
    if (haveTrack) {
        // The second copy of the track position takes the first, both where
        // the car stands (its front, as the step measures it): the first
        // step then sees no move, so a grid behind the line does not read as
        // a lap driven backwards that the first crossing only makes good.
        CarRoads& r = roads.cars[static_cast<size_t>(i)];
        const float* f = car.Rot;
        const float z = car.MountFront[2];
        UpdateTrackPosition(track, r.trackPosition, car.Pos[0] + f[2] * z, car.Pos[1] + f[5] * z,
                            car.Pos[2] + f[8] * z);
        r.prevTrackPosition = r.trackPosition;
    }
    car.NextWaypoint = race.NoFlyingFinish == 0 ? -1 : 0;
    car.CheckpointTarget = -1;
    car.LapClock = 0.0f;
    car.LastLapTime = car.BestLapTime = car.SlowestLapTime = 0.0f;
    car.LapCounter = 0;
    car.LapAhead = 0;
    car.Lap = mode == kModeTrackCheckpoint ? 1 : 0;
    car.BlackoutTimer = 1.0f;
    car.EndPlacementProtection();
    car.OnTrack = 0;
    car.SetBackDone = 0;
    car.HasRespawnPoint = 0;
    car.RecordRequest = 0;
    car.RespawnTrackSegment = -1;
    car.RespawnRoadSegment = -1;
    car.GoodStandTime = 0.0f;
    car.ExplosionState = 0;
    car.ExplosionTime = 0.0f;
    // A car without a trailer gives null here and is skipped.
    if (Trailer* trailer = TrailerAt(car.TrailerIndex))
        trailer->BurnTime = trailer->FireTimer = trailer->SmokeTimer = 0.0f;
    car.SetBackIdle = 0.0f;
    car.SetBackTimer = 0.0f;
    car.SinceBodyContact = car.SinceStaticContact = car.SincePlayerContact = kNoContactYet;
    car.StaticImpactSum = 0.0f;
    car.PrevPosition = car.Position;
    car.OvertakeCount = 0;
    car.OvertakeTimer = 0.0f;
    car.SlideTime = car.SlideValue = 0.0f;
    car.SlideHold = 10.0f;
    car.NitroIdle = 0.0f;
    car.LightMode = race.NightLights != 0 ? 1 : 0;
    // The setup holds tenths of a second, so 600 gives 60 seconds. The checkpoint modes begin with
    // none.
    car.TimeAllowance =
        state.StartsWithoutTime != 0 ? 0.0f : static_cast<float>(race.TimeAllowanceStart) * 0.1f;
    car.NitroAmount = race.Nitro;
    car.ClearDamage();
    car.NoDamage = 0;
    // These clocks and impacts are kept per other car, so the loop covers the full table and not
    // just the cars of this race.
    for (int32_t k = 0; k < kMaxCars; ++k) {
        car.BlameClock[k] = car.VictimClock[k] = car.SideBlameClock[k] = kNoContactYet;
        car.BlameImpact[k] = car.SideBlameImpact[k] = 0.0f;
    }
    ResetKiDriver(roads, car, state.OppPerformance);
    // A car standing at a route point was made idle when it was placed and stays so; the others
    // get their role from the mode.
    if (car.AiRole != kRoleIdle || race.Cars[i].RouteStartPoint < 0) AssignRole(car, i, fox, race, mode);
    // Drones.
    car.DroneFree = car.IsDrone;
    // The links between drone and carrier are cut for each car here and joined again in a later
    // loop, once the reset of the cars is complete.
    car.CarrierIndex = -1;
    car.DroneIndex = -1;
}

}  // namespace

// Relies on StartRace having set the route start points, the run-up, the flying start speed and
// the participant flags. Race data such as the grid positions is changed in place.
void InitCarsForRace(const RaceSession& session, RaceInfoBlock& race) {
    RaceState& state = CurrentRaceState();
    CarArray& cars = Cars();
    RoadState& roads = Roads();
    const TrackRoads& track = roads.track;
    // The count must be backed by that many segments, as the helpers index by it; otherwise the
    // race is set up as if no track were loaded.
    const bool haveTrack = track.loaded() && track.segments.size() >= static_cast<size_t>(track.count);
    const int32_t mode = state.RaceMode;
    const bool flyingAll = race.FlyingStart != 0;
    const int32_t count = CarsInRace();

    // 1.
    state.ManoeuvreHold[0] = state.ManoeuvreHold[1] = 0.0f;
    LoadDamageParams(CurrentRaceLoad().Damage);
    // 2. The grid list, and the cars placed at their start points.
    std::vector<IntKeyPair> grid;
    float longest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        Car& car = cars[i];
        for (Wheel& wheel : car.Wheels)
            wheel.detached = 0;
        const CarSetup& setup = race.Cars[i];
        // Cars without a route point are collected for the grid and placed later, once the whole
        // list is known; the rest are placed right here.
        if (setup.RouteStartPoint < 0) {
            grid.push_back({setup.GridPos, i});
            // Neighbouring slots stand on opposite sides, so the spacing is half of this length
            // plus 40. With a longest car of 45 it is 42.5, and two cars on the same side are 85
            // apart.
            longest = std::max(longest, car.Bounds[5] - car.Bounds[2]);
            continue;
        }
        const auto& points = roads.waypoints.points;
        float position[3];
        float rotation[9];
        // A given pose is used as it stands, while a waypoint lies on the ground and is raised by
        // the ride height.
        if (race.StartPoseGiven[i] != 0) {
            std::copy_n(race.StartPosition[i], 3, position);
            std::copy_n(&race.StartOrientation[i][0][0], 9, rotation);
        } else if (static_cast<size_t>(setup.RouteStartPoint) < points.size()) {
            const Waypoint& p = points[static_cast<size_t>(setup.RouteStartPoint)];
            std::copy_n(p.position, 3, position);
            std::copy_n(p.orientation, 9, rotation);
            RaiseBy(position, rotation, car.RideHeight);
        } else {
            // The point does not exist, so the car is left where it is and is not put on the grid
            // either.
            continue;
        }
        // Cars at route points are scenery to the race: idle and not taking part, except that the
        // player's car stays a participant. ResetCarForStart keeps this idle role.
        car.AiRole = kRoleIdle;
        car.IsParticipant = i == cars.PlayerCar ? 1 : 0;
        const bool rolling = i == cars.PlayerCar && race.FlyingStartWaypoint != 0;
        PlaceCar(car, -1, position, rotation, rolling ? state.FlyingStartSpeed : 0.0f);
    }
    // 3.
    std::vector<int32_t> slots(kMaxCars, 0);
    AssignGridSlots(grid, slots);
    const int32_t gridCars = static_cast<int32_t>(grid.size());
    // 4.
    const float spacing = std::max((longest + 40.0f) * 0.5f, 4.0f);

    // 5. Start and finish lines, and where slot k stands along the track.
    std::vector<float> along(kMaxCars, 0.0f);
    // Without a track the distances stay 0 and go unused, since the placing below then takes a
    // given pose or the start camera.
    if (haveTrack) LineUpAlongTrack(race, state, roads, gridCars, spacing, along);

    // 6. The grid cars.
    for (const IntKeyPair& entry : grid) {
        const int32_t i = entry.value;
        Car& car = cars[i];
        const int32_t slot = slots[static_cast<size_t>(i)];
        float position[3];
        float rotation[9];
        int32_t segment = -1;
        // In the waypoint modes the grid cars share the pose of the first waypoint, with no
        // sideways offset. This comes before the track, so a loaded track does not change it.
        if ((mode == kModeWaypoint || mode == kModeCheckpoint) && !roads.waypoints.entries.empty()) {
            const WaypointEntry& w = roads.waypoints.entries[0];
            std::copy_n(w.position, 3, position);
            std::copy_n(w.orientation, 9, rotation);
        } else if (haveTrack) {
            const TrackFrame f = FrameAt(track, along[static_cast<size_t>(slot)]);
            // The slot is made zero-based, so slot 1 stands on the right and slot 2 on the left.
            const float lateral = GridLateral(slot - 1, gridCars, f.left, f.right);
            for (int k = 0; k < 3; ++k)
                position[k] = f.position[k] + f.rotation[3 * k] * lateral;
            std::copy_n(f.rotation, 9, rotation);
            segment = f.segment;
        } else if (race.StartPoseGiven[i] != 0) {
            std::copy_n(race.StartPosition[i], 3, position);
            std::copy_n(&race.StartOrientation[i][0][0], 9, rotation);
        } else {
            std::copy_n(Scenario.StartCamera, 3, position);
            // Last resort without track or given pose: the scenario's start camera, three values
            // for the position followed by nine for the orientation.
            std::copy_n(Scenario.StartCamera + 3, 9, rotation);
        }
        RaiseBy(position, rotation, car.RideHeight);
        // A car that does not take part stands still even in a flying start.
        const bool rolling = car.IsParticipant != 0 && (flyingAll || race.FlyingStartWaypoint != 0);
        PlaceCar(car, segment, position, rotation, rolling ? state.FlyingStartSpeed : 0.0f);
        // The setup's position is replaced by the slot without gaps; the lap word below and the
        // lead flag in StartRace read this value.
        race.Cars[i].GridPos = static_cast<int16_t>(slot);
        car.Position = slot;
    }

    // 7. Every car's start state and role; the fox stands on grid slot 1.
    int32_t fox = -1;
    // Stays -1 when no car is on the grid.
    for (const IntKeyPair& entry : grid)
        if (slots[static_cast<size_t>(entry.value)] == 1) fox = entry.value;
    // A second pass over the cars, because a role may name the fox and the fox is known only when
    // the slots are. It includes the cars at route points.
    for (int32_t i = 0; i < count; ++i) {
        ResetCarForStart(cars[i], i, fox, race, state, roads, haveTrack);
        TakeStartRoute(roads, cars[i], StartRouteOf(race, roads, i, cars.PlayerCar));
    }
    for (int32_t i = 0; i < count; ++i) {
        Car& car = cars[i];
        // A drone of this driver name stays on its own and is not tied to the player's car.
        if (car.IsDrone == 0 || std::strncmp(race.Cars[i].DriverName, "EnemyDrone", kDriverNameSize) == 0)
            continue;
        const int32_t p = cars.PlayerCar;
        // The carrier must have a lower index than its drone and must not be a drone. The first
        // fitting drone is taken; later ones stay free because DroneIndex is then set.
        if (p >= i || cars[p].IsDrone != 0 || cars[p].DroneIndex >= 0) continue;
        // The link is stored on both sides. A carried drone takes part but is idle, has no active
        // body and is held, so it does not drive off by itself.
        cars[p].DroneIndex = i;
        car.DroneFree = 0;
        car.CarrierIndex = p;
        car.AiRole = kRoleIdle;
        car.IsParticipant = 1;
        car.BodyEnabled = 0;
        car.Flags |= kCarHeldAtStart;
    }
    // 8.
    race.LapWord = race.Cars[cars.PlayerCar].GridPos == 1 ? 2 : 1;
    // 9.
    for (int32_t i = 0; i < count; ++i) {
        Car& car = cars[i];
        CarSetup& setup = race.Cars[i];
        car.ScoringHold = 0;
        // Needs the final roles, so it comes after both loops above. In a mission with the
        // opponent damage goal, opponents other than chasers start with their scoring on hold.
        if (race.Mission != 0 && race.GoalSet[kGoalMaxOppDamage] != 0 && i != cars.PlayerCar &&
            car.AiRole != kRoleChaser) {
            car.ScoringHold = 1;
            car.ScoringWindow = 0.0f;
        }
        setup.Unfair = setup.UeberholPunkte = setup.MogelPunkte = setup.SlideScore = setup.MissGeschickPt = 0;
        car.InStaticShadow = IsInStaticShadow(car.Pos[0], car.Pos[1], car.Pos[2]) ? 1u : 0u;
        // The start pose becomes the respawn point once the car stands well.
        RecordRespawnPoint(car, 0.0f);
    }
    // 10.
    StartRaceFlyBy(session, race);
    StopTrafficSounds(RaceTraffic());
}

}  // namespace bm
