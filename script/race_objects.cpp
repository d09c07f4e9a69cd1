#include "script/race_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "race/race_info.h"
#include "race/race_info_script.h"
#include "race/race_state.h"
#include "roads/ai/ki_driver.h"
#include "roads/car_roads.h"
#include "roads/road_state.h"
#include "script/objective_arguments.h"
#include "script/trigger_system.h"
#include "vehicles/car.h"
#include "vehicles/car_script.h"

namespace bm {
namespace {

constexpr float kKmhToMs = 0.2777778f;

RaceInfoBlock* RaceOf(lua_State* L) {
    return static_cast<RaceInfoBlock*>(CheckObjectOf(L, 1, RaceInfoClass()));
}

Car* CarOf(lua_State* L, int index) {
    return static_cast<Car*>(static_cast<CarScriptFields*>(CheckObjectOf(L, index, CarClass())));
}

bool Computer(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}

// ---- RaceInfo ---------------------------------------------------------------

int RaceNothing(lua_State* L) {
    RaceOf(L);
    return 0;
}

int RaceSetObjective(lua_State* L) {
    RaceOf(L);
    return SetObjectiveMethod(L, CurrentRaceState().RaceMode, Cars().NumCars);
}

int RaceSetOppMaxSpeed(lua_State* L) {
    RaceInfoBlock* race = RaceOf(L);
    if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TNUMBER)
        race->OppMaxSpeed = static_cast<float>(lua_tonumber(L, 2)) * kKmhToMs;
    return 0;
}

int RaceSetStopTime(lua_State* L) {
    RaceInfoBlock* race = RaceOf(L);
    if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TNUMBER)
        race->StopTime = static_cast<float>(lua_tonumber(L, 2));
    return 0;
}

int RaceSetPlayerControlEnabled(lua_State* L) {
    RaceInfoBlock* race = RaceOf(L);
    if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TBOOLEAN)
        race->PlayerControlEnabled = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}

int RaceSetDestroyDamageFactor(lua_State* L) {
    RaceInfoBlock* race = RaceOf(L);
    if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TNUMBER)
        race->DestroyDamageFactor = static_cast<float>(lua_tonumber(L, 2));
    return 0;
}

const ScriptMethod kRaceInfoMethods[] = {
    {"SetCountdown", RaceNothing},
    {"SetEngineExit", RaceNothing},
    {"ExitDemo", RaceNothing},
    {"SetObjective", RaceSetObjective},
    {"DelObjective", RaceNothing},
    {"SetObjectiveValue", RaceNothing},
    {"SetObjectiveText", RaceNothing},
    {"SetObjectiveList", RaceNothing},
    {"SetOppMaxSpeed", RaceSetOppMaxSpeed},
    {"FinishRace", RaceNothing},
    {"WaypointsNum", RaceNothing},
    {"StartTraffic", RaceNothing},
    {"StopTraffic", RaceNothing},
    {"SetStopTime", RaceSetStopTime},
    {"SetPlayerControlEnabled", RaceSetPlayerControlEnabled},
    {"SetDestroyDamageFactor", RaceSetDestroyDamageFactor},
    {"ShowMirror", RaceNothing},
    {"ResetDmgProp", RaceNothing},
};

// ---- Car ----------------------------------------------------------------------

int CarNothing(lua_State* L) {
    CarOf(L, 1);
    return 0;
}

int CarIndex(lua_State* L) {
    lua_pushinteger(L, CarOf(L, 1)->Slot);
    return 1;
}

int CarIsPlayer(lua_State* L) {
    lua_pushboolean(L, !Computer(*CarOf(L, 1)));
    return 1;
}

int CarName(lua_State* L) {
    const Car* car = CarOf(L, 1);
    if (car->Slot < 0 || car->Slot >= kRaceCarCount) return 0;
    const char* name = RaceInfo.Cars[car->Slot].DriverName;
    lua_pushlstring(L, name, ::strnlen(name, kDriverNameSize));
    return 1;
}

