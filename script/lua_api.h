#pragma once
// The Lua 5.1 C interface of the embedded runtime (built with a 4-byte float
// lua_Number, see cmake/Lua.cmake).
//
// Lua is compiled as C: its errors unwind with longjmp. A C++ function that
// Lua calls must not keep objects with destructors alive across a call that
// can raise a Lua error (lua_error, luaL_check*, allocating API calls).

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

static_assert(sizeof(lua_Number) == 4, "the embedded Lua is built with float numbers");
