/*
 * Bridges C++ objects to Lua 5.1: tables of member records describe a class's layout, and userdata
 * views let scripts read, write and call members by name. A class is checked and sorted by
 * ValidateClass when its first view is pushed, and later lookups binary-search those sorted
 * records. Each view carries an address, a type, an element count and a writable flag; the shared
 * metatable routes script access to Index, NewIndex and Collect. RegisterLuaObjectMetatable must
 * therefore run in a Lua state before views are pushed there. ScriptClass builds the record tables
 * from field and method lists.
 */
#include "script/lua_binding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace bm {
namespace {

// Sorting, the duplicate check and the binary search must share this one order; a different
// comparison in one of them would make FindMember miss names that exist.
int CompareNames(const char* a, const char* b) {
    return std::strcmp(a, b);  // strcmp compares as unsigned char
}

// Bytes of one element of a plain (non-struct) binding type; 0 for others.
uint32_t PlainElementSize(uint32_t type) {
    switch (type) {
        case BindCharArray:
        case BindBool:
        case BindInt8:
        case BindUInt8:
            return 1;
        case BindInt16:
        case BindUInt16:
            return 2;
        case BindInt32:
        case BindUInt32:
        case BindFloat:
            return 4;
        case BindInt64:
        case BindUInt64:
        case BindDouble:
            return 8;
        default:
            return 0;
    }
}

// For a nested struct the element size is the offset of its class header, because a header record
// keeps the object size in that slot.
uint32_t ElementSize(const LuaBinding& member) {
    if (member.type == BindStruct) return member.nested != nullptr ? member.nested->offset : 0;
    return PlainElementSize(member.type);
}

int CommonType(lua_State* L);

// Members that single-object views answer besides those of their class. FindCommonMember scans
// this table linearly, so unlike class members the entries need no sorting.
LuaBinding g_commonMembers[] = {
    {"Type", 0, BindMethod, CommonType, nullptr, 0, 0},
};

// Names starting with two underscores are the bridge's own (the destructor
// "__delete"): reachable only by Collect, never by a script.
bool HiddenName(const char* name) {
    return name[0] == '_' && name[1] == '_';
}

// Reads one plain value at an address; false for a type without a reading.
bool PushPlain(lua_State* L, const uint8_t* at, uint32_t type) {
    switch (type) {
        case BindBool:
            lua_pushboolean(L, *at != 0);
            return true;
        case BindInt8: {
            int8_t v;
            // The copy through memcpy works at any alignment, so a bound struct may be packed.
            std::memcpy(&v, at, 1);
            lua_pushinteger(L, v);
            return true;
        }
        case BindUInt8:
            lua_pushinteger(L, *at);
            return true;
        case BindInt16: {
            int16_t v;
            std::memcpy(&v, at, 2);
            lua_pushinteger(L, v);
            return true;
        }
        case BindUInt16: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            lua_pushinteger(L, v);
            return true;
        }
        case BindInt32:
        case BindUInt32:
        case BindInt64:
        case BindUInt64: {
            // 64-bit members read as their low 32 bits (little-endian).
            int32_t v;
            std::memcpy(&v, at, 4);
            lua_pushinteger(L, v);
            return true;
        }
        case BindFloat: {
            float v;
            std::memcpy(&v, at, 4);
            lua_pushnumber(L, v);
            return true;
        }
        case BindDouble: {
            double v;
            std::memcpy(&v, at, 8);
            lua_pushnumber(L, static_cast<lua_Number>(v));
            return true;
        }
        default:
            return false;
    }
}

// Writes the value at the stack index into a plain member; raises the
// library's "number expected" error for a non-number where one is needed.
void WritePlain(lua_State* L, int value, uint8_t* at, uint32_t type) {
    if (type == BindBool) {
        *at = lua_toboolean(L, value) ? 1 : 0;
        return;
    }
    if (type == BindFloat) {
        // luaL_checknumber also accepts a string that converts to a number, and it raises before
        // the memory is touched, so a refused value leaves the member as it was.
        const float v = static_cast<float>(luaL_checknumber(L, value));
        std::memcpy(at, &v, 4);
        return;
    }
    if (type == BindDouble) {
        const double v = static_cast<double>(luaL_checknumber(L, value));
        std::memcpy(at, &v, 8);
        return;
    }
    const lua_Number n = luaL_checknumber(L, value);
    switch (type) {
        case BindInt8:
        case BindUInt8: {
            // The number is first limited to the 32-bit range and then cut to the low bits, so
            // small members wrap instead of saturating: 300 stores 44 and -1 stores 255.
            const uint8_t v = static_cast<uint8_t>(static_cast<uint32_t>(ScriptNumberToInt(n)));
            *at = v;
            return;
        }
        case BindInt16:
        case BindUInt16: {
            const uint16_t v = static_cast<uint16_t>(static_cast<uint32_t>(ScriptNumberToInt(n)));
            std::memcpy(at, &v, 2);
            return;
        }
        case BindInt32:
        case BindUInt32: {
            const int32_t v = ScriptNumberToInt(n);
            std::memcpy(at, &v, 4);
            return;
        }
        case BindInt64:
        case BindUInt64: {
            const int64_t v = ScriptNumberToInt(n);
            std::memcpy(at, &v, 8);
            return;
        }
        default:
            return;
    }
}

