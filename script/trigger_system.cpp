#include "script/trigger_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "control/objectives.h"
#include "platform/log.h"
#include "script/lua_binding.h"
#include "script/script_libraries.h"
#include "script/stop_line_crossings.h"
#include "scriptvm/chunk_loader.h"

namespace bm {

struct TriggerSystemAccess {
    static size_t& used(TriggerSystem& s) { return s.used_; }
    static const ScriptLimits& limits(const TriggerSystem& s) { return s.limits_; }
    static int64_t& hooksLeft(TriggerSystem& s) { return s.hooksLeft_; }
};

namespace {

void* SandboxAllocate(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* system = static_cast<TriggerSystem*>(ud);
    size_t& used = TriggerSystemAccess::used(*system);
    if (newSize == 0) {
        std::free(block);
        used -= oldSize;
        return nullptr;
    }
    // Growing past the limit fails (Lua raises a memory error); shrinking
    // never fails.
    if (newSize > oldSize && used - oldSize + newSize > TriggerSystemAccess::limits(*system).memory)
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr) used = used - oldSize + newSize;
    return grown;
}

void CountHook(lua_State* L, lua_Debug* ar) {
    TriggerSystem& system = TriggerSystemOf(L);
    int64_t& left = TriggerSystemAccess::hooksLeft(system);
    if (--left >= 0) {
        // A coroutine left at the single-step count of a stopped entry
        // goes back to the normal interval.
        if (lua_gethookcount(L) != kMissionScriptHookInterval)
            lua_sethook(L, CountHook, LUA_MASKCOUNT, kMissionScriptHookInterval);
        return;
    }
    // From now on every instruction raises, so that a script cannot catch
    // the stop with pcall and go on: the error reaches the entry.
    if (lua_gethookcount(L) != 1) lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    if (system.state() != nullptr && lua_gethookcount(system.state()) != 1)
        lua_sethook(system.state(), CountHook, LUA_MASKCOUNT, 1);
    lua_getinfo(L, "Sl", ar);
    // Work a library function does in C (a pattern match, a repetition)
    // counts too: the position is then its caller's.
    lua_Debug caller;
    if (ar->currentline < 0 && lua_getstack(L, 1, &caller) != 0 && lua_getinfo(L, "Sl", &caller) != 0)
        ar = &caller;
    lua_pushfstring(L, "%s:%d: script ran too long", ar->short_src, ar->currentline);
    lua_error(L);
}

int Panic(lua_State* L) {
    LogLine("Script: unprotected error in call to Lua API (%s)\n", LuaErrorMessage(L));
    return 0;
}

// Loads the compiled variant of a game path as a function on the stack;
// false (a log line says why) when it is missing or refused.
bool LoadGameChunk(lua_State* L, const char* path) {
    const ScriptLoad load = LoadScriptChunk(L, path);
    if (load == ScriptLoad::Missing) LogLine("Script: %s not found\n", path);
    return load == ScriptLoad::Loaded;
}

int OpenAll(lua_State* L) {
    // The registry's free list of references (lauxlib keeps its head at
    // key 0, 0 meaning empty) exists from the start and its head is never
    // nil: releasing a reference (luaL_unref) then only assigns existing
    // keys and allocates nothing, so that it cannot fail even outside a
    // protected call, with the script's memory full.
    lua_pushinteger(L, 0);
    lua_rawseti(L, LUA_REGISTRYINDEX, 0);
    OpenMissionLibraries(L);
    RegisterLuaObjectMetatable(L);
    return 0;
}

struct ChunkRun {
    const char* path;
    std::span<const uint8_t> image;  // empty: the path's file
    bool ran;
};

// Loading keeps C++ objects only inside the loader, which raises nothing;
// the chunk runs after they are gone.
int RunChunk(lua_State* L) {
    auto* run = static_cast<ChunkRun*>(lua_touserdata(L, 1));
    const bool loaded =
        run->image.empty() ? LoadGameChunk(L, run->path) : LoadChunk(L, run->image, run->path);
    if (!loaded) return 0;
    lua_call(L, 0, 0);
    run->ran = true;
    return 0;
}

struct FunctionCall {
    const char* name;
    std::span<const ScriptArg> args;
    bool defined;
};

void PushScriptArg(lua_State* L, const ScriptArg& arg) {
    switch (arg.kind) {
        case ScriptArg::Kind::Car:
            // The car's entry of "Cars" at the moment of the call; nil when
            // "Cars" is no table or has no such entry.
            lua_getglobal(L, "Cars");
            if (lua_istable(L, -1)) {
                lua_rawgeti(L, -1, arg.integer);
                lua_remove(L, -2);
            } else {
                lua_pop(L, 1);
                lua_pushnil(L);
            }
            return;
        case ScriptArg::Kind::Integer:
            lua_pushinteger(L, arg.integer);
            return;
        case ScriptArg::Kind::Number:
            lua_pushnumber(L, arg.number);
            return;
        case ScriptArg::Kind::Text:
            lua_pushstring(L, arg.text);
            return;
    }
}

int CallByName(lua_State* L) {
    auto* call = static_cast<FunctionCall*>(lua_touserdata(L, 1));
    lua_getglobal(L, call->name);
    if (!lua_isfunction(L, -1)) return 0;
    call->defined = true;
    for (const ScriptArg& arg : call->args)
        PushScriptArg(L, arg);
    lua_call(L, static_cast<int>(call->args.size()), 0);
    return 0;
}

struct TargetCall {
    int32_t reference;
    int32_t argumentCount;
    int result;
};

int CallTargetEntry(lua_State* L) {
    auto* call = static_cast<TargetCall*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->reference);
    int n = 0;
    if (call->argumentCount > 0 && lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        lua_getfield(L, table, "func");
        n = call->argumentCount;
        luaL_checkstack(L, n, "too many timer arguments");
        for (int i = 0; i < n; ++i)
            lua_rawgeti(L, table, i);
        lua_remove(L, table);
    }
    lua_call(L, n, 1);
    call->result = lua_toboolean(L, -1) ? 1 : 0;
    return 0;
}

}  // namespace

