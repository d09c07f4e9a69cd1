#pragma once
// The sun's cascaded shadow maps. Once per race view and frame, before that
// view's world pass, RenderShadowMaps fits four cascades to four depth
// slices of the view's frustum (ComputeShadowCascades), draws the world's
// shadow casters into the four quadrants of the shadow map (a 2 x 2 atlas of
// S/2 x S/2 texels each, S the shadow map's edge) with colour writes off,
// and leaves the map bound on stage 7 together with the constants the
// receiving programs need to choose a cascade and find a pixel's place in
// the atlas:
//
//   "ShadowMtx"  (vertex, 3 rows) world to camera space of the view:
//                rows (X, -X.P), (Y, -Y.P), (Z, -Z.P);
//   "ShadowDir"  (vertex) (-LightVec, 0), the direction the light travels;
//   "SelCascade" (pixel) (1/150, -near/150, 0.5, 1): the cascade of a depth
//                d is log2((d - near)/150) / 2 + 1, clamped to 0 ... 3;
//   "ShadowMats" (pixel, 12 rows) per cascade the rows taking a camera-space
//                point to (u, v, depth) in the atlas;
//   "ShadowMode" (vertex) during a cascade its texel size (x, y, larger, 0)
//                for the casters' depth bias, afterwards (LightVec, 0).
//
// Three measures keep the shadows steady: the light-space axes are kept
// until the camera has turned far enough, each window keeps its size while
// the slice fits it with some slack, and each window moves in whole texels.
// Their state exists per followed car (ShadowPass.History).
//
// Main thread only.

#include <cstdint>

#include "camera/render_view.h"
#include "passes/vehicle_views.h"
#include "passes/world_pass_state.h"

namespace bm {

inline constexpr int kShadowCascadeCount = 4;
// Records 0 to 15 belong to the cars of those indices, 16 to views that
// follow no valid car.
inline constexpr int kShadowHistoryCount = 17;
inline constexpr int kShadowSharedHistory = 16;

// Slice depths: slice i (1 to 4) ends 150 x 4^(i-1) units beyond the near
// plane; no slice reaches past the far plane.
inline constexpr float kShadowSliceUnit = 150.0f;
inline constexpr float kShadowFarPlane = 16384.0f;
// The kept basis stays while the new right axis is this close to it.
inline constexpr float kShadowAxisKeep = 0.95f;
// A kept window stays while the slice spans this share of it.
inline constexpr float kShadowFitLow = 0.90234375f;   // 231/256
inline constexpr float kShadowFitHigh = 0.99609375f;  // 255/256
// A fresh window is the slice's span times 256/243.
inline constexpr float kShadowWindowSlack = 1.0534979f;

// The kept light space and window sizes of one followed car.
struct ShadowCascadeHistory {
    // Columns U, V, D of the kept light space, stored row by row.
    float basis[9] = {};
    float referenceAxis[3] = {};                    // the U the basis was built with
    float extents[kShadowCascadeCount][2] = {};     // window width, height
    float texelSizes[kShadowCascadeCount][2] = {};  // one texel in x, y
};

// One cascade as the last ComputeShadowCascades left it.
struct ShadowCascade {
    float basis[9] = {};        // the light space (U, V, D as columns), row by row
    float eye[3] = {};          // the shadow view's eye point
    float projection[16] = {};  // orthographic, row vectors
    // The cascade's footprint in the plane of the scenario's shadow caster
    // grid: minimum x, minimum z, maximum x, maximum z.
    float gridBounds[4] = {};
};

// The state of the shadow pass: the histories live for the whole run (never
// reset between races); the cascades and the constants describe the view
// whose shadow pass ran last.
struct ShadowPassState {
    ShadowCascadeHistory History[kShadowHistoryCount];
    ShadowCascade Cascades[kShadowCascadeCount];
    // What the last ComputeShadowCascades found and set (tests and
    // diagnostics read them).
    bool BasisRebuilt = false;
    int32_t HistoryIndex = 0;
    float SliceDepths[kShadowCascadeCount + 1] = {};
    float ShadowMtx[12] = {};
    float ShadowMats[kShadowCascadeCount * 12] = {};
};
extern ShadowPassState ShadowPass;

// The history record a view uses: its followed car's, or the shared one.
int32_t ShadowHistoryIndex(int32_t followedCar);

// Slice depth i (0 to 4) of a view with near-plane distance `near`.
float ShadowSliceDepth(int32_t i, float near);

// The cascade the receiving programs choose for a depth along the view's
// forward axis, with the "SelCascade" row (the programs' formula in float;
// depths at or before the near plane give 0).
int32_t ShadowCascadeForDepth(float depth, const float selCascade[4]);

// Fits the cascades to the view and sets "ShadowMtx", "ShadowDir",
// "SelCascade" and "ShadowMats". Called by RenderShadowMaps.
void ComputeShadowCascades(const RenderView& view);

// Draws the four cascades of the camera view with the frame's world inputs;
// without the shadow depth surface it does nothing. The cars are those that
// the race's side of the view (race) draws in a shadow view: the player's
// car casts no shadow while its camera sits in its cockpit.
// Afterwards race view 0's viewport is on the device (the current view is
// left as it was: the caller makes the view it draws next current), colour
// writes are on, the previous target and depth surface are
// bound again, and the shadow map is bound on stage 7 with the trilinear
// clamping sampler.
void RenderShadowMaps(const RenderView& camera, const WorldPassInputs& inputs,
                      const VehicleViewRace& race = {});

}  // namespace bm
