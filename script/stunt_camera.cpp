#include "script/stunt_camera.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "control/race_cameras.h"
#include "race/replay_state.h"
#include "racecamera/stunt_path.h"
#include "script/lua_binding.h"
#include "script/script_libraries.h"
#include "script/trigger_system.h"

namespace bm {
namespace {

// The keys start at the next 8-byte boundary after the count.
constexpr size_t kStuntKeysAt = (sizeof(StuntCameraValue) + 7) & ~size_t{7};

// ---- Calls back into the script ------------------------------------------------

// A stored nil has a reference of its own (below 0) and is passed as nil.
void PushStoredValue(lua_State* L, int32_t valueRef) {
    if (valueRef >= 0)
        lua_rawgeti(L, LUA_REGISTRYINDEX, valueRef);
    else
        lua_pushnil(L);
}

struct SuccessorCall {
    int32_t valueRef;
    bool answer;
};

int AskSuccessor(lua_State* L) {
    auto* call = static_cast<SuccessorCall*>(lua_touserdata(L, 1));
    lua_getglobal(L, "StuntCamHasSuccessor");
    if (lua_type(L, -1) != LUA_TFUNCTION) return 0;
    PushStoredValue(L, call->valueRef);
    lua_call(L, 1, 1);
    call->answer = lua_toboolean(L, -1) != 0;
    return 0;
}

int TellDone(lua_State* L) {
    const auto valueRef = static_cast<int32_t>(reinterpret_cast<intptr_t>(lua_touserdata(L, 1)));
    lua_getglobal(L, "OnStuntCameraDone");
    if (lua_type(L, -1) != LUA_TFUNCTION) return 0;
    PushStoredValue(L, valueRef);
    lua_call(L, 1, 0);
    return 0;
}

// ---- Reading a key table -----------------------------------------------------------

// The number at the stack top, popped; the standard argument error for any
// other value.
float PopNumber(lua_State* L) {
    const auto n = static_cast<float>(luaL_checknumber(L, lua_gettop(L)));
    lua_pop(L, 1);
    return n;
}

int32_t PopInteger(lua_State* L) {
    const int32_t n = ScriptNumberToInt(luaL_checknumber(L, lua_gettop(L)));
    lua_pop(L, 1);
    return n;
}

// Pushes field name of the table at the stack top. The read is raw: a
// metamethod could run script code that makes another camera object in the
// middle of this one, in the same work path. Any other value raises the
// script engine's indexing error.
void PushRawField(lua_State* L, const char* name) {
    if (lua_type(L, -1) != LUA_TTABLE) luaL_error(L, "attempt to index a %s value", luaL_typename(L, -1));
    lua_pushstring(L, name);
    lua_rawget(L, -2);
}

// Reads the named components of the table at the stack top into out.
void ReadComponents(lua_State* L, const char* const* names, int count, float* out) {
    for (int i = 0; i < count; ++i) {
        PushRawField(L, names[i]);
        out[i] = PopNumber(L);
    }
}

constexpr const char* kXyz[] = {"x", "y", "z"};
constexpr const char* kXyzw[] = {"x", "y", "z", "w"};

// Pushes the field of the key table at the stack top; true (value pushed)
// when it is not nil, else nothing stays pushed.
bool PushField(lua_State* L, const char* name) {
    PushRawField(L, name);
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

// The key table at the stack top into key (its defaults already set).
void ReadKey(lua_State* L, StuntCameraKey& key) {
    PushRawField(L, "time");
    key.time = PopNumber(L);
    if (PushField(L, "pos")) {
        ReadComponents(L, kXyz, 3, key.position);
        lua_pop(L, 1);
        key.flags |= kStuntKeyPosition;
    }
    if (PushField(L, "orient")) {
        ReadComponents(L, kXyzw, 4, key.orientation);
        lua_pop(L, 1);
        key.flags |= kStuntKeyOrientation;
    }
    PushRawField(L, "stop");
    if (lua_toboolean(L, -1) != 0) key.flags |= kStuntKeyStop;
    lua_pop(L, 1);
    if (PushField(L, "pos_rel")) {
        ReadComponents(L, kXyz, 3, key.relPosition);
        lua_pop(L, 1);
        key.flags |= kStuntKeyRelPosition;
    }
    if (PushField(L, "orient_rel")) {
        ReadComponents(L, kXyzw, 4, key.relOrientation);
        lua_pop(L, 1);
        key.flags |= kStuntKeyRelOrientation;
    }
    if (PushField(L, "blend_rel")) {
        key.blendRel = PopNumber(L);
        key.flags |= kStuntKeyBlendRel;
    }
    if (PushField(L, "rel_index")) {
        key.relIndex = PopInteger(L);
        key.flags |= kStuntKeyRelIndex;
    }
    if (PushField(L, "blend_orient")) {
        key.blendOrient = PopNumber(L);
        key.flags |= kStuntKeyBlendOrient;
    }
    if (PushField(L, "orient_car")) {
        key.orientCar = PopInteger(L);
        key.flags |= kStuntKeyOrientCar;
    }
    if (PushField(L, "zoom")) {
        key.zoom = PopNumber(L);
        key.flags |= kStuntKeyZoom;
    }
    if (PushField(L, "tfactor")) {
        key.timeFactor = PopNumber(L);
        key.flags |= kStuntKeyTimeFactor;
    }
}

void EmptyWorkPath(StuntCameraPath& path) {
    path.count = 0;
    path.firstTime = 0.0f;
    path.lastTime = 0.0f;
}

// ---- The library and the class ------------------------------------------------------

// Engine.StuntCamera.Create(keys): a camera object, or nil.
int StuntCameraCreate(lua_State* L) {
    if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TTABLE) return 0;
    const size_t length = lua_objlen(L, 1);
    if (length == 0 || length > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1)) return 0;
    const auto n = static_cast<int32_t>(length);
    StuntCameraPath& work = StuntCameraWorkPath();
    EmptyWorkPath(work);
    if (!work.Reserve(n)) return 0;
    for (int32_t i = 0; i < n; ++i) {
        StuntCameraKey& key = work.keys[static_cast<size_t>(i)];
        key = StuntCameraKey{};
        lua_rawgeti(L, 1, i + 1);
        ReadKey(L, key);
        lua_pop(L, 1);
        work.count = i + 1;
    }
    PrepareStuntCameraPath(work);
    const int32_t count = work.count;
    if (count <= 0) {
        EmptyWorkPath(work);
        return 0;
    }
    void* storage = nullptr;
    const size_t bytes = kStuntKeysAt + (static_cast<size_t>(count) + 1) * sizeof(StuntCameraKey);
    if (!LuaObject::NewValue(StuntCameraClass(), L, &storage, bytes)) {
        EmptyWorkPath(work);
        return 0;
    }
    auto* value = new (storage) StuntCameraValue;
    value->keyCount = count;
    StuntCameraKey* keys = value->keys();
    std::copy_n(work.keys.get(), count, keys);
    // The all-zero key that ends the list.
    std::memset(static_cast<void*>(keys + count), 0, sizeof(StuntCameraKey));
    EmptyWorkPath(work);
    return 1;
}

// What the script's calls change besides the sequence: the current view and
// the cars of the race, and this state's own calls.
StuntCameraLinks ScriptLinks(lua_State* L) {
    return RaceStuntCameraLinks(&TriggerSystemOf(L).stuntCamera());
}

// camera:Play([value]): the object's flight from now on; the last argument
// is kept for "StuntCamHasSuccessor" and "OnStuntCameraDone".
int StuntCameraPlay(lua_State* L) {
    const auto* value = static_cast<const StuntCameraValue*>(CheckObjectOf(L, 1, StuntCameraClass()));
    const int32_t count = value->keyCount;
    const StuntCameraLinks links = ScriptLinks(L);
    lua_settop(L, std::max(lua_gettop(L), 1));
    const int32_t valueRef = luaL_ref(L, LUA_REGISTRYINDEX);
    if (!PlayStuntCamera(value->keys(), count, valueRef, CurrentReplayState().RaceClock, links))
        luaL_unref(L, LUA_REGISTRYINDEX, valueRef);
    return 0;
}

// Engine.StuntCamera.Stop([seconds]): with a number above 0 the running
// sequence ends that much later, otherwise now.
int StuntCameraStop(lua_State* L) {
    const bool haveSeconds = lua_gettop(L) == 1 && lua_isnumber(L, 1) != 0;
    const float seconds = haveSeconds ? static_cast<float>(lua_tonumber(L, 1)) : 0.0f;
    StopStuntCamera(seconds, haveSeconds, ScriptLinks(L));
    return 0;
}

const ScriptMethod kStuntCameraMethods[] = {
    {"Play", StuntCameraPlay},
};

const luaL_Reg kStuntCameraLibrary[] = {
    {"Create", StuntCameraCreate},
    {"Stop", StuntCameraStop},
    {nullptr, nullptr},
};

}  // namespace

