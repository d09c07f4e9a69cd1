#pragma once
// The light flares of a view: every queued flare in front of the camera and
// shining towards it becomes a camera-facing quad of the lens-flare texture,
// pulled a little towards the camera so that the lamp's own geometry does not
// hide it, growing slowly with the distance while its light fades, and added
// to the picture. A car's flares show only while the car is drawn. After the
// draw the directional flares leave the queues; the others stay for the
// later views of the frame.
//
// Main thread only.

#include <cstdint>

#include "vehicles/car_parts.h"

namespace bm {

struct CarRenderState;
struct LightFlare;
struct RenderView;

inline constexpr int32_t kFlaresPerDraw = 512;

// One corner as the flare program reads it, 40 bytes.
struct FlareVertex {
    float position[3];
    uint32_t colour;  // ARGB
    uint32_t unused0;
    float uv[2];
    float unused1[3];
};
static_assert(sizeof(FlareVertex) == 40);

// The quad of one flare seen by the view (its right axis negated in a mirror
// view); false when the flare is not drawn (behind the near plane or its
// lamp pointing away).
[[nodiscard]] bool BuildFlareQuad(const LightFlare& flare, const RenderView& view, FlareVertex out[4]);

// The flares of the lamps of the scenery and of models: plain flares (no
// car's, not directional).
inline constexpr int16_t kLampFlareOwner = -1;

// Queues a lamp's flare on a list (1 to 3) for the view whose camera is at
// camera; the pass markers record it.
void AddLampFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                  int32_t list, const float camera[3]);

// Draws the queued flares into the view being drawn and releases the
// directional ones; a car's flares only while the car is queued for drawing.
void DrawLightFlares(const RenderView& view, CarPartsList<const CarRenderState> cars);

// The clouds of the view being drawn with its visible range, then its flares
// (the mirror view's one call).
void DrawCloudsAndFlares(const RenderView& view, float visibleRange, CarPartsList<const CarRenderState> cars);

}  // namespace bm
