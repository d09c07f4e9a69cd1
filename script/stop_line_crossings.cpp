/*
 * Finds where road lanes run into stop-line boxes and hands each lane's nearest hit to the traffic
 * manager. For a segment with lanes, registration bounds the curve in x and z, widened by the
 * largest lane offset, and walks the triggers in the cells under it. A trigger in use with a
 * traffic id is tested once against each present lane, and the smallest lane parameter wins. Lane
 * parameters count from the lane's own start, segment parameters from p0, so backward lanes are
 * converted both when sampling the curve and when reporting the hit.
 */
#include "script/stop_line_crossings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "roads/hermite.h"
#include "roads/road_net.h"
#include "roads/road_state.h"
#include "script/trigger_set.h"
#include "script/trigger_system.h"
#include "traffic/traffic_stop_lines.h"

namespace bm {

namespace {

constexpr int32_t kCrossingSteps = 8;
// Five halvings of a step of 1/8 leave a bracket of 1/256 for the final interpolation.
constexpr int32_t kCrossingBisections = 5;
// Must stay above 1: it then loses to a real crossing in the smallest-parameter comparison and
// fails the final test against 1.
constexpr float kNoCrossing = 1.1f;

// The lane's point at its own parameter u: the segment's point (the lane
// running backwards starts at p1), moved sideways by the lane's offset along
// the horizontal normal (Tz, 0, -Tx) of the segment's tangent.
void LanePoint(const RoadSegment& segment, const RoadLane& lane, float u, float out[3]) {
    // A backward lane at u = 0.25 is at 0.75 on the curve. The tangent is not reversed, so the
    // sign of an offset means the same side of the curve for both directions.
    const float s = lane.direction != 0 ? 1.0f - u : u;
    HermitePoint(segment.curve, s, out);
    float tangent[3];
    HermiteTangent(segment.curve, s, tangent);
    float side[3] = {tangent[2], 0.0f, -tangent[0]};
    // A tangent without a horizontal part has no sideways direction; the point then stays on the
    // curve itself.
    if (!Normalize(side)) return;
    for (int i = 0; i < 3; ++i)
        out[i] += lane.offset * side[i];
}

// The projection coefficient of the point on a half axis; false for a zero
// axis.
bool AxisCoefficient(const float point[3], const Trigger& box, int axis, float& s) {
    const float* a = box.Axes[axis];
    const float len2 = Dot(a, a);
    if (!(len2 > 0.0f)) return false;
    const float rel[3] = {point[0] - box.Centre[0], point[1] - box.Centre[1], point[2] - box.Centre[2]};
    // Dividing by the squared length puts the box's sides at -1 and 1: with a half axis of length
    // 4, a point 2 units along it gives 8 / 16 = 0.5.
    s = Dot(rel, a) / len2;
    return true;
}

// The parameters in (0, 1) where one coordinate of the curve has a zero
// derivative: p'(t) = t0 + 2Bt + 3Ct^2.
int32_t ExtremaParameters(const HermiteSegment& c, int axis, float out[2]) {
    const float p0 = c.p0[axis], p1 = c.p1[axis], t0 = c.t0[axis], t1 = c.t1[axis];
    // a is 3C and b is 2B. With p0 = p1 = 0, t0 = 1 and t1 = -1, a is 0 and b is -2, so the linear
    // case gives t = 0.5.
    const float a = 3.0f * (2.0f * (p0 - p1) + t0 + t1);
    const float b = 2.0f * (3.0f * (p1 - p0) - 2.0f * t0 - t1);
    int32_t n = 0;
    const auto keep = [&](float t) {
        // The ends are left out because the caller already starts from both end points.
        if (t > 0.0f && t < 1.0f) out[n++] = t;
    };
    if (std::fabs(a) < 1e-12f) {
        if (std::fabs(b) > 1e-12f) keep(-t0 / b);
        return n;
    }
    const float disc = b * b - 4.0f * a * t0;
    // Without a real root the coordinate runs one way only, and the end points bound it.
    if (!(disc >= 0.0f)) return 0;
    const float root = std::sqrt(disc);
    keep((-b - root) / (2.0f * a));
    keep((-b + root) / (2.0f * a));
    return n;
}

}  // namespace

float FindStopLineCrossing(const RoadSegment& segment, int32_t laneIndex, const Trigger& box) {
    if (laneIndex < 0 || laneIndex >= kRoadLanesPerSegment) return kNoCrossing;
    const RoadLane& lane = segment.lanes[laneIndex];
    // The entry face: through centre - third axis, facing along it. A flat
    // box has none.
    const float* third = box.Axes[2];
    const float length = std::sqrt(Dot(third, third));
    if (!(length > 0.0f)) return kNoCrossing;
    const float normal[3] = {third[0] / length, third[1] / length, third[2] / length};
    const float face[3] = {box.Centre[0] - third[0], box.Centre[1] - third[1], box.Centre[2] - third[2]};
    // Signed distance to the face's plane: negative behind it, positive past it along the third
    // axis.
    const auto distance = [&](float u) {
        float p[3];
        LanePoint(segment, lane, u, p);
        const float rel[3] = {p[0] - face[0], p[1] - face[1], p[2] - face[2]};
        return Dot(rel, normal);
    };
    const float step = 1.0f / static_cast<float>(kCrossingSteps);
    float before = distance(0.0f);
    for (int32_t k = 0; k < kCrossingSteps; ++k) {
        float lo = static_cast<float>(k) * step;
        float hi = lo + step;
        float after = distance(hi);
        // Only a change from behind to past counts, so a lane that starts past the face must first
        // come back behind it. The negated form also skips NaN distances.
        if (!(before <= 0.0f && after >= 0.0f)) {
            before = after;
            continue;
        }
        // The first step through the face: bisect, then interpolate.
        float dlo = before;
        float dhi = after;
        for (int32_t b = 0; b < kCrossingBisections; ++b) {
            const float mid = 0.5f * (lo + hi);
            const float d = distance(mid);
            // Keeps dlo <= 0 and dhi >= 0, which the interpolation relies on.
            if (d <= 0.0f) {
                lo = mid;
                dlo = d;
            } else {
                hi = mid;
                dhi = d;
            }
        }
        // With dlo = -1 and dhi = 3 the crossing is a quarter of the way from lo to hi. If both
        // are 0 the division would be 0 / 0, so lo is taken.
        const float u = dhi > dlo ? lo + (hi - lo) * (-dlo / (dhi - dlo)) : lo;
        float p[3];
        LanePoint(segment, lane, u, p);
        float s0 = 0.0f;
        float s1 = 0.0f;
        if (!AxisCoefficient(p, box, 0, s0) || !AxisCoefficient(p, box, 1, s1)) return kNoCrossing;
        if (s0 >= -1.0f && s0 <= 1.0f && s1 >= -1.0f && s1 <= 1.0f) return u;
        return kNoCrossing;
    }
    return kNoCrossing;
}

void SegmentBounds(const RoadSegment& segment, float margin, float bounds[4]) {
    const HermiteSegment& c = segment.curve;
    bounds[0] = std::min(c.p0[0], c.p1[0]);
    bounds[1] = std::min(c.p0[2], c.p1[2]);
    bounds[2] = std::max(c.p0[0], c.p1[0]);
    bounds[3] = std::max(c.p0[2], c.p1[2]);
    // Height is left out because the trigger cells are looked up by x and z alone.
    for (const int axis : {0, 2}) {
        float ts[2];
        const int32_t n = ExtremaParameters(c, axis, ts);
        for (int32_t i = 0; i < n; ++i) {
            float p[3];
            HermitePoint(c, ts[i], p);
            const int slot = axis == 0 ? 0 : 1;
            bounds[slot] = std::min(bounds[slot], p[axis]);
            bounds[slot + 2] = std::max(bounds[slot + 2], p[axis]);
        }
    }
    bounds[0] -= margin;
    bounds[1] -= margin;
    bounds[2] += margin;
    bounds[3] += margin;
}

void RegisterStopLineCrossings(const TriggerSet& set, const RoadNet& net, TrafficStopLines& traffic) {
    bool any = false;
    for (size_t i = 0; i < set.Count() && !any; ++i)
        any = set.At(i).InUse() && set.At(i).TrafficId >= 0;
    if (!any) return;
    // The segment that last visited each trigger: a trigger in several of
    // the segment's cells is tested once.
    std::vector<int32_t> visited(set.Count(), -1);
    const std::span<const RoadSegment> segments = net.segments();
    for (size_t si = 0; si < segments.size(); ++si) {
        const RoadSegment& segment = segments[si];
        const auto segmentIndex = static_cast<int32_t>(si);
        float margin = 0.0f;
        bool lanes = false;
        for (const RoadLane& lane : segment.lanes) {
            if (lane.present == 0) continue;
            lanes = true;
            // A lane point lies at most its absolute offset from the curve, so the largest one
            // covers every present lane.
            margin = std::max(margin, std::fabs(lane.offset));
        }
        if (!lanes) continue;
        float bounds[4];
        SegmentBounds(segment, margin, bounds);
        int32_t range[4];
        if (!set.CellRange(bounds[0], bounds[1], bounds[2], bounds[3], range)) continue;
        struct Best {
            float u = kNoCrossing;
            int32_t trafficId = -1;
        } best[kRoadLanesPerSegment];
        set.ForEachInRange(range, [&](int32_t index) {
            const Trigger& t = set.At(static_cast<size_t>(index));
            if (!t.InUse() || t.TrafficId < 0) return true;
            if (visited[static_cast<size_t>(index)] == segmentIndex) return true;
            // Storing the segment's index instead of a flag saves clearing the list for each
            // segment.
            visited[static_cast<size_t>(index)] = segmentIndex;
            for (int32_t l = 0; l < kRoadLanesPerSegment; ++l) {
                if (segment.lanes[l].present == 0) continue;
                const float u = FindStopLineCrossing(segment, l, t);
                // One crossing is kept per lane, the first along its own direction; on a tie the
                // trigger visited first stays.
                if (u < best[l].u) best[l] = {u, t.TrafficId};
            }
            return true;
        });
        for (int32_t l = 0; l < kRoadLanesPerSegment; ++l) {
            if (!(best[l].u <= 1.0f)) continue;
            // Back to the segment's parameter: a backward lane's u = 0.25 is reported as 0.75.
            float t = segment.lanes[l].direction != 0 ? 1.0f - best[l].u : best[l].u;
            // The segment's whole parameter range, kept off its ends.
            t = std::clamp(t, kStopLineEndMargin, 1.0f - kStopLineEndMargin);
            traffic.AddStopLineCrossing(best[l].trafficId, segmentIndex, l, t);
        }
    }
}

void RegisterStopLineCrossings(TriggerSystem& system) {
    if (TrafficStopLines* traffic = system.traffic())
        RegisterStopLineCrossings(system.triggers(), Roads().net, *traffic);
}

}  // namespace bm
