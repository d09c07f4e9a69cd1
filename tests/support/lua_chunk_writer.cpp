/*
 * Compiles Lua source into precompiled chunks and edits such chunks byte by byte. CompileLuaChunk
 * collects what lua_dump emits and, for the 32-bit layout, hands it to ToLegacy32Chunk. That
 * conversion and ListChunkStrings both run one ChunkWalk, which consumes the whole chunk while
 * copying it and noting its strings. The offsets it notes refer to the input bytes, so
 * EmptyChunkString needs the same chunk the list was made from. LuaChunkCode works apart from the
 * walk and finds the main function's instructions by arithmetic on the 8-byte layout.
 */
#include "tests/support/lua_chunk_writer.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace bm::test {
namespace {

// lua_dump calls this repeatedly with successive pieces, so it appends; a result other than 0
// would end the dump early.
int AppendBytes(lua_State*, const void* p, size_t n, void* ud) {
    auto* out = static_cast<std::vector<uint8_t>*>(ud);
    const auto* bytes = static_cast<const uint8_t*>(p);
    out->insert(out->end(), bytes, bytes + n);
    return 0;
}

// Walks a complete chunk of either layout (taken from lua_dump or from a
// test, so trusted to be well formed): records where its strings are and,
// when asked, writes it again with 4-byte string sizes.
class ChunkWalk {
public:
    ChunkWalk(const std::vector<uint8_t>& in, bool toLegacy32) : in_(in), toLegacy32_(toLegacy32) {}

    // Runs once per object, since neither the position nor the output is reset. The header is 12
    // bytes, and its byte 8 holds the width of the string sizes.
    void Run() {
        if (in_.size() < 12) throw std::runtime_error("not a chunk");
        sizeTBytes_ = in_[8];
        if (sizeTBytes_ != 4 && sizeTBytes_ != 8) throw std::runtime_error("unknown size_t width");
        if (toLegacy32_ && sizeTBytes_ != sizeof(size_t)) throw std::runtime_error("not a native chunk");
        Pass(12);
        // The header has to be copied first, because out_ is empty until then.
        if (toLegacy32_) out_[8] = 4;
        // The main function contains all others, so this one call must end exactly at the end of
        // the input.
        Function();
        if (pos_ != in_.size()) throw std::runtime_error("trailing bytes after the chunk");
    }

    const std::vector<uint8_t>& out() const { return out_; }
    const std::vector<LuaChunkString>& strings() const { return strings_; }

private:
    void Need(size_t n) const {
        // pos_ never passes the end of the input, so the subtraction cannot wrap, while pos_ + n
        // could for a huge n.
        if (in_.size() - pos_ < n) throw std::runtime_error("chunk ends early");
    }
    void Pass(size_t n) {
        Need(n);
        const size_t at = out_.size();
        out_.resize(at + n);
        if (n != 0) std::memcpy(out_.data() + at, in_.data() + pos_, n);
        pos_ += n;
    }
    int32_t Int() {
        Need(4);
        int32_t v;
        std::memcpy(&v, in_.data() + pos_, 4);
        Pass(4);
        return v;
    }
    // The size counts the closing zero, and a size of 0 has no bytes after it. "=test" has size 6:
    // 8 + 6 bytes in the native layout, 4 + 6 once narrowed.
    void String(LuaChunkStringKind kind) {
        Need(sizeTBytes_);
        uint64_t size = 0;
        std::memcpy(&size, in_.data() + pos_, sizeTBytes_);
        strings_.push_back({kind, pos_, size});
        if (toLegacy32_) {
            if (size > 0xFFFFFFFFu) throw std::runtime_error("string too long for 32 bits");
            const uint32_t size32 = static_cast<uint32_t>(size);
            const auto* p = reinterpret_cast<const uint8_t*>(&size32);
            out_.insert(out_.end(), p, p + 4);
            // Steps over the wide size field without copying it, as its 4-byte form is already
            // written.
            pos_ += sizeTBytes_;
        } else {
            Pass(sizeTBytes_);
        }
        Pass(static_cast<size_t>(size));
    }
    void Function() {
        String(LuaChunkStringKind::SourceName);
        Int();                                 // line defined
        Int();                                 // last line defined
        Pass(4);                               // upvalues, parameters, vararg, stack size
        // The inner Int consumes the count before Pass moves on: for 3 instructions, 4 bytes and
        // then 12.
        Pass(4 * static_cast<size_t>(Int()));  // code
        const int32_t constants = Int();
        for (int32_t i = 0; i < constants; ++i) {
            Need(1);
            const uint8_t type = in_[pos_];
            Pass(1);
            // A nil constant matches none of these cases, as it is only its type byte.
            if (type == LUA_TBOOLEAN) Pass(1);
            if (type == LUA_TNUMBER) Pass(sizeof(lua_Number));
            if (type == LUA_TSTRING) String(LuaChunkStringKind::Constant);
        }
        const int32_t functions = Int();
        for (int32_t i = 0; i < functions; ++i)
            Function();
        Pass(4 * static_cast<size_t>(Int()));  // line info
        const int32_t locals = Int();
        for (int32_t i = 0; i < locals; ++i) {
            String(LuaChunkStringKind::LocalName);
            Int();
            Int();
        }
        const int32_t upvalues = Int();
        for (int32_t i = 0; i < upvalues; ++i)
            String(LuaChunkStringKind::UpvalueName);
    }

