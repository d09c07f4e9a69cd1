#pragma once
// Small float[3] helpers of the route planner (internal to roads/ai).

#include <cmath>

namespace bm::pathmath {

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
inline float Distance3(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(Dot3(d, d));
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

// The coordinate s at which the horizontal line through p along d meets the
// line a + n s (x and z only); 0 when the two are parallel within 1e-8.
inline float CrossingOffset(const float p[3], const float d[3], const float a[3], const float n[3]) {
    const float det = n[0] * d[2] - d[0] * n[2];
    if (!(std::fabs(det) >= 1e-8f)) return 0.0f;
    const float rx = a[0] - p[0];
    const float rz = a[2] - p[2];
    return (d[0] * rz - d[2] * rx) / det;
}

}  // namespace bm::pathmath
