#include "scriptvm/chunk_loader.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

#include <string>
#include <vector>

#include "platform/log.h"
#include "scriptvm/data_script.h"
#include "scriptvm/lua_api.h"
#include "tests/support/lua_chunk_writer.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::CompileLuaChunk;
using test::LuaChunkLayout;

std::vector<std::string> g_log;
test::LogToVector g_logCapture{g_log};

// A script that uses every part of a chunk: nested functions with upvalues,
// locals, string, number, boolean and nil constants, and a vararg function.
constexpr const char* kScript = R"(
local scale = 1.5
local names = { "alpha", "beta" }
local function join(...)
  local parts = { ... }
  local text = ""
  for i = 1, #parts do text = text .. parts[i] end
  return text
end
local function make(prefix)
  return function(n) return prefix .. ":" .. (n * scale) end
end
local flag, nothing = true, nil
return join(make(names[2])(3), "/", flag and "yes" or "no", nothing == nil and "!" or "?")
)";
constexpr const char* kScriptResult = "beta:4.5/yes!";

class ChunkLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        SetLogObserver(&g_logCapture);
        state = NewScriptState(kScriptLibraryString);
        ASSERT_TRUE(state);
    }
    void TearDown() override { SetLogObserver(nullptr); }

    lua_State* L() const { return state.get(); }

    // Loads and runs a chunk; returns its string result, or "(refused)".
    std::string Run(const std::vector<uint8_t>& image) {
        const int top = lua_gettop(L());
        if (!LoadChunk(L(), image, "test\\chunk.lua")) {
            EXPECT_EQ(lua_gettop(L()), top) << "a refused chunk leaves the stack alone";
            return "(refused)";
        }
        EXPECT_EQ(lua_pcall(L(), 0, 1, 0), 0) << lua_tostring(L(), -1);
        std::string result = lua_isstring(L(), -1) ? lua_tostring(L(), -1) : "(not a string)";
        lua_settop(L(), top);
        return result;
    }

    static std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

    LuaState state;
};

