#pragma once
// The flame levels of the cars' exhausts and gun mounts, once per frame
// after the brake lights (the race frame and the replay frame): the nitro
// flame flickers between random levels while the nitro burns, a gear change
// at half the maximum rpm or more fires one backfire flash, and every shot of
// the gun (control/player_gun.h) fires the muzzle fire of GunFlash. The
// first exhaust's two levels travel in the replay in LightFlags bits 6 to 15.
// The drawing is passes/exhaust_flame_pass.h's.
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
struct ExhaustPoint;

// LightFlags: the flash level in bits 6 to 10, the flicker level in bits 11
// to 15, each in 31 steps.
inline constexpr int kExhaustFlashShift = 6;
inline constexpr int kExhaustFlickerShift = 11;
inline constexpr uint16_t kExhaustLevelBits = 0xFFC0u;

// For every active car: the flicker and flash levels of each exhaust point
// (drawing the program's SimpleRandom for new flicker targets), the puff
// timers, LightFlags bits 6 to 15, and the muzzle fire of its gun mount.
using FlameCars = CarPartsList<const CarCore, const CarHandling, CarAssets, const CarControl,
                               const CarDrivetrain, CarLightState>;
void UpdateExhaustFlames(FlameCars cars, float frameTime);
// The same for one car, active or not: its exhaust points and light flags
// change, its handling, controls and drivetrain are read.
using FlameCar = CarParts<const CarHandling, CarAssets, const CarControl, const CarDrivetrain, CarLightState>;
void UpdateCarExhaustFlames(FlameCar car, float frameTime);

// A level 0 ... 1 in 31 steps, rounded to the nearest.
uint16_t PackFlameLevel(float level);

// Playback: every exhaust point of the car takes the levels packed in its
// LightFlags.
void SetExhaustLevelsFromLightFlags(CarParts<CarAssets, const CarLightState> car);

// A shot: the muzzle fire starts again from size 0 and grows to full size.
void StartMuzzleFire(ExhaustPoint& gunFlash);

}  // namespace bm
