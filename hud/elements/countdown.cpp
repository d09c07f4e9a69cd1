/*
 * Runs the start countdown of one car from its StartDelay. Reset puts the screen's HUD on hold,
 * and Update lifts the hold when the delay comes within Limit. Update then keeps the time that
 * Draw turns into a number, an opacity and a size through CountdownLookAt, and finally deletes the
 * element.
 */
#include "hud/elements/countdown.h"

#include <cmath>
#include <cstdio>

#include "hud/core/hud_cars.h"
#include "hud/core/vec_text.h"
#include "hud/elements/hud_element_data.h"
#include "race/race_info.h"

namespace bm {
namespace {

constexpr int32_t kGoTextColumn = 1041;

float CountdownStartDelay(const HudCars& cars, int32_t car) {
    if (car < 0 || car >= kMaxCars) return 0.0f;
    const CarRaceState& race = cars[car];
    return race.StartDelay;
}

}  // namespace

CountdownLook CountdownLookAt(float time) {
    CountdownLook look;
    const float n = std::ceil(time);
    look.number = n > 0.0f ? static_cast<int32_t>(n) : 0;
    // Seconds since the current number came up, from 0 to just under 1.
    const float f = n - time;
    float a = 10.0f * f;
    if (a > 1.0f) {
        if (f < 0.8f) {
            // Fades in over the first tenth, then out until 0.8; 1.4285714 is 1 / 0.7, so k runs
            // from 0 to 1. At time 2.3 the number is 3, f is 0.7 and a about 0.265, giving alpha
            // 68 and size factor 0.71.
            const float k = (f - 0.1f) * 1.4285714f;
            a = 1.0f - k * k;
        } else {
            a = 0.0f;
        }
    }
    look.alphaByte = static_cast<uint32_t>(std::floor(a * 255.0f + 0.5f));
    // Full size while fading in, then shrinking with the opacity towards 0.6.
    const float s = f > 0.1f ? a : 1.0f;
    look.sizeFactor = 0.6f + 0.4f * s;
    return look;
}

HudCountdown::HudCountdown(const HudElementData* data, const HudCars& cars, int32_t carIndex)
    : car(carIndex), data_(data), cars_(&cars) {
    tag = kHudTagCountdown;
}

int32_t HudCountdown::ShownCar() const {
    if (car < 0 || car >= kMaxCars) return car;
    const CarAssets& assets = (*cars_)[car];
    const CarStepState& step = (*cars_)[car];
    if (assets.IsDrone == 0 && step.DroneFree != 0 && step.DroneIndex >= 0 && step.DroneIndex < kMaxCars)
        return step.DroneIndex;
    return car;
}

float HudCountdown::Limit() const {
    return RaceInfo.StaggerInterval + 3.0f;
}

void HudCountdown::Reset() {
    holding = true;
    if (HudScreen* screen = owner()) screen->countdownHold = true;
    time = 0.0f;
}

void HudCountdown::Update(float dt) {
    HudScreen* screen = owner();
    // 1.
    if (holding && Limit() >= CountdownStartDelay(*cars_, car)) {
        holding = false;
        if (screen != nullptr) screen->countdownHold = false;
    }
    // 2. and 3.
    const float countdown = CountdownStartDelay(*cars_, ShownCar());
    if (countdown > 0.0f) {
        // The car's delay leads while it is positive. After that the time runs on by dt below 0,
        // where the go text shows, until -1 ends the element.
        time = countdown;
    } else {
        time -= dt;
    }
    // 4.
    if (time <= -1.0f) delete this;
}

void HudCountdown::Draw() {
    const HudScreen* screen = owner();
    // 1.
    if (screen == nullptr || CountdownStartDelay(*cars_, ShownCar()) > Limit() || screen->alpha == 0.0f)
        return;
    // 2. to 4.
    const CountdownLook look = CountdownLookAt(time);
    if (look.alphaByte == 0) return;
    // 5. to 7.
    const float size = (bottom - top) * look.sizeFactor;
    char text[64];
    if (look.number > 0) {
        std::snprintf(text, sizeof text, "%i", look.number);
    } else {
        std::snprintf(text, sizeof text, "%.63s",
                      data_ != nullptr ? data_->UiText(kGoTextColumn).c_str() : "");
    }
    DrawVecFontTextShadowed(text, (left + right) * 0.5f, (top + bottom) * 0.5f, size,
                            (look.alphaByte << 24) | 0xFFFFFFu);
}

}  // namespace bm
