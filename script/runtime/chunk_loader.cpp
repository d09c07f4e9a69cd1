#include "script/runtime/chunk_loader.h"

#include <cstring>
#include <memory>

#include "platform/input_file.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "script/runtime/lua_api.h"

namespace bm {
namespace {

// Header of a precompiled Lua 5.1 chunk: the signature "\x1bLua", version,
// format, endianness (1 = little), then the sizes of int, size_t, Instruction
// and lua_Number, and whether numbers are integral.
constexpr size_t kHeaderSize = 12;
constexpr uint8_t kSignature[4] = {0x1B, 'L', 'u', 'a'};
constexpr uint8_t kVersion = 0x51;
constexpr uint8_t kLegacySizeT = 4;
constexpr uint8_t kNativeSizeT = sizeof(size_t);

// The undumper refuses deeper nesting itself; the walk below stops there too,
// which also bounds its own recursion.
constexpr int kMaxFunctionDepth = LUAI_MAXCCALLS;

constexpr uint8_t kTypeNil = LUA_TNIL;
constexpr uint8_t kTypeBoolean = LUA_TBOOLEAN;
constexpr uint8_t kTypeNumber = LUA_TNUMBER;
constexpr uint8_t kTypeString = LUA_TSTRING;

// Walks one precompiled chunk; with an output vector it writes the chunk
// again with string sizes of this build's width.
class ChunkWalker {
public:
    ChunkWalker(std::span<const uint8_t> image, uint8_t sizeTBytes, std::vector<uint8_t>* out)
        : image_(image), sizeTBytes_(sizeTBytes), out_(out) {}

    bool Walk() {
        if (out_ != nullptr) {
            out_->clear();
            out_->reserve(image_.size() + image_.size() / 4);
        }
        if (!Copy(kHeaderSize)) return false;
        if (out_ != nullptr) (*out_)[8] = kNativeSizeT;
        return Function(1);
    }

    const std::string& error() const { return error_; }

private:
    size_t Remaining() const { return image_.size() - pos_; }

    bool Fail(const char* what) {
        if (error_.empty()) error_ = StrFormat("%s at byte %zu", what, pos_);
        return false;
    }

    // Passes n bytes through unchanged.
    bool Copy(size_t n) {
        if (n > Remaining()) return Fail("unexpected end");
        if (out_ != nullptr) out_->insert(out_->end(), image_.begin() + pos_, image_.begin() + pos_ + n);
        pos_ += n;
        return true;
    }

    bool Byte(uint8_t* value) {
        if (Remaining() < 1) return Fail("unexpected end");
        *value = image_[pos_];
        return Copy(1);
    }

    // A non-negative int (the undumper refuses negative ones everywhere).
    bool Int(int32_t* value) {
        if (Remaining() < 4) return Fail("unexpected end");
        std::memcpy(value, image_.data() + pos_, 4);
        if (*value < 0) return Fail("negative integer");
        return Copy(4);
    }

    // A count of elements of at least minBytes each, checked against the
    // bytes that are left.
    bool Count(int32_t* value, size_t minBytes) {
        if (!Int(value)) return false;
        if (static_cast<uint64_t>(*value) * minBytes > Remaining()) return Fail("count beyond the end");
        return true;
    }

    // What a string of the chunk names. Lua's undumper turns a string of
    // size 0 into a null string: harmless for a function's source name (the
    // function takes its parent's), but a null constant is dereferenced by
    // the first global lookup or garbage collection that meets it, and a null
    // local or upvalue name by the error messages that name it. Lua's own
    // compiler writes size 0 only for source names.
    enum class StringUse { SourceName, Constant, DebugName };

    bool String(StringUse use) {
        uint64_t size = 0;
        if (Remaining() < sizeTBytes_) return Fail("unexpected end");
        if (sizeTBytes_ == 4) {
            uint32_t size32 = 0;
            std::memcpy(&size32, image_.data() + pos_, 4);
            size = size32;
        } else {
            std::memcpy(&size, image_.data() + pos_, 8);
        }
        if (size == 0 && use != StringUse::SourceName) {
            return Fail(use == StringUse::Constant ? "string constant without bytes" : "name without bytes");
        }
        pos_ += sizeTBytes_;
        if (size > Remaining()) return Fail("string beyond the end");
        if (out_ != nullptr) {
            const size_t nativeSize = static_cast<size_t>(size);
            const auto* p = reinterpret_cast<const uint8_t*>(&nativeSize);
            out_->insert(out_->end(), p, p + sizeof nativeSize);
        }
        return Copy(static_cast<size_t>(size));
    }

