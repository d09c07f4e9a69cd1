#include "race/race_info.h"

namespace bm {

RaceInfoBlock RaceInfo;

}  // namespace bm
