/*
 * Drives one computer car for one frame of a race on track roads. It sets the driver's strength
 * and defaults, deals with situations that end the frame early (held at the start, airborne,
 * halted, finished, weaving), then takes the speed advice along the ideal line, corrects it for
 * other cars and traffic, and ends with steering and pedals. The steps communicate through the
 * car's CarRoads entry, where later steps tighten the speed limit, brake demand and steering
 * urgency, and where the pass in progress is remembered between frames. Obstacles go into one
 * shared list that each collection overwrites, so its contents belong to the car collected last.
 */
#include "drivers/track_race.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "drivers/ki_route.h"
#include "drivers/path_math.h"
#include "drivers/speed_advice.h"
#include "drivers/track_steering.h"
#include "roads/float3.h"
#include "roads/track_position.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Ten game units make a metre here, so this is 200 m. It is tested in a straight line, before the
// costlier lookup of a track position.
constexpr float kTrafficReach = 2000.0f;  // game units around the car
constexpr float kTrafficBehind = 100.0f;
// Stands for "endlessly far to the side", in metres. The road's outside is blocked from here to
// each edge, so that free gaps are found between the edges.
constexpr float kFarBlock = 1.0e6f;

// The slot is used as an index without a check. The result refers into roads, so references that
// callers keep to its advice and ki records see what later calls write there.
CarRoads& RaceRoadsOf(RoadState& roads, const Car& car) {
    return roads.cars[static_cast<size_t>(car.Slot)];
}

// Zero counts as positive, so comparing the signs of two gaps treats an obstacle exactly level
// with the car like one ahead.
float RaceSign(float x) {
    return x < 0.0f ? -1.0f : 1.0f;
}

// The road frames are stored row by row with their axes in the columns: this code reads column 0
// as sideways, 1 as up and 2 as forward.
void FrameColumn(const float m[9], int c, float out[3]) {
    out[0] = m[c];
    out[1] = m[3 + c];
    out[2] = m[6 + c];
}

// The along-track distance from the car to another point, wrapped into
// plus or minus half the track on a closed track.
float WrapAlong(const TrackRoads& track, float d) {
    // One correction is enough because two positions on the same lap differ by less than a lap. On
    // a track of 10000 units, a car at 50 and another at 9950 give d = 9900, which becomes -100:
    // the other is just behind, across the start line. A closed track without a positive length
    // leaves d as it is.
    if (!track.closed || !(track.RoadLength > 0.0f)) return d;
    const float half = 0.5f * track.RoadLength;
    if (d > half) d -= track.RoadLength;
    if (d < -half) d += track.RoadLength;
    return d;
}

// Falls back to gear 1, so the result is at least 1 whatever the gearbox answers.
int32_t FirstForwardGear(const Car& car) {
    return car.NextGearUp(0) >= 1 ? car.NextGearUp(0) : 1;
}

// The clutch is reset on a real change alone; asking for the gear already engaged, as can happen
// from frame to frame, leaves it untouched.
void EngageGear(Car& car, int32_t gear) {
    if (car.Gear == gear) return;
    car.Gear = static_cast<int16_t>(gear);
    car.Clutch = 0.0f;
}

// Brakes fully down to speed 1 and then hands the car to HoldKiCar. Throttle and target speed are
// cleared in both cases, so no drive from an earlier step works against the stop.
void HaltCar(RoadState& roads, Car& car, const KiDriverContext& context) {
    car.Throttle = 0.0f;
    RaceRoadsOf(roads, car).ki.TargetSpeed = 0.0f;
    if (car.Speed > 1.0f) {
        car.Brake = 1.0f;
    } else {
        HoldKiCar(roads, car, false, context);
    }
}

// What the obstacle list needs to know of the car whose frame runs.
struct Self {
    // Both pointers refer to the running car's entry in roads and own nothing, so a Self must not
    // outlive the collection it was made for.
    const TrackPosition* tp = nullptr;
    const CarAdvice* advice = nullptr;
    float forward[3] = {};  // the track frame's forward axis
    float vf = 0.0f;        // velocity along it
};

// Fills an entry from the other body's track position, extents (relative
// to its track position, game units), velocity and mass.
void FillEntry(KiObstacle& e, const Self& self, const TrackRoads& track, const TrackPosition& tp,
               const float along[2], const float side[2], const float velocity[3], float speed, float mass) {
    // Lengths arrive in game units and leave in metres, hence the factors 0.1; speeds pass through
    // unscaled.
    const TrackPosition& me = *self.tp;
    const float g = WrapAlong(track, tp.distance - me.distance);
    const float* myAlong = self.advice->BodyAlong;
    const float* mySide = self.advice->BodyLateral;
    e.alongGap = g * 0.1f;
    // With the car's body from -20 to 20 units and the other's from -25 to 25, the limits are 4.6
    // m and -4.6 m. An obstacle 30 units ahead then has alongGap 3.0, lies between them and counts
    // as alongside, and its bumperGap is (30 - 45) * 0.1 = -1.5 m. A negative bumper gap therefore
    // means that the bodies overlap along the road.
    e.aheadLimit = (myAlong[1] - along[0] + 1.0f) * 0.1f;
    e.behindLimit = (myAlong[0] - along[1] - 1.0f) * 0.1f;
    e.bumperGap = g >= 0.0f ? (g - (myAlong[1] - along[0])) * 0.1f : ((myAlong[0] - along[1]) - g) * 0.1f;
    float forward[3], idealSide[3];
    FrameColumn(tp.roadFrame, 2, forward);
    FrameColumn(tp.idealFrame, 0, idealSide);
    // Measured along the road at the other body, not at the car, so two cars following each other
    // through a bend are compared by their progress along the track.
    e.forwardSpeed = float3::Dot3(velocity, forward);
    e.relativeSpeed = e.forwardSpeed - self.vf;
    e.signedSpeed = e.forwardSpeed < 0.0f ? -speed : speed;
    e.lateralGap = (tp.idealLateral - me.idealLateral) * 0.1f;
    // The lateral distance between centres at which the bodies clear each other by 0.6 m, taken
    // from the facing sides. For two bodies reaching 9 units to each side it is 1.8 + 0.6 = 2.4 m.
    e.separation =
        e.lateralGap >= 0.0f ? (mySide[1] - side[0]) * 0.1f + 0.6f : (side[1] - mySide[0]) * 0.1f + 0.6f;
    e.lateralSpeed = float3::Dot3(velocity, idealSide);
    // The 0.3 m taken off keeps an obstacle that is being passed at just its separation from
    // counting as in the lane.
    e.inLane = std::fabs(e.lateralGap) < e.separation - 0.3f ? 1 : 0;
    e.alongside = e.behindLimit <= e.alongGap && e.alongGap <= e.aheadLimit ? 1 : 0;
    e.light = mass < 2000.0f ? 1 : 0;
    e.idealLateral = tp.idealLateral * 0.1f;
    e.lateral = tp.lateral * 0.1f;
    // The edges are given relative to the ideal line at the obstacle, like idealLateral, whereas
    // lateral is measured across the road itself.
    e.leftEdge = (tp.leftEdge - tp.idealOffset) * 0.1f;
    e.rightEdge = (tp.rightEdge - tp.idealOffset) * 0.1f;
    e.segment = tp.segment;
    // Zero means no side to avoid. CollectTraffic sets it afterwards for traffic; race cars keep
    // the zero.
    e.passSide = 0;
}

