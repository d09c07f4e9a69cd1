#pragma once
// The car states race control reads from a car's flags, and the number of
// cars in the race, shared by the files of race control.

#include <algorithm>
#include <cstdint>

#include "vehicles/car_assets.h"
#include "vehicles/car_core.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"

namespace bm::race_cars {

inline bool Held(const CarCore& car) {
    return (car.Flags & kCarHeldAtStart) != 0;
}
inline bool OutOfRace(const CarCore& car) {
    return (car.Flags & kCarOutOfRace) != 0;
}
inline bool Computer(const CarCore& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}
// A drone the race set-up paired with a carrier (the player's car).
inline bool PairedDrone(CarParts<const CarAssets, const CarStepState> car) {
    const CarAssets& assets = car;
    const CarStepState& step = car;
    return assets.IsDrone != 0 && step.CarrierIndex >= 0;
}
// NumCars within 0 ... kMaxCars, of the car array or a list of its parts.
template <class Cars>
int32_t CarCount(const Cars& cars) {
    return std::clamp(cars.NumCars, 0, kMaxCars);
}

}  // namespace bm::race_cars
