/*
 * Runs a script's compiled chunk in a Lua state of its own, under a memory and an instruction
 * budget, with a separate table receiving its globals. The budget record is the allocator's user
 * data, so allocator and count hook share it, and it has to outlive the state. The order is fixed:
 * open libraries, set the hook, load the chunk, build the environment, attach it to the chunk,
 * run, then lift the limits before results are read. RunDataScript hands the table to a callback
 * and closes the state; RunDataScriptKept moves state and budget to the caller.
 */
#include "scriptvm/data_script.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/log.h"
#include "scriptvm/chunk_loader.h"
#include "scriptvm/lua_api.h"

namespace bm {

// The budget record of a data script's state (see ScriptBudget below).
struct KeptDataScript::Budget {
    size_t used = 0;
    size_t memoryLimit = kDataScriptMemoryLimit;
    // Counts hook calls, not instructions: 50,000,000 / 1,000 gives 50,000.
    int64_t hooksLeft = kDataScriptInstructionLimit / kDataScriptHookInterval;
    bool limited = true;
};

namespace {

struct LibraryEntry {
    uint32_t bit;
    const char* name;
    lua_CFunction open;
};

constexpr LibraryEntry kLibraries[] = {
    {kScriptLibraryMath, LUA_MATHLIBNAME, luaopen_math},
    {kScriptLibraryString, LUA_STRLIBNAME, luaopen_string},
    {kScriptLibraryTable, LUA_TABLIBNAME, luaopen_table},
};

// Registry key of the environment table of a data script.
char g_environmentKey;

// Passed to MakeEnvironment by address, so it and the string behind globalName must live until
// lua_cpcall returns.
struct EnvironmentRequest {
    uint32_t libraries;
    const char* globalName;  // null: not published
};

// The functions below run under lua_cpcall, so that a memory error while
// building tables ends in an error code instead of the panic function. They
// hold no C++ objects, as Lua errors unwind with longjmp.
int OpenLibraries(lua_State* L) {
    // lua_cpcall passes its pointer as a light userdata, the only argument.
    const uint32_t libraries = *static_cast<const uint32_t*>(lua_touserdata(L, 1));
    for (const LibraryEntry& library : kLibraries) {
        if ((libraries & library.bit) == 0) continue;
        lua_pushcfunction(L, library.open);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    return 0;
}

int MakeEnvironment(lua_State* L) {
    const auto* request = static_cast<const EnvironmentRequest*>(lua_touserdata(L, 1));
    lua_newtable(L);
    // An absolute index, because the pushes below would shift a relative one.
    const int env = lua_gettop(L);
    lua_pushvalue(L, env);
    lua_setfield(L, env, "_G");
    for (const LibraryEntry& library : kLibraries) {
        if ((request->libraries & library.bit) == 0) continue;
        // Copies a reference to the library table that OpenLibraries registered as a global, so
        // the libraries must be opened first. Globals not copied here stay out of the script's
        // reach by name.
        lua_getfield(L, LUA_GLOBALSINDEX, library.name);
        lua_setfield(L, env, library.name);
    }
    if (request->globalName != nullptr) {
        lua_pushvalue(L, env);
        lua_setfield(L, LUA_GLOBALSINDEX, request->globalName);
    }
    // The variable's address is the key, so no string or number key in the registry can collide
    // with it. The registry entry also keeps the table from being collected.
    lua_pushlightuserdata(L, &g_environmentKey);
    lua_pushvalue(L, env);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

void PushEnvironment(lua_State* L) {
    lua_pushlightuserdata(L, &g_environmentKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// The budget of a data script's state, reached through its allocator's
// user data: memory in use with its limit, and the instruction hooks left.
// The limits hold while the script loads and runs; reading the results back
// runs unlimited (an error there would not be caught).
using ScriptBudget = KeptDataScript::Budget;

// used includes the old block, so its size is subtracted before the new one is added. With used
// 100 bytes below the limit, growing a block from 200 to 400 bytes would end 100 over and is
// refused; the old block and the count stay as they were.
void* BudgetAllocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* budget = static_cast<ScriptBudget*>(ud);
    if (newSize == 0) {
        std::free(block);
        budget->used -= oldSize;
        return nullptr;
    }
    // Growing past the limit fails (Lua raises a memory error); shrinking
    // never fails.
    if (budget->limited && newSize > oldSize && budget->used - oldSize + newSize > budget->memoryLimit)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr) budget->used = budget->used - oldSize + newSize;
    return grown;
}

void CountInstructions(lua_State* L, lua_Debug*) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    auto* budget = static_cast<ScriptBudget*>(ud);
    // The 50,000th hook brings the counter to 0 and passes; the next makes it -1 and raises the
    // error. It stays negative, so later hooks raise too while the limits hold.
    if (budget->limited && --budget->hooksLeft < 0) luaL_error(L, "instruction limit reached");
}

// Lua 5.1 exits the process once a panic function returns, so the message is logged here.
int Panic(lua_State* L) {
    LogLine("Lua: unprotected error: %s\n", LuaErrorMessage(L));
    return 0;
}

// A state whose memory comes through the budget.
LuaState NewBudgetedState(ScriptBudget* budget, uint32_t libraries) {
    LuaState state(lua_newstate(BudgetAllocate, budget));
    if (!state) return state;
    lua_atpanic(state.get(), Panic);
    if (lua_cpcall(state.get(), OpenLibraries, &libraries) != 0) {
        // The message lives in the state, so it is logged before the state is closed.
        LogLine("Lua: cannot open the script libraries: %s\n", LuaErrorMessage(state.get()));
        state.Close();
    }
    return state;
}

}  // namespace

LuaState::~LuaState() {
    Close();
}

LuaState& LuaState::operator=(LuaState&& other) noexcept {
    if (this != &other) {
        Close();
        state_ = other.state_;
        other.state_ = nullptr;
    }
    return *this;
}

void LuaState::Close() {
    if (state_ != nullptr) lua_close(state_);
    state_ = nullptr;
}

LuaState NewScriptState(uint32_t libraries) {
    // Uses Lua's standard allocator and sets no hook, so neither limit applies to this state.
    LuaState state(luaL_newstate());
    if (!state) return state;
    if (lua_cpcall(state.get(), OpenLibraries, &libraries) != 0) {
        LogLine("Lua: cannot open the script libraries: %s\n", LuaErrorMessage(state.get()));
        state.Close();
    }
    return state;
}

DataScriptResult RunDataScript(std::string_view path, std::string_view environmentName, uint32_t libraries,
                               const std::function<void(lua_State*)>& read) {
    std::vector<uint8_t> image;
    if (!ReadCompiledScript(path, &image)) return DataScriptResult::Missing;

    // Declared before the state so that it is destroyed after it: lua_close frees its blocks
    // through BudgetAllocate, which still writes to this record.
    ScriptBudget budget;
    LuaState state = NewBudgetedState(&budget, libraries);
    if (!state) return DataScriptResult::Refused;
    lua_State* L = state.get();
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kDataScriptHookInterval);
    if (!LoadChunk(L, image, path)) return DataScriptResult::Refused;