// The traffic cars near the car.
void CollectTraffic(KiObstacleList& list, const Self& self, const TrackRoads& track, const Car& car,
                    const KiTrafficView& traffic, float scan) {
    // The filters run from cheap to costly: straight-line distance, then track position, then
    // height, and the eight box corners last. A full list ends the scan, and since race cars are
    // collected first, it is traffic that gets left out.
    const TrackPosition& me = *self.tp;
    // Distances are taken from the position of the car's segment rather than from the car itself.
    // The clamp keeps the index valid when the segment number lies outside the track.
    const float* here =
        track.segments[static_cast<size_t>(std::clamp(me.segment, 0, track.count - 1))].position;
    for (int32_t t = 0; t < traffic.Count() && list.count < kKiObstacleCapacity; ++t) {
        if (!traffic.Active(t)) continue;
        const Vec3 p = traffic.Position(t);
        const float d[3] = {p.x - here[0], p.y - here[1], p.z - here[2]};
        if (float3::Dot3(d, d) > kTrafficReach * kTrafficReach ||
            float3::Dot3(d, self.forward) < -kTrafficBehind)
            continue;
        TrackPosition tp;
        // Seeds the lookup with the car's own segment, because the traffic car has already been
        // found to be near it.
        tp.segment = me.segment;
        UpdateTrackPosition(track, tp, p.x, p.y, p.z);
        const float g = WrapAlong(track, tp.distance - me.distance);
        if (g > 1.5f * scan) continue;
        // Up to 4 m beyond a road edge still counts, so a vehicle half off the road stays an
        // obstacle.
        if (tp.lateral < tp.leftEdge - 40.0f || tp.lateral > tp.rightEdge + 40.0f) continue;
        float up[3];
        FrameColumn(tp.roadFrame, 1, up);
        const float rel[3] = {p.x - tp.roadPoint[0], p.y - tp.roadPoint[1], p.z - tp.roadPoint[2]};
        const float height = float3::Dot3(rel, up);
        // Keeps vehicles from 3 m below to 5 m above the road surface, so traffic on a road
        // crossing over or under the track is not braked for.
        if (height < -30.0f || height > 50.0f) continue;
        // Extents from the corners of its box (and its trailer's) in its road frame.
        float along[2] = {0.0f, 0.0f}, side[2] = {0.0f, 0.0f};
        // Shared by both calls of the lambda: the trailer's corners widen the extents begun by the
        // car's box instead of starting them again.
        bool first = true;
        const Mat3 rotation = traffic.Rotation(t);
        auto corners = [&](const MovingBounds& box) {
            for (int c = 0; c < 8; ++c) {
                // Each bit of c picks the minimum or maximum on one axis, so 0 to 7 visits all
                // corners; c = 5 gives max x, min y, max z.
                const Vec3 local{(c & 1) != 0 ? box.max.x : box.min.x, (c & 2) != 0 ? box.max.y : box.min.y,
                                 (c & 4) != 0 ? box.max.z : box.min.z};
                // The corners are only rotated, not moved, because FillEntry wants extents
                // relative to the vehicle's own track position.
                const Vec3 w = MulTransposed(rotation, local);
                const float v[3] = {w.x, w.y, w.z};
                float s[3], f[3];
                FrameColumn(tp.roadFrame, 0, s);
                FrameColumn(tp.roadFrame, 2, f);
                const float a = float3::Dot3(v, f), l = float3::Dot3(v, s);
                along[0] = first ? a : std::min(along[0], a);
                along[1] = first ? a : std::max(along[1], a);
                side[0] = first ? l : std::min(side[0], l);
                side[1] = first ? l : std::max(side[1], l);
                first = false;
            }
        };
        corners(traffic.Box(t));
        MovingBounds trailer;
        if (traffic.TrailerBox(t, trailer)) corners(trailer);
        const Vec3 v = traffic.Velocity(t);
        const float velocity[3] = {v.x, v.y, v.z};
        KiObstacle e;
        // The offset keeps traffic numbers apart from car slots; other steps tell the two kinds
        // apart by comparing with this base.
        e.index = kKiTrafficIndexBase + t;
        FillEntry(e, self, track, tp, along, side, velocity, std::sqrt(float3::Dot3(velocity, velocity)),
                  traffic.Mass(t));
        // Drops traffic that lies wholly behind the car. The test has to wait for FillEntry, since
        // the limit depends on both bodies' extents.
        if (!(e.alongGap > e.behindLimit)) continue;
        e.human = 0;
        const int32_t lane = traffic.Lane(t);
        const Vec3 forward = Row(rotation, 2);
        const float heading[3] = {forward.x, forward.y, forward.z};
        float roadForward[3];
        FrameColumn(tp.roadFrame, 2, roadForward);
        const bool against = float3::Dot3(heading, roadForward) < 0.0f;
        // The side on which a pass is discouraged, -1 left and 1 right; FindPassGap adds a heavy
        // cost to gaps there. Lane 1 has no such side. A vehicle of lane 0 coming against the
        // track direction gives 1, one going along with it gives -1, and for the remaining lanes
        // the signs swap.
        e.passSide = lane == 1 ? 0 : ((lane == 0) == against ? 1 : -1);
        list.entries[static_cast<size_t>(list.count++)] = e;
    }
    (void)car;
}

// Whether the obstacle draws away from the car. Its time to collision is
// negative then, but also while the two bodies overlap along the road and
// still close in: that one is not drawing away, and taking it for one made
// the driver drop the car it was passing in the middle of the pass and
// brake hard for it in the same frame.
bool MovingAway(const KiObstacle& e) {
    // With a positive gap the sign of the time to collision is that of the closing speed, so it
    // can be used directly.
    if (e.bumperGap > 0.0f) return e.ttc < 0.0f;
    // Same sign rule as where ttc is computed: positive while closing. An obstacle 2 m ahead with
    // a bumper gap of -1.5 m and a relative speed of -3 has ttc -0.5, yet closing is 3, so it is
    // not moving away.
    const float closing = e.alongGap <= 0.0f ? e.relativeSpeed : -e.relativeSpeed;
    return closing < 0.0f;
}

// The side of the car on which an obstacle alongside lies: a car keeps the
// side on which it came alongside for as long as it stays alongside. Two
// cars side by side at almost the same offset from the ideal line (touching,
// or yawed so that their extents overlap) flipped between left and right
// from one frame to the next, and the corridor with the lateral target
// jumped from one road edge to the other with them.
int32_t HeldSide(const CarKi& ki, std::array<int8_t, kMaxCars>& beside, const KiObstacle& e) {
    const int32_t side = e.lateralGap >= 0.0f ? 1 : -1;
    // The memory has one place per race car; traffic numbers lie outside it and use the side of
    // the moment.
    if (e.index < 0 || e.index >= kMaxCars) return side;
    const auto i = static_cast<size_t>(e.index);
    const int32_t held = ki.KiBesideSide[i] != 0 ? ki.KiBesideSide[i] : side;
    // Written to a fresh array that the caller copies over the old one after its loop. A car no
    // longer alongside is missing from it, so its side goes back to 0 and is chosen anew next
    // time.
    beside[i] = static_cast<int8_t>(held);
    return held;
}

// A free stretch across the road, in metres from the ideal line, negative to the left.
struct Gap {
    float left = 0.0f;
    float right = 0.0f;
    float width = 0.0f;
};

// The free stretches between blocked lateral intervals.
struct GapFinder {
    // Two bounds for each interval, with room for every obstacle plus four more intervals for the
    // road edges and a narrowing.
    std::array<FloatKeyPair, 2 * (kKiObstacleCapacity + 4)> bounds{};
    int32_t count = 0;
    std::array<Gap, kKiObstacleCapacity + 4> gaps{};
    int32_t gapCount = 0;

