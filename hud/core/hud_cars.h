#pragma once
// The race's cars as the HUD's elements read them: the countdown its car's
// start delay and drone, the cluster the speed, engine, gears and nitro and
// the script's speed marker, the info box the laps, times, damage and hits,
// the minimap, the waypoint arrow and the map view's info overlay where
// each car is, who drives it, its body model, mass and trailer. The game's
// element maker hands the list to each element and source it makes; the
// list refers to the car array, which never moves.
//
// Thread rule: main thread only, as the cars.

#include "vehicles/car_assets.h"
#include "vehicles/car_body.h"
#include "vehicles/car_contact_state.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_objective_state.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

struct HudCars
    : CarPartsList<const CarCore, const CarScriptFields, const CarAssets, const CarHandling, const CarControl,
                   const CarMotion, const CarDrivetrain, const CarRaceState, const CarStepState,
                   const CarStatistics, const CarObjectiveState, const CarContactState, const CarBody> {
    using CarPartsList::CarPartsList;
};

}  // namespace bm
