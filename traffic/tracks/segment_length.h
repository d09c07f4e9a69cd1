#pragma once
// The arc length of a Hermite segment, as the spline tracks and the traffic
// road graph measure it: a left rectangle sum of the derivative's length,
// (1 / steps) x sum |P'(k / steps)| for k = 0 ... steps - 1 (the tracks use
// 9 steps, the road graph 64).

#include <cstdint>

#include "roads/hermite.h"

namespace bm {

// Steps below 1 count as 1.
float SegmentLength(const HermiteSegment& segment, int32_t steps);

}  // namespace bm
