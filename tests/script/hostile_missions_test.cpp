// Mission scripts of a data folder are untrusted input. Each hostile
// mission below runs as the mission loader runs one (the shared functions,
// then the mission file, each through RunScriptFile) and is then driven as
// a race drives it (the loading callbacks, steps with their timer passes
// and collection steps, the speakers). Each ends with a log line saying
// what was stopped or refused, in bounded time (the instruction limit),
// with the script's memory and what it made outside it within their
// budgets; the race's calls go on, and the next mission starts cleanly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text_database.h"
#include "script/mission_script.h"
#include "script/script_sounds.h"
#include "script/trigger_system.h"
#include "tests/support/ds_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_chunk_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace bm {
namespace {

// Probe counts inside the script state itself. Since this file runs again for each mission, a
// count of 1 after one call shows both that the state still works and that it is a fresh one.
constexpr const char* kGlobalFunctions =
    "Probes = 0\n"
    "function Probe() Probes = Probes + 1 end\n";

class HostileMissionTest : public ::testing::Test {
public:  // (the cases' checks reach the fixture)
    void SetUp() override {
        // A smaller instruction budget than the game's keeps each stop short;
        // what it stops is the same.
        system.SetLimits({kMissionScriptMemoryLimit, 5'000'000});
        // Thirteen cells match the loop in the cell text case, which tries to overwrite columns 1
        // to 13.
        test::DsWriter ds;
        for (size_t column = 1; column <= 13; ++column)
            ds.Set(3, 2, column, test::DsCell::Text("cell"));
        ASSERT_TRUE(db.Read(ds.Build()));
        system.SetDatabase(&db);
        // The files are written with the extension .lc, while StartMission asks for .lua names
        // with backslashes, so the runs also depend on that name mapping. An .lc file may hold
        // plain source, as here, or a precompiled chunk.
        dir.Write("Missions/GlobalFunctions.lc", kGlobalFunctions);
        // A real sound file makes the refusals in the speaker case come from the clip budget and
        // not from a missing file.
        dir.Write("Sounds/Tone.wav", test::MonoWav16(test::SineTone(2000, 440.0, 22050, 0.5), 22050));
        // The clip count is not part of the trigger system, so the test compares against this
        // starting value and not against zero.
        clipsBefore = LiveScriptClips();
    }
    void TearDown() override {
        StopAllSpeakers();
        system.Clear(false, false);
    }

    // The mission loader's part: a fresh state, the shared functions, the
    // mission file. True when the mission file ran.
    bool StartMission(const std::vector<uint8_t>& mission) {
        system.Clear(false, false);
        // Clear has just dropped the old state, so Prepare must make a new one before a script
        // file can run.
        EXPECT_TRUE(system.Prepare(0, 0));
        dir.Write("Missions/m01.lc", mission);
        EXPECT_TRUE(system.RunScriptFile("Missions\\GlobalFunctions.lua"));
        // The shared functions have to run, but the mission file may fail: several cases are
        // stopped or refused right here, and the caller decides whether that matters.
        return system.RunScriptFile("Missions\\m01.lua");
    }

    // The race's part: the loading callbacks, then steps of 0.1 s.
    void Race(int steps) {
        // The results of both calls are ignored, because a mission may lack the callback or be
        // stopped inside it, and the steps must go on either way.
        script.Call("InitDialogFunctions");
        script.Call("OnLoadingDone");
        for (int i = 0; i < steps; ++i) {
            // Ten steps of 0.1 s add up to one second, enough for the timers of 0.1 s that the
            // cases create to come due.
            script.UpdateScripts(0.1f);
            UpdateSpeakers();
        }
    }

    std::string Global(const char* name) {
        lua_State* L = system.state();
        lua_getglobal(L, name);
        // lua_isstring also accepts numbers, and lua_tostring then converts the copy on the stack,
        // not the global. A boolean gives "?", so checks of booleans read the state directly. The
        // text is copied before the pop because the pointer belongs to Lua.
        std::string text = lua_isnil(L, -1) ? "nil" : lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return text;
    }

