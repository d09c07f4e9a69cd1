// The script bridge's costs, each against its floor in the same state:
//  - Field: `s = s + c.Position` in a loop of 10,000 through the car's
//    LuaObject view, against `s = s + pos()`, a C function holding the car
//    as an upvalue that returns the same field;
//  - Method: `c:Index()` against `idx()`, the same closure returning Slot;
//  - Callback: a global function called by name from the game (looked up
//    at every call, as the game does) against a call of the same function
//    through a registry reference kept by the caller; both are one
//    protected entry each;
//  - Hook: a numeric loop of 100,000 steps with the instruction hook of the
//    sandbox against the same loop with the hook removed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "script/race_objects.h"
#include "script/trigger_system.h"
#include "vehicles/car.h"

namespace bm {
namespace {

struct BridgeFixture {
    TriggerSystem system;
    Car* car = nullptr;

    BridgeFixture() {
        if (!system.Prepare(0, 0)) std::abort();
        CarArray& cars = Cars();
        car = &cars[3];
        car->AssignSlot(3);
        car->Position = 2;
        lua_State* L = system.state();
        if (!LuaObject::Push(CarClass(), L, static_cast<CarScriptFields*>(car), true)) std::abort();
        lua_setglobal(L, "car");
        lua_pushlightuserdata(L, car);
        lua_pushcclosure(L, CarPosition, 1);
        lua_setglobal(L, "pos");
        lua_pushlightuserdata(L, car);
        lua_pushcclosure(L, CarSlot, 1);
        lua_setglobal(L, "idx");
    }

    static int CarPosition(lua_State* L) {
        const Car* c = static_cast<const Car*>(lua_touserdata(L, lua_upvalueindex(1)));
        lua_pushinteger(L, c->Position);
        return 1;
    }
    static int CarSlot(lua_State* L) {
        const Car* c = static_cast<const Car*>(lua_touserdata(L, lua_upvalueindex(1)));
        lua_pushinteger(L, c->Slot);
        return 1;
    }

    // A chunk compiled once and kept as a registry reference.
    int Compile(const char* source) {
        lua_State* L = system.state();
        if (luaL_loadstring(L, source) != 0) std::abort();
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
};

BridgeFixture& Fixture() {
    static BridgeFixture fixture;
    return fixture;
}

struct RefCall {
    int ref;
    bool unhooked;
};

int CallRef(lua_State* L) {
    const auto* call = static_cast<const RefCall*>(lua_touserdata(L, 1));
    if (call->unhooked) lua_sethook(L, nullptr, 0, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->ref);
    lua_call(L, 0, 0);
    return 0;
}

void RunChunk(benchmark::State& state, const char* source, bool unhooked, int64_t items) {
    BridgeFixture& f = Fixture();
    RefCall call{f.Compile(source), unhooked};
    for (auto _ : state) {
        if (!f.system.Enter(CallRef, &call, "bench")) state.SkipWithError("the chunk failed");
    }
    state.SetItemsProcessed(state.iterations() * items);
    luaL_unref(f.system.state(), LUA_REGISTRYINDEX, call.ref);
}

void BM_FieldThroughBridge(benchmark::State& state) {
    RunChunk(state, "local c, s = car, 0 for i = 1, 10000 do s = s + c.Position end", false, 10000);
}
void BM_FieldThroughUpvalue(benchmark::State& state) {
    RunChunk(state, "local p, s = pos, 0 for i = 1, 10000 do s = s + p() end", false, 10000);
}
void BM_MethodThroughBridge(benchmark::State& state) {
    RunChunk(state, "local c, s = car, 0 for i = 1, 10000 do s = s + c:Index() end", false, 10000);
}
void BM_MethodThroughUpvalue(benchmark::State& state) {
    RunChunk(state, "local f, s = idx, 0 for i = 1, 10000 do s = s + f() end", false, 10000);
}
void BM_LoopWithHook(benchmark::State& state) {
    RunChunk(state, "local s = 0 for i = 1, 100000 do s = s + i * 0.5 end", false, 100000);
}
void BM_LoopWithoutHook(benchmark::State& state) {
    RunChunk(state, "local s = 0 for i = 1, 100000 do s = s + i * 0.5 end", true, 100000);
}

void BM_CallbackByName(benchmark::State& state) {
    BridgeFixture& f = Fixture();
    const int define = f.Compile("n = 0 function OnTick() n = n + 1 end");
    RefCall run{define, false};
    if (!f.system.Enter(CallRef, &run, "bench")) state.SkipWithError("the script did not run");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.system.CallScriptFunction("OnTick", {}));
    luaL_unref(f.system.state(), LUA_REGISTRYINDEX, define);
}

void BM_CallbackByReference(benchmark::State& state) {
    BridgeFixture& f = Fixture();
    const int define = f.Compile("n = 0 function OnTick() n = n + 1 end");
    RefCall run{define, false};
    f.system.Enter(CallRef, &run, "bench");
    lua_State* L = f.system.state();
    lua_getglobal(L, "OnTick");
    RefCall call{luaL_ref(L, LUA_REGISTRYINDEX), false};
    for (auto _ : state)
        f.system.Enter(CallRef, &call, "bench");
    luaL_unref(L, LUA_REGISTRYINDEX, call.ref);
    luaL_unref(L, LUA_REGISTRYINDEX, define);
}

BENCHMARK(BM_FieldThroughBridge);
BENCHMARK(BM_FieldThroughUpvalue);
BENCHMARK(BM_MethodThroughBridge);
BENCHMARK(BM_MethodThroughUpvalue);
BENCHMARK(BM_CallbackByName);
BENCHMARK(BM_CallbackByReference);
BENCHMARK(BM_LoopWithHook);
BENCHMARK(BM_LoopWithoutHook);

}  // namespace
}  // namespace bm
