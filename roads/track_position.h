#pragma once
// Where a car is on the track roads (the per-car TrackPosition) and the
// advised speed of every track segment.
//
// Thread rule: main thread (simulation step, computer drivers, race set-up,
// placing of cars, replay); the track speeds are computed on the race
// loading thread while the main thread waits.

#include <cstdint>

#include "race/race_tunables.h"
#include "roads/track_roads.h"
#include "vehicles/car_handling.h"

namespace bm {

struct TrackPosition {
    int32_t segment = 0;         // the last segment whose start plane the point has passed
    float distance = 0.0f;       // along the track, interpolated
    float fraction = 0.0f;       // t between the segment and its successor (not limited to 0..1)
    float lateral = 0.0f;        // signed offset from the road point along the side axis
    float idealLateral = 0.0f;   // lateral minus the ideal-line offset
    float idealDistance = 0.0f;  // along the ideal line, interpolated
    float idealOffset = 0.0f;    // of the ideal line, interpolated
    float leftEdge = 0.0f;       // interpolated, units
    float rightEdge = 0.0f;
    float roadPoint[3] = {0.0f, 0.0f, 0.0f};
    float roadFrame[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};  // columns side, up, forward
    float idealFrame[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};  // along the ideal line
    float thirdExtent = 0.0f;                                                      // interpolated, units
    uint8_t onRoad = 0;
};

// Refreshes a track position from a world position (game units). Nothing
// happens without track roads. The segment field is the starting point of
// the search (the previous result; an index outside the track starts at 0).
// When the stored lateral offset is above 100 units the nearest segment start
// of the 64 around the stored one is taken first.
void UpdateTrackPosition(const TrackRoads& track, TrackPosition& position, float x, float y, float z);

// The 64-segment search of UpdateTrackPosition on its own: the segment of
// the 64 from index - 32 to index + 31 whose start is nearest to the point.
int32_t NearestTrackSegment(const TrackRoads& track, int32_t index, const float point[3]);

// Fills the advised speed of every segment for one car (the viewed car):
// full braking from the end of the track backwards and full acceleration
// forwards, limited in curves by the car's grip. gravity is the game's
// gravity value of the driving formulas.
void ComputeTrackSpeeds(TrackRoads& track, const CarHandling& car, float gravity = Tunables().Gravity);

}  // namespace bm
