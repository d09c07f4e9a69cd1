/*
 * Decides each frame how a computer-driven car uses throttle, brake and handbrake, and carries out
 * the named commands that change its driving. SetKiModule only writes state (role, module, stop
 * mode, targets, limits) to the car and its CarKi; UpdateKiDriver acts on it when next called.
 * That update tests its cases in a fixed order and the first match ends the frame: flying start,
 * idle, taken out, active module, nothing to race on, track race. A car without a road entry is
 * left alone by both.
 */
#include "roads/ai/ki_driver.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "race/race_info.h"
#include "roads/ai/car_ki.h"
#include "roads/ai/track_race.h"
#include "roads/car_roads.h"

namespace bm {
namespace {

// Ranges given to every defend entry by ResetKiDriver, and again by a defend command that does not
// bring both of its own.
constexpr float kDefendActivation = 20.0f;
constexpr float kDefendRelease = 50.0f;

// Throttle 0, target speed 0; above 1 m/s the brake (and the blocked timer
// 0), else the car holds.
void StopCar(RoadState& roads, Car& car, CarKi& ki, float brake, bool holdAtRest, float dt) {
    car.Throttle = 0.0f;
    ki.TargetSpeed = 0.0f;
    // The handbrake is not written while the car still rolls; UpdateKiDriver has released it at
    // the start of the frame. Steering is left to the caller in all cases.
    if (car.Speed > 1.0f) {
        car.Brake = brake;
        ki.KiBlockedTimer = 0.0f;
    } else if (holdAtRest) {
        HoldKiCar(roads, car, false, dt);
    } else {
        car.Handbrake = 1.0f;
        car.Brake = 0.0f;
    }
}

// One threshold between two engine speeds.
int32_t DrawRevThreshold(int32_t lower, int32_t upper) {
    // The span is at least 10, which keeps the remainder defined when upper is at or below lower.
    // 1500 and 6000 give 1500 to 5999; 1500 and 1505 give 1500 to 1509, so the result can pass
    // upper.
    const int32_t range = std::max(upper - lower, 10);
    return lower + static_cast<int32_t>(SimpleRandom() % static_cast<uint32_t>(range));
}

bool ComputerCar(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}

// What every module switch does: the module on, the reactions cleared, the
// route planner reset, the finished and taken-out marks cleared, the paths
// emptied.
void TakeModule(RoadState& roads, Car& car, CarRoads& r, int32_t module) {
    // Settings that belong to the new module must be written after this call, as it clears the
    // stop mode, and the old module number must be read before it. The failed mark has to go
    // because UpdateKiDriver tests it ahead of the module and would keep the car stopped. Route,
    // waypoint and defend ranges stay as they were.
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

bool Number(std::span<const KiArg> args, size_t i) {
    return i < args.size() && args[i].type == KiArg::Type::Number;
}

float NumberOr(std::span<const KiArg> args, size_t i, float fallback) {
    return Number(args, i) ? static_cast<float>(args[i].number) : fallback;
}

// A car index argument: -1 when missing or not a whole number in range.
int32_t CarIndexArg(std::span<const KiArg> args, size_t i, int32_t carCount) {
    if (!Number(args, i)) return -1;
    const double v = args[i].number;
    // Written as a negated comparison so that a NaN is refused too, and tested before the cast
    // because converting an out-of-range double to an integer is undefined. A fraction is cut off:
    // 2.7 gives car 2.
    if (!(v >= 0.0) || v >= static_cast<double>(carCount)) return -1;
    return static_cast<int32_t>(v);
}

void SetDefend(CarKi& ki, double index, int32_t mode, bool ranges, float activation, float release) {
    // Indices from a script table arrive here unchecked; one that is negative, NaN or too large is
    // skipped and the others still apply.
    if (!(index >= 0.0) || index >= static_cast<double>(kKiArgCount)) return;
    const auto i = static_cast<size_t>(index);
    ki.KiDefendMode[i] = mode;
    ki.KiDefendRange[i] = {ranges ? activation : kDefendActivation, ranges ? release : kDefendRelease};
}

// "Hunt" and "Escort".
void FollowCar(RoadState& roads, CarArray& cars, Car& car, CarRoads& r, std::span<const KiArg> args,
               bool escort) {
    CarKi& ki = r.ki;
    // Set before the target is checked, so a command with an unusable target leaves the car idle
    // instead of in its former module. TakeModule makes it race again.
    car.AiRole = kKiIdle;
    const int32_t target = CarIndexArg(args, 0, std::clamp(cars.NumCars, 0, kMaxCars));
    // A car cannot follow itself, and the player's car can be hunted but not escorted.
    if (target < 0 || target == car.Slot || (escort && target == cars.PlayerCar)) return;
    TakeModule(roads, car, r, escort ? kKiModuleEscort : kKiModuleHunt);
    ki.KiTargetIndex = target;
    ki.KiDistance = NumberOr(args, 1, 10.0f);
    if (escort) {
        // An escort takes over the road costs of the car it follows, while a hunter gets its own
        // from SetKiRoadCosts.
        const RoadCosts costs = roads.cars[static_cast<size_t>(target)].roadCosts;
        r.roadCosts = costs;
        if (ComputerCar(car)) AllocRoadCosts(roads, car, costs);
    } else if (ComputerCar(car)) {
        SetKiRoadCosts(roads, car);
    }
    if (car.Slot == cars.PlayerCar) RaceInfo.PlayerKiModule = 1;
}

}  // namespace

// The activation and release ranges are kept; only the modes and the reaction in progress are
// cleared.
void ClearKiDefend(CarKi& ki) {
    ki.KiDefendMode.fill(0);
    ki.KiDefendRunMode = 0;
    ki.KiDefendCar = -1;
    ki.KiDefendPhase = 0;
    ki.KiDefendTimer = 0.0f;
    ki.KiDefendShots = 0;
}

void ResetKiDriver(RoadState& roads, const Car& car, float defaultStrength) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    static const CarKi kFresh;
    r->ki = kFresh;
    // These values have to follow the copy of the fresh state, which would overwrite them.
    r->ki.KiDefendRange.fill({kDefendActivation, kDefendRelease});
    r->ki.OppStrength = std::clamp(defaultStrength, 0.4f, 1.0f);
    r->ki.KiStrength = r->ki.OppStrength;
    static const CarAdvice kFreshAdvice;
    r->advice = kFreshAdvice;
}

void HoldKiCar(RoadState& roads, Car& car, bool countBlocked, float frameTime) {
    car.Handbrake = 1.0f;
    car.Brake = 0.0f;
    CarRoads* r = RoadsOf(roads, car);
    // The timer grows at twice the frame time: a frame of 0.04 adds 0.08.
    if (countBlocked && r != nullptr) r->ki.KiBlockedTimer += 2.0f * frameTime;
}

// Lets the engine speed swing up and down between random thresholds while the foot brake holds the
// car. RevState is 0 before the first threshold, 1 while revving up and -1 while the speed falls.
// With more than 3 left in StartDelay the car just brakes.
void RevEngineAtStart(RoadState& roads, Car& car) {
    car.Brake = 1.0f;
    car.Throttle = 0.0f;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr || car.StartDelay > 3.0f) return;
    CarKi& ki = r->ki;
    // A speed that is NaN or infinite counts as 0, since converting it to an integer would be
    // undefined.
    const int32_t top = static_cast<int32_t>(std::isfinite(car.MaxRpm) ? car.MaxRpm : 0.0f) - 1000;
    const int32_t rpm = static_cast<int32_t>(std::isfinite(car.EngineRpm) ? car.EngineRpm : 0.0f);
    if (ki.RevState == 0) {
        ki.RevState = 1;
        ki.RevThreshold = DrawRevThreshold(1500, top);
    } else if (ki.RevState == 1) {
        if (rpm < ki.RevThreshold) {
            car.Throttle = 1.0f;
        } else {
            ki.RevState = -1;
            // The falling threshold lies in the lower half of the range reached. With MaxRpm 7000,
            // top is 6000; an upswing that ends at 5000 draws from 1500 up to (5000 + 1500) / 2 =
            // 3250.
            ki.RevThreshold = DrawRevThreshold(1500, (std::min(top, rpm) + 1500) / 2);
        }
    } else if (rpm < ki.RevThreshold) {
        ki.RevState = 1;
        // The next peak lies between the midpoint to top and top itself: falling to 2400 draws
        // from (2400 + 6000) / 2 = 4200 up to 6000. Throttle stays 0 in the frame that switches.
        ki.RevThreshold = DrawRevThreshold((std::max(1500, rpm) + top) / 2, top);
    }
}

