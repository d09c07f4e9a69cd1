#include "script/race_objects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "control/car_explosion.h"
#include "control/objective_kinds.h"
#include "control/objectives.h"
#include "control/race_phase.h"
#include "control/race_traffic.h"
#include "drivers/ki_driver.h"
#include "platform/config.h"
#include "platform/vec3.h"
#include "race/objective_records.h"
#include "race/race_info.h"
#include "race/race_info_script.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "roads/car_roads.h"
#include "roads/road_state.h"
#include "script/objective_arguments.h"
#include "script/trigger_system.h"
#include "script/vehicle_classes.h"
#include "vehicles/car.h"
#include "vehicles/car_script.h"
#include "vehicles/deformation_history.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

constexpr float kKmhToMs = 0.2777778f;
constexpr float kKmhToMph = 0.6214268f;
constexpr float kCountdownSeconds = 4.0f;

RaceInfoBlock* RaceOf(lua_State* L) {
    return static_cast<RaceInfoBlock*>(CheckObjectOf(L, 1, RaceInfoClass()));
}

Car* CarOf(lua_State* L, int index) {
    return static_cast<Car*>(static_cast<CarScriptFields*>(CheckObjectOf(L, index, CarClass())));
}

bool Computer(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}

int32_t ActiveCarCount() {
    return std::clamp(Cars().NumCars, 0, kMaxCars);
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

// SetCountdown([seconds]): before the start, the player's car leaves the
// given seconds (4 unless exactly one number is given) from now.
int RaceSetCountdown(lua_State* L) {
    const RaceInfoBlock* race = RaceOf(L);
    const float seconds = lua_gettop(L) == 2 && IsScriptNumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2))
                                                                     : kCountdownSeconds;
    // After the start the call changes nothing, as the script's library
    // says; the script gets no result either way.
    static_cast<void>(SetScriptCountdown(CurrentRaceState(), *race, seconds));
    return 0;
}

// FinishRace([success]): unless the race is already ending, the player's
// car finishes; the front end takes the result (exactly one boolean) or
// none, and leaves the locations mode.
int RaceFinishRace(lua_State* L) {
    RaceOf(L);
    ScriptRaceResult result = ScriptRaceResult::None;
    if (lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TBOOLEAN)
        result = lua_toboolean(L, 2) ? ScriptRaceResult::Success : ScriptRaceResult::Failure;
    if (FinishPlayerByScript(CurrentRaceState(), Cars())) TriggerSystemOf(L).host().FinishRace(result);
    return 0;
}

// SetEngineExit(seconds): the race's ending lasts that long (counted from
// the end of the race once it is over).
int RaceSetEngineExit(lua_State* L) {
    RaceOf(L);
    if (lua_gettop(L) != 2 || !IsScriptNumber(L, 2)) return 0;
    RaceState& state = CurrentRaceState();
    const auto seconds = static_cast<float>(lua_tonumber(L, 2));
    state.ExitDelay = state.RacePhase == kPhaseEnding ? seconds + state.PhaseTimer : seconds;
    return 0;
}

// WaypointsNum(car): the points of the car's waypoint route, 0 without one.
int RaceWaypointsNum(lua_State* L) {
    RaceOf(L);
    int32_t count = 0;
    if (lua_gettop(L) == 2 && IsScriptNumber(L, 2)) {
        const int32_t car = ScriptNumberToInt(lua_tonumber(L, 2));
        const RoadState& roads = Roads();
        if (car >= 0 && car < ActiveCarCount()) {
            const int32_t route = roads.cars[static_cast<size_t>(car)].ki.KiRoute;
            if (route >= 0 && static_cast<size_t>(route) < roads.waypoints.routes.size())
                count = roads.waypoints.routes[static_cast<size_t>(route)].pointCount;
        }
    }
    lua_pushinteger(L, count);
    return 1;
}

// StartTraffic(seconds): the traffic starts that long after now on the
// race's running clock.
int RaceStartTraffic(lua_State* L) {
    RaceOf(L);
    if (lua_gettop(L) != 2 || !IsScriptNumber(L, 2)) return 0;
    RaceState& state = CurrentRaceState();
    state.TrafficStartTime = state.RaceClockAll + static_cast<float>(lua_tonumber(L, 2));
    return 0;
}

