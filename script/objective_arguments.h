#pragma once
// RaceInfos:SetObjective (name, callback, kind, parameters ...): checks the
// objective's kind, argument count, types and ranges in that order, each
// failure raising its message ("Wrong number of Params for
// SetObjective("Stop")" ...), and makes a valid objective the race's
// (script/script_objectives.h). Called with the race's mode and number of
// active cars.

#include <cstdint>

#include "scriptvm/lua_api.h"

namespace bm {

int SetObjectiveMethod(lua_State* L, int32_t raceMode, int32_t carCount);

}  // namespace bm
