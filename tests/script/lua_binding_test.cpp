/*
 * Exposes C++ structs to scripts through tables of LuaBinding entries and checks what scripts can
 * read, write and call. The fixture pushes one Record twice, as the writable global o and the
 * read-only global ro_view, so a script's writes can be checked directly in the C++ object. Small
 * scripts then exercise conversions, arrays, nested structs, error messages, method calls, extra
 * keys and destruction by the collector. The tables and the two call counters are shared by the
 * tests, so a test that uses a counter sets it to zero first.
 */
#include "script/lua_binding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "tests/script/script_fixture.h"

namespace bm {
namespace {

struct Inner {
    int32_t a = 0;
    float b = 0.0f;
};

// Holds a field for each binding kind under test, single or as an array, with defaults that the
// read tests rely on. The flags are plain bytes that the table binds as booleans.
struct Record {
    uint8_t flag = 0;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0.0f;
    double d = 0.0;
    char text[8] = "abc";
    int32_t arr[3] = {10, 20, 30};
    uint8_t flags[2] = {0, 1};
    Inner inner;
    Inner inners[2];
    int32_t ro = 0;
    char roText[4] = "ro";
};

int g_pokes = 0;
int g_deletes = 0;

// The first entry gives the class name and the object size, and an empty entry ends the table. A
// member entry gives its name, offset, kind, method, nested class, element count and whether
// scripts may write it. A count of 0 means a single value. Entries need not follow the order of
// the struct: b comes before a here.
LuaBinding g_innerClass[] = {
    {"Inner", sizeof(Inner), BindClass, nullptr, nullptr, 0, 0},
    {"b", offsetof(Inner, b), BindFloat, nullptr, nullptr, 0, 1},
    {"a", offsetof(Inner, a), BindInt32, nullptr, nullptr, 0, 1},
    {},
};

// Declared ahead because the table below points to the method, while the method checks its object
// against that table.
int RecordClassPoke(lua_State* L);

// A char array gives its full capacity as the count, 8 for text. The last two data members end in
// 0 and are therefore read-only, which the tests of refused writes use.
LuaBinding g_recordClass[] = {
    {"Record", sizeof(Record), BindClass, nullptr, nullptr, 0, 0},
    {"u64", offsetof(Record, u64), BindUInt64, nullptr, nullptr, 0, 1},
    {"flag", offsetof(Record, flag), BindBool, nullptr, nullptr, 0, 1},
    {"i8", offsetof(Record, i8), BindInt8, nullptr, nullptr, 0, 1},
    {"u8", offsetof(Record, u8), BindUInt8, nullptr, nullptr, 0, 1},
    {"i16", offsetof(Record, i16), BindInt16, nullptr, nullptr, 0, 1},
    {"u16", offsetof(Record, u16), BindUInt16, nullptr, nullptr, 0, 1},
    {"i32", offsetof(Record, i32), BindInt32, nullptr, nullptr, 0, 1},
    {"u32", offsetof(Record, u32), BindUInt32, nullptr, nullptr, 0, 1},
    {"i64", offsetof(Record, i64), BindInt64, nullptr, nullptr, 0, 1},
    {"f", offsetof(Record, f), BindFloat, nullptr, nullptr, 0, 1},
    {"d", offsetof(Record, d), BindDouble, nullptr, nullptr, 0, 1},
    {"text", offsetof(Record, text), BindCharArray, nullptr, nullptr, 8, 1},
    {"arr", offsetof(Record, arr), BindInt32, nullptr, nullptr, 3, 1},
    {"flags", offsetof(Record, flags), BindBool, nullptr, nullptr, 2, 1},
    {"inner", offsetof(Record, inner), BindStruct, nullptr, g_innerClass, 0, 1},
    {"inners", offsetof(Record, inners), BindStruct, nullptr, g_innerClass, 2, 1},
    {"ro", offsetof(Record, ro), BindInt32, nullptr, nullptr, 0, 0},
    {"roText", offsetof(Record, roText), BindCharArray, nullptr, nullptr, 4, 0},
    {"Poke", 0, BindMethod, RecordClassPoke, nullptr, 0, 0},
    {},
};

int RecordClassPoke(lua_State* L) {
    // On a wrong object this raises a script error and doesn't return, so g_pokes counts accepted
    // calls alone.
    CheckObjectOf(L, 1, g_recordClass);
    ++g_pokes;
    return 0;
}

// A value class whose destructor counts its calls.
int ValueDelete(lua_State*) {
    ++g_deletes;
    return 0;
}

LuaBinding g_valueClass[] = {
    {"Value", 4, BindClass, nullptr, nullptr, 0, 0},
    {"__delete", 0, BindMethod, ValueDelete, nullptr, 0, 0},
    {"Poke", 0, BindMethod, RecordClassPoke, nullptr, 0, 0},
    {},
};

// Both members lie within the 8 bytes of the class, at 0 and 4, so the repeated name is the one
// reason to reject it.
LuaBinding g_duplicateClass[] = {
    {"Twice", 8, BindClass, nullptr, nullptr, 0, 0},
    {"a", 0, BindInt32, nullptr, nullptr, 0, 1},
    {"a", 4, BindInt32, nullptr, nullptr, 0, 1},
    {},
};

// A member of 4 bytes at offset 2 would end at byte 6 of an object of 4 bytes.
LuaBinding g_outOfBoundsClass[] = {
    {"Short", 4, BindClass, nullptr, nullptr, 0, 0},
    {"a", 2, BindInt32, nullptr, nullptr, 0, 1},
    {},
};

class LuaBindingTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Push leaves the new view on the stack and lua_setglobal takes it off again. The last
        // argument decides whether scripts may write through the view; both views refer to the
        // same record.
        ASSERT_TRUE(LuaObject::Push(g_recordClass, L(), &record, true));
        lua_setglobal(L(), "o");
        ASSERT_TRUE(LuaObject::Push(g_recordClass, L(), &record, false));
        lua_setglobal(L(), "ro_view");
    }
    Record record;
};

