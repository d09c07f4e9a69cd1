#pragma once
// The "Contact" mode's car switch: when the switch countdown of the
// simulation step runs out, the player moves into the next car.

#include "race/race_info.h"
#include "race/race_state.h"

namespace bm {

struct CarArray;

// The player leaves the current car to its computer driver (SwitchDamage
// keeps its Damage) and takes the next car (after the last: car 0), with the
// controller entry, PlayerCar (the array's and the race block's), ViewCar and
// the car followed by race view 0; the new car drives itself no more and
// loses its ScoringHold. The camera cuts (CameraCutFlag, view 0's cut flag)
// and CarSwitched is set. Nothing happens while PlayerCar is not a car of the
// race.
void SwitchPlayerCar(CarArray& cars, RaceInfoBlock& race, RaceState& state);

}  // namespace bm
