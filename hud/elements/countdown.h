#pragma once
// The start countdown ('cdwn'): keeps its screen's HUD hidden until the last
// seconds before the start, then shows "3", "2", "1" and the go text as
// large white digits that pop in and fade once per second, and removes
// itself one second after the start. Event messages queue behind it.
//
// Main thread.

#include <cstdint>
#include <string>

#include "hud/core/hud.h"

namespace bm {

struct HudCars;
struct HudElementData;

// What the countdown shows at a time before the start.
struct CountdownLook {
    int32_t number = 0;       // 3, 2, 1; 0 for the go text
    uint32_t alphaByte = 0;   // 0: nothing drawn
    float sizeFactor = 1.0f;  // of the element's height
};
CountdownLook CountdownLookAt(float time);

class HudCountdown final : public HudElement {
public:
    HudCountdown(const HudElementData* data, const HudCars& cars, int32_t car);

    void Reset() override;
    void Update(float dt) override;
    void Draw() override;

    bool holding = false;
    int32_t car = 0;
    float time = 0.0f;  // to the start; negative after it

private:
    // The car whose countdown shows: the car, or its drone while the car has
    // handed it the controls.
    int32_t ShownCar() const;
    float Limit() const;

    const HudElementData* data_;
    const HudCars* cars_;
};

}  // namespace bm
