#pragma once
// The post-processing of a race view: from its part of the scene texture to
// its final picture in the back buffer. Built so far: the start of every
// view's exposure (with the clearing of a new or reset post chain) and the
// final composite; the exposure measurement and adaptation, the bloom, the
// glare and the motion blur come with their passes (the composite then
// reads what they leave; until then it reads the cleared chain: no glare
// and an exposure of 1).
//
// Main thread only.

#include <cstdint>

#include "gfx/render_device.h"
#include "platform/rect.h"

namespace bm {

// What the composite takes from the loaded scenario.
struct PostEffectInputs {
    Texture* ColorMask = nullptr;     // the scenario's "ColorMask.TGA", or null
    Texture* ColorMaskMap = nullptr;  // its "ColorMask_Map.TGA" (the map view), or null
    float ColBlend = 1.0f;            // the lighting parameter "ColBlend": tint strength
};

// The vertex of the full-screen passes (vertex layout 29).
struct ScreenQuadVertex {
    float x, y, z;
    uint32_t color;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(ScreenQuadVertex) == 32);

// The post-processing of the current view, whose index among the race views
// is viewIndex (0 to 4); the caller has bound the back buffer. Nothing
// without the scene texture. Sets the view's viewport, starts the exposures
// afresh when the exposure restart is raised, draws the composite and binds
// SamplerTrilinearWrap to stage 0 again.
void ApplyPostEffects(int32_t viewIndex, const PostEffectInputs& inputs = PostEffectInputs{});

// Exposure restart (part of the exposure stage): when the restart flag is
// raised and the chain exists, draws the start value into all ten exposure
// targets, clears the bloom, luminance, glare and flare targets to
// transparent black and lowers the flag. Leaves the bound target and
// viewport as they were.
void RestartExposures();

// The view quad of the composite (a fan: bottom-left, top-left, top-right,
// bottom-right) for a viewport rectangle and the scene texture's size.
void BuildCompositeQuad(const IntRect& rect, int32_t sceneWidth, int32_t sceneHeight,
                        ScreenQuadVertex out[4]);

// The final picture of the view in rect (left, top, right, bottom pixels)
// into the bound target: scene plus glare, exposed, tinted by the colour
// mask, compressed, then brightness, contrast and saturation of the picture
// options (pixel program 85). A view without a colour mask (the map view
// without "ColorMask_Map.TGA") binds a texture of alpha 0: no tint.
void ComposeFinalImage(const IntRect& rect, int32_t viewIndex,
                       const PostEffectInputs& inputs = PostEffectInputs{});

}  // namespace bm
