#pragma once
// The route plan of a computer-driven car: the record in which the computer
// driver (drivers/route_planner.h) lays out the drivable line ahead of the
// car along its route on the road network - four levels of cross-sections
// from coarse to fine, the final path assembled from them, the road pieces
// the path follows, and the moving objects found on the way. The car loading
// creates it for a car that is no preview car when the road network is
// loaded; the race unload frees it. Every buffer is allocated here, once;
// planning allocates nothing.
//
// Thread rule: the race loading thread allocates and frees it while the main
// thread waits; otherwise only the main thread uses it.

#include <array>
#include <cstdint>
#include <vector>

#include "roads/hermite.h"

namespace bm {

class RoadNet;
class MovingObject;

inline constexpr int32_t kPlanLevels = 4;             // level 0 finest, level 3 coarsest
inline constexpr int32_t kPlanLevelCapacity = 96;     // nodes of each level buffer
inline constexpr int32_t kPlanFineNodes = 16;         // most nodes a refined level gets
inline constexpr int32_t kPlanFinalCapacity = 288;    // nodes of the final path
inline constexpr int32_t kPlanPieceCapacity = 128;    // road pieces
inline constexpr int32_t kPlanLinkCapacity = 64;      // route links taken into a plan
inline constexpr int32_t kPlanObstacleCapacity = 32;  // obstacles found on the path

// One cross-section of the road with the chosen lateral position.
struct PathNode {
    float roadPoint[3] = {};           // A: point on the piece's curve
    float pathPoint[3] = {};           // B = A + N x lateral offset
    float lateralAxis[3] = {1, 0, 0};  // N: unit horizontal vector across the road
    float upAxis[3] = {0, 1, 0};       // U = T x N
    float forwardAxis[3] = {0, 0, 1};  // T: unit tangent of the curve
    float roadBounds[2] = {};          // corridor from the road (and obstacles cut into it)
    float bounds[2] = {};              // corridor of the relaxation (road bounds or pinned)
    float band[2] = {};                // lateral span blocked by obstacles; (0, 0) none
    float lateralOffset = 0.0f;
    float momentum = 0.0f;  // relaxation carry-over
    float force = 0.0f;     // relaxation accumulator
    int32_t piece = 0;
    float pieceParameter = 0.0f;
    uint8_t onJunction = 0;      // lies on a junction piece (refinement keeps a node there)
    uint8_t clamped = 0;         // the last projection clamped the offset to the bounds
    float sampleNumber = 0.0f;   // running number of the sample along the route
    float roadDistance = 0.0f;   // along the pieces
    float step = 0.0f;           // road distance to the next node
    float pathLength = 0.0f;     // cumulative along the path points
    float roadLength = 0.0f;     // cumulative along the road points
    float radius = 0.0f;         // signed radius value, metres (0 straight)
    float curvature = 0.0f;      // 1 / radius, 0 straight
    float speedLimit = 1000.0f;  // m/s; 1000 none
    uint8_t stop = 0;            // a stop obstacle lies here
};

inline constexpr int16_t kPieceSegment = 0;
inline constexpr int16_t kPieceJunction = 1;

// A curve the path follows: a stretch of a road segment or a junction curve.
struct PathPiece {
    HermiteSegment curve{};  // reversed copy when used against its direction
    float length = 0.0f;
    float start = 0.0f;  // parameter range on the curve
    float end = 1.0f;
    int16_t index = 0;  // segment piece: link position in the plan; junction: curve index
    int16_t kind = kPieceSegment;
    uint8_t reversed = 0;
    uint8_t afterJunction = 0;   // segment piece that begins where a junction curve ends
    float startDistance = 0.0f;  // sum of the earlier pieces' lengths
    float corridor[2] = {};      // junction piece: lateral range valid along it
    float lateralOffset = 0.0f;  // lane offset
};

// A moving object found on the path.
struct PathObstacle {
    const MovingObject* object = nullptr;
    float fraction = 0.0f;  // within the slice where it was found
    float lateral = 0.0f;
    float height = 0.0f;  // above the interpolated road point
    int32_t kind = 0;
    float distance = 0.0f;                         // road distance along the path; -1000 dropped
    float speed = 0.0f;                            // its velocity along the path there, m/s
    int32_t node = -1;                             // node where it was found; -1 dropped or not on this level
    float extents[6] = {};                         // min lateral, up, along, max lateral, up, along
    float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // lateral, up and forward axis
    uint8_t noMargin = 0;                          // used without the margin, the line steered into it
};

inline constexpr float kObstacleDropped = -1000.0f;

struct PathObstacleKey {
    float distance = 0.0f;
    int32_t record = 0;
};

// What the computer driver asks the planner for.
struct RouteRequest {
    const int16_t* links = nullptr;  // route links, the first the one the car is on
    const int8_t* lanes = nullptr;   // lane per link or null; -1 none
    int32_t linkCount = 0;
    float position[3] = {};          // the car, game units
    float direction[3] = {0, 0, 1};  // its forward direction (flipped to agree with the path)
    float frameTime = 0.0f;
    uint8_t ignoreTriggerObstacles = 0;
    uint8_t targetWithoutMargin = 0;
    uint8_t useFixedOffset = 0;
    float fixedOffset = 0.0f;
    const MovingObject* target = nullptr;  // always recorded as obstacle when found on the path
};

class RoutePlan {
public:
    static constexpr float kLookahead = 2000.0f;  // game units
    static constexpr float kMargin = 10.0f;

