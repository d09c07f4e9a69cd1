#pragma once
// A car's control values: steering, pedals, gear change, nitro, lights,
// horn, siren and the player's buttons (the player's control or the
// computer driver writes them).
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_data.h"

namespace bm {

struct CarControl {
    float Horn = 0.0f;
    uint8_t HeadlightHeld = 0;
    int16_t Indicator = 0;
    int32_t SirenState = 0;  // 0 ... 2
    uint8_t SirenOn = 0;
    float SetBackTimer = 0.0f;
    uint8_t SetBackDone = 0;
    int16_t LightMode = 0;  // headlights: 0 off, 1 low, 2 high
    float LightTimer = 0.0f;
    uint8_t LookBack = 0;
    uint8_t LookBackBlocked = 0;
    float SteerTarget = 0.0f;  // -1 ... 1
    float SteerActual = 0.0f;
    float WheelSteer[4] = {};  // front left, front right, third axle left, right
    float SteerRaw = 0.0f;
    float SlipAngle = 0.0f;
    uint8_t BrokenGear[kGearRatioCount] = {};  // per gear, indexed like GearTotalRatio
    float Throttle = 0.0f;                     // 0 ... 1
    float Brake = 0.0f;                        // 0 ... 1
    float ShiftTimer = 0.0f;
    float Handbrake = 0.0f;
    int16_t ReverseState = 0;  // 1 reversing, -1 armed, 0 driving
    int16_t BrakeHold = 0;
    float StopTimer = 0.0f;
    float BrakeRamp = 0.0f;
    uint8_t BrakeDown = 0;
    uint8_t BrakeHeld = 0;
    float NitroTime = 0.0f;
    uint8_t NitroActive = 0;
    uint16_t NitroCount = 0;
    uint8_t ActionButton = 0;
    uint8_t FireButton = 0;
};

}  // namespace bm
