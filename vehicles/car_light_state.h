#pragma once
// A car's light and shade state and the bits of Car::LightFlags
// (vehicles/car_lights.h updates them).
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

namespace bm {

// Bits of Car::LightFlags (recomputed every frame by the light states).
inline constexpr uint16_t kCarHighBeamLit = 1u << 0;
inline constexpr uint16_t kCarBrakeLightsLit = 1u << 1;
inline constexpr uint16_t kCarReversingLightsLit = 1u << 2;

struct CarLightState {
    float BrakeLight = 0.0f;  // 0 ... 1
    int32_t DirtRequest = 0;  // +1 towards dirty, -1 towards clean, 0 none
    float FlashTime = 0.0f;
    float HoldUpTime = 0.0f;
    float IndicatorTime = 0.0f;
    // kCarHighBeamLit, kCarBrakeLightsLit, kCarReversingLightsLit, bits 3 and
    // 4 the indicators; bits 6 to 15 the exhaust flash and flicker levels.
    uint16_t LightFlags = 0;
};

}  // namespace bm
