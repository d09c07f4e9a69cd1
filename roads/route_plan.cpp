/*
 * Manages the life of the plan's buffers. Allocate frees the old ones, sizes new ones and ends
 * with Reset, which zeroes the counts but leaves the old entries in place behind them. Clear
 * overwrites those entries too, and Free gives the memory back and drops net, the pointer that
 * Allocated tests.
 */
#include "roads/route_plan.h"

#include <algorithm>

namespace bm {

void RoutePlan::Allocate(const RoadNet& network) {
    Free();
    levelCapacity = kPlanLevelCapacity;
    for (auto& level : levels)
        level.assign(kPlanLevelCapacity, PathNode{});
    finalPath.assign(kPlanFinalCapacity, PathNode{});
    pieces.assign(kPlanPieceCapacity, PathPiece{});
    net = &network;
    Reset();
}

// Leaves request, ownObject and trailerObject as they are; of these, Clear empties only the
// request.
void RoutePlan::Reset() {
    levelCounts.fill(0);
    levelStarts.fill(0);
    levelEnds.fill(-1);
    pieceCount = 0;
    piecesSampled = 0;
    finalCount = 0;
    linkCount = 0;
    obstacleCount = 0;
    excludedObject = nullptr;
    carriedJunction = -1;
    carriedReversed = 0;
    carriedLink = 0;
    lookahead = kLookahead;
    margin = kMargin;
    relaxPasses.fill(0);
}

void RoutePlan::Clear() {
    Reset();
    for (auto& level : levels)
        std::fill(level.begin(), level.end(), PathNode{});
    std::fill(finalPath.begin(), finalPath.end(), PathNode{});
    std::fill(pieces.begin(), pieces.end(), PathPiece{});
    links.fill(0);
    obstacles.fill(PathObstacle{});
    obstacleKeys.fill(PathObstacleKey{});
    request = RouteRequest{};
}

void RoutePlan::Free() {
    // Swapping with an empty temporary releases the capacity, which clear() would keep.
    for (auto& level : levels)
        std::vector<PathNode>().swap(level);
    std::vector<PathNode>().swap(finalPath);
    std::vector<PathPiece>().swap(pieces);
    levelCapacity = 0;
    net = nullptr;
    Reset();
}

}  // namespace bm
