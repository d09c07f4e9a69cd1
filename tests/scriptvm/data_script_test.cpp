/*
 * Runs small Lua sources and compiled chunks through RunDataScript and checks the result code, the
 * environment they leave and the lines they log. The fixture writes a script into a temporary
 * directory, and the callback handed to RunDataScript copies the environment into a Snapshot,
 * which the test reads once the call has returned. Log lines gather in one global vector that only
 * SetUp empties, so their counts add up over all runs of a test.
 */
#include "scriptvm/data_script.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

#include <map>
#include <string>
#include <vector>

#include "platform/log.h"
#include "scriptvm/lua_api.h"
#include "tests/support/lua_chunk_writer.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Declared before the capture built from it, since globals of one file are constructed in order.
std::vector<std::string> g_scriptLog;
test::LogToVector g_scriptLogCapture{g_scriptLog};

// What a data script left in its environment: the type name of every
// string-keyed entry, and the value of numbers.
struct Snapshot {
    bool called = false;
    bool published = false;  // the environment is the global of its name
    bool selfReference = false;
    std::map<std::string, std::string> types;
    std::map<std::string, float> numbers;
};

class DataScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_scriptLog.clear();
        SetLogObserver(&g_scriptLogCapture);
    }
    void TearDown() override { SetLogObserver(nullptr); }

    DataScriptResult RunScript(const std::string& source, Snapshot* snapshot,
                               uint32_t libraries = kScriptLibraryMath, const char* environment = "TexDim") {
        // The script is stored as Data.lc although Run asks for Data.lua, so the runner has to
        // find it under the other ending. The file may hold plain source or a compiled chunk.
        dir.Write("Stuff/Data.lc", source);
        return Run(snapshot, libraries, environment);
    }

    DataScriptResult Run(Snapshot* snapshot, uint32_t libraries = kScriptLibraryMath,
                         const char* environment = "TexDim") {
        return RunDataScript(dir.path() + "\\Stuff\\Data.lua", environment, libraries, [&](lua_State* L) {
            snapshot->called = true;
            // The environment is on top of the stack on entry. Its absolute index stays valid
            // while the code below pushes and pops.
            const int env = lua_gettop(L);
            lua_getfield(L, LUA_GLOBALSINDEX, environment);
            // Raw equality compares table identity without calling metamethods.
            snapshot->published = lua_rawequal(L, -1, env) != 0;
            lua_pop(L, 1);
            lua_getfield(L, env, "_G");
            snapshot->selfReference = lua_rawequal(L, -1, env) != 0;
            lua_pop(L, 1);
            lua_pushnil(L);
            while (lua_next(L, env) != 0) {
                // The key's type is checked first because lua_tostring turns a number key into a
                // string in place, which would confuse the next lua_next.
                if (lua_type(L, -2) == LUA_TSTRING) {
                    const std::string key = lua_tostring(L, -2);
                    snapshot->types[key] = lua_typename(L, lua_type(L, -1));
                    if (lua_type(L, -1) == LUA_TNUMBER)
                        snapshot->numbers[key] = static_cast<float>(lua_tonumber(L, -1));
                }
                // Drops the value but keeps the key, from which lua_next continues.
                lua_pop(L, 1);
            }
        });
    }

    test::TempDir dir;
};

TEST_F(DataScriptTest, AssignmentsLandInThePublishedEnvironment) {
    Snapshot s;
    ASSERT_EQ(RunScript("Tires = { 256, 512 }\nlimit = math.floor(2.7)\nhalf = 1 / 2\n", &s),
              DataScriptResult::Done);
    EXPECT_TRUE(s.called);
    EXPECT_TRUE(s.published);
    EXPECT_TRUE(s.selfReference);
    // The whole map is compared, so a stray extra entry fails the test too.
    EXPECT_EQ(s.types, (std::map<std::string, std::string>{{"Tires", "table"},
                                                           {"limit", "number"},
                                                           {"half", "number"},
                                                           {"_G", "table"},
                                                           {"math", "table"}}));
    EXPECT_EQ(s.numbers["limit"], 2.0f);
    EXPECT_EQ(s.numbers["half"], 0.5f);
}

TEST_F(DataScriptTest, OnlyTheAskedLibrariesExist) {
    Snapshot s;
    // type belongs to the base library as well, so the call hits nil and the run fails.
    ASSERT_EQ(RunScript("a = type(print)", &s), DataScriptResult::RunFailed) << "no base library";
    Snapshot t;
    // Comparing with nil needs no library function, so this script can run to its end.
    ASSERT_EQ(RunScript("hasString = string ~= nil\nhasMath = math ~= nil\nhasPrint = print ~= nil\n"
                        "hasGlobalString = _G.string ~= nil\n",
                        &t),
              DataScriptResult::Done);
    EXPECT_EQ(t.types["hasString"], "boolean");
    // count leaves the map alone, where operator[] would insert the missing key.
    EXPECT_EQ(t.types.count("string"), 0u);
    Snapshot u;
    ASSERT_EQ(
        RunScript("n = string.len('abc') + math.abs(-2)", &u, kScriptLibraryMath | kScriptLibraryString),
        DataScriptResult::Done);
    EXPECT_EQ(u.numbers["n"], 5.0f);
    EXPECT_EQ(u.types["string"], "table");
}

