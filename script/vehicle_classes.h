#pragma once
// The script classes of the traffic: "TrafficCar", "Train" and "Heli", and
// the tables "TrafficCars", "Trains" and "Helis" the race publishes (keys
// from 0; a train is one entry, its head unit). Until the traffic is built
// the race has no such vehicles and the tables are empty.

#include <cstdint>
#include <span>

#include "script/lua_binding.h"

namespace bm {

struct Helicopter;
struct TrafficCar;
struct TrainUnit;

// The vehicles of the running race: the traffic cars in the traffic
// manager's order, the train array (the units of a train one after the
// other), the helicopter array.
struct ScriptVehicleLists {
    std::span<TrafficCar* const> traffic;
    std::span<TrainUnit> trains;
    std::span<Helicopter> helis;
};

LuaBinding* TrafficCarClass();
LuaBinding* TrainClass();
LuaBinding* HeliClass();

// Inside an entry: the three tables as globals (replacing earlier ones).
void PublishVehicleTables(lua_State* L, const ScriptVehicleLists& vehicles);

}  // namespace bm