// The key at the stack index as text for messages; the value is left as it is.
const char* KeyText(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
    if (lua_type(L, index) == LUA_TNUMBER) {
        lua_pushvalue(L, index);
        const char* text = lua_tostring(L, -1);  // stays referenced on the stack
        return text;
    }
    return luaL_typename(L, index);
}

// Raises the script error; it does not come back (the Lua error unwinds to
// the protected call), so no caller goes on with a missing object.
[[noreturn]] void RaiseArgClass(lua_State* L, int arg, const LuaBinding* cls) {
    luaL_argerror(L, arg, lua_pushfstring(L, "LuaObject:%s expected", cls->name));
    std::abort();
}

// The metatable is also kept in the registry under this address: a lookup
// by a light userdata key needs no string to be hashed.
char g_metatableKey;

void PushMetatable(lua_State* L) {
    lua_pushlightuserdata(L, &g_metatableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Expects the new userdata on top of the stack and leaves it there. Without a registered metatable
// the pushed value would be nil and the userdata would get no behaviour at all.
void SetMetatable(lua_State* L) {
    PushMetatable(L);
    lua_setmetatable(L, -2);
}

// Pushes the function of a method record: one closure per record and state,
// kept in the table that "__index" holds as its upvalue, so that a method
// call allocates nothing.
void PushMethod(lua_State* L, const LuaBinding& member) {
    // The record's address is the cache key, so records must not move once a view exists;
    // ValidateClass sorts them before that. The upvalue belongs to the running closure, which is
    // why this works only when called from within Index.
    lua_pushlightuserdata(L, const_cast<LuaBinding*>(&member));
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    // On a miss the new function is pushed first, then the key and a second copy; the rawset
    // consumes those two and leaves the function as the result, matching the stack of a hit.
    lua_pushcfunction(L, member.function);
    lua_pushlightuserdata(L, const_cast<LuaBinding*>(&member));
    lua_pushvalue(L, -2);
    lua_rawset(L, lua_upvalueindex(1));
}

int CommonType(lua_State* L) {
    // Scripts can call a method with any value in place of the object, so the argument is checked
    // here rather than cast directly.
    auto* view = static_cast<LuaObject*>(luaL_checkudata(L, 1, kLuaObjectMetatable));
    if (view->type == BindStruct && view->count == 0 && view->cls != nullptr)
        lua_pushstring(L, view->cls->name);
    else if (view->type == BindBool)
        lua_pushliteral(L, "boolean");
    else
        lua_pushliteral(L, "number");
    return 1;
}

// The element address of an array view, or null.
uint8_t* ElementAddress(const LuaObject& view, lua_Number key, uint32_t* elementSize) {
    // Script arrays count from 1: key 1 is element 0, and key 2.7 is cut to 2 and gives element 1.
    // A NaN key converts to 0, becomes -1 and fails the range test below.
    const int64_t i = ScriptNumberToInt64(key) - 1;
    if (i < 0 || i >= static_cast<int64_t>(view.count)) return nullptr;
    const uint32_t size =
        view.type == BindStruct ? (view.cls != nullptr ? view.cls->offset : 0) : PlainElementSize(view.type);
    *elementSize = size;
    return static_cast<uint8_t*>(view.object) + static_cast<size_t>(i) * size;
}

// Copies a whole nested object from the view at stack index `value` into
// `target`; raises when the value is no object view of the class.
void CopyStruct(lua_State* L, int value, LuaBinding* cls, void* target) {
    // The class must be the very same record table; an equal layout or name is not enough. Array
    // views are refused as well, because their count is not 0.
    LuaObject* source = ToLuaObject(L, value);
    if (source == nullptr || source->type != BindStruct || source->count != 0 || source->cls != cls)
        RaiseArgClass(L, 3, cls);
    // The two objects may overlap within one parent, which memmove allows and memcpy does not. The
    // size comes from the class header.
    if (source->object != target) std::memmove(target, source->object, cls->offset);
}

}  // namespace

// Cuts toward zero, so -2.9 gives -2. Converting a float outside the target range is undefined in
// C++, hence NaN becomes 0 and the ends saturate before the cast.
int32_t ScriptNumberToInt(lua_Number n) {
    if (std::isnan(n)) return 0;
    if (n >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (n <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(n);
}

int64_t ScriptNumberToInt64(lua_Number n) {
    if (std::isnan(n)) return 0;
    // As a float this constant rounds to exactly 2 to the 63rd, the first value too large for the
    // type; every float below it converts without overflow.
    if (n >= 9.2233720e18f) return std::numeric_limits<int64_t>::max();
    if (n <= -9.2233720e18f) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(n);
}

void LuaBinding::SortMembers(LuaBinding* first, uint32_t count) {
    // Heap sort of whole records.
    auto less = [](const LuaBinding& a, const LuaBinding& b) { return CompareNames(a.name, b.name) < 0; };
    // Moves the record at root down until neither child is larger. The children of i are 2i+1 and
    // 2i+2, and end bounds the part that is still a heap.
    auto sift = [&](uint32_t root, uint32_t end) {
        while (2 * root + 1 < end) {
            uint32_t child = 2 * root + 1;
            if (child + 1 < end && less(first[child], first[child + 1])) ++child;
            if (!less(first[root], first[child])) return;
            std::swap(first[root], first[child]);
            root = child;
        }
    };
    // Builds the heap from the last parent upward. With 5 records count / 2 is 2, and the
    // decrement in the condition makes the passes run for roots 1 and 0.
    for (uint32_t start = count / 2; start-- > 0;)
        sift(start, count);
    // The largest remaining record goes to the end of the heap and the heap shrinks by one, so the
    // result ascends.
    for (uint32_t end = count; end > 1; --end) {
        std::swap(first[0], first[end - 1]);
        sift(0, end - 1);
    }
}

// Checks the records after the header up to the one with a null name, then sorts them in place.
// Success is recorded in the header itself, so a class pays for this once.
bool LuaBinding::ValidateClass(LuaBinding* header) {
    if (header == nullptr || header->type != BindClass || header->name == nullptr) return false;
    // On a header, writable means already validated. This early return also keeps the records from
    // being sorted again while views and cached closures point at them.
    if (header->writable != 0 && header->count > 0) return true;
    LuaBinding* first = header + 1;
    uint32_t count = 0;
    for (LuaBinding* member = first; member->name != nullptr; ++member) {
        if (member->type == BindMethod) {
            if (member->function == nullptr) return false;
        } else if (member->type == BindStruct) {
            // A struct member needs a valid class of its own, so validation descends into it. A
            // record that names itself as its class is rejected before the descent.
            if (member->nested == nullptr || member->function != nullptr || member == member->nested ||
                !ValidateClass(member->nested))
                return false;
        } else {
            if (member->function != nullptr || member->nested != nullptr) return false;
            if (member->type < BindCharArray || member->type > BindDouble) return false;
        }
        if (member->type != BindMethod) {
            // Computed in 64 bits so that a large count cannot wrap past the bounds test. An int32
            // array of 4 at offset 8 needs 24 bytes, so a header with a size of 20 is refused.
            const uint64_t bytes =
                static_cast<uint64_t>(ElementSize(*member)) * (member->count != 0 ? member->count : 1);
            // A nested class with size 0 declares no extent, so its member is exempt from the
            // bounds test.
            const bool unsizedStruct = member->type == BindStruct && member->nested->offset == 0;
            if (!unsizedStruct && static_cast<uint64_t>(member->offset) + bytes > header->offset)
                return false;
        }
        ++count;
    }
    // Sorting first puts equal names next to each other, so comparing neighbours is enough to find
    // duplicates. A duplicate fails the class, as the search could return either record.
    SortMembers(first, count);
    for (uint32_t i = 1; i < count; ++i)
        if (CompareNames(first[i - 1].name, first[i].name) >= 0) return false;
    // From here on FindMember works on the header. These fields are set only after all checks have
    // passed, so a failed class stays unvalidated and its views are refused.
    header->nested = first;
    header->count = count;
    header->writable = 1;
    return count > 0;
}

// Returns the position plus one, so a hit is always above 0 and callers index nested with found -
// 1. This differs from FindCommonMember, whose hits start at 0.
int32_t LuaBinding::FindMember(const LuaBinding* header, const char* key) {
    if (header == nullptr || header->nested == nullptr) return -1;
    const LuaBinding* first = header->nested;
    int32_t lo = 0;
    int32_t hi = static_cast<int32_t>(header->count) - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = CompareNames(key, first[mid].name);
        if (c == 0) return mid + 1;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

int32_t LuaBinding::FindCommonMember(const char* key) {
    for (size_t i = 0; i < std::size(g_commonMembers); ++i)
        if (CompareNames(key, g_commonMembers[i].name) == 0) return static_cast<int32_t>(i);
    return -1;
}

bool LuaObject::PushWithExtension(LuaBinding* cls, lua_State* L, void* object, bool writable,
                                  int32_t extension) {
    // Validation comes before the allocation: on false nothing has been pushed, and callers must
    // not expect a value on the stack.
    if (!LuaBinding::ValidateClass(cls)) return false;
    auto* view = static_cast<LuaObject*>(lua_newuserdata(L, sizeof(LuaObject)));
    *view = LuaObject{object, BindStruct, cls, 0, static_cast<uint8_t>(writable ? 1 : 0), extension};
    SetMetatable(L);
    return true;
}

bool LuaObject::Push(LuaBinding* cls, lua_State* L, void* object, bool writable) {
    return PushWithExtension(cls, L, object, writable, kNoExtension);
}

bool LuaObject::NewValue(LuaBinding* cls, lua_State* L, void** storage, size_t size) {
    if (!LuaBinding::ValidateClass(cls)) return false;
    // Rounds the view's size up to a multiple of 8 so that the value behind it starts aligned; a
    // size of 36 would give (36 + 7) & ~7 = 40.
    constexpr size_t kBlock = (sizeof(LuaObject) + 7) & ~size_t{7};
    // View and value share one userdata block, so the value lives exactly as long as the view. The
    // storage is not initialised here; the caller fills it through the returned pointer.
    auto* bytes = static_cast<uint8_t*>(lua_newuserdata(L, kBlock + size));
    auto* view = reinterpret_cast<LuaObject*>(bytes);
    *view = LuaObject{bytes + kBlock, BindStruct, cls, 0, 0, kNoExtension};
    SetMetatable(L);
    if (storage != nullptr) *storage = bytes + kBlock;
    return true;
}

// A count of 0 makes a view of one object and a higher count an array view; Index and NewIndex
// branch on that first. Such views never have an extension table.
void LuaObject::PushMemberView(lua_State* L, void* address, uint32_t type, LuaBinding* cls, uint32_t count,
                               bool writable) {
    auto* view = static_cast<LuaObject*>(lua_newuserdata(L, sizeof(LuaObject)));
    *view = LuaObject{address, type, cls, count, static_cast<uint8_t>(writable ? 1 : 0), kNoExtension};
    SetMetatable(L);
}

LuaObject* ToLuaObject(lua_State* L, int index) {
    void* block = lua_touserdata(L, index);
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack balanced. Comparing metatables keeps userdata of other libraries from being read as a
    // view.
    if (block == nullptr || !lua_getmetatable(L, index)) return nullptr;
    PushMetatable(L);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? static_cast<LuaObject*>(block) : nullptr;
}

void* TestObjectOf(lua_State* L, int index, LuaBinding* cls) {
    LuaObject* view = ToLuaObject(L, index);
    if (view == nullptr || view->type != BindStruct || view->count != 0 || view->cls != cls) return nullptr;
    return view->object;
}

void* CheckObjectOf(lua_State* L, int index, LuaBinding* cls) {
    void* object = TestObjectOf(L, index, cls);
    // A view that holds a null object also ends up here, so callers never receive null.
    if (object == nullptr) RaiseArgClass(L, index, cls);
    return object;
}

int LuaObject::Index(lua_State* L) {
    auto* view = static_cast<LuaObject*>(lua_touserdata(L, 1));
    if (view == nullptr) return 0;
    if (view->count != 0) {
        // Returning 0 results makes the script read nil, so a wrong key type or an index past the
        // end is silent on reading, while NewIndex raises for both.
        if (lua_type(L, 2) != LUA_TNUMBER) return 0;
        uint32_t size = 0;
        uint8_t* at = ElementAddress(*view, lua_tonumber(L, 2), &size);
        if (at == nullptr) return 0;
        if (view->type == BindStruct) {
            PushMemberView(L, at, BindStruct, view->cls, 0, view->writable != 0);
            return 1;
        }
        return PushPlain(L, at, view->type) ? 1 : 0;
    }
    if (lua_type(L, 2) != LUA_TSTRING) return 0;
    const char* key = lua_tostring(L, 2);
    // A hidden name counts as not found but goes on to the common members and the extension table,
    // where a script may have stored a key of that name.
    const int32_t found = HiddenName(key) ? -1 : LuaBinding::FindMember(view->cls, key);
    if (found > 0) {
        const LuaBinding& member = view->cls->nested[found - 1];
        uint8_t* at = static_cast<uint8_t*>(view->object) + member.offset;
        // Write permission narrows on the way down: an object reached through a read-only view or
        // a read-only member stays read-only even if its own fields are writable.
        const bool writable = view->writable != 0 && member.writable != 0;
        if (member.count != 0) {
            if (member.type == BindCharArray) {
                // Text is cut at the first zero byte or at the member's full length, so a
                // completely filled array without a terminator is not read past its end.
                lua_pushlstring(L, reinterpret_cast<const char*>(at),
                                strnlen(reinterpret_cast<const char*>(at), member.count));
                return 1;
            }
            PushMemberView(L, at, member.type, member.type == BindStruct ? member.nested : nullptr,
                           member.count, writable);
            return 1;
        }
        switch (member.type) {
            case BindMethod:
                PushMethod(L, member);
                return 1;
            case BindStruct:
                PushMemberView(L, at, BindStruct, member.nested, 0, writable);
                return 1;
            default:
                return PushPlain(L, at, member.type) ? 1 : 0;
        }
    }
    // Reached only when the class has no member of this name, so a class that defines its own
    // "Type" takes precedence over the common one.
    const int32_t common = LuaBinding::FindCommonMember(key);
    if (common >= 0) {
        if (g_commonMembers[common].type != BindMethod) return 0;
        PushMethod(L, g_commonMembers[common]);
        return 1;
    }
    if (view->extension >= 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, view->extension);
        lua_pushvalue(L, 2);
        // Raw access runs no metamethods, and a key never stored gives nil.
        lua_rawget(L, -2);
        return 1;
    }
    return 0;
}

int LuaObject::NewIndex(lua_State* L) {
    auto* view = static_cast<LuaObject*>(lua_touserdata(L, 1));
    if (view == nullptr) return 0;
    // The view's own flag is tested before any key, so a read-only view also refuses new extension
    // keys.
    if (view->writable == 0) return luaL_error(L, "Object is not writable!");
    if (view->count != 0) {
        if (lua_type(L, 2) != LUA_TNUMBER) return luaL_error(L, "Key '%s' is not available!", KeyText(L, 2));
        uint32_t size = 0;
        uint8_t* at = ElementAddress(*view, lua_tonumber(L, 2), &size);
        if (at == nullptr) {
            const int32_t index = ScriptNumberToInt(lua_tonumber(L, 2));
            return luaL_error(L, "Array index %d is out of bounds, only 1 to %d allowed!", index,
                              static_cast<int>(view->count));
        }
        if (view->type == BindStruct) {
            if (view->cls == nullptr) return 0;
            CopyStruct(L, 3, view->cls, at);
        } else if (PlainElementSize(view->type) != 0 && view->type != BindCharArray) {
            WritePlain(L, 3, at, view->type);
        }
        return 0;
    }
    if (lua_type(L, 2) != LUA_TSTRING) return luaL_error(L, "Key '%s' is not available!", KeyText(L, 2));
    const char* key = lua_tostring(L, 2);
    const int32_t found = LuaBinding::FindMember(view->cls, key);
    if (found > 0) {
        const LuaBinding& member = view->cls->nested[found - 1];
        if (member.writable == 0) return luaL_error(L, "Key '%s' is not writable!", key);
        // Arrays are changed element by element through the view that Index returns; text arrays
        // are refused here too.
        if (member.count != 0) return luaL_error(L, "Array '%s' is not writable as a whole!", key);
        uint8_t* at = static_cast<uint8_t*>(view->object) + member.offset;
        if (member.type == BindMethod || member.type == BindCharArray) return 0;
        if (member.type == BindStruct) {
            CopyStruct(L, 3, member.nested, at);
            return 0;
        }
        WritePlain(L, 3, at, member.type);
        return 0;
    }
    if (LuaBinding::FindCommonMember(key) >= 0) return luaL_error(L, "Key '%s' is not writable!", key);
    if (view->extension == kNoExtension) return luaL_error(L, "Key '%s' is not available!", key);
    // The extension table is made on the first unknown key that is assigned, so objects a script
    // never extends cost no table. luaL_ref pops the table and returns the reference that Index
    // later tests for.
    if (view->extension == kExtensionNotYet) {
        lua_newtable(L);
        view->extension = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, view->extension);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
    return 0;
}

int LuaObject::Collect(lua_State* L) {
    auto* view = static_cast<LuaObject*>(lua_touserdata(L, 1));
    if (view == nullptr) return 0;
    if (view->count == 0 && view->type == BindStruct && view->cls != nullptr) {
        // The lookup skips HiddenName on purpose, since this is the one place that calls the
        // destructor.
        const int32_t found = LuaBinding::FindMember(view->cls, "__delete");
        if (found > 0 && view->cls->nested[found - 1].type == BindMethod) {
            lua_pushcfunction(L, view->cls->nested[found - 1].function);
            lua_pushvalue(L, 1);
            // In Lua 5.1 an error in a finaliser would surface in whatever code triggered the
            // collection. The protected call contains it, and the message is popped to keep the
            // stack balanced.
            if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
        }
    }
    if (view->extension >= 0) luaL_unref(L, LUA_REGISTRYINDEX, view->extension);
    // Cleared so that a second run on the same view cannot release a reference that Lua may have
    // handed out again.
    view->extension = kNoExtension;
    return 0;
}

void RegisterLuaObjectMetatable(lua_State* L) {
    // luaL_newmetatable pushes the table whether it is new or already there, and returns 0 in the
    // second case. Repeated registration therefore changes nothing, and the final pop suits both
    // paths.
    if (luaL_newmetatable(L, kLuaObjectMetatable) != 0) {
        lua_newtable(L);  // the method closures
        // The empty table becomes upvalue 1 of the closure, the place where PushMethod keeps its
        // functions; it is private to this Lua state.
        lua_pushcclosure(L, LuaObject::Index, 1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, LuaObject::NewIndex);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, LuaObject::Collect);
        lua_setfield(L, -2, "__gc");
        // getmetatable() answers this text: scripts never reach the table.
        lua_pushstring(L, kLuaObjectMetatable);
        lua_setfield(L, -2, "__metatable");
        // Stores the same table under the address key too. CommonType finds it by name,
        // PushMetatable by address, so both entries are needed.
        lua_pushlightuserdata(L, &g_metatableKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pop(L, 1);
}

ScriptClass::ScriptClass(const ScriptClassView& view, uint32_t objectSize,
                         std::span<const ScriptMethod> methods) {
    // The header must come first, as ValidateClass takes the record after it as the first member.
    // Records keep only the name pointers, so the strings must outlive the class.
    records_.push_back({view.name, objectSize, BindClass, nullptr, nullptr, 0, 0});
    for (const ScriptField& field : view.fields)
        records_.push_back({field.name, field.offset, static_cast<uint32_t>(field.type), nullptr, nullptr, 0,
                            static_cast<uint8_t>(field.writable ? 1 : 0)});
    for (const char* name : view.methods) {
        // A listed method without a matching function keeps null here, and ValidateClass then
        // refuses the whole class, so a forgotten binding shows at the first push. If several
        // match, the last one wins.
        lua_CFunction function = nullptr;
        for (const ScriptMethod& m : methods)
            if (std::strcmp(m.name, name) == 0) function = m.function;
        records_.push_back({name, 0, BindMethod, function, nullptr, 0, 0});
    }
    // Methods of the bridge's own that the view does not list ("__delete").
    for (const ScriptMethod& m : methods) {
        // A method already taken from the view must not be added twice, because the duplicate name
        // would fail validation.
        bool listed = false;
        for (const char* name : view.methods)
            listed = listed || std::strcmp(m.name, name) == 0;
        if (!listed) records_.push_back({m.name, 0, BindMethod, m.function, nullptr, 0, 0});
    }
    // The record with a null name ends the loop in ValidateClass; without it the walk would run
    // past the vector.
    records_.push_back({});
}

// For classes without a field list: the view is empty, so each method counts as unlisted and is
// added by the second loop of the other constructor.
ScriptClass::ScriptClass(const char* name, uint32_t objectSize, std::span<const ScriptMethod> methods)
    : ScriptClass(ScriptClassView{name, {}, {}}, objectSize, methods) {}

}  // namespace bm