void UpdateKiDriver(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    CarAdvice& advice = r->advice;
    const float dt = context.FrameTime;

    // 1.
    car.Flags |= kCarComputerDriven;
    // Starting value for the frame; UpdateKiModule replaces it with one that depends on the car's
    // strength.
    car.KiGripFactor = 1.2f;
    car.Handbrake = 0.0f;
    advice.FreeToAccelerate = 0;
    advice.JumpSpeedAhead = 0;
    ClearKiObstacles();

    // 2. Flying start on a checkpoint track.
    if (context.FlyingStartWaypoint && (car.Flags & kCarHeldAtStart) != 0 && ki.KiModuleActive == 0) {
        car.AiRole = kKiRaces;
        ki.KiModuleActive = 1;
        ki.KiWaypointStopTime = 0.0f;
        ki.KiModule = kKiModuleWaypoint;
        UpdateWaypointProgress(roads, car);
        return;
    }

    // 3. Idle.
    if (car.AiRole == kKiIdle) {
        car.Throttle = 0.0f;
        ki.TargetSpeed = 0.0f;
        car.SteerTarget = 0.0f;
        if (car.Speed > 1.0f) {
            car.Brake = 0.5f;
            ki.KiBlockedTimer = 0.0f;
        } else {
            car.Handbrake = 1.0f;
            car.Brake = 0.0f;
        }
        car.SmoothSteering(false, dt);
        return;
    }

    // 4. Taken out by the race rules.
    if ((car.Flags & kCarFailed) != 0) {
        StopCar(roads, car, ki, 1.0f, false, dt);
        return;
    }

    // 5. The module driver.
    if (ki.KiModuleActive != 0) {
        // The module driver runs only with an allocated route plan; otherwise the car is braked
        // and held. Either way the frame ends here, so a car with an active module does not enter
        // the track race.
        if (r->routePlan.Allocated()) {
            UpdateKiModule(roads, cars, car, context);
        } else {
            StopCar(roads, car, ki, 1.0f, true, dt);
        }
        return;
    }

    // 6. Nothing to race on.
    if (!roads.track.loaded() || car.IsParticipant == 0) {
        StopCar(roads, car, ki, 1.0f, true, dt);
        return;
    }

    // 7.
    UpdateTrackRaceDriver(roads, cars, car, context);
}