TriggerSystem::~TriggerSystem() {
    CloseState();
}

TriggerSystem& TriggerSystemOf(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<TriggerSystem*>(ud);
}

ScriptHost& TriggerSystem::host() {
    return host_ != nullptr ? *host_ : nullHost_;
}

bool TriggerSystem::CreateState() {
    used_ = 0;
    cellTextRefusalLogged_ = false;
    ++stateGeneration_;
    state_ = lua_newstate(SandboxAllocate, this);
    if (state_ == nullptr) return false;
    lua_atpanic(state_, Panic);
    hooksLeft_ = limits_.instructions / kMissionScriptHookInterval;
    lua_sethook(state_, CountHook, LUA_MASKCOUNT, kMissionScriptHookInterval);
    if (lua_cpcall(state_, OpenAll, nullptr) != 0) {
        LogLine("Script: cannot open the script libraries: %s\n", LuaErrorMessage(state_));
        CloseState();
        return false;
    }
    return true;
}

void TriggerSystem::CloseState() {
    onCancelPending_ = 0;
    if (state_ == nullptr) return;
    lua_State* L = state_;
    // The running stunt camera's value dies with the state: a later state's
    // reference of the same number is another value.
    ForgetStuntCameraValue();
    // Destructors of script values may look at the system while it closes.
    depth_ = 1;
    hooksLeft_ = limits_.instructions / kMissionScriptHookInterval;
    lua_close(L);
    depth_ = 0;
    state_ = nullptr;
    used_ = 0;
    ForgetObjectiveReferences();
}

