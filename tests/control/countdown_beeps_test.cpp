// The start countdown's beeps: one per new whole second of the start phase,
// none during the fly-by or after the release, again after a restart.
#include "control/countdown_beeps.h"

#include <gtest/gtest.h>

#include <vector>

#include "race/race_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Each case feeds a row of phase timers to one beep state and compares the returned second, or -1
// for no beep, after each of them. The returned seconds run from 0 to 3; at 4.0 nothing sounds any
// more.
TEST(CountdownBeeps, OnePerWholeSecondOfTheStartPhase) {
    Cars().ResetAll();
    Cars().NumCars = 1;
    Cars()[0].Active = 1;
    const int32_t viewCars[1] = {0};
    RaceState state;
    CountdownBeepState beeps;
    struct Case {
        const char* what;
        int32_t phase;
        uint8_t introWait;
        std::vector<float> timers;
        // One entry per timer. A skipped second is not made up for: from 0.5 to 2.5 the result is
        // 2, without a 1. A timer back at 0.0 gives -1 and lets second 0 sound again at 0.1.
        std::vector<int32_t> steps;
    };
    const Case cases[] = {
        {"the countdown",
         kPhaseStart,
         0,
         {0.0f, 0.02f, 0.5f, 1.0f, 1.5f, 2.01f, 3.0f, 3.99f, 4.0f},
         {-1, 0, -1, 1, -1, 2, 3, -1, -1}},
        {"a frame skipping a second", kPhaseStart, 0, {0.5f, 2.5f, 3.5f}, {0, 2, 3}},
        {"during the fly-by", kPhaseStart, 1, {0.5f, 1.5f}, {-1, -1}},
        {"after the release", kPhaseRunning, 0, {0.5f, 1.5f}, {-1, -1}},
        {"a restart starts again", kPhaseStart, 0, {3.5f, 0.0f, 0.1f}, {3, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state remembers the last second sounded, so a new case needs a fresh one.
        beeps = CountdownBeepState{};
        state.RacePhase = c.phase;
        state.IntroWait = c.introWait;
        for (size_t k = 0; k < c.timers.size(); ++k) {
            state.PhaseTimer = c.timers[k];
            EXPECT_EQ(UpdateCountdownBeeps(beeps, state, Cars(), viewCars, 1), c.steps[k]) << c.timers[k];
        }
    }
    Cars().ResetAll();
}

}  // namespace
}  // namespace bm
