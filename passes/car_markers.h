#pragma once
// The marker models over and beside cars in some race modes: a bobbing,
// turning marker icon above every other car in the race
// (DrawCarMarkerIcons), a pair of waypoint markers beside every other car in
// race mode 16 (DrawCarMarkers), and in race mode 20 a pair of contact
// markers beside the target car of every objective that asks for one
// (DrawObjectiveMarkers, from race/marker_targets.h), fading in as the
// player comes within 55 m. A missing model, and a marker target that is no
// car of the race, are not drawn.
//
// Main thread only.

#include <cstdint>

#include "vehicles/car_assets.h"
#include "vehicles/car_body.h"
#include "vehicles/car_core.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

struct MarkerTargets;
struct RenderView;
struct WorldPassInputs;

// What the markers read beside the cars and the race block.
struct CarMarkerFrame {
    int32_t raceMode = 0;
    bool carSwitched = false;  // a car switch happened in this race
    int32_t viewCar = 0;       // the car the current view follows
    int32_t drawnCar = 0;      // the car of the view being drawn (no marker of its own)
    float clock = 0.0f;        // the race clock, or the replay clock during a replay
    int32_t iconModels[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // by grid position 1 ... 8
    int32_t waypointMarker = -1;                               // the race's waypoint marker model
    int32_t contactMarker = -1;                                // the contact marker model
    const MarkerTargets* targets = nullptr;
};

// What the markers read of the race's cars: their flags, laps and whether
// they take part, where they are and how they are turned, their boxes, and
// their bodies with the wheels on the ground.
using MarkerCars = CarPartsList<const CarCore, const CarScriptFields, const CarRaceState, const CarMotion,
                                const CarHandling, const CarAssets, const CarBody>;

void DrawCarMarkerIcons(const MarkerCars& cars, const RenderView& view, const WorldPassInputs& inputs,
                        const CarMarkerFrame& frame);
void DrawCarMarkers(const MarkerCars& cars, const RenderView& view, const WorldPassInputs& inputs,
                    const CarMarkerFrame& frame);
void DrawObjectiveMarkers(const MarkerCars& cars, const RenderView& view, const WorldPassInputs& inputs,
                          const CarMarkerFrame& frame);

// The height of a car's marker icon above its origin at the clock: the car's
// top (at least 20 units) + 30 + 25 sin(4t).
float MarkerIconHeight(float boundsTop, float upY, float clock);

}  // namespace bm
