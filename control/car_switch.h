#pragma once
// The "Contact" mode's car switch: when the switch countdown of the
// simulation step runs out, the player moves into the next car.

#include <cstdint>

#include "race/race_info.h"
#include "race/race_state.h"
#include "vehicles/car_core.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

// The parts of the cars the switch changes: the flags, the damage the left
// car keeps and the scoring hold of the taken one.
using SwitchCars = CarPartsList<CarCore, CarScriptFields, CarRaceState>;

// The player leaves the current car to its computer driver (SwitchDamage
// keeps its Damage) and takes the next car (after the last: car 0), with the
// controller entry, PlayerCar (the array's, playerCar, and the race block's),
// ViewCar (the array's, viewCar) and the car followed by race view 0; the new
// car drives itself no more and loses its ScoringHold. The camera cuts (CameraCutFlag, view 0's cut flag)
// and CarSwitched is set. Nothing happens while PlayerCar is not a car of the
// race.
void SwitchPlayerCar(SwitchCars cars, int32_t& playerCar, int32_t& viewCar, RaceInfoBlock& race,
                     RaceState& state);

}  // namespace bm
