/*
 * Connects the Lua mission scripts to a CareerScriptHost through the global "MissionData".
 * PublishMissionData stores the host in the trigger system, then enters the script state to push a
 * view of the host's fields, described by the table in MissionDataClass. Each script call finds
 * the host again from its lua_State, checks its arguments and passes them on as plain C++ values.
 * A requester answers later: its callback waits in the Lua registry until RequesterAnswer::Pick
 * fetches it, so publishing must come first and the host's fields must outlive their use by
 * scripts.
 */
#include "script/mission_data_class.h"

#include <cstddef>

#include "script/lua_binding.h"
#include "script/trigger_system.h"

namespace bm {

namespace {

// Bounds both the local pointer array and the Lua stack use of ShowRequester. Lua gives a C
// function 20 free slots beyond its arguments, so 16 texts plus the copy of the callback fit
// without lua_checkstack; a larger limit would need that call.
constexpr int32_t kRequesterTextsMax = 16;

// Null when no host is set, so each caller tests the result before using it.
CareerScriptHost* CareerHostOf(lua_State* L) {
    return TriggerSystemOf(L).careerHost();
}

// Callers test the type first, because lua_tonumber turns a value that is no number into 0, which
// would pass for a real argument. Large values saturate: 3000000000 arrives as 2147483647.
int32_t ArgInt(lua_State* L, int index) {
    return ScriptNumberToInt(lua_tonumber(L, index));
}

// What a getter answers to a call it refuses.
int PushNil(lua_State* L) {
    lua_pushnil(L);
    return 1;
}

// The methods count the object as argument 1.

int DialogText(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr || lua_gettop(L) != 4) return 0;
    const int kind = lua_type(L, 2);
    if ((kind != LUA_TSTRING && kind != LUA_TNUMBER) || !IsScriptNumber(L, 3) || !IsScriptNumber(L, 4))
        return 0;
    // Cannot be null here, since the type test above left only strings and numbers; a number
    // argument is converted to text in its stack slot.
    const char* text = lua_tostring(L, 2);
    if (text[0] == '\0') return 0;
    // The first number is passed on one lower (a script's 1 reaches the host as 0), the second
    // unchanged.
    host->DialogText(text, ArgInt(L, 3) - 1, ArgInt(L, 4));
    return 0;
}

// Requester (texts, number, callback): the texts 1, 2 ... up to 16 while
// they are texts or numbers.
int ShowRequester(lua_State* L, bool small) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr || lua_gettop(L) != 4) return 0;
    if (!lua_istable(L, 2) || !IsScriptNumber(L, 3) || !lua_isfunction(L, 4)) return 0;
    const char* texts[kRequesterTextsMax];
    int32_t count = 0;
    for (int i = 1; i <= kRequesterTextsMax; ++i) {
        // Reads without metamethods and pushes a copy. lua_tostring below converts a number in
        // place, so it changes this copy and leaves the script's table as it was.
        lua_rawgeti(L, 2, i);
        const int kind = lua_type(L, -1);
        if (kind != LUA_TSTRING && kind != LUA_TNUMBER) {
            lua_pop(L, 1);
            break;
        }
        texts[count++] = lua_tostring(L, -1);  // stays on the stack until the call is done
    }
    const int32_t number = ArgInt(L, 3);
    lua_pushvalue(L, 4);
    // Pops the copy and keeps the function alive in the registry after this call returns; Pick
    // releases the reference.
    const int32_t reference = luaL_ref(L, LUA_REGISTRYINDEX);
    TriggerSystem& system = TriggerSystemOf(L);
    // Nothing below raises: the texts are copied into the host's strings.
    std::vector<std::string> copied(texts, texts + count);
    // The host gets the index of the last text, not the count: three texts give 2, an empty table
    // gives -1. The state generation travels with the reference so that Pick can tell whether the
    // reference still belongs to the running state.
    host->Requester(copied, count - 1, number, small,
                    RequesterAnswer(&system, system.stateGeneration(), reference));
    return 0;
}

int Requester(lua_State* L) {
    return ShowRequester(L, false);
}
int RequesterSmall(lua_State* L) {
    return ShowRequester(L, true);
}

int SelectLocation(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr || lua_gettop(L) != 2 || !IsScriptNumber(L, 2)) return 0;
    host->SelectLocation(ArgInt(L, 2));
    return 0;
}

int StartCase(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr || lua_gettop(L) != 4 || !IsScriptNumber(L, 2) || !IsScriptNumber(L, 3) ||
        lua_type(L, 4) != LUA_TBOOLEAN)
        return 0;
    host->StartCase(ArgInt(L, 2), ArgInt(L, 3), lua_toboolean(L, 4) != 0);
    return 0;
}

