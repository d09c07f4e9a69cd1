#pragma once
// What the mission objectives keep on a car: bombs, hits, the Stop
// objective, the triggers the car is in and the navigation waypoint.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "race/race_interfaces.h"

namespace bm {

inline constexpr int32_t kCarTriggerSlots = 8;
struct CarObjectiveState {
    int32_t BombCount = 0;            // bombs dropped on the car (Bombs)
    int32_t HitsTaken = 0;            // shots that hit the car (Shoot)
    int32_t StopObjectiveActive = 0;  // a Stop objective runs on the car (read by its driver)
    int32_t StopperCar = -1;          // the car that is to stop it
    float ShockTime = 0.0f;
    uint8_t BeingStopped = 0;
    // The triggers whose box the car is inside or has just left, with the
    // event of the last test, and their count.
    CarTriggerEntry InsideTriggers[kCarTriggerSlots] = {};
    int32_t InsideTriggerCount = 0;
    int32_t NaviWaypoint = 0;  // the waypoint the navigation leads to (free-order races)
};

}  // namespace bm