TEST_F(LuaBindingTest, EachBindingTypeIsWrittenAndReadBack) {
    struct Case {
        const char* member;
        const char* value;
        const char* read;
    };
    // Narrow integers wrap while 32-bit ones saturate. 200 in an int8 becomes 200 - 256 = -56, 300
    // in a uint8 becomes 44, and 40000 in an int16 becomes 40000 - 65536 = -25536. Fractions are
    // cut toward zero, so -7.9 reads back as -7. The last value prints with seven digits, the
    // precision of script numbers.
    const Case cases[] = {
        {"flag", "0", "true"},  // 0 is a true value in scripts
        {"flag", "nil", "false"}, {"flag", "false", "false"},
        {"flag", "'x'", "true"},  {"i8", "200", "-56"},
        {"u8", "300", "44"},      {"i16", "40000", "-25536"},
        {"u16", "-1", "65535"},   {"i32", "-7.9", "-7"},
        {"u32", "5", "5"},        {"i64", "-3", "-3"},
        {"u64", "9", "9"},        {"f", "1.5", "1.5"},
        {"d", "2.25", "2.25"},    {"i32", "-1e30", "-2.147484e+09"},
    };
    for (const Case& c : cases) {
        const std::string source = std::string("o.") + c.member + " = " + c.value + "\nr = o." + c.member;
        ASSERT_TRUE(Run(source)) << source << "\n" << log.Text();
        EXPECT_EQ(Global("r"), c.read) << source;
    }
    EXPECT_EQ(record.i64, -3);
    EXPECT_EQ(record.i32, INT32_MIN);  // out of range: saturated
}

