/*
 * Lets Lua scripts reach the race's traffic cars, trains and helicopters. Publishing pushes each
 * listed vehicle as an object of its script class into a fresh global table; a method called on
 * such an object first checks argument 1 against that class, then reads the native vehicle or
 * writes a request into it. The train and helicopter index lookups search the lists held by the
 * trigger system, so those lists and the published tables must describe the same vehicles.
 * Withdrawal empties both.
 */
#include "script/vehicle_classes.h"

#include "script/trigger_system.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_damage.h"

namespace bm {
namespace {

// 1 / 3.6: a script speed of 90 km/h is stored as 25 m/s.
constexpr float kKmhToMetres = 0.2777778f;

TrafficCar* TrafficCarOf(lua_State* L) {
    return static_cast<TrafficCar*>(CheckObjectOf(L, 1, TrafficCarClass()));
}

Train* TrainOf(lua_State* L) {
    return static_cast<Train*>(CheckObjectOf(L, 1, TrainClass()));
}

Heli* HeliOf(lua_State* L) {
    return static_cast<Heli*>(CheckObjectOf(L, 1, HeliClass()));
}

int TrafficIndex(lua_State* L) {
    lua_pushinteger(L, TrafficCarOf(L)->Index);
    return 1;
}

// Explode([delay]): the car explodes after the delay (at least 0.001 s).
int TrafficExplode(lua_State* L) {
    TrafficCar* car = TrafficCarOf(L);
    // A missing or non-number delay counts as 0.
    const float delay = IsScriptNumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    RequestTrafficExplosion(*car, delay);
    return 0;
}

// The train's key in "Trains": the trains whose last car lies before it in
// the train array.
int TrainIndex(lua_State* L) {
    const Train* train = TrainOf(L);
    const std::span<Train> units = TriggerSystemOf(L).vehicleLists().trains;
    int32_t index = 0;
    for (const Train& unit : units) {
        // Cars match by address, so a car outside the current list gives the script no value.
        if (&unit == train) {
            lua_pushinteger(L, index);
            return 1;
        }
        // Counted after the comparison, so a last car still belongs to its own train. With trains
        // of 3 and 2 cars, units 0 to 2 give 0 and units 3 and 4 give 1.
        if (unit.next == nullptr) ++index;
    }
    return 0;
}

// SetSpeed(km/h, acceleration in m/s^2): exactly two numbers.
int TrainSetSpeed(lua_State* L) {
    Train* train = TrainOf(L);
    // The count of 3 includes the object itself. Other arguments leave the train unchanged,
    // without a Lua error.
    if (lua_gettop(L) != 3 || !IsScriptNumber(L, 2) || !IsScriptNumber(L, 3)) return 0;
    train->targetSpeed = static_cast<float>(lua_tonumber(L, 2)) * kKmhToMetres;
    train->accel = static_cast<float>(lua_tonumber(L, 3));
    return 0;
}

int HeliIndex(lua_State* L) {
    const Heli* heli = HeliOf(L);
    const std::span<Heli> helis = TriggerSystemOf(L).vehicleLists().helis;
    for (size_t i = 0; i < helis.size(); ++i) {
        if (&helis[i] == heli) {
            lua_pushinteger(L, static_cast<lua_Integer>(i));
            return 1;
        }
    }
    return 0;
}

int HeliSetSpeed(lua_State* L) {
    Heli* heli = HeliOf(L);
    if (lua_gettop(L) != 3 || !IsScriptNumber(L, 2) || !IsScriptNumber(L, 3)) return 0;
    heli->targetSpeed = static_cast<float>(lua_tonumber(L, 2)) * kKmhToMetres;
    heli->accel = static_cast<float>(lua_tonumber(L, 3));
    return 0;
}

int HeliSetVisible(lua_State* L) {
    Heli* heli = HeliOf(L);
    // The type is tested first because lua_toboolean would take the number 0 as true.
    if (lua_gettop(L) != 2 || lua_type(L, 2) != LUA_TBOOLEAN) return 0;
    heli->visibilityCommand = lua_toboolean(L, 2) ? 1 : -1;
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
    static ScriptClass& cls = *new ScriptClass("Train", sizeof(Train), kTrainMethods);
    return cls.header();
}

LuaBinding* HeliClass() {
    static ScriptClass& cls = *new ScriptClass("Heli", sizeof(Heli), kHeliMethods);
    return cls.header();
}

void PublishVehicleTables(lua_State* L, const ScriptVehicleLists& vehicles) {
    // The traffic cars in order.
    lua_newtable(L);
    // A null slot leaves a gap, so later cars keep their slot number as key.
    for (size_t i = 0; i < vehicles.traffic.size(); ++i)
        if (vehicles.traffic[i] != nullptr &&
            LuaObject::Push(TrafficCarClass(), L, vehicles.traffic[i], true))
            lua_rawseti(L, -2, static_cast<int>(i));
    lua_setglobal(L, "TrafficCars");
    // The first car of each train; the cars coupled to it take no key.
    lua_newtable(L);
    int key = 0;
    for (Train& unit : vehicles.trains) {
        if (unit.prev != nullptr) continue;
        if (LuaObject::Push(TrainClass(), L, &unit, true)) lua_rawseti(L, -2, key);
        // Advances even when the push fails, so later trains keep their numbers.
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
    // Empty lists skip every loop, but the globals still get new tables. A script that kept a
    // reference to an old table still sees its entries.
    PublishVehicleTables(L, {});
    return 0;
}

}  // namespace

void WithdrawVehicleTables(TriggerSystem& system) {
    // Done first and without needing a Lua state, so the lists are empty even if the entry fails.
    system.SetVehicleLists({});
    // The entry logs its own error; the tables are emptied as far as it got.
    if (system.state() != nullptr)
        static_cast<void>(system.Enter(WithdrawEntry, nullptr, "withdrawing the race's vehicles"));
}

}  // namespace bm
