/*
 * Keeps the per-car timers and marks that link race events to the HUD. ResetHudState puts them
 * back at a race start; after that the countdown and race-end steps advance them and return what
 * is to be played, shown or switched, leaving the action to the caller. Both steps carry state
 * between calls.
 */
#include "hud/racehud/race_hud_state.h"

#include <algorithm>
#include <cmath>

#include "hud/core/hud.h"
#include "hud/elements/event_message.h"
#include "race/race_state.h"
#include "vehicles/car_core.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"

namespace bm {

RaceHudState::RaceHudState() {
    // The member's default of 0 would count as a beeped second, and CountdownBeepStep would answer
    // it with a start signal.
    std::fill(std::begin(lastBeep), std::end(lastBeep), -1);
}

void ResetHudState(RaceHudState& state, CarPartsList<CarStepState> cars) {
    // Runs over all kMaxCars entries, so the car list must reach that far too.
    for (int32_t i = 0; i < kMaxCars; ++i) {
        cars[i].BlackoutTimer = 1.0f;
        state.lastBeep[i] = -1;
        state.endTimer[i] = 0.0f;
        state.centreMessage[i].timer = 0.0f;
    }
    state.flyByKept = true;
}

int32_t CountdownBeepStep(float c, bool countdownLength, bool flyBy, int32_t& lastBeep) {
    // 1.
    const bool running = c > 0.0f && (c < 3.0f || (countdownLength && c < 9.0f)) && !flyBy;
    if (running) {
        // 2.
        const auto s = static_cast<int32_t>(std::ceil(c));
        // Each second is reported once: 2.4 rounds up to 3 and beeps, then nothing until the
        // countdown reaches 2. Seconds 4 to 9 are remembered but stay silent.
        if (s == lastBeep) return -1;
        lastBeep = s;
        return s < 4 ? s : -1;
    }
    // 3.
    if (lastBeep >= 0) {
        // Clearing the mark makes the start signal sound once. It also comes when a fly-by
        // interrupts a running countdown.
        lastBeep = -1;
        return 0;
    }
    return -1;
}

int32_t RaceEndTextColumn(int32_t endReason) {
    switch (endReason) {
        case 1:
            return 541;
        case 2:
            return 539;
        case 3:
            return 538;
        case 4:
            return 569;
        case 5:
            return 579;
        case 6:
            return 578;
        default:
            return 533;
    }
}

RaceEndStep StepRaceEnd(RaceHudState& state, CarPartsList<const CarCore, const CarRaceState> cars,
                        int32_t car, const RaceState& race, float frameTime, int32_t viewCount,
                        int32_t phaseCarCount) {
    RaceEndStep step;
    if (car < 0 || car >= kMaxCars) return step;
    const CarCore& core = cars[car];
    const CarRaceState& c = cars[car];
    if ((core.Flags & kCarOutOfRace) == 0 || c.EndReasonShown != 0) return step;
    // 1. and 2.
    step.showMessage = state.endTimer[car] == 0.0f;
    state.endTimer[car] += frameTime;
    // 3.
    const float limit = c.EndReason == 3 ? 5.0f : 4.0f;
    if (state.endTimer[car] < limit || race.PhaseTimer > 0.0f) return step;
    if (viewCount <= 1) {
        step.closingPhase = true;
        return step;
    }
    if (phaseCarCount != 0) return step;
    // With several views, a car still racing holds back the closing phase until its own end timer
    // has reached 8 seconds. Nothing is latched here, so later calls can report the closing phase
    // again.
    for (int32_t i = 0; i < cars.Count(); ++i) {
        const CarCore& other = cars[i];
        if ((other.Flags & kCarOutOfRace) == 0 && state.endTimer[i] < 8.0f) return step;
    }
    step.closingPhase = true;
    return step;
}

HudEventMessage* ShowCarEventText(const HudElementData& data, int32_t car, const char* text) {
    HudScreen* screen = Hud::FindCarScreen(car);
    if (screen == nullptr) return nullptr;
    return ShowEventText(data, *screen, text);
}

}  // namespace bm
