/*
 * Averages the tangent's length over evenly spaced parameters; 4 steps sample t = 0, 0.25, 0.5 and
 * 0.75, not the end.
 */
#include "traffic/tracks/segment_length.h"

#include <cmath>

namespace bm {

float SegmentLength(const HermiteSegment& segment, int32_t steps) {
    const int32_t n = steps < 1 ? 1 : steps;
    float sum = 0.0f;
    for (int32_t k = 0; k < n; ++k) {
        float d[3];
        HermiteTangent(segment, static_cast<float>(k) / static_cast<float>(n), d);
        sum += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    return sum / static_cast<float>(n);
}

}  // namespace bm
