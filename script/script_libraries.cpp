#include "script/script_libraries.h"

#include "scriptvm/chunk_loader.h"

namespace bm {
namespace {

// A game path (resolved like every file of the game: no absolute paths, no
// ".."), loaded from its "lc" variant; nil and a message when it cannot be.
int SandboxLoadFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    switch (LoadScriptChunk(L, path)) {
        case ScriptLoad::Loaded:
            return 1;
        case ScriptLoad::Missing:
            lua_pushnil(L);
            lua_pushfstring(L, "cannot open %s", path);
            return 2;
        case ScriptLoad::Refused:
            break;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "cannot load %s", path);
    return 2;
}

int SandboxDoFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    const ScriptLoad load = LoadScriptChunk(L, path);
    if (load != ScriptLoad::Loaded)
        return luaL_error(L, load == ScriptLoad::Missing ? "cannot open %s" : "cannot load %s", path);
    const int base = lua_gettop(L) - 1;
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

// Source text only: a precompiled chunk handed over as a string could
// carry any byte code.
int LoadText(lua_State* L, const char* text, size_t size, const char* name) {
    if (size > 0 && text[0] == LUA_SIGNATURE[0]) {
        lua_pushnil(L);
        lua_pushliteral(L, "precompiled chunks are not accepted");
        return 2;
    }
    if (luaL_loadbuffer(L, text, size, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int SandboxLoadString(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, text);
    return LoadText(L, text, size, name);
}

// load(function [, name]): the pieces are joined first, then loaded as text.
int SandboxLoad(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 2);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        size_t size = 0;
        lua_tolstring(L, -1, &size);
        if (size == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    return LoadText(L, text, size, name);
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

}  // namespace

int OpenMissionLibraries(lua_State* L) {
    OpenLibrary(L, luaopen_base, "");  // also opens "coroutine"
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);

    lua_pushcfunction(L, SandboxDoFile);
    lua_setglobal(L, "dofile");
    lua_pushcfunction(L, SandboxLoadFile);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, SandboxLoad);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, SandboxLoadString);
    lua_setglobal(L, "loadstring");
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
    // No "newproxy": it is the only way for a script to give a value a
    // finalizer of its own ("__gc"), and finalizers run with the
    // instruction limit's hook switched off, so an endless one would hang
    // the game (and again when the state closes).
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");

    RegisterEngineLibrary(L);
    RegisterSoundLibrary(L);
    RegisterStuntCameraLibrary(L);
    return 0;
}

}  // namespace bm
