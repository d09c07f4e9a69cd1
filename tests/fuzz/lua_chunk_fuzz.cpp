// Script chunks: the checked loader of source text and precompiled chunks
// (this build's layout and the 32-bit layout). A loaded chunk is not run;
// a full collection afterwards frees everything the undump made.

#include "scriptvm/chunk_loader.h"
#include "scriptvm/lua_api.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/lua_chunk_writer.h"

#include <string>

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    lua_State* L = luaL_newstate();
    if (L == nullptr) return;
    if (LoadChunk(L, data, "fuzz.lua")) lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_close(L);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const char* source = "Tires = { 256, 512 }\nlocal s = 'text'\nfunction f(x) return x * 1.5, s end\n";
    const std::vector<uint8_t> native = test::CompileLuaChunk(source);
    // The code check's cases: loops of both kinds, a break, a closure over
    // a loop variable, varargs and an open call.
    const std::vector<uint8_t> loops = test::CompileLuaChunk(
        "local function f(...) local s = 0 for i = 1, select('#', ...) do s = s + i end return s end\n"
        "local t = {}\n"
        "for i = 10, 1, -2 do if i == 4 then break end t[#t + 1] = function() return i end end\n"
        "for k, v in ipairs(t) do t[k] = v() end\n"
        "return f(unpack(t))\n");
    return {
        std::vector<uint8_t>(source, source + std::char_traits<char>::length(source)),
        native,
        test::ToLegacy32Chunk(native),
        loops,
        test::LoopWithoutForPrepChunk(),
    };
}

}  // namespace bm::fuzz