    bool Function(int depth) {
        if (depth > kMaxFunctionDepth) return Fail("functions nested too deeply");
        int32_t n = 0;
        uint8_t b = 0;
        // Source name, first and last line, upvalue and parameter counts,
        // vararg flag and stack size.
        uint8_t upvalues = 0;
        if (!String(StringUse::SourceName) || !Int(&n) || !Int(&n) || !Byte(&upvalues)) return false;
        for (int i = 0; i < 3; ++i)
            if (!Byte(&b)) return false;
        // Code.
        if (!Count(&n, 4) || !Copy(static_cast<size_t>(n) * 4)) return false;
        // Constants.
        if (!Count(&n, 1)) return false;
        for (int32_t i = 0; i < n; ++i) {
            uint8_t type = 0;
            if (!Byte(&type)) return false;
            switch (type) {
                case kTypeNil:
                    break;
                case kTypeBoolean:
                    if (!Byte(&b)) return false;
                    break;
                case kTypeNumber:
                    if (!Copy(sizeof(lua_Number))) return false;
                    break;
                case kTypeString:
                    if (!String(StringUse::Constant)) return false;
                    break;
                default:
                    return Fail("bad constant type");
            }
        }
        // Nested functions (each at least a few bytes).
        if (!Count(&n, 1)) return false;
        for (int32_t i = 0; i < n; ++i)
            if (!Function(depth + 1)) return false;
        // Debug information: line numbers, locals, upvalue names.
        if (!Count(&n, 4) || !Copy(static_cast<size_t>(n) * 4)) return false;
        if (!Count(&n, sizeTBytes_ + 8u)) return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t pc = 0;
            if (!String(StringUse::DebugName) || !Int(&pc) || !Int(&pc)) return false;
        }
        // The upvalue names: none (a stripped chunk) or one per upvalue. Lua's
        // error messages look an upvalue's name up by its index whenever the
        // list is not empty.
        if (!Count(&n, sizeTBytes_)) return false;
        if (n != 0 && n != upvalues) return Fail("upvalue names do not match the upvalues");
        for (int32_t i = 0; i < n; ++i)
            if (!String(StringUse::DebugName)) return false;
        return true;
    }

    std::span<const uint8_t> image_;
    size_t pos_ = 0;
    uint8_t sizeTBytes_;
    std::vector<uint8_t>* out_;
    std::string error_;
};

bool CheckHeader(std::span<const uint8_t> image, std::string* error) {
    if (image.size() < kHeaderSize) {
        *error = "precompiled chunk shorter than its header";
        return false;
    }
    const uint8_t* h = image.data();
    if (std::memcmp(h, kSignature, 4) != 0) {
        *error = "not a Lua chunk";
        return false;
    }
    if (h[4] != kVersion || h[5] != 0) {
        *error = StrFormat("precompiled by another Lua version (version 0x%02x, format %u)", h[4], h[5]);
        return false;
    }
    if (h[6] != 1) {
        *error = "precompiled for a big-endian machine";
        return false;
    }
    if (h[7] != 4 || h[9] != 4) {
        *error = StrFormat("precompiled with %u-byte ints and %u-byte instructions (4 expected)", h[7], h[9]);
        return false;
    }
    if (h[10] != sizeof(lua_Number) || h[11] != 0) {
        *error = StrFormat("precompiled with %u-byte %s numbers (4-byte float expected)", h[10],
                           h[11] != 0 ? "integer" : "floating-point");
        return false;
    }
    if (h[8] != kLegacySizeT && h[8] != kNativeSizeT) {
        *error = StrFormat("precompiled with a %u-byte size_t (%u or %u expected)", h[8], kLegacySizeT,
                           kNativeSizeT);
        return false;
    }
    return true;
}

}  // namespace

bool PrepareChunk(std::span<const uint8_t> image, ChunkForm* form, std::vector<uint8_t>* converted,
                  std::string* error) {
    error->clear();
    if (image.empty() || image[0] != kSignature[0]) {
        *form = ChunkForm::Source;
        return true;
    }
    if (!CheckHeader(image, error)) return false;
    const uint8_t sizeTBytes = image[8];
    // On a 32-bit build both layouts are the same and nothing is rewritten.
    const bool rewrite = sizeTBytes != kNativeSizeT;
    ChunkWalker walker(image, sizeTBytes, rewrite ? converted : nullptr);
    if (!walker.Walk()) {
        *error = "damaged precompiled chunk: " + walker.error();
        return false;
    }
    *form = rewrite ? ChunkForm::Legacy32 : ChunkForm::Native;
    return true;
}

bool LoadChunk(lua_State* L, std::span<const uint8_t> image, std::string_view chunkName) {
    const std::string name(chunkName);
    ChunkForm form = ChunkForm::Source;
    std::vector<uint8_t> converted;
    std::string error;
    if (!PrepareChunk(image, &form, &converted, &error)) {
        LogLine("Lua: %s refused: %s\n", name.c_str(), error.c_str());
        return false;
    }
    const std::span<const uint8_t> chunk =
        form == ChunkForm::Legacy32 ? std::span<const uint8_t>(converted) : image;
    // "@" makes Lua quote the name as a file name in its messages.
    const std::string luaName = "@" + name;
    const int status =
        luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk.data()), chunk.size(), luaName.c_str());
    if (status != 0) {
        LogLine("Lua: %s not loaded: %s\n", name.c_str(), LuaErrorMessage(L));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool ReadCompiledScript(std::string_view path, std::vector<uint8_t>* image) {
    return ReadWholeInputFile(OpenCompiledScriptFile(path), image);
}

ScriptLoad LoadScriptChunk(lua_State* L, std::string_view path) {
    std::vector<uint8_t> image;
    if (!ReadCompiledScript(path, &image)) return ScriptLoad::Missing;
    return LoadChunk(L, image, path) ? ScriptLoad::Loaded : ScriptLoad::Refused;
}

}  // namespace bm
