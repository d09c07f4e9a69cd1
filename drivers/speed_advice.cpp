/*
 * Measures how far a car's body and its trailer reach across and along the road, and works out how
 * fast the car may go over the road ahead. The speed part walks the segments forward from the car
 * while simulating full braking, and compares the simulated speed with a limit built up for each
 * segment from grip, curve, speed marks and stops. A lateral plan runs along the same walk and
 * picks a side target around narrowings until it is settled. Results go into the car's advice
 * record, relative to its stored track position, so that position has to be current before either
 * public function runs.
 */
#include "drivers/speed_advice.h"

#include <algorithm>
#include <cmath>

#include "drivers/path_math.h"
#include "physics/moving_object.h"
#include "vehicles/car_core.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"

namespace bm {
namespace {

// Starting value for limits and for the advised speed, so that the first real limit wins the
// minimum.
constexpr float kNoLimit = 1000.0f;
constexpr float kRadiusLimit = 10000.0f;

// A radius of 0 stands for a straight, so it maps to zero curvature instead of dividing by zero.
float Curvature(float radius) {
    return radius != 0.0f ? 1.0f / radius : 0.0f;
}

// Curvature blended between a segment and the next, back to a radius
// limited to -10000 ... 10000 (straight gives 10000).
float BlendRadius(float a, float b, float fraction) {
    // Radii cannot be blended directly because 0 means straight. Halfway between radius 200 and a
    // straight the curvature is 0.0025, giving 400; averaging the radii would give 100, a tighter
    // bend than either.
    const float c = Curvature(a) + (Curvature(b) - Curvature(a)) * fraction;
    // The negated test keeps a zero curvature out of the division below and also catches NaN,
    // which ends up as 10000.
    if (!(std::fabs(c) > 1.0f / kRadiusLimit)) return c < 0.0f ? -kRadiusLimit : kRadiusLimit;
    return std::clamp(1.0f / c, -kRadiusLimit, kRadiusLimit);
}

void Extend(CarAdvice& advice, const float world[3], const TrackPosition& tp, bool& first) {
    float v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = world[k] - tp.roadPoint[k];
    // Starting from -tp.lateral makes the lateral extents relative to the car's own offset, while
    // the along extents stay relative to the road point.
    float lateral = -tp.lateral, along = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // The frame's axes are its columns: column 0 points across the road, column 2 along it.
        lateral += v[k] * tp.roadFrame[k * 3 + 0];
        along += v[k] * tp.roadFrame[k * 3 + 2];
    }
    // The first corner overwrites the extents of the previous update; later ones can only widen
    // them. The caller therefore shares one flag between car and trailer.
    if (first || lateral < advice.BodyLateral[0]) advice.BodyLateral[0] = lateral;
    if (first || lateral > advice.BodyLateral[1]) advice.BodyLateral[1] = lateral;
    if (first || along < advice.BodyAlong[0]) advice.BodyAlong[0] = along;
    if (first || along > advice.BodyAlong[1]) advice.BodyAlong[1] = along;
    first = false;
}

// The lateral planner's state over the look-ahead.
struct LateralPlan {
    // Once cleared, nothing in the walk sets it again, so the last target stays.
    bool planning = true;
    bool inside = false;
    float w = 0.0f;  // the car's narrowing limit
    // Starts at w and only grows during the walk, so a narrowing of varying width is planned at
    // the widest value met so far.
    float B = 0.0f;  // running narrowing width
    float L = 0.0f;  // the car's lateral offset
    float I = 0.0f;  // its ideal-line offset
};

// A later segment may overwrite an earlier target as long as planning goes on.
void SetTarget(CarAdvice& advice, float target, float urgency) {
    advice.LateralTarget = target;
    advice.LateralTargetSet = 1;
    advice.SteerUrgency = urgency;
}

// Steps 4.2 of the planner: a narrowing ahead met from outside.
bool NarrowingAhead(CarAdvice& advice, const LateralPlan& p, float T, float o, float x) {
    // Returning true means a target was set and ends the planning; false lets the next segment be
    // tried. T is the time to the segment, o its ideal offset and x the ideal offset where the
    // narrowing ends.
    const float L = p.L, I = p.I, B = p.B;
    // Staying on the present side means holding L, but at least 2 outside the edge: with B = 1, an
    // L of 2 becomes 3 and an L of 5 stays.
    const float keepRight = L > B + 2.0f ? L : B + 2.0f;
    const float keepLeft = L < -2.0f - B ? L : -2.0f - B;
    if (L >= 0.0f) {
        if (o <= -B) {
            if (I >= 0.0f) return false;
            // Lateral rate needed to get 2 past the far edge in time. With L = 3 and B = 1 the way
            // is 6: T = 1.5 gives 4 and a target of 1, T = 1 aims straight at -3, and T = 0.2
            // gives 30, too fast, so the car keeps its side.
            const float k = (L + B + 2.0f) / T;
            if (k >= 25.0f) {
                SetTarget(advice, keepRight, 2.0f);
            } else if (T <= 1.0f) {
                SetTarget(advice, -2.0f - B, 1.0f);
            } else {
                SetTarget(advice, L - k / 2.0f, k < 15.0f ? 2.0f : 1.0f);
            }
            return true;
        }
        if (x < 0.0f) {
            // Here the ideal line leaves the narrowing on the other side, so the rate is measured
            // from the segment's ideal offset instead of the car's.
            const float k = (o + B + 2.0f) / T;
            if (k >= 25.0f) {
                SetTarget(advice, keepRight, 2.0f);
            } else if (T > 1.5f) {
                SetTarget(advice, I - k / 2.0f, k < 15.0f ? 2.0f : 1.0f);
            } else if (T <= 1.0f) {
                SetTarget(advice, -2.0f - B, 1.0f);
            } else {
                // Between 1 and 1.5 seconds the car's real offset counts again, so both rate and
                // target are recomputed from L.
                const float k2 = (L + B + 2.0f) / T;
                SetTarget(advice, L - k2 / 2.0f, k2 < 15.0f ? 2.0f : 1.0f);
            }
            return true;
        }
        if (o < B) {
            if (T < 1.0f) {
                SetTarget(advice, keepRight, 2.0f);
            } else {
                // The ideal line cuts into the narrowing but leaves on the car's side, so the
                // target is pushed outwards from I. With B = 2, o = 0, T = 1 and I = 0, r is 2: a
                // car at 3 gets target 2, a car at 1 gets 4.
                const float r = (B - o) / T;
                SetTarget(advice, r > L - I ? I + 2.0f * r : I + r, 2.0f);
            }
            return true;
        }
        // The ideal line already passes outside the edge on the car's side, so no target is
        // needed.
        return false;
    }
    if (o < B) {
        if (x > 0.0f) {
            const float k = (B - o + 2.0f) / T;
            if (k >= 25.0f) {
                SetTarget(advice, keepLeft, 2.0f);
            } else if (T > 1.5f) {
                SetTarget(advice, I + k / 2.0f, k >= 15.0f ? 1.0f : 2.0f);
            } else if (T <= 1.0f) {
                SetTarget(advice, B + 2.0f, 1.0f);
            } else {
                const float k2 = (B - L + 2.0f) / T;
                SetTarget(advice, L + k2 / 2.0f, k2 >= 15.0f ? 1.0f : 2.0f);
            }
            return true;
        }
        if (o > -B) {
            if (T < 1.0f) {
                SetTarget(advice, keepLeft, 2.0f);
            } else {
                const float r = (o + B) / T;
                SetTarget(advice, L - I > -B - r ? I - 2.0f * r : I - r, 2.0f);
            }
            return true;
        }
        return false;
    }
    if (I <= 0.0f) return false;
    // Crossing from the negative side to 2 beyond the positive edge, with the same rate thresholds
    // as the opposite crossing.
    const float k = (B - L + 2.0f) / T;
    if (k >= 25.0f) {
        SetTarget(advice, keepLeft, 2.0f);
    } else if (T <= 1.0f) {
        SetTarget(advice, B + 2.0f, 1.0f);
    } else {
        SetTarget(advice, L + k / 2.0f, k < 15.0f ? 2.0f : 1.0f);
    }
    return true;
}

// The target back out of a narrowing the car is in (steps 4.3 and 4.4).
float AimBack(const LateralPlan& p, float T) {
    // Moves from L towards the edge on the car's side by half the rate needed, but never to the
    // inner side of the ideal offset. With L = 1, B = 2, T = 1 and I = 0 the result is 1.5.
    if (p.L >= 0.0f) return std::max(p.L - 0.5f * (p.L - p.B) / T, p.I);
    return std::min(p.L - 0.5f * (p.L + p.B) / T, p.I);
}

// Tests just the edge on the car's side: with L = 1 and width 2, an ideal offset of -5 still
// counts as inside.
bool InsideOnSide(float L, float ideal, float width) {
    return L >= 0.0f ? ideal < width : ideal > -width;
}

}  // namespace

