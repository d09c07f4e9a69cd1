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

namespace bm {

// The error message on top of the stack of L, for log lines ("(no message)"
// when the error value is no string or number). Valid until it is popped.
inline const char* LuaErrorMessage(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text != nullptr ? text : "(no message)";
}

}  // namespace bm
