/*
 * Drives computer cars one step at a time and takes the script commands that tell them what to do.
 * UpdateKiDriver prepares the frame and hands the car to exactly one outcome: stopping, the module
 * driver or the track race driver. The module driver turns the chosen module into a KiGoal, plans
 * a path to it, then steers, limits speed, picks a gear and sets the pedals, leaving early when a
 * stage fails. SetKiModule writes the CarKi fields that these steps read later. State lives in the
 * car's CarRoads entry, and a car without one is skipped.
 */
#include "drivers/ki_driver.h"

#include <algorithm>
#include <cmath>

#include "drivers/car_ki.h"
#include "drivers/ki_cruise.h"
#include "drivers/ki_defend.h"
#include "drivers/ki_route.h"
#include "drivers/path_math.h"
#include "drivers/path_position.h"
#include "drivers/route_planner.h"
#include "drivers/track_race.h"
#include "drivers/track_steering.h"
#include "platform/random.h"
#include "platform/strings.h"
#include "race/race_info.h"
#include "roads/car_roads.h"
#include "roads/road_position.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

// Default distances in metres for a reaction whose command gives no complete pair. The gap between
// 20 and 50 keeps a car hovering around one distance from starting and ending the reaction over
// and over.
constexpr float kDefendActivation = 20.0f;
constexpr float kDefendRelease = 50.0f;
constexpr float kKiGearChangeSpeed = 0.5f;  // m/s against the gear wanted, the most at which it goes in

// The module commands; a script may write a name in any case.
constexpr std::string_view kKiModuleNames[] = {
    "Cruising",
    "Stop",
    "TurboStart",
    "Player",
    "Idle",
    "Waypoint",
    "WaypointCruise",
    "WaypointStopTime",
    "NewWaypointTrack",
    "OppSpeed",
    "Visibility",
    "OppStrength",
    "Hunt",
    "Escort",
    "Defend_Defensive",
    "Defend_Offensive",
    "Defend_OffensiveShoot",
    "Defend_None",
};

// The command's own spelling of a name given in any case; the name itself
// when it is no command.
std::string_view KiModuleName(std::string_view name) {
    // The returned view points into the constant table, so SetKiModule can compare names exactly
    // after this. An unknown name comes back unchanged and matches none of its branches.
    for (std::string_view known : kKiModuleNames)
        if (EqualsNoCase(known, name)) return known;
    return name;
}

// One threshold between two engine speeds.
int32_t DrawRevThreshold(int32_t lower, int32_t upper) {
    // The range is at least 10, so the modulo never divides by zero when upper is at or below
    // lower. Bounds 1500 and 6000 give 1500 to 5999; bounds 1500 and -1000 give 1500 to 1509.
    const int32_t range = std::max(upper - lower, 10);
    return lower + static_cast<int32_t>(SimpleRandom() % static_cast<uint32_t>(range));
}

// A module car without a way on: handbrake, the blocked timer running
// (brake 1 while still rolling).
void HoldModuleCar(RoadState& roads, Car& car, CarKi& ki, const KiDriverContext& context) {
    car.Throttle = 0.0f;
    ki.TargetSpeed = 0.0f;
    // Above 1 m/s only the brake works; the handbrake and the blocked timer wait until the car has
    // almost stopped.
    if (car.Speed > 1.0f) {
        car.Brake = 1.0f;
    } else {
        HoldKiCar(roads, car, true, context);
    }
}

// A stopping car pulls over to the road's edge on its side: its side 1
// unit inside the edge (the offset as seen along the segment, negated for a
// car that drives against it).
// The car's half width: the largest x of its bounding box (game units).
float KiCarHalfWidth(const Car& car) {
    // A negative bound counts as zero width, so the margins added by PullOver and RunRoutePlanner
    // never shrink.
    return std::max(car.Bounds[3], 0.0f);
}

// Writes a fixed lateral offset into the goal, which RunRoutePlanner copies into its request, so
// this has to run before the planner. A position off the network leaves the goal untouched.
void PullOver(const RoadNet& net, const Car& car, const RoadPosition& position, KiGoal& goal) {
    if (position.segment < 0 || position.segment >= net.segmentCount()) return;
    const float t = std::clamp(position.t, 0.0f, 1.0f);
    float profile[4];
    RoadProfileAt(net, position.segment, t, false, profile);
    // Room is the half width plus 1. With a half width of 1 and an edge at -6, a car left of the
    // centre (negative offset) gets -6 + 2 = -4; driving against the segment it gets 4.
    const float room = KiCarHalfWidth(car) + 1.0f;
    float offset = position.lateralOffset < 0.0f ? profile[0] + room : profile[3] - room;
    const float forward[3] = {car.Rot[2], car.Rot[5], car.Rot[8]};
    if (!IsAlongRoad(net, forward, position.segment, t)) offset = -offset;
    goal.lateralOffsetActive = 1;
    goal.lateralOffset = offset;
}