    // Intervals may overlap in any way; Sweep merges them. An interval that is reversed or holds a
    // NaN fails the comparison and is ignored, as is one that no longer fits.
    void Block(float lo, float hi) {
        if (count + 2 > static_cast<int32_t>(bounds.size()) || !(lo <= hi)) return;
        bounds[static_cast<size_t>(count++)] = {lo, 1};
        bounds[static_cast<size_t>(count++)] = {hi, -1};
    }
    // Walks the sorted bounds, counting how many intervals cover the current point; a gap runs
    // from where the count falls to 0 to where it next rises. Blocks up to -4, from -1 to 1 and
    // from 5 on give the gaps -4 to -1 and 1 to 5. Nothing is recorded after the last bound, so
    // the caller must block both outsides.
    void Sweep() {
        ShellSortByFloat(bounds.data(), count);
        int32_t depth = 0;
        float freeFrom = -kFarBlock;
        gapCount = 0;
        for (int32_t i = 0; i < count; ++i) {
            const FloatKeyPair& b = bounds[static_cast<size_t>(i)];
            if (b.value > 0) {
                // The minimum width drops slivers between touching intervals, and also the empty
                // stretch before the first block, which starts at freeFrom itself.
                if (depth == 0 && b.key - freeFrom > 0.001f && gapCount < static_cast<int32_t>(gaps.size()))
                    gaps[static_cast<size_t>(gapCount++)] = {freeFrom, b.key, b.key - freeFrom};
                ++depth;
            } else {
                --depth;
                if (depth == 0) freeFrom = b.key;
            }
        }
    }
};

// The weaving line of race state 1.
void Weave(RoadState& roads, Car& car, const KiDriverContext& context) {
    CarRoads& r = RaceRoadsOf(roads, car);
    const TrackRoads& track = roads.track;
    const TrackPosition& tp = r.trackPosition;
    // Has to be set before the speed advice is computed, because the driver's strength counts in
    // it when it is not made for the display.
    r.ki.KiStrength = 0.7f;
    UpdateSpeedAdvice(roads, car, false, context.Gravity);
    r.ki.KiPassCar = -1;
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    // The phase comes from the distance driven, not from time, so a slow car weaves slowly and a
    // standing one keeps its target.
    const float p = car.TotalDistance * 0.0037037f;
    const float w = 0.6f * std::cos(std::fmod(p * 0.2631579f, kTwoPi)) +
                    0.3f * std::sin(std::fmod(p * 0.5f, kTwoPi)) +
                    0.1f * std::cos(std::fmod(p * 1.3333333f, kTwoPi));
    // The three weights add up to 1, so w stays within -1 to 1 and f within 0 to 1: w = 1 aims at
    // the left border, w = -1 at the right.
    const float f = 0.5f - 0.5f * w;
    // Narrowed to the tightest edges over the next 1000 units (100 m), so the weave begins to draw
    // in before the road does. Segment edges are stored in tenths of a game unit, hence the extra
    // 0.1 below.
    float L = tp.leftEdge, R = tp.rightEdge;
    const int32_t start = std::clamp(tp.segment, 0, track.count - 1);
    const float from = track.segments[static_cast<size_t>(start)].distance;
    // Counting k up to the number of segments ends the walk after one lap on a closed track; on an
    // open one it stops at the last segment.
    for (int32_t k = 1, i = start; k < track.count; ++k) {
        i = i + 1 < track.count ? i + 1 : (track.closed ? 0 : -1);
        if (i < 0) break;
        const TrackSegment& seg = track.segments[static_cast<size_t>(i)];
        float ahead = seg.distance - from;
        if (ahead < 0.0f) ahead += track.RoadLength;
        if (ahead > 1000.0f) break;
        L = std::max(L, seg.leftEdge * 0.1f);
        R = std::min(R, seg.rightEdge * 0.1f);
    }
    // Keeps 10 units (1 m) from both borders. With L = -50, R = 50 and f = 0.25 the target is -40
    // + 0.25 * 80 = -20.
    r.advice.LateralTarget = L + 10.0f + f * (R - 10.0f - (L + 10.0f));
    r.advice.LateralTargetSet = 1;
    UpdateTrackSteering(roads, car, true, context);
    r.ki.KiSpeedLimit = context.OppTopSpeed > 0.0f ? context.OppTopSpeed : 33.33f;
    ComputeSpeedControl(roads, car, context);
}

// The run-out after the finish.
void RunOut(RoadState& roads, Car& car, const KiDriverContext& context) {
    CarRoads& r = RaceRoadsOf(roads, car);
    const TrackRoads& track = roads.track;
    // Even places pull over to the right and odd ones to the left, 2.5 m from the middle, so that
    // cars finishing close together do not line up.
    r.advice.LateralTarget = car.Position % 2 == 0 ? 25.0f : -25.0f;
    r.advice.LateralTargetSet = 1;
    r.advice.SteerUrgency = 2.0f;
    // Without a flying finish the car stops where it is; steering is not updated on this path.
    if (!context.FlyingFinish) {
        HaltCar(roads, car, context);
        return;
    }
    // Each place stops 80 further back than the one ahead. Third place gets behind = 160, so on a
    // long closed track outside mode 8 its stop is 5000 - 210 = 4790. A place below 1 is treated
    // as 1.
    const float behind = static_cast<float>(std::max(car.Position, 1) - 1) * 80.0f;
    const float stop = track.closed
                           ? std::min(context.RaceMode == 8 ? 1000.0f : 5000.0f, 0.5f * track.RoadLengthKi) -
                                 (behind + 50.0f)
                           : (track.RoadLengthKi - 50.0f) - behind;
    r.ki.KiStopPosition = std::max(stop, 0.0f);
    if (car.Gear < 1) EngageGear(car, FirstForwardGear(car));
    UpdateSpeedAdvice(roads, car, false, context.Gravity);
    r.ki.KiPassCar = -1;
    UpdateTrackSteering(roads, car, false, context);
    // A car that comes to rest well short of its stop drives on. It is halted once it is slow and
    // has less than 100 left to go.
    if (car.Speed >= 0.5f || r.trackPosition.idealDistance + 100.0f < stop) {
        if (context.RaceMode == 17) {
            car.Throttle = 1.0f;
            car.Brake = 0.0f;
        } else {
            ComputeSpeedControl(roads, car, context);
        }
        return;
    }
    HaltCar(roads, car, context);
}

// The obstacle at a rank of the list's order.
KiObstacle& Ranked(KiObstacleList& list, int32_t rank) {
    // The order holds pairs of sort key and entry index, so rank 0 is the entry with the smallest
    // key. The reference is good until the list is collected again.
    return list.entries[static_cast<size_t>(list.order[static_cast<size_t>(rank)].value)];
}

