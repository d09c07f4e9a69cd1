/*
 * Defines the three race blocks and resets one by copying a constant default.
 */
#include "race/race_info.h"

namespace bm {

RaceInfoBlock RaceInfo;
RaceInfoBlock RaceInfoAtStart;
RaceInfoBlock PrevRaceInfo;

void ClearRaceInfo(RaceInfoBlock& block) {
    static const RaceInfoBlock kDefault{};
    block = kDefault;
}

}  // namespace bm