void UpdateRoadExtents(RoadState& roads, CarParts<const CarCore, const CarHandling, const CarMotion> car,
                       const MovingObject* trailer) {
    const CarHandling& handling = car;
    const CarMotion& motion = car;
    CarRoads* r = RoadsOf(roads, car);
    if (r == nullptr) return;
    const TrackPosition& tp = r->trackPosition;
    CarAdvice& advice = r->advice;
    bool first = true;
    for (const auto& corner : handling.BoxCorners) {
        float world[3];
        for (int i = 0; i < 3; ++i) {
            world[i] = motion.Pos[i];
            for (int j = 0; j < 3; ++j)
                world[i] += motion.Rot[i * 3 + j] * corner[j];
        }
        Extend(advice, world, tp, first);
    }
    if (trailer == nullptr) return;
    const Vec3 position = trailer->Position();
    const Mat3 rotation = trailer->Rotation();
    const MovingBounds box = trailer->Bounds();
    for (int c = 0; c < 8; ++c) {
        // Each bit of c picks the maximum or minimum of one axis, so c = 5 is max x, min y, max z.
        const float local[3] = {(c & 1) != 0 ? box.max.x : box.min.x, (c & 2) != 0 ? box.max.y : box.min.y,
                                (c & 4) != 0 ? box.max.z : box.min.z};
        float world[3] = {position.x, position.y, position.z};
        // This matrix is applied with the local axes as rows, unlike the car's Rot above, where
        // they are columns. Swapping the indices would turn the box the opposite way.
        for (int row = 0; row < 3; ++row) {
            for (int k = 0; k < 3; ++k)
                world[k] += local[row] * rotation.m[row * 3 + k];
        }
        Extend(advice, world, tp, first);
    }
}

