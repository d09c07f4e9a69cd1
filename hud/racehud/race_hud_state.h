#pragma once
// The race display's own state and the small pieces that tie the race rules
// to the HUD: the reset at every race start, the start countdown's beeps,
// the message when the player's race is over (with the switch of the race
// into its closing phase) and an event text on a car's screen.
//
// Main thread.

#include <cstdint>

#include "hud/racehud/race_hud_pass.h"
#include "hud/racehud/turn_sign.h"
#include "vehicles/car_limits.h"
#include "vehicles/car_parts.h"

namespace bm {

class HudEventMessage;
struct HudElementData;
struct HudScreen;
struct CarCore;
struct CarRaceState;
struct CarStepState;
struct RaceState;

struct RaceHudState {
    int32_t lastBeep[kMaxCars] = {};  // the last second beeped per car, -1 none
    float endTimer[kMaxCars] = {};    // seconds since the car's race was over
    // The race start's blackout keeps the start fly-by's path; cleared once
    // a blackout has run out.
    bool flyByKept = false;
    // Per car: the turn sign and the centre message of the race HUD pass;
    // they carry over from frame to frame.
    TurnSignState turnSign[kMaxCars];
    CentreMessage centreMessage[kMaxCars];
    // What a rule of the race shows on the race HUD pass while it sets it:
    // the race notice (per car blocked by a non-zero notice block), a car's
    // top notice, its restart timer (seconds; the time display counts it
    // down) and that the car takes part without a race HUD.
    bool raceNotice = false;
    int32_t noticeBlock[kMaxCars] = {};
    bool topNotice[kMaxCars] = {};
    float restartTimer[kMaxCars] = {};
    bool noRaceHud[kMaxCars] = {};
    RaceHudState();
};

// Race start and restart: every car's last beep -1, end timer 0, centre
// message timer 0 and blackout timer 1 (a second's fade in from black that
// keeps the fly-by's path).
void ResetHudState(RaceHudState& state, CarPartsList<CarStepState> cars);

// The beep to play now for a countdown c (seconds to the start) and the
// second beeped last: 3, 2, 1 while the countdown runs (below 3 s, or below
// 9 s when the race has a countdown length), 0 (the start signal) once it
// stops; -1 for none. lastBeep is updated.
int32_t CountdownBeepStep(float countdown, bool countdownLength, bool flyBy, int32_t& lastBeep);

// The end texts' columns by the car's end reason.
int32_t RaceEndTextColumn(int32_t endReason);

// What the race-end step decided.
struct RaceEndStep {
    bool showMessage = false;   // the first frame: the end text is to be shown
    bool closingPhase = false;  // the race enters its closing phase now
};
// For the player car of the current view while its race is over and its end
// has not been shown: the end timer runs, the message in its first frame,
// the closing phase after 4 s (5 s for end reason 3), with several views
// only once every car is done.
RaceEndStep StepRaceEnd(RaceHudState& state, CarPartsList<const CarCore, const CarRaceState> cars,
                        int32_t car, const RaceState& race, float frameTime, int32_t viewCount,
                        int32_t phaseCarCount);

// An event message with the text (at most 255 characters) on the HUD screen
// of the view that follows the car; null when no view follows it or the
// message could not be attached.
HudEventMessage* ShowCarEventText(const HudElementData& data, int32_t car, const char* text);

}  // namespace bm