// StopTraffic(): the traffic halts (its manager places no more cars), if
// the race has traffic.
int RaceStopTraffic(lua_State* L) {
    RaceOf(L);
    static_cast<void>(StopRaceTraffic());  // false: no traffic to stop
    return 0;
}

int RaceShowMirror(lua_State* L) {
    RaceOf(L);
    if (lua_gettop(L) != 2 || lua_type(L, 2) != LUA_TBOOLEAN) return 0;
    CurrentRaceMenuState().Display.MirrorShown = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}

// ResetDmgProp(): the damage caused so far counts from 0 again.
int RaceResetDmgProp(lua_State* L) {
    RaceOf(L);
    RaceInfo.GoalProgress[kGoalMaxDamageCaused] = 0;
    return 0;
}

bool IsWord(const char* text, const char* word) {
    for (; *text != '\0' && *word != '\0'; ++text, ++word)
        if (std::tolower(static_cast<unsigned char>(*text)) !=
            std::tolower(static_cast<unsigned char>(*word)))
            return false;
    return *text == *word;
}

// An objective's name: a text, or a number as its text; null for anything
// else.
const char* ObjectiveName(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, index) : nullptr;
}

const char* KindName(int32_t typeId) {
    for (const ObjectiveKindName& k : kObjectiveKindNames)
        if (k.typeId == typeId) return k.name;
    return "";
}

// DelObjective(name, [result]): "Success" or "Failure" decides the objective
// without its callback; then it leaves the book (settled and retired).
int RaceDelObjective(lua_State* L) {
    RaceOf(L);
    const char* name = ObjectiveName(L, 2);
    if (name == nullptr) return 0;
    const char* result = lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : nullptr;
    if (Objective* objective = FindObjective(name)) {
        objective->Silent = 1;
        if (result != nullptr && IsWord(result, "Success")) objective->Succeed();
        if (result != nullptr && IsWord(result, "Failure")) objective->Fail();
    }
    SetNamedObjective(name, nullptr);
    return 0;
}

// SetObjectiveValue(name, value, [notify or number]): "Success" and
// "Failure" decide the objective, any other value goes to the kind with the
// number that follows it. The callback is silent unless notify is true.
int RaceSetObjectiveValue(lua_State* L) {
    RaceOf(L);
    if (lua_gettop(L) < 3 || lua_type(L, 2) != LUA_TSTRING || lua_type(L, 3) != LUA_TSTRING) return 0;
    Objective* objective = FindObjective(lua_tostring(L, 2));
    if (objective == nullptr) return 0;
    const char* value = lua_tostring(L, 3);
    const bool notify = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
    std::optional<double> number;
    if (IsScriptNumber(L, 4)) number = static_cast<double>(lua_tonumber(L, 4));
    objective->Silent = notify ? 0 : 1;
    bool accepted = true;
    if (IsWord(value, "Failure"))
        objective->Fail();
    else if (IsWord(value, "Success"))
        objective->Succeed();
    else
        accepted = objective->SetValue(value, number);
    objective->Silent = 0;
    if (!accepted)
        return luaL_error(L, "Wrong Param types for SetObjective(\"%s\")\n", KindName(objective->TypeId()));
    return 0;
}

int RaceSetObjectiveText(lua_State* L) {
    RaceOf(L);
    if (lua_gettop(L) < 3 || lua_type(L, 2) != LUA_TSTRING || lua_type(L, 3) != LUA_TSTRING) return 0;
    if (Objective* objective = FindObjective(lua_tostring(L, 2))) {
        objective->Text = lua_tostring(L, 3);
        objective->HasText = 1;
    }
    return 0;
}