void TriggerSystem::ForgetObjectiveReferences() {
    // The race's objectives outlive a state (a new mission's state is made
    // before the race load deletes them): their references to this state's
    // functions are dropped, so that neither calls nor releases reach a
    // value of a later state under the same number.
    if (!objectiveReferences_.empty()) {
        ObjectiveBook& book = Objectives();
        for (auto& [name, objective] : book.Active)
            if (objective != nullptr && HoldsObjectiveReference(objective->Callback))
                objective->Callback = kRefNone;
        for (auto& objective : book.Retired)
            if (objective != nullptr && HoldsObjectiveReference(objective->Callback))
                objective->Callback = kRefNone;
        for (QueuedObjectiveCall& call : book.Queued)
            if (HoldsObjectiveReference(call.Callback)) call.Callback = kRefNone;
    }
    objectiveReferences_.clear();
}

bool TriggerSystem::Prepare(int32_t /*triggerCapacity*/, int32_t /*nodeCapacity*/) {
    if (state_ == nullptr && !CreateState()) return false;
    return true;
}

void TriggerSystem::ReleaseTimers() {
    if (state_ == nullptr) return;
    for (ScriptTimer& timer : timers_) {
        if (timer.reference >= 0) luaL_unref(state_, LUA_REGISTRYINDEX, timer.reference);
        timer.reference = kRefNone;
    }
}

void TriggerSystem::DropTimers() {
    timers_.clear();
    timers_.shrink_to_fit();
    nextTimerId_ = 0;
}

namespace {

struct UnpublishJob {
    bool republish;
};

// For every leader with a script name: its object's extension table (or
// nil) goes back under the name, the object's reference to it is dropped,
// and the callbacks are forgotten; with republish a new object takes the
// table.
int UnpublishEntry(lua_State* L) {
    const bool republish = static_cast<UnpublishJob*>(lua_touserdata(L, 1))->republish;
    TriggerSet& set = TriggerSystemOf(L).triggers();
    for (size_t i = 0; i < set.Count(); ++i) {
        Trigger& t = set.At(i);
        if (!t.InUse() || !t.Leader(static_cast<int32_t>(i)) || !IsValidScriptName(t.Name)) continue;
        const int top = lua_gettop(L);
        lua_getglobal(L, t.Name);
        if (LuaObject* view = ToLuaObject(L, -1)) {
            if (view->extension >= 0) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, view->extension);
                luaL_unref(L, LUA_REGISTRYINDEX, view->extension);
            } else {
                lua_pushnil(L);
            }
            view->extension = kExtensionNotYet;
            lua_setglobal(L, t.Name);
        }
        lua_settop(L, top);
        for (int32_t& reference : t.Callbacks) {
            if (reference >= 0) luaL_unref(L, LUA_REGISTRYINDEX, reference);
            reference = kRefNotLookedUp;
        }
        if (republish) {
            lua_getglobal(L, t.Name);
            if (PushTriggerObject(L, static_cast<int32_t>(i), top + 1)) lua_setglobal(L, t.Name);
            lua_settop(L, top);
        }
    }
    return 0;
}

}  // namespace

void TriggerSystem::UnpublishTriggers(bool republish) {
    if (state_ == nullptr || triggers_.Count() == 0) return;
    UnpublishJob job{republish};
    // A failing metamethod of the globals table is logged; the triggers that
    // were not reached keep their objects.
    (void)Enter(UnpublishEntry, &job, "trigger objects");
}

void TriggerSystem::Clear(bool keepState, bool keepTimers) {
    if (keepState && state_ != nullptr) {
        UnpublishTriggers(false);
        if (!keepTimers) ReleaseTimers();
    } else {
        CloseState();
    }
    if (!(keepState && keepTimers)) DropTimers();
    triggers_.Clear();
}

bool TriggerSystem::Enter(lua_CFunction fn, void* userData, const char* what) {
    if (state_ == nullptr) return false;
    if (depth_ == 0) {
        hooksLeft_ = limits_.instructions / kMissionScriptHookInterval;
        lua_sethook(state_, CountHook, LUA_MASKCOUNT, kMissionScriptHookInterval);
    }
    ++depth_;
    const int status = lua_cpcall(state_, fn, userData);
    --depth_;
    if (status == 0) return true;
    LogLine("Script error in %s: %s\n", what, LuaErrorMessage(state_));
    lua_pop(state_, 1);
    return false;
}

