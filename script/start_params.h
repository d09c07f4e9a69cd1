#pragma once
// A mission script's "StartParams" table: how the mission asks for its race
// (scenario, track, mode, laps, the cars with their drivers and grid
// requests, the goals and the race options). The mission loader sets the
// race setup's defaults, runs the scripts and then lets this reader take
// what the table gives; a key of the wrong type keeps the default.

#include <cstdint>

#include "race/race_info.h"

namespace bm {

class RaceSetup;
class TriggerSystem;

struct StartParamsRead {
    bool Table = false;               // "StartParams" was a table
    bool CarsTable = false;           // its "Cars" was a table
    bool PreMissionUseTable = false;  // its "PreMissionUse" was a table (read with carry-over only)
    bool PreMissionUse[kRaceCarCount] = {};
};

// Reads the global "StartParams" of the state into the setup: scenario,
// track, day time, mode and laps; then the opponents are shuffled and every
// slot takes its opponent; then the cars, the player slot, the goals and the
// options. Values are taken as given; the loader clamps them afterwards.
// Runs as one protected entry: a failing metamethod ends the reading where
// it failed.
StartParamsRead ReadStartParams(TriggerSystem& system, RaceSetup& setup, int32_t missionNumber,
                                bool carryOver);

// Writes car, colour and model of the slots marked in `slots` into the
// script's "StartParams".Cars entries of the same index ("Car", "Color",
// "Model"); nothing when "Cars" is no table.
void WriteStartParamsCars(TriggerSystem& system, const RaceSetup& setup, const bool (&slots)[kRaceCarCount]);

}  // namespace bm
