#include "vehicles/car_lights.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "vehicles/car.h"
#include "world/model_table.h"
#include "world/static_shadow_map.h"

namespace bm {

namespace {

// Moves a dirt level by step towards the bound of the direction's sign;
// true when it reached that bound.
bool MoveDirt(float& level, float step, int32_t direction) {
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

void UpdateCarShadeFactors(CarArray& cars, float frameTime) {
    for (int32_t i = 0; i < cars.NumCars; ++i) {
        Car& car = cars[i];
        if (!car.Active) continue;
        // The test point: the middle of the car's height along its up axis
        // (the second column of Rot).
        const float lift = (car.Bounds[1] + car.Bounds[4]) * 0.5f;
        const float x = car.Pos[0] + car.Rot[1] * lift;
        const float y = car.Pos[1] + car.Rot[4] * lift;
        const float z = car.Pos[2] + car.Rot[7] * lift;
        car.InStaticShadow = IsInStaticShadow(x, y, z) ? 1u : 0u;
        const float rate = frameTime / (0.6f - std::min(car.Speed * 0.09090909f, 0.4f));
        if (car.InStaticShadow != 0) {
            car.ShadeFactor = std::min(car.ShadeFactor + rate, 1.0f);
        } else {
            car.ShadeFactor = std::max(car.ShadeFactor - rate, 0.0f);
        }
        if (car.DirtRequest != 0 && car.ModelIndex >= 0) {
            Model* body = ModelAt(car.ModelIndex);
            if (body == nullptr) continue;
            const int32_t direction = car.DirtRequest > 0 ? 1 : -1;
            if (MoveDirt(body->dirtLevel, frameTime, direction)) car.DirtRequest = 0;
            // A towed trailer's model follows at 0.22 of the pace.
            const Trailer* trailer = TrailerAt(car.TrailerIndex);
            Model* trailerBody =
                trailer != nullptr && trailer->Type != nullptr ? ModelAt(trailer->Type->Model) : nullptr;
            if (trailerBody != nullptr && MoveDirt(trailerBody->dirtLevel, 0.22f * frameTime, direction)) {
                car.DirtRequest = 0;
            }
        }
    }
}

void UpdateBrakeLights(CarArray& cars, float frameTime) {
    for (int32_t i = 0; i < cars.NumCars; ++i) {
        Car& car = cars[i];
        if (!car.Active) continue;
        if (car.Brake >= 0.2f || (car.Flags & kCarOutOfRace) != 0) {
            car.BrakeLight = std::min(car.BrakeLight + 10.0f * frameTime, 1.0f);
        } else {
            car.BrakeLight = std::max(car.BrakeLight - 5.0f * frameTime, 0.0f);
        }
    }
}

void UpdateCarLightFlags(CarArray& cars, float frameTime) {
    for (int32_t i = 0; i < cars.NumCars; ++i) {
        Car& car = cars[i];
        if ((car.Flags & kCarComputerDriven) != 0) {
            car.Indicator = car.HoldUpTime > 1.0f ? 1 : 0;
            if (car.HoldUpTime <= 3.0f || car.HoldUpTime >= 6.0f) {
                car.FlashTime = 0.0f;
                car.HeadlightHeld = 0;
            } else {
                if (car.FlashTime <= -0.2f) {
                    const uint32_t state = SimpleRandomStep();
                    car.FlashTime += 0.3f + static_cast<float>((state >> 8) & 0xFFu) * 0.0019607844f;
                } else {
                    car.FlashTime -= frameTime;
                }
                car.HeadlightHeld = car.FlashTime > 0.0f ? 1 : 0;
            }
        }
        if (car.Indicator == 0) {
            car.IndicatorTime = 0.0f;
        } else {
            car.IndicatorTime += frameTime;
        }
        uint16_t flags = static_cast<uint16_t>(car.LightFlags & ~kCarLightStateBits);
        if (car.HeadlightHeld != 0 || car.LightMode == 2) flags |= kCarHighBeamLit;
        if (car.BrakeLight >= 0.5f) flags |= kCarBrakeLightsLit;
        if (car.Gear < 0) flags |= kCarReversingLightsLit;
        if (car.IndicatorTime - std::floor(car.IndicatorTime) > 0.5f) {
            if ((car.Indicator & 1) != 0) flags |= kCarIndicatorALit;
            if ((car.Indicator & 2) != 0) flags |= kCarIndicatorBLit;
        }
        car.LightFlags = flags;
    }
}

}  // namespace bm
