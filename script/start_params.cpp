/*
 * Moves race settings between a mission script's global StartParams table and the race setup, in
 * both directions. ReadStartParams and WriteStartParamsCars each pack their arguments into a job
 * on their own stack and pass it through TriggerSystem::Enter to a Lua C function, which finds it
 * as argument 1. The reading entry writes straight into the setup as it goes, so order matters:
 * opponents fill the slots first, then the script's cars override them. The small Param helpers
 * leave their target alone when a key is missing or has the wrong type, and leave the Lua stack as
 * they found it.
 */
#include "script/start_params.h"

#include <strings.h>
#include <cstring>

#include "race/race_setup.h"
#include "script/lua_binding.h"
#include "script/trigger_system.h"

namespace bm {

namespace {

// The readers below run inside a protected entry: they keep no C++ object
// with a destructor alive across a Lua call.

bool ParamNumber(lua_State* L, int table, const char* key, lua_Number* out) {
    lua_getfield(L, table, key);
    // Tests the actual type, so a numeric text such as "5" is refused here, unlike in ReadGoals.
    // On false, *out is not written.
    const bool ok = lua_type(L, -1) == LUA_TNUMBER;
    if (ok) *out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return ok;
}

void ParamInt(lua_State* L, int table, const char* key, int32_t* target) {
    lua_Number n = 0;
    if (ParamNumber(L, table, key, &n)) *target = ScriptNumberToInt(n);
}

// Takes real booleans only: a script that gives 1 or "true" leaves the target as it was.
void ParamBool(lua_State* L, int table, const char* key, uint8_t* target) {
    lua_getfield(L, table, key);
    if (lua_type(L, -1) == LUA_TBOOLEAN) *target = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
}

// A number, or a name of the list (compared ignoring case; entry 0 and
// empty names never match).
void ParamNumberOrName(lua_State* L, int table, const char* key, const char* const* names, int32_t count,
                       int32_t* target) {
    lua_getfield(L, table, key);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        *target = ScriptNumberToInt(lua_tonumber(L, -1));
    } else if (lua_type(L, -1) == LUA_TSTRING) {
        // A text is only compared with the names, so "2" is not read as the number 2. An unknown
        // name changes nothing. The pointer belongs to the Lua value, which therefore stays on the
        // stack until the loop is done.
        const char* text = lua_tostring(L, -1);
        for (int32_t i = 0; i < count; ++i)
            if (names[i][0] != '\0' && strcasecmp(text, names[i]) == 0) *target = i;
    }
    lua_pop(L, 1);
}

// The position is the value stored in slot.Mode: "Idle" matches the third entry and gives 2.
constexpr const char* kCarModeNames[] = {"normal", "invisible", "idle"};

void ReadCar(lua_State* L, int table, RaceSetupSlot& slot) {
    lua_getfield(L, table, "Name");
    // A number is accepted as a name too; lua_tostring turns the stack's copy into text, so the
    // script's table keeps its number.
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) slot.Name = lua_tostring(L, -1);
    lua_pop(L, 1);
    ParamInt(L, table, "Driver", &slot.Driver);
    ParamInt(L, table, "Car", &slot.Car);
    ParamInt(L, table, "Color", &slot.Color);
    ParamInt(L, table, "Model", &slot.Model);
    ParamInt(L, table, "StartPos", &slot.StartPos);
    ParamInt(L, table, "Waypoint", &slot.Waypoint);
    ParamNumberOrName(L, table, "Mode", kCarModeNames, 3, &slot.Mode);
}

