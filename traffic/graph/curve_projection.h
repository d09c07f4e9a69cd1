#pragma once
// A point projected onto a lane of the traffic graph: the curve parameter
// nearest to it, found by damped Newton steps from a starting parameter, and
// its signed horizontal distance from the curve (positive to the right of
// the curve's direction) less the lane's offset.

#include <cstdint>

#include "roads/hermite.h"

namespace bm {

struct CurveProjection {
    float stepGain = 1.0f;  // kept from frame to frame; 1 when set to a lane
    float laneOffset = 0.0f;
    uint32_t laneId = 0;
    const HermiteSegment* curve = nullptr;
    float arcLength = 1.0f;
};

// Up to nine steps from t (updated); the signed offset of q. With `flat`
// the vertical terms are left out of the steps.
float ProjectOnLane(const float q[3], float& t, CurveProjection& projection, bool flat = false);

}  // namespace bm
