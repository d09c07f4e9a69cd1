/*
 * Applies the rules of a race to one car per call: clocks, nitro, wheels, damage, goals, laps,
 * checkpoints and score points. UpdateRaceRules runs numbered steps, most of them in the helpers
 * above it, and later steps read what earlier ones wrote in the same call, such as the time
 * allowance, the lap counter and the out-of-race flag. Results go into the car, its road entry and
 * the shared race state, through which one car's finish affects the cars updated after it.
 * AdvanceRaceTime moves the common race time separately, and the links carry events to the script
 * and the HUD.
 */
#include "control/race_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sound_system.h"
#include "control/car_flags.h"
#include "control/car_wrecks.h"
#include "control/checkpoints.h"
#include "control/in_race_menu.h"
#include "control/marker_zones.h"
#include "control/race_frame_context.h"
#include "control/race_load.h"
#include "control/race_phase.h"
#include "control/waypoint_choice.h"
#include "drivers/car_ki.h"
#include "drivers/ki_driver.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/vec3.h"
#include "race/action_replay.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "race/race_time.h"
#include "race/replay_state.h"
#include "racecamera/map_camera.h"
#include "racesound/race_sound.h"
#include "replay/replay_playback.h"
#include "roads/car_roads.h"
#include "roads/road_position.h"
#include "roads/road_state.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"