void UpdateKiModule(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context) {
    (void)cars;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    const float dt = context.FrameTime;

    // 1. A car off the road network stops.
    car.Flags |= kCarComputerDriven;
    if (r->roadPosition.segment < 0) {
        StopCar(roads, car, ki, 1.0f, false, dt);
        return;
    }

    // 3. Strength; a car on the start line revs.
    if ((car.Flags & kCarHeldAtStart) != 0) {
        // Without a flying start, a held car only revs. With one, it drives on at a fixed strength
        // of 0.8 in place of its own.
        if (!context.FlyingStartWaypoint) {
            RevEngineAtStart(roads, car);
            return;
        }
        ki.KiStrength = 0.8f;
    } else {
        ki.KiStrength = ki.OppStrength;
    }

    // 4. The frame's speed fields.
    ki.KiSpeedLimit = kKiNoLimit;
    r->advice.AdvisedSpeed = kKiNoLimit;
    ki.KiBrakeDemand = 0.0f;
    r->advice.BrakeDemand = 0.0f;
    ki.KiReverse = 0;
    // Extra grip begins above strength 0.9: 0.95 gives 1.1 and the full 1.0 gives 1.2.
    car.KiGripFactor = ki.KiStrength > 0.9f ? 1.0f + (ki.KiStrength - 0.9f) * 2.0f : 1.0f;

    // Stop mode 2 runs down its target speed and ends idle.
    if (ki.KiStopMode == 2) {
        // In this mode KiDistance is not a distance but the falling target speed, which the Stop
        // command sets to the car's speed. From 20 with a rate of 5.555556 it reaches 0 after 3.6
        // seconds.
        ki.KiDistance -= ki.KiStopRate * dt;
        if (ki.KiDistance <= 0.0f) {
            // The idle role makes UpdateKiDriver stop at its idle case from the next frame on,
            // although the module and stop mode stay set.
            car.AiRole = kKiIdle;
            ki.KiFlags = 0;
            StopCar(roads, car, ki, 1.0f, false, dt);
            return;
        }
        ki.KiSpeedLimit = ki.KiDistance;
        // Up to 1 m/s above the target the car rolls without braking. Beyond that the brake is a
        // fifth of the excess: 3 m/s over gives 0.6, and 5 or more gives full brake.
        if (car.Speed > ki.KiDistance + 1.0f)
            ki.KiBrakeDemand = std::min(1.0f, (car.Speed - ki.KiDistance) * 0.2f);
        car.Throttle = 0.0f;
        car.Brake = ki.KiBrakeDemand;
        ki.TargetSpeed = ki.KiDistance;
        car.SteerTarget = 0.0f;
        car.SmoothSteering(false, dt);
        return;
    }

    // The route planning and the steering along the planned path are not
    // built yet: the module holds the car where it is.
    StopCar(roads, car, ki, 1.0f, true, dt);
}

