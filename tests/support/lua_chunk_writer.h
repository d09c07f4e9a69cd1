#pragma once
// Writer of precompiled Lua 5.1 chunks for the script tests and the data
// pack: compiles source text with the embedded Lua (float numbers) and, for
// the original 32-bit layout, writes the chunk again with 4-byte string
// sizes. Both layouts are little-endian with 4-byte ints, instructions and
// float numbers.

#include <cstdint>
#include <string_view>
#include <vector>

namespace bm::test {

enum class LuaChunkLayout {
    Native,    // this build: 8-byte size_t
    Legacy32,  // the original 32-bit build: 4-byte size_t
};

// Compiles source text into a precompiled chunk; the source name recorded in
// the chunk is chunkName. Throws std::runtime_error on a syntax error.
std::vector<uint8_t> CompileLuaChunk(std::string_view source, LuaChunkLayout layout = LuaChunkLayout::Native,
                                     std::string_view chunkName = "=test");

// Rewrites a chunk of this build's layout with 4-byte string sizes.
std::vector<uint8_t> ToLegacy32Chunk(const std::vector<uint8_t>& nativeChunk);

}  // namespace bm::test
