/*
 * Leaves named markers for two passes that draw nothing, and copies light flares into PassMarkers.
 */
#include "render/passes/pass_hooks.h"

#include "render/passes/world_pass_state.h"

namespace bm {

void DrawTrafficLightCones() {
    MarkPass("DrawTrafficLightCones");
}

void DrawDrivingLine() {
    MarkPass("DrawDrivingLine");
}

void AddLightFlare(const float position[3], const float direction[3], float size, uint32_t colour) {
    // Outside recording the flare is dropped, so the list does not grow.
    if (!PassMarkers.Recording) return;
    FlareCall call{};
    for (int i = 0; i < 3; ++i) {
        call.position[i] = position[i];
        call.direction[i] = direction[i];
    }
    call.size = size;
    call.colour = colour;
    PassMarkers.Flares.push_back(call);
}

}  // namespace bm