// The obstacle to pass (its rank, -1 none): the one being passed, else one
// in the lane (then one beside it on the car's side of the ideal line) that
// the car closes on faster than it can brake for.
int32_t ChoosePassObstacle(KiObstacleList& list, const CarKi& ki, const Car& car, int32_t state,
                           int32_t target, float l, float rr, float carIdeal, float m, float vf, float grip,
                           float strength, float G) {
    auto entry = [&](int32_t rank) -> KiObstacle& { return Ranked(list, rank); };
    int32_t chosen = -1;
    // The first round looks at obstacles in the lane, the second at those beside it. Each round
    // goes by rank, so within a round the first obstacle that qualifies wins.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        for (int32_t k = 0; k < list.count && chosen < 0; ++k) {
            const KiObstacle& e = entry(k);
            if ((e.inLane != 0) != (pass == 0)) continue;
            // In a duel, a driver of role variant 1 does not choose its target for passing unless
            // the target is at least 10 faster.
            if (state == kKiDuel && car.AiRoleVariant == 1 && e.index == target &&
                !(e.relativeSpeed >= 10.0f))
                continue;
            // Hysteresis for the pass in progress. With a recorded gap of 12 m ahead the obstacle
            // stays current until it is 20 m ahead; with one of -6 m, until it has fallen back to
            // -10 m. Without this margin the driver could drop and resume the pass from frame to
            // frame.
            const bool current =
                e.index == ki.KiPassCar && (ki.KiPassDistance < 0.0f ? e.alongGap > ki.KiPassDistance - 4.0f
                                                                     : e.alongGap < ki.KiPassDistance + 8.0f);
            if (e.inLane == 0) {
                if (current) {
                    // A current obstacle outside the lane is kept as long as its separation, plus
                    // 3 m, still reaches into the corridor.
                    if (e.idealLateral - e.separation - 3.0f < rr && l < e.idealLateral + e.separation + 3.0f)
                        chosen = k;
                    continue;
                }
                // Beside the lane, an obstacle matters if it stands between the car and the ideal
                // line, where the car would meet it on returning. With the car at 5 m, one at 2 m
                // qualifies and one at 6 m or -2 m does not.
                const bool carSide = e.idealLateral == 0.0f || (e.idealLateral > 0.0f) == (carIdeal > 0.0f);
                if (!(carSide && std::fabs(carIdeal) > std::fabs(e.idealLateral))) continue;
            }
            // Outside kKiBlocks, obstacles behind the car, or faster than its present limit, are
            // not worth a pass.
            if (state != kKiBlocks && (e.alongGap < 0.0f || e.forwardSpeed > ki.KiSpeedLimit)) continue;
            // One that draws away is skipped unless it is slow, since at 5 or less it may soon be
            // an obstacle again.
            if (MovingAway(e) && e.forwardSpeed > 5.0f) continue;
            if (current) {
                chosen = k;
            } else if (state == kKiBlocks && e.alongGap < 0.0f) {
                if (e.ttc <= 3.0f) chosen = k;
            } else {
                // Distance left once the following gap m is kept. The braking needed over it, v *
                // v / (2d), is expressed as a share of what grip and strength allow; above 0.66
                // the driver passes instead of braking.
                const float d = e.bumperGap - m;
                const float closing = std::min(e.relativeSpeed, 0.0f);
                const float need =
                    d > 0.0f ? (closing * closing / (2.0f * d)) / (grip * strength * G) : 1.0e9f;
                // Apart from the braking share, a pass begins inside a distance that grows with
                // speed. At 30 along the road and closing at 10 it is 1.5 + 7 + 20 = 28.5 m.
                if (d <= 0.1f || e.bumperGap < vf * 0.05f + 7.0f - 2.0f * e.relativeSpeed || need > 0.66f)
                    chosen = k;
            }
        }
    }
    return chosen;
}

// The room beside the obstacle to pass (at its rank) and the cheapest free
// gap there, across the road (metres from the ideal line): false when
// there is none.
bool FindPassGap(const TrackRoads& track, const TrackPosition& tp, const CarKi& ki, KiObstacleList& list,
                 int32_t chosen, float l, float rr, float vf, float carIdeal, float leftInset,
                 float rightInset, float& gapLeft, float& gapRight) {
    auto entry = [&](int32_t rank) -> KiObstacle& { return Ranked(list, rank); };
    const KiObstacle& P = entry(chosen);

    // The room at P.
    float pl = l, pr = rr;
    // The road's middle can be taken up by a strip of half-width thirdExtent. The widest strip met
    // on the way is kept, placed by the ideal line's offset at the first segment that has one.
    bool narrowing = false;
    float narrowOffset = 0.0f, narrowHalf = 0.0f;
    auto noteNarrowing = [&](const TrackSegment& seg) {
        if (seg.thirdExtent <= 0) return;
        if (!narrowing) narrowOffset = seg.idealOffset * 0.1f;
        narrowing = true;
        narrowHalf = std::max(narrowHalf, seg.thirdExtent * 0.01f);
    };
    // Once the pass is under way, or without forward speed, the present corridor stands and just
    // the obstacle's own segment is checked for a narrowing.
    if (P.index == ki.KiPassCar || vf <= 0.0f) {
        noteNarrowing(track.segments[static_cast<size_t>(std::clamp(P.segment, 0, track.count - 1))]);
    } else {
        float t = P.ttc;
        // Adds the time needed to gain another 20 m, so the road is checked past the obstacle.
        // With ttc 1.5 and a relative speed of -10 it becomes 3.5 s, which at 30 along the road
        // reaches 1050 units.
        if (P.relativeSpeed < -0.1f) t -= 20.0f / P.relativeSpeed;
        const float reach = std::clamp(t, 0.5f, 4.0f) * vf * 10.0f;
        const int32_t start = std::clamp(tp.segment, 0, track.count - 1);
        const float from = track.segments[static_cast<size_t>(start)].distance;
        int32_t i = start, stride = 1, steps = 0;
        for (int32_t walked = 0; walked < track.count; ++walked) {
            int32_t next = i + stride;
            if (next >= track.count) {
                if (!track.closed) break;
                next -= track.count;
            }
            i = next;
            const TrackSegment& seg = track.segments[static_cast<size_t>(i)];
            float ahead = seg.distance - from;
            if (ahead < 0.0f) ahead += track.RoadLength;
            // Keeps the tightest borders met, less the car's own half-width, since the gap must
            // hold all the way. Here leftEdge is in tenths of a unit but idealOffset in whole
            // units.
            pl = std::max(pl, (seg.leftEdge * 0.1f + leftInset - seg.idealOffset) * 0.1f);
            pr = std::min(pr, (seg.rightEdge * 0.1f - rightInset - seg.idealOffset) * 0.1f);
            noteNarrowing(seg);
            if (ahead >= reach) break;
            // After every six samples the stride grows by one segment, so a long look ahead stays
            // short to compute; the segments in between are not examined.
            if (++steps == 6) {
                steps = 0;
                ++stride;
            }
        }
    }

    // Free gaps.
    GapFinder finder;
    // Blocks everything outside the usable road, which Sweep relies on to bound the outermost
    // gaps.
    finder.Block(-kFarBlock, pl);
    finder.Block(pr, kFarBlock);
    // The strip is centred on the road, which lies at minus the ideal offset as seen from the
    // ideal line. It is left out when the car is already beside one, because the corridor then
    // covers just the car's side.
    if (narrowing && tp.thirdExtent <= 0.0f)
        finder.Block(-narrowOffset - narrowHalf, -narrowOffset + narrowHalf);
    // The obstacle being passed stops blocking once it is more than 20 m behind.
    if (P.alongGap >= -20.0f) finder.Block(P.idealLateral - P.separation, P.idealLateral + P.separation);
    for (int32_t k = 0; k < list.count; ++k) {
        if (k == chosen) continue;
        const KiObstacle& e = entry(k);
        // An obstacle alongside but behind the car's centre blocks if it moves at 4 or more.
        const bool beside = e.alongside != 0 && (e.alongGap >= 0.0f || e.signedSpeed >= 4.0f);
        // One further ahead blocks if the car will reach it within 2 s and 40 m, and no later than
        // a second after the obstacle being passed; otherwise the pass is over first.
        const bool closing = e.alongGap >= 0.0f && e.alongGap <= 40.0f && e.relativeSpeed < 0.0f &&
                             e.ttc >= 0.0f && e.ttc <= 2.0f && e.ttc <= P.ttc + 1.0f;
        if (beside || closing) finder.Block(e.idealLateral - e.separation, e.idealLateral + e.separation);
    }
    finder.Sweep();

    // The cheapest gap.
    int32_t best = -1;
    float bestCost = 0.0f;
    for (int32_t g = 0; g < finder.gapCount; ++g) {
        const Gap& gap = finder.gaps[static_cast<size_t>(g)];
        float cost;
        // A gap that already holds the car is rewarded here and again below: 4 m of width gives
        // -0.8 twice, so -1.6. A gap from -4 to -1 with the car at 0 costs 1 - 0.6 = 0.4.
        if (carIdeal >= gap.left && carIdeal <= gap.right) {
            cost = -0.2f * gap.width;
        } else {
            cost = carIdeal < gap.left ? gap.left - carIdeal : carIdeal - gap.right;
            // Moving over faster than about 2 m per second before the collision is heavily
            // penalised but still possible when no better gap exists.
            if (cost > 2.0f * P.ttc) cost += 1000.0f;
        }
        const float middle = 0.5f * (gap.left + gap.right);
        const float gapSide = middle <= P.idealLateral ? -1.0f : 1.0f;
        // The largest single penalty: the discouraged side is taken when the alternatives are
        // worse still or absent.
        if (P.passSide != 0 && gapSide == static_cast<float>(P.passSide)) cost += 2000.0f;
        const bool carSide = gapSide == (carIdeal <= P.idealLateral ? -1.0f : 1.0f);
        if (!carSide) {
            // With less than a second left, or a negative time, crossing to the obstacle's other
            // side is ruled out altogether.
            if (P.ttc < 1.0f) continue;
            cost += 1000.0f;
        }
        // Makes the driver stay with the side it chose earlier in the same pass.
        if (P.index == ki.KiPassCar && gapSide != ki.KiPassSide) cost += 1000.0f;
        cost -= 0.2f * gap.width;
        // On equal cost the first gap stays, which is the leftmost because the sweep runs from
        // left to right.
        if (best < 0 || cost < bestCost) {
            best = g;
            bestCost = cost;
        }
    }

    // The output gap is left unwritten in this case, so the caller must look at the result first.
    if (best < 0) return false;
    gapLeft = finder.gaps[static_cast<size_t>(best)].left;
    gapRight = finder.gaps[static_cast<size_t>(best)].right;
    return true;
}

