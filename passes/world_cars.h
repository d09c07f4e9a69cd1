#pragma once
// The race's cars as the world passes read them (WorldPassInputs::Cars):
// where each car is and how it moves, its box, its race state (next
// waypoint, out of the race, wrecked or landed) and the tracks its wheels
// are laying. The race frame makes it from the car array; the grass, the
// skid marks, the driving line, the scene markers and the environment cube
// read the followed car or every car through it, and only those parts.
//
// Thread rule: main thread only, as the cars.

#include "vehicles/car_core.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_wheel_effects.h"

namespace bm {

struct WorldPassCars : CarPartsList<const CarCore, const CarMotion, const CarHandling, const CarRaceState,
                                    const CarWheelEffects> {
    using CarPartsList::CarPartsList;
};

}  // namespace bm
