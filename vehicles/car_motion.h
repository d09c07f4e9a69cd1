#pragma once
// A car's motion after each physics step: pose, velocities, accelerations,
// the wheels' ground contacts, slips and spin, and the position history.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_limits.h"

namespace bm {

// Where a wheel touches the level: the contact, the material found under it
// and the surface's values for the wheel effects and grip.
struct GroundContact {
    int32_t ContactId = -1;  // the wheel's ground id: range << 16 | triangle within the range
    int32_t Mesh = -1;       // the triangle range (material run) of the contact
    int32_t Triangle = -1;   // the triangle within it
    float U = 0.0f;          // barycentric coordinates of the contact in the triangle
    float V = 0.0f;
    uint32_t Colour = 0x808080;  // 0xRRGGBB
    uint32_t ShadedColour = 0x808080;
    int32_t SurfaceId = -1;
    uint16_t BlendMode = 0;
    uint16_t SurfaceClass = 0;
    float SurfaceFactor = 0.0f;  // the surface's factor x 0.01
    uint8_t Valid = 0;
};

// The car's last positions with their replay-clock times: at most 50, the
// last two samples at least 0.2 s apart (a closer one replaces the last).
inline constexpr int32_t kPositionHistorySize = 50;
struct PositionHistory {
    struct Sample {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float time = 0.0f;
    };
    Sample Samples[kPositionHistorySize];
    int32_t Count = 0;

    // Records the position at the replay clock's time.
    void Record(const float position[3], float time);
};

struct CarMotion {
    bm::PositionHistory PositionHistory;
    bm::GroundContact GroundContact[kCarWheelSlots];
    int32_t WheelsOnGround = 0;
    uint8_t TyreState[kCarWheelSlots] = {};  // 0 rolling, 1 spinning or airborne, 2 sliding locked
    float SlipLong[kCarWheelSlots] = {};
    float SlipLat[kCarWheelSlots] = {};
    float WheelGroundVel[kCarWheelSlots][3] = {};
    float Pos[3] = {};  // body position x 10
    float PrevPos[3] = {};
    float PrevRot[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Row by row; its columns are the car's right, up and forward axes: a
    // car-space point p lies at Pos + Rot p.
    float Rot[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float Vel[3] = {};     // m/s
    float AngVel[3] = {};  // car frame; [1] about the up axis
    float PrevAngVel[3] = {};
    float AccelWorld[3] = {};
    float AccelLocal[3] = {};
    float SuspensionTravel[kCarWheelSlots] = {};
    float SuspLength[kCarWheelSlots] = {};
    float KiGripFactor = 1.0f;
    float WheelLoad[kCarWheelSlots] = {};
    float SkidAmount[kCarWheelSlots] = {};
    float GripCopy = 0.0f;
    float SlipLongN[kCarWheelSlots] = {};
    float SlipLatN[kCarWheelSlots] = {};
    float AccelLat = 0.0f;
    float AccelLong = 0.0f;
    float WheelAngle[kCarWheelSlots] = {};  // roll angles, radians
    float WheelSpin[kCarWheelSlots] = {};   // rad/s
    float Speed = 0.0f;                     // m/s
    int32_t SpeedDisplay = 0;               // km/h or mph
    float PrevSpeed = 0.0f;
    float SteerFeedback = 0.0f;
    float WheelContact[kCarWheelSlots][3] = {};  // world position of the contact point
    float WheelContactPrev[kCarWheelSlots][3] = {};
    float ImpactShake = 0.0f;
    float Odometer = 0.0f;  // game units driven
};

}  // namespace bm
