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

// The instruction words of a chunk's main function (this build's layout),
// for tests that change one instruction.
class LuaChunkCode {
public:
    explicit LuaChunkCode(std::vector<uint8_t> chunk);
    size_t count() const { return count_; }
    uint32_t at(size_t i) const;
    void set(size_t i, uint32_t word);
    // The index of the first instruction of an opcode; count() when none.
    size_t find(uint32_t op) const;
    const std::vector<uint8_t>& chunk() const { return chunk_; }

    // Lua 5.1's instruction words: opcode (6 bits), A (8), C (9), B (9), or
    // a signed Bx (18 bits, biased by 131071) in place of C and B.
    static constexpr uint32_t kLoadNil = 3, kNewTable = 10, kJmp = 22, kReturn = 30, kForLoop = 31,
                              kForPrep = 32;
    static uint32_t Abc(uint32_t op, uint32_t a, uint32_t b, uint32_t c) {
        return op | a << 6 | c << 14 | b << 23;
    }
    static uint32_t AsBx(uint32_t op, uint32_t a, int sbx) {
        return op | a << 6 | static_cast<uint32_t>(sbx + kSignedBxBias) << 14;
    }
    static uint32_t A(uint32_t word) { return (word >> 6) & 0xFF; }
    static int SBx(uint32_t word) { return static_cast<int>(word >> 14) - kSignedBxBias; }

private:
    static constexpr int kSignedBxBias = 131071;
    std::vector<uint8_t> chunk_;
    size_t offset_ = 0;
    size_t count_ = 0;
};

// A chunk of this build whose numeric loop lacks its FORPREP (made a JMP
// to the same place): Lua's own check of loaded code lets it through.
std::vector<uint8_t> LoopWithoutForPrepChunk();

}  // namespace bm::test
