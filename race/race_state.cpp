/*
 * Holds the running race's state, cheat flags and menu state as function-local statics, each
 * constructed on first call and shared by reference.
 */
#include "race/race_state.h"

#include "race/race_menu_state.h"

namespace bm {

RaceState& CurrentRaceState() {
    static RaceState state;
    return state;
}

RaceCheatFlags& CurrentRaceCheats() {
    static RaceCheatFlags flags;
    return flags;
}

RaceMenuState& CurrentRaceMenuState() {
    static RaceMenuState state;
    return state;
}

}  // namespace bm
