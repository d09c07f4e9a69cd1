#pragma once
// The direction arrow: when another car comes up from behind the camera, a
// small arrow low in front of the camera points towards the nearest one
// within 500 units of the followed car, coloured from green (far) through
// yellow to red (close), with its own programs and a projection of its own
// (1.8 over the view's window extents, a near plane at about 0.9).
//
// Main thread only.

#include <cstdint>

#include "vehicles/car_parts.h"

namespace bm {

struct CarAssets;
struct CarCore;
struct CarMotion;
struct CarRaceState;
struct CarStepState;

// What the arrow reads of a car: its own record, assets, motion and race
// state.
using ArrowCar =
    CarParts<const CarCore, const CarAssets, const CarMotion, const CarStepState, const CarRaceState>;
using ArrowCars =
    CarPartsList<const CarCore, const CarAssets, const CarMotion, const CarStepState, const CarRaceState>;
struct RenderView;

// The arrow chosen for a view.
struct DirectionArrow {
    bool shown = false;
    int32_t car = -1;
    float distance = 0.0f;    // game units
    float alpha = 0.0f;       // before the view's overlay opacity
    float size = 0.0f;        // the model's scale
    float direction[2] = {};  // x and z of the unit direction in camera axes
    float red = 0.0f;
    float green = 0.0f;
};

// The candidate nearer than 500 units behind the camera (its horizontal
// direction in camera axes below -0.2 in z): every active car but the
// followed one, no drone still on its carrier, no computer car in the roles
// 4 and 7, and in race mode 8 none when both its and the player's grid
// positions are above 1.
DirectionArrow ChooseDirectionArrow(ArrowCars cars, const RenderView& view, int32_t followedCar,
                                    int32_t raceMode);

// The arrow's world matrix (row vectors, camera space) and the product with
// its projection, transposed as "WorldViewProjMtx" takes it (4 rows).
void DirectionArrowMatrix(const DirectionArrow& arrow, const RenderView& view, float out[16]);

// Draws the chosen arrow in the view with the arrow model (-1: nothing) and
// the overlay opacity.
void DrawDirectionArrow(ArrowCars cars, const RenderView& view, int32_t followedCar, int32_t raceMode,
                        int32_t arrowModel, float overlayOpacity);

}  // namespace bm
