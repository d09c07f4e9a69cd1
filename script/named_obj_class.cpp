#include "script/named_obj_class.h"

#include <cmath>
#include <cstring>

#include "effects/explosions.h"
#include "physics/rigid_body.h"
#include "race/frame_time.h"
#include "race/replay_state.h"
#include "script/lua_binding.h"
#include "script/trigger_system.h"
#include "world/named_objects.h"
#include "world/scenario.h"

namespace bm {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMetresToUnits = 10.0f;

struct NamedObjHandle {
    uint32_t index;
    uint32_t generation;
};

// The named object of the view at argument 1, or -1 (another value, or a
// view of an earlier load).
int32_t ResolveNamedObj(lua_State* L) {
    auto* handle = static_cast<NamedObjHandle*>(TestObjectOf(L, 1, NamedObjClass()));
    if (handle == nullptr) return -1;
    if (handle->generation != TriggerSystemOf(L).namedObjectGeneration() ||
        handle->index >= Scenario.NamedObjects.size())
        return -1;
    return static_cast<int32_t>(handle->index);
}

// Raises the error when the object's definition is one that can be kicked
// loose.
void CheckNotKickable(lua_State* L, int32_t index) {
    ObjectPlacement source;
    if (!NamedObjSource(index, &source)) return;
    if (source.objectDef < 0 || static_cast<size_t>(source.objectDef) >= Scenario.ObjectDefs.size()) return;
    if (Scenario.ObjectDefs[static_cast<size_t>(source.objectDef)].looseClass >= 0)
        luaL_error(L, "Objects moved by Script must not be kickable!");
}

// The named object of a move and its five numbers (arguments 2 to 6): -1
// when the view reaches nothing; the kickable error, or the error naming
// the arguments when one is not a number.
int32_t MoveArguments(lua_State* L, const char* message, float v[5]) {
    const int32_t index = ResolveNamedObj(L);
    if (index < 0) return -1;
    CheckNotKickable(L, index);
    for (int i = 0; i < 5; ++i) {
        if (lua_type(L, 2 + i) != LUA_TNUMBER) luaL_error(L, "%s", message);
        v[i] = static_cast<float>(lua_tonumber(L, 2 + i));
    }
    return index;
}

// The race clock of a move's first key: the recorder's clock plus the frame
// time of the step whose script issues it.
float KeyTime() {
    return CurrentReplayState().RaceClock + CurrentFrameTime().FrameTime;
}

// A limit of a move: negative becomes 0 (a limit of 0 ignores the move).
float Limit(float value, float scale) {
    return std::fmax(value * scale, 0.0f);
}

int MoveToPos(lua_State* L) {
    float v[5];
    const int32_t index = MoveArguments(L, "Required Parameters are: x, y, z, maxspeed, maxaccel", v);
    if (index < 0) return 0;
    const float offset[3] = {v[0] * kMetresToUnits, v[1] * kMetresToUnits, v[2] * kMetresToUnits};
    IssuePositionMove(index, offset, Limit(v[3], kMetresToUnits), Limit(v[4], kMetresToUnits), KeyTime());
    return 0;
}

int MoveToOrient(lua_State* L) {
    float v[5];
    const int32_t index =
        MoveArguments(L, "Required Parameters are: xa, ya, za, maxangspeed, maxangaccel", v);
    if (index < 0) return 0;
    const float rotation[3] = {v[0] * kDegreesToRadians, v[1] * kDegreesToRadians, v[2] * kDegreesToRadians};
    IssueOrientationMove(index, rotation, Limit(v[3], kDegreesToRadians), Limit(v[4], kDegreesToRadians),
                         KeyTime());
    return 0;
}

int Rotate(lua_State* L) {
    float v[5];
    const int32_t index = MoveArguments(L, "Required Parameters are: x, y, z, maxangspeed, maxangaccel", v);
    if (index < 0) return 0;
    // (The axis is normalised where the move is issued; a zero axis stays.)
    const float axis[3] = {v[0], v[1], v[2]};
    IssueRotation(index, axis, Limit(v[3], kDegreesToRadians), Limit(v[4], kDegreesToRadians), KeyTime());
    return 0;
}

int ExplodeNamedObj(lua_State* L) {
    const int32_t index = ResolveNamedObj(L);
    if (index < 0) return 0;
    ObjectPlacement source;
    if (!NamedObjSource(index, &source)) return 0;
    const float delay = lua_type(L, 2) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    const bool big = lua_type(L, 3) == LUA_TBOOLEAN ? lua_toboolean(L, 3) != 0 : true;
    // The explosion maps its frame to the world by M v: the object's axes
    // are M's columns.
    const Mat3 r = Transposed(RotationFromQuaternion(source.orientation));
    AddExplosion(source.position, r.m, 5.0f, big ? ExplosionProgram::Large : ExplosionProgram::Small, delay);
    return 0;
}

const ScriptMethod kNamedObjMethods[] = {
    {"MoveToPos", MoveToPos},
    {"MoveToOrient", MoveToOrient},
    {"Rotate", Rotate},
    {"Explode", ExplodeNamedObj},
};

int PublishNamedObjectsEntry(lua_State* L) {
    TriggerSystem& system = TriggerSystemOf(L);
    const uint32_t generation = system.namedObjectGeneration();
    for (size_t i = 0; i < Scenario.NamedObjects.size(); ++i) {
        const uint32_t offset = Scenario.NamedObjects[i].name;
        if (offset >= Scenario.NamePool.size()) continue;
        const char* name = Scenario.NamePool.data() + offset;
        if (std::memchr(name, '\0', Scenario.NamePool.size() - offset) == nullptr || name[0] == '\0')
            continue;
        const int top = lua_gettop(L);
        lua_getglobal(L, name);
        int32_t extension = kExtensionNotYet;
        if (LuaObject* old = ToLuaObject(L, -1)) {
            // An earlier load's object: its table passes to the new one.
            extension = old->extension >= 0 ? old->extension : kExtensionNotYet;
            old->extension = kNoExtension;
        } else if (lua_istable(L, -1)) {
            lua_pushvalue(L, -1);
            extension = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        void* storage = nullptr;
        if (LuaObject::NewValue(NamedObjClass(), L, &storage, sizeof(NamedObjHandle))) {
            *static_cast<NamedObjHandle*>(storage) = {static_cast<uint32_t>(i), generation};
            LuaObject* view = ToLuaObject(L, -1);
            view->writable = 1;
            view->extension = extension;
            lua_setglobal(L, name);
        } else if (extension >= 0) {
            luaL_unref(L, LUA_REGISTRYINDEX, extension);
        }
        lua_settop(L, top);
    }
    return 0;
}

}  // namespace

LuaBinding* NamedObjClass() {
    // Never destroyed: the game's script state closes after the statics.
    static ScriptClass& cls = *new ScriptClass("NamedObj", sizeof(NamedObjHandle), kNamedObjMethods);
    return cls.header();
}

void PublishNamedObjects(TriggerSystem& system) {
    if (system.state() == nullptr) return;
    system.NextNamedObjectGeneration();
    // A failing metamethod of the globals is logged; the objects not reached
    // stay unpublished.
    (void)system.Enter(PublishNamedObjectsEntry, nullptr, "named objects");
}

}  // namespace bm