TEST_F(LuaBindingTest, ReadsOfArraysTextsStructsAndUnknownKeys) {
    record.inners[1].b = 2.5f;
    // Script indices start at 1, so arr[2] is the second element, 20, and inners[2] is the C++
    // element inners[1]. Reading outside an array or with an unknown key gives nil, whereas
    // writing there is an error. Type names the class of a struct and the element type of an
    // array.
    ASSERT_TRUE(
        Run("a0 = o.arr[0]; a2 = o.arr[2]; a4 = o.arr[4]; t = o.text; u = o.nothing\n"
            "n = o[1]; ib = o.inners[2].b; f2 = o.flags[2]; s = o.arr.x\n"
            "ty = o:Type(); tya = o.Type(o.arr); tyb = o.Type(o.flags); tyi = o.inner:Type()\n"))
        << log.Text();
    EXPECT_EQ(Global("a0"), "nil");
    EXPECT_EQ(Global("a2"), "20");
    EXPECT_EQ(Global("a4"), "nil");
    EXPECT_EQ(Global("t"), "abc");
    EXPECT_EQ(Global("u"), "nil");
    EXPECT_EQ(Global("n"), "nil");
    EXPECT_EQ(Global("ib"), "2.5");
    EXPECT_EQ(Global("f2"), "true");
    EXPECT_EQ(Global("s"), "nil");
    EXPECT_EQ(Global("ty"), "Record");
    EXPECT_EQ(Global("tya"), "number");
    EXPECT_EQ(Global("tyb"), "boolean");
    EXPECT_EQ(Global("tyi"), "Inner");
}

TEST_F(LuaBindingTest, WritesThroughArraysAndStructCopies) {
    record.inners[0] = {7, 1.25f};
    // Assigning a struct copies its contents: {7, 1.25} goes from the first element to inner and
    // from there to the second. The flag ends up as 1 although 0 was assigned, because 0 is true
    // in scripts.
    ASSERT_TRUE(Run("o.arr[3] = 33; o.inner = o.inners[1]; o.inners[2] = o.inner; o.flags[1] = 0"))
        << log.Text();
    EXPECT_EQ(record.arr[2], 33);
    EXPECT_EQ(record.inner.a, 7);
    EXPECT_EQ(record.inners[1].b, 1.25f);
    EXPECT_EQ(record.flags[0], 1);
}

TEST_F(LuaBindingTest, WrongWritesRaiseTheirMessagesWithFileAndLine) {
    struct Case {
        const char* source;
        const char* message;
    };
    // Besides read-only members, these cover a char array assigned as a whole, indices just
    // outside an array, unknown keys, and methods, which can't be replaced. A struct member
    // accepts an object of its own class, so even a Record is refused for Inner.
    const Case cases[] = {
        {"o.ro = 1", "Key 'ro' is not writable!"},
        {"o.roText = 'x'", "Key 'roText' is not writable!"},
        {"o.text = 'x'", "Array 'text' is not writable as a whole!"},
        {"o.arr[0] = 1", "Array index 0 is out of bounds, only 1 to 3 allowed!"},
        {"o.arr[4] = 1", "Array index 4 is out of bounds, only 1 to 3 allowed!"},
        {"o.arr.x = 1", "Key 'x' is not available!"},
        {"o.nothing = 1", "Key 'nothing' is not available!"},
        {"o[1] = 1", "Key '1' is not available!"},
        {"o.Type = 1", "Key 'Type' is not writable!"},
        {"o.Poke = 1", "Key 'Poke' is not writable!"},
        {"o.i32 = 'x'", "number expected"},
        {"ro_view.i32 = 1", "Object is not writable!"},
        {"o.inner = o", "LuaObject:Inner expected"},
        {"o.inners[1] = 5", "LuaObject:Inner expected"},
    };
    for (const Case& c : cases) {
        const size_t before = log.lines().size();
        EXPECT_FALSE(Run(std::string("\n") + c.source)) << c.source;
        // The log must have grown, or the last line would belong to the case before and prove
        // nothing.
        ASSERT_GT(log.lines().size(), before) << c.source;
        const std::string& line = log.lines().back();
        EXPECT_NE(line.find("Missions\\t.lua:2:"), std::string::npos) << line;
        EXPECT_NE(line.find(c.message), std::string::npos) << line;
    }
    EXPECT_EQ(record.ro, 0);
    // The state goes on.
    EXPECT_TRUE(Run("o.i32 = 4"));
    EXPECT_EQ(record.i32, 4);
}

