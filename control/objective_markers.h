#pragma once
// The marker targets of the running objectives (race/marker_targets.h),
// refreshed after every evaluation of the objectives, and the marker models
// over the objectives' target positions.
//
// Thread rule: main thread.

#include <cstdint>

namespace bm {

struct RenderView;
struct WorldPassInputs;

// Every objective of the map that answers GetMarkerTarget, in map order.
void RefreshMarkerTargets();

// Over the target of every objective of the map whose target query answers
// with kTargetMarker in its flags, in map order: the marker model of its
// car (clamped to 0 ... 7; a model that is not loaded is skipped), 50 +
// 25 sin(4t) above the target, turned about the vertical axis by 2t, at
// scale 5, where t is the race clock. One model pass for all of them.
// Returns the number of markers drawn.
int32_t DrawObjectiveTargetMarkers(const RenderView& view, const WorldPassInputs& inputs,
                                   const int32_t (&models)[8], float clock);

}  // namespace bm
