#pragma once
// The race-wide variables beside the race block that the race keeps while it
// runs: the race mode word (a copy of RaceInfo.RaceMode that the fill and the
// loader write and the per-frame code reads) and the state of the "Contact"
// mode's car switch. The race start resets them.
//
// Thread rule: main thread only (the loader writes the mode word while the
// main thread shows the loading page).

#include <cstdint>

namespace bm {

struct RaceState {
    int32_t RaceMode = 0;       // the mode of the running race
    float SwitchDamage = 0.0f;  // Damage of the car the player left at the last car switch
    uint8_t CarSwitched = 0;    // a car switch happened in this race
};

// The one record of the process.
RaceState& CurrentRaceState();

}  // namespace bm
