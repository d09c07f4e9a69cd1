#pragma once
// Writer of precompiled Lua 5.1 chunks for the script tests and the data
// pack: compiles source text with the embedded Lua (float numbers) and, for
// the 32-bit layout, writes the chunk again with 4-byte string sizes. Both
// layouts are little-endian with 4-byte ints, instructions and float numbers;
// they differ only in the width of size_t (8 bytes in this build's chunks, 4
// in 32-bit chunks).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bm::test {

enum class LuaChunkLayout {
    Native,    // this build: 8-byte size_t
    Legacy32,  // 32-bit chunks: 4-byte size_t and int, float numbers, little-endian
};

// Compiles source text into a precompiled chunk; the source name recorded in
// the chunk is chunkName. Throws std::runtime_error on a syntax error.
std::vector<uint8_t> CompileLuaChunk(std::string_view source, LuaChunkLayout layout = LuaChunkLayout::Native,
                                     std::string_view chunkName = "=test");

// Rewrites a chunk of this build's layout with 4-byte string sizes.
std::vector<uint8_t> ToLegacy32Chunk(const std::vector<uint8_t>& nativeChunk);

// The strings of a chunk of either layout, in file order, for tests that
// damage one of them.
enum class LuaChunkStringKind { SourceName, Constant, LocalName, UpvalueName };
struct LuaChunkString {
    LuaChunkStringKind kind;
    size_t offset;  // of its size field
    uint64_t size;  // bytes after the size field (the text and its zero)
};
std::vector<LuaChunkString> ListChunkStrings(const std::vector<uint8_t>& chunk);

// The chunk with one of its strings given the size 0 and its bytes removed.
std::vector<uint8_t> EmptyChunkString(const std::vector<uint8_t>& chunk, const LuaChunkString& string);

}  // namespace bm::test
