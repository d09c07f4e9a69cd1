/*
 * Turns the rising start-phase timer into one beep per whole second, remembering the last step so
 * that further frames within the same second stay silent.
 */
#include "control/countdown_beeps.h"

#include <cmath>

#include "race/race_state.h"
#include "racesound/race_sound.h"
#include "vehicles/car.h"

namespace bm {

CountdownBeepState& CurrentCountdownBeeps() {
    static CountdownBeepState beeps;
    return beeps;
}

int32_t UpdateCountdownBeeps(CountdownBeepState& beeps, const RaceState& state, const CarArray& cars,
                             const int32_t* viewCars, int32_t viewCount) {
    if (state.RacePhase != kPhaseStart || state.IntroWait != 0 || !(state.PhaseTimer > 0.0f)) {
        beeps.LastStep = -1;
        return -1;
    }
    const float whole = std::floor(state.PhaseTimer);
    if (!(whole < 4.0f)) return -1;
    const auto step = static_cast<int32_t>(whole);
    // The step must rise: with LastStep 0, a timer of 1.02 gives step 1 and beeps, while 1.5 gives
    // 1 again and returns.
    if (step <= beeps.LastStep) return -1;
    beeps.LastStep = step;
    for (int32_t v = 0; v < viewCount; ++v) {
        const int32_t car = viewCars[v];
        if (car >= 0 && car < kMaxCars && cars[car].Active != 0) PlayCountdownBeep(step, cars[car]);
    }
    return step;
}

}  // namespace bm
