#pragma once
// Reading a planned path: a point located on it (lateral offset, frame, and
// the road segment and parameter there), a road position turned back into a
// path node, and the speed advice along it.
//
// Thread rule: main thread (the computer driver's step).

#include <cstdint>

#include "race/race_tunables.h"
#include "roads/route_plan.h"

namespace bm {

struct PathPosition {
    float position[3] = {};  // in
    int32_t segment = -1;
    float parameter = 0.0f;
    float lateralOffset = 0.0f;
    float roadDistance = 0.0f;                     // along the path's pieces
    float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // lateral, up, forward axis
};

// Locates the point on the final path (at least 3 nodes); false when it
// lies behind the path's start or beyond its end.
[[nodiscard]] bool LocateOnPath(const RoutePlan& plan, PathPosition& position);

// The final path node at a segment and parameter: the first node of the
// first sampled piece on the segment whose piece parameter exceeds t, else
// that piece's last node; -1 when none.
int32_t FindPathNode(const RoutePlan& plan, int32_t segment, float t);

struct SpeedAdvice {
    float speed = 0.0f;           // in, m/s
    float verticalSpeed = 0.0f;   // in, m/s
    float gripFactor = 1.0f;      // in
    float brakeDemand = 0.0f;     // out, 0 ... 1
    float targetSpeed = 1000.0f;  // out, m/s; 1000 none
    uint8_t halfSlope = 0;        // in: the slope counts half
    uint8_t freeRoad = 0;         // out
};

// Looks ahead along the final path, simulating braking, and fills the
// advice's outputs; returns the distance looked ahead (game units). A grip
// factor that is not above 0 or not finite counts as 1.
float AdviseSpeed(const RoutePlan& plan, SpeedAdvice& advice, float gravity = Tunables().Gravity);

}  // namespace bm
