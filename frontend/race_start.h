#pragma once
// The start of a race as the front end begins it: the live race block is
// filled from the race setup, with a copy of the previous block taken before
// and a copy of the filled block after. The race loading starts from there.

#include "frontend/game_options.h"
#include "race/race_setup.h"

namespace bm {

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

}  // namespace bm
