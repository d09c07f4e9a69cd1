#pragma once
// Where the traffic's lanes cross the stop-line triggers: every enabled lane
// of every road segment is followed along its curve; where it first enters
// a stop line's box through the box's entry face (the face behind the
// centre along the third half axis), the crossing goes to the traffic
// manager as (stop-line id, segment, lane, parameter on the segment).
//
// Thread rule: the race loading thread during the load (the main thread
// waiting), else the main thread inside a script call.

#include <cstdint>

namespace bm {

class RoadNet;
class TrafficStopLines;
class TriggerSet;
class TriggerSystem;
struct RoadSegment;
struct Trigger;

// Lane parameters where a crossing lies are kept this far inside the
// segment's ends.
inline constexpr float kStopLineEndMargin = 0.01f;

// The lane's parameter (0 at the lane's start: the segment's end p1 for a
// lane running backwards) where it first crosses the box's entry face with
// the crossing inside the box's first two half axes; a value above 1 when
// it does not.
float FindStopLineCrossing(const RoadSegment& segment, int32_t lane, const Trigger& box);

// The axis-aligned bounds of a segment's curve in x and z (end points and
// the curve's extrema between them), widened by `margin`: min x, min z,
// max x, max z.
void SegmentBounds(const RoadSegment& segment, float margin, float bounds[4]);

// Registers the crossings of every lane of the network with the stop lines
// of the trigger set (leaders with a traffic id). Nothing without triggers
// in use.
void RegisterStopLineCrossings(const TriggerSet& set, const RoadNet& net, TrafficStopLines& traffic);

// The same on the system's triggers, the loaded road network and the
// system's traffic manager (nothing without one).
void RegisterStopLineCrossings(TriggerSystem& system);

}  // namespace bm
