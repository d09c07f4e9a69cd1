#pragma once
// The computer driver of a car as the simulation step calls it, once per
// step after the car's view controls. Until the computer drivers are built a
// computer-driven car stands: no throttle, full brake.
//
// Thread rule: main thread (the simulation step).

namespace bm {

struct Car;

// Sets the car's Throttle and Brake (and, once built, its steering).
void UpdateKiDriver(Car& car);

}  // namespace bm