TEST_F(ChunkLoaderTest, SourceNativeAndLegacyChunksLoadAndRunAlike) {
    const std::vector<uint8_t> native = CompileLuaChunk(kScript, LuaChunkLayout::Native);
    const std::vector<uint8_t> legacy = CompileLuaChunk(kScript, LuaChunkLayout::Legacy32);
    ASSERT_EQ(native[8], 8);
    ASSERT_EQ(legacy[8], 4);
    ASSERT_LT(legacy.size(), native.size());

    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        ChunkForm form;
    } cases[] = {
        {"source", Bytes(kScript), ChunkForm::Source},
        {"native", native, ChunkForm::Native},
        {"legacy", legacy, ChunkForm::Legacy32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkForm form{};
        std::vector<uint8_t> converted;
        std::string error;
        ASSERT_TRUE(PrepareChunk(c.image, &form, &converted, &error)) << error;
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(Run(c.image), kScriptResult);
    }
    // The rewritten legacy chunk is exactly what this build dumps.
    ChunkForm form{};
    std::vector<uint8_t> converted;
    std::string error;
    ASSERT_TRUE(PrepareChunk(legacy, &form, &converted, &error));
    EXPECT_EQ(converted, native);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ChunkLoaderTest, ChunksOfAnotherLayoutAreRefusedWithALogLine) {
    const std::vector<uint8_t> legacy = CompileLuaChunk("return 'ok'", LuaChunkLayout::Legacy32);
    ASSERT_EQ(Run(legacy), "ok");
    struct Case {
        size_t offset;
        uint8_t value;
        const char* expected;  // part of the log line
    } cases[] = {
        {1, 'X', "not a Lua chunk"},   {4, 0x52, "another Lua version"},
        {5, 1, "another Lua version"}, {6, 0, "big-endian"},
        {7, 8, "8-byte ints"},         {8, 2, "2-byte size_t"},
        {9, 8, "8-byte instructions"}, {10, 8, "8-byte floating-point numbers"},
        {11, 1, "integer numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<uint8_t> image = legacy;
        image[c.offset] = c.value;
        g_log.clear();
        EXPECT_EQ(Run(image), "(refused)");
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_NE(g_log[0].find("test\\chunk.lua refused"), std::string::npos) << g_log[0];
        EXPECT_NE(g_log[0].find(c.expected), std::string::npos) << g_log[0];
    }
}

TEST_F(ChunkLoaderTest, EveryTruncationIsRefused) {
    for (LuaChunkLayout layout : {LuaChunkLayout::Native, LuaChunkLayout::Legacy32}) {
        const std::vector<uint8_t> chunk = CompileLuaChunk(kScript, layout);
        for (size_t n = 1; n < chunk.size(); ++n) {
            const std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_EQ(Run(cut), "(refused)") << "length " << n;
        }
    }
}

TEST_F(ChunkLoaderTest, UndumperStopsAtTheEndOfATruncatedChunk) {
    // Lua's own reader, without the walk in front of it: a cut chunk of this
    // build's layout ends in an error, never in a read beyond the buffer.
    const std::vector<uint8_t> chunk = CompileLuaChunk(kScript, LuaChunkLayout::Native);
    for (size_t n = 1; n < chunk.size(); ++n) {
        std::vector<char> cut(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        cut.shrink_to_fit();
        ASSERT_EQ(luaL_loadbuffer(L(), cut.data(), cut.size(), "=cut"), LUA_ERRSYNTAX) << "length " << n;
        lua_pop(L(), 1);
    }
}

TEST_F(ChunkLoaderTest, HugeSizesAndCountsAreRefusedBeforeLuaAllocates) {
    const std::vector<uint8_t> legacy = CompileLuaChunk("return 'ok'", LuaChunkLayout::Legacy32);
    const std::vector<uint8_t> native = CompileLuaChunk("return 'ok'", LuaChunkLayout::Native);
    // Byte 12 starts the main function with the size of its source name.
    std::vector<uint8_t> bigString = legacy;
    bigString[12] = bigString[13] = bigString[14] = bigString[15] = 0xFF;
    EXPECT_EQ(Run(bigString), "(refused)");
    std::vector<uint8_t> bigNativeString = native;
    for (size_t i = 12; i < 20; ++i)
        bigNativeString[i] = 0xFF;
    EXPECT_EQ(Run(bigNativeString), "(refused)");
    // The code count follows the source name ("=test" plus its 0: 6 bytes),
    // two line numbers and four bytes.
    std::vector<uint8_t> bigCount = legacy;
    const size_t codeCount = 12 + 4 + 6 + 8 + 4;
    bigCount[codeCount + 0] = 0xFF;
    bigCount[codeCount + 1] = 0xFF;
    bigCount[codeCount + 2] = 0xFF;
    bigCount[codeCount + 3] = 0x3F;
    EXPECT_EQ(Run(bigCount), "(refused)");
    bigCount[codeCount + 3] = 0xFF;
    EXPECT_EQ(Run(bigCount), "(refused)") << "negative count";
}

TEST_F(ChunkLoaderTest, DeeplyNestedFunctionsAreRefused) {
    // A chunk that claims 10000 functions, each nested in the one before: the
    // walk stops at Lua's own nesting limit instead of recursing 10000 deep.
    const std::vector<uint8_t> header = CompileLuaChunk("return 1", LuaChunkLayout::Legacy32);
    std::vector<uint8_t> deep(header.begin(), header.begin() + 12);
    const auto u32 = [&deep](uint32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        deep.insert(deep.end(), p, p + 4);
    };
    for (int i = 0; i < 10000; ++i) {
        u32(0);                                 // no source name
        u32(0);                                 // line defined
        u32(0);                                 // last line defined
        deep.insert(deep.end(), {0, 0, 2, 2});  // upvalues, parameters, vararg, stack size
        u32(1);                                 // one instruction:
        u32(0x0080001E);                        // RETURN 0 1
        u32(0);                                 // no constants
        u32(1);                                 // one nested function
    }
    EXPECT_EQ(Run(deep), "(refused)");
    ASSERT_FALSE(g_log.empty());
    EXPECT_NE(g_log.back().find("nested too deeply"), std::string::npos) << g_log.back();
}

// Lua's undumper reads a string of size 0 as a null string. A function's
// source name may be null (it takes its parent's); a null constant crashes
// the first global lookup or garbage collection, and a null local or upvalue
// name the error message that names it.
TEST_F(ChunkLoaderTest, EmptyStringsAreRefusedExceptForSourceNames) {
    using Kind = test::LuaChunkStringKind;
    struct Case {
        const char* source;
        Kind kind;
        const char* result;  // of running the chunk; null: refused
    } cases[] = {
        {"Tires = { 256, 512 }\nreturn Tires[2] .. ''", Kind::Constant, nullptr},
        {"local t = nil\nt()", Kind::LocalName, nullptr},
        {"local u\nlocal function f() u() end\nf()", Kind::UpvalueName, nullptr},
        {"local function f() return 'inner' end\nreturn f()", Kind::SourceName, "inner"},
    };
    for (LuaChunkLayout layout : {LuaChunkLayout::Native, LuaChunkLayout::Legacy32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.source);
            const std::vector<uint8_t> chunk = CompileLuaChunk(c.source, layout);
            for (const test::LuaChunkString& string : test::ListChunkStrings(chunk)) {
                if (string.kind != c.kind) continue;
                const std::vector<uint8_t> damaged = test::EmptyChunkString(chunk, string);
                g_log.clear();
                if (c.result != nullptr) {
                    EXPECT_EQ(Run(damaged), c.result);
                    continue;
                }
                EXPECT_EQ(Run(damaged), "(refused)") << "string at byte " << string.offset;
                ASSERT_EQ(g_log.size(), 1u);
                EXPECT_NE(g_log[0].find("without bytes"), std::string::npos) << g_log[0];
            }
        }
    }
}

TEST_F(ChunkLoaderTest, UpvalueNamesAreNoneOrOnePerUpvalue) {
    // f has two upvalues; its list of their names loses the second one, which
    // the error message of the call would then read beyond the list.
    const std::vector<uint8_t> chunk = CompileLuaChunk(
        "local a, b = 1\nlocal function f() return a + b() end\nreturn f()", LuaChunkLayout::Legacy32);
    std::vector<test::LuaChunkString> names;
    for (const test::LuaChunkString& string : test::ListChunkStrings(chunk))
        if (string.kind == test::LuaChunkStringKind::UpvalueName) names.push_back(string);
    ASSERT_EQ(names.size(), 2u);
    std::vector<uint8_t> damaged(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(names[1].offset));
    const size_t countAt = names[0].offset - 4;
    ASSERT_EQ(damaged[countAt], 2);
    damaged[countAt] = 1;
    damaged.insert(damaged.end(),
                   chunk.begin() + static_cast<std::ptrdiff_t>(names[1].offset + 4 + names[1].size),
                   chunk.end());
    EXPECT_EQ(Run(damaged), "(refused)");
    ASSERT_FALSE(g_log.empty());
    EXPECT_NE(g_log.back().find("upvalue names"), std::string::npos) << g_log.back();

    // Without any names (a stripped chunk) the messages say "?".
    std::vector<uint8_t> stripped(chunk.begin(),
                                  chunk.begin() + static_cast<std::ptrdiff_t>(names[0].offset));
    stripped[countAt] = 0;
    stripped.insert(stripped.end(),
                    chunk.begin() + static_cast<std::ptrdiff_t>(names[1].offset + 4 + names[1].size),
                    chunk.end());
    LuaState other = NewScriptState(0);
    ASSERT_TRUE(LoadChunk(other.get(), stripped, "stripped"));
    ASSERT_NE(lua_pcall(other.get(), 0, 1, 0), 0);
    EXPECT_NE(std::string(lua_tostring(other.get(), -1)).find("upvalue '?'"), std::string::npos)
        << lua_tostring(other.get(), -1);
}

TEST_F(ChunkLoaderTest, SourceErrorsAreLoggedWithTheChunkName) {
    EXPECT_EQ(Run(Bytes("return 1 +")), "(refused)");
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("test\\chunk.lua:1:"), std::string::npos) << g_log[0];
}

