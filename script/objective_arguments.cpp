// RaceInfos:SetObjective: the script-side rules of an objective (its kind,
// argument count, types and ranges, each with its message), and the
// objective of the race made once they hold.

#include "script/objective_arguments.h"

#include <cctype>
#include <cstring>

#include "race/race_state.h"
#include "script/lua_binding.h"
#include "script/script_objectives.h"
#include "script/trigger_system.h"

namespace bm {
namespace {

constexpr int32_t kFreeMode = 20;

enum class MinMax { None, Integers, Floats };

struct ObjectiveKind {
    const char* name;
    bool freeModeOnly;
    int counts[2];  // accepted argument counts (0: none)
    MinMax minMax;
    int minMaxArg;  // the argument of the min/max parameter
};

// The kinds, as the table of the script interface gives them.
constexpr ObjectiveKind kKinds[] = {
    {"Observe", false, {5, 0}, MinMax::None, 0},       {"Follow", false, {5, 6}, MinMax::None, 0},
    {"Escape", false, {5, 0}, MinMax::None, 0},        {"Destroy", true, {7, 0}, MinMax::None, 0},
    {"Stop", true, {9, 0}, MinMax::None, 0},           {"HitCount", true, {6, 0}, MinMax::None, 0},
    {"Ramps", false, {5, 0}, MinMax::Integers, 5},     {"Bombs", true, {6, 0}, MinMax::Integers, 6},
    {"DmgPlayer", false, {5, 0}, MinMax::Integers, 5}, {"DmgOpp", true, {6, 0}, MinMax::Integers, 6},
    {"DmgProp", true, {5, 0}, MinMax::Integers, 5},    {"Range", true, {10, 12}, MinMax::None, 0},
    {"Time", true, {5, 6}, MinMax::Floats, 5},         {"Shoot", true, {7, 0}, MinMax::Integers, 6},
    {"Contact", true, {9, 0}, MinMax::Floats, 6},      {"Marker", false, {6, 0}, MinMax::None, 0},
    {"Waypoint", true, {6, 8}, MinMax::None, 0},       {"Fake", false, {5, 0}, MinMax::None, 0},
    {"Flipper", true, {5, 0}, MinMax::None, 0},
};

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A parameter as a script number: a number or numeric text, else 0.
float NumberArg(lua_State* L, int index) {
    return static_cast<float>(lua_tonumber(L, index));
}

int RaiseKind(lua_State* L, const char* format, const char* kind) {
    return luaL_error(L, format, kind);
}

// Reads the min/max parameter at the index into *low and *high; raises its
// messages for a value that is neither number nor table, or a table
// without exactly two entries.
void ReadMinMax(lua_State* L, int index, const ObjectiveKind& kind, float* low, float* high) {
    if (IsScriptNumber(L, index)) {
        *low = *high = NumberArg(L, index);
    } else if (lua_istable(L, index)) {
        if (lua_objlen(L, index) != 2)
            RaiseKind(L, "Wrong Min/Max-Param number for SetObjective(\"%s\")\n", kind.name);
        lua_rawgeti(L, index, 1);
        lua_rawgeti(L, index, 2);
        *low = static_cast<float>(lua_tonumber(L, -2));
        *high = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 2);
    } else {
        RaiseKind(L, "Wrong Min/Max-Param types for SetObjective(\"%s\")\n", kind.name);
    }
    if (kind.minMax == MinMax::Integers) {
        *low = static_cast<float>(ScriptNumberToInt(*low));
        *high = static_cast<float>(ScriptNumberToInt(*high));
    }
}

bool NumbersAt(lua_State* L, std::initializer_list<int> indices) {
    for (int i : indices)
        if (!IsScriptNumber(L, i)) return false;
    return true;
}

// A target car: 1 ... car count - 1 (the first car is never a target).
bool TargetCar(int32_t car, int32_t carCount) {
    return car >= 1 && car < carCount;
}

// Any car of the race.
bool AnyCar(int32_t car, int32_t carCount) {
    return car >= 0 && car < carCount;
}

}  // namespace

