#pragma once
// The smoke and fire clouds of a view: the live clouds in front of the
// camera and within the visible range, sorted farthest first, drawn as
// camera-facing billboards that turn with each cloud's angle, fade with
// their age, near the camera and towards the end of the range.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct LightingValues;
struct RenderView;

struct Cloud;

inline constexpr int32_t kCloudBillboardsPerFrame = 2048;

// One billboard's four corners as the cloud program reads them, 48 bytes.
struct CloudVertex {
    float position[3];
    uint32_t colour;  // opacity in the top byte, the cloud's colour below
    uint32_t mask;    // red: share of the opacity; green: unshaded
    float uv[2];
    float normal[3];   // towards the camera
    uint32_t tangent;  // the billboard's u axis, packed
    uint32_t shading;  // normal-map weight, fire glow, 0, fire flag
};
static_assert(sizeof(CloudVertex) == 48);

// The four vertices of one cloud for a camera whose right and up axes are
// given (the right axis already negated in a mirror view), at its distance
// from the camera, for the fade that starts at fadeStart and ends
// 1 / fadeScale later.
void BuildCloudBillboard(const Cloud& cloud, const float right[3], const float up[3], const float back[3],
                         float cameraDistance, float fadeStart, float fadeScale, CloudVertex out[4]);

// The share of the day's sky light that lights the clouds in a light set:
// the brightness of the set's sky light on objects (its upper object
// ambient at its object level) against that of the default day set, so
// that smoke and dust at night take the night's dim sky light instead of
// the day's. 1 for the default set.
float CloudSkyLight(const LightingValues& lighting);

// Draws the clouds for the view being drawn with its visible range (game
// units).
void DrawClouds(const RenderView& view, float visibleRange);

}  // namespace bm
