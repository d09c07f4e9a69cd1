#pragma once
// The script classes of the traffic: "TrafficCar", "Train" and "Heli", and
// the tables "TrafficCars", "Trains" and "Helis" the race publishes (keys
// from 0; a train is one entry, its first car).

#include <cstdint>
#include <span>

#include "race/race_interfaces.h"
#include "script/lua_binding.h"

namespace bm {

LuaBinding* TrafficCarClass();
LuaBinding* TrainClass();
LuaBinding* HeliClass();

// Inside an entry: the three tables as globals (replacing earlier ones).
void PublishVehicleTables(lua_State* L, const ScriptVehicleLists& vehicles);

class TriggerSystem;
// The system's vehicle lists emptied and the three tables published empty
// (the race's vehicles are about to go).
void WithdrawVehicleTables(TriggerSystem& system);

}  // namespace bm