    // The order of these members matters. The current directory is set from dir, and since members
    // are destroyed in reverse order it is restored before dir goes. In the same way script goes
    // before the system it refers to, and the system before the database it was given.
    test::TempDir dir;
    test::ScopedCurrentDir cwd{dir.path()};
    test::LogCapture log;
    TextDatabase db;
    TriggerSystem system;
    LuaMissionScript script{system};
    int32_t clipsBefore = 0;
};

std::vector<uint8_t> Text(const char* source) {
    // The terminating zero is left out, so the file holds just the bytes of the source.
    return {source, source + std::strlen(source)};
}

TEST_F(HostileMissionTest, EachIsStoppedOrRefusedWithALogLineAndTheRaceGoesOn) {
    struct Case {
        const char* what;
        std::vector<uint8_t> mission;
        std::vector<const char*> logged;  // each in some log line
        bool stateUsable;                 // the race's calls still reach the script
        void (*check)(HostileMissionTest& t);
    };
    const Case cases[] = {
        {"its memory filled, then a timer ends (the reference is released outside any script call)",
         Text("function Tick() return false end\n"
              "function OnLoadingDone()\n"
              "  Engine.CreateTimer(Tick, 0.1)\n"
              "  Hog = {}\n"
              "  pcall(function() local i = 0 while true do i = i + 1 Hog[i] = string.rep('x', 65536) .. i "
              "end end)\n"
              "  pcall(function() while true do Chain = {Chain} end end)\n"
              "end\n"),
         {"not enough memory"},
         false,
         nullptr},
        {"a finalizer that never ends",
         Text("local p = newproxy(true)\n"
              "getmetatable(p).__gc = function() while true do end end\n"
              "p = nil\n"
              "collectgarbage()\n"),
         {"Missions\\m01.lua:1: attempt to call global 'newproxy'"},
         true,
         nullptr},
        {"patterns and repetitions that work in C",
         Text("EmptyLength = #string.rep('', 2^30)\n"
              "function InitDialogFunctions() Deep = ('a'):rep(100000):find(('a?'):rep(100000)) end\n"
              "function OnLoadingDone() Found = ('a'):rep(40):find(('a*'):rep(20) .. 'b') end\n"
              "function Move() table.insert({}, -2^31 + 2, 1) end\n"
              "Engine.CreateTimer(Move, 0.1)\n"),
         {"InitDialogFunctions: Missions\\m01.lua:2: pattern too complex",
          "OnLoadingDone: Missions\\m01.lua:3: script ran too long",
          "timer: Missions\\m01.lua:4: script ran too long"},
         true,
         [](HostileMissionTest& t) {
             // Repeating an empty string 2^30 times must finish at once with length 0. Found stays
             // nil because the search was stopped before its assignment: twenty 'a*' can split
             // forty letters in a vast number of ways, and without a 'b' to find the matcher would
             // try them one after another.
             EXPECT_EQ(t.Global("EmptyLength"), "0");
             EXPECT_EQ(t.Global("Found"), "nil");
         }},
        {"integers at and beyond the edges of 32 bits",
         Text("local x = -2^31\n"
              "local t = {}\n"
              "t[-2^31] = 1\n"
              "t[x] = t[x] + 1\n"
              "Key = t[-2^31]\n"
              "Rep = #string.rep('', 2^31) + #string.rep('ab', -2^31)\n"
              "Unpack = select('#', pcall(unpack, {}, -2^31, 2^31 - 2))\n"
              "Format = string.format('%d %x', 1e30, -1e30)\n"
              "local r = math.random(-2^31, 2^31)\n"
              "Random = r >= -2^31 and r <= 2^31\n"),
         {"Script: ran Missions\\m01.lua"},
         true,
         [](HostileMissionTest& t) {
             // The constant key and the key held in x must reach the same slot, so 1 + 1 gives 2.
             // Rep adds two empty results, as a negative repeat count yields an empty string.
             // Unpack counts what pcall returned, false and the message.
             EXPECT_EQ(t.Global("Key"), "2");
             EXPECT_EQ(t.Global("Rep"), "0");
             EXPECT_EQ(t.Global("Unpack"), "2") << "refused: too many results";
             // Format conversions saturate at 64 bits: 1e30 becomes the largest signed value, and
             // -1e30 the smallest, whose hexadecimal form is 8000000000000000.
             EXPECT_EQ(t.Global("Format"), "9223372036854775807 8000000000000000");
             lua_getglobal(t.system.state(), "Random");
             EXPECT_TRUE(lua_toboolean(t.system.state(), -1));
             lua_pop(t.system.state(), 1);
         }},
        {"speakers and cell texts beyond their budgets",
         Text("function OnLoadingDone()\n"
              "  for i = 1, 20000 do Engine.Sound.PlaySpeaker('Sounds\\\\Tone.wav') end\n"
              "  local big = string.rep('x', 4 * 1024 * 1024)\n"
              "  for i = 1, 13 do Engine.SetCellData(3, 2, i, big) end\n"
              "end\n"),
         {"Script sound: Sounds\\Tone.wav refused: too many clips",
          "Script: a text of 4194304 bytes for cell (3, 2, 1) refused"},
         true,
         [](HostileMissionTest& t) {
             // The script asks for 20000 speakers, and the clips it gets must respect both the
             // limit on their number and the one on their bytes.
             EXPECT_LE(LiveScriptClips(), kScriptClipBudgetCount);
             EXPECT_LE(ScriptClipBytes(), kScriptClipBudgetBytes);
             EXPECT_LE(t.system.cellTextGrowth(), kScriptCellTextBudget);
             // Each text of 4 MiB is refused, so even the last cell keeps its first content,
             // although the log names just cell 1.
             EXPECT_STREQ(t.db.GetCell(3, 2, 13).GetText(), "cell");
         }},
        {"a precompiled chunk whose loop is entered without its FORPREP",
         test::LoopWithoutForPrepChunk(),
         {"Missions\\m01.lua refused: damaged precompiled chunk: bad code"},
         true,
         [](HostileMissionTest& t) { EXPECT_EQ(t.Global("LoopSum"), "nil"); }},
        {"random numbers between bounds at the edges or beyond the numbers",
         Text("IntAcross = Engine.RandomInt(2^31, -2^31)\n"
              "Infinite = Engine.Random(-1/0, 1/0)\n"
              "Wide = Engine.Random(-3e38, 3e38)\n"
              "NotANumber = Engine.RandomInt(0/0)\n"),
         {"Script: ran Missions\\m01.lua"},
         true,
         [](HostileMissionTest& t) {
             // The span from -3e38 to 3e38 is 6e38, more than a float can hold, yet the result
             // must stay finite and within the bounds. Infinite bounds and a bound that is not a
             // number give nil instead.
             lua_State* L = t.system.state();
             lua_getglobal(L, "IntAcross");
             const double across = static_cast<double>(lua_tonumber(L, -1));
             EXPECT_TRUE(across >= -2147483648.0 && across <= 2147483648.0) << across;
             lua_getglobal(L, "Wide");
             const double wide = static_cast<double>(lua_tonumber(L, -1));
             EXPECT_TRUE(std::isfinite(wide) && std::fabs(wide) <= 3e38) << wide;
             lua_pop(L, 2);
             EXPECT_EQ(t.Global("Infinite"), "nil");
             EXPECT_EQ(t.Global("NotANumber"), "nil");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log keeps growing across the cases, so the search starts at the first line this case
        // added. Otherwise a message from an earlier case could satisfy it.
        const size_t firstLine = log.lines().size();
        StartMission(c.mission);
        Race(10);
        // The log and the clip counts are read after this wait, so that sound loading still under
        // way can't change them in between.
        WaitForSpeakerLoaders();
        std::string logged;
        for (size_t i = firstLine; i < log.lines().size(); ++i)
            logged += log.lines()[i];
        for (const char* line : c.logged)
            EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
        EXPECT_LE(system.memoryUsed(), kMissionScriptMemoryLimit);
        if (c.check != nullptr) c.check(*this);
        // With its memory full the first mission may be unable to run even Probe, so that case
        // skips this check.
        if (c.stateUsable) {
            EXPECT_TRUE(script.Call("Probe"));
            EXPECT_EQ(Global("Probes"), "1");
        }
        // The next mission starts cleanly.
        StopAllSpeakers();
        // Probes must be 1 again here. A count of 2 would mean that the globals of the hostile
        // mission had survived into the next one.
        ASSERT_TRUE(StartMission(Text("Started = true\n"))) << log.Text();
        EXPECT_TRUE(script.Call("Probe"));
        EXPECT_EQ(Global("Probes"), "1");
        // The clips of the hostile mission must be gone as well, not merely its script state.
        EXPECT_EQ(LiveScriptClips(), clipsBefore);
    }
}

}  // namespace
}  // namespace bm