TEST_F(ChunkLoaderTest, ScriptFilesAreReadFromTheirLcFile) {
    test::TempDir dir;
    dir.Write("Data/Legacy.lc", CompileLuaChunk("return 'from legacy'", LuaChunkLayout::Legacy32));
    dir.Write("Data/Text.lc", std::string("return 'from text'"));
    dir.Write("Data/Text.lua", std::string("return 'from the lua file'"));

    ASSERT_EQ(LoadScriptChunk(L(), dir.path() + "\\data\\legacy.lua"), ScriptLoad::Loaded);
    ASSERT_EQ(lua_pcall(L(), 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L(), -1), "from legacy");
    lua_pop(L(), 1);
    ASSERT_EQ(LoadScriptChunk(L(), dir.path() + "\\Data\\Text.lua"), ScriptLoad::Loaded);
    ASSERT_EQ(lua_pcall(L(), 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L(), -1), "from text");
    lua_pop(L(), 1);
    EXPECT_EQ(LoadScriptChunk(L(), dir.path() + "\\Data\\Missing.lua"), ScriptLoad::Missing);
    EXPECT_EQ(lua_gettop(L()), 0);
}

// ---- The code check -----------------------------------------------------------

using Code = test::LuaChunkCode;

// A numeric loop, a table and a call: every change below is one that Lua's
// own check of loaded code lets through.
constexpr const char* kLoopScript =
    "local t = 0\nfor i = 1, 3 do t = t + i end\nlocal n = {}\nreturn '' .. t\n";

