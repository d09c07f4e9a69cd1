/*
 * Moves the flame levels of each active car toward their targets once per frame.
 * UpdateCarExhaustFlames first sets the targets from the nitro and shift state, then MoveFlicker
 * and MoveFlash step the levels, and last the first exhaust's levels are packed into LightFlags.
 * That order lets the flags carry this frame's levels. SetExhaustLevelsFromLightFlags is the way
 * back, from the flags to the exhaust points.
 */
#include "vehicles/exhaust_flames.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_light_state.h"

namespace bm {

namespace {

constexpr float kFlickerFall = 4.0f;  // per second
constexpr float kFlickerRise = 2.0f;
constexpr float kFlashRise = 8.0f;
constexpr float kFlashFall = 16.0f;
constexpr float kTargetStep = 0.0004901961f;  // one of 255 steps of an eighth

// Bits 8 to 15 of the generator state after one step.
float FlickerDraw() {
    // The masked byte is 0 to 255, so the result lies between 0 and 0.125.
    return static_cast<float>((SimpleRandomStep() >> 8) & 0xFFu) * kTargetStep;
}

// A burning flame swings between two bands: a rise ends with a new target of 0.75 to 0.875, a fall
// with one of 0.875 to 1.
void MoveFlicker(ExhaustPoint& e, float dt) {
    if (e.Flicker == e.FlickerTarget) return;
    if (e.FlickerTarget <= e.Flicker) {
        e.Flicker -= kFlickerFall * dt;
        if (e.Flicker <= e.FlickerTarget) {
            e.Flicker = e.FlickerTarget;
            // A target of 0 means the nitro is off; drawing a new one here would light the flame
            // again.
            if (e.FlickerTarget > 0.0f) e.FlickerTarget = 0.875f + FlickerDraw();
        }
    } else {
        e.Flicker += kFlickerRise * dt;
        if (e.Flicker >= e.FlickerTarget) {
            e.Flicker = e.FlickerTarget;
            e.FlickerTarget = 0.75f + FlickerDraw();
        }
    }
}

// Up to the target, which then becomes 0; down to 0.
void MoveFlash(ExhaustPoint& e, float dt) {
    if (!(e.Flash + e.FlashTarget > 0.0f)) return;
    if (e.FlashTarget <= e.Flash) {
        e.Flash = std::max(e.Flash - kFlashFall * dt, 0.0f);
    } else {
        e.Flash += kFlashRise * dt;
        if (e.Flash >= e.FlashTarget) {
            e.Flash = e.FlashTarget;
            // Clearing the target makes the next call take the falling branch. A full flash thus
            // grows for 1/8 second and dies in 1/16.
            e.FlashTarget = 0.0f;
        }
    }
}

}  // namespace

void UpdateCarExhaustFlames(FlameCar car, float dt) {
    const CarHandling& handling = car;
    CarAssets& assets = car;
    const CarControl& control = car;
    const CarDrivetrain& drivetrain = car;
    CarLightState& lights = car;
    for (int32_t k = 0; k < std::clamp(assets.ExhaustCount, 0, 4); ++k) {
        ExhaustPoint& e = assets.Exhaust[k];
        if (control.NitroActive == 0) {
            e.FlickerTarget = 0.0f;
        } else if (e.FlickerTarget == 0.0f) {
            // Zero marks a flame that was out. A target already drawn by MoveFlicker is left
            // alone, or the flicker would be pinned at 1.
            e.FlickerTarget = 1.0f;
        }
        if (control.ShiftTimer <= 0.0f) {
            e.Armed = 0;
        } else if (e.Armed == 0) {
            // A car without a maximum rpm never flashes; a flash above the
            // maximum rpm is a full one.
            if (handling.MaxRpm > 0.0f && drivetrain.EngineRpm >= 0.5f * handling.MaxRpm)
                e.FlashTarget = std::min(drivetrain.EngineRpm / handling.MaxRpm, 1.0f);
            // Set even when the rpm was too low for a flash, so each shift is judged once, on its
            // first frame. ShiftTimer running out clears it for the next shift.
            e.Armed = 1;
        }
        MoveFlicker(e, dt);
        MoveFlash(e, dt);
        e.PuffTimer = std::max(e.PuffTimer - dt, 0.0f);
    }
    uint16_t flags = static_cast<uint16_t>(lights.LightFlags & ~kExhaustLevelBits);
    if (assets.ExhaustCount > 0) {
        flags |= static_cast<uint16_t>(PackFlameLevel(assets.Exhaust[0].Flicker) << kExhaustFlickerShift);
        flags |= static_cast<uint16_t>(PackFlameLevel(assets.Exhaust[0].Flash) << kExhaustFlashShift);
    }
    lights.LightFlags = flags;
    MoveFlash(assets.GunFlash, dt);
}

uint16_t PackFlameLevel(float level) {
    // Half a step is added before the floor: 0.5 gives 15.5 + 0.5 = 16, and 1.0 gives 31.
    const float steps = std::floor(level * 31.0f + 0.5f);
    // Written as a negated test so that a NaN also ends as 0 instead of reaching the integer cast.
    if (!(steps > 0.0f)) return 0;
    return static_cast<uint16_t>(std::min(steps, 31.0f));
}

void UpdateExhaustFlames(FlameCars cars, float frameTime) {
    for (int32_t i = 0; i < kMaxCars; ++i) {
        const CarCore& core = cars[i];
        if (core.Active != 0) UpdateCarExhaustFlames(cars[i], frameTime);
    }
}

void SetExhaustLevelsFromLightFlags(CarParts<CarAssets, const CarLightState> car) {
    CarAssets& assets = car;
    const CarLightState& lights = car;
    const float flicker = static_cast<float>((lights.LightFlags >> kExhaustFlickerShift) & 31u) / 31.0f;
    const float flash = static_cast<float>((lights.LightFlags >> kExhaustFlashShift) & 31u) / 31.0f;
    for (int32_t k = 0; k < std::clamp(assets.ExhaustCount, 0, 4); ++k) {
        assets.Exhaust[k].Flicker = flicker;
        assets.Exhaust[k].Flash = flash;
    }
}

void StartMuzzleFire(ExhaustPoint& gunFlash) {
    gunFlash.Flash = 0.0f;
    gunFlash.FlashTarget = 1.0f;
}

}  // namespace bm
