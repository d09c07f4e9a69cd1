#pragma once
// How a game record looks to the mission scripts: its class name, its fields
// (name, binding type, position in the record, writability) and the names of
// its methods. The Lua bridge registers these views; the records that own
// the fields declare them next to themselves.

#include <cstddef>
#include <cstdint>
#include <span>

namespace bm {

// Binding types of the fields; the numbers are the bridge's type codes.
enum class ScriptFieldType : uint32_t {
    Bool = 4,    // a byte read as a truth value
    Int32 = 9,   // a signed 32-bit integer
    Float = 13,  // a 32-bit float
};

struct ScriptField {
    const char* name;
    ScriptFieldType type;
    uint32_t offset;  // bytes from the start of the viewed record
    bool writable;
};

// An offset of offsetof as a field's offset.
constexpr uint32_t ScriptOffset(size_t offset) {
    return static_cast<uint32_t>(offset);
}

struct ScriptClassView {
    const char* name;
    std::span<const ScriptField> fields;
    std::span<const char* const> methods;
};

}  // namespace bm
