/*
 * Holds the shared race time record, constructed on the first call.
 */
#include "race/race_time.h"

namespace bm {

RaceTimeState& CurrentRaceTime() {
    static RaceTimeState state;
    return state;
}

}  // namespace bm