// The flag tells who drove last: the driver steps set it and the "Player" command clears it.
// Module commands use it to decide whether road costs are set up.
bool ComputerCar(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}

// What every module switch does: the module on, the reactions cleared, the
// route planner reset, the finished and taken-out marks cleared, the paths
// emptied.
void TakeModule(RoadState& roads, Car& car, CarRoads& r, int32_t module) {
    // Callers must set their own fields after this call, because it clears the stop mode, flags,
    // reactions and arguments. The role also becomes racing here, which undoes an idle role set
    // just before.
    CarKi& ki = r.ki;
    car.AiRole = kKiRaces;
    ki.KiStopMode = 0;
    ki.KiFlags = 0;
    ki.KiModuleActive = 1;
    ki.KiModule = module;
    ClearKiDefend(ki);
    ClearKiArgs(roads, car);
    r.routePlan.Reset();
    car.Flags &= ~(kCarOutOfRace | kCarFailed);
    r.nodePathCount = 0;
    r.linkPathCount = 0;
}

// Missing arguments and arguments of another type are treated alike, so callers need no separate
// size check.
bool Number(std::span<const KiArg> args, size_t i) {
    return i < args.size() && args[i].type == KiArg::Type::Number;
}

float NumberOr(std::span<const KiArg> args, size_t i, float fallback) {
    return Number(args, i) ? static_cast<float>(args[i].number) : fallback;
}

// A car index argument: -1 when missing or not a whole number in range.
int32_t CarIndexArg(std::span<const KiArg> args, size_t i, int32_t carCount) {
    // The range test comes before the cast because converting an out-of-range double to an integer
    // is undefined. The negated comparison also rejects NaN. A fraction is cut off, so 2.7 selects
    // car 2.
    if (!Number(args, i)) return -1;
    const double v = args[i].number;
    if (!(v >= 0.0) || v >= static_cast<double>(carCount)) return -1;
    return static_cast<int32_t>(v);
}

// Sets the reaction against one car, named by its index; an index out of range or NaN is ignored.
// The ranges are written for mode 0 too, and the fields of a reaction already running are not
// touched.
void SetDefend(CarKi& ki, double index, int32_t mode, bool ranges, float activation, float release) {
    if (!(index >= 0.0) || index >= static_cast<double>(kKiArgCount)) return;
    const auto i = static_cast<size_t>(index);
    ki.KiDefendMode[i] = mode;
    ki.KiDefendRange[i] = {ranges ? activation : kDefendActivation, ranges ? release : kDefendRelease};
}

// "Hunt" and "Escort".
void FollowCar(RoadState& roads, CarArray& cars, Car& car, CarRoads& r, std::span<const KiArg> args,
               bool escort) {
    // The role goes idle first, so a refused target leaves the car idle with its old module fields
    // intact; TakeModule makes it race again once the target is accepted. A car cannot follow
    // itself, and the player's car can be hunted but not escorted.
    CarKi& ki = r.ki;
    car.AiRole = kKiIdle;
    const int32_t target = CarIndexArg(args, 0, std::clamp(cars.NumCars, 0, kMaxCars));
    if (target < 0 || target == car.Slot || (escort && target == cars.PlayerCar)) return;
    TakeModule(roads, car, r, escort ? kKiModuleEscort : kKiModuleHunt);
    ki.KiTargetIndex = target;
    ki.KiDistance = NumberOr(args, 1, 10.0f);
    // An escort takes over the road costs of the car it follows, so that both weigh roads alike; a
    // hunter gets the ordinary computer driver costs instead.
    if (escort) {
        const RoadCosts costs = roads.cars[static_cast<size_t>(target)].roadCosts;
        r.roadCosts = costs;
        if (ComputerCar(car)) AllocRoadCosts(roads, car, costs);
    } else if (ComputerCar(car)) {
        SetKiRoadCosts(roads, car);
    }
    if (car.Slot == cars.PlayerCar) RaceInfo.PlayerKiModule = 1;
}

}  // namespace

// Brakes with the given strength while faster than 1 m/s, then swaps the brake for the handbrake.
// The blocked timer is cleared only while rolling and never advanced here, unlike in HoldKiCar, so
// a deliberate stop does not count as being blocked.
void StopKiCar(CarParts<const CarMotion, CarControl> car, CarKi& ki, float brake) {
    const CarMotion& motion = car;
    CarControl& control = car;
    control.Throttle = 0.0f;
    ki.TargetSpeed = 0.0f;
    if (motion.Speed > 1.0f) {
        control.Brake = brake;
        ki.KiBlockedTimer = 0.0f;
    } else {
        control.Handbrake = 1.0f;
        control.Brake = 0.0f;
    }
}

