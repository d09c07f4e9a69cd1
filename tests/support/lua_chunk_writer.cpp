#include "tests/support/lua_chunk_writer.h"

#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace bm::test {
namespace {

int AppendBytes(lua_State*, const void* p, size_t n, void* ud) {
    auto* out = static_cast<std::vector<uint8_t>*>(ud);
    const auto* bytes = static_cast<const uint8_t*>(p);
    out->insert(out->end(), bytes, bytes + n);
    return 0;
}

// Reads a chunk of this build's layout and writes it with 4-byte sizes. The
// chunk comes from lua_dump, so it is trusted to be complete.
class Legacy32Writer {
public:
    explicit Legacy32Writer(const std::vector<uint8_t>& in) : in_(in) {}

    std::vector<uint8_t> Run() {
        if (in_.size() < 12 || in_[8] != sizeof(size_t)) throw std::runtime_error("not a native chunk");
        Pass(12);
        out_[8] = 4;
        Function();
        if (pos_ != in_.size()) throw std::runtime_error("trailing bytes after the chunk");
        return out_;
    }

private:
    void Need(size_t n) const {
        if (in_.size() - pos_ < n) throw std::runtime_error("native chunk ends early");
    }
    void Pass(size_t n) {
        Need(n);
        out_.insert(out_.end(), in_.begin() + pos_, in_.begin() + pos_ + n);
        pos_ += n;
    }
    int32_t Int() {
        Need(4);
        int32_t v;
        std::memcpy(&v, in_.data() + pos_, 4);
        Pass(4);
        return v;
    }
    void String() {
        Need(8);
        uint64_t size;
        std::memcpy(&size, in_.data() + pos_, 8);
        pos_ += 8;
        if (size > 0xFFFFFFFFu) throw std::runtime_error("string too long for 32 bits");
        const uint32_t size32 = static_cast<uint32_t>(size);
        const auto* p = reinterpret_cast<const uint8_t*>(&size32);
        out_.insert(out_.end(), p, p + 4);
        Pass(static_cast<size_t>(size));
    }
    void Function() {
        String();                              // source
        Int();                                 // line defined
        Int();                                 // last line defined
        Pass(4);                               // upvalues, parameters, vararg, stack size
        Pass(4 * static_cast<size_t>(Int()));  // code
        const int32_t constants = Int();
        for (int32_t i = 0; i < constants; ++i) {
            Need(1);
            const uint8_t type = in_[pos_];
            Pass(1);
            if (type == LUA_TBOOLEAN) Pass(1);
            if (type == LUA_TNUMBER) Pass(sizeof(lua_Number));
            if (type == LUA_TSTRING) String();
        }
        const int32_t functions = Int();
        for (int32_t i = 0; i < functions; ++i)
            Function();
        Pass(4 * static_cast<size_t>(Int()));  // line info
        const int32_t locals = Int();
        for (int32_t i = 0; i < locals; ++i) {
            String();
            Int();
            Int();
        }
        const int32_t upvalues = Int();
        for (int32_t i = 0; i < upvalues; ++i)
            String();
    }

    const std::vector<uint8_t>& in_;
    size_t pos_ = 0;
    std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> CompileLuaChunk(std::string_view source, LuaChunkLayout layout,
                                     std::string_view chunkName) {
    lua_State* L = luaL_newstate();
    if (L == nullptr) throw std::runtime_error("no Lua state");
    const std::string name(chunkName);
    std::vector<uint8_t> chunk;
    if (luaL_loadbuffer(L, source.data(), source.size(), name.c_str()) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_close(L);
        throw std::runtime_error("Lua syntax error: " + message);
    }
    lua_dump(L, AppendBytes, &chunk);
    lua_close(L);
    return layout == LuaChunkLayout::Legacy32 ? ToLegacy32Chunk(chunk) : chunk;
}

std::vector<uint8_t> ToLegacy32Chunk(const std::vector<uint8_t>& nativeChunk) {
    return Legacy32Writer(nativeChunk).Run();
}

}  // namespace bm::test
