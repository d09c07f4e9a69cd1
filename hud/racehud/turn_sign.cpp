/*
 * Steps a car's turn sign once a frame. A wrong-way warning comes before a curve, and a curve
 * counts once its apex is within the look-ahead distance; in the other cases the last sign stays
 * and fades. The alpha both drives the fade and stretches the distance at which a shown sign is
 * kept. A wanted curve sign also marks the track's light groups around its apex.
 */
#include "hud/racehud/turn_sign.h"

#include <algorithm>
#include <cmath>

#include "roads/track_roads.h"

namespace bm {
namespace {

constexpr float kSignRise = 2.0f;
constexpr float kSignFall = 0.5f;
constexpr float kMinLookAhead = 1000.0f;
constexpr float kAlphaLead = 300.0f;  // a shown sign holds on for this much more distance
constexpr int32_t kIdReach = 5;

// The way from the car to a segment along the track, wrapped on a closed
// track.
float DistanceTo(const TrackRoads& track, int32_t segment, float from) {
    // The clamp lets the index count itself through, so the segments need an entry at that
    // position.
    const int32_t s = std::clamp(segment, 0, track.count);
    float d = track.segments[static_cast<size_t>(s)].distance - from;
    if (track.closed && track.RoadLength > 0.0f) {
        // On a closed track of 5000, from 4900 to a segment at 100, the difference of -4800
        // becomes 200. On an open track the result is negative once the segment is passed.
        d = std::fmod(d, track.RoadLength);
        if (d < 0.0f) d += track.RoadLength;
    }
    return d;
}

uint32_t SpeedColour(float judgement) {
    // Judgement 1 gives yellow, 0.6 or less pure green and 1.4 or more pure red; at 1.2 red is 255
    // and green 127.
    const float f = std::clamp((judgement - 1.0f) * 2.5f, -1.0f, 1.0f);
    const auto red = static_cast<uint32_t>(std::clamp((f + 1.0f) * 255.0f, 0.0f, 255.0f));
    const auto green = static_cast<uint32_t>(std::clamp((1.0f - f) * 255.0f, 0.0f, 255.0f));
    return (red << 16) | (green << 8);
}

}  // namespace

bool SignRangeOverlaps(uint16_t from, uint16_t to, int32_t id) {
    const int32_t f = from;
    const int32_t t = to;
    if (f <= t) return f <= id + kIdReach && t >= id - kIdReach;
    // For a wrapped range, reaching either end is enough: 65530 to 3 matches id 8, as 3 >= 8 - 5,
    // but not id 10.
    return f <= id + kIdReach || t >= id - kIdReach;
}

bool TurnSignShown(int32_t sign, int32_t routeDisplay, bool signOption) {
    if (sign == kWrongWaySign) return true;
    return routeDisplay != 2 && signOption;
}

void StepTurnSign(TurnSignState& state, const TurnSignInputs& in, TrackRoads& track, float dt) {
    // Leaves the sign in place so that it can fade out, over two seconds from full alpha.
    const auto fall = [&] { state.alpha = std::max(state.alpha - kSignFall * dt, 0.0f); };
    if (!in.allowed || !track.loaded()) {
        fall();
        return;
    }
    if (in.wrongWay) {
        state.sign = kWrongWaySign;
        state.colour = kTurnSignRed;
        state.alpha = std::min(state.alpha + kSignRise * dt, 1.0f);
        return;
    }
    state.colour = in.routeDisplay == 3 ? SpeedColour(in.speedJudgement) : kTurnSignYellow;
    const int32_t here = std::clamp(in.segment, 0, track.count);
    const TrackSegment& segment = track.segments[static_cast<size_t>(here)];
    const int32_t type = segment.curveGrade;
    if (type == 0) {
        fall();
        return;
    }
    const int32_t apex = std::min<int32_t>(segment.bigApex, track.count);
    const float toSign = DistanceTo(track, apex, in.distance);
    int32_t ahead = here + std::max(in.lookAheadSegments, 0);
    if (track.closed && track.count > 0) {
        ahead %= track.count;
    } else {
        ahead = std::min(ahead, track.count);
    }
    const float look = std::max(DistanceTo(track, ahead, in.distance) + in.speed * 10.0f, kMinLookAhead);
    // With a look-ahead of 1000 a hidden sign appears at 1000 and a full one holds until 1300,
    // which stops it flickering around the limit.
    if (toSign - state.alpha * kAlphaLead > look) {
        fall();
        return;
    }
    state.sign = type;
    // The car's driving-line lights along the curve; only cars 0 to 7 have
    // a bit in the 32-bit masks.
    if (std::abs(type) != kWrongWaySign && in.car >= 0 && in.car < 8) {
        // Car 2 gets bit 8 and car 7 bit 28. Bits are only set here, not cleared.
        const uint32_t bit = 1u << (4 * in.car);
        for (TrackLightGroup& group : track.lightGroups) {
            if (SignRangeOverlaps(group.segment, group.value, apex)) group.value2 |= bit;
        }
    }
    state.alpha = std::min(state.alpha + kSignRise * dt, 1.0f);
}

}  // namespace bm
