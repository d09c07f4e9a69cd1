#pragma once
// Small helpers on float[3] vectors shared by the road network's geometry and
// the computer drivers' route planner.

#include <cmath>

namespace bm::float3 {

inline float Dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void Sub3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void Copy3(const float a[3], float out[3]) {
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}
inline void Cross3(const float a[3], const float b[3], float out[3]) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
// Scales to length 1; false (left as it is) for a zero or non-finite length.
inline bool Normalise3(float v[3]) {
    const float l = std::sqrt(Dot3(v, v));
    if (!(l > 0.0f) || !std::isfinite(l)) return false;
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
    return true;
}

}  // namespace bm::float3
