#pragma once
// Cubic Hermite curves and small frame helpers shared by the road network,
// the route planner, trigger paths, cameras and traffic. Pure functions: no
// state, no allocation, single precision.

#include <cstdint>

#include "roads/float3.h"

namespace bm {

// A curve from p0 to p1 with the tangents t0 at p0 and t1 at p1; the
// parameter runs from 0 at p0 to 1 at p1. Positions are game units. The same
// 12-float layout is embedded in the road-network records.
struct HermiteSegment {
    float p0[3];
    float p1[3];
    float t0[3];
    float t1[3];
};
static_assert(sizeof(HermiteSegment) == 48);

// p(t); returns out.
float* HermitePoint(const HermiteSegment& segment, float t, float out[3]);
// dp/dt at t (not normalised); returns out.
float* HermiteTangent(const HermiteSegment& segment, float t, float out[3]);

// The same curve run the other way: p0 and p1 swap, t0 = -old t1, t1 = -old
// t0. Point t of the reversed curve is point 1 - t of the original.
void ReverseHermite(HermiteSegment& segment);
void ReversedHermite(const HermiteSegment& source, HermiteSegment& destination);

// Blends two frames given as forward and up vectors (6 floats each, any
// length) into an orthonormal frame of rows forward, up, side:
// f = normalise((1 - t) a.forward + t b.forward), u = (1 - t) a.up + t b.up,
// s = normalise(f x u), u' = normalise(s x f).
// Degenerate blends fall back instead of producing NaN: a zero forward blend
// looks along +Z, and an up blend that is zero or parallel to the forward
// axis is replaced by the world up (0, 1, 0), or by +X as the side axis when
// the forward axis is vertical.
void InterpolateFrame(const float a[6], const float b[6], float t, float out[9]);

// Vector helpers of the road code.
inline float Dot(const float a[3], const float b[3]) {
    return float3::Dot3(a, b);
}
// Normalises v in place; false (v unchanged) when it is too short (squared
// length at most 1e-20) or not finite.
bool Normalize(float v[3]);

// Uniform Catmull-Rom point between q1 (t = 0) and q2 (t = 1).
float* CatmullRomPoint(const float q0[3], const float q1[3], const float q2[3], const float q3[3], float t,
                       float out[3]);

}  // namespace bm
