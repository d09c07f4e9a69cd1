#pragma once
// The moving objects on a planned path: finding them along the slices
// between two path nodes, locating them in the path's frame, following them
// onto finer levels, and cutting them out of the corridor the line is
// relaxed in.
//
// Thread rule: main thread (the computer driver's step).

#include <cstdint>

#include "roads/route_plan.h"

namespace bm {

struct EntityGrid;

// The stretch between two consecutive path nodes a and b.
struct PathSlice {
    float roadPointA[3];
    float roadPointB[3];
    float lateralA[3], upA[3], forwardA[3];
    float lateralB[3], upB[3], forwardB[3];
};

PathSlice MakePathSlice(const PathNode& a, const PathNode& b);

struct SlicePoint {
    float fraction = 0.0f;  // u: 0 at a, 1 at b
    float lateral = 0.0f;
    float height = 0.0f;
};

// Where a point lies in a slice. True when it lies inside (0 <= u <= 1 and
// the slice is not folded). A slice whose two cross-section projections of
// the point coincide is never inside (the outputs are then 0).
[[nodiscard]] bool SliceCoordinates(const float point[3], const PathSlice& slice, SlicePoint& out);

// How far to the side of a slice's middle line an object or a target still
// counts as on the path (units).
inline constexpr float kSliceSearchRange = 250.0f;

// The active objects of the grid inside the slice within 250 units of its
// middle line, but not the excluded one, sorted by fraction into records
// (object, fraction, lateral, height, kind); returns how many were written
// (at most min(freeRecords, 32)).
int32_t CollectSliceObjects(const PathSlice& slice, int32_t freeRecords, const MovingObject* excluded,
                            const EntityGrid& grid, PathObstacle* records);

// The object's box in the record's frame (extents) and its speed along it.
void ObstacleExtents(PathObstacle& record);

// True when the point lies strictly inside the object's oriented box.
bool PointInObjectBox(const MovingObject& object, const float point[3]);

// Re-locates the plan's obstacles on a newly refined level, drops those not
// met within 3 s, and re-sorts them by distance.
void TrackObstacles(RoutePlan& plan, int32_t level);

// Cuts the plan's obstacles into the corridors of a level's nodes.
void CutObstacles(RoutePlan& plan, int32_t level);

// Sorts the plan's obstacle keys by distance (insertion sort).
void SortObstacleKeys(RoutePlan& plan);

}  // namespace bm
