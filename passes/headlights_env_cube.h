#pragma once
// Two services the race frame runs around the world pass of each race view:
//
// - SetHeadlightConeConstants projects the headlight beam of the car the
//   view being drawn follows onto the world: the car's axes ("LightConeMat",
//   three rows), the beam's apex ("LightConePos"), "LightConeEnable", and
//   the beam pattern on stage 11 ("ScheinWerf2.tga" while the full beam
//   shows, else "ScheinWerf.tga") with the bilinear clamping sampler.
// - RenderEnvironmentCube renders the world around the car race view 0
//   follows into the dynamic environment cube that the car programs reflect:
//   all six faces on the first pass after a race load and with "EnvMode" 2,
//   otherwise three faces per pass in turn (steps 0 to 2, then 3 to 5).
//
// A view that follows no valid car (an index outside the car table) gets
// the cones switched off, and the cube pass is skipped for it.
//
// Main thread only.

#include <cstdint>
#include <optional>

#include "vehicles/car_parts.h"

namespace bm {

struct CarAssets;
struct CarControl;
struct CarLightState;
struct CarMotion;
struct RenderView;
struct WorldPassInputs;

// One face of the cube in update order: its face number (+X 0, -X 1, +Y 2,
// -Y 3, +Z 4, -Z 5) and the view rotation (rows; the columns are the view's
// right, up and forward axes).
struct CubeFace {
    uint32_t face;
    float rotation[9];
};
inline constexpr int kCubeStepCount = 6;
inline constexpr CubeFace CubeFaceOrientations[kCubeStepCount] = {
    {0, {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f}},   // +X
    {1, {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f}},   // -X
    {3, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f}},   // -Y
    {4, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}},    // +Z
    {5, {-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f}},  // -Z
    {2, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f}},   // +Y
};

// The first step of the next cube pass; -1 draws all six faces (the race
// load sets it).
extern int32_t CubeFaceSchedule;

// The steps a cube pass draws for a schedule value and "EnvMode": the
// count (3 or 6) and the first step.
struct CubeSteps {
    int32_t first;
    int32_t count;
};
CubeSteps ChooseCubeSteps(int32_t schedule, int32_t envMode);
// The schedule after a pass of those steps: the step after the last one
// drawn, 0 after step 5.
int32_t NextCubeSchedule(CubeSteps steps);

// The parts of a car its headlight cones are made of: its pose, its lamp
// mode and shown lights, and the beam's apex in the car's frame.
using HeadlightCar = CarParts<const CarMotion, const CarControl, const CarLightState, const CarAssets>;

// The cone constants of a car (none: no car): four rows (the car's right, up
// and forward axes in world space, then the beam apex with w 1), all zero
// when the cones are off; returns whether they are on. *fullBeam tells which
// pattern goes with them.
bool HeadlightConeRows(std::optional<HeadlightCar> car, float rows[16], bool* fullBeam);

// The cones of a car (none: switched off).
void SetHeadlightConeConstants(std::optional<HeadlightCar> car);
// The cones of the car the view follows among the race's cars.
void SetHeadlightConeConstants(
    const RenderView& view,
    CarPartsList<const CarMotion, const CarControl, const CarLightState, const CarAssets> cars);
// Draws the faces with the frame's world inputs (the car race view 0
// follows among the inputs' cars); afterwards race view 0's viewport is on
// the device (the current view is left as it was).
void RenderEnvironmentCube(const WorldPassInputs& inputs);

}  // namespace bm
