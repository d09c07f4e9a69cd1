#pragma once
// Where a point lies on the road network: the per-car RoadPosition record,
// its per-frame tracking from segment to segment, the cross-section lookup,
// the direction test, and the road frame used to set a car back onto the road.
//
// Thread rule: main thread (the AI update, the race rules and the placing of
// cars), like the network it reads.

#include <cstdint>
#include <span>

#include "race/track_records.h"
#include "roads/road_net.h"

namespace bm {

struct CarHandling;
struct CarMotion;

struct RoadPosition {
    int32_t segment = -1;        // -1 = not yet found
    float t = 0.0f;              // curve parameter; below 0 or above 1 past an end of the segment
    float stepFactor = 1.0f;     // scale of the Newton steps, 0.2 .. 2.0, 1.0 on a new segment
    float distance = 0.0f;       // from the point to the road point
    float lateralOffset = 0.0f;  // along the lateral direction, road point to point
    uint8_t searching = 0;       // a whole-network search was made (suppresses the next for 1 s)
    float searchTimer = 0.0f;    // seconds since that search
    float roadPoint[3] = {0.0f, 0.0f, 0.0f};
    float lateralDirection[3] = {1.0f, 0.0f, 0.0f};  // unit horizontal vector across the road
    // The car's planned route as link indices (the first is the link it is
    // on) and its count; set by the AI every frame; null = no route.
    const int16_t* routeLinks = nullptr;
    const int16_t* routeLinkCount = nullptr;
    // The last direction of travel that was not zero, used while the car
    // stands still.
    float travelDirection[3] = {0.0f, 0.0f, 0.0f};
};

// The route of a road position as a list (empty without one).
std::span<const int16_t> RouteLinks(const RoadPosition& position);

// True when the direction points along the segment's own direction at t.
bool IsAlongRoad(const RoadNet& net, const float direction[3], int32_t segment, float t);

// Newton steps of t towards the point on the record's segment (unless keepT),
// then the road point, distance, lateral direction and lateral offset at t.
void RefineRoadPosition(const RoadNet& net, RoadPosition& position, const float point[3], bool keepT);

// Keeps a moving point's road position current: refines on the current
// segment, moves on to the best link of the nearer end node when the point
// has left the segment, and falls back to a whole-network search at most once
// a second. direction is the direction of travel (unit length, or zero for a
// car at rest: the last direction is kept); frameTime counts the search pause.
void TrackRoadPosition(const RoadNet& net, RoadPosition& position, const float point[3],
                       const float direction[3], float frameTime);

// The four lateral offsets of the segment's cross-section at t (linear
// between the eight samples). Reversed reads the segment from p1 to p0 and
// mirrors the result.
void RoadProfileAt(const RoadNet& net, int32_t segment, float t, bool reversed, float out[4]);

// The place to set a car back onto the road: its set-back point as stored
// when that is flagged; otherwise the road point of the set-back point's
// segment and parameter, or with search the nearest open sample of the car's
// own link costs (also when the set-back point holds no segment), facing
// along the route or the car's former heading, moved to the right of a
// divided road and lifted by the car's ride height. The car's pose is its
// motion, its box and ride height are its handling. Orientation rows: side,
// up, forward.
void GetRoadFrame(const RoadNet& net, const CarMotion& motion, const CarHandling& handling,
                  const SetBackPoint& setBack, const RoadPosition& roadPosition,
                  std::span<const float> linkCosts, bool search, float position[3], float rows[9]);

}  // namespace bm
