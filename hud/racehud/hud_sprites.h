#pragma once
// The race HUD pass's drawing in the pixels of a view (the HUD material in
// view pixels, the view's top-left corner at 0, 0): textured sprites that
// fade in with the HUD fade after a replay, a fill of the whole view, and
// the clock ring of the time display; the pixel scale with which the pass
// keeps its items' proportions at any view height.
//
// Main thread.

#include <cstdint>

#include "hud/core/hud_batch.h"

namespace bm {

struct HudScreen;
class TextureBase;

// Positions scaled about an origin (x' = (x - originX) x scaleX + originX,
// likewise y) and sizes by the scales while `scaled` is set.
struct HudPixelScale {
    bool scaled = false;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float originX = 0.0f;
    float originY = 0.0f;
};

// The scale of a view of the given height: height / 600 both ways (the
// HUD keeps its aspect), about the origin; switched on.
HudPixelScale ViewPixelScale(float viewHeight, float originX, float originY);

// The colour of a sprite under the HUD fade: while the fade colour's alpha
// f is below 255 the colour's alpha a becomes floor(a x f x 65793 / 2^24).
uint32_t HudSpriteColour(uint32_t colour, uint32_t fadeColour);

// A textured quad at (x, y) of width x height view pixels, the texture's
// rectangle given in texels (divided by its size); mirror swaps left and
// right. Closes nothing: the caller closes the batch.
void DrawHudSprite(const HudScreen& screen, const HudPixelScale& scale, uint32_t fadeColour, uint32_t colour,
                   float x, float y, float width, float height, float left, float top, float right,
                   float bottom, bool mirror, TextureBase* texture);

// One untextured rectangle over the whole view, the batch closed.
void FillView(const HudScreen& screen, uint32_t colour);

// The clock ring: a flat disc sector about (x, y) that grows
// counter-clockwise from the top in 10-degree slices as the fraction falls
// (n = floor((1 - fraction) x 36 + 0.5) slices, none below 1), radius 26.4
// times the scales, its rim softened by a half-pixel fringe.
inline constexpr uint32_t kTimerRingVertices = 75;
inline constexpr uint32_t kTimerRingIndices = 324;
struct TimerRingMesh {
    HudVertex vertices[kTimerRingVertices];
    uint16_t indices[kTimerRingIndices] = {};
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};
// The mesh of the ring; false when it has no slice.
bool BuildTimerRing(const HudPixelScale& scale, float x, float y, float fraction, TimerRingMesh& mesh);
void DrawTimerRing(const HudPixelScale& scale, float x, float y, float fraction);

// The HUD fade after a replay: it rises by the frame time to 1, its colour
// black with the fade as alpha.
void StepHudFadeIn(float& fade, uint32_t& fadeColour, float frameTime);

}  // namespace bm