// Forgets the reactions and the state of a running one, with -1 meaning no car. The activation and
// release distances are kept, and a module or road costs replaced by a reaction are not restored
// here.
void ClearKiDefend(CarKi& ki) {
    ki.KiDefendMode.fill(0);
    ki.KiDefendRunMode = 0;
    ki.KiDefendCar = -1;
    ki.KiDefendPhase = 0;
    ki.KiDefendTimer = 0.0f;
    ki.KiDefendShots = 0;
}

// Returns the driver state and the advice to their default values, then fills in what differs: the
// default reaction distances and a strength held within 0.4 to 1.
void ResetKiDriver(RoadState& roads, const Car& car, float defaultStrength) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    static const CarKi kFresh;
    r->ki = kFresh;
    r->ki.KiDefendRange.fill({kDefendActivation, kDefendRelease});
    r->ki.OppStrength = std::clamp(defaultStrength, 0.4f, 1.0f);
    r->ki.KiStrength = r->ki.OppStrength;
    static const CarAdvice kFreshAdvice;
    r->advice = kFreshAdvice;
}

// With countBlocked the timer gains twice the frame time, 0.04 s for a frame of 0.02 s, and the
// stuck check runs at once. UpdateKiModule returns right after such a hold, so its own check at
// the end does not run a second time.
void HoldKiCar(RoadState& roads, Car& car, bool countBlocked, const KiDriverContext& context) {
    car.Handbrake = 1.0f;
    car.Brake = 0.0f;
    CarRoads* r = RoadsOf(roads, car);
    if (countBlocked && r != nullptr) {
        r->ki.KiBlockedTimer += 2.0f * context.FrameTime;
        CheckKiStuck(roads, car, context.FrameTime, context.RaceClock);
    }
}

// Plays with the throttle on the start line by moving between two states, with the brake held on.
// In state 1 the throttle is full until the engine reaches a random threshold; in state -1 it
// stays closed until the speed falls below a lower one. While StartDelay is above 3 the car only
// brakes.
void RevEngineAtStart(RoadState& roads, Car& car) {
    car.Brake = 1.0f;
    car.Throttle = 0.0f;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr || car.StartDelay > 3.0f) return;
    CarKi& ki = r->ki;
    // Non-finite engine speeds become 0, since casting them to an integer is undefined. The upper
    // bound lies 1000 below the maximum: 7000 gives 6000.
    const int32_t top = static_cast<int32_t>(std::isfinite(car.MaxRpm) ? car.MaxRpm : 0.0f) - 1000;
    const int32_t rpm = static_cast<int32_t>(std::isfinite(car.EngineRpm) ? car.EngineRpm : 0.0f);
    if (ki.RevState == 0) {
        ki.RevState = 1;
        ki.RevThreshold = DrawRevThreshold(1500, top);
    } else if (ki.RevState == 1) {
        if (rpm < ki.RevThreshold) {
            car.Throttle = 1.0f;
        } else {
            // The lower threshold comes from the bottom half of the span just climbed. Reaching
            // 4000 with top at 6000 draws from 1500 to 2749.
            ki.RevState = -1;
            ki.RevThreshold = DrawRevThreshold(1500, (std::min(top, rpm) + 1500) / 2);
        }
    } else if (rpm < ki.RevThreshold) {
        // The next peak lies in the upper half of what remains. Falling to 2600 with top at 6000
        // draws from 4300 to 5999.
        ki.RevState = 1;
        ki.RevThreshold = DrawRevThreshold((std::max(1500, rpm) + top) / 2, top);
    }
}

// The order of the cases is their priority: the flying start comes before idle, idle before taken
// out, and both before an active module. A failed car therefore stays stopped, module or not,
// until TakeModule clears its mark.
void UpdateKiDriver(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    CarAdvice& advice = r->advice;
    const float dt = context.FrameTime;

    // 1.
    car.Flags |= kCarComputerDriven;
    // Starting values for the frame. The handbrake is released every time, so whatever holds the
    // car must apply it again each step; a module car gets its grip factor replaced in
    // ResetFrameSpeeds.
    car.KiGripFactor = 1.2f;
    car.Handbrake = 0.0f;
    advice.FreeToAccelerate = 0;
    advice.JumpSpeedAhead = 0;
    ClearKiObstacles();

    // 2. Flying start on a checkpoint track.
    if (context.FlyingStartWaypoint && (car.Flags & kCarHeldAtStart) != 0 && ki.KiModuleActive == 0) {
        // Switches the waypoint module on directly, without TakeModule, so road costs, arguments
        // and reactions stay as they were. KiModuleActive is set now, so this case is not taken
        // again and the next step can reach the module driver.
        car.AiRole = kKiRaces;
        ki.KiModuleActive = 1;
        ki.KiWaypointStopTime = 0.0f;
        ki.KiModule = kKiModuleWaypoint;
        UpdateWaypointProgress(roads, car);
        return;
    }

    // 3. Idle.
    if (car.AiRole == kKiIdle) {
        StopKiCar(car, ki, 0.5f);
        car.SteerTarget = 0.0f;
        car.SmoothSteering(false, dt);
        return;
    }

    // 4. Taken out by the race rules.
    if ((car.Flags & kCarFailed) != 0) {
        StopKiCar(car, ki, 1.0f);
        return;
    }

    // 5. The module driver.
    if (ki.KiModuleActive != 0) {
        // The module driver needs the planner's storage; until it is allocated the car just brakes
        // to a stop.
        if (r->routePlan.Allocated()) {
            UpdateKiModule(roads, cars, car, context);
        } else {
            StopKiCar(car, ki, 1.0f);
        }
        return;
    }

    // 6. Nothing to race on.
    if (!roads.track.loaded() || car.IsParticipant == 0) {
        StopKiCar(car, ki, 1.0f);
        return;
    }

    // 7.
    UpdateTrackRaceDriver(roads, cars, car, context);
}