// The speed limit and brake demand from the obstacles ahead in the lane.
void SpeedFromObstacles(CarKi& ki, const KiObstacleList& list, bool towing, float speed, float m, float grip,
                        float strength, float G) {
    for (int32_t k = 0; k < list.count; ++k) {
        const KiObstacle& e = list.entries[static_cast<size_t>(k)];
        // The time to collision is negative for an obstacle drawing away, but also when the bodies
        // overlap, so an overlap has to be let through separately.
        if (e.inLane == 0 || !(e.alongGap > 0.0f) || !(e.ttc >= 0.0f || e.bumperGap <= 0.0f)) continue;
        // With a trailer attached, obstacles of less than 2000 mass do not slow the car.
        if (towing && e.light != 0) continue;
        if (e.index == ki.KiPassCar) {
            if (e.index >= kKiTrafficIndexBase) continue;
            // The car being passed slows the driver if a human drives it, or if it is not yet
            // alongside and closing is very fast: at least 12 for each second left, so 24 at ttc
            // 2. Traffic being passed is skipped above.
            const float closing = e.ttc > 1.0f ? -12.0f * e.ttc : -12.0f;
            if (!(e.human != 0 || (e.alongside == 0 && e.relativeSpeed <= closing))) continue;
        }
        if (e.ttc > 10.0f) continue;
        if (e.relativeSpeed < 0.0f && speed > 2.0f) {
            // Follows the same braking estimate as the choice of a pass. The floor of 0.1 m keeps
            // the division finite when the gap is used up.
            const float d = std::max(e.bumperGap - m, 0.1f);
            const float need = (e.relativeSpeed * e.relativeSpeed / (2.0f * d)) / (grip * strength * G);
            // From 1 on, the driver's usual braking no longer suffices. Closing at 15 with 10 m
            // left needs 11.25; if grip, strength and gravity multiply to 8, need is 1.41, and at
            // strength 0.8 the demand becomes 1.125.
            if (need >= 1.0f) {
                ki.KiBrakeDemand = std::max(ki.KiBrakeDemand, strength * need);
                ki.KiSpeedLimit = std::min(ki.KiSpeedLimit, std::max(e.signedSpeed, 4.0f));
            }
        }
        // Inside one and a half following gaps the speed is matched to the obstacle. With m = 5.5,
        // a gap of 6.6 m gives f = 0.2 and allows 1 more than the obstacle's speed; 2.75 m gives f
        // = -0.5 and 1 less. The limit set here is not pushed below 4, so the car keeps creeping
        // up.
        if (e.bumperGap < 1.5f * m) {
            const float f = (e.bumperGap - m) / m;
            if (f < 0.0f) {
                ki.KiSpeedLimit =
                    std::min(ki.KiSpeedLimit, std::max(e.signedSpeed + std::max(2.0f * f, -1.0f), 4.0f));
                // Very close and hardly falling back, the driver also brakes: with m = 5.5, a gap
                // of 1.1 m gives f = -0.8 and a demand of 0.8.
                if (e.relativeSpeed < 1.0f && speed > 4.0f && -f > 0.66f) {
                    ki.KiBrakeDemand = std::max(ki.KiBrakeDemand, std::min(-f, 1.0f));
                    ki.LaunchLimit = std::min(-f, 1.0f);
                }
            } else {
                ki.KiSpeedLimit = std::min(ki.KiSpeedLimit, std::max(5.0f * f + e.signedSpeed, 4.0f));
            }
        }
    }
}

// The duel: the speed that keeps the car at its place beside or behind the
// duel's target.
void DuelSpeed(const RoadState& roads, const CarArray& cars, const Car& car, int32_t target,
               const CarAdvice& advice, CarKi& ki, float duelGap, float duelForward, float vf) {
    // The target's slot must be valid; the caller checks it before setting duelSeen.
    const CarAdvice& other = roads.cars[static_cast<size_t>(target)].advice;
    const bool drone = car.DroneIndex == target;
    const float dv = duelForward - vf;
    // Positive when the car ranks behind its target. Each place shifts the wanted speed by 12
    // below.
    const float E = static_cast<float>(car.Position - cars[target].Position);
    // The distance still missing from the wanted place, in metres; positive asks for more speed.
    // Variant 0 is satisfied with its tail 60 m ahead of the target's nose, the others with their
    // nose 20 m behind its tail, or 70 m when the target is the car's drone target.
    const float s = car.AiRoleVariant == 0
                        ? other.BodyAlong[1] * 0.1f + duelGap - advice.BodyAlong[0] * 0.1f + 60.0f
                        : other.BodyAlong[0] * 0.1f + duelGap - advice.BodyAlong[1] * 0.1f - 20.0f -
                              (drone ? 50.0f : 0.0f);
    // With s = 30, the target 10 faster and the car one place behind, s2 = 1 + 30 - 12 = 19, so
    // the car may go 19 faster than its target.
    const float s2 = dv * 0.1f + s - 12.0f * E;
    float u = std::min(s2, 20.0f);
    if (u < -20.0f) {
        u = -20.0f;
        // Below -20 the speed difference stays capped and braking takes over, growing from 0 to
        // full at -40; -30 gives 0.5.
        if (!drone) ki.KiBrakeDemand = std::max(ki.KiBrakeDemand, std::min(1.0f, (s2 + 20.0f) * -0.05f));
    }
    ki.KiSpeedLimit = std::min(ki.KiSpeedLimit, std::max(0.0f, duelForward + u));
}