namespace bm {
namespace {

using namespace race_cars;

// In seconds. UpdateNitroRefill adds 0.5 a second, so one refill gives about 1.0 of nitro at most,
// however much the car lacks.
constexpr float kRefillTime = 2.0f;
constexpr float kNitroIdleRegen = 5.0f;
constexpr float kWheelMessageHold = 5.0f;
// Seconds without a new contact before the impacts summed so far are judged as one accident by
// ScoreClumsiness.
constexpr float kScoreWindow = 2.0f;
constexpr float kImpactThreshold = 20.0f;
constexpr float kOffRoadMargin = 25.0f;

// Off the road: more than 2.5 m beyond either edge. There the track position
// is no sure guide to where the car is along the track: far from the road it
// is taken from the nearest segment and can jump to another stretch.
bool OffTheRoad(const TrackPosition& position) {
    // The margin is in track units, ten to the metre. With a left edge at -40 the car counts as
    // off the road below -65; exactly -65 is still on it.
    return position.lateral < position.leftEdge - kOffRoadMargin ||
           position.lateral > position.rightEdge + kOffRoadMargin;
}

bool IsPlayer(const Car& car) {
    return car.Slot == Cars().PlayerCar;
}
CarRoads& RoadsOf(const Car& car) {
    // The mask keeps the index inside the array, which holds as long as kMaxCars is a power of
    // two. A slot outside the range wraps round to another car's entry instead of reading past the
    // end.
    return Roads().cars[static_cast<size_t>(car.Slot & (kMaxCars - 1))];
}
void RunDown(float& value, float dt) {
    // Stops at exactly zero: 0.01 with a dt of 0.02 gives 0, not -0.01. PutWheelsBack compares
    // WheelMessageTimer with 0.0f and depends on this.
    value = std::max(value - dt, 0.0f);
}
void CallWithCar(MissionScript* script, const char* name, const Car& car) {
    // A race may run without a script, so the callers pass the pointer on without testing it.
    if (script == nullptr) return;
    const ScriptArg arg = ScriptArg::CarIndex(car.Slot);
    script->Call(name, {&arg, 1});
}
void CallWithCarInt(MissionScript* script, const char* name, const Car& car, int32_t value) {
    if (script == nullptr) return;
    const ScriptArg args[2] = {ScriptArg::CarIndex(car.Slot), ScriptArg::Int(value)};
    script->Call(name, args);
}
void Explode(const Car& car, float delay, const RaceRulesLinks& links) {
    if (links.Services != nullptr) links.Services->RequestCarExplosion(car.Slot, delay);
}
// Takes the car out of the race as a finisher. FirstCarFinished is shared: once it is set,
// CountLoopedLaps may finish the other cars at their next new lap, even with laps still to go, and
// hands out no more nitro refills. The flags are written before the script call, so the script
// already sees a finished car.
void Finish(Car& car, const RaceRulesLinks& links) {
    car.Flags |= kCarOutOfRace;
    CurrentRaceState().FirstCarFinished = 1;
    car.SetBackPending = 1;
    // A finished player's car takes no further action replays.
    if (IsPlayer(car)) CancelActionReplay(CurrentActionReplay(), &car);
    CallWithCar(links.Script, "OnRaceFinished", car);
}
// Ends the race for a car that lost it. The reason and delay go to the end state, and kCarFailed
// marks the car as failed; unlike Finish, this neither sets FirstCarFinished nor calls the script
// here.
void Fail(Car& car, int16_t reason, float delay) {
    SetCarEndState(car, reason, delay);
    car.Flags |= kCarFailed;
}

// A score award: the race block's counter, the message for a player car and
// the log line.
enum class Score { Clumsy, Cheat, Unfair };
void AwardScore(Car& car, Score score, int32_t points, const RaceRulesLinks& links) {
    // Points below 1 must stop here, because the text tables are indexed with the points minus
    // one.
    if (points <= 0 || car.Slot < 0 || car.Slot >= kRaceCarCount) return;
    CarSetup& setup = RaceInfo.Cars[car.Slot];
    int32_t* total = nullptr;
    int32_t text = 0;
    // The texts go up to four points, while the total takes the full award: 10 cheat points add 10
    // and show the fourth text.
    const int32_t shown = std::min(points, 4);
    switch (score) {
        case Score::Clumsy:
            total = &setup.MissGeschickPt;
            text = kTextClumsyScore[shown - 1];
            break;
        case Score::Cheat:
            total = &setup.MogelPunkte;
            text = kTextCheatScore[shown - 1];
            break;
        case Score::Unfair:
            total = &setup.Unfair;
            text = kTextUnfairScore[shown - 1];
            break;
    }
    if (total == nullptr) return;  // no score of that kind
    *total += points;
    // Computer cars collect points too, but get no message.
    if (!Computer(car) && links.Hud != nullptr)
        links.Hud->AppendCarMessage(car.Slot, RaceUiText(links.Texts, text));
    switch (score) {
        case Score::Clumsy:
            LogLine("*** Score: MissGeschickPt: +%i (%i)\n", points, *total);
            break;
        case Score::Cheat:
            LogLine("*** Score:    MogelPunkte: +%i (%i)\n", points, *total);
            break;
        case Score::Unfair:
            LogLine("*** Score:         Unfair: +%i (%i)\n", points, *total);
            break;
    }
}

// Step 2: the wheels that broke off come back when their time has run out.
void PutWheelsBack(Car& car, float dt, const RaceRulesLinks& links) {
    // A wreck keeps its wheels off, and its timers stand still because the loop is not reached.
    if (Computer(car) || car.Wrecked != 0) return;
    const int32_t wheels = std::clamp(car.WheelCount, 0, kCarWheelSlots);
    for (int32_t w = 0; w < wheels; ++w) {
        if (!(car.WheelReattachTime[w] > 0.0f)) continue;
        car.WheelReattachTime[w] -= dt;
        // The time may also run out on a wheel that is still attached; then there is nothing to
        // put back.
        if (car.WheelReattachTime[w] > 0.0f || car.Wheels[w].detached == 0) continue;
        Wheel& wheel = car.Wheels[w];
        // Sets the identity rotation (0, 0, 0, 1), so that the wheel does not return with the tilt
        // it had when it came off.
        wheel.baseOrientation[0] = wheel.baseOrientation[1] = wheel.baseOrientation[2] = 0.0f;
        wheel.baseOrientation[3] = 1.0f;
        wheel.detached = 0;
        // Wheels that come back close together share one message. The first sets the timer to 5 s,
        // and the others return silently until UpdateRaceRules has run it down to zero.
        if (car.WheelMessageTimer == 0.0f) {
            if (links.Hud != nullptr) links.Hud->ShowWheelBackEvent(car.Slot);
            car.WheelMessageTimer = kWheelMessageHold;
        }
    }
}

// Step 3: the protection after a placement runs down.
void RunPlacementProtection(Car& car, float dt) {
    // A towed trailer still inside another body holds the protection.
    const Trailer* trailer = TrailerAt(car.TrailerIndex);
    // TrailerAt may give null for a car without a trailer, so the pointer is tested before the
    // body is read.
    const bool hold =
        trailer != nullptr && trailer->Body.passThrough != 0 && trailer->Body.passedThrough != 0;
    // Lifting a low timer by a whole second keeps it above zero after the subtraction below. At
    // 0.01 with a dt of 0.02 it becomes 1.01 and then 0.99, so the protection cannot end during
    // the overlap.
    if (hold && car.PlacementTimer < 1.0f) car.PlacementTimer += 1.0f;
    // A drone gets no protection time of its own. With the timer at zero the subtraction takes it
    // below zero, and the protection ends in this same call unless the trailer holds it.
    if (car.IsDrone != 0 && !hold) car.PlacementTimer = 0.0f;
    car.PlacementTimer -= dt;
    if (!(car.PlacementTimer > 0.0f)) car.EndPlacementProtection();
    // A drone still on its carrier takes over the carrier's time. This comes last so that it
    // replaces the zero set above.
    if (car.IsDrone != 0 && car.DroneFree == 0 && car.CarrierIndex >= 0 && car.CarrierIndex < kMaxCars)
        car.PlacementTimer = Cars()[car.CarrierIndex].PlacementTimer;
}

// Step 11: a computer car on a waypoint route passes its current waypoint
// and goes on to the next, or ends its route (out of the race, or cruising
// on).
void FollowWaypointRoute(Car& car, const RaceRulesLinks& links) {
    RoadState& roads = Roads();
    CarRoads& r = RoadsOf(car);
    CarKi& ki = r.ki;
    // Goes on only for a computer car that is still racing and has the waypoint module active;
    // cruising cars and cars driven by a player leave here.
    if (!Computer(car) || OutOfRace(car) || roads.net.segmentCount() <= 0 || ki.KiModuleActive == 0 ||
        ki.KiModule != kKiModuleWaypoint || car.AiRole != kKiRaces)
        return;
    const std::vector<Waypoint>& points = roads.waypoints.points;
    // A target index outside the list leaves the driver without a destination, so it goes idle
    // instead of indexing the points.
    if (ki.KiTargetIndex < 0 || static_cast<size_t>(ki.KiTargetIndex) >= points.size()) {
        car.AiRole = kKiIdle;
        return;
    }
    const Waypoint& point = points[static_cast<size_t>(ki.KiTargetIndex)];
    const RoadPosition& position = r.roadPosition;
    // A waypoint can be passed only on its own segment, since t values of different segments
    // cannot be compared.
    if (position.segment < 0 || point.segment != position.segment) return;
    // The position t grows along the road and shrinks against it, so the comparison turns with the
    // direction of travel. For a waypoint at 0.6, a car driving along the road at 0.5 has not
    // reached it, but one driving against the road at 0.5 has passed it.
    const bool along = IsAlongRoad(roads.net, position.travelDirection, position.segment, position.t);
    if (along ? point.t > position.t : position.t > point.t) return;
    ++ki.KiWaypoint;
    // Kept before the progress update, so that the script is given the number of the waypoint just
    // passed whatever that update does to the counter.
    const int32_t n = ki.KiWaypoint;
    if (UpdateWaypointProgress(roads, car)) {
        // The route goes on: the driver gets the stop time as its wait at this waypoint.
        ki.KiWaypointWait = ki.KiWaypointStopTime;
        CallWithCarInt(links.Script, "OnWaypointDone", car, n);
        return;
    }
    // The route is over. Without cruising the driver goes idle and the car leaves the race;
    // otherwise it stays in traffic below. The script hears OnWaypointDone and then OnRaceFinished
    // in both cases.
    if (ki.KiCruiseAfterRoute == 0) {
        car.Flags |= kCarOutOfRace;
        car.AiRole = kKiIdle;
    } else {
        // Turns the car into a cruising one. The recent segments, the route plan and the driver's
        // arguments belong to the old route and are cleared before the cruise costs are set, so
        // that they do not steer the new drive.
        car.AiRole = kKiRaces;
        ki.KiModuleActive = 1;
        ki.KiModule = kKiModuleCruising;
        car.ClearRecentSegments();
        r.routePlan.Reset();
        car.Flags &= ~kCarOutOfRace;
        ClearKiArgs(roads, car);
        SetCruiseRoadCosts(roads, car);
    }
    CallWithCarInt(links.Script, "OnWaypointDone", car, n);
    CallWithCar(links.Script, "OnRaceFinished", car);
}

// Step 14: the location picked on the map is forgotten once the player's
// car has reached it.
void ClearReachedNaviTarget(const Car& car) {
    if (!IsPlayer(car)) return;
    SelectedMapLocation& target = CurrentMapCamera().Selected;
    // A negative segment means that no location is picked.
    if (target.Segment < 0) return;
    const float dx = car.Pos[0] - target.Point[0];
    const float dz = car.Pos[2] - target.Point[2];
    const float dy = car.Pos[1] - target.Point[1];
    // Near means within 160 units on the ground plane and from 5 below to 100 above the point. The
    // height test keeps a car on a road well below the target from clearing it.
    if (dx * dx + dz * dz < 160.0f * 160.0f && dy > -5.0f && dy < 100.0f) target = SelectedMapLocation{};
}

// Step 6.
void RunRaceTime(Car& car, float dt, bool trackLoaded) {
    const RaceState& state = CurrentRaceState();
    // A car that is out of the race keeps its times as they were, so they can serve as its result.
    if (car.IsParticipant == 0 || state.RaceClockRunning == 0 || OutOfRace(car)) return;
    car.DriveTime += dt;
    // Before the first crossing of the start line Lap is 0 and only DriveTime runs. Without a
    // track there are no laps to wait for, so the race time runs at once.
    if (!(car.Lap > 0 || !trackLoaded)) return;
    car.RaceTime += dt;
    // Zero or less becomes 0 and stays there, so a car without a time limit does not run out of
    // time. An allowance that runs out goes below zero for one update: 0.01 with a dt of 0.02
    // leaves -0.01, which steps 15 and 24 read in this same call. The next call sets it back to 0.
    car.TimeAllowance = car.TimeAllowance <= 0.0f ? 0.0f : car.TimeAllowance - dt;
    car.AverageSpeedTime += dt;
    car.AverageSpeedDistance += car.Speed * dt;
    // Waits for a tenth of a second of data, which avoids dividing by zero or by a tiny time.
    if (car.AverageSpeedTime > 0.1f) car.AverageSpeed = car.AverageSpeedDistance / car.AverageSpeedTime;
}

// Step 10: the fast spells of goal 5.
void CountFastSpells(Car& car, float dt) {
    if (RaceInfo.Mission == 0 || RaceInfo.GoalSet[kGoalFastDriveSpeed] == 0) return;
    // Being too slow or having a wheel off the ground breaks the spell and starts the timer again
    // from zero.
    if (car.SpeedDisplay < RaceInfo.FastDriveSpeed ||
        (car.Flags & kCarWheelContactBits) != kCarWheelContactBits) {
        car.FastDriveTimer = 0.0f;
        return;
    }
    // A spell counts after half a second at speed. The timer then drops to -4.5, so holding the
    // speed counts again after another 5 s: at about 0.5 s, 5.5 s and 10.5 s. Slowing down clears
    // the negative value, after which half a second is enough again.
    if (car.FastDriveTimer < 0.5f) {
        car.FastDriveTimer += dt;
        if (car.FastDriveTimer >= 0.5f) {
            ++car.FastDriveCount;
            car.FastDriveTimer = -4.5f;
        }
    }
}

// Step 19: the goal of the player's car in modes 8, 13, 15, 16, 17 and 18;
// true when the race is decided.
bool PlayerGoal(Car& car, float dt, const RaceRulesLinks& links) {
    RaceState& state = CurrentRaceState();
    CarArray& cars = Cars();
    const int32_t n = std::clamp(cars.NumCars, 0, kMaxCars);
    switch (state.RaceMode) {
        case kModeFoxHunting: {
            // Looks for the car that started from grid position 1 and times how long it has been
            // out of the lead. FoxDecided stops the count, so the text and the position are
            // recorded once.
            for (int32_t i = 0; i < n; ++i) {
                Car& fox = cars[i];
                if (RaceInfo.Cars[i].GridPos != 1 || state.FoxDecided != 0) continue;
                // The timer starts again when the fox leads, when the clock stands, or when the
                // player leads with a set-back pending. The time must therefore be reached without
                // a break.
                if (fox.Position == 1 || state.RaceClockRunning == 0 ||
                    (car.Position == 1 && car.SetBackPending >= 1)) {
                    fox.FoxTimer = 0.0f;
                    continue;
                }
                fox.FoxTimer += dt;
                if (fox.FoxTimer >= RaceInfo.StopTime + 1.0f) {
                    state.FoxDecided = 1;
                    if (links.Hud != nullptr)
                        links.Hud->ShowCarEventText(
                            car.Slot,
                            RaceUiText(links.Texts, i == car.Slot ? kTextFoxPlayer : kTextFoxHunter));
                    state.FoxDecidedPosition = car.Position;
                }
            }
            // The mode also counts as decided while ShowFailureText is zero, whatever the fox
            // timer says.
            return state.FoxDecided != 0 || RaceInfo.ShowFailureText == 0;
        }
        case kModeDestroy:
        case kModeStop:
        case kModeBrakeFail: {
            const int32_t limit = RaceInfo.GoalValues[kGoalNumOppKills];
            // Starts from the assumption that the goal is reached; one opponent still in play is
            // enough to refuse it. Wrecked opponents are passed over and so count as dealt with.
            bool holdsOut = false;
            for (int32_t i = 0; i < n; ++i) {
                // With a limit, cars with a higher index do not matter. For a limit of 3 and the
                // player in slot 0, cars 1, 2 and 3 count.
                if (i == car.Slot || (limit > 0 && i > limit)) continue;
                Car& opponent = cars[i];
                if (opponent.Wrecked != 0) continue;
                if (state.RaceMode == kModeDestroy) {
                    holdsOut = true;
                    continue;
                }
                // Held means within 80 units of the player (80 squared is 6400), past the start
                // line and slower than 1 m/s.
                const bool held = DistanceSquared(opponent.Pos, car.Pos) < 6400.0f &&
                                  opponent.LapCounter > 0 && opponent.Speed < 1.0f;
                if (!held) {
                    // The hold time is kept on the player's car, not on the opponent, so an
                    // opponent that gets away sets it back to zero.
                    car.StopHold = 0.0f;
                    holdsOut = true;
                    continue;
                }
                car.StopHold += dt;
                // The set-back counters stay at zero during the hold, so standing still here does
                // not add up towards a set-back.
                opponent.SetBackIdle = 0.0f;
                opponent.SetBackTimer = 0.0f;
                opponent.SetBackDone = 0;
                if (car.StopHold > RaceInfo.StopTime) {
                    // The opponent is not marked as holding out in this pass, so the goal can be
                    // reached in the very update that stops it.
                    Fail(opponent, kEndStopped, 0.0f);
                } else {
                    holdsOut = true;
                }
            }
            return !holdsOut;
        }
        case kModeContact:
            // The countdown is started only while none is running; otherwise staying in the zone
            // would push it back to 2 s on each update. This mode is not decided here, hence the
            // false below.
            if (state.CarSwitched == 0 &&
                TestContactZone(car, cars, RaceInfo, dt, CurrentRaceLoad().Models[kModelLocation]) &&
                !(state.SwitchCountdown > 0.0f))
                state.SwitchCountdown = 2.0f;
            return false;
        case kModeSpeed: {
            if (state.RaceClockRunning == 0) return false;
            const std::vector<TrackSegment>& segments = Roads().track.segments;
            bool decided = false;
            const int32_t zone = RaceInfo.JumpZonePos;
            // Without a valid zone segment InJumpZone keeps its earlier value.
            if (zone >= 0 && static_cast<size_t>(zone) < segments.size()) {
                const float scale[3] = {RaceInfo.ContactSize, RaceInfo.ContactSize, RaceInfo.ContactSize};
                state.InJumpZone = IsCarInMarkerBox(car, segments[static_cast<size_t>(zone)].position,
                                                    segments[static_cast<size_t>(zone)].orientation, scale,
                                                    CurrentRaceLoad().Models[kModelCheckpointBox])
                                       ? 1
                                       : 0;
            }
            // The action button is the jump. Inside the zone it ends the race as a success;
            // anywhere else the car explodes at once and has failed.
            if (car.ActionButton != 0 && !OutOfRace(car) && car.Wrecked == 0) {
                if (state.InJumpZone != 0) {
                    car.Flags |= kCarOutOfRace;
                    car.SetBackPending = 1;
                    car.Landed = 1;
                    decided = true;
                } else {
                    Explode(car, 0.0f, links);
                    car.Flags |= kCarFailed;
                }
            }
            if (car.Wrecked == 0 && car.Landed == 0) {
                // Rounded to whole km/h before the comparison: 22.1 m/s is 79.56 km/h and counts
                // as 80, so it meets a limit of 80.
                const float kmh = std::floor(car.Speed * 3.6f + 0.5f);
                if (kmh < RaceInfo.RaceSpeedLimit) {
                    // One or two slow updates are forgiven; the third in a row sets off the
                    // explosion. A single update at the limit starts the count again.
                    if (++car.SpeedDrops > 2 && !OutOfRace(car)) {
                        Explode(car, car.WaterDepth > 10.0f && car.WaterLevel > -5000.0f ? 2.0f : 0.0f,
                                links);
                        car.Flags |= kCarFailed;
                    }
                } else {
                    car.SpeedDrops = 0;
                }
            }
            return decided;
        }
        default:
            return false;
    }
}

// Step 20: the player's car is put over the finish.
void PutOverFinish(Car& car, TrackPosition& now, TrackPosition& before, const TrackRoads& track) {
    RaceState& state = CurrentRaceState();
    const float length = track.RoadLength;
    // Position, lap and both track distances are set together, so that CountLoopedLaps, which runs
    // next, agrees. From length - 1 to length is a move of 1, which is no crossing, and with Lap
    // at TotalLaps + 1 a lower lap counter brings no new lap event. The total distance it works
    // out is the same as the one set here.
    car.Position = 1;
    car.Lap = RaceInfo.TotalLaps + 1;
    before.distance = length - 1.0f;
    now.distance = length;
    car.TotalDistance = static_cast<float>(car.LapCounter) * length + length;
    state.RaceDecided = 1;
    // Once the fox hunt is decided it is over for all cars, not just for the player.
    if (state.RaceMode == kModeFoxHunting) {
        CarArray& cars = Cars();
        for (int32_t i = 0; i < std::clamp(cars.NumCars, 0, kMaxCars); ++i)
            cars[i].Flags |= kCarOutOfRace;
    }
}

// Reads LapClock as the finished lap, so the callers must reset the clock after this call, not
// before.
void TakeLapTime(Car& car) {
    car.LapTimeShow = 4.99f;
    car.LastLapTime = car.LapClock;
    // A best time of zero means no lap so far. The lap record is tested inside this branch because
    // a lap that does not beat the car's own best cannot beat the record either.
    if (car.LastLapTime < car.BestLapTime || car.BestLapTime == 0.0f) {
        car.BestLapTime = car.LastLapTime;
        if (car.BestLapTime < RaceInfo.LapRecordTime || !(RaceInfo.LapRecordTime > 0.0f)) {
            RaceInfo.LapRecordTime = car.BestLapTime;
            RaceInfo.LapRecordHolder = car.Slot;
            LogLine("Lap record: car %i, %.2f s\n", car.Slot, static_cast<double>(car.BestLapTime));
        }
    }
    car.SlowestLapTime = std::max(car.SlowestLapTime, car.LastLapTime);
}

// Step 21: laps on a looped track. The line is crossed between the last
// place on the road (before) and the place now when the shorter way round
// from one to the other passes the line. Off the road nothing is counted and
// before stays where the car left the road (step 23), so a jump of the track
// position out there neither counts nor uncounts a lap: the car is judged by
// where it comes back onto the road, or where a set-back puts it.
void CountLoopedLaps(Car& car, const TrackPosition& now, const TrackPosition& before, float length,
                     const RaceRulesLinks& links) {
    RaceState& state = CurrentRaceState();
    if (!OffTheRoad(now)) {
        // On a track of 5000, going from 4990 to 10 is a move of -4980, less than -2500, so the
        // line was crossed forwards. From 10 to 4990 it was crossed backwards.
        const float moved = now.distance - before.distance;
        if (moved < -0.5f * length) {
            ++car.LapCounter;
        } else if (moved > 0.5f * length) {
            // Reversing over the line takes back one crossing, but never below Lap - 1. A car in
            // lap 3 drops to 2 however often it backs over, and the next forward crossing brings
            // it to 3, which is no new lap.
            car.LapCounter = std::max(car.LapCounter - 1, car.Lap - 1);
        }
    }
    // Lap is the highest count reached, so the events below happen once per lap even if the car
    // drives to and fro over the line.
    if (car.LapCounter > car.Lap) {
        car.Lap = car.LapCounter;
        if (car.Lap >= 2) car.DamageCausedRecent = 0;
        if (!Computer(car)) state.TrafficStartTime = 0.0f;
        CallWithCarInt(links.Script, "OnLapDone", car, car.Lap);
        // The crossing into lap 1 is the start and has no time. A lap marked by LapAhead gets no
        // time either, and the mark is used up by this crossing.
        if (car.Lap > 1 && car.LapAhead == 0) TakeLapTime(car);
        car.LapAhead = 0;
        // Comes before the nitro test on purpose: Finish sets FirstCarFinished, so the finishing
        // car gets no refill.
        if (state.LapFinishRule != 0 && (car.Lap > RaceInfo.TotalLaps || state.FirstCarFinished != 0)) {
            Finish(car, links);
        }
        if (RaceInfo.Nitro > 0.0f && car.Lap > 1 &&
            (car.Lap <= RaceInfo.TotalLaps || state.RaceMode == kModeTraining) && state.FirstCarFinished == 0)
            StartNitroRefill(car);
        if (IsPlayer(car) && links.Hud != nullptr) links.Hud->PushPositionDisplay();
        // With waypoint routes a new lap starts with no next waypoint chosen and its timer at
        // zero.
        if (!Roads().waypoints.routes.empty()) {
            car.NextWaypoint = -1;
            car.WaypointTimer = 0.0f;
        }
        // Reset after TakeLapTime has read it.
        car.LapClock = 0.0f;
    }
    car.TotalDistance = static_cast<float>(car.LapCounter) * length + now.distance;
}

// Step 22: laps on a point-to-point track.
void CountOpenLaps(Car& car, const TrackPosition& now, const TrackRoads& track, const RaceRulesLinks& links) {
    RaceState& state = CurrentRaceState();
    // An index outside the track gives distance 0 instead of reading past the segments.
    auto distanceOf = [&](int32_t segment) {
        if (segment < 0 || segment >= static_cast<int32_t>(track.segments.size())) return 0.0f;
        return track.segments[static_cast<size_t>(segment)].distance;
    };
    // The counter has three stages here: 0 before the start, 1 on the way, 2 past the finish. The
    // chain allows one change per update, so a car does not start and finish in the same call.
    if (car.LapCounter == 0 && now.distance >= distanceOf(state.StartSegment)) {
        car.LapCounter = 1;
        if (!Computer(car)) state.TrafficStartTime = 0.0f;
    } else if (car.LapCounter == 1 && now.distance >= distanceOf(state.FinishSegment)) {
        car.LapCounter = 2;
        // With NoFlyingFinish set, passing the segment does not end the race; step 13 does so at
        // the finish waypoint. Until then a car that rolls back before the finish returns to stage
        // 1 below.
        if (RaceInfo.NoFlyingFinish == 0) Finish(car, links);
    } else if (car.LapCounter == 2 && !OutOfRace(car) && now.distance < distanceOf(state.FinishSegment)) {
        car.LapCounter = 1;
    }
    if (car.LapCounter > car.Lap) {
        car.Lap = car.LapCounter;
        if (car.Lap >= 2) car.DamageCausedRecent = 0;
        // Lap does not fall back with the counter, so crossing the finish again after rolling back
        // gives no second lap time.
        if (car.Lap == 2) TakeLapTime(car);
        car.LapClock = 0.0f;
    }
    car.TotalDistance = now.distance;
}

// Step 25.
void ScoreClumsiness(Car& car, const RaceRulesLinks& links) {
    const RaceState& state = CurrentRaceState();
    // Impacts are summed until the car has been free of contact for the window, so a long scrape
    // along a wall gives one award instead of many. The sum is cleared even when nothing is
    // scored, or it would be added to the next accident.
    if (car.SinceStaticContact > kScoreWindow) {
        if (car.StaticImpactSum > kImpactThreshold && state.ScoringEnabled != 0 &&
            state.NoStaticHitScore == 0)
            AwardScore(car, Score::Clumsy, ClumsinessPoints(car.StaticImpactSum), links);
        car.StaticImpactSum = 0.0f;
    }
    if (car.SinceBodyContact > kScoreWindow) {
        if (car.VehicleImpactSum > kImpactThreshold && state.ScoringEnabled != 0)
            AwardScore(car, Score::Clumsy, ClumsinessPoints(car.VehicleImpactSum), links);
        car.VehicleImpactSum = 0.0f;
    }
}

// Step 26: the advantage gained off the road.
void ScoreCheating(Car& car, const TrackPosition& now, const TrackRoads& track, float dt,
                   const RaceRulesLinks& links) {
    const RaceState& state = CurrentRaceState();
    if (state.TestCentre == 0 && state.ScoringEnabled != 0) {
        const bool off = OffTheRoad(now);
        // Leaving the road records where and when the excursion began; the measurements run until
        // the car is back on the road.
        if (off && car.OffRoadActive == 0) {
            car.OffRoadActive = 1;
            car.OffRoadDistance = 0.0f;
            car.OffRoadTopSpeed = car.Speed;
            car.OffRoadTime = 0.0f;
            car.OffRoadStartSegment = now.segment;
            car.OffRoadStartDistance = now.distance;
        } else if (off) {
            car.OffRoadDistance += car.Odometer - car.PrevOdometer;
            car.OffRoadTopSpeed = std::max(car.OffRoadTopSpeed, car.Speed);
            car.OffRoadTime += dt;
        } else if (car.OffRoadActive != 0) {
            car.OffRoadActive = 0;
            // Short cuts of a corner are ignored: the car must have been off for more than 0.2 s
            // and 4 m. This also keeps the division by the time below away from zero.
            if (car.OffRoadTime > 0.2f && car.OffRoadDistance > 4.0f && track.count > 0) {
                const float length = track.RoadLength;
                float gained = now.distance - car.OffRoadStartDistance;
                if (track.closed && length > 0.0f) {
                    // Takes the shorter way round when the line lies between the two places. On a
                    // track of 5000, leaving at 4900 and returning at 100 gives -4800, which
                    // becomes 200.
                    if (gained > 0.5f * length) gained -= length;
                    if (gained < -0.5f * length) gained += length;
                }
                // Track distances are in tenths of a metre, so more than 1 m must have been
                // gained.
                if (gained * 0.1f > 1.0f) {
                    const float speed = car.OffRoadDistance / car.OffRoadTime;
                    int32_t count = now.segment - car.OffRoadStartSegment + 1;
                    // Wraps past the last segment. From 98 to 2 on a track of 100 the count is -95
                    // + 100 = 5: segments 98, 99, 0, 1 and 2.
                    if (count <= 0) count += track.count;
                    float lengthSum = 0.0f;
                    float timeSum = 0.0f;
                    for (int32_t k = 0; k < count; ++k) {
                        const int32_t s = (car.OffRoadStartSegment + k) % track.count;
                        const int32_t prev = (s + track.count - 1) % track.count;
                        float l = track.segments[static_cast<size_t>(s)].distance -
                                  track.segments[static_cast<size_t>(prev)].distance;
                        // The first segment follows the last one, so its difference to it is
                        // negative until the track length is added.
                        if (l < 0.0f) l += length;
                        lengthSum += l;
                        if (l == 0.0f) continue;
                        // Works out how long the road itself would have taken at the car's average
                        // off-road speed, slowed in bends to what the grip allows. A roadRadius of
                        // zero is a straight without such a limit; a radius of 30 with a grip of 1
                        // allows about 19 m/s.
                        const float curve = track.segments[static_cast<size_t>(s)].roadRadius;
                        float v = speed;
                        if (curve != 0.0f)
                            v = std::min(speed, std::sqrt(std::fabs(curve) * car.GripCopy * 12.0f));
                        if (v > 0.0f) timeSum += l / v;
                    }
                    if (lengthSum > 0.0f) {
                        // The mean time per length times the metres gained is the time the road
                        // would have needed; the time spent off it is taken away. With 500 units
                        // gained (50 m) at 20 m/s on a straight that is 2.5 s; after 1.5 s off the
                        // road the advantage is 1 s, and 1.33 + 0.25 is cut to 1 point.
                        const float advantage = timeSum / lengthSum * gained * 0.1f - car.OffRoadTime;
                        const auto points = static_cast<int32_t>(advantage * 1.33f + 0.25f);
                        if (points > 0) AwardScore(car, Score::Cheat, std::min(points, 10), links);
                    }
                }
            }
        }
    }
    // Updated even when scoring is off, so that the distance added above is that of a single
    // update.
    car.PrevOdometer = car.Odometer;
}

// Step 27.
void ScoreUnfairDriving(Car& car, float dt, const RaceRulesLinks& links) {
    if (CurrentRaceState().ScoringEnabled == 0) return;
    CarArray& cars = Cars();
    int32_t points = 0;
    // Judges one blame clock and its impact. A clock below 2 s runs up, and the update in which it
    // reaches 2 s decides; after that the impact merely fades by 1 a second. Both are references
    // into the car's arrays, so the changes stay.
    auto blame = [&](float& clock, float& impact, bool victimLong) {
        if (clock >= 2.0f) {
            impact = std::max(impact - dt, 0.0f);
            return 0;
        }
        clock += dt;
        if (clock < 2.0f || !victimLong || impact < 8.0f) return 0;
        // One point per doubling from 8 upwards: 8 gives 1, 16 gives 2 and 40 gives 3. The impact
        // is then cleared so that it is not scored again.
        const auto p = static_cast<int32_t>(std::floor(std::log2(impact) - 2.0f));
        impact = 0.0f;
        return std::max(p, 0);
    };
    for (int32_t j = 0; j < std::clamp(cars.NumCars, 0, kMaxCars); ++j) {
        if (j == car.Slot || cars[j].IsParticipant == 0) continue;
        // Stops counting once it reaches 10 s; the test below needs no more than 4 s.
        if (car.VictimClock[j] < 10.0f) car.VictimClock[j] += dt;
        car.VictimImpact[j] = 0.0f;
        const bool victimLong = car.VictimClock[j] > 4.0f;
        points += blame(car.BlameClock[j], car.BlameImpact[j], victimLong);
        points += blame(car.SideBlameClock[j], car.SideBlameImpact[j], victimLong);
    }
    // The points from all opponents in this update make one award of at most 4.
    if (points > 0) AwardScore(car, Score::Unfair, std::min(points, 4), links);
}

}  // namespace

int32_t ClumsinessPoints(float impactSum) {
    // One point up to the threshold, then one more for each 8 above it, held between 1 and 4: 27
    // gives 1, 36 gives 3, and 44 or more gives 4.
    return std::clamp(1 + static_cast<int32_t>((impactSum - kImpactThreshold) * 0.125f), 1, 4);
}

// Only arms the refill: it records what the tank lacks now, and UpdateNitroRefill adds it over the
// next updates. A race without nitro leaves the timer alone.
void StartNitroRefill(Car& car) {
    if (RaceInfo.Nitro > 0.0f) {
        car.NitroRefillTimer = kRefillTime;
        car.NitroRefillLeft = RaceInfo.Nitro - car.NitroAmount;
    }
    car.NitroRefillMessage = 0;
}

void UpdateNitroRefill(Car& car, float frameTime, const RaceRulesLinks& links) {
    if (!(car.NitroRefillTimer > 0.0f) || !(RaceInfo.Nitro > 0.0f)) return;
    // Never adds more than is still lacking, so the tank is not overfilled by the refill. A lack
    // of 0.4 is filled in 0.8 s.
    const float step = std::min(frameTime * 0.5f, car.NitroRefillLeft);
    car.NitroAmount += step;
    car.NitroRefillLeft -= step;
    // A full tank ends the refill early; clearing the timer lets the test below show the message
    // in this same update.
    if (!(car.NitroRefillLeft > 0.0f)) car.NitroRefillTimer = 0.0f;
    car.NitroRefillTimer -= frameTime;
    if (!(car.NitroRefillTimer > 0.0f)) {
        car.NitroRefillTimer = 0.0f;
        if (!Computer(car) && links.Hud != nullptr)
            links.Hud->ShowCarEventText(car.Slot, RaceUiText(links.Texts, kTextNitroRefilled));
    }
}

// The time is shared by the whole race and not tied to a car, so this belongs once in a frame, not
// once per car.
void AdvanceRaceTime(float frameTime) {
    if (CurrentRaceState().RaceClockRunning != 0) CurrentRaceTime().RaceTime += frameTime;
}

// Gathers the values anew from the race state, switches and links on each call, so the damage step
// sees changes made earlier in the same update.
CarDamageContext RaceDamageContext(float frameTime, const RaceRulesLinks& links) {
    CarDamageContext damage;
    damage.FrameTime = frameTime;
    damage.RaceClock = CurrentRaceState().RaceClock;
    damage.Frame = RaceFrameContextOf(frameTime).VehiclesNow();
    damage.DamageOn = Switches.DamageEnabled;
    damage.RaceMode = CurrentRaceState().RaceMode;
    damage.ParticleDetail = links.ParticleDetail;
    damage.PlayerCar = Cars().PlayerCar;
    damage.SplitScreen = RaceInfo.SplitScreen != 0;
    damage.Hud = links.Hud;
    damage.Texts = links.Texts;
    damage.Links = links.Damage;
    return damage;
}

// Call once per car and frame. The early returns matter: waypoint, checkpoint and free ride races
// leave before the laps and scores, and so does a race without a loaded track. In the knock-out
// mode the last car fails when too few places are left: with 6 cars and a lap counter of 3, 6 - 3
// + 1 = 4 places remain, so a car in position 5 is out.
void UpdateRaceRules(Car& car, float frameTime, const RaceRulesLinks& links) {
    const float dt = frameTime;
    RaceState& state = CurrentRaceState();
    const int32_t mode = state.RaceMode;
    const TrackRoads& track = Roads().track;
    // The segment list must hold at least as many entries as the count says, because the scoring
    // indexes it by that count.
    const bool trackLoaded = track.loaded() && track.segments.size() >= static_cast<size_t>(track.count);
    CarRoads& roads = RoadsOf(car);
    // 1.
    if (RaceInfo.Nitro > 0.0f) {
        // Using nitro restarts the idle time. After more than 5 s without use the tank regains 1.0
        // a minute, up to the race's full amount.
        car.NitroIdle = car.NitroActive != 0 ? 0.0f : car.NitroIdle + dt;
        if (car.NitroIdle > kNitroIdleRegen)
            car.NitroAmount = std::min(car.NitroAmount + dt / 60.0f, RaceInfo.Nitro);
    }
    // 2.
    RunDown(car.ScoringWindow, dt);
    RunDown(car.HardContactTimer, dt);
    RunDown(car.ContactTime, dt);
    RunDown(car.FrontContactTime, dt);
    RunDown(car.RearContactTime, dt);
    car.SinceBodyContact += dt;
    car.SinceStaticContact += dt;
    car.SincePlayerContact += dt;
    RunDown(car.WheelMessageTimer, dt);
    PutWheelsBack(car, dt, links);
    // 3.
    RunPlacementProtection(car, dt);
    // 4.
    UpdateWreck(car, dt, WreckLinks{links.Script, links.Hud, links.Texts, Cars()});
    if ((mode == kModeTrackCheckpoint || mode == kModeKORace) && car.Wrecked != 0 && car.ViewCulled == -1) {
        car.Active = 0;
        StopCarSounds(car);
    }
    // 5.
    car.UpdateDamage(RaceDamageContext(dt, links));
    // 6.
    RunRaceTime(car, dt, trackLoaded);
    // 7.
    if (state.AllWrecked == 0 && state.IntroWait == 0) {
        // In these modes the lap clock stands still for a car that is held or out of the race; in
        // the others it runs on.
        const bool standing =
            (OutOfRace(car) || Held(car)) && (mode == kModeWaypoint || mode == kModeCheckpoint ||
                                              mode == kModeTrackCheckpoint || mode == kModeRallye);
        if (!standing) car.LapClock += dt;
    }
    // 8.
    UpdateNitroRefill(car, dt, links);
    // 9.
    if (state.RaceClockRunning != 0) {
        // The hit timers run down only in updates without car contact. The contact flag is cleared
        // afterwards, so it must be set again for the next update to count as contact.
        if (car.InCarContact == 0)
            for (float& timer : car.OpponentHitTimer)
                if (timer > 0.0f) timer -= dt;
        car.InCarContact = 0;
    }
    // 10.
    CountFastSpells(car, dt);
    // 11.
    FollowWaypointRoute(car, links);
    // 12.
    if (IsPlayer(car))
        for (WaypointEntry& w : Roads().waypoints.entries)
            w.value0 = w.reached != 0 ? std::min(w.value0 + dt, 1.0f) : std::max(w.value0 - dt, 0.0f);
    // 13.
    if (RaceInfo.NoFlyingFinish != 0 && !OutOfRace(car) && ReachedFinishWaypoint(car, links.Script))
        Finish(car, links);
    // 14.
    ClearReachedNaviTarget(car);
    const bool checkpointsRun = state.AllWrecked == 0 && state.IntroWait == 0;
    // 15.
    if (mode == kModeWaypoint || mode == kModeCheckpoint) {
        // A held car passes no checkpoints, except in a race with a flying start waypoint.
        if ((!Held(car) || RaceInfo.FlyingStartWaypoint != 0) && checkpointsRun)
            UpdateWaypointCheckpoints(car, dt, WreckLinks{links.Script, links.Hud, links.Texts, Cars()});
        // Step 6 leaves a negative allowance for one update only, so this test must run in the
        // same call.
        if (state.RaceClockRunning != 0 && !OutOfRace(car) && car.TimeAllowance < 0.0f)
            Fail(car, kEndTimeUp, mode == kModeWaypoint ? 1.0f : 0.0f);
        return;
    }
    // 16.
    if (mode == kModeFreeRide) return;
    // 17.
    if (mode == kModeKORace && car.Position == state.NumCarsAtStart &&
        RaceInfo.CarCount - car.LapCounter + 1 < car.Position)
        Fail(car, kEndKnockedOut, 0.0f);
    // 18.
    if (!trackLoaded) return;
    // Both are references into the road entry, so what PutOverFinish writes is what the lap count
    // and step 23 see.
    TrackPosition& now = roads.trackPosition;
    TrackPosition& before = roads.prevTrackPosition;
    // 19. and 20.
    if (IsPlayer(car) && PlayerGoal(car, dt, links)) PutOverFinish(car, now, before, track);
    // 21. and 22.
    if (track.closed) {
        // Without a length the half-way test for crossing the line has no meaning, so no laps are
        // counted.
        if (track.RoadLength > 0.0f) CountLoopedLaps(car, now, before, track.RoadLength, links);
    } else {
        CountOpenLaps(car, now, track, links);
    }
    // 23. On a looped track off the road before keeps the last place on it.
    if (!track.closed || !OffTheRoad(now)) before = now;
    // 24.
    if ((mode == kModeTrackCheckpoint || mode == kModeRallye) && !Held(car) && checkpointsRun)
        UpdateTrackCheckpoints(car, WreckLinks{links.Script, links.Hud, links.Texts, Cars()});
    if (mode == kModeTrackCheckpoint && state.RaceClockRunning != 0 && !OutOfRace(car) &&
        car.TimeAllowance < 0.0f)
        Fail(car, kEndTimeUp, 0.0f);
    // 25. to 27.
    ScoreClumsiness(car, links);
    ScoreCheating(car, now, track, dt, links);
    ScoreUnfairDriving(car, dt, links);
    // 28.
    if (OutOfRace(car)) StopTimerVoice(CurrentRaceSamples());
}

}  // namespace bm
