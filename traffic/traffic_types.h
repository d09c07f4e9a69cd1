#pragma once
// The vehicle type of a traffic car: the parameter file of a vehicle kind
// ("Traffic\<kind>\_<kind>.trf") and what the traffic loading adds to it
// (models, collision shapes, wheels, samples, the street list's values).
//
// The type file is a text table: its first line is "!" and the kind's name
// (compared without regard to case), then sections of a keyword line
// ("#REIF", "#NMKU", "#GETR", "#GRIP", "#LITS", "#SOUN", "#VCAM", "#KLAS",
// "#TOPS", "#BLINK", "#TRAILER": the whole line after "#" is the keyword)
// and the one data line that follows it. Double quotes are removed from the
// text before it is read. Any other line where a keyword line belongs, or a
// data line that lacks a required number, fails the whole file.
//
// Lengths of the file are game units (ten to the metre), speeds km/h, the
// torque curve Nm at 0, 1000, ... 15000 rpm.
//
// Thread rule: read on the race loading thread while the main thread does
// not touch the traffic.

#include <cstdint>
#include <string_view>

#include "physics/collision_shape.h"

namespace bm {

class TextTableReader;

inline constexpr int32_t kTrafficMaxWheels = 8;
inline constexpr int32_t kTrafficTorquePoints = 16;
inline constexpr int32_t kTrafficMaxGears = 6;
inline constexpr int32_t kTrafficNameSize = 64;
// The vehicles' gravity value of the springs, wheel loads and brakes.
inline constexpr float kTrafficVehicleGravity = 12.0f;
// Engine speed in rad/s per rpm, and back.
inline constexpr float kTrafficRpmToRadians = 0.10471204f;
inline constexpr float kTrafficRadiansToRpm = 9.55f;
// The largest steering angle, radians.
inline constexpr float kTrafficSteerLimit = 0.6f;
// The engine sound name of a type file without one: names no sample.
inline constexpr char kTrafficNoEngineSound[] = "nixlalla";

// The random draws of the traffic loading (the top speed factor, the
// trailer choice, the lorry colour): a generator of the loading's own with
// the steps of SimpleRandom (state x 52137, 24-bit results), so that the
// loading thread never draws from the program-wide state the main thread
// draws from, and the same race load always draws the same values.
struct TrafficLoadRandom {
    uint32_t State = 7;
    // The next 24-bit value.
    uint32_t Next();
};

struct TrafficVehicleType {
    int32_t MainModel = -1;
    int32_t ModelMedium = -1;
    int32_t ModelLow = -1;
    int32_t FrontWheelModel = -1;
    int32_t RearWheelModel = -1;
    int32_t TrailerType = -1;
    float HitchPosition[3] = {};  // metres, vehicle frame
    int32_t EngineSample = -1;
    int32_t HornSample = -1;
    int32_t SirenSample = -1;
    int16_t sirenSetting = -1;  // 0 or more: the kind has a siren
    char TypeName[kTrafficNameSize] = {};
    char EngineSoundName[kTrafficNameSize] = {};
    char hornSound[kTrafficNameSize] = {};
    char sirenSound[kTrafficNameSize] = {};
    char TrailerName[kTrafficNameSize] = {};
    float FrontTrack = 0.0f;  // half track widths, game units
    float RearTrack = 0.0f;
    float FrontY = 0.0f;
    float RearY = 0.0f;
    float FrontAxleZ = 0.0f;  // game units
    float RearAxleZ = 0.0f;
    int32_t WheelCount = 0;
    float WheelPositions[kTrafficMaxWheels][3] = {};  // metres, vehicle frame
    float BoundsMin[3] = {};                          // game units
    float BoundsMax[3] = {};
    float MassBalance = 0.0f;
    float WheelRadius = 0.0f;  // game units
    float SuspensionLow = 0.0f;
    float SuspensionHigh = 0.0f;
    float Damping = 0.0f;
    float Spring = 0.0f;
    float TorqueCurve[kTrafficTorquePoints] = {};  // gross torque (the friction added back)
    float EngineFriction = 0.0f;                   // Nm per rad/s
    float EngineInertia = 0.0f;
    float MaxTorque = 0.0f;
    int32_t GearCount = 0;
    float FinalDrive = 0.0f;
    float GearRatios[kTrafficMaxGears + 2] = {};  // gear g (0 neutral) at g + 1
    float GripFactor = 0.0f;
    float Mass = 0.0f;  // kg
    float Drag = 0.0f;
    float YawInertia = 0.0f;
    float SoundRpm = 0.0f;
    float CameraValues[2] = {};
    float TopSpeed = 0.0f;  // m/s
    // The collision shapes, kept by the main model's slot (freed with it).
    CollisionShape* CollisionShapes = nullptr;
    uint8_t Slow = 0;
    float speedFactor = 0.0f;
    float value2 = 0.0f;
    uint8_t value3 = 0;
    float FrontLampPosition[3] = {};  // game units
    float RearLampPosition[3] = {};
    float BlinkRate = 0.0f;
    uint8_t RampTrailer = 0;
    int16_t classA = 0;
    int16_t classB = 0;

    // The ratio of gear g (0 neutral, 1 ... GearCount).
    [[nodiscard]] float Ratio(int32_t gear) const;
};

// Reads "Traffic\<name>\_<name>.trf" into the type: the record is cleared
// first (a section the file leaves out reads as zeros), then filled from the
// file; the top speed factor and the trailer choice draw from `random`.
// False, with a log line naming the file, when the file is missing or
// damaged.
[[nodiscard]] bool ReadTrafficTypeFile(const char* name, TrafficVehicleType& type, TrafficLoadRandom& random);

// The same on a loaded table (the fuzz target's entry); `file` names it in
// the log lines.
[[nodiscard]] bool ParseTrafficTypeFile(TextTableReader& table, const char* name, std::string_view file,
                                        TrafficVehicleType& type, TrafficLoadRandom& random);

}  // namespace bm
