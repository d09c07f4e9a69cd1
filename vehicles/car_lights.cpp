/*
 * Turns each car's driving state into what its lamps, shading and paint show. The three steps are
 * separate passes over the car list and share the CarLightState record: the brake-light step fades
 * BrakeLight, and the flag step then compares that level with a threshold, so running them in the
 * other order would show the brake lamps a frame late. Dirt is the exception, since its level
 * lives in the model table and the car holds only the pending request.
 */
#include "vehicles/car_lights.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_light_state.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_placement.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"
#include "world/static_shadow_map.h"

namespace bm {

namespace {

// Moves a dirt level by step towards the bound of the direction's sign;
// true when it reached that bound.
bool MoveDirt(float& level, float step, int32_t direction) {
    // A direction of zero would count as downwards, so the caller passes only 1 or -1.
    if (direction > 0) {
        level += step;
        if (level >= 1.0f) {
            level = 1.0f;
            return true;
        }
    } else {
        level -= step;
        if (level <= 0.0f) {
            level = 0.0f;
            return true;
        }
    }
    return false;
}

}  // namespace

void UpdateCarShadeFactors(ShadedCars cars, float frameTime) {
    for (int32_t i = 0; i < cars.NumCars(); ++i) {
        const CarCore& core = cars[i];
        const CarHandling& handling = cars[i];
        const CarMotion& motion = cars[i];
        CarPlacement& placement = cars[i];
        CarLightState& lights = cars[i];
        const CarAssets& assets = cars[i];
        if (!core.Active) continue;
        // The test point: the middle of the car's height along its up axis
        // (the second column of Rot).
        const float lift = (handling.Bounds[1] + handling.Bounds[4]) * 0.5f;
        const float x = motion.Pos[0] + motion.Rot[1] * lift;
        const float y = motion.Pos[1] + motion.Rot[4] * lift;
        const float z = motion.Pos[2] + motion.Rot[7] * lift;
        placement.InStaticShadow = IsInStaticShadow(x, y, z) ? 1u : 0u;
        // The capped term keeps the divisor at 0.2 or more, so it cannot reach zero. At 2.2 m/s
        // the fade takes 0.6 - 0.2 = 0.4 s, and a frame of 0.02 s moves the factor by 0.05.
        const float rate = frameTime / (0.6f - std::min(motion.Speed * 0.09090909f, 0.4f));
        if (placement.InStaticShadow != 0) {
            placement.ShadeFactor = std::min(placement.ShadeFactor + rate, 1.0f);
        } else {
            placement.ShadeFactor = std::max(placement.ShadeFactor - rate, 0.0f);
        }
        if (lights.DirtRequest != 0 && assets.ModelIndex >= 0) {
            Model* body = ModelAt(assets.ModelIndex);
            if (body == nullptr) continue;
            // Taken before the body moves, because the body reaching its bound clears DirtRequest
            // while the trailer still needs the direction for this frame's step.
            const int32_t direction = lights.DirtRequest > 0 ? 1 : -1;
            if (MoveDirt(body->dirtLevel, frameTime, direction)) lights.DirtRequest = 0;
            // A towed trailer's model follows at 0.22 of the pace.
            const Trailer* trailer = TrailerAt(assets.TrailerIndex);
            Model* trailerBody =
                trailer != nullptr && trailer->Type != nullptr ? ModelAt(trailer->Type->Model) : nullptr;
            if (trailerBody != nullptr && MoveDirt(trailerBody->dirtLevel, 0.22f * frameTime, direction)) {
                lights.DirtRequest = 0;
            }
        }
    }
}

void UpdateBrakeLights(BrakeLightCars cars, float frameTime) {
    for (int32_t i = 0; i < cars.NumCars(); ++i) {
        const CarCore& core = cars[i];
        const CarControl& control = cars[i];
        CarLightState& lights = cars[i];
        if (!core.Active) continue;
        // The different rates make the glow come on faster than it fades: from 0 it passes the
        // lamp threshold of 0.5 after 0.05 s, and from 1 it drops below it after about 0.1 s.
        if (control.Brake >= 0.2f || (core.Flags & kCarOutOfRace) != 0) {
            lights.BrakeLight = std::min(lights.BrakeLight + 10.0f * frameTime, 1.0f);
        } else {
            lights.BrakeLight = std::max(lights.BrakeLight - 5.0f * frameTime, 0.0f);
        }
    }
}

void UpdateCarLightFlags(LightFlagCars cars, float frameTime) {
    for (int32_t i = 0; i < cars.NumCars(); ++i) {
        const CarCore& core = cars[i];
        CarControl& control = cars[i];
        CarLightState& lights = cars[i];
        const CarDrivetrain& drivetrain = cars[i];
        // Only computer cars have Indicator and HeadlightHeld overwritten here; for other cars the
        // values already in the control state stand.
        if ((core.Flags & kCarComputerDriven) != 0) {
            control.Indicator = lights.HoldUpTime > 1.0f ? 1 : 0;
            if (lights.HoldUpTime <= 3.0f || lights.HoldUpTime >= 6.0f) {
                lights.FlashTime = 0.0f;
                control.HeadlightHeld = 0;
            } else {
                // FlashTime counts down through zero: above it the headlights are lit, from 0 to
                // -0.2 they are dark. The random byte adds 0 to 0.5 s, so a byte of 128 takes -0.2
                // to about 0.35, a flash of that many seconds.
                if (lights.FlashTime <= -0.2f) {
                    const uint32_t state = SimpleRandomStep();
                    lights.FlashTime += 0.3f + static_cast<float>((state >> 8) & 0xFFu) * 0.0019607844f;
                } else {
                    lights.FlashTime -= frameTime;
                }
                control.HeadlightHeld = lights.FlashTime > 0.0f ? 1 : 0;
            }
        }
        if (control.Indicator == 0) {
            lights.IndicatorTime = 0.0f;
        } else {
            lights.IndicatorTime += frameTime;
        }
        // The bits below are only ever set, so the old ones must be cleared first; bits 6 to 15
        // pass through unchanged.
        uint16_t flags = static_cast<uint16_t>(lights.LightFlags & ~kCarLightStateBits);
        if (control.HeadlightHeld != 0 || control.LightMode == 2) flags |= kCarHighBeamLit;
        if (lights.BrakeLight >= 0.5f) flags |= kCarBrakeLightsLit;
        if (drivetrain.Gear < 0) flags |= kCarReversingLightsLit;
        // One blink lasts a second, dark half first: a time of 2.3 is dark, 2.7 lit. Both
        // indicator bits use this clock, so a value of 3 blinks them together.
        if (lights.IndicatorTime - std::floor(lights.IndicatorTime) > 0.5f) {
            if ((control.Indicator & 1) != 0) flags |= kCarIndicatorALit;
            if ((control.Indicator & 2) != 0) flags |= kCarIndicatorBLit;
        }
        lights.LightFlags = flags;
    }
}

}  // namespace bm
