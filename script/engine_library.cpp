// The script library "Engine": texts on the HUD, random numbers, dynamic
// objects and further trigger files, scenery groups, timers and the
// on-cancel function, the text database, frame export, dialogs, letterbox,
// the HUD and race restarts.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "control/race_frame.h"
#include "platform/random.h"
#include "platform/text/text_database.h"
#include "script/lua_binding.h"
#include "script/script_libraries.h"
#include "script/script_sounds.h"
#include "script/trigger_system.h"
#include "world/dynamic_objects.h"
#include "world/scenario.h"
#include "world/scenery_groups.h"

namespace bm {
namespace {

constexpr int32_t kLastGroup = kSceneryGroupCount - 1;

// A number argument, 0 when the value is no number.
lua_Number NumberOr0(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TNUMBER ? lua_tonumber(L, index) : 0.0f;
}

int EngineNothing(lua_State*) {
    return 0;
}

int EngineTextOut(lua_State* L) {
    const int n = lua_gettop(L);
    if (n < 1 || n > 2) return 0;
    const char* text = lua_tostring(L, 1);
    if (text == nullptr) return 0;
    const float display = n == 2 ? static_cast<float>(NumberOr0(L, 2)) : 0.0f;
    if (RaceHud* hud = TriggerSystemOf(L).hud()) hud->TextOut(text, display);
    return 0;
}

int EngineSetActionIndicator(lua_State* L) {
    const int n = lua_gettop(L);
    if (n < 1 || n > 3) return 0;
    const int32_t icon = n >= 2 && lua_type(L, 2) == LUA_TNUMBER ? ScriptNumberToInt(lua_tonumber(L, 2)) : 0;
    const float time =
        n == 3 && lua_type(L, 3) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, 3)) : 0.0f;
    RaceHud* hud = TriggerSystemOf(L).hud();
    if (hud == nullptr) return 0;
    switch (lua_type(L, 1)) {
        case LUA_TBOOLEAN:
            hud->SwitchActionIndicator(lua_toboolean(L, 1) != 0);
            return 0;
        case LUA_TNUMBER:
            hud->ShowActionIndicator(nullptr, ScriptNumberToInt(lua_tonumber(L, 1)), icon > 0 ? icon : 0,
                                     time > 0.0f ? time : 0.0f);
            return 0;
        case LUA_TSTRING:
            hud->ShowActionIndicator(lua_tostring(L, 1), 0, icon > 0 ? icon : 0, time > 0.0f ? time : 0.0f);
            return 0;
        default:
            return 0;
    }
}

// True when the arguments up to n that are numbers are finite: an infinite
// or NaN bound gives no draw.
bool FiniteBounds(lua_State* L, int n) {
    for (int i = 1; i <= n; ++i)
        if (lua_type(L, i) == LUA_TNUMBER && !std::isfinite(lua_tonumber(L, i))) return false;
    return true;
}

int EngineRandom(lua_State* L) {
    const int n = lua_gettop(L);
    if (n >= 3 || !FiniteBounds(L, n)) {
        lua_pushnil(L);
        return 1;
    }
    const lua_Number a = NumberOr0(L, 1);
    const lua_Number b = NumberOr0(L, 2);
    const lua_Number r = static_cast<lua_Number>(SimpleRandom()) * 5.9604645e-8f;
    if (n == 0) {
        lua_pushnumber(L, r);
    } else if (n == 1) {
        lua_pushnumber(L, a * r);
    } else {
        lua_Number value = a + (b - a) * r;
        // Bounds far apart overflow b - a in floats: the same point of the
        // range, taken in doubles, stays between them.
        if (!std::isfinite(value)) {
            const double wide = static_cast<double>(a) +
                                (static_cast<double>(b) - static_cast<double>(a)) * static_cast<double>(r);
            value = static_cast<lua_Number>(
                std::clamp(wide, static_cast<double>(std::min(a, b)), static_cast<double>(std::max(a, b))));
        }
        lua_pushnumber(L, value);
    }
    return 1;
}

