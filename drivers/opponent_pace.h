#pragma once
// The race opponents' pace against the player's progress on the track
// roads: an opponent far behind the player is made stronger, one far ahead
// weaker (each by the square of its gap beyond 25 m per race position), an
// opponent passing another takes that one's strength, and near the finish
// nobody is stronger than the race's default strength. The default strength
// itself follows the opponents' mean strength once they have raced long
// enough. The race phase machine calls it once per frame.
//
// Thread rule: main thread (the race phase machine).

#include <cstdint>

#include "race/race_state.h"
#include "roads/road_state.h"
#include "vehicles/car_parts.h"

namespace bm {

struct CarCore;
struct CarRaceState;
struct CarScriptFields;

// What the pace adjustment reads of the cars: their flags, race places and
// race states.
using PaceCars = CarPartsList<const CarCore, const CarScriptFields, const CarRaceState>;

// What the pace adjustment reads of the race besides the cars.
struct OpponentPaceRace {
    float FrameTime = 0.0f;
    int32_t Laps = 1;
    int32_t LeadPos = 0;       // the race position the hold waits for
    bool SplitRace = false;    // the two-player race run as a single race: no adjustment
    float OppTopSpeed = 0.0f;  // the opponents' top speed, m/s; 0 none (with one: no adjustment)
};

// Adjusts every opponent's OppStrength and the race's default strength
// (RaceState::OppPerformance); clears the hold flag (RaceState::LeadFlag) once
// the player reaches the lead position.
void AdjustOpponentPace(RoadState& roads, PaceCars cars, RaceState& state, const OpponentPaceRace& race);

}  // namespace bm