    // No buffers; the reset values.
    RoutePlan() = default;

    // Allocates the buffers for the network (older ones are freed first)
    // and resets the plan.
    void Allocate(const RoadNet& net);
    // Counts, indices and obstacles cleared, the carried junction forgotten,
    // lookahead and margin back to 2000 and 10; the buffers are kept.
    void Reset();
    // Reset, and every buffer entry back to its empty value (the placement
    // of a car starts from an empty plan).
    void Clear();
    // Frees the buffers and forgets the network.
    void Free();
    bool Allocated() const { return net != nullptr; }

    std::array<int32_t, kPlanLevels> levelCounts{};
    std::array<int32_t, kPlanLevels> levelStarts{};
    // For level j below 3: the index in level j + 1 where level j's coverage
    // ends; -1 = level j reaches the end of the path.
    std::array<int32_t, kPlanLevels> levelEnds{-1, -1, -1, -1};
    int32_t levelCapacity = 0;
    std::array<std::vector<PathNode>, kPlanLevels> levels;
    std::vector<PathNode> finalPath;
    std::vector<PathPiece> pieces;
    int32_t pieceCount = 0;
    int32_t piecesSampled = 0;
    int32_t finalCount = 0;  // 0 = no path
    const RoadNet* net = nullptr;
    std::array<int16_t, kPlanLinkCapacity> links{};
    int32_t linkCount = 0;
    float lookahead = kLookahead;  // the planner uses at least 1500
    float margin = kMargin;        // lateral safety margin
    RouteRequest request;
    // The junction curve the last plan began on, its reversed flag and the
    // link it led to (curve -1 = none).
    int16_t carriedJunction = -1;
    int16_t carriedReversed = 0;
    int16_t carriedLink = 0;
    std::array<PathObstacle, kPlanObstacleCapacity> obstacles{};
    std::array<PathObstacleKey, kPlanObstacleCapacity> obstacleKeys{};
    int32_t obstacleCount = 0;
    // The car itself (its speed along the path), its trailer, one more
    // object the computer driver leaves out.
    const MovingObject* ownObject = nullptr;
    const MovingObject* trailerObject = nullptr;
    const MovingObject* excludedObject = nullptr;
    // Relaxation passes of each level in the last plan.
    std::array<int32_t, kPlanLevels> relaxPasses{};
};

}  // namespace bm
