/*
 * Makes a computer-driven car break off its task to evade, escape, ram or shoot at another car
 * that comes near. On each step UpdateKiDefend either starts a reaction, saving the driver's
 * module state first, or carries on the running one through Defensive (run mode 1) or Offensive
 * (other modes). EndReaction puts the saved state back once the other car is out of range. Apart
 * from the gunshots, a reaction acts by changing the module, flags, paths, advice and goal target,
 * so it must run before the goal is used. CarKi carries the phase and timer between steps.
 */
#include "drivers/ki_defend.h"

#include <algorithm>
#include <cmath>

#include "drivers/car_ki.h"
#include "drivers/ki_cruise.h"
#include "drivers/track_steering.h"
#include "platform/random.h"
#include "roads/car_roads.h"
#include "roads/hermite.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kDefendBothSlow = 2.777778f;  // m/s (10 km/h)
constexpr float kDefendShootReach = 50.0f;    // metres
constexpr float kDefendAxisCone = 0.707f;     // |cos| of 45 degrees
constexpr float kDefendEscapeLookahead = 4000.0f;
constexpr float kDefendSideStep = 20.0f;  // units further out for an attacker behind
constexpr float kDefendGunRange = 100.0f;
constexpr float kDefendHardContact = 0.6f;

// Activation sets phase 0. Defensive then picks one of 1 to 3 and keeps it until release, while
// Offensive moves among 4 to 7 and returns to 0 after each cool-down.
enum DefendPhase : int32_t {
    kDefendStart = 0,
    kDefendEscape = 1,
    kDefendEvadeSide = 2,
    kDefendEvadeAway = 3,
    kDefendApproach = 4,
    kDefendRam = 5,
    kDefendShoot = 6,
    kDefendCoolDown = 7,
};

// Body position in metres.
Vec3 BodyMetres(const Car& car) {
    return {car.Pos[0] * 0.1f, car.Pos[1] * 0.1f, car.Pos[2] * 0.1f};
}

Vec3 DefendForward(const Car& car) {
    return {car.Rot[2], car.Rot[5], car.Rot[8]};
}

Vec3 UnitOr(const Vec3& v, const Vec3& fallback) {
    const float length = std::sqrt(Dot(v, v));
    // A zero, infinite or NaN length takes the fallback, so callers never divide by zero.
    return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : fallback;
}

// The point of the car's own road curve at its parameter moved across the
// road by a lateral offset (units); false without a road position.
bool PointBeside(const RoadNet& net, const RoadPosition& position, float lateral, Vec3& out, Vec3& across) {
    if (position.segment < 0 || position.segment >= net.segmentCount()) return false;
    const HermiteSegment& curve = net.segments()[static_cast<size_t>(position.segment)].curve;
    // Keeps the point on this segment's curve instead of extrapolating past its ends.
    const float t = std::clamp(position.t, 0.0f, 1.0f);
    float point[3], tangent[3];
    HermitePoint(curve, t, point);
    HermiteTangent(curve, t, tangent);
    // The tangent turned by 90 degrees in the horizontal plane: (0, 0, 1) gives (1, 0, 0). Height
    // is dropped so that the offset stays level on a slope; a vertical tangent has no side and
    // fails below.
    float side[3] = {tangent[2], 0.0f, -tangent[0]};
    if (!Normalize(side)) return false;
    across = {side[0], side[1], side[2]};
    out = Vec3{point[0], point[1], point[2]} + across * lateral;
    return true;
}

