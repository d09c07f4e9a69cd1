#pragma once
// The race's objects as the mission scripts see them: the globals
// "RaceInfos" (the race block), "Cars", "TrafficCars", "Trains", "Helis"
// and the library "PlayerStats", with the script classes of each.

#include "script/lua_binding.h"

namespace bm {

class TriggerSystem;

// The class tables (validated and sorted at their first use). Further
// classes of the game are added the same way: a ScriptClass in a static,
// built from the record's script view and its methods.
LuaBinding* RaceInfoClass();
LuaBinding* CarClass();

// Publishes the globals into the state (replacing earlier ones); runs as one
// protected entry. Nothing without a state.
void PublishRaceObjects(TriggerSystem& system);

}  // namespace bm