void SetKiModule(RoadState& roads, CarArray& cars, Car& car, std::string_view name,
                 std::span<const KiArg> args) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    const bool player = car.Slot == cars.PlayerCar;
    // Kept because TakeModule overwrites the module. KiNoUTurn is cleared by every command and set
    // again only when a waypoint module takes over from cruising.
    const int32_t previousModule = ki.KiModule;
    ki.KiNoUTurn = 0;

    if (name == "Cruising" || name == "Stop") {
        TakeModule(roads, car, *r, kKiModuleCruising);
        car.ClearRecentSegments();
        if (ComputerCar(car)) SetCruiseRoadCosts(roads, car);
        // Stop is the cruising module with a falling target speed, so its fields are set after
        // TakeModule has cleared the stop mode.
        if (name == "Stop") {
            ki.KiDistance = car.Speed;
            ki.KiStopMode = 2;
            const float rate = NumberOr(args, 0, 0.0f);
            ki.KiStopRate = Number(args, 0) ? rate * kKmhToMs : 5.555556f;
        }
        if (player) RaceInfo.PlayerKiModule = 1;
    } else if (name == "TurboStart") {
        const float speed = NumberOr(args, 0, 0.0f);
        if (speed > 0.0f) {
            car.SetRollingStart(car.Rot, speed * kKmhToMs);
            car.PushStateToBody();
        }
    } else if (name == "Player") {
        // Gives control back to the human player and is ignored for other cars. UpdateKiDriver
        // would set the computer-driven flag again if it were still called for this car.
        if (!player) return;
        RaceInfo.PlayerKiModule = 0;
        car.Flags &= ~kCarComputerDriven;
        car.AiRole = kKiRaces;
        ki.KiStopMode = 0;
    } else if (name == "Idle") {
        car.AiRole = kKiIdle;
    } else if (name == "Waypoint" || name == "WaypointCruise") {
        // Without a route there is nothing to follow, so the car goes idle and its module fields
        // stay unchanged.
        if (ki.KiRoute < 0) {
            car.AiRole = kKiIdle;
            return;
        }
        TakeModule(roads, car, *r, kKiModuleWaypoint);
        ki.KiCruiseAfterRoute = name == "WaypointCruise" ? 1 : 0;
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
            // Routes are numbered from 1 in the command and from 0 here: 3 selects route 2, and 0
            // gives -1, on which a later Waypoint command idles the car.
            ki.KiRoute = static_cast<int32_t>(args[0].number) - 1;
            ki.KiWaypoint = 0;
        }
        UpdateWaypointProgress(roads, car);
    } else if (name == "OppSpeed") {
        const float speed = NumberOr(args, 0, 0.0f) * kKmhToMs;
        // A human player's limit goes to the car itself, with 0 for a missing or negative speed. A
        // computer-driven car uses OppSpeed, where a missing, zero, negative or too large speed
        // becomes kKiNoLimit.
        if (player && !ComputerCar(car)) {
            car.SpeedLimit = speed > 0.0f ? speed : 0.0f;
        } else {
            ki.OppSpeed = speed > 0.0f && speed <= kKiNoLimit ? speed : kKiNoLimit;
            car.SpeedLimit = 0.0f;
        }
    } else if (name == "Visibility") {
        // Only the number 0 hides the car; a missing argument or one of another type makes it
        // visible.
        ki.KiVisible = !Number(args, 0) || args[0].number != 0.0 ? 1 : 0;
    } else if (name == "OppStrength") {
        if (Number(args, 0))
            ki.OppStrength = std::clamp(static_cast<float>(args[0].number) * 0.01f, 0.4f, 1.0f);
    } else if (name == "Hunt" || name == "Escort") {
        FollowCar(roads, cars, car, *r, args, name == "Escort");
    } else if (name == "Defend_Defensive" || name == "Defend_Offensive" || name == "Defend_OffensiveShoot" ||
               name == "Defend_None") {
        // Changes the reactions only, not the module. It has to come after a module switch,
        // because TakeModule clears the defend modes.
        const int32_t mode = name == "Defend_Defensive"        ? 1
                             : name == "Defend_Offensive"      ? 2
                             : name == "Defend_OffensiveShoot" ? 3
                                                               : 0;
        // Both ranges must be numbers; if only one is given, both defaults apply.
        const bool ranges = args.size() >= 3 && Number(args, 1) && Number(args, 2) &&
                            (Number(args, 0) || args[0].type == KiArg::Type::Table);
        const float activation = NumberOr(args, 1, kDefendActivation);
        const float release = NumberOr(args, 2, kDefendRelease);
        if (args.empty() || args[0].type == KiArg::Type::None) {
            // With no index, Defend_None switches off every entry, while the other defend commands
            // change nothing.
            if (mode == 0) ki.KiDefendMode.fill(0);
        } else if (args[0].type == KiArg::Type::Number) {
            SetDefend(ki, args[0].number, mode, ranges, activation, release);
        } else {
            for (double index : args[0].table)
                SetDefend(ki, index, mode, ranges, activation, release);
        }
    }
}

}  // namespace bm