// Phases 2 to 5 with the attacker behind: the target is the point of the
// car's own road beside it at the attacker's lateral position, with the
// car's rotation and the attacker's box; pushOut moves it 20 units further
// out on its side, the box stretched back over the attacker.
bool AimBeside(const RoadState& roads, const Car& car, const Car& attacker, bool pushOut, KiGoal& goal) {
    const CarRoads& own = roads.cars[static_cast<size_t>(car.Slot)];
    float lateral = roads.cars[static_cast<size_t>(attacker.Slot)].roadPosition.lateralOffset;
    // The step takes the sign of the attacker's offset, so -15 becomes -35 and 15 becomes 35; an
    // offset of 0 counts as positive.
    const float step = lateral < 0.0f ? -kDefendSideStep : kDefendSideStep;
    if (pushOut) lateral += step;
    Vec3 across;
    KiTarget& target = goal.kiTarget;
    if (!PointBeside(roads.net, own.roadPosition, lateral, target.position, across)) return false;
    target.kind = 9;
    target.rotation = car.Moving.Rotation();
    target.bounds = attacker.Moving.Bounds();
    if (pushOut) {
        // The box's x axis is the rotation's first row.
        const float outward = Dot(across * step, Row(target.rotation, 0));
        // The box moved outward with its centre, so its inner side grows by the same 20 units:
        // with outward along +x, a box from -9 to 9 becomes -29 to 9.
        if (outward >= 0.0f) {
            target.bounds.min.x -= kDefendSideStep;
        } else {
            target.bounds.max.x += kDefendSideStep;
        }
    }
    // Points into the goal itself, so a copied goal would still refer to the original's kiTarget.
    goal.target = &goal.kiTarget;
    return true;
}

// The end of a reaction: the module state saved at its start comes back.
void EndReaction(RoadState& roads, Car& car, CarRoads& r) {
    CarKi& ki = r.ki;
    ki.KiModule = ki.SavedModule;
    ki.KiTargetIndex = ki.SavedTarget;
    ki.KiDistance = ki.SavedDistance;
    ki.KiFlags = ki.SavedFlags;
    r.roadCosts = ki.SavedCosts;
    AllocRoadCosts(roads, car, ki.SavedCosts);
    if (ki.KiModule == kKiModuleWaypoint) ki.KiNoUTurn = 1;
    // Paths planned for the reaction are dropped, so the restored module starts from empty ones.
    r.routePlan.Reset();
    r.nodePathCount = 0;
    r.linkPathCount = 0;
    ki.KiDefendRunMode = 0;
    ki.KiDefendCar = -1;
}

void Defensive(RoadState& roads, Car& car, CarRoads& r, const Car& attacker, KiGoal& goal, const Car* player,
               const KiDriverContext& context) {
    CarKi& ki = r.ki;
    if (ki.KiDefendPhase == kDefendStart) {
        bool escape = false;
        // The random draw comes last and is skipped when an earlier test fails, so reordering
        // these tests changes the random sequence.
        if (context.NitroAllowed && car.Gear > 1 && car.NitroAmount > 0.5f && NitroHoldBack(car) < 0.5f &&
            !(NitroBlock(car) > 0.0f) && (SimpleRandom() & 0x8u) != 0) {
            // Set before BuildCruisePath so that the trial path is built with the escape choice.
            ki.KiFlags = kKiEscapePath;
            const float lookahead = r.routePlan.lookahead;
            // Lengthened for the trial path only; without the restore below, later planning would
            // keep this reach.
            r.routePlan.lookahead = kDefendEscapeLookahead;
            BuildCruisePath(roads, car, goal, player);
            r.routePlan.lookahead = lookahead;
            escape = IsPathStraight(roads, car);
        }
        car.AiRole = kKiRaces;
        ki.KiModule = kKiModuleCruising;
        if (escape) {
            ki.KiDefendPhase = kDefendEscape;
            ki.KiFlags = kKiEscapePath;
        } else {
            const bool away = (SimpleRandomStep() & 0x800u) != 0;
            // The two evading phases run the same code from here on; they differ only in the flag
            // set below.
            ki.KiDefendPhase = away ? kDefendEvadeAway : kDefendEvadeSide;
            ki.KiFlags = away ? kKiEvadeRight : kKiEvadeLeft;
            // Discards the trial escape path, which was not built with the evade flag.
            r.routePlan.Reset();
            r.nodePathCount = 0;
            r.linkPathCount = 0;
        }
    }
    if (ki.KiDefendPhase == kDefendEscape) {
        // Returns without touching the goal's target, so the cruising path stays in charge.
        r.advice.JumpSpeedAhead = 1;
        ki.KiFlags &= ~kKiAttacking;
        return;
    }
    // Evading: aim beside the attacker, on the car's own road.
    ki.KiFlags |= kKiAttacking;
    const Vec3 toAttacker = BodyMetres(attacker) - BodyMetres(car);
    // An attacker exactly level counts as behind and gets the pushed-out target.
    const bool behind = Dot(DefendForward(car), toAttacker) <= 0.0f;
    if (AimBeside(roads, car, attacker, behind, goal)) goal.targetCar = &attacker;
    goal.targetWithoutMargin = 0;
}

