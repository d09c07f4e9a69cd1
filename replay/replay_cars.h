#pragma once
// The race's cars as the replay records and plays them back: the recorder
// samples each car's pose, wheels, controls, engine, lights, siren and body
// parts and trims its dent history; the playback writes them back, steers
// the wheels, and the director reads where the followed car is, its size
// and its trailer. The race hands the list of its car array (which never
// moves); tests hand their own.
//
// Thread rule: main thread only, as the cars.

#include "vehicles/car_assets.h"
#include "vehicles/car_body.h"
#include "vehicles/car_camera_state.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_damage_state.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_light_state.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"

namespace bm {

// One car's parts, and the list of every car's.
using ReplayCar = CarParts<CarCore, CarAssets, CarHandling, CarControl, CarMotion, CarDrivetrain,
                           CarLightState, CarDamageState, CarRaceState, CarCameraState, CarBody>;
using ReplayCars = CarPartsList<CarCore, CarAssets, CarHandling, CarControl, CarMotion, CarDrivetrain,
                                CarLightState, CarDamageState, CarRaceState, CarCameraState, CarBody>;

}  // namespace bm
