/*
 * Finds once which track segments an obstacle covers, then sets or clears their blocked flags. The
 * caller keeps segmentIndex between calls, so the call that frees the segments reaches the same
 * ones that were blocked, even if the obstacle has moved since.
 */
#include "roads/obstacle_segments.h"

#include <algorithm>

#include "physics/moving_object.h"
#include "roads/track_roads.h"

namespace bm {
namespace {

constexpr float kSearchDistanceSquared = 250000.0f;  // 500 game units
constexpr int32_t kNotLookedUp = -1;
constexpr int32_t kNoObstacleSegment = -2;
constexpr int32_t kBlockedSegments = 3;

}  // namespace

void MarkObstacleSegments(TrackRoads& track, const MovingObject& obstacle, const OrientedBox& box,
                          int32_t& segmentIndex, bool blocked) {
    if (obstacle.Kind() != kMovingTriggerObstacle || !obstacle.FlagB() || segmentIndex == kNoObstacleSegment)
        return;
    const int32_t count = std::clamp(track.count, 0, static_cast<int32_t>(track.segments.size()));
    if (segmentIndex == kNotLookedUp) {
        const Vec3 p = obstacle.Position();
        int32_t found = -1;
        // Starting at the limit lets one strict comparison enforce the radius and keep the earlier
        // segment on a tie.
        float best = kSearchDistanceSquared;
        for (int32_t i = 0; i < count; ++i) {
            const float* s = track.segments[static_cast<size_t>(i)].position;
            const Vec3 start{s[0], s[1], s[2]};
            const float d2 = LengthSquared(start - p);
            if (d2 < best && PointInOrientedBox(box, start)) {
                best = d2;
                found = i;
            }
        }
        // Found segment 10 gives 8, so 8, 9 and 10 are marked; found segment 1 is held at 0 and
        // marks 0 to 2.
        segmentIndex = found < 0 ? kNoObstacleSegment : std::max(found - 2, 0);
        if (segmentIndex == kNoObstacleSegment) return;
    }
    const int32_t end = std::min(segmentIndex + kBlockedSegments, count);
    for (int32_t i = std::max(segmentIndex, 0); i < end; ++i)
        track.segments[static_cast<size_t>(i)].blocked = blocked ? 1 : 0;
}

}  // namespace bm