int IsCaseOpen(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr || lua_gettop(L) != 2 || !IsScriptNumber(L, 2)) return PushNil(L);
    lua_pushboolean(L, host->IsCaseOpen(ArgInt(L, 2)) ? 1 : 0);
    return 1;
}

int IsCaseDone(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr || lua_gettop(L) != 2 || !IsScriptNumber(L, 2)) return PushNil(L);
    lua_pushboolean(L, host->IsCaseDone(ArgInt(L, 2)) ? 1 : 0);
    return 1;
}

// The functions take no object.

int GetCarMatchPlayerCar(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr) return PushNil(L);
    int32_t car = 0;
    int32_t lower = 0;
    int32_t upper = 0;
    // Any other call searches with 0, 0, 0.
    if (lua_gettop(L) == 3 && IsScriptNumber(L, 1) && IsScriptNumber(L, 2) && IsScriptNumber(L, 3)) {
        car = ArgInt(L, 1);
        lower = ArgInt(L, 2);
        upper = ArgInt(L, 3);
    }
    const int32_t found = host->CarMatchingPlayerCar(car, lower, upper);
    // A negative result means no car was found, which scripts see as nil.
    if (found < 0) return PushNil(L);
    lua_pushinteger(L, found);
    return 1;
}

// Reads argument 1 of a function called without an object, for slots as well as plain amounts. It
// checks the type only and leaves *slot untouched on failure; ranges are the caller's concern.
bool ArgSlot(lua_State* L, int32_t* slot) {
    if (!IsScriptNumber(L, 1)) return false;
    *slot = ArgInt(L, 1);
    return true;
}

int GetStolenCar(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    int32_t slot = 0;
    if (host == nullptr || lua_gettop(L) != 1 || !ArgSlot(L, &slot)) return PushNil(L);
    // Slots count from 1, so 1 and 42 pass while 0 and 43 give nil without reaching the host.
    if (slot < 1 || slot > kStolenCarSlots) return PushNil(L);
    lua_pushboolean(L, host->StolenCar(slot) ? 1 : 0);
    return 1;
}

int GetStolenCarListLength(lua_State* L) {
    if (CareerHostOf(L) == nullptr || lua_gettop(L) != 0) return PushNil(L);
    lua_pushinteger(L, kStolenCarSlots);
    return 1;
}

int SetStolenCar(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    int32_t slot = 0;
    if (host == nullptr || lua_gettop(L) != 2 || !ArgSlot(L, &slot) || lua_type(L, 2) != LUA_TBOOLEAN)
        return 0;
    // The slot is not limited to 1 ... 42 here, as 0 has a meaning of its own for the host.
    host->SetStolenCar(slot, lua_toboolean(L, 2) != 0);
    return 0;
}

int GetCar2Steal(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    int32_t slot = 0;
    if (host == nullptr || lua_gettop(L) != 1 || !ArgSlot(L, &slot)) return PushNil(L);
    if (slot < 1 || slot > kStolenCarSlots) return PushNil(L);
    lua_pushinteger(L, host->CarToSteal(slot));
    return 1;
}

int SetNextMissionCarSlot(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    int32_t slot = 0;
    if (host == nullptr || lua_gettop(L) != 1 || !ArgSlot(L, &slot)) return 0;
    host->SetNextMissionCarSlot(slot);
    return 0;
}

int GetNextMissionCarSlot(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr || lua_gettop(L) != 0) return PushNil(L);
    lua_pushinteger(L, host->NextMissionCarSlot());
    return 1;
}

int AddDamageBonus(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    int32_t amount = 0;
    if (host == nullptr || lua_gettop(L) != 1 || !ArgSlot(L, &amount)) return 0;
    host->AddDamageBonus(amount);
    return 0;
}

int SetWaypointRecord(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    int32_t value = 0;
    if (host == nullptr || lua_gettop(L) != 1 || !ArgSlot(L, &value)) return 0;
    host->SetWaypointRecord(value);
    return 0;
}

int GetWaypointRecord(lua_State* L) {
    CareerScriptHost* host = CareerHostOf(L);
    if (host == nullptr || lua_gettop(L) != 0) return PushNil(L);
    lua_pushinteger(L, host->WaypointRecord());
    return 1;
}

LuaBinding Method(const char* name, lua_CFunction fn) {
    return {name, 0, BindMethod, fn, nullptr, 0, 0};
}

// For a BindCharArray, count is the buffer size in bytes; 0 marks a single value. The final 0
// keeps the field closed to script assignment.
LuaBinding Field(const char* name, size_t offset, uint32_t type, uint32_t count = 0) {
    return {name, static_cast<uint32_t>(offset), type, nullptr, nullptr, count, 0};
}

