#pragma once
// The road segments an obstacle blocks. An obstacle of a trigger (kind 7)
// that comes into the world blocks the three track segments nearest to it,
// and frees them when it goes; the computer drivers avoid blocked segments.
//
// Main thread only.

#include <cstdint>

#include "platform/oriented_box.h"

namespace bm {

class MovingObject;
struct TrackRoads;

// Sets the blocked flag of the obstacle's segments to blocked. Only for an
// obstacle (Kind 7) whose FlagB is true. segmentIndex is the obstacle's own
// record of the first segment it blocks: -1 until looked up here (the
// segment whose start lies nearest to the obstacle, closer than 500 game
// units and inside its box, the first one on equal distance; two segments
// back from it, at least 0), -2 when none was found (nothing is marked, now
// or later). The three segments from it on are set (fewer at the end of the
// track).
void MarkObstacleSegments(TrackRoads& track, const MovingObject& obstacle, const OrientedBox& box,
                          int32_t& segmentIndex, bool blocked);

}  // namespace bm
