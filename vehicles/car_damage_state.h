#pragma once
// A car's damage: components with their recent damage, wear, temperatures,
// burst tyres, broken gears, points and the deformation history.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_limits.h"
#include "vehicles/deformation_history.h"

namespace bm {

// The companion record of one damage component (engine, gearbox, chassis,
// hull, brakes): the value at the end of the last damage update, the damage
// added in each of the last five 0.1-s intervals (newest first) with the
// clock towards the next interval, and the severity read by the control,
// the drivetrain and the damage events.
inline constexpr int32_t kDamageBinCount = 5;
struct DamageComponent {
    float Severity = 0.0f;  // clamp((value - 50) x 0.02, 0, 1) squared
    float PrevValue = 0.0f;
    float RecentBins[kDamageBinCount] = {};
    float BinClock = 0.0f;
};

struct CarDamageState {
    uint8_t NoDamage = 0;
    float EngineDamage = 0.0f;  // 0 ... 100
    DamageComponent EngineComponent;
    float HullDamage = 0.0f;  // 0 ... 100; above 70 the siren dies
    DamageComponent HullComponent;
    float BrakeDamage = 0.0f;  // 0 ... 100
    DamageComponent BrakeComponent;
    float TyreWear[4] = {};  // 0 ... 100 per wheel
    float EngineSmoothTime = 0.0f;
    float PullDirection = 0.0f;  // -1 or +1
    float WorstTyreWear = 0.0f;
    float EngineTemp = 0.0f;
    float BrakeTemp = 0.0f;
    float BrakeOverheat = 0.0f;
    uint8_t TyreBurst[kCarWheelSlots] = {};
    int16_t BrokenGearCount = 0;
    uint8_t DamagePointsPending = 0;
    float GearboxDamage = 0.0f;  // 0 ... 100
    DamageComponent GearboxComponent;
    float ChassisDamage = 0.0f;  // 0 ... 100
    DamageComponent ChassisComponent;
    int32_t PointsValue = 0;
    int32_t PointsLeft = 0;
    DeformationHistory Deformation;  // the body's deformation state
    float MaxCrashStrength = 0.0f;
    float EngineBlowTime = -1.0f;  // -1 while the engine has not failed
    float SmokePuffTime = 0.0f;
};

}  // namespace bm
