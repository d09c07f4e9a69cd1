/*
 * Finds where a point lies along a lane's curve and how far to its side, by repeated tangent steps
 * with an adaptive gain that stays in the projection for the next call. The parameter is not
 * clamped, so a point past an end can give a t outside 0 to 1.
 */
#include "traffic/graph/curve_projection.h"

#include <algorithm>
#include <cmath>

namespace bm {

float ProjectOnLane(const float q[3], float& t, CurveProjection& projection, bool flat) {
    if (projection.curve == nullptr) return 0.0f;
    const HermiteSegment& curve = *projection.curve;
    float previous = 0.0f;
    for (int i = 0; i < 9; ++i) {
        float c[3], d[3];
        HermitePoint(curve, t, c);
        HermiteTangent(curve, t, d);
        const float dy = flat ? 0.0f : d[1];
        const float ry = flat ? 0.0f : q[1] - c[1];
        const float dd = d[0] * d[0] + dy * dy + d[2] * d[2];
        if (dd <= 0.0f) break;
        const float step = ((q[0] - c[0]) * d[0] + ry * dy + (q[2] - c[2]) * d[2]) / dd;
        // Secant estimate of the gain: steps of 0.1 then -0.1 are an overshoot and halve it, 0.1
        // then 0.05 double it.
        if (i > 0 && previous != 0.0f)
            projection.stepGain = std::clamp(
                std::fabs(previous) / (std::fabs(step - previous) + 1e-8f) * projection.stepGain, 0.2f, 2.0f);
        t += projection.stepGain * step;
        previous = step;
        if (std::fabs(projection.arcLength * step) < 0.001f) break;
    }
    float c[3], d[3];
    HermitePoint(curve, t, c);
    HermiteTangent(curve, t, d);
    const float distance = std::hypot(c[0] - q[0], c[2] - q[2]);
    const float side = d[0] * (c[2] - q[2]) - d[2] * (c[0] - q[0]);
    return (side >= 0.0f ? distance : -distance) - projection.laneOffset;
}

}  // namespace bm