// The lateral target inside the corridor (metres: l ... rr from the ideal
// line, L ... R across the road; l0, r0 before the obstacles narrowed it)
// and the steering urgency.
void SetCorridorTarget(CarAdvice& advice, const TrackPosition& tp, float io, float l, float rr, float L,
                       float R, float l0, float r0, float carIdeal) {
    const float carLateral = tp.lateral * 0.1f;
    const bool adviceSet = advice.LateralTargetSet != 0;
    // The distance to the nearer border, held within 1 to 4. Smaller values are the more pressing
    // ones, as later steps lower the urgency with min.
    auto urgencyFrom = [](float at, float lo, float hi) {
        const float c = std::clamp(at, lo, hi);
        return std::clamp(std::min(c - lo, hi - c), 1.0f, 4.0f);
    };
    if (l < rr) {
        // The speed advice may already have set a target for a narrowing ahead; if not, the ideal
        // line, 0, is the wish.
        float x = adviceSet ? advice.LateralTarget * 0.1f - io : 0.0f;
        if (l <= x && x <= rr) {
            if (!adviceSet) {
                advice.LateralTargetSet = 0;
                advice.SteerUrgency = 4.0f;
            }
        } else {
            x = std::clamp(x, l, rr);
            advice.LateralTarget = x * 10.0f + tp.idealOffset;
            advice.LateralTargetSet = 1;
            advice.SteerUrgency = urgencyFrom(carIdeal, l, rr);
        }
    } else if (L < R) {
        // The corridor around the ideal line is closed, so the one measured across the road is
        // tried; its target needs no ideal offset added.
        const float x = std::clamp(adviceSet ? advice.LateralTarget * 0.1f : io, L, R);
        advice.LateralTarget = x * 10.0f;
        advice.LateralTargetSet = 1;
        advice.SteerUrgency = urgencyFrom(carLateral, L, R);
    } else {
        // Both corridors are closed: aim at the middle of the squeeze, held within the borders the
        // road alone allows, with the most pressing urgency this method gives.
        const float x = std::clamp(0.5f * (l + rr), std::min(l0, r0), std::max(l0, r0));
        advice.LateralTarget = x * 10.0f + tp.idealOffset;
        advice.LateralTargetSet = 1;
        advice.SteerUrgency = 1.0f;
    }
}

// Towards the gap lo ... hi (metres from the ideal line) past the obstacle.
void SteerPastObstacle(CarAdvice& advice, CarKi& ki, const TrackPosition& tp, const KiObstacle& P, float lo,
                       float hi) {
    // Starts from the target already set for the corridor and moves it no further than the gap
    // requires. Raising hi to at least lo keeps the clamp's bounds in order.
    float x = advice.LateralTargetSet != 0 ? (advice.LateralTarget - tp.idealOffset) * 0.1f : 0.0f;
    x = std::clamp(x, lo, std::max(lo, hi));
    advice.LateralTarget = x * 10.0f + tp.idealOffset;
    advice.LateralTargetSet = 1;
    // Remembered together with the obstacle's number, so that the next frame recognises the pass
    // and prefers the same side. Both must be written after the gap search, which still reads the
    // old values.
    ki.KiPassSide = x <= P.idealLateral ? -1.0f : 1.0f;
    const float urgency = P.inLane != 0 ? std::clamp(P.ttc, 0.2f, 4.0f) : std::clamp(P.ttc, 1.0f, 4.0f);
    advice.SteerUrgency = std::min(advice.SteerUrgency, urgency);
    ki.KiPassCar = P.index;
}

// Corridor, lateral target, passing, speed from the obstacles and the duel.
void DriveAmongObstacles(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context) {
    CarRoads& r = RaceRoadsOf(roads, car);
    CarKi& ki = r.ki;
    CarAdvice& advice = r.advice;
    const TrackRoads& track = roads.track;
    const TrackPosition& tp = r.trackPosition;
    const int32_t state = car.AiRole;
    const int32_t target = car.AiRoleTarget;
    const float G = context.Gravity;
    const float grip = pathmath::DivisorOr(car.Grip, 1.0f);
    const float strength = ki.KiStrength;
    // A speed that is not finite counts as standing, so that it cannot spread into the gaps and
    // limits.
    const float speed = std::isfinite(car.Speed) ? car.Speed : 0.0f;
    // The following gap in metres: 5.5 at speed 30, and 7 from speed 39 on.
    const float m = std::min(speed / 6.0f + 0.5f, 7.0f);
    float forward[3];
    FrameColumn(tp.roadFrame, 2, forward);
    const float vf = float3::Dot3(car.Vel, forward);
    // The car's body on either side of its centre (game units).
    const float leftInset = std::max(-advice.BodyLateral[0], 0.0f);
    const float rightInset = std::max(advice.BodyLateral[1], 0.0f);

    // Refills the shared list for this car; the ranks and references used below refer to this
    // collection.
    CollectKiObstacles(roads, cars, car, context);
    KiObstacleList& list = KiObstacles();
    auto entry = [&](int32_t rank) -> KiObstacle& {
        return list.entries[static_cast<size_t>(list.order[static_cast<size_t>(rank)].value)];
    };

    // The duel's target, whether it entered the list or not.
    bool duelSeen = false;
    float duelGap = 0.0f, duelForward = 0.0f;
    // The target is read from its own records rather than from the list, because it may lie beyond
    // the scan distance and the duel still has to set a speed.
    if (state == kKiDuel && target >= 0 && target < std::clamp(cars.NumCars, 0, kMaxCars) &&
        target != car.Slot && cars[target].Active != 0) {
        const TrackPosition& other = roads.cars[static_cast<size_t>(target)].trackPosition;
        float otherForward[3];
        FrameColumn(other.roadFrame, 2, otherForward);
        duelSeen = true;
        duelGap = WrapAlong(track, other.distance - tp.distance) * 0.1f;
        duelForward = float3::Dot3(cars[target].Vel, otherForward);
    }

    if (list.count > 0) {
        // Corridor: where the car's centre may be, its body inside the road
        // edges (the obstacles' separations hold the car's body as well).
        float L = (tp.leftEdge + leftInset) * 0.1f, R = (tp.rightEdge - rightInset) * 0.1f;
        // Where the middle of the road is taken up, the corridor is the side on which the car is
        // now.
        if (tp.thirdExtent > 0.0f) {
            if (tp.lateral >= 0.0f) {
                L = (tp.thirdExtent + leftInset) * 0.1f;
            } else {
                R = (-tp.thirdExtent - rightInset) * 0.1f;
            }
        }
        // Keeps the ideal line a hair inside the road borders, so that on a road wide enough for
        // the car l is below 0 and rr above it.
        const float io = std::max(std::min(tp.idealOffset * 0.1f, R - 0.0001f), L + 0.0001f);
        float l = L - io, rr = R - io;
        const float L0 = L, R0 = R, l0 = l, r0 = rr;
        std::array<int8_t, kMaxCars> heldSides{};
        for (int32_t k = 0; k < list.count; ++k) {
            const KiObstacle& e = list.entries[static_cast<size_t>(k)];
            if (e.alongside == 0) continue;
            // An obstacle on the right pulls in the right border and one on the left the left
            // border, in both measures: across the road and from the ideal line.
            if (HeldSide(ki, heldSides, e) > 0) {
                R = std::min(R, e.lateral - e.separation);
                rr = std::min(rr, e.idealLateral - e.separation);
            } else {
                L = std::max(L, e.lateral + e.separation);
                l = std::max(l, e.idealLateral + e.separation);
            }
        }
        ki.KiBesideSide = heldSides;
        // Obstacles cannot push a border beyond the opposite edge of the road.
        R = std::max(R, L0);
        L = std::min(L, R0);
        rr = std::max(rr, l0);
        l = std::min(l, r0);
        // Borders that cross collapse to their middle: l = 2 and rr = 1 both become 1.5.
        // SetCorridorTarget then sees l < rr fail and takes its fallbacks.
        if (l >= rr) l = rr = 0.5f * (l + rr);
        if (L >= R) L = R = 0.5f * (L + R);

        const float carIdeal = tp.idealLateral * 0.1f;
        SetCorridorTarget(advice, tp, io, l, rr, L, R, l0, r0, carIdeal);

        // The target car of race state 2, level or behind.
        int32_t followRank = -1;
        if (state == kKiFollows) {
            for (int32_t k = 0; k < list.count && followRank < 0; ++k)
                if (entry(k).index == target && entry(k).alongGap <= 0.0f) followRank = k;
        }

        // The obstacle to pass.
        const int32_t chosen =
            ChoosePassObstacle(list, ki, car, state, target, l, rr, carIdeal, m, vf, grip, strength, G);

        bool passing = false;
        float lo = l, hi = rr;
        if (chosen >= 0) {
            const KiObstacle& P = entry(chosen);
            // Records the nearest gap of the pass, the reference for the hysteresis in
            // ChoosePassObstacle. A new obstacle starts it afresh; for the same one it shrinks as
            // long as the obstacle stays on the same side, ahead or behind.
            if (P.index != ki.KiPassCar || (RaceSign(P.alongGap) == RaceSign(ki.KiPassDistance) &&
                                            std::fabs(P.alongGap) < std::fabs(ki.KiPassDistance)))
                ki.KiPassDistance = P.alongGap;

            // The room at P, its free gaps and the cheapest of them.
            float gapLeft = 0.0f, gapRight = 0.0f;
            const bool found = FindPassGap(track, tp, ki, list, chosen, l, rr, vf, carIdeal, leftInset,
                                           rightInset, gapLeft, gapRight);

            if (found) {
                lo = gapLeft;
                hi = gapRight;
                passing = true;
            } else if ((P.index >= kKiTrafficIndexBase && P.forwardSpeed < 1.0f) ||
                       (state == kKiPassesTarget && P.index == target) ||
                       (state == kKiPursues && P.index != target)) {
                // No gap: beside it, towards the road's centre line.
                if (P.lateral < 0.0f) {
                    // The maximum keeps the made-up gap at least 0.1 m wide even where it reaches
                    // past the corridor.
                    lo = P.idealLateral + P.separation;
                    hi = std::max(rr, lo + 0.1f);
                } else {
                    hi = P.idealLateral - P.separation;
                    lo = std::min(l, hi - 0.1f);
                }
                // There is no real gap, so the car also slows: to three quarters of its limit, or
                // to the obstacle's speed but not under 4 if that is lower.
                ki.KiSpeedLimit = std::min(0.75f * ki.KiSpeedLimit, std::max(P.forwardSpeed, 4.0f));
                passing = true;
            } else {
                // Forgetting the obstacle here lets SpeedFromObstacles brake for it like for any
                // other in the lane.
                ki.KiPassCar = -1;
            }

            if (passing) SteerPastObstacle(advice, ki, tp, P, lo, hi);
        } else {
            ki.KiPassCar = -1;
        }

        // Race state 2 keeps to its target's line.
        if (followRank >= 0) {
            const KiObstacle& t = entry(followRank);
            float d = t.idealLateral - carIdeal;
            // A dead band of 0.5 m keeps the car from copying small movements of its target: an
            // offset of 2 m moves it by 1.5 m, one of 0.4 m not at all.
            d = std::fabs(d) <= 0.5f ? 0.0f : d - 0.5f * RaceSign(d);
            // During a pass the target's line is followed only as far as the chosen gap allows.
            const float x = passing ? std::clamp(carIdeal + d, lo, std::max(lo, hi))
                                    : std::clamp(carIdeal + d, l, std::max(l, rr));
            advice.LateralTarget = x * 10.0f + tp.idealOffset;
            advice.LateralTargetSet = 1;
            advice.SteerUrgency = std::min(advice.SteerUrgency, std::clamp(t.ttc * 0.5f, 0.2f, 4.0f));
        }

        // Speed from the obstacles ahead in the lane.
        SpeedFromObstacles(ki, list, car.TrailerIndex >= 0, speed, m, grip, strength, G);
        // Taken over after the obstacles have raised it; a demand added by the duel below stays in
        // the ki record alone.
        advice.BrakeDemand = std::max(advice.BrakeDemand, ki.KiBrakeDemand);
    } else {
        // Nobody is near, so the pass and the held sides are forgotten, and the next encounter
        // starts without old preferences.
        ki.KiPassCar = -1;
        ki.KiBesideSide.fill(0);
    }

    // The duel.
    if (duelSeen) DuelSpeed(roads, cars, car, target, advice, ki, duelGap, duelForward, vf);
}

}  // namespace

