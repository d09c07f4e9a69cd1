#pragma once
// The start countdown's beeps: while the race is in its start phase and the
// fly-by is over, each new whole second of the phase timer (0 to 3) beeps
// once at the car of every race view. The HUD's countdown will take this
// over when it comes; until then the race frame calls it after the race
// sound.
//
// Thread rule: main thread (the race frame).

#include <cstdint>

namespace bm {

struct CarArray;
struct RaceState;

struct CountdownBeepState {
    int32_t LastStep = -1;  // the step beeped last, -1 none since the start phase began
};
CountdownBeepState& CurrentCountdownBeeps();

// Beeps the new step, if any, at the cars the views follow; returns that
// step or -1.
int32_t UpdateCountdownBeeps(CountdownBeepState& beeps, const RaceState& state, const CarArray& cars,
                             const int32_t* viewCars, int32_t viewCount);

}  // namespace bm
