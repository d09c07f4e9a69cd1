#pragma once
// A car's handling set-up: the values of the body, wheels, engine and
// gearbox worked out from the car data (Car::ApplyHandling).
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_data.h"
#include "vehicles/car_limits.h"

namespace bm {

struct CarHandling {
    float WheelGrip[kCarWheelSlots] = {};
    float CameraBox[3] = {};  // the model's max x, min z, max z
    float CameraValues[9] = {};
    float HeadPos[3] = {};
    float ArmsPos[3] = {};
    float ArmsPitch = 0.0f;
    float CentreOfGravity[3] = {};
    float MountFront[3] = {};  // x half track, y wheel centre height, z axle position
    float MountRear[3] = {};
    float SpringRate = 0.0f;
    float AntiRoll = 0.0f;
    float SpringRange[2] = {};  // suspension travel minimum and maximum
    float MassCopy = 0.0f;      // kg
    float DamperRate = 0.0f;
    float Grip = 1.0f;  // overall tyre grip
    float RearGripFactor = 0.0f;
    float InertiaPitch = 0.0f;
    float InertiaYaw = 0.0f;
    float InertiaRoll = 0.0f;
    float FrontWeight = 0.0f;
    float TyreRadiusFront = 0.0f;
    float TyreRadiusRear = 0.0f;
    float DiffLock = 0.0f;  // 0 ... 1
    float Torque[32] = {};  // per rpm step
    float RpmStep = 0.0f;
    float GearTotalRatio[kGearRatioCount] = {};  // [0] reverse, [1] neutral, [2] ... forward
    int16_t DriveLayout = 0;                     // 0 rear, 1 front, 2 all
    int16_t GearCount = 0;                       // forward gears
    float SlipFront = 0.0f;
    float SlipRear = 0.0f;
    float Restoring = 0.0f;
    float SlipRedFront = 0.0f;
    float SlipRedRear = 0.0f;
    float MaxRpm = 0.0f;  // where the torque table ends
    float ZeroTorqueRpm = 0.0f;
    float ZeroTorqueRpmBoost = 0.0f;
    float TopSpeed = 0.0f;  // m/s
    float AirDrag = 0.0f;   // c: c / mass is the speed-squared deceleration
    float TorqueMax2 = 0.0f;
    float EngineInertia = 0.0f;
    float EngineDragB = 0.0f;
    float TorqueMax = 0.0f;
    float EngineSoundBase = 0.0f;
    float EngineSoundVolume = 0.0f;
    float BoundingRadius = 25.0f;  // of the model; 25 without one
    float BoxCorners[8][3] = {};
    float Bounds[6] = {};  // min x, y, z, max x, y, z (game units)
    // Read by the road layer: the height of the car's origin above the road
    // when it is put on it, and the grip of the track speeds.
    float RideHeight = 0.0f;
    float TrackSpeedGrip = 1.0f;
};

}  // namespace bm