namespace {

// The frame's speed fields, and the grip of a strong driver.
void ResetFrameSpeeds(CarRoads& r, Car& car) {
    // Limits start at kKiNoLimit because later stages mostly lower them with a minimum. KiStrength
    // must already be set for the frame: 0.9 or less gives a grip factor of 1, 0.95 gives 1.1 and
    // 1 gives 1.2.
    CarKi& ki = r.ki;
    ki.KiSpeedLimit = kKiNoLimit;
    r.advice.AdvisedSpeed = kKiNoLimit;
    ki.KiBrakeDemand = 0.0f;
    r.advice.BrakeDemand = 0.0f;
    ki.KiReverse = 0;
    car.KiGripFactor = ki.KiStrength > 0.9f ? 1.0f + (ki.KiStrength - 0.9f) * 2.0f : 1.0f;
}

// The module's goal: Cruising, Hunt, Waypoint and Escort drive; any other
// module stops the car (false). The hunted or escorted car is named.
bool SetModuleGoal(RoadState& roads, CarArray& cars, Car& car, CarKi& ki, KiGoal& goal, const Car* player,
                   float dt, const Car*& hunted, const Car*& escorted) {
    // False means the car has already been told to stop and the frame is over. The module stays
    // active, so the car drives on as soon as its target is usable again.
    const int32_t carCount = std::clamp(cars.NumCars, 0, kMaxCars);
    if (ki.KiModule == kKiModuleHunt) {
        // The hunter aims at the target's current place on the road network. An invalid target,
        // the car itself or a target off the network gives segment -1 and a stop.
        const int32_t t = ki.KiTargetIndex;
        const int32_t segment = t >= 0 && t < carCount && t != car.Slot
                                    ? roads.cars[static_cast<size_t>(t)].roadPosition.segment
                                    : -1;
        if (segment < 0) {
            StopKiCar(car, ki, 1.0f);
            return false;
        }
        hunted = &cars[t];
        goal.goalSegment = segment;
        goal.goalParameter = roads.cars[static_cast<size_t>(t)].roadPosition.t;
        goal.plan = 1;
        goal.continuePastGoal = 1;
        goal.slowAtGoal = 1;
    } else if (ki.KiModule == kKiModuleCruising) {
        BuildCruisePath(roads, car, goal, player);
    } else if (ki.KiModule == kKiModuleWaypoint) {
        SetWaypointGoal(roads, car, goal, dt);
    } else if (ki.KiModule == kKiModuleEscort) {
        const int32_t t = ki.KiTargetIndex;
        // An escort needs the other car to have a path of its own; without one there is nothing to
        // follow and the escort stops.
        if (t < 0 || t >= carCount || t == car.Slot ||
            roads.cars[static_cast<size_t>(t)].linkPathCount <= 0) {
            StopKiCar(car, ki, 1.0f);
            return false;
        }
        escorted = &cars[t];
        SetEscortGoal(roads, car, *escorted, goal);
    } else {
        StopKiCar(car, ki, 1.0f);
        return false;
    }
    return true;
}

// The route planner: the other moving objects on the way, without the car
// itself, its trailer and the car it attacks, hunts or escorts (followed).
void RunRoutePlanner(CarRoads& r, const Car& car, const KiGoal& goal, const Car* followed,
                     const float forward[3], const KiDriverContext& context) {
    // Collects the request for one planning run from the car, its link path and the goal, so the
    // link path, the goal's target and the lateral offset must be final by now.
    RoutePlan& plan = r.routePlan;
    const float dt = context.FrameTime;
    plan.margin = KiCarHalfWidth(car) + 2.0f;
    plan.ownObject = &car.Moving;
    const Trailer* trailer = TrailerAt(car.TrailerIndex);
    plan.trailerObject = trailer != nullptr ? &trailer->Moving : nullptr;
    // Only one car can be excluded, and a target named by the goal takes precedence over the
    // hunted or escorted car.
    const Car* excluded = goal.targetCar != nullptr ? goal.targetCar : followed;
    plan.excludedObject = excluded != nullptr ? &excluded->Moving : nullptr;
    RouteRequest request;
    request.links = r.linkPath.data();
    request.lanes = r.linkLanes.data();
    request.linkCount = r.linkPathCount;
    for (int i = 0; i < 3; ++i) {
        request.position[i] = car.Pos[i];
        request.direction[i] = forward[i];
    }
    request.frameTime = dt;
    request.ignoreTriggerObstacles = car.IgnoreBlocking;
    request.targetWithoutMargin = goal.targetWithoutMargin;
    request.useFixedOffset = goal.lateralOffsetActive;
    request.fixedOffset = goal.lateralOffsetActive != 0 ? goal.lateralOffset : 0.0f;
    request.target = goal.target;
    Plan(plan, request, context.Grid);
}

// The speed at the goal, the goal's distance before (or after) it.
void SlowAtGoal(RoutePlan& plan, const KiGoal& goal) {
    // Lowers the speed limit of a single path node; when the goal is not on the final path nothing
    // is limited.
    int32_t node = FindPathNode(plan, goal.goalSegment, goal.goalParameter);
    if (node >= 0) {
        // The first loop walks back and may overshoot, the second then steps forward again. With
        // steps of 5 and a distance of 12 from node 10, it goes to node 7 with -3 left, then to
        // node 8, 10 before the goal. A distance of -12 ends at node 13, 15 past it.
        float left = goal.distanceAtGoal;
        while (left > 0.0f && node > 0) {
            --node;
            left -= plan.finalPath[static_cast<size_t>(node)].step;
        }
        while (left < 0.0f && node + 1 < plan.finalCount) {
            left += plan.finalPath[static_cast<size_t>(node)].step;
            ++node;
        }
        float& limit = plan.finalPath[static_cast<size_t>(node)].speedLimit;
        limit = std::min(limit, goal.speedAtGoal);
    }
}

// The speed along the path and the planner's look-ahead.
void AdviseModuleSpeed(CarRoads& r, const Car& car, float speed, bool flyingStart,
                       const KiDriverContext& context) {
    // Lowers the frame's speed limit to what the planned path allows. During a recovery no advice
    // is asked for, so the limits stay as they were and only a short look-ahead is set.
    CarKi& ki = r.ki;
    RoutePlan& plan = r.routePlan;
    if (ki.KiRecoveryState == 0) {
        SpeedAdvice advice;
        advice.speed = speed;
        advice.verticalSpeed = car.Vel[1];
        // A ramming car uses its full grip; otherwise a weaker driver is given less grip to plan
        // with and so takes corners slower.
        advice.gripFactor = car.Grip * ((ki.KiFlags & kKiRamming) != 0 ? 1.0f : ki.KiStrength);
        const float looked = AdviseSpeed(plan, advice, context.Gravity);
        r.advice.BrakeDemand = advice.brakeDemand;
        r.advice.FreeToAccelerate = car.NitroAllowed != 0 ? advice.freeRoad : 0;
        float target = advice.targetSpeed;
        if (flyingStart) target = std::min(target, context.FlyingStartSpeed);
        // KiSpeedLimit may already have been lowered this frame, for example by stop mode 2, so
        // the advice may only reduce it further.
        target = std::min(target, ki.KiSpeedLimit);
        r.advice.AdvisedSpeed = target;
        ki.KiSpeedLimit = target;
        const float decel = pathmath::DivisorOr(car.Grip, 1.0f);
        // The look-ahead grows with the square of the speed, as a braking distance does. At 30
        // m/s, grip 1 and gravity 9.81 it is 500 + 917 = 1417, or more if AdviseSpeed returned
        // more. It is stored after this frame's planning, so it serves the next run.
        plan.lookahead = 500.0f + std::max(speed * speed / (decel * context.Gravity) * 10.0f, looked);
    } else {
        plan.lookahead = 200.0f;
    }
}

// The gear for the way the car means to drive.
void ChooseModuleGear(Car& car, CarKi& ki, CarAdvice& advice, const float forward[3]) {
    // Rolling is the velocity along the car's nose, negative when moving backwards. A forward gear
    // already engaged is left alone, as only gears at or below 0 count as wrong for driving
    // forwards. Rolling at 18 m/s with reverse wanted, the car gets speed 0 and full brake demand;
    // at 0.5 m/s or less reverse goes in.
    const float rolling = car.Vel[0] * forward[0] + car.Vel[1] * forward[1] + car.Vel[2] * forward[2];
    const bool wantsForward = ki.KiReverse == 0 && car.Gear <= 0;
    const bool wantsReverse = ki.KiReverse != 0 && car.Gear >= 0;
    if ((wantsForward && rolling < -kKiGearChangeSpeed) || (wantsReverse && rolling > kKiGearChangeSpeed)) {
        ki.KiSpeedLimit = 0.0f;
        advice.AdvisedSpeed = 0.0f;
        ki.KiBrakeDemand = 1.0f;
    } else if (wantsForward) {
        car.Gear = 1;
        car.Clutch = 0.0f;
    } else if (wantsReverse) {
        car.Gear = -1;
        car.Clutch = 0.0f;
    }
}

}  // namespace

