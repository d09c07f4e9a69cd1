/*
 * Leaves the pass marker of the traffic-light cones, drawing nothing.
 */
#include "passes/pass_hooks.h"

#include "passes/world_pass_state.h"

namespace bm {

void DrawTrafficLightCones() {
    MarkPass("DrawTrafficLightCones");
}

}  // namespace bm