int SetObjectiveMethod(lua_State* L, int32_t raceMode, int32_t carCount) {
    const int n = lua_gettop(L);
    if (n < 4) return luaL_error(L, "Not enough Params for SetObjective()\n");
    ScriptObjective objective;
    // The name: a text, a number becomes its text.
    if (lua_type(L, 2) != LUA_TSTRING && lua_type(L, 2) != LUA_TNUMBER)
        return luaL_error(L, "Incorrect Params for SetObjective()\n");
    objective.name = lua_tostring(L, 2);
    // The callback: a function, or {function, listed, text}.
    if (lua_istable(L, 3)) {
        lua_rawgeti(L, 3, 1);
        objective.hasCallback = lua_isfunction(L, -1);
        lua_rawgeti(L, 3, 2);
        objective.listed = lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_rawgeti(L, 3, 3);
        objective.text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        // The text stays referenced by the table at argument 3.
        lua_pop(L, 3);
    } else if (lua_isfunction(L, 3)) {
        objective.hasCallback = true;
    } else {
        return luaL_error(L, "Incorrect Params for SetObjective()\n");
    }
    const char* kindName =
        lua_type(L, 4) == LUA_TSTRING || lua_type(L, 4) == LUA_TNUMBER ? lua_tostring(L, 4) : "";
    const ObjectiveKind* kind = nullptr;
    for (const ObjectiveKind& k : kKinds)
        if (SameIgnoringCase(kindName, k.name)) kind = &k;
    if (kind == nullptr) return luaL_error(L, "Unknown type \"%s\" for SetObjective()\n", kindName);
    objective.kind = kind->name;

    // Mode, count, types, ranges: each raises at once.
    if (kind->freeModeOnly && raceMode != kFreeMode)
        return RaiseKind(L, "RaceMode must be #20 for SetObjective(\"%s\")\n", kind->name);
    if (n != kind->counts[0] && n != kind->counts[1])
        return RaiseKind(L, "Wrong number of Params for SetObjective(\"%s\")\n", kind->name);
    const char* wrongTypes = "Wrong Param types for SetObjective(\"%s\")\n";
    const char* invalid = "Invalid Params for SetObjective(\"%s\")\n";
    const int32_t car = ScriptNumberToInt(NumberArg(L, 5));
    const std::string_view name = kind->name;
    const bool hasCar = name == "Observe" || name == "Follow" || name == "Escape" || name == "Destroy" ||
                        name == "Stop" || name == "HitCount" || name == "DmgOpp" || name == "Range" ||
                        name == "Contact" || name == "Marker";
    objective.car = hasCar ? car : 0;
    bool typesOk = true;
    bool rangesOk = true;
    if (name == "Observe" || name == "Follow" || name == "Escape") {
        typesOk = IsScriptNumber(L, 5);
        rangesOk = TargetCar(car, carCount);
        objective.flag = name == "Follow" && n == 6 && lua_isboolean(L, 6) && lua_toboolean(L, 6);
    } else if (name == "Destroy") {
        typesOk = NumbersAt(L, {5, 6});
        rangesOk = TargetCar(car, carCount);
    } else if (name == "Stop") {
        typesOk = NumbersAt(L, {5, 6, 7, 8, 9});
        rangesOk = TargetCar(car, carCount) && NumberArg(L, 7) >= 0.0f;
    } else if (name == "HitCount") {
        typesOk = NumbersAt(L, {5, 6});
        rangesOk = TargetCar(car, carCount) && ScriptNumberToInt(NumberArg(L, 6)) >= 1;
    } else if (name == "DmgOpp" || name == "Range") {
        // The objective reads the car: any car of the race.
        typesOk = IsScriptNumber(L, 5);
        rangesOk = AnyCar(car, carCount);
        objective.flag = name == "Range" && lua_toboolean(L, 10);
    } else if (name == "Time") {
        objective.flag = n != 6 || lua_toboolean(L, 6);
    } else if (name == "Shoot") {
        typesOk = NumbersAt(L, {5, 7});
    } else if (name == "Contact") {
        typesOk = NumbersAt(L, {5, 7, 8, 9});
    } else if (name == "Marker") {
        rangesOk = TargetCar(car, carCount);
    } else if (name == "Waypoint") {
        typesOk = n == 8 ? NumbersAt(L, {5, 6, 7, 8}) : NumbersAt(L, {5, 6});
        rangesOk =
            car >= 1 && NumberArg(L, 6) >= 0.0f &&
            (n != 8 || (ScriptNumberToInt(NumberArg(L, 7)) >= 0 && ScriptNumberToInt(NumberArg(L, 8)) >= 0));
    } else if (name == "Fake") {
        if (!IsScriptNumber(L, 5))
            return RaiseKind(L, "Wrong number of Params for SetObjective(\"%s\")\n", kind->name);
        rangesOk = NumberArg(L, 5) >= 0.0f;
    }
    if (!typesOk) return RaiseKind(L, wrongTypes, kind->name);
    if (kind->minMax != MinMax::None) ReadMinMax(L, kind->minMaxArg, *kind, &objective.low, &objective.high);
    if (name == "Contact") {
        // Car, min/max, size in percent (argument 7), e (argument 8), f.
        rangesOk = TargetCar(car, carCount) && objective.high >= 0.0f && NumberArg(L, 7) > 0.0f &&
                   ScriptNumberToInt(NumberArg(L, 8)) >= 0;
    }
    if (!rangesOk) return RaiseKind(L, invalid, kind->name);
    for (int i = 0; i < kScriptObjectiveParams; ++i)
        objective.params[i] = i + 5 <= n ? NumberArg(L, i + 5) : 0.0f;
    // The callback becomes a registry reference that the objective holds.
    int32_t callback = kRefNone;
    if (objective.hasCallback) {
        if (lua_istable(L, 3))
            lua_rawgeti(L, 3, 1);
        else
            lua_pushvalue(L, 3);
        callback = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    TriggerSystem& system = TriggerSystemOf(L);
    system.AdoptObjectiveReference(callback);
    // Nothing below calls into the state.
    CreateScriptObjective(objective, callback);
    system.host().SetObjective(objective);
    return 0;
}

}  // namespace bm
