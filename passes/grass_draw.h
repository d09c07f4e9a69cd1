#pragma once
// The grass of the current view: the cached grass cells (world/grass.h)
// around the camera that lie in the view's frustum, nearest first, copied
// into the grass vertex buffer ring as camera-facing quads (four vertices
// per plant) and drawn with vertex layout 26, vertex program 30 and pixel
// program 44, one draw per texture set and cell. The vertex program turns
// each quad about the ground normal towards the camera, sways it with the
// wind rows and presses plants under the view's car flat.
//
// The world pass calls DrawGrass once per camera view in its opaque pass,
// after it set the frame constants ("AmbLevel", "TerrainAmbient",
// "RangeFog", "ShadowMtx", "Exposure", "FogColor", "LightVec", "SunColor",
// the shadow and light-cone sets) and the view's matrices
// (render/frame_constants.h); it skips the mirror and the other special
// views.
//
// Main thread only.

#include <cstdint>
#include <optional>

#include "vehicles/car_parts.h"

namespace bm {

struct CarHandling;
struct CarMotion;
struct RaceTimeState;
struct RenderView;
struct ReplayState;
struct WorldPassInputs;

// Draws the grass of the view; nothing while the grass is off, when no
// cached cell is visible, or when the vertex buffer or the quad index buffer
// is missing or the lock fails.
void DrawGrass(const RenderView& view, const WorldPassInputs& inputs);

// The flattening box of a car: rows of "CarMatrixInv" (world space into the
// frame of the car's bounding box: each car axis with minus its dot product
// with the box centre) and "CarClampVals" (half extents grown by 4, 10 and 2
// units, and -0.2). Without a car, rows and values that flatten nothing.
using GrassCar = CarParts<const CarMotion, const CarHandling>;
void GrassCarConstants(std::optional<GrassCar> car, float matrixInv[12], float clampVals[4]);

// The 16 rows of "WindOffs" at time t: (0.05 sin(t + i pi / 8), 0.05 cos(t +
// i pi / 8), 0, 0).
void GrassWindRows(float t, float rows[64]);

// The wind's time: the replay's time while a replay plays, else the race
// time.
float GrassWindTime(const ReplayState& replay, const RaceTimeState& raceTime);

}  // namespace bm
