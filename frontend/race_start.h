#pragma once
// The start of a race as the front end begins it: the live race block is
// filled from the race setup, with a copy of the previous block taken before
// and a copy of the filled block after. The race loading starts from there.

#include "frontend/game_options.h"
#include "race/race_setup.h"

namespace bm {

class FrontEnd;

// The licence-plate text every participant gets.
inline constexpr const char* kDefaultPlateText = "LQ-ZR4820";

// What the free-race builders of the setup take from the game options: the
// number of opponents, opponents in other cars, laps, nitro, difficulty,
// ideal line, night and traffic.
FreeRaceOptions FreeRaceOptionsOf(const GameOptions& options);

// PrevRaceInfo = the live block; the live block filled from the setup (the
// game options applied on the way, their sound volumes only while no race
// is ready); RaceInfoAtStart = the filled block. Also sets the car array's
// PlayerCar and the race mode word. The setup's race modes 19 and 21 are
// rewritten in the setup too. Values the block cannot hold are made to fit
// and logged: CarCount outside 1 ... 16 is clamped, a PlayerCar that is no
// participant becomes 0, and names are cut to 63 bytes.
void FillRaceInfo(RaceSetup& setup, const GameOptions& options);

// The front end's copy of its race setup into the live race block: the
// player's controller (the menu key's input source, when it was a second to
// fourth controller, becomes the options' input slot; that slot becomes the
// active one when a device is present there, else slot 0), then FillRaceInfo.
void CopyRaceSetupToRaceInfo(FrontEnd& frontEnd);

// Whether the race block can start by only swapping the cars: the scenario
// loaded is the one the block names, at the block's time of day (day 8 to
// 18, night outside).
bool QuickStartPossible();

// Starts the race the front end's setup describes: the race block with
// its copies, then the loader, which only swaps the
// cars when the scenario loaded fits (true), else unloads the race and
// loads it whole with the volumes at full level (false). With the front
// end's LoadRacesNow the load runs on the calling thread (scripted runs).
// The race block is not written again until the race frame reports the
// load finished.
bool StartRace(FrontEnd& frontEnd);

// Before a case starts from the free drive: every car of the race keeps its
// pose, car, colour and model in the setup's start poses (stored, not to be
// applied), the slots from the car count on are cleared, and the player's
// car and the loaded scenario's name are kept.
void StoreCarPlacements(FrontEnd& frontEnd);

}  // namespace bm
