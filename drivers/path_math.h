#pragma once
// The route planner's own float[3] helpers (internal to drivers) over the
// shared ones of roads/float3.h.

#include <cmath>

#include "roads/float3.h"

namespace bm::pathmath {

using namespace float3;

// The coordinate s at which the horizontal line through p along d meets the
// line a + n s (x and z only); 0 when the two are parallel within 1e-8.
inline float CrossingOffset(const float p[3], const float d[3], const float a[3], const float n[3]) {
    const float det = n[0] * d[2] - d[0] * n[2];
    if (!(std::fabs(det) >= 1e-8f)) return 0.0f;
    const float rx = a[0] - p[0];
    const float rz = a[2] - p[2];
    return (d[0] * rz - d[2] * rx) / det;
}

// A car value used as a divisor: itself when above 0 and finite, else the
// value the vehicles use in its place.
inline float DivisorOr(float value, float fallback) {
    return value > 0.0f && std::isfinite(value) ? value : fallback;
}

}  // namespace bm::pathmath