void ReadGoals(lua_State* L, int params, RaceSetup& setup) {
    lua_getfield(L, params, "Goals");
    if (lua_istable(L, -1)) {
        // Kept as an absolute index, because each value pushed in the loop shifts the relative
        // ones.
        const int goals = lua_gettop(L);
        for (const GoalKey& key : kGoalKeys) {
            lua_getfield(L, goals, key.key);
            // A number or a numeric text.
            if (lua_isnumber(L, -1)) {
                setup.GoalValues[key.goal] = ScriptNumberToInt(lua_tonumber(L, -1));
                // Marks the goal as given, so that a goal of 0 can be told from one the script
                // left out.
                setup.GoalSet[key.goal] = 1;
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

struct StartParamsJob {
    RaceSetup* setup;
    int32_t mission;
    bool carryOver;
    StartParamsRead* read;
};

// Fills the setup step by step without rollback. An error raised midway leaves the earlier fields
// and flags set, so read.Table can be true for a table that was read only in part.
int ReadStartParamsEntry(lua_State* L) {
    auto* job = static_cast<StartParamsJob*>(lua_touserdata(L, 1));
    RaceSetup& setup = *job->setup;
    StartParamsRead& read = *job->read;
    lua_getglobal(L, "StartParams");
    if (!lua_istable(L, -1)) return 0;
    const int params = lua_gettop(L);
    read.Table = true;
    setup.MissionID = job->mission;

    lua_getfield(L, params, "Scenario");
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        const char* text = lua_tostring(L, -1);
        // Cuts the text to at most kScenarioNameSize - 1 characters.
        setup.Scenario.assign(text, strnlen(text, kScenarioNameSize - 1));
    }
    lua_pop(L, 1);
    ParamInt(L, params, "Track", &setup.Track);
    ParamInt(L, params, "DayTime", &setup.DayTime);
    ParamNumberOrName(L, params, "RaceMode", kRaceModeNames, kRaceModeCount, &setup.RaceMode);
    ParamInt(L, params, "Laps", &setup.Laps);

    // Opponents: every slot takes the next one of the shuffled list.
    setup.ShuffleOpponents();
    for (int32_t i = 0; i < kRaceCarCount; ++i) {
        // Wraps around when there are more slots than opponents: with 3 opponents, slot 4 takes
        // entry 4 % 3 = 1. With none, the driver is 1, which also avoids a modulo by zero.
        setup.Slots[i].Driver = setup.OpponentCount > 0 ? setup.OpponentIds[i % setup.OpponentCount] : 1;
        setup.LoadOpponentName(i);
        setup.LoadOpponentValue(i);
    }

    if (job->carryOver) {
        lua_getfield(L, params, "PreMissionUse");
        if (lua_istable(L, -1)) {
            read.PreMissionUseTable = true;
            for (int key = 0; key < kRaceCarCount; ++key) {
                lua_rawgeti(L, -1, key);
                if (lua_type(L, -1) == LUA_TNUMBER) {
                    // The value, not the key, names the slot: [0] = 2 marks slot 2. Missing keys
                    // are skipped without ending the loop, numbers out of range are ignored, and
                    // duplicates mark the same slot again.
                    const int32_t slot = ScriptNumberToInt(lua_tonumber(L, -1));
                    if (slot >= 0 && slot < kRaceCarCount) read.PreMissionUse[slot] = true;
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }

    lua_getfield(L, params, "Cars");
    if (lua_istable(L, -1)) {
        read.CarsTable = true;
        const int cars = lua_gettop(L);
        // A Cars table without usable entries thus gives 0 cars, while a missing Cars keeps the
        // count the setup had.
        setup.CarCount = 0;
        for (int key = 0; key < kRaceCarCount; ++key) {
            lua_rawgeti(L, cars, key);
            // Keys count from 0 and must have no gap: with entries 0, 1 and 3 the loop stops at 2,
            // and CarCount is 2. A plain Lua list starts at 1, so it ends here at once.
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            RaceSetupSlot& slot = setup.Slots[key];
            // These two restart from fixed values for each listed car; the other fields keep what
            // the slot held unless ReadCar finds a key.
            slot.Color = -1;
            slot.StartPos = 0;
            ReadCar(L, lua_gettop(L), slot);
            lua_pop(L, 1);
            // Raised only after the car is read, so an error inside car 2 leaves the count at 2,
            // for cars 0 and 1.
            setup.CarCount = key + 1;
        }
    }
    lua_pop(L, 1);

    ParamInt(L, params, "PlayerSlot", &setup.PlayerSlot);
    ReadGoals(L, params, setup);
    lua_getfield(L, params, "Nitro");
    // A boolean gives 1.0 or 0.0, and a number counts in hundredths: 50 becomes 0.5.
    if (lua_type(L, -1) == LUA_TBOOLEAN)
        setup.Nitro = lua_toboolean(L, -1) ? 1.0f : 0.0f;
    else if (lua_type(L, -1) == LUA_TNUMBER)
        setup.Nitro = static_cast<float>(lua_tonumber(L, -1)) * 0.01f;
    lua_pop(L, 1);
    ParamInt(L, params, "Traffic", &setup.Traffic);
    ParamInt(L, params, "Arcade", &setup.Arcade);
    ParamInt(L, params, "OppStrength", &setup.OppStrength);
    ParamBool(L, params, "IdealLine", &setup.IdealLine);
    ParamBool(L, params, "FlyingStart", &setup.FlyingStart);
    ParamBool(L, params, "FlyingFinish", &setup.FlyingFinish);
    ParamInt(L, params, "LeadMeter", &setup.LeadMeter);
    ParamInt(L, params, "LeadPos", &setup.LeadPos);
    ParamInt(L, params, "JumpZonePos", &setup.JumpZonePos);
    ParamInt(L, params, "WaypointObj", &setup.WaypointObj);
    lua_Number n = 0;
    // Also in hundredths: 250 gives 2.5. StopTime below is taken unscaled.
    if (ParamNumber(L, params, "ContactSize", &n)) setup.ContactSize = static_cast<float>(n) * 0.01f;
    if (ParamNumber(L, params, "StopTime", &n)) setup.StopTime = static_cast<float>(n);
    return 0;
}

// Borrowed pointers: slots must point to kRaceCarCount flags, which the array reference in
// WriteStartParamsCars ensures.
struct WriteBackJob {
    const RaceSetup* setup;
    const bool* slots;
};

int WriteBackEntry(lua_State* L) {
    auto* job = static_cast<WriteBackJob*>(lua_touserdata(L, 1));
    lua_getglobal(L, "StartParams");
    if (!lua_istable(L, -1)) return 0;
    lua_getfield(L, -1, "Cars");
    if (!lua_istable(L, -1)) return 0;
    const int cars = lua_gettop(L);
    for (int i = 0; i < kRaceCarCount; ++i) {
        if (!job->slots[i]) continue;
        lua_rawgeti(L, cars, i);
        // An entry that is already a table is updated in place and keeps its other keys; anything
        // else is replaced by a new table.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            // lua_rawseti pops the value it stores, so a second reference is pushed to keep the
            // new table on the stack for the fields below.
            lua_pushvalue(L, -1);
            lua_rawseti(L, cars, i);
        }
        const RaceSetupSlot& slot = job->setup->Slots[i];
        lua_pushinteger(L, slot.Car);
        lua_setfield(L, -2, "Car");
        lua_pushinteger(L, slot.Color);
        lua_setfield(L, -2, "Color");
        lua_pushinteger(L, slot.Model);
        lua_setfield(L, -2, "Model");
        lua_pop(L, 1);
    }
    return 0;
}

}  // namespace

StartParamsRead ReadStartParams(TriggerSystem& system, RaceSetup& setup, int32_t missionNumber,
                                bool carryOver) {
    StartParamsRead read;
    // Without a script state, all flags come back false and the setup is untouched.
    if (system.state() == nullptr) return read;
    StartParamsJob job{&setup, missionNumber, carryOver, &read};
    // A failing metamethod is logged by the entry; what was read stays.
    (void)system.Enter(ReadStartParamsEntry, &job, "StartParams");
    return read;
}

void WriteStartParamsCars(TriggerSystem& system, const RaceSetup& setup, const bool (&slots)[kRaceCarCount]) {
    if (system.state() == nullptr) return;
    WriteBackJob job{&setup, slots};
    // A failure is logged by the entry; the script's table keeps what it had.
    (void)system.Enter(WriteBackEntry, &job, "StartParams.Cars");
}

}  // namespace bm
