#pragma once
// The calls of the world pass into passes that are not built yet: each is
// named as its pass will be, does nothing yet and leaves its pass marker
// (passes/world_pass_state.h). A pass that is built replaces its call
// here with the real one.
//
// Main thread only.

#include <cstdint>

namespace bm {

// The traffic-light cones.
void DrawTrafficLightCones();  // Stand-in: DrawTrafficLightCones.

}  // namespace bm
