#pragma once
// Moving along a spline track by straight-line distances, the curvature of
// a track as seen from above, and the rotation vector of a body's
// orientation, which the helicopters and trains turn into angular
// velocities.

#include "traffic/tracks/spline_tracks.h"

namespace bm {

// The parameter whose point lies at the straight-line distance |d| (game
// units) from the point at u, forwards for d > 0, backwards for d < 0;
// searched by up to five steps along the tangent, each clamped into
// [0, maxParam]. A zero tangent ends the search where it stands.
float AdvanceTrackParameter(float u, float d, const SplineTrack& track);

// The same on the arc distance along the track (trains): on a closed track
// the distance wraps, on an open one it stays 1 unit inside either end.
// Never below 0.
float AdvanceTrackDistance(const SplineTrack& track, float u, float d);

// (axis x P') . P'' / |P'|^3 of a curve at t: with the axis (0, 1, 0) the
// signed curvature of the path seen from above. 0 where the tangent is 0.
float TrackCurvature(const HermiteSegment& segment, float t, const float axis[3]);

// The rotation vector of a quaternion (x, y, z, w): (2 acos(w / |q|) / |q|)
// (x, y, z), the cosine clamped into [-1, 1]; 0 for a zero quaternion.
void RotationVector(const float q[4], float out[3]);

}  // namespace bm
