#pragma once
// The route planner of the computer drivers: turns a car's route (links of
// the road network) into a drivable line up to about 2000 units ahead. A
// coarse level of cross-sections is sampled along the route's road pieces,
// its lateral positions relaxed towards a smooth line inside a corridor (the
// road minus a margin and minus the moving objects found on the way), then
// finer levels are built over the first part of each coarser one and relaxed
// again, down to a spacing of 32 units next to the car. The final path takes
// the finest level near the car and the coarser ones further ahead, with
// curvature and lengths.
//
// Plan allocates nothing: every buffer belongs to the RoutePlan record
// (roads/route_plan.h), allocated with the car slot.
//
// Thread rule: main thread (the computer driver's step).

#include <cstdint>

#include "roads/route_plan.h"

namespace bm {

struct EntityGrid;

// Builds the path for a request; afterwards plan.finalCount nodes of
// plan.finalPath hold it (0 when no path could be built: no route links, or
// fewer than two coarse nodes). The moving objects on the path come from the
// grid's current entries (null: none).
void Plan(RoutePlan& plan, const RouteRequest& request, const EntityGrid* grid);

// The steps of Plan, in calling order (each on the plan's current state).
// Pieces and the coarse level 3 from the request's links.
void BuildPath(RoutePlan& plan, const EntityGrid* grid);
// Relaxes a level's offsets until the largest change of a pass falls below
// the tolerance (at least 7 passes, at most 500), then FinishLevel; returns
// the passes run.
int32_t RelaxLevel(RoutePlan& plan, int32_t level, float tolerance);
// Builds level - 1 over the first part of level (level 1 ... 3).
void RefineLevel(RoutePlan& plan, int32_t level);
// Final path from the levels, its curvature and its lengths.
void AssemblePath(RoutePlan& plan);
void ComputeCurvature(RoutePlan& plan);
void MeasurePath(RoutePlan& plan);

// Supporting steps.
// The road corridor of every node from the level's start (narrowed by the
// margin); withObstacles cuts the plan's obstacles into it.
void SetCorridor(RoutePlan& plan, int32_t level, bool withObstacles);
// Pins the level's start node at the car's lateral position (and, below
// level 3, the next node when the car's line crosses it on the road).
void PinStart(RoutePlan& plan, int32_t level);
// Offsets back from the path points, clamped to the bounds.
void FinishLevel(RoutePlan& plan, int32_t level);
// Path lengths of a level from its start node.
void MeasureLevel(RoutePlan& plan, int32_t level);
void CopyPathNode(const PathNode& from, PathNode& to);

}  // namespace bm
