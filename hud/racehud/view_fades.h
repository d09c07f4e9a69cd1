#pragma once
// The four effects that cover a whole race view with a colour that follows
// a timer: the fade when the car is set back on the road, the blackout
// between camera cuts and at the race start, the faint red tint after a gun
// hit on the car, and the fade to black at the end of a mission's closing
// phase. Each step answers the colour to fill the view with (ARGB) or
// nothing; the blackout and the set-back fade also run their timers.
//
// Main thread.

#include <cstdint>
#include <optional>

namespace bm {

struct HudScreen;

// The set-back fade of the car's set-back timer (2 at a set-back, counted
// down by the race): black fading in, grey rising to 128, grey 0x7f7f7f
// fading out. Paused (a menu stands over the race): nothing, and a fade in
// its last stage ends at once.
std::optional<uint32_t> ResetFadeColour(float& resetTimer, bool paused);

// The blackout of the car's blackout timer: above 2 s it only runs down;
// from 2 s to 1 s the view fades to black, then back in. Below 1 s the
// start fly-by's path is given up each frame unless the race start kept it
// (flyByKept, cleared once the timer has run out).
struct BlackoutStep {
    std::optional<uint32_t> colour;
    bool freeFlyByPath = false;
};
BlackoutStep StepBlackoutFade(float& blackoutTimer, bool& flyByKept, bool paused, float frameTime);

// The red tint of the hit timer of the car the view shows (at most 1 s of
// it counts): alpha floor(t x 48 + 0.5) of 0xff4040.
std::optional<uint32_t> HitFlashColour(float hitTimer);

// The fade to black in the last second of a mission's closing phase (a race
// with mission goals): the phase's length and the time spent in it.
struct TimeoutFadeInputs {
    bool mission = false;
    bool closingPhase = false;
    int32_t missionGoals = 0;
    float phaseLength = 0.0f;
    float phaseTime = 0.0f;
};
std::optional<uint32_t> TimeoutFadeColour(const TimeoutFadeInputs& in);

// Fills the view when there is a colour.
void FillViewWith(const HudScreen& screen, const std::optional<uint32_t>& colour);

}  // namespace bm
