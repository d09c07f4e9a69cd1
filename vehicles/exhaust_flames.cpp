#include "vehicles/exhaust_flames.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "vehicles/car.h"

namespace bm {

namespace {

constexpr float kFlickerFall = 4.0f;  // per second
constexpr float kFlickerRise = 2.0f;
constexpr float kFlashRise = 8.0f;
constexpr float kFlashFall = 16.0f;
constexpr float kTargetStep = 0.0004901961f;  // one of 255 steps of an eighth

// Bits 8 to 15 of the generator state after one step.
float FlickerDraw() {
    return static_cast<float>((SimpleRandomStep() >> 8) & 0xFFu) * kTargetStep;
}

void MoveFlicker(ExhaustPoint& e, float dt) {
    if (e.Flicker == e.FlickerTarget) return;
    if (e.FlickerTarget <= e.Flicker) {
        e.Flicker -= kFlickerFall * dt;
        if (e.Flicker <= e.FlickerTarget) {
            e.Flicker = e.FlickerTarget;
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
            e.FlashTarget = 0.0f;
        }
    }
}

}  // namespace

void UpdateCarExhaustFlames(Car& car, float dt) {
    for (int32_t k = 0; k < std::clamp(car.ExhaustCount, 0, 4); ++k) {
        ExhaustPoint& e = car.Exhaust[k];
        if (car.NitroActive == 0) {
            e.FlickerTarget = 0.0f;
        } else if (e.FlickerTarget == 0.0f) {
            e.FlickerTarget = 1.0f;
        }
        if (car.ShiftTimer <= 0.0f) {
            e.Armed = 0;
        } else if (e.Armed == 0) {
            // A car without a maximum rpm never flashes; a flash above the
            // maximum rpm is a full one.
            if (car.MaxRpm > 0.0f && car.EngineRpm >= 0.5f * car.MaxRpm)
                e.FlashTarget = std::min(car.EngineRpm / car.MaxRpm, 1.0f);
            e.Armed = 1;
        }
        MoveFlicker(e, dt);
        MoveFlash(e, dt);
        e.PuffTimer = std::max(e.PuffTimer - dt, 0.0f);
    }
    uint16_t flags = static_cast<uint16_t>(car.LightFlags & ~kExhaustLevelBits);
    if (car.ExhaustCount > 0) {
        flags |= static_cast<uint16_t>(PackFlameLevel(car.Exhaust[0].Flicker) << kExhaustFlickerShift);
        flags |= static_cast<uint16_t>(PackFlameLevel(car.Exhaust[0].Flash) << kExhaustFlashShift);
    }
    car.LightFlags = flags;
    MoveFlash(car.GunFlash, dt);
}

uint16_t PackFlameLevel(float level) {
    const float steps = std::floor(level * 31.0f + 0.5f);
    if (!(steps > 0.0f)) return 0;
    return static_cast<uint16_t>(std::min(steps, 31.0f));
}

void UpdateExhaustFlames(CarArray& cars, float frameTime) {
    for (Car& car : cars.Cars) {
        if (car.Active != 0) UpdateCarExhaustFlames(car, frameTime);
    }
}

void SetExhaustLevelsFromLightFlags(Car& car) {
    const float flicker = static_cast<float>((car.LightFlags >> kExhaustFlickerShift) & 31u) / 31.0f;
    const float flash = static_cast<float>((car.LightFlags >> kExhaustFlashShift) & 31u) / 31.0f;
    for (int32_t k = 0; k < std::clamp(car.ExhaustCount, 0, 4); ++k) {
        car.Exhaust[k].Flicker = flicker;
        car.Exhaust[k].Flash = flash;
    }
}

void StartMuzzleFire(ExhaustPoint& gunFlash) {
    gunFlash.Flash = 0.0f;
    gunFlash.FlashTarget = 1.0f;
}

}  // namespace bm