bool TriggerSystem::RunScriptFile(const char* path) {
    if (state_ != nullptr)
        ReleaseTimers();
    else
        onCancelPending_ = 0;
    DropTimers();
    if (!Prepare(0, 0)) return false;
    UnpublishTriggers(true);
    if (path == nullptr) return true;
    ChunkRun run{path, {}, false};
    const bool ok = Enter(RunChunk, &run, path) && run.ran;
    if (ok) {
        ReadTriggerScriptFields(*this);
        RegisterStopLineCrossings(*this);
        LogLine("Script: ran %s\n", path);
    }
    return ok;
}

bool TriggerSystem::RunChunkImage(std::span<const uint8_t> image, const char* path) {
    if (!Prepare(0, 0)) return false;
    if (image.empty()) return true;
    ChunkRun run{path, image, false};
    return Enter(RunChunk, &run, path) && run.ran;
}

bool TriggerSystem::CallScriptFunction(const char* name, std::span<const ScriptArg> args) {
    if (state_ == nullptr) return false;
    FunctionCall call{name, args, false};
    // A function that raises logs its error; the caller learns only whether
    // it exists.
    static_cast<void>(Enter(CallByName, &call, name));
    return call.defined;
}

int TriggerSystem::CallTarget(int32_t reference, int32_t argumentCount, const char* what) {
    TargetCall call{reference, argumentCount, 0};
    if (!Enter(CallTargetEntry, &call, what)) return -1;
    return call.result;
}

int64_t TriggerSystem::AddScriptTimer(int32_t reference, int32_t argumentCount, float interval) {
    if (reference == kRefNone || reference == kRefNotLookedUp) return -1;
    if (nextTimerId_ == 0xFFFFFFFFu) return -1;
    if (timers_.size() == timers_.capacity()) timers_.reserve(timers_.capacity() + 64);
    ScriptTimer timer;
    timer.active = 1;
    timer.id = nextTimerId_++;
    timer.reference = reference;
    timer.argumentCount = argumentCount;
    timer.interval = interval;
    timer.elapsed = 0.0f;
    timers_.push_back(timer);
    return timer.id;
}

bool TriggerSystem::KillScriptTimer(uint32_t id) {
    const auto it = std::lower_bound(timers_.begin(), timers_.end(), id,
                                     [](const ScriptTimer& t, uint32_t value) { return t.id < value; });
    if (it == timers_.end() || it->id != id) return false;
    it->active = 0;
    return true;
}

void TriggerSystem::UpdateScriptTimers(float frameTime) {
    int32_t passCalls = 0;
    // Timers made during the pass are visited in it: the count is read again
    // after every timer, and entries are addressed by index.
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].active == 0) continue;
        timers_[i].elapsed += frameTime;
        int32_t calls = 0;
        while (timers_[i].elapsed >= timers_[i].interval) {
            if (state_ == nullptr) {
                timers_[i].active = 0;
                break;
            }
            if (calls >= kTimerCallsPerTimer || passCalls >= kTimerCallsPerPass) {
                // Too many calls in one step: the rest of the time is dropped.
                timers_[i].elapsed = 0.0f;
                break;
            }
            ++calls;
            ++passCalls;
            const int result = CallTarget(timers_[i].reference, timers_[i].argumentCount, "timer");
            if (result <= 0 || !(timers_[i].interval > 0.0f)) {
                timers_[i].active = 0;
                break;
            }
            // (An interval below the resolution of the elapsed time does not
            // lower it: the call limit above ends such a step.)
            timers_[i].elapsed -= timers_[i].interval;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].active != 0) {
            timers_[kept++] = timers_[i];
        } else if (state_ != nullptr && timers_[i].reference >= 0) {
            luaL_unref(state_, LUA_REGISTRYINDEX, timers_[i].reference);
        }
    }
    timers_.resize(kept);
}

