#pragma once
// The post-processing of a race view: from its part of the scene texture to
// its final picture in the back buffer. In this order: the motion blur (when
// switched on and the view asks for it), the exposure and bloom (the
// measured brightness, the view's adapted exposure, the bright parts blurred
// at seven scales) with the glare (streaks, halo ring, lens ghosts), and the
// final composite.
//
// Every pass draws one screen quad (render/screen_quad.h) with the
// pass-through vertex program and one post-processing pixel program
// (render/programs/post_programs.cpp); the targets are those of
// render/render_targets.h.
//
// Main thread only.

#include <cstdint>

#include "gfx/render_device.h"
#include "platform/rect.h"
#include "render/screen_quad.h"

namespace bm {

struct RenderView;

// What the composite takes from the loaded scenario.
struct PostEffectInputs {
    Texture* ColorMask = nullptr;     // the scenario's "ColorMask.TGA", or null
    Texture* ColorMaskMap = nullptr;  // its "ColorMask_Map.TGA" (the map view), or null
    float ColBlend = 1.0f;            // the lighting parameter "ColBlend": tint strength
    // The frame time (seconds) over which a measured view's exposure adapts.
    float FrameTime = 0.0f;
};

// The post-processing of the view `shown` (its viewport, blur mode and map
// flag), whose index among the race views is viewIndex (0 to 4; others are
// taken as the nearest); the caller has bound the back buffer. Nothing
// without the scene texture. Sets the view's viewport, blurs the scene when
// "MotionBlur" is on and the view's BlurMode is not 0, runs the exposure and
// bloom, draws the composite and binds SamplerTrilinearWrap to stage 0 again.
// Every pass below takes the view it works on the same way.
void PostEffectsOf(const RenderView& shown, int32_t viewIndex, const PostEffectInputs& inputs);

// The driver builds a program for the states it is drawn with at its first
// draw, which would stall the race's first frame: while the loading page
// shows (a race is being loaded, none is drawn), the main thread runs the
// whole post-processing once over a small viewport of the bound target,
// with the motion blur when it is switched on. It reads no race view. The
// exposures then start afresh at the race's first frame, and the viewport is
// cleared to black again. Nothing without the scene texture.
void WarmUpPostEffects();

// The exposure and bloom of the view with that index: restarts the
// exposures when the restart flag is raised, the bright pass of the view's
// rectangle of the scene and its six halvings, the luminance measurement,
// the adaptation of the view's exposure over the frame time (its pair swaps), the Gaussian blur
// of the seven bloom levels and the glare. Leaves the view's current
// exposure, bloom level 0 A, glare target 0 and flare target 0 for the
// composite; the render target and viewport bound on entry are bound again,
// the depth surface is unbound. Nothing without a post chain.
void ExposureAndBloomOf(int32_t viewIndex, const RenderView& shown, float frameTime);

// The glare, the last stage of the exposure and bloom (which sets up its
// state): four diagonal streaks of bloom level 1, the halo ring, their
// combination with the bloom levels into glare target 0, the lens ghosts and
// their mirror image into flare target 0.
void RenderGlare();

// The motion blur of the shown view's rectangle (left, top, right,
// bottom pixels) of the scene texture: two passes through the motion-blur
// target along the screen motion of the camera, masked by the view's blur
// mask. Binds DepthTestWrite and SamplerAnisoWrap on stages 0 and 1 at the
// end. Nothing without the scene texture or the motion-blur target.
void MotionBlurOf(const IntRect& rect, const RenderView& shown);

// Exposure restart on its own: when the restart flag is raised and the
// chain exists, draws the start value (log2 of 1) into all ten exposure
// targets and lowers the flag. Leaves the bound target and viewport as they
// were. (The exposure and bloom does the same as its first step.)
void RestartExposures();

// The final picture of the view in rect (left, top, right, bottom pixels)
// into the bound target: scene plus glare, exposed, tinted by the colour
// mask, compressed, then brightness, contrast and saturation of the picture
// options (pixel program 85). A view without a colour mask (the map view
// without "ColorMask_Map.TGA") binds a texture of alpha 0: no tint.
void ComposeFinalImageOf(const IntRect& rect, int32_t viewIndex, const PostEffectInputs& inputs,
                         const RenderView& shown);

// ---- The numbers of the passes --------------------------------------------------

// The eight Gaussian weights of bloom level 0 to 6 ("gb1", "gb2"): e^(-a i²)
// with a = 0.25 - level / 30, scaled so that w0 + 2 (w1 + ... + w7) is 1.
void BloomBlurWeights(int32_t level, float weights[8]);
// The twelve weights of a streak pass ("gb1" to "gb3"), e^(-decay i)
// scaled to a sum of 1: the long pass decays by 0.75, the short one by
// 0.0625.
constexpr float kLongStreakDecay = 0.75f;
constexpr float kShortStreakDecay = 0.0625f;
void StreakWeights(float decay, float weights[12]);
// The sixteen offsets of the halo ring ("rad1" to "rad8", two per row): a
// circle of 30 scene pixels in texture units of a scene of that size.
void HaloRingOffsets(int32_t sceneWidth, int32_t sceneHeight, float offsets[32]);
// The blur mask of a BlurMode (null for 0: no motion blur).
Texture* BlurMaskOf(int32_t blurMode);
// The scale f of the motion vector for a camera speed s (the vector is f
// times the velocity): (1 - e^(-0.000025 s³)) * 11 / s, 0 at rest.
float MotionVectorScale(float speed);

}  // namespace bm
