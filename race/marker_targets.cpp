/*
 * Keeps the shared marker list, created empty on first use.
 */
#include "race/marker_targets.h"

namespace bm {

MarkerTargets& CurrentMarkerTargets() {
    static MarkerTargets targets;
    return targets;
}

}  // namespace bm