// Runs one step of the active module. The stages depend on each other: strength before grip,
// reactions before the module's goal because they may switch the module, the path before the pace,
// and the goal complete before the planner. An early return must leave the pedals set, which is
// why each one follows a stop, hold or rev call or a stage that handles the car itself.
void UpdateKiModule(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    const float dt = context.FrameTime;

    // 1. A car off the road network stops.
    car.Flags |= kCarComputerDriven;
    // The planning below starts from the car's road segment, so without one nothing can be
    // planned.
    if (r->roadPosition.segment < 0) {
        StopKiCar(car, ki, 1.0f);
        return;
    }

    // 3. Strength; a car on the start line revs.
    bool flyingStart = false;
    // On a normal start the car only revs and plans nothing. On a flying start it drives with a
    // fixed strength of 0.8, and its speed is capped at FlyingStartSpeed later.
    if ((car.Flags & kCarHeldAtStart) != 0) {
        if (!context.FlyingStartWaypoint) {
            RevEngineAtStart(roads, car);
            return;
        }
        ki.KiStrength = 0.8f;
        flyingStart = true;
    } else {
        ki.KiStrength = ki.OppStrength;
    }

    // 4. The frame's speed fields.
    ResetFrameSpeeds(*r, car);

    // 5. The frame's goal.
    KiGoal goal;
    goal.carSegment = r->roadPosition.segment;
    goal.carParameter = r->roadPosition.t;

    const int32_t carCount = std::clamp(cars.NumCars, 0, kMaxCars);
    // Null when the player's car is this car itself or its index is out of range, so a car never
    // evades or paces itself.
    const Car* player = cars.PlayerCar >= 0 && cars.PlayerCar < carCount && cars.PlayerCar != car.Slot
                            ? &cars[cars.PlayerCar]
                            : nullptr;

    // 6. The reactions against other cars.
    UpdateKiDefend(roads, cars, car, goal, player, context);

    // 7. The module's goal: Cruising, Hunt, Waypoint and Escort drive; any
    // other module holds the car where it is.
    const Car* hunted = nullptr;
    const Car* escorted = nullptr;
    if (!SetModuleGoal(roads, cars, car, ki, goal, player, dt, hunted, escorted)) return;

    // 8.
    PlanKiRoute(roads, car, goal);

    // 9. No path: hold (the stuck check takes over).
    if (r->linkPathCount <= 0) {
        // Hunt and Escort just stop. Cruising and Waypoint do so only while KiNoUTurn is set; as
        // it is cleared here, a next step without a path goes to the hold, where the blocked timer
        // runs.
        if (ki.KiNoUTurn != 0 || (ki.KiModule != kKiModuleCruising && ki.KiModule != kKiModuleWaypoint)) {
            ki.KiNoUTurn = 0;
            StopKiCar(car, ki, 1.0f);
        } else {
            HoldModuleCar(roads, car, ki, context);
        }
        return;
    }

    // 10.
    if (hunted != nullptr) UpdateHuntPace(roads, car, *hunted, goal);
    if (escorted != nullptr) {
        UpdateEscortPace(roads, car, *escorted, goal);
        // The escort's pace may empty the path, so the count is tested again before the stages
        // that rely on it.
        if (r->linkPathCount <= 0) {
            StopKiCar(car, ki, 1.0f);
            return;
        }
    }

    // 11.
    if (goal.continuePastGoal != 0 && r->linkPathCount == 1) ExtendPathStraight(roads, car);

    // 12. Stop mode 1 waits after a spin; stop mode 2 runs down its target
    // speed and ends idle.
    if (ki.KiStopMode == 1 && !UpdateSpinWait(roads, car, dt)) return;
    // In this mode KiDistance holds a target speed, not a distance. Starting at 20 m/s and falling
    // by 5.56 per second it reaches zero after about 3.6 s, and the car turns idle.
    if (ki.KiStopMode == 2) {
        ki.KiDistance -= ki.KiStopRate * dt;
        if (ki.KiDistance <= 0.0f) {
            car.AiRole = kKiIdle;
            ki.KiFlags = 0;
            StopKiCar(car, ki, 1.0f);
            return;
        }
        ki.KiSpeedLimit = ki.KiDistance;
        // No brake is demanded up to 1 m/s above the target speed; 3 m/s above gives 0.6, and from
        // 5 m/s it is full.
        if (car.Speed > ki.KiDistance + 1.0f)
            ki.KiBrakeDemand = std::min(1.0f, (car.Speed - ki.KiDistance) * 0.2f);
        PullOver(roads.net, car, r->roadPosition, goal);
    }

    // 13. The route planner: the other moving objects on the way, without
    // the car itself, its trailer and the car it attacks, hunts or escorts.
    // The car it follows is its goal, and the module's pace keeps the
    // distance to it: planned round as an obstacle, the line swerved beside
    // that car whenever the two drew closer, and off the road.
    RoutePlan& plan = r->routePlan;
    float forward[3] = {car.Rot[2], car.Rot[5], car.Rot[8]};
    RunRoutePlanner(*r, car, goal, hunted != nullptr ? hunted : escorted, forward, context);

    // 14.
    if (plan.finalCount < 3) {
        // At least three nodes are required before the path is used; the radius of node 1 is read
        // right below.
        HoldModuleCar(roads, car, ki, context);
        return;
    }
    r->advice.RoadRadiusHere = plan.finalPath[1].radius;

    // 15. The speed at the goal, the goal's distance before (or after) it.
    if (goal.slowAtGoal != 0) SlowAtGoal(plan, goal);

    // 16.
    SteerAlongPlan(roads, car, dt);

    // 17. Speed along the path.
    const float speed = std::isfinite(car.Speed) ? car.Speed : 0.0f;
    AdviseModuleSpeed(*r, car, speed, flyingStart, context);

    // 18. Gear. A car still rolling the other way brakes first (as the
    // turning manoeuvres do): reverse gear engaged at 18 m/s forwards slid
    // the car off the road.
    ChooseModuleGear(car, ki, r->advice, forward);

    // 19.
    if ((ki.KiFlags & kKiRamming) == 0) {
        // The script's speed cap comes after the path advice so that it limits both fields; a
        // ramming car may exceed it.
        ki.KiSpeedLimit = std::min(ki.KiSpeedLimit, ki.OppSpeed);
        r->advice.AdvisedSpeed = std::min(r->advice.AdvisedSpeed, ki.OppSpeed);
    }

    // 21. Meant to stand.
    if (r->advice.AdvisedSpeed == 0.0f && speed < 0.5f) {
        // Standing still is set directly and the speed control is skipped. The stuck check still
        // runs, so a car that stands too long is noticed here as well.
        car.Throttle = 0.0f;
        car.Brake = 1.0f;
        car.NitroActive = 0;
        r->advice.FreeToAccelerate = 0;
        r->advice.JumpSpeedAhead = 0;
        ki.TargetSpeed = 0.0f;
        CheckKiStuck(roads, car, dt, context.RaceClock);
        return;
    }

    // 22.
    if (r->advice.JumpSpeedAhead == 0 && car.Throttle < 1.0f) r->advice.FreeToAccelerate = 0;
    // Limits, gear and the free road mark have to be settled before this call, which turns them
    // into pedal positions.
    ComputeSpeedControl(roads, car, context);
    CheckKiStuck(roads, car, dt, context.RaceClock);
}