TEST_F(LuaBindingTest, MethodsCheckTheClassOfTheirObject) {
    g_pokes = 0;
    int32_t other = 0;
    ASSERT_TRUE(LuaObject::Push(g_innerClass, L(), &other, true));
    lua_setglobal(L(), "inner");
    EXPECT_TRUE(Run("o:Poke()"));
    EXPECT_EQ(g_pokes, 1);
    // Called with a dot, Poke takes its first argument as the object. A view of another class, an
    // array view into the same record, a number and a missing argument are all refused before the
    // counter moves.
    for (const char* source : {"o.Poke(inner)", "o.Poke(o.arr)", "o.Poke(5)", "o.Poke()"}) {
        EXPECT_FALSE(Run(source)) << source;
        EXPECT_NE(log.lines().back().find("LuaObject:Record expected"), std::string::npos)
            << log.lines().back();
    }
    EXPECT_EQ(g_pokes, 1);
}

TEST_F(LuaBindingTest, ClassesWithDuplicateNamesOrMembersOutsideTheObjectNeverValidate) {
    // The second round makes sure that a failed validation is not remembered as a success.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(LuaBinding::ValidateClass(g_duplicateClass));
        EXPECT_FALSE(LuaObject::Push(g_duplicateClass, L(), &record, true));
        EXPECT_FALSE(LuaObject::Push(g_outOfBoundsClass, L(), &record, true));
    }
    // A refused Push must leave nothing on the stack, as the caller has no value to pop.
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaBindingTest, ExtraKeysLiveInTheViewThatGotThem) {
    ASSERT_TRUE(LuaObject::PushWithExtension(g_recordClass, L(), &record, true, kExtensionNotYet));
    lua_setglobal(L(), "v1");
    ASSERT_TRUE(LuaObject::PushWithExtension(g_recordClass, L(), &record, true, kExtensionNotYet));
    lua_setglobal(L(), "v2");
    // The unknown key is stored with v1 itself, so v2 doesn't see it. A bound member such as i32
    // still goes to the shared record, which is why v2 reads the 3 that was written through v1.
    ASSERT_TRUE(Run("v1.extra = 5; a = v1.extra; b = v2.extra; v1.i32 = 3; c = v2.i32")) << log.Text();
    EXPECT_EQ(Global("a"), "5");
    EXPECT_EQ(Global("b"), "nil");
    EXPECT_EQ(Global("c"), "3");
}

TEST_F(LuaBindingTest, TheDestructorIsReachedOnlyByTheCollector) {
    g_deletes = 0;
    void* storage = nullptr;
    ASSERT_TRUE(LuaObject::NewValue(g_valueClass, L(), &storage, 4));
    ASSERT_NE(storage, nullptr);
    // The storage is aligned to 8 bytes even though the value takes just 4.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(storage) % 8, 0u);
    lua_setglobal(L(), "v");
    EXPECT_FALSE(Run("v:__delete()"));
    // getmetatable gives scripts the string "LuaObject" in place of the table, so no finalizer can
    // be reached through it and the call fails.
    EXPECT_FALSE(Run("getmetatable(v).__gc(v)"));
    // Reading __delete gives nil without an error, and setmetatable still works on ordinary
    // tables.
    ASSERT_TRUE(Run("m = getmetatable(v); d = v.__delete; setmetatable({}, {})"));
    EXPECT_EQ(Global("m"), "LuaObject");
    EXPECT_EQ(Global("d"), "nil");
    EXPECT_FALSE(Run("setmetatable(v, nil)"));
    EXPECT_EQ(g_deletes, 0);
    // Clearing v drops the last reference, and the full collection then runs the destructor
    // exactly once.
    ASSERT_TRUE(Run("v = nil; collectgarbage()"));
    EXPECT_EQ(g_deletes, 1);
}

}  // namespace
}  // namespace bm
