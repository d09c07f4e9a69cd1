#pragma once
// The car record: one per car in a fixed array of 16, with the number of
// active cars and the player's car index. Other layers (physics, race control,
// cameras, the road layer, traffic, HUD) read and write the fields they need
// directly; the record is plain data.
//
// Thread rule: the race loading thread fills the cars while the main thread
// waits; afterwards only the main thread touches them.

#include <array>
#include <cstdint>

namespace bm {

inline constexpr int32_t kMaxCars = 16;

// The g of the driving formulas (track speeds, speed advice, steering and
// speed control) until the handling tuning values are built: "#63 Gravity".
inline constexpr float kDefaultGravity = 12.0f;

struct Car {
    // Placement and motion. Positions are game units (physics units x 10).
    float position[3] = {0.0f, 0.0f, 0.0f};
    float previousPosition[3] = {0.0f, 0.0f, 0.0f};  // position of the previous frame
    // Stored row by row; the columns are the car's side (right), up and
    // forward axes: the world position of a local offset r is position + M r.
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};  // [1] is about the up axis
    float speed = 0.0f;                             // m/s, magnitude of the body velocity
    float previousSpeed = 0.0f;                     // the value before the last update
    float topSpeed = 0.0f;                          // m/s
    float speedCap = 0.0f;                          // m/s, 0 = none

    // Body values.
    float mass = 1000.0f;          // kg
    float boundingRadius = 25.0f;  // of the model; 25 when the car has no model
    float boundingBox[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // min x, y, z, max x, y, z (game units)
    float rideHeight = 0.0f;  // height of the car's origin above the road (game units)
    // The apex of the headlight beam in the car's own frame (game units).
    float headlightOrigin[3] = {0.0f, 0.0f, 0.0f};

    // Lights. lightMode: 0 off, 1 dipped beam, 2 full beam. lightFlags: bit 0
    // full beam shown (while the mode is 2 or the flasher is on), bit 1 brake
    // light, bit 2 reversing.
    uint16_t lightMode = 0;
    uint16_t lightFlags = 0;

    // Driving values read by the track speeds and the speed advice.
    float grip = 1.0f;
    float trackSpeedGrip = 1.0f;  // read only by the track speeds
    float resistance = 0.0f;      // c: c / mass is the speed-squared deceleration

    int32_t index = 0;  // in the car array
};

struct CarArray {
    std::array<Car, kMaxCars> cars{};
    int32_t activeCount = 0;
    int32_t playerCarIndex = 0;
};

// The process-wide car array.
CarArray& Cars();

}  // namespace bm