StuntCameraKey* StuntCameraValue::keys() {
    return reinterpret_cast<StuntCameraKey*>(reinterpret_cast<unsigned char*>(this) + kStuntKeysAt);
}

const StuntCameraKey* StuntCameraValue::keys() const {
    return reinterpret_cast<const StuntCameraKey*>(reinterpret_cast<const unsigned char*>(this) +
                                                   kStuntKeysAt);
}

bool LuaStuntCameraScript::HasSuccessor(int32_t valueRef) {
    SuccessorCall call{valueRef, false};
    return system_.Enter(AskSuccessor, &call, "StuntCamHasSuccessor") && call.answer;
}

void LuaStuntCameraScript::CallDone(int32_t valueRef) {
    // A callback that raises logs its error; the camera ends either way.
    static_cast<void>(system_.Enter(TellDone, reinterpret_cast<void*>(static_cast<intptr_t>(valueRef)),
                                    "OnStuntCameraDone"));
}

void LuaStuntCameraScript::Release(int32_t valueRef) {
    lua_State* L = system_.state();
    if (L != nullptr && valueRef >= 0) luaL_unref(L, LUA_REGISTRYINDEX, valueRef);
}

LuaBinding* StuntCameraClass() {
    // Never destroyed: script values may outlive the static objects at exit.
    static ScriptClass& cls =
        *new ScriptClass("StuntCamera", static_cast<uint32_t>(kStuntKeysAt), kStuntCameraMethods);
    return cls.header();
}

void ForgetStuntCameraValue() {
    CurrentStuntCamera().ValueRef = kNoStuntValue;
}

void RegisterStuntCameraLibrary(lua_State* L) {
    luaL_register(L, "Engine.StuntCamera", kStuntCameraLibrary);
    lua_pop(L, 1);
}

}  // namespace bm