// Carries out one script command. Some commands switch the module through TakeModule, others only
// change a setting the next driver step reads. KiNoUTurn is cleared by any command, even an
// unknown one.
void SetKiModule(RoadState& roads, CarArray& cars, Car& car, std::string_view given,
                 std::span<const KiArg> args) {
    const std::string_view name = KiModuleName(given);
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    const bool player = car.Slot == cars.PlayerCar;
    // Read before TakeModule overwrites it; the waypoint command needs to know whether the car was
    // cruising.
    const int32_t previousModule = ki.KiModule;
    ki.KiNoUTurn = 0;

    if (name == "Cruising" || name == "Stop") {
        TakeModule(roads, car, *r, kKiModuleCruising);
        car.ClearRecentSegments();
        if (ComputerCar(car)) SetCruiseRoadCosts(roads, car);
        if (name == "Stop") {
            // "Stop" is cruising with stop mode 2, set here because TakeModule has just cleared
            // the mode. The rate is given in km/h per second: 36 means 10 m/s lost each second,
            // and without an argument it is 20 km/h.
            ki.KiDistance = car.Speed;
            ki.KiStopMode = 2;
            const float rate = NumberOr(args, 0, 0.0f);
            ki.KiStopRate = Number(args, 0) ? rate * kKmhToMs : 5.555556f;
        }
        if (player) RaceInfo.PlayerKiModule = 1;
    } else if (name == "TurboStart") {
        // Gives the car speed at once and leaves its module alone; a missing, zero or negative
        // speed does nothing. The body is updated as well, so that it moves with the new state.
        const float speed = NumberOr(args, 0, 0.0f);
        if (speed > 0.0f) {
            car.SetRollingStart(car.Rot, speed * kKmhToMs);
            car.PushStateToBody();
        }
    } else if (name == "Player") {
        if (!player) return;
        RaceInfo.PlayerKiModule = 0;
        car.Flags &= ~kCarComputerDriven;
        car.AiRole = kKiRaces;
        ki.KiStopMode = 0;
    } else if (name == "Idle") {
        car.AiRole = kKiIdle;
    } else if (name == "Waypoint" || name == "WaypointCruise") {
        // Without a route the car turns idle and keeps its previous module fields.
        if (ki.KiRoute < 0) {
            car.AiRole = kKiIdle;
            return;
        }
        TakeModule(roads, car, *r, kKiModuleWaypoint);
        ki.KiCruiseAfterRoute = name == "WaypointCruise" ? 1 : 0;
        // Coming from cruising, the first step that finds no path stops the car instead of
        // counting it as blocked.
        ki.KiNoUTurn = previousModule == kKiModuleCruising ? 1 : 0;
        if (ComputerCar(car)) SetKiRoadCosts(roads, car);
        ki.KiWaypointStopTime = NumberOr(args, 0, 0.0f);
        ki.KiWaypointWait = 0.0f;
        UpdateWaypointProgress(roads, car);
        if (player) RaceInfo.PlayerKiModule = 1;
    } else if (name == "WaypointStopTime") {
        if (ki.KiModuleActive == 0 || ki.KiModule != kKiModuleWaypoint) return;
        if (Number(args, 0)) ki.KiWaypointStopTime = NumberOr(args, 0, 0.0f);
        UpdateWaypointProgress(roads, car);
    } else if (name == "NewWaypointTrack") {
        if (Number(args, 0)) {
            // Scripts count routes from 1, so 1 becomes index 0, and 0 becomes -1, which the
            // waypoint commands treat as no route. Progress restarts at the first waypoint.
            ki.KiRoute = static_cast<int32_t>(args[0].number) - 1;
            ki.KiWaypoint = 0;
        }
        UpdateWaypointProgress(roads, car);
    } else if (name == "OppSpeed") {
        // The speed comes in km/h: 90 becomes 25 m/s. For a player driving himself it goes into
        // the car's own limit. For a computer car it goes into OppSpeed, where zero, negative or
        // too large values mean no limit.
        const float speed = NumberOr(args, 0, 0.0f) * kKmhToMs;
        if (player && !ComputerCar(car)) {
            car.SpeedLimit = speed > 0.0f ? speed : 0.0f;
        } else {
            ki.OppSpeed = speed > 0.0f && speed <= kKiNoLimit ? speed : kKiNoLimit;
            car.SpeedLimit = 0.0f;
        }
    } else if (name == "Visibility") {
        // Called without an argument the car becomes visible.
        ki.KiVisible = args.empty() || args[0].truth ? 1 : 0;
    } else if (name == "OppStrength") {
        // The strength is a percentage: 75 gives 0.75, while 20 is raised to 0.4. The module
        // driver copies it into KiStrength on its next step.
        if (Number(args, 0))
            ki.OppStrength = std::clamp(static_cast<float>(args[0].number) * 0.01f, 0.4f, 1.0f);
    } else if (name == "Hunt" || name == "Escort") {
        FollowCar(roads, cars, car, *r, args, name == "Escort");
    } else if (name == "Defend_Defensive" || name == "Defend_Offensive" || name == "Defend_OffensiveShoot" ||
               name == "Defend_None") {
        const int32_t mode = name == "Defend_Defensive"        ? 1
                             : name == "Defend_Offensive"      ? 2
                             : name == "Defend_OffensiveShoot" ? 3
                                                               : 0;
        // Both distances must be given as numbers, or neither is used: a car index followed by 30
        // alone still reacts at 20 and releases at 50.
        const bool ranges = args.size() >= 3 && Number(args, 1) && Number(args, 2) &&
                            (Number(args, 0) || args[0].type == KiArg::Type::Table);
        const float activation = NumberOr(args, 1, kDefendActivation);
        const float release = NumberOr(args, 2, kDefendRelease);
        // Without a car named, "Defend_None" switches off the reactions against all cars, while
        // the other three commands change nothing.
        if (args.empty() || args[0].type == KiArg::Type::None) {
            if (mode == 0) ki.KiDefendMode.fill(0);
        } else if (args[0].type == KiArg::Type::Number) {
            SetDefend(ki, args[0].number, mode, ranges, activation, release);
        } else {
            // A table sets the same reaction for several cars; invalid entries are skipped one by
            // one in SetDefend.
            for (double index : args[0].table)
                SetDefend(ki, index, mode, ranges, activation, release);
        }
    }
}

}  // namespace bm