    const std::vector<uint8_t>& in_;
    const bool toLegacy32_;
    size_t sizeTBytes_ = 0;
    size_t pos_ = 0;
    std::vector<uint8_t> out_;
    std::vector<LuaChunkString> strings_;
};

}  // namespace

std::vector<uint8_t> CompileLuaChunk(std::string_view source, LuaChunkLayout layout,
                                     std::string_view chunkName) {
    lua_State* L = luaL_newstate();
    if (L == nullptr) throw std::runtime_error("no Lua state");
    // lua_tostring's counterpart on input, luaL_loadbuffer, wants a zero-terminated name, which a
    // string_view does not promise.
    const std::string name(chunkName);
    std::vector<uint8_t> chunk;
    if (luaL_loadbuffer(L, source.data(), source.size(), name.c_str()) != 0) {
        // Copied before lua_close, which frees the text Lua owns.
        std::string message = lua_tostring(L, -1);
        lua_close(L);
        throw std::runtime_error("Lua syntax error: " + message);
    }
    lua_dump(L, AppendBytes, &chunk);
    lua_close(L);
    return layout == LuaChunkLayout::Legacy32 ? ToLegacy32Chunk(chunk) : chunk;
}

std::vector<uint8_t> ToLegacy32Chunk(const std::vector<uint8_t>& nativeChunk) {
    ChunkWalk walk(nativeChunk, true);
    walk.Run();
    return walk.out();
}

std::vector<LuaChunkString> ListChunkStrings(const std::vector<uint8_t>& chunk) {
    ChunkWalk walk(chunk, false);
    walk.Run();
    return walk.strings();
}

// For a string at offset 12 of size 6 with 8-byte sizes, bytes 0 to 11 stay, 8 zeros follow and
// copying resumes at 26. Strings after it move down by 6, so offsets listed earlier no longer fit
// them.
std::vector<uint8_t> EmptyChunkString(const std::vector<uint8_t>& chunk, const LuaChunkString& string) {
    const size_t sizeTBytes = chunk.at(8);
    std::vector<uint8_t> out(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(string.offset));
    out.insert(out.end(), sizeTBytes, 0);
    const size_t rest = string.offset + sizeTBytes + static_cast<size_t>(string.size);
    out.insert(out.end(), chunk.begin() + static_cast<std::ptrdiff_t>(rest), chunk.end());
    return out;
}

LuaChunkCode::LuaChunkCode(std::vector<uint8_t> chunk) : chunk_(std::move(chunk)) {
    uint64_t sourceSize = 0;
    if (chunk_.size() < 20) throw std::runtime_error("not a chunk");
    std::memcpy(&sourceSize, chunk_.data() + 12, 8);
    // The source name, two line numbers, then the upvalue and parameter
    // counts, the vararg flags and the stack size.
    const size_t at = 12 + 8 + static_cast<size_t>(sourceSize) + 8 + 4;
    int32_t count = 0;
    if (at + 4 > chunk_.size()) throw std::runtime_error("not a chunk");
    std::memcpy(&count, chunk_.data() + at, 4);
    // With the source name "=test" the count is at 12 + 8 + 6 + 8 + 4 = 38 and the first
    // instruction at 42.
    offset_ = at + 4;
    count_ = static_cast<size_t>(count);
    if (offset_ + 4 * count_ > chunk_.size()) throw std::runtime_error("not a chunk");
}

// The index is not checked here or in set; it must be below count(), so a find that met nothing
// must not be passed on.
uint32_t LuaChunkCode::at(size_t i) const {
    uint32_t word = 0;
    std::memcpy(&word, chunk_.data() + offset_ + 4 * i, 4);
    return word;
}

void LuaChunkCode::set(size_t i, uint32_t word) {
    std::memcpy(chunk_.data() + offset_ + 4 * i, &word, 4);
}

size_t LuaChunkCode::find(uint32_t op) const {
    for (size_t i = 0; i < count_; ++i)
        if ((at(i) & 0x3F) == op) return i;
    return count_;
}

// In stock Lua 5.1 FORPREP takes one step off the start value before jumping to FORLOOP, which
// adds it back. With a plain jump the loop body sees only 2 and 3, so the sum is 5 instead of 6.
std::vector<uint8_t> LoopWithoutForPrepChunk() {
    LuaChunkCode code(CompileLuaChunk("local t = 0\nfor i = 1, 3 do t = t + i end\nLoopSum = t\n",
                                      LuaChunkLayout::Native, "=loop"));
    const size_t p = code.find(LuaChunkCode::kForPrep);
    code.set(p, LuaChunkCode::AsBx(LuaChunkCode::kJmp, 0, LuaChunkCode::SBx(code.at(p))));
    return code.chunk();
}

}  // namespace bm::test