    // lua_setfield needs a terminated string, which a string_view does not promise.
    const std::string globalName(environmentName);
    EnvironmentRequest request{libraries, globalName.empty() ? nullptr : globalName.c_str()};
    if (lua_cpcall(L, MakeEnvironment, &request) != 0) {
        LogLine("Lua: cannot prepare %.*s: %s\n", static_cast<int>(path.size()), path.data(),
                LuaErrorMessage(L));
        return DataScriptResult::Refused;
    }
    PushEnvironment(L);
    // Pops the table and attaches it to the chunk beneath. Without this the script's globals would
    // land in the state's global table, where the reader does not look.
    lua_setfenv(L, -2);

    DataScriptResult result = DataScriptResult::Done;
    if (lua_pcall(L, 0, 0, 0) != 0) {
        LogLine("Lua: error running %.*s: %s\n", static_cast<int>(path.size()), path.data(),
                LuaErrorMessage(L));
        lua_pop(L, 1);
        result = DataScriptResult::RunFailed;
    }
    // Lifted after a failed run as well, since read still receives whatever was assigned before
    // the error.
    budget.limited = false;
    lua_sethook(L, nullptr, 0, 0);
    PushEnvironment(L);
    if (read) read(L);
    return result;
}

}  // namespace bm

namespace bm {

// Defined here, where Budget is complete, as the unique_ptr member needs its full type.
KeptDataScript::KeptDataScript() = default;
KeptDataScript::~KeptDataScript() {
    Close();
}
// The record stays at its heap address when ownership moves, so the allocator's pointer to it
// remains valid.
KeptDataScript::KeptDataScript(KeptDataScript&& other) noexcept = default;
KeptDataScript& KeptDataScript::operator=(KeptDataScript&& other) noexcept {
    if (this != &other) {
        Close();
        state_ = std::move(other.state_);
        budget_ = std::move(other.budget_);
    }
    return *this;
}

void KeptDataScript::Close() {
    state_.Close();  // before the allocator's record goes
    budget_.reset();
}

void KeptDataScript::PushEnvironment() const {
    // Pushes nothing when no state is held, so check before popping. The bm:: qualifier selects
    // the free function, which this member's name hides.
    if (state_) bm::PushEnvironment(state_.get());
}

DataScriptResult RunDataScriptKept(std::string_view path, uint32_t libraries, KeptDataScript* kept) {
    // Closed first, so every early return leaves it empty.
    kept->Close();
    std::vector<uint8_t> image;
    if (!ReadCompiledScript(path, &image)) return DataScriptResult::Missing;
    // On the heap, unlike in RunDataScript, because the state keeps this address after the
    // function returns.
    auto budget = std::make_unique<KeptDataScript::Budget>();
    LuaState state = NewBudgetedState(budget.get(), libraries);
    if (!state) return DataScriptResult::Refused;
    lua_State* L = state.get();
    lua_sethook(L, CountInstructions, LUA_MASKCOUNT, kDataScriptHookInterval);
    if (!LoadChunk(L, image, path)) return DataScriptResult::Refused;
    EnvironmentRequest request{libraries, nullptr};
    if (lua_cpcall(L, MakeEnvironment, &request) != 0) {
        LogLine("Lua: cannot prepare %.*s: %s\n", static_cast<int>(path.size()), path.data(),
                LuaErrorMessage(L));
        return DataScriptResult::Refused;
    }
    PushEnvironment(L);
    lua_setfenv(L, -2);
    if (lua_pcall(L, 0, 0, 0) != 0) {
        LogLine("Lua: error running %.*s: %s\n", static_cast<int>(path.size()), path.data(),
                LuaErrorMessage(L));
        // The partial results are dropped here: the local state closes, then its budget goes.
        return DataScriptResult::RunFailed;
    }
    budget->limited = false;
    lua_sethook(L, nullptr, 0, 0);
    lua_settop(L, 0);
    kept->state_ = std::move(state);
    kept->budget_ = std::move(budget);
    return DataScriptResult::Done;
}

}  // namespace bm
