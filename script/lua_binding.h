#pragma once
// The bridge between game records and the mission scripts. A class of the
// game is described once by an array of binding records (a header, its
// members in any order, an all-zero record at the end); every script value
// that stands for a game object is a userdata of one kind, LuaObject, whose
// one metatable "LuaObject" resolves field reads, field writes, method calls
// and destruction through the object's class.
//
// Lua unwinds with longjmp: the functions here that Lua calls keep no C++
// object with a destructor alive across a call that can raise.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "race/script_view.h"
#include "scriptvm/lua_api.h"

namespace bm {

// Binding type codes (fixed: the class tables hold them).
enum BindType : uint32_t {
    BindClass = 0,
    BindMethod = 1,
    BindStruct = 2,
    BindCharArray = 3,
    BindBool = 4,
    BindInt8 = 5,
    BindUInt8 = 6,
    BindInt16 = 7,
    BindUInt16 = 8,
    BindInt32 = 9,
    BindUInt32 = 10,
    BindInt64 = 11,
    BindUInt64 = 12,
    BindFloat = 13,
    BindDouble = 14,
};

// One record of a class description. In the header record (type BindClass)
// `offset` is the size of one object, and `members`, `count` and `writable`
// are filled at the first use: the first member record, the number of
// members and the validated flag.
struct LuaBinding {
    const char* name = nullptr;
    uint32_t offset = 0;  // member: bytes into the object; header: object size
    uint32_t type = BindClass;
    lua_CFunction function = nullptr;  // method
    LuaBinding* nested = nullptr;      // nested struct: its class header; header: first member
    uint32_t count = 0;                // 0 single value; else array elements (text: buffer bytes)
    uint8_t writable = 0;              // member: scripts may assign it; header: validated

    // Validates and sorts a class at its first use; later calls answer from
    // the validated flag. A class that fails stays unvalidated.
    static bool ValidateClass(LuaBinding* header);
    // Sorts member records by name (unsigned byte order).
    static void SortMembers(LuaBinding* first, uint32_t count);
    // Index (1 ... count) of the member named key in a validated class, or -1.
    static int32_t FindMember(const LuaBinding* header, const char* key);
    // Index in the common members (answered by every class), or -1.
    static int32_t FindCommonMember(const char* key);
};

// Extension states of a view.
inline constexpr int32_t kNoExtension = -2;      // none, and none may be added
inline constexpr int32_t kExtensionNotYet = -1;  // made at the first unknown key written

// The userdata block of every script object.
struct LuaObject {
    void* object = nullptr;            // the viewed object, or the first element of an array
    uint32_t type = BindStruct;        // BindStruct for an object view; element type of an array view
    LuaBinding* cls = nullptr;         // class of the object, or of the elements of a struct array
    uint32_t count = 0;                // 0 object view; elements of an array view
    uint8_t writable = 0;              // scripts may assign through the view
    int32_t extension = kNoExtension;  // registry reference of the table of extra keys

    // Pushes a view of a live object; false (nothing pushed) when the class
    // does not validate.
    [[nodiscard]] static bool Push(LuaBinding* cls, lua_State* L, void* object, bool writable);
    // Like Push, with an extension state of its own.
    [[nodiscard]] static bool PushWithExtension(LuaBinding* cls, lua_State* L, void* object, bool writable,
                                                int32_t extension);
    // Pushes a new value whose object lives in the userdata itself (size
    // bytes at the next 8-byte boundary after the block); *storage receives
    // its address. The caller constructs the object there.
    [[nodiscard]] static bool NewValue(LuaBinding* cls, lua_State* L, void** storage, size_t size);
    // Pushes a view of a member (object view or array view).
    static void PushMemberView(lua_State* L, void* address, uint32_t type, LuaBinding* cls, uint32_t count,
                               bool writable);

    // "__index": a closure holding the table of method closures.
    static int Index(lua_State* L);
    static int NewIndex(lua_State* L);  // "__newindex"
    static int Collect(lua_State* L);   // "__gc"
};

// The metatable's registry name.
inline constexpr const char* kLuaObjectMetatable = "LuaObject";

// Creates the registry metatable "LuaObject" unless the state has it.
void RegisterLuaObjectMetatable(lua_State* L);

// The LuaObject at a stack index, or null when the value is none.
LuaObject* ToLuaObject(lua_State* L, int index);

// The object of an object view of the class at the stack index; raises the
// argument error "LuaObject:<class> expected" for any other value (another
// class, an array view, a value that is no LuaObject).
void* CheckObjectOf(lua_State* L, int index, LuaBinding* cls);
// The same without raising: null when the value is no such view.
void* TestObjectOf(lua_State* L, int index, LuaBinding* cls);

// A method of a script class.
struct ScriptMethod {
    const char* name;
    lua_CFunction function;
};

// A class description built from a record's script view and its methods
// (the view's method names, each with its function; an extra method may be
// added, "__delete" for values that free what they hold). The records live
// as long as the object; keep it in a static that is never destroyed (the
// mission script state closes at exit, after the statics).
class ScriptClass {
public:
    ScriptClass(const ScriptClassView& view, uint32_t objectSize, std::span<const ScriptMethod> methods);
    // A class without fields.
    ScriptClass(const char* name, uint32_t objectSize, std::span<const ScriptMethod> methods);
    LuaBinding* header() { return records_.data(); }

private:
    std::vector<LuaBinding> records_;
};

// Whether the value at the stack index is a number (not a numeric text).
inline bool IsScriptNumber(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TNUMBER;
}

// Saturating conversions of script numbers (NaN gives 0).
int32_t ScriptNumberToInt(lua_Number n);
int64_t ScriptNumberToInt64(lua_Number n);

}  // namespace bm