namespace {

// The lateral plan over the next segment: towards a narrowing ahead, back
// out of it, or along it.
void PlanLateral(CarAdvice& advice, LateralPlan& lateral, const TrackRoads& track, int32_t index, float s,
                 float vc) {
    const int32_t count = track.count;
    const auto segmentAt = [&](int32_t i) -> const TrackSegment& {
        return track.segments[static_cast<size_t>(i)];
    };
    const TrackSegment& seg = segmentAt(index);
    lateral.B = std::max(lateral.B, static_cast<float>(seg.thirdExtent) * 0.1f);
    // Time to the segment at the present speed. Planning starts only with vc above 0, and the
    // floor keeps the later divisions by T finite.
    const float T = std::max(s / vc, 1e-3f);
    const float o = seg.idealOffset;
    // Anything more than 2 seconds away is left for a later update.
    if (T > 2.0f) {
        lateral.planning = false;
    } else if (!lateral.inside && lateral.w == 0.0f) {
        if (lateral.B > 0.0f) {
            // Finds where the ideal line gets out of the narrowing or the narrowing ends, widening
            // B on the way. The count bound stops the search after one lap, and on an open track
            // it stays on the last segment.
            int32_t exit = index;
            for (int32_t walked = 0; walked < count; ++walked) {
                const TrackSegment& e = segmentAt(exit);
                if (!(std::fabs(e.idealOffset) <= lateral.B) || e.thirdExtent == 0) break;
                lateral.B = std::max(lateral.B, static_cast<float>(e.thirdExtent) * 0.1f);
                const int32_t next = exit + 1;
                if (next >= count && !track.closed) break;
                exit = next >= count ? 0 : next;
            }
            if (NarrowingAhead(advice, lateral, T, o, segmentAt(exit).idealOffset)) lateral.planning = false;
        }
    } else if (seg.thirdExtent == 0) {
        // The narrowing is over, so a car inside it may head back without being held to the edge.
        if (lateral.inside) SetTarget(advice, AimBack(lateral, T), 2.0f);
        lateral.planning = false;
    } else if (lateral.inside) {
        float target = AimBack(lateral, T);
        // While the narrowing lasts, the target is kept at or beyond the edge on the car's side:
        // an aim of 1.5 with B = 2 becomes 2.
        target = lateral.L >= 0.0f ? std::max(target, lateral.B) : std::min(target, -lateral.B);
        SetTarget(advice, target, 2.0f);
        if (!InsideOnSide(lateral.L, o, lateral.B)) lateral.planning = false;
    } else if (InsideOnSide(lateral.L, o, lateral.B)) {
        // The ideal line has just entered the narrowing; a target follows from the next segment
        // on.
        lateral.inside = true;
    }
}

// Over a crest the grip falls with the load the car keeps on the road.
void ApplyCrest(float& a, float& verticalSpeed, float v, float d, float s, float f, float slopeCos,
                float gravity) {
    if (v > 1.0f && d > 0.0f) {
        const float t = slopeCos * d / v;
        if (t > 0.0f) {
            // Vertical speed after falling freely for time t. The lift is what it takes to follow
            // the slope instead, and it is 0 when the road drops away faster than the car falls.
            const float u = verticalSpeed - t * gravity;
            const float lift = std::max(0.0f, (f * v - u) / t);
            verticalSpeed = t * lift + u;
            // Load as a share of gravity. With gravity 10, t = 0.5, a level start and a road
            // falling at 2, u is -5, the lift 6 and n 0.6. Only loads below 1 change the grip, and
            // only beyond 5 units.
            const float n = std::clamp(lift / gravity, 0.2f, 2.0f);
            if (s > 5.0f && n < 1.0f) a *= n;
        }
    }
}

// The segment's speed marks: the most it allows, and the least that a jump
// ahead needs (true when the jump is near enough to end the look-ahead).
bool ApplySpeedMarks(CarAdvice& advice, const TrackSegment& seg, float& limit, bool& sawMinimum, float vc,
                     float s) {
    // The low byte holds the highest speed and the bits above it the lowest; 0 and 255 mean no
    // mark. For example 0x5078 allows 120 and asks for 80.
    const float most = static_cast<float>(seg.speedMarks & 0xFF);
    const float least = static_cast<float>(seg.speedMarks >> 8);
    if (most != 0.0f && most != 255.0f) limit = std::min(limit, most);
    bool jumped = false;
    if (least != 0.0f && least != 255.0f) {
        sawMinimum = true;
        // A minimum above the limit replaces it, even one from a curve or from the maximum mark.
        if (least > limit) {
            limit = least;
        } else if (least > vc) {
            advice.AdvisedSpeed = std::max(advice.AdvisedSpeed, least);
            // The slower the car is against the minimum, the earlier the jump counts: at 60 with a
            // minimum of 80 it does within 30 units.
            if (least - vc + 10.0f > s) {
                advice.JumpSpeedAhead = 1;
                jumped = true;
            }
        }
    }
    return jumped;
}

// The end of an open track, a stop byte and the stop position.
void ApplyStops(float& limit, bool ended, bool computer, const TrackSegment& seg, const CarKi& ki,
                const TrackRoads& track) {
    // This step runs after the speed marks, so a stop also overrides a minimum speed.
    if (ended) limit = computer ? 0.0f : std::min(limit, 4.0f);
    if (seg.stopByte != 0) limit = 0.0f;
    if (ki.KiStopPosition >= 0.0f) {
        float ahead = ki.KiStopPosition - seg.idealDistance;
        if (track.closed && track.RoadLengthKi > 0.0f) {
            // Brings the distance to within half a lap either way. On a lap of 1000 with the stop
            // at 50, a segment at 950 gives -900, which becomes 100 ahead; one at 60 gives -10 and
            // is limited to 0.
            const float half = 0.5f * track.RoadLengthKi;
            while (ahead > half)
                ahead -= track.RoadLengthKi;
            while (ahead < -half)
                ahead += track.RoadLengthKi;
        }
        if (ahead <= 0.0f) limit = 0.0f;
    }
}

// The speed the car could brake to against the segment's limit.
void CompareSpeeds(CarAdvice& advice, float v, float vc, float limit, int32_t looked) {
    // Without any simulated braking yet, the ratio below would divide by nearly zero. A stop in
    // the very first segment still demands full braking.
    if (v >= vc - 0.01f) {
        if (looked == 1 && limit == 0.0f) {
            advice.AdvisedSpeed = 0.0f;
            advice.BrakeDemand = 1.0f;
            advice.FreeToAccelerate = 0;
        }
    } else if (vc > limit) {
        advice.Overspeed = std::max(advice.Overspeed, v - limit);
        // Share of full braking that the limit needs. From 50, with 30 reachable and a limit of
        // 40, it is 0.5 and the demand 0.25; a limit of 20 gives 1.5 and 2.25, more than the
        // brakes can do.
        const float ratio = (vc - limit) / (vc - v);
        const float q = ratio * ratio;
        // The advised speed follows the segment with the hardest demand so far, not simply the
        // nearest one.
        if (q > advice.BrakeDemand) {
            advice.BrakeDemand = q;
            advice.AdvisedSpeed = std::min(advice.AdvisedSpeed, limit);
        }
        advice.FreeToAccelerate = 0;
    }
}

}  // namespace