int RaceSetObjectiveList(lua_State* L) {
    RaceOf(L);
    if (lua_gettop(L) < 3 || lua_type(L, 2) != LUA_TSTRING || lua_type(L, 3) != LUA_TBOOLEAN) return 0;
    SetObjectiveListed(lua_tostring(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}

const ScriptMethod kRaceInfoMethods[] = {
    {"SetCountdown", RaceSetCountdown},
    {"SetEngineExit", RaceSetEngineExit},
    {"ExitDemo", RaceNothing},
    {"SetObjective", RaceSetObjective},
    {"DelObjective", RaceDelObjective},
    {"SetObjectiveValue", RaceSetObjectiveValue},
    {"SetObjectiveText", RaceSetObjectiveText},
    {"SetObjectiveList", RaceSetObjectiveList},
    {"SetOppMaxSpeed", RaceSetOppMaxSpeed},
    {"FinishRace", RaceFinishRace},
    {"WaypointsNum", RaceWaypointsNum},
    {"StartTraffic", RaceStartTraffic},
    {"StopTraffic", RaceStopTraffic},
    {"SetStopTime", RaceSetStopTime},
    {"SetPlayerControlEnabled", RaceSetPlayerControlEnabled},
    {"SetDestroyDamageFactor", RaceSetDestroyDamageFactor},
    {"ShowMirror", RaceShowMirror},
    {"ResetDmgProp", RaceResetDmgProp},
};

// ---- Car ----------------------------------------------------------------------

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
    lua_pushnumber(L, Length((LoadVec3(car->Pos) - LoadVec3(other->Pos)) * 0.1f));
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
// driver with up to three arguments, each a number, a truth value (1 or 0),
// a table of numbers (read at the keys 1 to its length, at most
// kMaxKiTableValues) or nothing.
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
        } else if (lua_type(L, i) == LUA_TBOOLEAN) {
            // A truth value ("Visibility") as 1 or 0.
            args[count] = KiArg::Boolean(lua_toboolean(L, i) != 0);
        } else if (lua_istable(L, i)) {
            const int length = std::min(static_cast<int>(lua_objlen(L, i)), kMaxKiTableValues);
            for (int k = 0; k < length; ++k) {
                lua_rawgeti(L, i, k + 1);
                values[count][k] = static_cast<double>(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
            args[count] = KiArg::Table(std::span<const double>(values[count], static_cast<size_t>(length)));
        } else if (lua_toboolean(L, i)) {
            args[count] = KiArg::Something();
        }
    }
    SetKiModule(Roads(), Cars(), *car, name, std::span<const KiArg>(args, static_cast<size_t>(count)));
    return 0;
}

// SetBack([delay]): the set-back handling puts the car back once the delay
// has run (2 s unless exactly one number is given; at least 0.001 s).
int CarSetBack(lua_State* L) {
    Car* car = CarOf(L, 1);
    float delay = 2.0f;
    if (lua_gettop(L) == 2 && IsScriptNumber(L, 2)) {
        const auto given = static_cast<float>(lua_tonumber(L, 2));
        delay = given >= 0.001f ? given : 0.001f;
    }
    car->SetBackIdle = 0.0f;
    car->SetBackTimer = delay;
    car->SetBackDone = 0;
    car->SetBackPending = 1;
    return 0;
}

// SetSpeedMarker(shown) or SetSpeedMarker(speed): the HUD's speed marker.
int CarSetSpeedMarker(lua_State* L) {
    Car* car = CarOf(L, 1);
    if (lua_gettop(L) != 2) return 0;
    if (lua_type(L, 2) == LUA_TBOOLEAN) {
        car->SpeedMarkerShown = lua_toboolean(L, 2) ? 1 : 0;
    } else if (IsScriptNumber(L, 2)) {
        const auto speed = static_cast<float>(lua_tonumber(L, 2));
        car->SpeedMarker = Switches.SpeedInMph ? speed * kKmhToMph : speed;
        car->SpeedMarkerShown = 1;
    }
    return 0;
}

// Explode([delay]): once per car (the explosion sequence arms only once).
int CarExplode(lua_State* L) {
    Car* car = CarOf(L, 1);
    const float delay = IsScriptNumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    RequestCarExplosion(*car, delay);
    return 0;
}

// OnBombed(): every Bombs objective of the book whose target is this car
// counts the bomb. Their callbacks run protected: nothing raises here.
int CarOnBombed(lua_State* L) {
    const int32_t slot = CarOf(L, 1)->Slot;
    std::vector<BombsObjective*> targets;
    for (auto& [name, objective] : Objectives().Active) {
        auto* bombs = objective != nullptr && objective->TypeId() == kObjectiveBombs
                          ? static_cast<BombsObjective*>(objective.get())
                          : nullptr;
        if (bombs != nullptr && bombs->TargetCar == slot) targets.push_back(bombs);
    }
    // (A callback may replace or remove an objective: it stays alive
    // until the end of the step.)
    for (BombsObjective* bombs : targets)
        bombs->OnBombed();
    return 0;
}

// Whether car a lies beneath the body of car b: a's position in b's axes
// within b's box widened by 3 units across and along, and from 10 units
// below to 3 units above its lower face.
bool BeneathBody(const Car& a, const Car& b) {
    const float d[3] = {a.Pos[0] - b.Pos[0], a.Pos[1] - b.Pos[1], a.Pos[2] - b.Pos[2]};
    float p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = d[0] * b.Rot[k] + d[1] * b.Rot[3 + k] + d[2] * b.Rot[6 + k];
    const float* box = b.Bounds;
    return p[0] >= box[0] - 3.0f && p[0] <= box[3] + 3.0f && p[1] >= box[1] - 10.0f &&
           p[1] <= box[1] + 3.0f && p[2] >= box[2] - 3.0f && p[2] <= box[5] + 3.0f;
}

int CarBelowIndex(lua_State* L) {
    const Car* car = CarOf(L, 1);
    const CarArray& cars = Cars();
    const RoadState& roads = Roads();
    for (int32_t i = 0; i < ActiveCarCount(); ++i) {
        if (i == car->Slot || roads.cars[static_cast<size_t>(i)].ki.KiVisible == 0) continue;
        if (BeneathBody(*car, cars[i])) {
            lua_pushinteger(L, i);
            return 1;
        }
    }
    return 0;
}

int CarRepair(lua_State* L) {
    Car* car = CarOf(L, 1);
    const TowedTrailer towed = TowedTrailerOf(*car);
    car->Repair(ReplayMomentOf(CurrentReplayState()),
                TrailerAt(car->TrailerIndex) != nullptr ? &towed : nullptr);
    return 0;
}

// AdjustPower(other, factor): this car's power against the other's, and
// the faster car capped at the slower one's top speed.
int CarAdjustPower(lua_State* L) {
    Car* car = CarOf(L, 1);
    if (lua_gettop(L) != 3 || !IsScriptNumber(L, 2) || !IsScriptNumber(L, 3)) return 0;
    const int32_t index = ScriptNumberToInt(lua_tonumber(L, 2));
    if (index < 0 || index >= ActiveCarCount()) return 0;
    Car& other = Cars()[index];
    const auto factor = static_cast<float>(lua_tonumber(L, 3));
    // (A car without a power value keeps its scale: the ratio has none.)
    if (car->CarData.Power > 0.0f && other.CarData.Power > 0.0f)
        car->CarData.PowerFactor = std::pow(car->CarData.Power / other.CarData.Power, 1.2f) * factor;
    if (car->TopSpeed > other.TopSpeed)
        car->SpeedLimit = other.TopSpeed;
    else
        other.SpeedLimit = car->TopSpeed;
    return 0;
}

int CarBoost(lua_State* L) {
    Car* car = CarOf(L, 1);
    if (lua_gettop(L) != 2 || !IsScriptNumber(L, 2)) return 0;
    car->CarData.Boost = static_cast<float>(lua_tonumber(L, 2));
    const TowedTrailer towed = TowedTrailerOf(*car);
    car->ApplyHandling(true, RaceInfo.Arcade, TrailerAt(car->TrailerIndex) != nullptr ? &towed : nullptr);
    return 0;
}

const ScriptMethod kCarMethods[] = {
    {"Index", CarIndex},
    {"IsPlayer", CarIsPlayer},
    {"Name", CarName},
    {"SetBack", CarSetBack},
    {"SetKiModule", CarSetKiModule},
    {"SetSpeedMarker", CarSetSpeedMarker},
    {"SetSiren", CarSetSiren},
    {"Explode", CarExplode},
    {"OnBombed", CarOnBombed},
    {"BelowIndex", CarBelowIndex},
    {"SetDirt", CarSetDirt},
    {"Repair", CarRepair},
    {"GetDistanceTo", CarGetDistanceTo},
    {"SetRoadCosts", CarSetRoadCosts},
    {"AdjustPower", CarAdjustPower},
    {"Boost", CarBoost},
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
    PublishVehicleTables(L, TriggerSystemOf(L).vehicleLists());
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
    // A failed entry logs its error; the scripts then find no race objects.
    static_cast<void>(system.Enter(PublishEntry, nullptr, "publishing the race objects"));
}

}  // namespace bm