// Carries the fields into the protected call and the outcome back. The flag is needed because the
// entry function also returns normally when the class does not validate.
struct MissionDataPublish {
    MissionDataFields* fields;
    bool pushed;
};

int PublishMissionDataEntry(lua_State* L) {
    auto* job = static_cast<MissionDataPublish*>(lua_touserdata(L, 1));
    if (!LuaObject::Push(MissionDataClass(), L, job->fields, false)) return 0;
    lua_setglobal(L, "MissionData");
    job->pushed = true;
    return 0;
}

}  // namespace

void RequesterAnswer::Pick(int32_t index) {
    TriggerSystem* system = system_;
    // Cleared before anything else, so a second Pick does nothing, even one made from inside the
    // callback.
    system_ = nullptr;
    // A registry reference is only a number within one state; in a replacement state the same
    // number could name an unrelated value.
    if (system == nullptr || system->state() == nullptr || system->stateGeneration() != generation_) return;
    struct Call {
        int32_t reference;
        int32_t index;
        static int Run(lua_State* L) {
            auto* call = static_cast<Call*>(lua_touserdata(L, 1));
            lua_rawgeti(L, LUA_REGISTRYINDEX, call->reference);
            // Released before the call, because an error in the callback would skip anything after
            // lua_call. The function itself stays alive on the stack.
            luaL_unref(L, LUA_REGISTRYINDEX, call->reference);
            lua_pushinteger(L, call->index);
            lua_call(L, 1, 0);
            return 0;
        }
    };
    Call call{reference_, index};
    // An error of the callback is logged and dropped.
    (void)system->Enter(Call::Run, &call, "requester");
}

LuaBinding* MissionDataClass() {
    // Static and not const: the first use validates the table in place, sorting the members by
    // name and filling in the header, and later calls return the same records. Members may
    // therefore be listed in any order, but the header must stay first and the empty record last.
    static LuaBinding records[] = {
        {"MissionsCasesData", sizeof(MissionDataFields), BindClass, nullptr, nullptr, 0, 0},
        Field("Case", offsetof(MissionDataFields, Case), BindInt32),
        Field("Mission", offsetof(MissionDataFields, Mission), BindInt32),
        Field("Difficulty", offsetof(MissionDataFields, Difficulty), BindInt32),
        Field("OppStrength", offsetof(MissionDataFields, OppStrength), BindInt32),
        Field("ScenarioName", offsetof(MissionDataFields, ScenarioName), BindCharArray,
              sizeof(MissionDataFields::ScenarioName)),
        Field("StartLocation", offsetof(MissionDataFields, StartLocation), BindInt32),
        Field("StartLocationIndex", offsetof(MissionDataFields, StartLocationIndex), BindInt32),
        Field("StartCarIndex", offsetof(MissionDataFields, StartCarIndex), BindInt32),
        Field("Language", offsetof(MissionDataFields, Language), BindInt32),
        Field("NumCollectables", offsetof(MissionDataFields, NumCollectables), BindInt32),
        Field("MadCopFlag", offsetof(MissionDataFields, MadCopFlag), BindBool),
        Method("Requester", Requester),
        Method("RequesterSmall", RequesterSmall),
        Method("DialogText", DialogText),
        Method("SelectLocation", SelectLocation),
        Method("StartCase", StartCase),
        Method("IsCaseOpen", IsCaseOpen),
        Method("IsCaseDone", IsCaseDone),
        Method("GetStolenCar", GetStolenCar),
        Method("GetStolenCarListLength", GetStolenCarListLength),
        Method("SetStolenCar", SetStolenCar),
        Method("GetCar2Steal", GetCar2Steal),
        Method("GetCarMatchPlayerCar", GetCarMatchPlayerCar),
        Method("SetNextMissionCarSlot", SetNextMissionCarSlot),
        Method("GetNextMissionCarSlot", GetNextMissionCarSlot),
        Method("AddDamageBonus", AddDamageBonus),
        Method("SetWaypointRecord", SetWaypointRecord),
        Method("GetWaypointRecord", GetWaypointRecord),
        {},
    };
    return records;
}

bool PublishMissionData(TriggerSystem& system, CareerScriptHost& host) {
    if (system.state() == nullptr) return false;
    // Set before the state is entered, and left set when publishing fails.
    system.SetCareerHost(&host);
    MissionDataPublish job{&host.Fields(), false};
    return system.Enter(PublishMissionDataEntry, &job, "MissionData") && job.pushed;
}

}  // namespace bm
