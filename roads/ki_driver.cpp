/*
 * Overwrites the car's three driving inputs without reading any state.
 */
#include "roads/ki_driver.h"

#include "vehicles/car.h"

namespace bm {

void UpdateKiDriver(Car& car) {
    car.Throttle = 0.0f;
    car.Brake = 1.0f;
    car.SteerTarget = 0.0f;
}

}  // namespace bm
