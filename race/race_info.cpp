#include "race/race_info.h"

namespace bm {

RaceInfoBlock RaceInfo;
RaceInfoBlock RaceInfoAtStart;
RaceInfoBlock PrevRaceInfo;

}  // namespace bm
