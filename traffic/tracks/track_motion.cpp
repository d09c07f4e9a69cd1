/*
 * Finds the point on a spline track that lies a given straight-line distance from another, and
 * works out path curvature and rotation vectors. Both searches measure the chord from a fixed
 * start point and correct the position by what is still missing, until the error is small, the
 * chord stops changing or the passes run out. One steps the track parameter directly; the other
 * steps the distance along the track and derives segment and fraction from it.
 */
#include "traffic/tracks/track_motion.h"

#include <algorithm>
#include <cmath>

namespace bm {

namespace {

float Length3(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float Distance3(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Length3(d);
}

// The second derivative of a Hermite curve at t.
void HermiteSecond(const HermiteSegment& s, float t, float out[3]) {
    for (int k = 0; k < 3; ++k) {
        // Per axis the curve is a t^3 + b t^2 + t0 t + p0, so its second derivative is 6 a t + 2
        // b.
        const float a = 2.0f * (s.p0[k] - s.p1[k]) + s.t0[k] + s.t1[k];
        const float b = 3.0f * (s.p1[k] - s.p0[k]) - 2.0f * s.t0[k] - s.t1[k];
        out[k] = 6.0f * a * t + 2.0f * b;
    }
}

}  // namespace

namespace {

// The speed of the parameter at u in game units per unit of u: the
// tangent's length, or where the tangent vanishes the segment's length
// (a first guess that the search then corrects).
float ParameterSpeed(const SplineTrack& track, float u) {
    float tangent[3];
    track.TangentAt(u, tangent);
    const float speed = Length3(tangent);
    if (speed > 1e-4f && std::isfinite(speed)) return speed;
    const auto i = static_cast<int32_t>(std::floor(u));
    return track.Segment(i).length;
}

}  // namespace

float AdvanceTrackParameter(float u, float d, const SplineTrack& track) {
    if (d == 0.0f) return u;
    const float direction = d > 0.0f ? 1.0f : -1.0f;
    d = std::fabs(d);
    float p0[3];
    track.PointAt(u, p0);
    float speed = ParameterSpeed(track, u);
    if (!(speed > 0.0f)) return u;
    float step = d / speed;
    float previous = 0.0f;
    float next = u;
    for (int i = 0; i < 5; ++i) {
        next = std::clamp(u + direction * step, 0.0f, track.maxParam);
        float p[3];
        track.PointAt(next, p);
        const float dist = Distance3(p, p0);
        // The first test also ends the search at a track end: once the clamp holds next at 0 or
        // maxParam, the chord repeats itself.
        if (std::fabs(dist - previous) < 0.0001f || std::fabs(d - dist) < 0.0001f) break;
        speed = ParameterSpeed(track, next);
        if (!(speed > 0.0f)) break;
        // An overshoot makes the step negative and walks back: with d = 10, a chord of 12 and a
        // speed of 40 the next step is -0.05. p0 stays the original start although u moves on.
        step = (d - dist) / speed;
        previous = dist;
        u = next;
    }
    return next;
}

float AdvanceTrackDistance(const SplineTrack& track, float u, float d) {
    if (d == 0.0f) return u;
    const int32_t n = track.linkCount();
    if (n < 1) return u;
    const float direction = d > 0.0f ? 1.0f : -1.0f;
    d = std::fabs(d);
    const auto i0 = static_cast<int32_t>(std::clamp(std::floor(u), 0.0f, static_cast<float>(n - 1)));
    const float f0 = u - static_cast<float>(i0);
    const float s0 = track.Segment(i0).startDistance + f0 * track.Segment(i0).length;
    float p0[3];
    track.PointAt(u, p0);
    float s = s0;
    int32_t i = i0;
    float f = f0;
    float r = d;
    float k = 1.0f;
    float previous = 0.0f;
    for (int pass = 0; pass < 10; ++pass) {
        const SplineSegment& seg = track.Segment(i);
        float tangent[3];
        HermiteTangent(seg.curve, f, tangent);
        const float speed = Length3(tangent);
        // Arc distance per unit of chord; where the tangent vanishes or the
        // segment has no length, one for one.
        const float rate = speed > 1e-4f && seg.length > 0.0f ? seg.length / speed : 1.0f;
        // For a segment 200 long with a tangent of 250 the rate is 0.8, so 50 units of missing
        // chord move s by 40, or by 20 while k is 0.5.
        s += direction * r * k * rate;
        if (track.closed) {
            // One wrap per pass is enough as long as a pass moves less than the whole track.
            if (s >= track.totalLength) s -= track.totalLength;
            if (s < 0.0f) s += track.totalLength;
        } else {
            // The lower bound is applied last, so a track shorter than 2 units puts s at 1.
            s = std::max(std::min(s, track.totalLength - 1.0f), 1.0f);
        }
        while (i > 0 && track.Segment(i).startDistance > s)
            --i;
        while (i < n - 1 && s >= track.Segment(i).startDistance + track.Segment(i).length)
            ++i;
        const SplineSegment& at = track.Segment(i);
        f = at.length > 0.0f ? (s - at.startDistance) / at.length : 0.0f;
        float p[3];
        HermitePoint(at.curve, f, p);
        const float c = Distance3(p, p0);
        if (std::fabs(c - previous) < 1e-6f || std::fabs(d - c) < 0.0001f) break;
        // The chord went beyond 1.707 times the wanted distance, so the search restarts from the
        // beginning with half the step. For d = 10 a chord of 18 leaves -8, below -7.07, and k
        // drops from 1 to 0.5.
        if (d - c < -0.707f * d) {
            k *= 0.5f;
            s = s0;
            i = i0;
            f = f0;
            r = d;
            previous = 0.0f;
        } else {
            k = std::min(k + 0.25f, 1.0f);
            r = d - c;
            previous = c;
        }
    }
    return std::max(0.0f, static_cast<float>(i) + f);
}

float TrackCurvature(const HermiteSegment& segment, float t, const float axis[3]) {
    float d1[3];
    float d2[3];
    HermiteTangent(segment, t, d1);
    HermiteSecond(segment, t, d2);
    const float speed = Length3(d1);
    // The negated test also returns 0 for a NaN speed.
    if (!(speed > 0.0f)) return 0.0f;
    const float cross[3] = {axis[1] * d1[2] - axis[2] * d1[1], axis[2] * d1[0] - axis[0] * d1[2],
                            axis[0] * d1[1] - axis[1] * d1[0]};
    return (cross[0] * d2[0] + cross[1] * d2[1] + cross[2] * d2[2]) / (speed * speed * speed);
}

void RotationVector(const float q[4], float out[3]) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 0.0f)) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    // Rounding can carry w / |q| just past 1.
    const float angle = 2.0f * std::acos(std::clamp(q[3] / length, -1.0f, 1.0f));
    // Dividing by the length makes the result independent of the quaternion's scale; (0, 1, 0, 0)
    // and (0, 2, 0, 0) both give (0, pi, 0).
    for (int k = 0; k < 3; ++k)
        out[k] = angle / length * q[k];
}

}  // namespace bm
