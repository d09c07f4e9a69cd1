#pragma once
// The race under a menu page, demo mode and the synchronous reload.
//
// While the front end's MenuOverRace flag is set the race frame draws the
// scene but nothing advances, and HandleMenuOverRace runs in the place of
// the race keys: it carries out what the closing page asked
// (MenuOverRaceAction: 1 continue, 2 restart, 3 open the in-race menu) and,
// after five seconds under a page (not the in-race menu, no fly-by), turns
// demo mode on: the race frame then shows the race from a car chosen at
// random every 5 to 14 s (CycleDemoViewCar).
//
// ReloadRace restarts the loaded race on the main thread without the loader
// and without loading the scenario, the cars or the sounds again: every
// race-wide table is reset and the end of a full load runs again. The
// everyday random generator is not reset, and the cars' slide-replay
// averages (SlideReplaySum, SlideReplayCount) are kept. Unlike the end of a
// load it does not reset the frame entry's start frames, so the first frame
// after a reload is an ordinary one.
//
// Restarts and leave requests raised inside the simulation step (the
// script's "RestartRace" from an objective or trigger callback, the phase
// machine's end of the race) are recorded and carried out by
// RunPendingRaceRequests after the step, before the frame draws: the step's
// car pass and objective pass never see their tables change under them.
//
// Thread rule: main thread.

#include <cstdint>

namespace bm {

struct RaceSession;

// What the step left for after it.
struct PendingRaceRequests {
    uint8_t Restart = 0;  // ReloadRace
    uint8_t Leave = 0;    // LeaveRace ("QuitRace")
};
PendingRaceRequests& CurrentRaceRequests();

// The script's "RestartRace": the race reloads after the current step.
void RequestRaceRestart();
// A leave request raised inside the step.
void RequestRaceLeave();
// Carries out what was requested (the leave first, then the restart) with
// the session's services; true when anything ran. Called by the race frame
// after the step.
bool RunPendingRaceRequests(const RaceSession& session);

// One frame under a menu page (see above); the session's host null: nothing
// asked of the program (no input slot chosen again).
void HandleMenuOverRace(const RaceSession& session);

// Demo mode's view car: while DemoMode is set and more than one car exists,
// the countdown runs down; below 0 a random other car becomes the view car
// (SimpleRandom), the countdown starts again at 5 to 14 s and the camera
// cuts.
void CycleDemoViewCar(float frameTime);

// The synchronous restart of the loaded race, on the session's frame clock
// and with its mission script.
void ReloadRace(const RaceSession& session);

}  // namespace bm