// One list for the whole program, made on first use and reused for each car, which fits the
// single-threaded simulation step.
KiObstacleList& KiObstacles() {
    static KiObstacleList list;
    return list;
}

// Resetting the count is enough, since readers go by it; the old entries stay in memory until
// overwritten.
void ClearKiObstacles() {
    KiObstacles().count = 0;
}

// Returns how far ahead race cars were looked for, in game units, or 0 without track roads. The
// list is emptied before that check, so a missing track leaves no entries from another car behind.
float CollectKiObstacles(RoadState& roads, CarArray& cars, const Car& car, const KiDriverContext& context) {
    KiObstacleList& list = KiObstacles();
    list.count = 0;
    const TrackRoads& track = roads.track;
    if (!track.loaded()) return 0.0f;
    CarRoads& r = RaceRoadsOf(roads, car);
    Self self;
    self.tp = &r.trackPosition;
    self.advice = &r.advice;
    FrameColumn(r.trackPosition.roadFrame, 2, self.forward);
    self.vf = float3::Dot3(car.Vel, self.forward);
    const float speed = std::isfinite(car.Speed) ? car.Speed : 0.0f;
    const float decel = pathmath::DivisorOr(car.Grip, 1.0f);
    // The braking distance from the present speed, turned into units, plus 10 m, and at least 100
    // m. With grip 1 and gravity 10, speed 60 needs 180 m and gives 1900 units, while speed 30
    // gives 550 and is raised to 1000.
    const float scan = std::max(1000.0f, speed * speed / (decel * context.Gravity * 2.0f) * 10.0f + 100.0f);
    const int32_t state = car.AiRole;

    // Cars.
    const int32_t carCount = std::clamp(cars.NumCars, 0, kMaxCars);
    for (int32_t j = 0; j < carCount && list.count < kKiObstacleCapacity; ++j) {
        const Car& other = cars[j];
        const CarRoads& o = roads.cars[static_cast<size_t>(j)];
        if (j == car.Slot || other.Active == 0 || o.ki.KiVisible == 0) continue;
        const TrackPosition& tp = o.trackPosition;
        const float g = WrapAlong(track, tp.distance - r.trackPosition.distance);
        const float ahead = r.advice.BodyAlong[1] - o.advice.BodyAlong[0] + 1.0f;
        const float behind = r.advice.BodyAlong[0] - o.advice.BodyAlong[1] - 1.0f;
        float otherForward[3];
        FrameColumn(tp.roadFrame, 2, otherForward);
        const float fwd = float3::Dot3(other.Vel, otherForward);
        float lower = behind;
        // Blocking and following drivers must also see cars behind them. Unless the driver is
        // clearly faster, the reach backwards grows by 15 m, and by 2 m more for each unit of
        // speed the other has in hand.
        if ((state == kKiBlocks && self.vf < fwd + 1.0f) || (state == kKiFollows && self.vf < fwd + 5.0f))
            lower -= 150.0f + 20.0f * std::max(0.0f, fwd - self.vf);
        (void)ahead;
        if (!(lower < g && g < scan)) continue;
        KiObstacle e;
        e.index = j;
        const float otherSpeed = std::isfinite(other.Speed) ? other.Speed : 0.0f;
        FillEntry(e, self, track, tp, o.advice.BodyAlong, o.advice.BodyLateral, other.Vel, otherSpeed,
                  other.MassCopy);
        e.human = (other.Flags & kCarComputerDriven) == 0 ? 1 : 0;
        list.entries[static_cast<size_t>(list.count++)] = e;
    }

    // Traffic cars.
    if (context.Traffic != nullptr) CollectTraffic(list, self, track, car, *context.Traffic, scan);

    // Time to collision and rank.
    for (int32_t k = 0; k < list.count; ++k) {
        KiObstacle& e = list.entries[static_cast<size_t>(k)];
        float c = e.alongGap <= 0.0f ? e.relativeSpeed : -e.relativeSpeed;
        // Keeps the division below finite at equal speeds; a speed of exactly 0 counts as closing
        // very slowly and ends at the upper clamp of 100 when there is a gap.
        if (std::fabs(c) < 0.001f) c = c < 0.0f ? -0.001f : 0.001f;
        e.ttc = std::clamp(e.bumperGap / c, -10.0f, 100.0f);
        int32_t key = static_cast<int32_t>(e.ttc * 1000.0f);
        // Puts negative times after near collisions instead of in front: 0.5 s has key 500, while
        // -0.5 s has 19500 and -10 s has 10000. They thus rank among obstacles 10 to 20 s away.
        if (e.ttc < 0.0f) key += 20000;
        list.order[static_cast<size_t>(k)] = {key, k};
    }
    HeapSortByInt(list.order.data(), list.count);

    // Where they will be.
    for (int32_t k = 0; k < list.count; ++k) {
        KiObstacle& e = list.entries[static_cast<size_t>(k)];
        if (!(e.ttc > 0.0f)) continue;
        const float t = std::min(e.ttc, 2.0f);
        // Sideways drift beyond 4 is carried forward to the moment of collision, at most 2 s. A
        // lateral speed of 6 with ttc 1.5 moves the obstacle 3 m. The lane flag is worked out
        // again, but rank and alongside keep their present values.
        const float beyond =
            std::fabs(e.lateralSpeed) > 4.0f ? e.lateralSpeed - 4.0f * RaceSign(e.lateralSpeed) : 0.0f;
        e.lateralGap += beyond * t;
        e.idealLateral += beyond * t;
        e.lateral += beyond * t;
        e.inLane = std::fabs(e.lateralGap) < e.separation - 0.3f ? 1 : 0;
    }
    return scan;
}