void Offensive(RoadState& roads, Car& car, CarRoads& r, const Car& attacker, KiGoal& goal,
               const KiDriverContext& context) {
    CarKi& ki = r.ki;
    const float dt = context.FrameTime;
    const bool bothSlow = car.Speed < kDefendBothSlow && attacker.Speed < kDefendBothSlow;
    const Vec3 toAttacker = BodyMetres(attacker) - BodyMetres(car);
    const Vec3 forward = DefendForward(car);
    const Vec3 aim = UnitOr(toAttacker, forward);

    if (ki.KiDefendPhase == kDefendStart) {
        // The absolute value accepts an attacker ahead or behind, within 45 degrees of the car's
        // axis.
        const bool onAxis = std::fabs(Dot(forward, aim)) > kDefendAxisCone;
        // Only run mode 3 shoots; other modes, or a failed test, go to ramming.
        if (ki.KiDefendRunMode == 3 && (onAxis || bothSlow) &&
            KiDefendDistance(car, attacker) < kDefendShootReach) {
            ki.KiDefendShots = bothSlow ? 12 : 6;
            ki.KiDefendTimer = 1.0f;
            ki.KiDefendPhase = kDefendShoot;
        } else {
            ki.KiDefendPhase = kDefendApproach;
            ki.KiDefendTimer = 10.0f;
        }
    }

    if (ki.KiDefendPhase == kDefendApproach || ki.KiDefendPhase == kDefendRam) {
        // Metres the attacker is ahead along the car's heading. Above 1 the car rams, from there
        // down to 0 it approaches the attacker directly, and at 0 or less it aims beside it.
        const float a = Dot(forward, toAttacker);
        if (a > 1.0f) {
            ki.KiDefendPhase = kDefendRam;
            ki.KiFlags |= kKiRamming;
            if (a < 10.0f) r.advice.JumpSpeedAhead = 1;
        } else {
            ki.KiDefendPhase = kDefendApproach;
            ki.KiFlags &= ~kKiRamming;
        }
        ki.KiFlags |= kKiAttacking;
        if (a <= 0.0f) {
            if (AimBeside(roads, car, attacker, false, goal)) goal.targetCar = &attacker;
        } else {
            goal.target = &attacker.Moving;
        }
        goal.targetWithoutMargin = 1;
        ki.KiDefendTimer -= dt;
        if (ki.KiDefendTimer <= 0.0f) {
            ki.KiDefendPhase = kDefendCoolDown;
            ki.KiDefendTimer = 4.0f;
        } else if (ki.KiDefendTimer > 3.0f && car.OpponentImpact[attacker.Slot] > kDefendHardContact) {
            // A hard hit cuts the remaining time to 3 s; since only longer times are cut, repeated
            // hits cannot extend the attack.
            ki.KiDefendTimer = 3.0f;
        }
        return;
    }

    if (ki.KiDefendPhase == kDefendShoot) {
        ki.KiDefendTimer -= dt;
        if (ki.KiDefendTimer <= 0.0f) {
            // Spread per axis of the unit aim: at 50 m, 0.02 is about 1 m and 0.05 about 2.5 m.
            const float s = bothSlow ? 0.02f : 0.05f;
            Vec3 shot = aim;
            shot.x += RandomFloat(-s, s);
            shot.y += RandomFloat(-s, s);
            shot.z += RandomFloat(-s, s);
            shot = UnitOr(shot, aim);
            const Vec3 from = BodyMetres(car);
            const float origin[3] = {from.x, from.y, from.z};
            const float direction[3] = {shot.x, shot.y, shot.z};
            if (context.Gun != nullptr)
                context.Gun->FireGunShot(car.Slot, origin, direction, kDefendGunRange);
            // Counted even without a gun, so the phase still ends. Six shots take about 2 to 3.5
            // s: 1 s to the first, then five gaps of 0.2 to 0.5 s.
            if (--ki.KiDefendShots <= 0) {
                ki.KiDefendPhase = kDefendCoolDown;
                ki.KiDefendTimer = bothSlow ? RandomFloat(1.0f, 2.0f) : RandomFloat(4.0f, 8.0f);
            } else {
                ki.KiDefendTimer = bothSlow ? RandomFloat(0.1f, 0.3f) : RandomFloat(0.2f, 0.5f);
            }
        }
    } else if (ki.KiDefendPhase == kDefendCoolDown) {
        ki.KiDefendTimer -= dt;
        // The next step chooses afresh between shooting and ramming.
        if (ki.KiDefendTimer <= 0.0f) ki.KiDefendPhase = kDefendStart;
    }
    // The car keeps its module's route while it shoots or cools down.
    ki.KiFlags &= ~kKiAttacking;
}

}  // namespace

