#pragma once
// The calls of the world pass into passes that are not built yet: each is
// named as its pass will be, does nothing yet and leaves its pass marker
// (render/passes/world_pass_state.h). A pass that is built replaces its call
// here with the real one.
//
// Main thread only.

#include <cstdint>

namespace bm {

// The traffic-light cones and the driving line.
void DrawTrafficLightCones();
void DrawDrivingLine();
// A light flare for the flare list: position, direction, size and colour
// word (recorded in the pass markers).
void AddLightFlare(const float position[3], const float direction[3], float size, uint32_t colour);

}  // namespace bm