void UpdateTrackRaceDriver(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context) {
    CarRoads& r = RaceRoadsOf(roads, car);
    CarKi& ki = r.ki;
    CarAdvice& advice = r.advice;
    const TrackPosition& tp = r.trackPosition;
    const int32_t carCount = std::clamp(cars.NumCars, 0, kMaxCars);

    // 1. The duel's start and its wrecked target.
    bool duelStart = false;
    if (car.AiRole == kKiDuel) {
        duelStart = context.RaceMode == 17;
        const int32_t t = car.AiRoleTarget;
        // With its target wrecked the duel is over, and the driver turns to blocking the player's
        // car. In mode 17 the duel goes on regardless.
        if (t >= 0 && t < carCount && cars[t].Wrecked != 0 && context.RaceMode != 17) {
            car.AiRole = kKiBlocks;
            car.AiRoleTarget = context.PlayerCar;
        }
    }

    // 2. Strength and defaults.
    ki.KiStrength = ki.OppStrength;
    // Passing a race car lends up to 15 percent more strength, capped at 1: 0.8 becomes 0.92. The
    // duel and a set top speed replace this value just below.
    if (ki.KiPassCar >= 0 && ki.KiPassCar < kKiTrafficIndexBase && ki.LateralBlend > 0.0f)
        ki.KiStrength = std::min(ki.OppStrength * 1.15f, 1.0f);
    if (car.AiRole == kKiDuel) {
        ki.KiStrength = 0.9f;
    } else if (context.OppTopSpeed > 0.0f) {
        ki.KiStrength = 0.8f;
    }
    // Cleared each frame because the obstacle and duel steps only raise the demand; in the same
    // way the urgency starts at 4, and the passing steps lower it.
    ki.KiBrakeDemand = 0.0f;
    advice.SteerUrgency = 4.0f;
    car.Throttle = 0.0f;

    // 3. The start line.
    if ((car.Flags & kCarHeldAtStart) != 0 && !duelStart) {
        // A standing start needs no steering or speed advice, so the frame ends here.
        if (!context.FlyingStart) {
            RevEngineAtStart(roads, car);
            return;
        }
        ki.RevState = -1;
        car.NitroActive = 0;
        // Odd places line up to the right and even ones to the left, 2.5 m out or at the road's
        // edge if that is nearer.
        if ((car.Position - 1) % 2 == 0) {
            advice.LateralTarget = std::min(25.0f, tp.rightEdge);
        } else {
            advice.LateralTarget = std::max(-25.0f, tp.leftEdge);
        }
        advice.LateralTargetSet = 1;
        advice.SteerUrgency = 2.0f;
        if (car.Gear < 1) EngageGear(car, FirstForwardGear(car));
        ki.KiStrength = 0.8f;
        ki.KiSpeedLimit = context.FlyingStartSpeed;
        UpdateSpeedAdvice(roads, car, false, context.Gravity);
        ki.KiPassCar = -1;
        UpdateTrackSteering(roads, car, false, context);
        ComputeSpeedControl(roads, car, context);
        return;
    }

    // 4. In the air, or lying on its side or roof: there the stuck check
    // puts it back on the track after a while.
    if ((car.Flags & kCarWheelContactBits) == 0) {
        // Without wheel contact the pedals are released, so no brake from the last frame is still
        // on when the car lands.
        car.Throttle = 0.0f;
        car.Brake = 0.0f;
        CheckTrackRaceStuck(roads, car, context.FrameTime);
        return;
    }

    // 5. The race is halted.
    if (context.RaceHalted) {
        HaltCar(roads, car, context);
        return;
    }

    // 6. Finished: the run-out.
    if (car.Gear == 0) EngageGear(car, 1);
    if ((car.Flags & kCarOutOfRace) != 0) {
        RunOut(roads, car, context);
        return;
    }

    // 7.
    if (car.Gear < 1) EngageGear(car, FirstForwardGear(car));
    // Starts without a limit, as the following steps take the minimum with their own; a value from
    // the last frame would otherwise stay in force for good.
    ki.KiSpeedLimit = kKiNoLimit;

    // 8. Weaving.
    if (car.AiRole == kKiWeaves) {
        Weave(roads, car, context);
        return;
    }

    // 9. The ideal line and the speed advice.
    advice.LateralTarget = tp.idealOffset;
    // Marks the target as a mere default, the ideal line. The speed advice can replace it, and the
    // corridor step tells the two cases apart by this flag, so the reset must come first.
    advice.LateralTargetSet = 0;
    UpdateSpeedAdvice(roads, car, false, context.Gravity);

    // 10.
    DriveAmongObstacles(roads, cars, car, context);

    // 11. Caps.
    if (context.OppTopSpeed > 0.0f && car.AiRole != kKiDuel)
        ki.KiSpeedLimit = std::min(ki.KiSpeedLimit, context.OppTopSpeed);
    // Drivers below 0.92 strength hold back to nine tenths of the car's top speed, outside a duel.
    if (car.AiRole != kKiDuel && ki.KiStrength < 0.92f && car.TopSpeed > 0.0f)
        ki.KiSpeedLimit = std::min(ki.KiSpeedLimit, 0.9f * car.TopSpeed);
    ki.KiSpeedLimit = std::max(ki.KiSpeedLimit, 0.0f);

    // 12.
    UpdateTrackSteering(roads, car, false, context);
    ComputeSpeedControl(roads, car, context);
    // Must follow the speed control, whose brake value it caps: a pursuing driver brakes only
    // lightly, whatever the obstacles and the speed advice asked for.
    if (car.AiRole == kKiPursues) car.Brake = std::min(car.Brake, 0.19f);
    CheckTrackRaceStuck(roads, car, context.FrameTime);
}

}  // namespace bm
