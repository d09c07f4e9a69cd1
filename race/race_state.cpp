#include "race/race_state.h"

namespace bm {

RaceState& CurrentRaceState() {
    static RaceState state;
    return state;
}

}  // namespace bm