void TriggerSystem::SetOnCancel(int32_t reference, int32_t argumentCount, float timeout) {
    FireOnCancel();
    if (reference == kRefNone || reference == kRefNotLookedUp) return;
    if (onCancelReference_ >= 0 && state_ != nullptr && onCancelReference_ != reference)
        luaL_unref(state_, LUA_REGISTRYINDEX, onCancelReference_);
    onCancelReference_ = reference;
    onCancelArgumentCount_ = argumentCount;
    onCancelTimeout_ = timeout;
    onCancelElapsed_ = 0.0f;
    onCancelPending_ = 1;
}

bool TriggerSystem::FireOnCancel() {
    if (onCancelPending_ == 0) return false;
    onCancelPending_ = 0;
    if (state_ == nullptr) return true;
    CallTarget(onCancelReference_, onCancelArgumentCount_, "on-cancel");
    return true;
}

void TriggerSystem::UpdateOnCancelTimeout(float frameTime) {
    if (onCancelPending_ == 0 || !(onCancelTimeout_ > 0.0f)) return;
    onCancelElapsed_ += frameTime;
    if (onCancelElapsed_ >= onCancelTimeout_) FireOnCancel();
}

void TriggerSystem::AdoptObjectiveReference(int32_t reference) {
    if (state_ == nullptr || reference < 0 || HoldsObjectiveReference(reference)) return;
    objectiveReferences_.push_back(reference);
}

bool TriggerSystem::HoldsObjectiveReference(int32_t reference) const {
    return reference >= 0 && std::find(objectiveReferences_.begin(), objectiveReferences_.end(), reference) !=
                                 objectiveReferences_.end();
}

void TriggerSystem::ReleaseObjectiveReference(int32_t reference) {
    const auto it = std::find(objectiveReferences_.begin(), objectiveReferences_.end(), reference);
    if (reference < 0 || it == objectiveReferences_.end()) return;
    objectiveReferences_.erase(it);
    // Allocates nothing (the free list's head exists from the state's
    // creation, see OpenAll): safe outside a protected call.
    if (state_ != nullptr) luaL_unref(state_, LUA_REGISTRYINDEX, reference);
}

namespace {

struct ObjectiveCall {
    int32_t reference;
    int32_t state;
    int32_t resultCode;
    const char* name;
};

int CallObjectiveEntry(lua_State* L) {
    const auto* call = static_cast<const ObjectiveCall*>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->reference);
    if (!lua_isfunction(L, -1)) return 0;
    lua_pushinteger(L, call->state);
    lua_pushinteger(L, call->resultCode);
    lua_pushstring(L, call->name);
    lua_call(L, 3, 0);
    return 0;
}

}  // namespace

void TriggerSystem::CallObjectiveCallback(int32_t reference, int32_t state, int32_t resultCode,
                                          const char* name) {
    if (state_ == nullptr || !HoldsObjectiveReference(reference)) return;
    ObjectiveCall call{reference, state, resultCode, name != nullptr ? name : ""};
    // A callback that raises an error is logged by the entry; the objective
    // is settled either way.
    static_cast<void>(Enter(CallObjectiveEntry, &call, "objective callback"));
}

bool TriggerSystem::AdmitCellText(size_t oldSize, size_t newSize, int32_t table, int32_t row,
                                  int32_t column) {
    const int64_t growth = cellTextGrowth_ + static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize);
    if (newSize <= kScriptCellTextMax && growth <= kScriptCellTextBudget) {
        cellTextGrowth_ = growth;
        return true;
    }
    if (!cellTextRefusalLogged_) {
        cellTextRefusalLogged_ = true;
        LogLine(
            "Script: a text of %zu bytes for cell (%d, %d, %d) refused (at most %zu bytes, %lld in all)\n",
            newSize, table, row, column, kScriptCellTextMax, static_cast<long long>(kScriptCellTextBudget));
    }
    return false;
}

void TriggerSystem::CollectStep() {
    if (state_ == nullptr) return;
    struct Step {
        static int Run(lua_State* L) {
            lua_gc(L, LUA_GCSTEP, 1);
            return 0;
        }
    };
    static_cast<void>(Enter(Step::Run, nullptr, "collection"));  // a failure is logged
}

}  // namespace bm