// v mod |divisor| added to the lower bound; a divisor of 0 gives the bound.
// The result stays a 32-bit integer: a range reaching past the largest one
// ends there.
int64_t RandomInRange(int64_t low, int64_t divisor, uint32_t v) {
    if (divisor == 0) return low;
    const int64_t magnitude = divisor < 0 ? -divisor : divisor;
    return std::clamp<int64_t>(low + static_cast<int64_t>(v) % magnitude, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

int EngineRandomInt(lua_State* L) {
    const int n = lua_gettop(L);
    if (n >= 3 || !FiniteBounds(L, n)) {
        lua_pushnil(L);
        return 1;
    }
    const int64_t a = ScriptNumberToInt(NumberOr0(L, 1));
    const int64_t b = ScriptNumberToInt(NumberOr0(L, 2));
    const uint32_t v = SimpleRandom();
    int64_t result = v;
    if (n == 1) result = RandomInRange(0, a + 1, v);
    if (n == 2) result = RandomInRange(a, b - a + 1, v);
    lua_pushnumber(L, static_cast<lua_Number>(result));
    return 1;
}

// A script's file name for a path in the scenario's folder: no folder
// separators, drive letters or parent steps.
bool PlainFileName(const char* name) {
    return std::strpbrk(name, "\\/:") == nullptr && std::strstr(name, "..") == nullptr;
}

int EngineAddObjects(lua_State* L) {
    const char* name = lua_gettop(L) == 1 ? lua_tostring(L, 1) : nullptr;
    lua_pushboolean(L, name != nullptr && PlainFileName(name) && AddObjects(name));
    return 1;
}

// A further trigger file of the scenario variant ("<name>.trg", or the
// name as given when it holds a "."); its triggers' fields are read by the
// next finishing pass.
int EngineAddTrigger(lua_State* L) {
    const char* name = lua_gettop(L) == 1 ? lua_tostring(L, 1) : nullptr;
    bool loaded = false;
    char path[3 * kScenarioNameSize + 32];
    if (name != nullptr && PlainFileName(name)) {
        const char* ending = std::strchr(name, '.') != nullptr ? "" : ".trg";
        const int n = std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\%s%s", Scenario.ScenarioName,
                                    Scenario.ScenarioVariant, name, ending);
        loaded =
            n > 0 && static_cast<size_t>(n) < sizeof path && LoadTriggerFile(TriggerSystemOf(L), path, false);
    }
    lua_pushboolean(L, loaded ? 1 : 0);
    return 1;
}

int EngineClearObjects(lua_State*) {
    ClearObjects();
    return 0;
}

// The group of a valid ShowGroup/ShowMarker/SetRelais call, or -1.
int32_t GroupArgument(lua_State* L) {
    if (lua_gettop(L) != 2 || !lua_isnumber(L, 1)) return -1;
    const int32_t group = ScriptNumberToInt(lua_tonumber(L, 1));
    return group >= 0 && group <= kLastGroup ? group : -1;
}

int ShowGroupOrMarker(lua_State* L, bool marker) {
    const int32_t group = GroupArgument(L);
    if (group < 0 || lua_type(L, 2) != LUA_TBOOLEAN)
        return luaL_error(L, "group index between 0 and %d and a bool expected!", kLastGroup);
    SceneryGroupsRecord& groups = SceneryGroups();
    int32_t& count = marker ? groups.MarkerCount[group] : groups.ShowCount[group];
    count += lua_toboolean(L, 2) ? 1 : -1;
    return 0;
}

int EngineShowGroup(lua_State* L) {
    return ShowGroupOrMarker(L, false);
}

int EngineShowMarker(lua_State* L) {
    return ShowGroupOrMarker(L, true);
}

int EngineSetRelais(lua_State* L) {
    const int32_t group = GroupArgument(L);
    if (group < 0 || !lua_isnumber(L, 2))
        return luaL_error(L, "group index between 0 and %d and a number expected!", kLastGroup);
    SceneryGroups().Relay[group] = ScriptNumberToInt(lua_tonumber(L, 2));
    return 0;
}

// The call target of CreateTimer and SetOnCancel: the function alone, or a
// table with the function under "func" and the extra arguments under the
// keys 0, 1, ...; referenced in the registry. *count receives the number of
// extra arguments.
int32_t ReferenceCallTarget(lua_State* L, int32_t* count) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    luaL_checknumber(L, 2);
    const int n = lua_gettop(L) - 2;
    *count = n;
    if (n == 0) {
        lua_pushvalue(L, 1);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_createtable(L, n, 1);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "func");
    for (int i = 0; i < n; ++i) {
        lua_pushvalue(L, i + 3);
        lua_rawseti(L, -2, i);
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

int EngineCreateTimer(lua_State* L) {
    int32_t count = 0;
    const int32_t reference = ReferenceCallTarget(L, &count);
    const float interval = static_cast<float>(lua_tonumber(L, 2));
    const int64_t id = TriggerSystemOf(L).AddScriptTimer(reference, count, interval);
    if (id < 0) {
        luaL_unref(L, LUA_REGISTRYINDEX, reference);
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, static_cast<lua_Number>(id));
    return 1;
}

int EngineKillTimer(lua_State* L) {
    const int64_t id = ScriptNumberToInt64(luaL_checknumber(L, 1));
    // A timer that ended already, or an id of none, is nothing to kill.
    if (id >= 0 && id <= 0xFFFFFFFFll)
        static_cast<void>(TriggerSystemOf(L).KillScriptTimer(static_cast<uint32_t>(id)));
    return 0;
}

int EngineSetOnCancel(lua_State* L) {
    int32_t count = 0;
    const int32_t reference = ReferenceCallTarget(L, &count);
    const float timeout = static_cast<float>(lua_tonumber(L, 2));
    TriggerSystemOf(L).SetOnCancel(reference, count, timeout);
    return 0;
}

int EngineClearOnCancel(lua_State* L) {
    TriggerSystemOf(L).FireOnCancel();
    return 0;
}

int EngineStartRecording(lua_State*) {
    CurrentRaceFrame().FrameCapture = 1;
    return 0;
}

int EngineStopRecording(lua_State*) {
    CurrentRaceFrame().FrameCapture = 0;
    return 0;
}

bool CellArguments(lua_State* L) {
    return lua_type(L, 1) == LUA_TNUMBER && lua_type(L, 2) == LUA_TNUMBER && lua_type(L, 3) == LUA_TNUMBER;
}

DbCell* CellOf(lua_State* L) {
    TextDatabase* database = TriggerSystemOf(L).database();
    if (database == nullptr) return nullptr;
    DbCell& cell =
        database->GetCell(ScriptNumberToInt(lua_tonumber(L, 1)), ScriptNumberToInt(lua_tonumber(L, 2)),
                          ScriptNumberToInt(lua_tonumber(L, 3)));
    return cell.IsEmptyCell() ? nullptr : &cell;
}

// The resolved text of a cell pushed as a string. The text is made twice so
// that no C++ string lives while Lua may raise (a memory error).
void PushResolvedText(lua_State* L, const TextDatabase& database, const DbRef& ref) {
    size_t size = 0;
    {
        const std::string text = database.ResolveText(ref);
        size = text.size();
    }
    char* copy = static_cast<char*>(lua_newuserdata(L, size + 1));
    {
        const std::string text = database.ResolveText(ref);
        const size_t n = text.size() < size ? text.size() : size;
        std::memcpy(copy, text.data(), n);
        size = n;
    }
    lua_pushlstring(L, copy, size);
    lua_remove(L, -2);
}

// A script's text into a text cell, within the budget of script texts
// (trigger_system.h); beyond it the cell keeps its text.
void SetScriptCellText(lua_State* L, DbCell& cell, const char* text, const DbRef& ref) {
    const size_t oldSize = std::strlen(CellTextOrEmpty(cell));
    if (TriggerSystemOf(L).AdmitCellText(oldSize, std::strlen(text), ref.table, ref.row, ref.column))
        cell.SetText(text);
}

int EngineGetCellData(lua_State* L) {
    const int n = lua_gettop(L);
    if ((n != 3 && n != 4) || !CellArguments(L)) {
        lua_pushnil(L);
        return 1;
    }
    DbCell* cell = CellOf(L);
    if (cell == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    switch (cell->type()) {
        case kDbCellInt:
            lua_pushnumber(L, static_cast<lua_Number>(cell->GetInt()));
            return 1;
        case kDbCellFloat:
            lua_pushnumber(L, cell->GetFloat());
            return 1;
        case kDbCellText:
            if (n == 4 && lua_toboolean(L, 4)) {
                const DbRef ref{ScriptNumberToInt(lua_tonumber(L, 1)), ScriptNumberToInt(lua_tonumber(L, 2)),
                                ScriptNumberToInt(lua_tonumber(L, 3))};
                PushResolvedText(L, *TriggerSystemOf(L).database(), ref);
            } else {
                lua_pushstring(L, cell->GetText());
            }
            return 1;
        default:
            lua_pushnil(L);
            return 1;
    }
}

int EngineSetCellData(lua_State* L) {
    if (lua_gettop(L) != 4 || !CellArguments(L)) return 0;
    DbCell* cell = CellOf(L);
    if (cell == nullptr) return 0;
    switch (cell->type()) {
        case kDbCellInt:
            cell->SetInt(lua_type(L, 4) == LUA_TNUMBER || lua_type(L, 4) == LUA_TSTRING
                             ? ScriptNumberToInt(lua_tonumber(L, 4))
                             : 0);
            return 0;
        case kDbCellFloat:
            cell->SetFloat(static_cast<float>(lua_tonumber(L, 4)));
            return 0;
        case kDbCellText: {
            const char* text =
                lua_type(L, 4) == LUA_TNUMBER || lua_type(L, 4) == LUA_TSTRING ? lua_tostring(L, 4) : "";
            SetScriptCellText(L, *cell, text,
                              {ScriptNumberToInt(lua_tonumber(L, 1)), ScriptNumberToInt(lua_tonumber(L, 2)),
                               ScriptNumberToInt(lua_tonumber(L, 3))});
            return 0;
        }
        default:
            return 0;
    }
}

int EngineMuckt(lua_State* L) {
    TextDatabase* database = TriggerSystemOf(L).database();
    if (database == nullptr) return 0;
    const DbRow& row = database->GetTable(3).GetRow(2);
    if (row.IsEmptyRow() || row.CellCount() <= 1) return 0;
    const char* text = "Script";
    if (lua_gettop(L) == 1) {
        text = lua_type(L, 1) == LUA_TNUMBER || lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "";
    }
    SetScriptCellText(L, database->GetCell(3, 2, 1), text, {3, 2, 1});
    return 0;
}

int EngineCancelDialogs(lua_State* L) {
    StopAllSpeakers();
    TriggerSystemOf(L).host().CloseDialogs();
    return 0;
}

int EngineFilmBars(lua_State* L) {
    if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TBOOLEAN)
        TriggerSystemOf(L).host().ShowLetterbox(lua_toboolean(L, 1) != 0);
    return 0;
}

int EngineRestartRace(lua_State* L) {
    // The reload runs after the script call, never inside it.
    TriggerSystemOf(L).host().RequestRaceRestart();
    return 0;
}

int EngineEnableHud(lua_State* L) {
    if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TBOOLEAN)
        if (RaceHud* hud = TriggerSystemOf(L).hud()) hud->EnableHud(lua_toboolean(L, 1) != 0);
    return 0;
}

const luaL_Reg kEngineFunctions[] = {
    {"SetLight", EngineNothing},
    {"MsgOut", EngineNothing},
    {"TextOut", EngineTextOut},
    {"SetActionIndicator", EngineSetActionIndicator},
    {"Random", EngineRandom},
    {"RandomInt", EngineRandomInt},
    {"ClearObjects", EngineClearObjects},
    {"AddObjects", EngineAddObjects},
    {"AddTrigger", EngineAddTrigger},
    {"ShowGroup", EngineShowGroup},
    {"ShowMarker", EngineShowMarker},
    {"SetRelais", EngineSetRelais},
    {"CreateTimer", EngineCreateTimer},
    {"KillTimer", EngineKillTimer},
    {"StartRecording", EngineStartRecording},
    {"StopRecording", EngineStopRecording},
    {"GetCellData", EngineGetCellData},
    {"SetCellData", EngineSetCellData},
    {"Muckt", EngineMuckt},
    {"SetOnCancel", EngineSetOnCancel},
    {"ClearOnCancel", EngineClearOnCancel},
    {"CancelDialogs", EngineCancelDialogs},
    {"FilmBars", EngineFilmBars},
    {"RestartRace", EngineRestartRace},
    {"EnableHUD", EngineEnableHud},
    {nullptr, nullptr},
};

}  // namespace

void RegisterEngineLibrary(lua_State* L) {
    luaL_register(L, "Engine", kEngineFunctions);
    lua_pop(L, 1);
}

}  // namespace bm
