#include "script/vehicle_classes.h"

#include "script/trigger_system.h"
#include "traffic/rail_and_air.h"
#include "traffic/traffic_car.h"

namespace bm {
namespace {

constexpr float kKmhToMetres = 0.2777778f;

TrafficCar* TrafficCarOf(lua_State* L) {
    return static_cast<TrafficCar*>(CheckObjectOf(L, 1, TrafficCarClass()));
}

TrainUnit* TrainOf(lua_State* L) {
    return static_cast<TrainUnit*>(CheckObjectOf(L, 1, TrainClass()));
}

Helicopter* HeliOf(lua_State* L) {
    return static_cast<Helicopter*>(CheckObjectOf(L, 1, HeliClass()));
}

int TrafficIndex(lua_State* L) {
    lua_pushinteger(L, TrafficCarOf(L)->Index);
    return 1;
}

// Explode([delay]): at least 0.001 s.
int TrafficExplode(lua_State* L) {
    TrafficCar* car = TrafficCarOf(L);
    const float delay = IsScriptNumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    car->ExplosionDelay = delay >= 0.001f ? delay : 0.001f;
    car->ExplodeRequest = 1;
    return 0;
}

// The train's key in "Trains": the complete trains before it in the train
// array (units without a following unit).
int TrainIndex(lua_State* L) {
    const TrainUnit* train = TrainOf(L);
    const std::span<TrainUnit> units = TriggerSystemOf(L).vehicleLists().trains;
    int32_t index = 0;
    for (const TrainUnit& unit : units) {
        if (&unit == train) {
            lua_pushinteger(L, index);
            return 1;
        }
        if (unit.Next == nullptr) ++index;
    }
    return 0;
}

// SetSpeed(km/h, second value): exactly two numbers.
int TrainSetSpeed(lua_State* L) {
    TrainUnit* train = TrainOf(L);
    if (lua_gettop(L) != 3 || !IsScriptNumber(L, 2) || !IsScriptNumber(L, 3)) return 0;
    train->TargetSpeed = static_cast<float>(lua_tonumber(L, 2)) * kKmhToMetres;
    train->SecondSpeed = static_cast<float>(lua_tonumber(L, 3));
    return 0;
}

int HeliIndex(lua_State* L) {
    const Helicopter* heli = HeliOf(L);
    const std::span<Helicopter> helis = TriggerSystemOf(L).vehicleLists().helis;
    for (size_t i = 0; i < helis.size(); ++i) {
        if (&helis[i] == heli) {
            lua_pushinteger(L, static_cast<lua_Integer>(i));
            return 1;
        }
    }
    return 0;
}

int HeliSetSpeed(lua_State* L) {
    Helicopter* heli = HeliOf(L);
    if (lua_gettop(L) != 3 || !IsScriptNumber(L, 2) || !IsScriptNumber(L, 3)) return 0;
    heli->TargetSpeed = static_cast<float>(lua_tonumber(L, 2)) * kKmhToMetres;
    heli->SecondSpeed = static_cast<float>(lua_tonumber(L, 3));
    return 0;
}

int HeliSetVisible(lua_State* L) {
    Helicopter* heli = HeliOf(L);
    if (lua_gettop(L) != 2 || lua_type(L, 2) != LUA_TBOOLEAN) return 0;
    heli->Visibility = lua_toboolean(L, 2) ? 1 : -1;
    return 0;
}

const ScriptMethod kTrafficCarMethods[] = {{"Index", TrafficIndex}, {"Explode", TrafficExplode}};
const ScriptMethod kTrainMethods[] = {{"Index", TrainIndex}, {"SetSpeed", TrainSetSpeed}};
const ScriptMethod kHeliMethods[] = {
    {"Index", HeliIndex}, {"SetSpeed", HeliSetSpeed}, {"SetVisible", HeliSetVisible}};

}  // namespace

LuaBinding* TrafficCarClass() {
    // Never destroyed: script values may outlive the static objects at exit.
    static ScriptClass& cls = *new ScriptClass("TrafficCar", sizeof(TrafficCar), kTrafficCarMethods);
    return cls.header();
}

LuaBinding* TrainClass() {
    static ScriptClass& cls = *new ScriptClass("Train", sizeof(TrainUnit), kTrainMethods);
    return cls.header();
}

LuaBinding* HeliClass() {
    static ScriptClass& cls = *new ScriptClass("Heli", sizeof(Helicopter), kHeliMethods);
    return cls.header();
}

void PublishVehicleTables(lua_State* L, const ScriptVehicleLists& vehicles) {
    // The traffic cars in order.
    lua_newtable(L);
    for (size_t i = 0; i < vehicles.traffic.size(); ++i)
        if (vehicles.traffic[i] != nullptr &&
            LuaObject::Push(TrafficCarClass(), L, vehicles.traffic[i], true))
            lua_rawseti(L, -2, static_cast<int>(i));
    lua_setglobal(L, "TrafficCars");
    // The head unit of each train; coupled units take no key.
    lua_newtable(L);
    int key = 0;
    for (TrainUnit& unit : vehicles.trains) {
        if (unit.Previous != nullptr) continue;
        if (LuaObject::Push(TrainClass(), L, &unit, true)) lua_rawseti(L, -2, key);
        ++key;
    }
    lua_setglobal(L, "Trains");
    lua_newtable(L);
    for (size_t i = 0; i < vehicles.helis.size(); ++i)
        if (LuaObject::Push(HeliClass(), L, &vehicles.helis[i], true))
            lua_rawseti(L, -2, static_cast<int>(i));
    lua_setglobal(L, "Helis");
}

namespace {

int WithdrawEntry(lua_State* L) {
    PublishVehicleTables(L, {});
    return 0;
}

}  // namespace

void WithdrawVehicleTables(TriggerSystem& system) {
    system.SetVehicleLists({});
    // The entry logs its own error; the tables are emptied as far as it got.
    if (system.state() != nullptr)
        static_cast<void>(system.Enter(WithdrawEntry, nullptr, "withdrawing the race's vehicles"));
}

}  // namespace bm