float UpdateSpeedAdvice(RoadState& roads, CarParts<const CarCore, const CarHandling, const CarMotion> car,
                        bool display, float gravity) {
    const CarCore& core = car;
    const CarHandling& handling = car;
    const CarMotion& motion = car;
    CarRoads* r = RoadsOf(roads, car);
    const TrackRoads& track = roads.track;
    // One segment more than count is required because the radius blend reads here + 1, which can
    // equal count.
    if (r == nullptr || !track.loaded() || track.segments.size() < static_cast<size_t>(track.count) + 1)
        return 0.0f;
    const TrackPosition& tp = r->trackPosition;
    CarAdvice& advice = r->advice;
    const int32_t count = track.count;
    const auto segmentAt = [&](int32_t i) -> const TrackSegment& {
        return track.segments[static_cast<size_t>(i)];
    };
    const int32_t here = std::clamp(tp.segment, 0, count - 1);
    const float fraction = std::clamp(tp.fraction, 0.0f, 1.0f);

    // 1. Radii at the car.
    advice.RoadRadiusHere = BlendRadius(segmentAt(here).roadRadius, segmentAt(here + 1).roadRadius, fraction);
    advice.TurnRadiusHere = BlendRadius(segmentAt(here).turnRadius, segmentAt(here + 1).turnRadius, fraction);

    // 2. Reset.
    advice.AdvisedSpeed = kNoLimit;
    // The walk merges into these fields with minimum and maximum, so old values would stick.
    // LateralTarget and SteerUrgency are not reset; LateralTargetSet tells whether they belong to
    // this call.
    advice.BrakeDemand = 0.0f;
    advice.Overspeed = 0.0f;
    advice.FreeToAccelerate = 1;
    advice.JumpSpeedAhead = 0;
    advice.LateralTargetSet = 0;
    const bool computer = (core.Flags & kCarComputerDriven) != 0;
    const float grip = pathmath::DivisorOr(handling.Grip, 1.0f);
    const float mass = pathmath::DivisorOr(handling.MassCopy, 1000.0f);
    const float resistance = std::isfinite(handling.AirDrag) ? handling.AirDrag / mass : 0.0f;
    const float strength = computer && !display ? r->ki.KiStrength : 1.0f;
    const float vc = std::isfinite(motion.Speed) ? motion.Speed : 0.0f;
    float v = vc;
    float s = 0.0f;
    // For the display, braking begins only after the distance covered in 0.6 seconds, 30 units at
    // a speed of 50.
    const float start = display ? 0.6f * vc : 0.0f;
    float verticalSpeed = std::isfinite(motion.Vel[1]) ? motion.Vel[1] : 0.0f;
    LateralPlan lateral;
    lateral.w = tp.thirdExtent;
    lateral.B = lateral.w;
    lateral.L = tp.lateral;
    lateral.I = tp.idealOffset;
    lateral.inside = lateral.w != 0.0f && InsideOnSide(tp.lateral, tp.idealOffset, lateral.w);
    // A car at rest reaches nothing ahead: there is nothing to plan.
    lateral.planning = vc > 0.0f;

    // Starting at the car's own distance makes the first step cover just the rest of its segment.
    float previous = tp.idealDistance;
    int32_t index = here;
    int32_t looked = 0;
    bool ended = false;
    bool sawMinimum = false;
    bool freeTested = false;
    // Highest ratio of simulated speed to limit; above 1, the car reaches some segment too fast
    // despite the simulated braking.
    float largest = 0.0f;
    for (;;) {
        // 3. The next segment.
        if (looked >= 1 && (!(v > 0.0f) || ended)) break;
        if (looked > count + 1) break;
        ++index;
        if (index >= count) {
            if (track.closed) {
                index = 0;
                // Keeps the step positive across the lap line: with a lap of 1000, 990 becomes
                // -10, and a segment at 10 is 20 further on.
                previous -= track.RoadLengthKi;
            } else {
                index = count - 1;
                // The last segment is processed once more with the end-of-track limit before the
                // loop stops.
                ended = true;
            }
        }
        const TrackSegment& seg = segmentAt(index);
        const float d = (seg.idealDistance - previous) * 0.1f;
        if (d > 0.0f) s += d;
        previous = seg.idealDistance;
        ++looked;

        // 4. Lateral planning.
        if (lateral.planning) PlanLateral(advice, lateral, track, index, s, vc);

        // 5. Grip on this segment.
        const float f = std::clamp(seg.ForwardAxis(1), -1.0f, 1.0f);
        // Staying short of 1 keeps the divisor in the grip formula above zero.
        const float bank = std::clamp(seg.SideAxis(1), -0.999f, 0.999f);
        const float g = grip * gravity * strength;
        const float slopeCos = std::sqrt(1.0f - f * f);
        float a = slopeCos * g * 0.98f / std::sqrt(1.0f - std::fabs(bank));

        // 6. Crest factor.
        ApplyCrest(a, verticalSpeed, v, d, s, f, slopeCos, gravity);

        // 7. Curve limit.
        float limit = kNoLimit;
        float lateralUse = 0.0f;
        const float radius = seg.roadRadius;
        const float bankCos = std::sqrt(1.0f - bank * bank);
        if (radius != 0.0f) {
            const float c = v * v / std::fabs(radius);
            const float available = radius > 0.0f ? a - bank * grip * c : a + bank * grip * c;
            lateralUse = radius > 0.0f ? (bank * gravity + c) * bankCos : (c - bank * gravity) * bankCos;
            // Speed at which v * v / radius uses up the available grip: radius 100 with 9
            // available gives 30.
            limit = std::sqrt(std::fabs(radius) * std::max(available, 0.0f));
        } else if (!(a > 0.0f)) {
            limit = 1.0f;
        }

        // 8. Speed marks.
        const bool jumped = ApplySpeedMarks(advice, seg, limit, sawMinimum, vc, s);

        // 9. End of an open track, stop byte, stop position.
        ApplyStops(limit, ended, computer, seg, r->ki, track);

        // 10. Ratio.
        if (limit >= 0.0f) largest = std::max(largest, v / (limit + 0.001f));
        // Close limits lower the advised speed directly, whether or not braking is needed.
        if (s < 10.0f && advice.AdvisedSpeed > limit) advice.AdvisedSpeed = limit;

        // 11. Grip left for braking.
        const float remaining = std::max(a - lateralUse, 0.0f);
        // Less than a tenth of the grip left within 50 units, curve use included, forbids
        // accelerating.
        if (s < 50.0f && !freeTested && g > 0.0f && remaining / g < 0.1f) {
            advice.FreeToAccelerate = 0;
            freeTested = true;
        }

        // 12. Full braking over the segment.
        if (s >= start && d > 0.0f) {
            // Works on squared speed, v * v - 2 * deceleration * d, with a climb slowing the car.
            // On the flat without drag, 20 over 5 units at 10 leaves 300, about 17.3. Clamping
            // each step at 0 keeps the root valid.
            float v2 = std::max(0.0f, v * v - 2.0f * f * gravity * d);
            v2 = std::max(0.0f, v2 - 2.0f * remaining * d);
            v2 = std::max(0.0f, v2 - 2.0f * (resistance * 0.6f) * v2 * d);
            v = std::sqrt(v2);
        }

        // 13. Compare.
        CompareSpeeds(advice, v, vc, limit, looked);
        // Leaving only after the comparison lets the jump segment's own limit still count.
        if (jumped) break;
    }

    // 14. Results.
    advice.LookAheadDistance = s;
    advice.LookAheadSegments = looked;
    // Speed is needed for the jump, so this overrides the steps above that forbade accelerating.
    if (advice.JumpSpeedAhead != 0) advice.FreeToAccelerate = 1;
    if (sawMinimum) advice.ThrottleHold = 0.0f;
    return largest;
}

}  // namespace bm
