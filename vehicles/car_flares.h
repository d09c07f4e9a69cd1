#pragma once
// The lamps of the cars as light flares: once per frame, before the views
// are drawn, every car's body model (and its driver model) is walked for
// its light dummies; each lit lamp is handed to the flare list with its
// world position, direction, size and colour. The same walk wears down the
// siren of a car without siren lights or with a hull damaged beyond 70: its
// SirenPhase falls by 0.3 x the frame time until the siren goes off. That
// wear is game state: it runs exactly once per frame, whatever is drawn and
// with or without a render device.
//
// Main thread only.

#include <cstdint>

#include "vehicles/car_parts.h"

namespace bm {

struct CarAssets;
struct CarControl;
struct CarCore;
struct CarDamageState;
struct CarLightState;
struct CarMotion;
struct CarStepState;

// What the lamps read of the cars, and the sirens they wear down.
using FlareCars = CarPartsList<const CarCore, const CarMotion, CarControl, CarAssets, const CarLightState,
                               const CarDamageState, const CarStepState>;

// Where the flares go: the race frame hands in the effects' flare list,
// tests a recorder.
class LightFlareSink {
public:
    // One flare of a car (owner: the car's slot) for priority list 1 to 3.
    virtual void AddFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                          int16_t owner, int32_t list) = 0;

protected:
    ~LightFlareSink() = default;
};

// The frame's inputs of the walk.
struct VehicleFlareFrame {
    float frameTime = 0.0f;
    float clock = 0.0f;        // the race clock, the replay clock while a replay plays
    bool nightLights = false;  // the race's NightLights
    float camera[3] = {};      // the current view's position (lamps that face the camera)
};

// Light kinds of the car dummies.
enum : uint32_t {
    kLampHeadlight = 2,
    kLampTailBrake = 3,
    kLampReversing = 4,
    kLampIndicatorA = 5,
    kLampIndicatorB = 6,
    kLampSteady = 7,
    kLampFlashing = 8,
    kLampBeacon = 9,
};

// Walks every active car with its body in the world: its flares to the
// sink (priority list 3, the car's slot as owner) and the siren wear.
void DrawVehicleLightFlares(FlareCars cars, const VehicleFlareFrame& frame, LightFlareSink& sink);

}  // namespace bm
