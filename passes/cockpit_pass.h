#pragma once
// The cockpit of the car whose cockpit the camera sits in (the car is left
// out of its own view): the cockpit model, the driver's arms turning with
// the steering and, for the open-wheeled "w154", the two front wheels the
// driver sees. Drawn after the world pass of that view.
//
// Main thread only.

#include <cstdint>

#include "render/frame_constants.h"
#include "vehicles/car_parts.h"

namespace bm {

struct CarAssets;
struct CarControl;
struct CarCore;
struct CarHandling;
struct CarMotion;
struct CarRenderState;
struct RenderView;
struct WorldPassInputs;

// One model of the cockpit: its position (game units), its orientation row
// by row for the model pass (row k the model's axis k) and its animation.
struct CockpitDraw {
    int32_t model = -1;
    float position[3] = {};
    float orientation[9] = {};
    float animation = 0.0f;
};

// The parts of the car its cockpit is drawn from.
using CockpitCar = CarParts<const CarCore, const CarMotion, const CarHandling, const CarAssets,
                            const CarControl, const CarRenderState>;

// What the cockpit draws, in order: the front wheels (the "w154" only, in
// any case), the cockpit model, the arms; at most four. Nothing without a
// cockpit model.
struct CockpitDraws {
    CockpitDraw draws[4];
    int32_t count = 0;
};
CockpitDraws BuildCockpitDraws(CockpitCar car);

// Draws them in one model pass lit by the nearest light dummy; false (and
// no pass begun) without a cockpit model.
bool DrawCarCockpit(CockpitCar car, const RenderView& view, const WorldPassInputs& inputs);

}  // namespace bm
