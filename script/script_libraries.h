#pragma once
// The libraries of the mission script state: the base library (with the
// sandbox's own "dofile", "loadfile", "load" and "loadstring", without
// "newproxy"), "coroutine",
// "table", "string" (without "dump") and "math", then the game's library
// "Engine" with its nested "Engine.Sound". Runs protected, inside the
// state's creation.

#include "scriptvm/lua_api.h"

namespace bm {

int OpenMissionLibraries(lua_State* L);

// Registers the functions of "Engine" (and of a nested library such as
// "Engine.Sound") in the state: further nested libraries are added here.
void RegisterEngineLibrary(lua_State* L);
void RegisterSoundLibrary(lua_State* L);
void RegisterStuntCameraLibrary(lua_State* L);

}  // namespace bm
