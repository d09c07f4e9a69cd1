#pragma once
// What the drivers and displays need to know about the curves ahead,
// derived from the track segments after a load: a turn radius per segment
// from the geometry, smoothed radii, the direction arrows' segments, the
// apexes of big and sharp curves with each segment's next apex, and a curve
// grade per segment.

#include "roads/track_roads.h"

namespace bm {

// With radii true: every step (a newly read ".trk" file). Otherwise only the
// arrows, apexes and grades (the same file loaded again keeps its radii).
// scenario may be null: no object is then a direction arrow.
void PrepareTrackGeometry(TrackRoads& track, TrackObjects& objects, const TrackScenario* scenario,
                          bool radii);

}  // namespace bm
