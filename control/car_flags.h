#pragma once
// The car states race control reads from a car's flags, and the number of
// cars in the race, shared by the files of race control.

#include <cstdint>

#include "vehicles/car_core.h"

namespace bm {
struct Car;
struct CarArray;
}  // namespace bm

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
bool PairedDrone(const Car& car);
// NumCars within 0 ... kMaxCars.
int32_t CarCount(const CarArray& cars);

}  // namespace bm::race_cars
