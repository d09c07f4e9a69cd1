/*
 * Finds where a point lies on the road network and keeps that answer current from call to call.
 * TrackRoadPosition is the entry for a moving car: it refines the parameter t on the known segment
 * by Newton steps, and when the point has run off, it tries the links at the nearer end node
 * before searching the whole network. The record carries segment, t, step factor and search pause
 * between calls, so each call starts from the last result. GetRoadFrame goes the other way and
 * turns a segment and parameter into a position and orientation for a car.
 */
#include "roads/road_position.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/math3d.h"
#include "platform/vec3.h"
#include "roads/hermite.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"

namespace bm {
namespace {

void Subtract(const float a[3], const float b[3], float out[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void Copy3(const float from[3], float to[3]) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The unit tangent of the curve at t; +Z where the curve has no direction.
void UnitTangent(const HermiteSegment& curve, float t, float out[3]) {
    HermiteTangent(curve, t, out);
    if (!Normalize(out)) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
    }
}

bool ValidSegment(const RoadNet& net, int32_t segment) {
    return segment >= 0 && segment < net.segmentCount();
}

// No range check here: the index must have passed ValidSegment or come from the network's own
// tables.
const RoadSegment& SegmentOf(const RoadNet& net, int32_t segment) {
    return net.segments()[static_cast<size_t>(segment)];
}

// The horizontal unit vector across the road at t: (T.z, 0, -T.x)
// normalised. False (out unchanged) when the tangent is vertical or zero.
bool LateralDirection(const HermiteSegment& curve, float t, float out[3]) {
    float tangent[3];
    HermiteTangent(curve, t, tangent);
    // Dropping the height keeps the vector horizontal on slopes. A tangent of (0, 0, 2) gives (1,
    // 0, 0), so positive offsets lie towards +X on a road running along +Z.
    float lateral[3] = {tangent[2], 0.0f, -tangent[0]};
    if (!Normalize(lateral)) return false;
    Copy3(lateral, out);
    return true;
}

// Newton steps of t towards the point on the curve (at most nine, until a
// step moves less than 0.001 units). The step factor adapts from step to
// step and stays within 0.2 .. 2.0.
void NewtonSteps(const RoadSegment& segment, const float point[3], float& t, float& factor) {
    float previous = 0.0f;
    bool hasPrevious = false;
    for (int step = 0; step < 9; ++step) {
        float p[3], tangent[3], toPoint[3];
        HermitePoint(segment.curve, t, p);
        HermiteTangent(segment.curve, t, tangent);
        const float tangentSquared = Dot(tangent, tangent);
        // A zero tangent gives no direction to step in and would divide by zero; t stays as the
        // last step left it.
        if (!(tangentSquared > 0.0f)) return;
        Subtract(point, p, toPoint);
        const float dt = Dot(toPoint, tangent) / tangentSquared;
        if (hasPrevious && previous != 0.0f) {
            // A secant estimate: how much the last step really shrank the error sets the scale of
            // the next. With factor 1, a previous dt of 0.10 and a new dt of 0.05, half the error
            // was removed, so the factor becomes 2 and t moves by 0.10.
            factor = factor * std::fabs(previous) / (std::fabs(dt - previous) + 1e-8f);
            factor = std::clamp(factor, 0.2f, 2.0f);
        }
        // t is deliberately left unclamped, since a value below 0 or above 1 is how
        // TrackRoadPosition learns that the point has left the segment.
        t = t + factor * dt;
        // dt times the segment length approximates the step in units along the road. The test
        // follows the update, so the last small step still counts.
        if (!(std::fabs(dt * segment.length) >= 0.001f)) return;  // also stops on NaN
        previous = dt;
        hasPrevious = true;
    }
}

// The allowed distance of a tracked point from the road: at least 80 units,
// and 20 beyond either outer edge of the cross-section.
float AllowedDistance(const RoadNet& net, int32_t segment, float t) {
    float profile[4];
    RoadProfileAt(net, segment, std::clamp(t, 0.0f, 1.0f), false, profile);
    // Outer edges at -70 and 75 allow 95 units; a road whose edges lie within 60 units of the
    // curve gets the minimum of 80.
    return std::max({80.0f, std::fabs(profile[0]) + 20.0f, std::fabs(profile[3]) + 20.0f});
}

}  // namespace

// Cuts each segment into eight strips between nine lateral lines and scores the strips that the
// point lies in. A point beyond both ends of a segment's strips gives no candidate there, however
// close the end is. Newton refinement runs on the winner alone, and just when t is wanted.
int32_t RoadNet::FindNearestSegment(const float point[3], std::span<const int16_t> links, float* tOut) const {
    int32_t best = -1;
    float bestT = 0.0f;
    float bestScore = 0.0f;
    auto consider = [&](int32_t index) {
        const RoadSegment& segment = segments_[static_cast<size_t>(index)];
        if (segment.kind >= 2 || segment.searchable == 0) return;
        float p[9][3], n[9][3];
        for (int k = 0; k <= 8; ++k) {
            const float s = 0.125f * static_cast<float>(k);
            HermitePoint(segment.curve, s, p[k]);
            // With a zero vector the foot point below falls back to the curve point itself.
            if (!LateralDirection(segment.curve, s, n[k])) n[k][0] = n[k][1] = n[k][2] = 0.0f;
        }
        for (int k = 0; k < 8; ++k) {
            float a[3], b[3], d[3], ab[3], qa[3];
            Subtract(point, p[k], d);
            const float da = Dot(d, n[k]);
            Subtract(point, p[k + 1], d);
            const float db = Dot(d, n[k + 1]);
            for (int i = 0; i < 3; ++i) {
                // a and b are the feet of the point on the strip's two lateral lines. Measuring
                // along ab instead of the chord of the curve keeps u meaningful far out on the
                // side of a bend.
                a[i] = p[k][i] + n[k][i] * da;
                b[i] = p[k + 1][i] + n[k + 1][i] * db;
            }
            Subtract(b, a, ab);
            const float abSquared = Dot(ab, ab);
            if (!(abSquared > 0.0f)) continue;
            Subtract(point, a, qa);
            const float u = Dot(qa, ab) / abSquared;
            // Outside 0..1 the point belongs to another strip or to none; the negated form also
            // drops NaN.
            if (!(u >= 0.0f && u <= 1.0f)) continue;
            // In strip 3 with u = 0.4, t is 0.375 + 0.05 = 0.425.
            const float t = 0.125f * static_cast<float>(k) + 0.125f * u;
            float at[3];
            HermitePoint(segment.curve, t, at);
            const Vec3 off = LoadVec3(at) - LoadVec3(point);
            // The weight on height keeps a car from snapping to a road on another level: 4 units
            // above scores 144, 10 units to the side only 100.
            const float score = LengthSquared({off.x, 3.0f * off.y, off.z});
            if (best < 0 || score < bestScore) {
                best = index;
                bestT = t;
                bestScore = score;
            }
        }
    };
    if (!links.empty()) {
        for (const int16_t link : links) {
            if (link < 0 || link >= linkCount()) continue;
            consider(links_[static_cast<size_t>(link)].segment);
        }
    } else {
        for (int32_t i = 0; i < segmentCount(); ++i)
            consider(i);
    }
    if (best < 0) {
        if (tOut != nullptr) *tOut = 0.0f;
        // This result looks the same as a real hit on segment 0, so callers cannot tell a miss
        // from it.
        return 0;
    }
    if (tOut != nullptr) {
        float factor = 1.0f;
        NewtonSteps(segments_[static_cast<size_t>(best)], point, bestT, factor);
        *tOut = std::clamp(bestT, 0.0f, 1.0f);
    }
    return best;
}

// Compares plain squared distances, with height weighing no more than the other axes. Where two
// links share a segment their samples tie, and the strict comparison keeps the lower index, which
// also decides the direction of travel a caller reads from the link.
int32_t RoadNet::FindNearestLinkSample(const float point[3], std::span<const float> costs,
                                       float* tOut) const {
    if (costs.empty()) costs = defaultCosts_;
    int32_t best = -1;
    float bestT = 0.0f;
    float bestDistance = 0.0f;
    // Links beyond the end of a short cost list are not considered.
    const size_t count = std::min(links_.size(), costs.size());
    for (size_t i = 0; i < count; ++i) {
        if (costs[i] < 0.0f) continue;
        const RoadSegment& segment = segments_[static_cast<size_t>(links_[i].segment)];
        for (int k = 0; k <= 8; ++k) {
            const float t = 0.125f * static_cast<float>(k);
            float p[3], d[3];
            HermitePoint(segment.curve, t, p);
            Subtract(p, point, d);
            const float distance = Dot(d, d);
            if (best < 0 || distance < bestDistance) {
                best = static_cast<int32_t>(i);
                bestT = t;
                bestDistance = distance;
            }
        }
    }
    if (best < 0) {
        best = 0;
        bestT = 0.0f;
    }
    if (tOut != nullptr) *tOut = bestT;
    return best;
}

std::span<const int16_t> RouteLinks(const RoadPosition& position) {
    if (position.routeLinks == nullptr || position.routeLinkCount == nullptr ||
        *position.routeLinkCount <= 0) {
        return {};
    }
    // A view of the route's own storage, not a copy: it holds only while that array stays in place
    // and unchanged.
    return {position.routeLinks, static_cast<size_t>(*position.routeLinkCount)};
}

bool IsAlongRoad(const RoadNet& net, const float direction[3], int32_t segment, float t) {
    if (!ValidSegment(net, segment)) return false;
    float tangent[3];
    HermiteTangent(SegmentOf(net, segment).curve, t, tangent);
    // Only the sign matters, so neither vector needs unit length. A zero or exactly perpendicular
    // direction gives false.
    return Dot(direction, tangent) > 0.0f;
}

void RefineRoadPosition(const RoadNet& net, RoadPosition& position, const float point[3], bool keepT) {
    if (!ValidSegment(net, position.segment)) return;
    const RoadSegment& segment = SegmentOf(net, position.segment);
    if (!keepT) NewtonSteps(segment, point, position.t, position.stepFactor);
    float toPoint[3];
    HermitePoint(segment.curve, position.t, position.roadPoint);
    Subtract(point, position.roadPoint, toPoint);
    position.distance = std::sqrt(Dot(toPoint, toPoint));
    LateralDirection(segment.curve, position.t,
                     position.lateralDirection);  // keeps the last one on a vertical tangent
    // Signed and horizontal, unlike distance, which includes the height difference.
    position.lateralOffset = Dot(toPoint, position.lateralDirection);
}

void TrackRoadPosition(const RoadNet& net, RoadPosition& position, const float point[3],
                       const float direction[3], float frameTime) {
    // Without segments the search below would still return 0, which is no valid index here.
    if (net.segmentCount() == 0) return;
    float travel[3] = {direction[0], direction[1], direction[2]};
    if (Normalize(travel)) {
        Copy3(travel, position.travelDirection);
    } else {
        // Before the car has first moved this is still zero; all link scores then tie at 0 and the
        // first acceptable link wins.
        Copy3(position.travelDirection, travel);
    }
    const std::span<const int16_t> route = RouteLinks(position);

    if (!ValidSegment(net, position.segment)) {
        // A planned route narrows this first search to its own links; without one all segments are
        // tried.
        position.segment = net.FindNearestSegment(point, route, &position.t);
        position.stepFactor = 1.0f;
    }
    RefineRoadPosition(net, position, point, false);
    const float allowed = AllowedDistance(net, position.segment, position.t);
    const bool inside = position.t >= 0.0f && position.t <= 1.0f;
    if (inside && position.distance <= allowed) {
        // Back on the road, the pause ends, so the next loss may search at once.
        position.searching = 0;
        return;
    }

    // Move on to the best link of the nearer end node.
    const RoadSegment& current = SegmentOf(net, position.segment);
    // A t of -0.02 picks the start node and 1.03 the end node; a point that is merely too far to
    // the side gets the nearer end.
    const int32_t node = position.t <= 0.5f ? current.startNode : current.endNode;
    const std::span<const RoadLink> links = net.links();
    int32_t winner = -1;
    float winnerScore = 0.0f;
    auto consider = [&](int32_t linkIndex) {
        if (linkIndex < 0 || linkIndex >= net.linkCount()) return;
        const RoadLink& link = links[static_cast<size_t>(linkIndex)];
        // Having run off the end, the point must not be handed the link that leads back over the
        // same segment.
        if (!inside && link.segment == position.segment) return;
        const RoadSegment& segment = SegmentOf(net, link.segment);
        if (segment.kind >= 2) return;
        float entry[3], along[3], toPoint[3];
        if (link.reversed != 0) {
            // A reversed link is entered at p1 and runs against the curve, hence the negated end
            // tangent.
            Copy3(segment.curve.p1, entry);
            for (int i = 0; i < 3; ++i)
                along[i] = -segment.curve.t1[i];
        } else {
            Copy3(segment.curve.p0, entry);
            Copy3(segment.curve.t0, along);
        }
        if (!Normalize(along)) return;
        Subtract(point, entry, toPoint);
        // The point must already have passed the entry, or it would be moved onto a road it has
        // not reached.
        if (!(Dot(toPoint, along) >= 0.0f)) return;
        const float score = Dot(travel, along);
        if (winner < 0 || score > winnerScore) {
            winner = linkIndex;
            winnerScore = score;
        }
    };
    if (route.size() >= 2) {
        // route[0] is the link the car is on, so the planned next link is the sole candidate, even
        // if another one fits the direction better.
        consider(route[1]);
    } else {
        const RoadNode& n = net.nodes()[static_cast<size_t>(node)];
        for (int32_t i = 0; i < n.linkCount; ++i)
            consider(n.firstLink + i);
    }
    if (winner >= 0) {
        const RoadLink& link = links[static_cast<size_t>(winner)];
        // Tried on a copy, so a candidate that proves too far away leaves the record untouched.
        // The copy also carries over the route pointers, travel direction and search state.
        RoadPosition fresh = position;
        fresh.segment = link.segment;
        fresh.t = link.reversed != 0 ? 1.0f : 0.0f;
        fresh.stepFactor = 1.0f;
        RefineRoadPosition(net, fresh, point, false);
        if (fresh.distance <= allowed) {
            position = fresh;
            return;
        }
    }

    if (position.searching != 0) {
        position.searchTimer += frameTime;
        // With frames of 0.25 s, four calls reach 1.0 and return early; the fifth reaches 1.25 and
        // searches again. Meanwhile the record stays on its old segment.
        if (position.searchTimer > 1.0f) position.searching = 0;
        if (position.searching != 0) return;
    }
    float t = 0.0f;
    // The empty link list makes this cover the whole network, so a car that has strayed can be
    // found off its route.
    const int32_t found = net.FindNearestSegment(point, {}, &t);
    if (found != position.segment) {
        position.segment = found;
        position.t = t;
        position.stepFactor = 1.0f;
        RefineRoadPosition(net, position, point, false);
    }
    // Set even when the search changed nothing, because the pause limits the cost of searching,
    // not its success.
    position.searching = 1;
    position.searchTimer = 0.0f;
}

void RoadProfileAt(const RoadNet& net, int32_t segment, float t, bool reversed, float out[4]) {
    if (!ValidSegment(net, segment)) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const RoadSegment& s = SegmentOf(net, segment);
    if (reversed) t = 1.0f - t;
    float x = 7.0f * t;
    if (!(x >= 0.0f)) x = 0.0f;  // also NaN
    // Keeps i at 6 or below so that sample i + 1 exists. At t = 0.5, x is 3.5 and the result is
    // the mean of samples 3 and 4.
    if (x > 6.9999f) x = 6.9999f;
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    float value[4];
    for (int k = 0; k < 4; ++k) {
        value[k] = (1.0f - f) * s.profile[i].offsets[k] + f * s.profile[i + 1].offsets[k];
    }
    if (reversed) {
        // Seen from the other end, left and right swap: -10, -1, 3, 12 becomes -12, -3, 1, 10,
        // still in ascending order.
        out[0] = -value[3];
        out[1] = -value[2];
        out[2] = -value[1];
        out[3] = -value[0];
    } else {
        std::memcpy(out, value, sizeof value);
    }
}

void GetRoadFrame(const RoadNet& net, const CarMotion& motion, const CarHandling& handling,
                  const SetBackPoint& setBack, const RoadPosition& roadPosition,
                  std::span<const float> linkCosts, bool search, float position[3], float rows[9]) {
    if (setBack.useStored != 0) {
        Copy3(setBack.position, position);
        // rows is a mere pointer here, so the size has to come from the stored array.
        std::memcpy(rows, setBack.orientation, sizeof setBack.orientation);
        return;
    }
    int32_t segment = setBack.segment;
    float t = setBack.t;
    float forward[3];
    if (!search && ValidSegment(net, segment)) {
        UnitTangent(SegmentOf(net, segment).curve, t, forward);
        const std::span<const int16_t> route = RouteLinks(roadPosition);
        // When the route starts on this segment, its link decides which way the car faces;
        // otherwise the stored forward row, at index 6, does.
        const bool onRoute = !route.empty() && route[0] >= 0 && route[0] < net.linkCount() &&
                             net.links()[static_cast<size_t>(route[0])].segment == segment;
        if (onRoute) {
            if (net.links()[static_cast<size_t>(route[0])].reversed != 0) {
                for (float& v : forward)
                    v = -v;
            }
        } else if (Dot(forward, &setBack.orientation[6]) < 0.0f) {
            for (float& v : forward)
                v = -v;
        }
    } else if (net.linkCount() > 0) {
        // Replaces the set-back t as well as the segment, so the two stay a matching pair.
        const int32_t link = net.FindNearestLinkSample(motion.Pos, linkCosts, &t);
        segment = net.links()[static_cast<size_t>(link)].segment;
        UnitTangent(SegmentOf(net, segment).curve, t, forward);
        if (net.links()[static_cast<size_t>(link)].reversed != 0) {
            for (float& v : forward)
                v = -v;
        }
    } else {
        // No road at all: the car stays where it is.
        Copy3(motion.Pos, position);
        TransposeMatrix3(motion.Rot, rows);
        return;
    }

    // Side = normalise(up x forward), up = normalise(forward x side).
    float side[3] = {forward[2], 0.0f, -forward[0]};
    // A vertical forward leaves no horizontal side, so +X stands in to keep the frame complete.
    if (!Normalize(side)) {
        side[0] = 1.0f;
        side[1] = 0.0f;
        side[2] = 0.0f;
    }
    float up[3] = {forward[1] * side[2] - forward[2] * side[1], forward[2] * side[0] - forward[0] * side[2],
                   forward[0] * side[1] - forward[1] * side[0]};
    if (!Normalize(up)) {
        up[0] = 0.0f;
        up[1] = 1.0f;
        up[2] = 0.0f;
    }

    float profile[4];
    RoadProfileAt(net, segment, t, false, profile);
    float offset = 0.0f;
    // Two zero inner offsets mean an undivided road, and the car is put on the curve itself. With
    // profile[2] at 3 and Bounds[3] at 1, it stands 6 units along side.
    if (profile[1] != 0.0f || profile[2] != 0.0f) offset = profile[2] + handling.Bounds[3] + 2.0f;

    float roadPoint[3];
    HermitePoint(SegmentOf(net, segment).curve, t, roadPoint);
    for (int i = 0; i < 3; ++i) {
        // The ride height is applied along the road's up vector, so on a slope the car is lifted
        // square to the surface.
        position[i] = roadPoint[i] + side[i] * offset + up[i] * handling.RideHeight;
        rows[i] = side[i];
        rows[3 + i] = up[i];
        rows[6 + i] = forward[i];
    }
}

}  // namespace bm
