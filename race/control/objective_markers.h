#pragma once
// The marker targets of the running objectives (race/marker_targets.h),
// refreshed after every evaluation of the objectives.
//
// Thread rule: main thread.

namespace bm {

// Every objective of the map that answers GetMarkerTarget, in map order.
void RefreshMarkerTargets();

}  // namespace bm
