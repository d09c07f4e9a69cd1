#pragma once
// The preparation of the traffic graph after its build, and the queries
// over the vehicles on its lanes:
//  - PrepareRoad: nine sample points, the lanes in lateral order with their
//    neighbours, the one-way flags, the near and far ranges (300, 600);
//  - PrepareLane (after every node's Prepare): whether the lane is
//    straight, ends (a dead end keeps the first 60 % of its range),
//    branches or runs on into a single successor, and its predecessor;
//  - the occupant lists: each lane's drivers sorted along its direction of
//    travel, and the lookups ahead of and behind a parameter.

#include <cstdint>

namespace bm {

class TrafficRegistry;
struct TrafficDriver;
struct TrafficLane;
struct TrafficRoad;

void PrepareRoad(TrafficRoad& road, const TrafficRegistry& registry);
void PrepareLane(TrafficLane& lane, const TrafficRegistry& registry);

// Enters a driver (at its param) in the lane's sorted list; a driver
// already in it stays where it is.
void AddOccupant(TrafficLane& lane, TrafficDriver& driver);
// Takes the driver off the lane; its leader is cleared.
void RemoveOccupant(TrafficLane& lane, TrafficDriver& driver);

// The first driver strictly beyond t in the lane's direction; with follow,
// when there is none and the lane runs on into a single successor without a
// junction's say (not isBranch), the successor's first driver.
TrafficDriver* OccupantAhead(const TrafficLane& lane, float t, bool follow);
// The last driver strictly before t; with follow, when the lane is empty,
// the last driver of a predecessor that is not isBranch.
TrafficDriver* OccupantBehind(const TrafficLane& lane, float t, bool follow);
// Whether some driver ahead of t plans to end its path at the node.
bool AheadHeadingTo(const TrafficLane& lane, float t, uint32_t node);
// The node where the lane's chain of single successors ends (at most 32
// lanes on); -1 beyond that.
int32_t EndJunctionOf(const TrafficLane& lane);

}  // namespace bm
