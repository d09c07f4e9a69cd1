/*
 * Tests whether a car is a drone with a carrier index, and clamps the car count to 0 ... kMaxCars.
 */
#include "control/car_flags.h"

#include <algorithm>

#include "vehicles/car.h"

namespace bm::race_cars {

bool PairedDrone(const Car& car) {
    return car.IsDrone != 0 && car.CarrierIndex >= 0;
}

int32_t CarCount(const CarArray& cars) {
    return std::clamp(cars.NumCars, 0, kMaxCars);
}

}  // namespace bm::race_cars
