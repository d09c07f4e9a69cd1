#pragma once
// A car's engine, clutch, gearbox and nitro state (Car::UpdateDrivetrain).
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

namespace bm {

struct CarHandling;

struct CarDrivetrain {
    float EngineStutterTime = 0.0f;  // while positive the throttle is at most 0.25
    int16_t Gear = 1;                // -1 reverse, 0 neutral, 1 ... forward
    float EngineRpm = 1000.0f;
    float PrevRpm = 0.0f;
    float RpmRate = 0.0f;
    float EngineRpmBeforeClutch = 0.0f;
    float PrevTransRpm = 0.0f;
    float PrevDt = 0.0f;
    float FrontSlipEff = 0.0f;
    float RearSlipEff = 0.0f;
    float Clutch = 0.0f;
    float EngineTorqueNow = 0.0f;
    float ClutchTorque = 0.0f;
    float DriveTorque = 0.0f;
    float ThrottleEff = 0.0f;
    float ShiftCooldown = 0.0f;
    float SpeedLimit = 0.0f;  // the throttle fades out around this speed
    float LimiterRpm = 0.0f;
    float RearSlideFactor = 0.0f;
    uint8_t NitroInfinite = 0;
    float NitroAmount = 0.0f;
};

// The gear ratio of a gear (-1 reverse, 0 neutral, 1 ... forward): its
// entry of GearTotalRatio, 0 for a gear the gearbox does not have.
float GearRatioOf(const CarHandling& handling, int32_t gear);
// The engine torque at an engine speed (rpm) and throttle (0 ... 1), with
// the nitro's boost while it burns.
float EngineTorqueOf(const CarHandling& handling, bool nitro, float rpm, float throttle);

}  // namespace bm