int CarSetSiren(lua_State* L) {
    Car* car = CarOf(L, 1);
    if (lua_gettop(L) != 3 || lua_type(L, 2) != LUA_TBOOLEAN || lua_type(L, 3) != LUA_TBOOLEAN)
        return luaL_error(L, "2 booleans expected as parameters!");
    if (car->HasSiren == 0 || !(car->SirenPhase > 0.0f)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const bool a = lua_toboolean(L, 2) != 0;
    const bool b = lua_toboolean(L, 3) != 0;
    car->SirenState = a ? 1 : (b ? 2 : 0);
    car->SirenOn = a || b ? 1 : 0;
    lua_pushboolean(L, 1);
    return 1;
}

int CarSetDirt(lua_State* L) {
    Car* car = CarOf(L, 1);
    if (lua_gettop(L) != 2 || lua_type(L, 2) != LUA_TBOOLEAN)
        return luaL_error(L, "AutoStruct_SetDirt(): 1 boolean expected as parameters!");
    car->DirtRequest = lua_toboolean(L, 2) ? 1 : -1;
    return 0;
}

int CarGetDistanceTo(lua_State* L) {
    const Car* car = CarOf(L, 1);
    const Car* other = CarOf(L, 2);
    // Positions are in game units (metres x 10).
    const float dx = (car->Pos[0] - other->Pos[0]) * 0.1f;
    const float dy = (car->Pos[1] - other->Pos[1]) * 0.1f;
    const float dz = (car->Pos[2] - other->Pos[2]) * 0.1f;
    lua_pushnumber(L, std::sqrt(dx * dx + dy * dy + dz * dz));
    return 1;
}

// A number field of the table at index 2 overrides the profile's value.
void NumberField(lua_State* L, const char* key, float* value, float scale = 1.0f) {
    lua_getfield(L, 2, key);
    if (lua_type(L, -1) == LUA_TNUMBER) *value = static_cast<float>(lua_tonumber(L, -1)) * scale;
    lua_pop(L, 1);
}

void FlagField(lua_State* L, const char* key, uint16_t bit, uint16_t* flags) {
    lua_getfield(L, 2, key);
    if (lua_type(L, -1) == LUA_TBOOLEAN) {
        if (lua_toboolean(L, -1))
            *flags = static_cast<uint16_t>(*flags | bit);
        else
            *flags = static_cast<uint16_t>(*flags & ~bit);
    }
    lua_pop(L, 1);
}

int CarSetRoadCosts(lua_State* L) {
    Car* car = CarOf(L, 1);
    if (car->Slot < 0 || car->Slot >= kMaxCars) return 0;
    RoadCosts profile;
    profile.SetDefaults();
    if (lua_gettop(L) == 2 && lua_istable(L, 2)) {
        NumberField(L, "MaxSpeed", &profile.MaxSpeed, kKmhToMs);
        FlagField(L, "FlagPlayer", RoadCosts::FlagPlayer, &profile.flags);
        FlagField(L, "FlagKi", RoadCosts::FlagKi, &profile.flags);
        FlagField(L, "FlagCruise", RoadCosts::FlagCruise, &profile.flags);
        NumberField(L, "OneWay_Might", &profile.OneWay_Might);
        NumberField(L, "OneWay_Should", &profile.OneWay_Should);
        NumberField(L, "OneWay_MustNot", &profile.OneWay_MustNot);
        NumberField(L, "Type_NotInMap", &profile.Type_NotInMap);
        NumberField(L, "Type_Freeway", &profile.Type_Freeway);
        NumberField(L, "Type_SemiFreeway", &profile.Type_SemiFreeway);
        NumberField(L, "Type_FederalRoad", &profile.Type_FederalRoad);
        NumberField(L, "Type_MajorStreet", &profile.Type_MajorStreet);
        NumberField(L, "Type_SmallStreet", &profile.Type_SmallStreet);
        NumberField(L, "Type_BypassRoad", &profile.Type_BypassRoad);
        NumberField(L, "Type_BypassNoKI", &profile.Type_BypassNoKI);
    }
    // The table is read; nothing below raises.
    RoadState& roads = Roads();
    roads.cars[static_cast<size_t>(car->Slot)].roadCosts = profile;
    AllocRoadCosts(roads, *car, profile);
    return 0;
}

// Car:SetKiModule(name, [arguments]): the module command of the computer
// driver with up to three arguments, each a number, a table of numbers
// (read at the keys 1 to its length, at most kMaxKiTableValues) or nothing.
constexpr int kMaxKiTableValues = 16;

int CarSetKiModule(lua_State* L) {
    Car* car = CarOf(L, 1);
    const int n = lua_gettop(L);
    const char* name = n >= 2 && lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
    // Plain storage only: nothing here has a destructor.
    double values[3][kMaxKiTableValues] = {};
    KiArg args[3];
    int count = 0;
    for (int i = 3; i <= n && count < 3; ++i, ++count) {
        if (lua_type(L, i) == LUA_TNUMBER) {
            args[count] = KiArg::Number(static_cast<double>(lua_tonumber(L, i)));
        } else if (lua_istable(L, i)) {
            const int length = std::min(static_cast<int>(lua_objlen(L, i)), kMaxKiTableValues);
            for (int k = 0; k < length; ++k) {
                lua_rawgeti(L, i, k + 1);
                values[count][k] = static_cast<double>(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
            args[count] = KiArg::Table(std::span<const double>(values[count], static_cast<size_t>(length)));
        }
    }
    SetKiModule(Roads(), Cars(), *car, name, std::span<const KiArg>(args, static_cast<size_t>(count)));
    return 0;
}

const ScriptMethod kCarMethods[] = {
    {"Index", CarIndex},
    {"IsPlayer", CarIsPlayer},
    {"Name", CarName},
    {"SetBack", CarNothing},
    {"SetKiModule", CarSetKiModule},
    {"SetSpeedMarker", CarNothing},
    {"SetSiren", CarSetSiren},
    {"Explode", CarNothing},
    {"OnBombed", CarNothing},
    {"BelowIndex", CarNothing},
    {"SetDirt", CarSetDirt},
    {"Repair", CarNothing},
    {"GetDistanceTo", CarGetDistanceTo},
    {"SetRoadCosts", CarSetRoadCosts},
    {"AdjustPower", CarNothing},
    {"Boost", CarNothing},
};

// ---- PlayerStats ------------------------------------------------------------

int SetRedHerringFlag(lua_State* L) {
    TriggerSystemOf(L).host().SetRedHerringFlag(lua_gettop(L) == 1 && lua_toboolean(L, 1));
    return 0;
}

int GetRedHerringFlag(lua_State* L) {
    lua_pushboolean(L, TriggerSystemOf(L).host().RedHerringFlag());
    return 1;
}

const luaL_Reg kPlayerStats[] = {
    {"SetRedHerringFlag", SetRedHerringFlag},
    {"GetRedHerringFlag", GetRedHerringFlag},
    {nullptr, nullptr},
};

void PushEmptyTable(lua_State* L, const char* global) {
    lua_newtable(L);
    lua_setglobal(L, global);
}

int PublishEntry(lua_State* L) {
    if (LuaObject::Push(RaceInfoClass(), L, &RaceInfo, true))
        lua_setglobal(L, "RaceInfos");
    else
        lua_pushnil(L), lua_setglobal(L, "RaceInfos");
    CarArray& cars = Cars();
    lua_newtable(L);
    const int32_t count = cars.NumCars < 0 ? 0 : (cars.NumCars > kMaxCars ? kMaxCars : cars.NumCars);
    for (int32_t i = 0; i < count; ++i) {
        CarScriptFields* fields = &ScriptFieldsOf(cars[i]);
        if (!LuaObject::Push(CarClass(), L, fields, true)) continue;
        lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "Cars");
    // Traffic, trains and helicopters come with the traffic: empty tables.
    PushEmptyTable(L, "TrafficCars");
    PushEmptyTable(L, "Trains");
    PushEmptyTable(L, "Helis");
    luaL_register(L, "PlayerStats", kPlayerStats);
    lua_pop(L, 1);
    return 0;
}

}  // namespace

LuaBinding* RaceInfoClass() {
    // Never destroyed: script values may outlive the static objects at exit.
    static ScriptClass& cls = *new ScriptClass(kRaceInfoScriptView, sizeof(RaceInfoBlock), kRaceInfoMethods);
    return cls.header();
}

LuaBinding* CarClass() {
    // Never destroyed: script values may outlive the static objects at exit.
    static ScriptClass& cls = *new ScriptClass(kCarScriptView, sizeof(CarScriptFields), kCarMethods);
    return cls.header();
}

void PublishRaceObjects(TriggerSystem& system) {
    if (system.state() == nullptr) return;
    system.Enter(PublishEntry, nullptr, "publishing the race objects");
}

}  // namespace bm
