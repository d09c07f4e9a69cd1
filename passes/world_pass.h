#pragma once
// The world pass: RenderWorld draws the loaded scenario for a view -
// the level geometry of the chunk grid, the sky, the vehicles and effects,
// the scene items and instanced .trx models, the water and everything
// transparent - in a fixed order. Race, menu and replay frames call it for
// their views; the mirror, the environment cube, the map and the shadow
// cascades call it with views whose flags make it draw less (mirrored,
// reduced, map, shadowView; a view with none is a normal view).
//
// It owns the visibility of the level: the view range in chunks, the
// frustum planes, the visible-chunk list, the triangle-range list, the
// drawing of the level geometry and of the scenario's own lights.
//
// Main thread only; the scenario is read while no load runs.

#include <cstdint>
#include <vector>

#include "passes/world_pass_context.h"
#include "render/frame_constants.h"
#include "render/post_effects.h"

namespace bm {

// The depth bias of the decal group: 12 steps of a 24-bit depth buffer
// towards the camera.
inline constexpr float kDecalDepthBias = -7.152557e-7f;
// The bias the level pass gives the decal group: kDecalDepthBias (the
// z-fight test turns it round to check its sign). Main thread only.
extern float DecalDepthBias;

// Draws the world for the view with the frame's inputs, both handed in by
// the caller (the passes it calls draw for that view).
// visibleDistance, when given, receives the view range in units (range x
// 1024).
void RenderWorld(RenderView& view, const WorldPassInputs& inputs, bool mainView,
                 float* visibleDistance = nullptr);

// ---- The steps (called by RenderWorld; public for tests) -------------------

// The view range in chunks, the item budget and the track window.
void SetupViewRange(WorldPassContext& context, float* visibleDistance);
// The base range and budget of a view-distance setting and view.
void ViewRangeFor(const RenderView& view, int32_t viewDistLevel, int32_t viewCount, bool splitScreen,
                  bool city, bool denseFog, int32_t* range, int32_t* budget);
// Moves the view's stored track window towards its targets for a followed
// segment s on a track of n segments (circuit or not) over dt seconds.
void UpdateTrackWindow(float window[2], int32_t s, int32_t n, bool circuit, float dt);
void BuildFrustumPlanes(WorldPassContext& context);
void CollectVisibleChunks(const WorldPassContext& context);
void CollectTriangleRanges(const WorldPassContext& context);
void BeginWorldPass(const WorldPassContext& context);
void DrawLevelGeometry(uint32_t groupMask);
void DrawLevelGeometryShadow(uint32_t groupMask);
void DrawShadowGeometryGrid(const WorldPassContext& context);
void EmitChunkLightFlares(const WorldPassContext& context);

// The triangle ranges of the current pass: {group order x 2^28 + range,
// range + chunk entry x 2^20}, sorted by group (opaque, alpha-tested,
// decal, water) and then by file order. It holds every range of every
// visible entry (repeated edge chunks bring theirs again).
struct RangeList {
    std::vector<KeyPair> entries;
    int32_t count = 0;
};
extern RangeList TriangleRanges;

// ---- The hand-over from the scenario and the lighting -----------------------

// After a scenario load (race loading thread): the sun direction for the
// frame constants, the checked level (passes/world_level.h) and the
// sky ball with the race's cloud picture.
void PrepareWorldRendering();
// Before the scenario unload: the level is forgotten, the rotor disc and the
// sky ball released.
void ReleaseWorldRendering();

// The frame constants' lighting from the scenario's lighting parameters,
// the picture options of the frame's inputs and the pass's ambient boost.
FrameLighting FrameLightingOf(const WorldPassInputs& inputs);
// What the composite takes from the loaded scenario: its colour masks and
// the tint strength.
PostEffectInputs ScenarioPostEffectInputs();

}  // namespace bm