TEST_F(ChunkLoaderTest, CodeThatBreaksALoopOrReachesOutOfItsFunctionIsRefusedWithTheFileNamed) {
    const std::vector<uint8_t> chunk = CompileLuaChunk(kLoopScript, LuaChunkLayout::Native, "=t");
    ASSERT_EQ(Run(chunk), "6");
    struct Case {
        const char* what;
        void (*change)(Code& code);
    } cases[] = {
        {"the FORPREP made a JMP",
         [](Code& c) {
             const size_t p = c.find(Code::kForPrep);
             c.set(p, Code::AsBx(Code::kJmp, 0, Code::SBx(c.at(p))));
         }},
        {"the body sets the loop's index to nil",
         [](Code& c) {
             const uint32_t base = Code::A(c.at(c.find(Code::kForPrep)));
             c.set(c.find(Code::kForPrep) + 1, Code::Abc(Code::kLoadNil, base, base, 0));
         }},
        {"a jump from before the loop into its body",
         [](Code& c) {
             const size_t p = c.find(Code::kForPrep);
             c.set(p - 1, Code::AsBx(Code::kJmp, 0, 1));
         }},
        {"the FORLOOP jumps back onto its FORPREP",
         [](Code& c) {
             const size_t l = c.find(Code::kForLoop);
             c.set(l, Code::AsBx(Code::kForLoop, Code::A(c.at(l)), Code::SBx(c.at(l)) - 1));
         }},
        {"the last RETURN names registers beyond the function's",
         [](Code& c) { c.set(c.count() - 1, Code::Abc(Code::kReturn, 200, 3, 0)); }},
        {"a table size whose shift overflows",
         [](Code& c) {
             const size_t n = c.find(Code::kNewTable);
             c.set(n, Code::Abc(Code::kNewTable, Code::A(c.at(n)), 0x1FF, 0));
         }},
    };
    for (const Case& c : cases) {
        Code code(chunk);
        c.change(code);
        g_log.clear();
        EXPECT_EQ(Run(code.chunk()), "(refused)") << c.what;
        ASSERT_EQ(g_log.size(), 1u) << c.what;
        EXPECT_NE(g_log[0].find("test\\chunk.lua refused: damaged precompiled chunk: bad code"),
                  std::string::npos)
            << c.what << ": " << g_log[0];
        // The 32-bit layout of the same code is refused alike.
        g_log.clear();
        EXPECT_EQ(Run(test::ToLegacy32Chunk(code.chunk())), "(refused)") << c.what;
    }
}

