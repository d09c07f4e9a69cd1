#pragma once
// Loader of script chunks. A script file (".lc") holds either Lua source text
// or a precompiled Lua 5.1 chunk; the game's data may carry 32-bit chunks
// (4-byte size_t and int, 4-byte float numbers, little-endian), which stock
// 64-bit Lua refuses because its header check includes the size of size_t.
// Such chunks are rewritten into the layout of this build (8-byte string
// sizes) before Lua sees them; chunks of this build's own layout load as they
// are. Every precompiled chunk is walked completely first, so that no count
// or string length in it can make Lua's undumper allocate or read beyond the
// bytes present, and nothing that the undumper reads as a null string or
// name (a string of size 0 anywhere but in a source name, a list of upvalue
// names shorter than the upvalues) reaches Lua. The walk also checks every
// function's code beyond what Lua's own check does: every instruction's
// registers, constants, upvalues and nested functions are in range, every
// jump lands on an instruction of its function, and a numeric for loop is
// entered only through its FORPREP and never changes its own index, limit
// or step.
//
// Used by the data scripts (texture limits, object values, view distances)
// and by the mission scripts.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace bm {

enum class ChunkForm {
    Source,    // Lua source text (anything that does not start with the chunk signature)
    Native,    // precompiled by this build
    Legacy32,  // a 32-bit chunk (4-byte size_t): rewritten on load
};

// Checks a chunk image. Source text is taken as it is (the Lua parser checks
// it). A precompiled chunk must have a Lua 5.1 header with little-endian
// 4-byte ints, 4-byte instructions and 4-byte float numbers, and a size_t of
// 4 bytes (Legacy32) or of this build's width (Native); its whole function
// tree is walked against the bytes present. A Legacy32 chunk is written into
// *converted in this build's layout. On refusal *error says why.
[[nodiscard]] bool PrepareChunk(std::span<const uint8_t> image, ChunkForm* form,
                                std::vector<uint8_t>* converted, std::string* error);

// Loads a chunk image as a function onto the stack of L; chunkName names it
// in messages (a path such as "stdstuff\TexLimits.lua"). On refusal or a
// syntax error a log line says why, the stack is left as it was and the
// result is false.
[[nodiscard]] bool LoadChunk(lua_State* L, std::span<const uint8_t> image, std::string_view chunkName);

// Reads the "lc" file of a script path (the path with its extension replaced
// by "lc") whole through the file reader. False when the file is missing or
// cannot be read completely.
[[nodiscard]] bool ReadCompiledScript(std::string_view path, std::vector<uint8_t>* image);

enum class ScriptLoad { Loaded, Missing, Refused };

// Reads the compiled variant of a script file (ReadCompiledScript) and loads
// it (LoadChunk), named by the path given: on success the chunk's function
// lies on top of the stack; otherwise the stack is as it was.
[[nodiscard]] ScriptLoad LoadScriptChunk(lua_State* L, std::string_view path);

}  // namespace bm
