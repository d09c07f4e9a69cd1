#pragma once
// The cars' light and shade states, updated once per frame after the
// simulation step and before anything is drawn: the fade into the
// scenario's static shadow and the paint's dirt fade (UpdateCarShadeFactors),
// the brake-light glow (UpdateBrakeLights) and which lamps are lit
// (UpdateCarLightFlags, with the indicators and headlight flashes of held-up
// computer cars). The replay frame runs the first two but not the third:
// during playback the light flags come from the recording.
//
// Main thread only.

#include <cstdint>

#include "vehicles/car_parts.h"

namespace bm {

struct CarAssets;
struct CarControl;
struct CarCore;
struct CarDrivetrain;
struct CarHandling;
struct CarLightState;
struct CarMotion;
struct CarPlacement;

// The parts of the cars each step reads and changes.
using ShadedCars = CarPartsList<const CarCore, const CarMotion, const CarHandling, const CarAssets,
                                CarLightState, CarPlacement>;
using BrakeLightCars = CarPartsList<const CarCore, const CarControl, CarLightState>;
using LightFlagCars = CarPartsList<const CarCore, CarControl, const CarDrivetrain, CarLightState>;

// Bits of Car::LightFlags beyond those of vehicles/car.h: the indicators.
inline constexpr uint16_t kCarIndicatorALit = 1u << 3;  // lamps of light kind 5
inline constexpr uint16_t kCarIndicatorBLit = 1u << 4;  // lamps of light kind 6
inline constexpr uint16_t kCarLightStateBits = 0x3Fu;   // the bits rebuilt every frame

// For every active car of the race: whether its centre lies in the static
// shadow (InStaticShadow) and ShadeFactor moved towards it (0.6 s standing,
// 0.2 s at 4.4 m/s or more); a pending dirt request moves the body model's
// dirt level by frameTime per second until it reaches 0 or 1, and that of a
// towed trailer's model at 0.22 of the pace (either reaching its bound ends
// the request).
void UpdateCarShadeFactors(ShadedCars cars, float frameTime);

// For every active car: BrakeLight rises by 10 x frameTime while the brake
// is at 0.2 or more or the car is out of the race, else falls by 5 x
// frameTime (0 ... 1).
void UpdateBrakeLights(BrakeLightCars cars, float frameTime);

// For every car of the race: a computer car's indicator and headlight
// flashes while it is held up (the flashes draw the program's SimpleRandom),
// the indicator time, and LightFlags bits 0 to 5 rebuilt.
void UpdateCarLightFlags(LightFlagCars cars, float frameTime);

}  // namespace bm