// Code the compiler makes passes the check: loops in loops with breaks,
// while and repeat loops, closures over a loop's variable, generic loops,
// varargs and open calls, methods, tail calls and a table constructor long
// enough to number its blocks in an extra word.
TEST_F(ChunkLoaderTest, CompiledCodeOfEveryKindPassesTheCheck) {
    std::string source =
        "local function sum(...)\n"
        "  local s = 0\n"
        "  local args = {...}\n"
        "  for i = 1, #args do s = s + args[i] end\n"
        "  return s\n"
        "end\n"
        "local acc = ''\n"
        "for i = 1, 3 do\n"
        "  for j = i, 1, -1 do\n"
        "    if j == 2 then break end\n"
        "    acc = acc .. (i * 10 + j) .. ','\n"
        "  end\n"
        "  local k = 0\n"
        "  while k < 2 do k = k + 1 if k == 1 then acc = acc .. -k .. ',' end end\n"
        "  repeat local r = i until r > 0\n"
        "  acc = acc .. (function() return i end)() .. ','\n"
        "end\n"
        "local function each(t)\n"
        "  local i = 0\n"
        "  return function() i = i + 1 if t[i] then return i, t[i] end end\n"
        "end\n"
        "for key, value in each({4, 5}) do acc = acc .. (key + value) .. ',' end\n"
        "local obj = { n = 2 }\n"
        "function obj:twice(x) return self.n * x end\n"
        "local function tail(n) if n == 0 then return 'done' end return tail(n - 1) end\n"
        "local big = {";
    for (int i = 0; i < 26000; ++i)
        source += "1,";
    source += "}\nreturn acc .. sum(1, 2, 3) .. '|' .. obj:twice(4) .. '|' .. tail(5) .. '|' .. #big\n";
    const std::string expected = "11,-1,1,-1,2,33,-1,3,5,7,6|8|done|26000";
    ASSERT_EQ(Run(Bytes(source)), expected);
    EXPECT_EQ(Run(CompileLuaChunk(source, LuaChunkLayout::Native)), expected);
    EXPECT_EQ(Run(CompileLuaChunk(source, LuaChunkLayout::Legacy32)), expected);
    EXPECT_TRUE(g_log.empty()) << g_log[0];
}

// Code that changes a numeric loop's values stops with an error at the
// loop, also where it reaches Lua without the check above.
TEST_F(ChunkLoaderTest, ALoopWhoseValuesAreNoLongerNumbersStops) {
    Code code(CompileLuaChunk(kLoopScript, LuaChunkLayout::Native, "=t"));
    const uint32_t base = Code::A(code.at(code.find(Code::kForPrep)));
    code.set(code.find(Code::kForPrep) + 1, Code::Abc(Code::kLoadNil, base, base, 0));
    const std::vector<uint8_t>& chunk = code.chunk();
    ASSERT_EQ(luaL_loadbuffer(L(), reinterpret_cast<const char*>(chunk.data()), chunk.size(), "=t"), 0)
        << "Lua's own check lets it through";
    ASSERT_NE(lua_pcall(L(), 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L(), -1), "t:2: 'for' loop values must be numbers");
    lua_pop(L(), 1);
}

}  // namespace
}  // namespace bm