TEST_F(DataScriptTest, ARunErrorKeepsWhatWasAssignedBefore) {
    Snapshot s;
    EXPECT_EQ(RunScript("before = 1\nmissing.field = 2\nafter = 3\n", &s), DataScriptResult::RunFailed);
    EXPECT_TRUE(s.called);
    EXPECT_EQ(s.numbers.count("before"), 1u);
    EXPECT_EQ(s.numbers.count("after"), 0u);
    // A fatal check, because the next line reads element 0.
    ASSERT_EQ(g_scriptLog.size(), 1u);
    EXPECT_NE(g_scriptLog[0].find("Data.lua:2:"), std::string::npos) << g_scriptLog[0];
}

TEST_F(DataScriptTest, NothingRunsWithoutALoadableChunk) {
    Snapshot missing;
    // No script has been written to this test's directory yet. A missing file is not logged, so
    // the syntax error below accounts for the single line.
    EXPECT_EQ(Run(&missing), DataScriptResult::Missing);
    EXPECT_FALSE(missing.called);
    EXPECT_TRUE(g_scriptLog.empty());

    Snapshot syntax;
    EXPECT_EQ(RunScript("a = = 1", &syntax), DataScriptResult::Refused);
    EXPECT_FALSE(syntax.called);
    EXPECT_EQ(g_scriptLog.size(), 1u);

    std::vector<uint8_t> wrongHeader = test::CompileLuaChunk("a = 1", test::LuaChunkLayout::Legacy32);
    // One altered header byte is enough for refusal, although the chunk's code is valid.
    wrongHeader[8] = 2;
    dir.Write("Stuff/Data.lc", wrongHeader);
    Snapshot refused;
    EXPECT_EQ(Run(&refused), DataScriptResult::Refused);
    EXPECT_FALSE(refused.called);
}

TEST_F(DataScriptTest, PrecompiledLegacyScriptsRun) {
    dir.Write("Stuff/Data.lc",
              test::CompileLuaChunk("Car = { 128, 2^24 + 1 }\nx = 1.5\n", test::LuaChunkLayout::Legacy32));
    Snapshot s;
    ASSERT_EQ(Run(&s), DataScriptResult::Done);
    EXPECT_EQ(s.types["Car"], "table");
    EXPECT_EQ(s.numbers["x"], 1.5f);
}

TEST_F(DataScriptTest, EachRunStartsFresh) {
    Snapshot first, second;
    ASSERT_EQ(RunScript("count = (count or 0) + 1", &first), DataScriptResult::Done);
    // Runs the same file again without rewriting it. A surviving environment would give 2 here.
    ASSERT_EQ(Run(&second), DataScriptResult::Done);
    EXPECT_EQ(first.numbers["count"], 1.0f);
    EXPECT_EQ(second.numbers["count"], 1.0f);
}

TEST_F(DataScriptTest, AScriptThatNeverEndsIsStopped) {
    Snapshot s;
    // The empty loop neither calls nor allocates, so only a limit on executed instructions can end
    // it.
    EXPECT_EQ(RunScript("before = 1\nwhile true do end\n", &s), DataScriptResult::RunFailed);
    EXPECT_TRUE(s.called);
    EXPECT_EQ(s.numbers["before"], 1.0f);
    ASSERT_EQ(g_scriptLog.size(), 1u);
    EXPECT_NE(g_scriptLog[0].find("instruction limit"), std::string::npos) << g_scriptLog[0];
}

TEST_F(DataScriptTest, AScriptThatTakesAllMemoryIsStopped) {
    Snapshot grows, table;
    // The text doubles each round, so about 30 rounds would reach 1 GB. The concatenation that
    // fails assigns nothing, and s keeps its last complete value.
    EXPECT_EQ(RunScript("before = 1\ns = 'x'\nwhile true do s = s .. s end\n", &grows),
              DataScriptResult::RunFailed);
    EXPECT_EQ(grows.numbers["before"], 1.0f);
    // Reading the results back is not limited: the big text is still there.
    EXPECT_EQ(grows.types["s"], "string");
    // Many distinct texts of 1 MB each.
    EXPECT_EQ(
        RunScript("s = 'x'\nfor k = 1, 20 do s = s .. s end\nt = {}\nfor i = 1, 1000 do t[i] = s .. i end\n",
                  &table),
        DataScriptResult::RunFailed);
    // Twenty doublings make 2^20 characters, and the appended i keeps the texts from being shared,
    // so all 1000 would need about 1 GB.
    EXPECT_TRUE(table.called);
}

}  // namespace
}  // namespace bm
