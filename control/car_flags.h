#pragma once
// The car states race control reads from a car's flags, and the number of
// cars in the race, shared by the files of race control.

#include <algorithm>
#include <cstdint>

#include "vehicles/car.h"

namespace bm::race_cars {

inline bool Held(const Car& car) {
    return (car.Flags & kCarHeldAtStart) != 0;
}
inline bool OutOfRace(const Car& car) {
    return (car.Flags & kCarOutOfRace) != 0;
}
inline bool Computer(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}
// A drone the race set-up paired with a carrier (the player's car).
inline bool PairedDrone(const Car& car) {
    return car.IsDrone != 0 && car.CarrierIndex >= 0;
}
inline int32_t CarCount(const CarArray& cars) {
    return std::clamp(cars.NumCars, 0, kMaxCars);
}

}  // namespace bm::race_cars