// Distance in metres between the places both cars reach in half a second at their present
// velocities. Two cars 40 m apart, closing at 20 m/s each, measure 20 m, so fast approaches
// trigger reactions earlier.
float KiDefendDistance(const Car& a, const Car& b) {
    Vec3 pa = BodyMetres(a), pb = BodyMetres(b);
    pa = pa + Vec3{a.Vel[0], a.Vel[1], a.Vel[2]} * 0.5f;
    pb = pb + Vec3{b.Vel[0], b.Vel[1], b.Vel[2]} * 0.5f;
    const Vec3 d = pb - pa;
    return std::sqrt(Dot(d, d));
}

void UpdateKiDefend(RoadState& roads, CarArray& cars, Car& car, KiGoal& goal, const Car* player,
                    const KiDriverContext& context) {
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    CarKi& ki = r->ki;
    // The defend table has sixteen entries; only the race's cars are looked at.
    const int32_t count = std::min(std::clamp(cars.NumCars, 0, kMaxCars), kKiArgCount);

    // 1. Activation: the first other car inside its activation distance.
    if (ki.KiDefendRunMode == 0) {
        // The lowest slot in range wins, not the nearest car.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t mode = ki.KiDefendMode[static_cast<size_t>(i)];
            if (i == car.Slot || mode == 0) continue;
            if (!(KiDefendDistance(car, cars[i]) < ki.KiDefendRange[static_cast<size_t>(i)][0])) continue;
            // Saved only while no reaction runs, so the reaction's own changes never overwrite the
            // state to restore.
            ki.SavedModule = ki.KiModule;
            ki.SavedTarget = ki.KiTargetIndex;
            ki.SavedDistance = ki.KiDistance;
            ki.SavedFlags = ki.KiFlags;
            ki.SavedCosts = r->roadCosts;
            // Copied once: changing the table to another non-zero mode does not alter a running
            // reaction, but 0 ends it.
            ki.KiDefendRunMode = mode;
            ki.KiDefendCar = i;
            ki.KiDefendPhase = kDefendStart;
            break;
        }
    }
    if (ki.KiDefendRunMode == 0) return;

    // 2. Release beyond the release distance (at it the reaction goes on),
    // or when that car's mode was cleared.
    const int32_t other = ki.KiDefendCar;
    // Guards the table and car lookups below in case the stored slot no longer fits the car count.
    const bool valid = other >= 0 && other < count && other != car.Slot;
    if (!valid || ki.KiDefendMode[static_cast<size_t>(other)] == 0 ||
        !(KiDefendDistance(car, cars[other]) <= ki.KiDefendRange[static_cast<size_t>(other)][1])) {
        EndReaction(roads, car, *r);
        return;
    }
    const Car& attacker = cars[other];
    if (ki.KiDefendRunMode == 1) {
        Defensive(roads, car, *r, attacker, goal, player, context);
    } else {
        Offensive(roads, car, *r, attacker, goal, context);
    }
}

}  // namespace bm
