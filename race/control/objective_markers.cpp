/*
 * Rebuilds the marker list from empty on each call, so a target lasts only while an active
 * objective still answers for it.
 */
#include "race/control/objective_markers.h"

#include <cstdint>

#include "race/control/objectives.h"
#include "race/marker_targets.h"

namespace bm {

void RefreshMarkerTargets() {
    MarkerTargets& targets = CurrentMarkerTargets();
    targets.Clear();
    for (const auto& [name, objective] : Objectives().Active) {
        int32_t car = -1;
        float size = 0.0f;
        if (objective != nullptr && objective->GetMarkerTarget(car, size)) targets.Add(car, size);
    }
}

}  // namespace bm
