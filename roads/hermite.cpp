/*
 * Evaluates and reverses cubic Hermite curves and blends orientation frames, one axis at a time
 * and without shared state. Catmull-Rom points are turned into a Hermite segment first, so
 * HermitePoint does the evaluation for both kinds of curve. InterpolateFrame relies on Normalize
 * leaving a vector alone and returning false to choose its fallbacks.
 */
#include "roads/hermite.h"

#include <cmath>

#include "roads/float3.h"

namespace bm {
namespace {

using float3::Cross3;
using float3::Dot3;

// Squared lengths at or below this count as zero for the frame helpers.
constexpr float kTinySquared = 1e-20f;

}  // namespace

bool Normalize(float v[3]) {
    const float lengthSquared = Dot3(v, v);
    // Written as a negated comparison so that a NaN length, for which every comparison is false,
    // is refused too.
    if (!(lengthSquared > kTinySquared) || !std::isfinite(lengthSquared)) return false;
    const float length = std::sqrt(lengthSquared);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return true;
}

float* HermitePoint(const HermiteSegment& s, float t, float out[3]) {
    for (int i = 0; i < 3; ++i) {
        const float p0 = s.p0[i], p1 = s.p1[i], t0 = s.t0[i], t1 = s.t1[i];
        // The cubic in nested form. At t = 1 the tangent terms cancel and p0 + 3(p1 - p0) + 2(p0 -
        // p1) leaves p1.
        out[i] = p0 + t * (t0 + t * (3.0f * (p1 - p0) - 2.0f * t0 - t1 + t * (2.0f * (p0 - p1) + t0 + t1)));
    }
    return out;
}

float* HermiteTangent(const HermiteSegment& s, float t, float out[3]) {
    for (int i = 0; i < 3; ++i) {
        const float p0 = s.p0[i], p1 = s.p1[i], t0 = s.t0[i], t1 = s.t1[i];
        out[i] =
            t0 + t * (2.0f * (3.0f * (p1 - p0) - 2.0f * t0 - t1) + 3.0f * t * (2.0f * (p0 - p1) + t0 + t1));
    }
    return out;
}

void ReverseHermite(HermiteSegment& s) {
    const HermiteSegment copy = s;
    ReversedHermite(copy, s);
}

void ReversedHermite(const HermiteSegment& source, HermiteSegment& destination) {
    const HermiteSegment s = source;  // the destination may be the source
    for (int i = 0; i < 3; ++i) {
        destination.p0[i] = s.p1[i];
        destination.p1[i] = s.p0[i];
        destination.t0[i] = -s.t1[i];
        destination.t1[i] = -s.t0[i];
    }
}

void InterpolateFrame(const float a[6], const float b[6], float t, float out[9]) {
    const float u = 1.0f - t;
    float f[3], up[3], s[3];
    for (int i = 0; i < 3; ++i) {
        f[i] = u * a[i] + t * b[i];
        up[i] = u * a[3 + i] + t * b[3 + i];
    }
    if (!Normalize(f)) {
        f[0] = 0.0f;
        f[1] = 0.0f;
        f[2] = 1.0f;
    }
    Cross3(f, up, s);
    if (!Normalize(s)) {
        const float worldUp[3] = {0.0f, 1.0f, 0.0f};
        Cross3(f, worldUp, s);
        if (!Normalize(s)) {
            s[0] = 1.0f;
            s[1] = 0.0f;
            s[2] = 0.0f;
        }
    }
    // Rebuilt from the two unit axes because the blended up need not be perpendicular to f. With f
    // = +Z and up = +Y, s is -X and s x f gives +Y again.
    Cross3(s, f, up);
    if (!Normalize(up)) {  // only when f or s were not finite
        up[0] = 0.0f;
        up[1] = 1.0f;
        up[2] = 0.0f;
    }
    for (int i = 0; i < 3; ++i) {
        out[i] = f[i];
        out[3 + i] = up[i];
        out[6 + i] = s[i];
    }
}

float* CatmullRomPoint(const float q0[3], const float q1[3], const float q2[3], const float q3[3], float t,
                       float out[3]) {
    HermiteSegment s;
    for (int i = 0; i < 3; ++i) {
        s.p0[i] = q1[i];
        s.p1[i] = q2[i];
        // Half the distance between the neighbours: for 0, 1, 2, 3 on one axis both tangents are 1
        // and t = 0.5 gives 1.5.
        s.t0[i] = 0.5f * (q2[i] - q0[i]);
        s.t1[i] = 0.5f * (q3[i] - q1[i]);
    }
    return HermitePoint(s, t, out);
}

}  // namespace bm
