// The mission script state as a sandbox: every bad script is stopped and
// logged with its file and line, and the state stays usable.

#include <gtest/gtest.h>

#include <string>

#include "race/race_info.h"
#include "script/race_objects.h"
#include "tests/script/script_fixture.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"

namespace bm {
namespace {

class SandboxTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        // A smaller instruction budget keeps the endless loops short.
        system.SetLimits({kMissionScriptMemoryLimit, 2'000'000});
        // The base SetUp prepares the state, so the limits are given before it and hold from the
        // first chunk on.
        ScriptFixture::SetUp();
    }

    // The state still runs a chunk and a callback after the error.
    void ExpectUsable(const std::string& what) {
        // The counter starts from nil, so it reads 1 only if the callback ran exactly once. It is
        // set back to nil at the end, or the next check in the same state would read 2.
        EXPECT_TRUE(Run("function After() after = (after or 0) + 1 end")) << what;
        EXPECT_TRUE(system.CallScriptFunction("After", {})) << what;
        EXPECT_EQ(Global("after"), "1") << what;
        ASSERT_TRUE(Run("after = nil"));
    }
};

TEST_F(SandboxTest, BadChunksAreLoggedWithFileAndLineAndTheStateGoesOn) {
    struct Case {
        const char* source;
        const char* message;  // expected in the log line
    };
    // The rows cover syntax and run errors, endless loops, memory, files outside the game and
    // precompiled code, which starts with the bytes 27 and "Lua". The coroutine row shows that the
    // budget also counts inside a coroutine. In the pcall row the script catches errors in a loop
    // of its own, and the chunk must still end.
    const Case cases[] = {
        {"x = 1\nx = = 2", "Missions\\t.lua:2:"},                                  // syntax error
        {"x = 1\nlocal t = nil\nt.y = 1", "Missions\\t.lua:3: attempt to index"},  // run error
        {"\nwhile true do end", "Missions\\t.lua:2: script ran too long"},
        {"local t = {}\nfor i = 1, 1e9 do t[i] = string.rep('x', 1e6) .. i end", "not enough memory"},
        {"local s = 'x'\nwhile true do s = s .. s end", "not enough memory"},
        {"dofile('/etc/passwd')", "Missions\\t.lua:1: cannot open /etc/passwd"},
        {"dofile('..\\\\..\\\\x.lua')", "cannot open"},
        {"local f, e = loadfile('/etc/passwd')\nassert(f, e)", "Missions\\t.lua:2: cannot open"},
        {"local d = string.dump(print)", "Missions\\t.lua:1: attempt to call field 'dump'"},
        {"assert(loadstring('\\27Lua\\81\\0'))", "precompiled chunks are not accepted"},
        {"local n = 0\nassert(load(function() n = n + 1 if n == 1 then return '\\27Lua' end end))",
         "precompiled chunks are not accepted"},
        {"error('mine')", "Missions\\t.lua:1: mine"},
        {"local co = coroutine.wrap(function() while true do end end)\nco()", "script ran too long"},
        {"\nwhile true do pcall(function() while true do end end) end", "script ran too long"},
        {"setmetatable(_G, {__index = function() error('x') end})\nlocal y = undefinedName",
         "Missions\\t.lua:1: x"},
    };
    for (const Case& c : cases) {
        // The log keeps growing over the rows, so the count taken here proves that this row added
        // a line.
        const size_t before = log.lines().size();
        EXPECT_FALSE(Run(c.source)) << c.source;
        ASSERT_GT(log.lines().size(), before) << c.source;
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.message, 0), std::string::npos) << c.source << "\n" << log.lines().back();
        // The last row leaves a metatable on _G that raises for undefined names, and ExpectUsable
        // reads the undefined "after". The metatable must go first; setmetatable itself is
        // defined, so looking it up does not raise.
        ASSERT_TRUE(Run("setmetatable(_G, nil)"));
        ExpectUsable(c.source);
    }
    // The rows that ran out of memory must not leave the state above its limit.
    EXPECT_LE(system.memoryUsed(), kMissionScriptMemoryLimit);
}

TEST_F(SandboxTest, LoadAndLoadStringStillTakeSourceText) {
    // load calls its reader until it returns nil: 'return ', then '5', then parts[3], which is
    // nil. The joined source is "return 5".
    ASSERT_TRUE(
        Run("f = assert(loadstring('return 1 + 2'))\na = f()\n"
            "local parts = {'return ', '5'}\nlocal i = 0\n"
            "g = assert(load(function() i = i + 1 return parts[i] end))\nb = g()"))
        << log.Text();
    EXPECT_EQ(Global("a"), "3");
    EXPECT_EQ(Global("b"), "5");
}

TEST_F(SandboxTest, DofileRunsGamePathsThroughTheResolver) {
    test::TempDir dir;
    // The script asks for Missions\Lib.lua, but the disk has Missions/Lib.lc, so the resolver has
    // to change both the separator and the extension. The file holds plain source despite its
    // ending.
    dir.Write("Missions/Lib.lc", "LibValue = 42\nreturn 7");
    test::ScopedCurrentDir cwd(dir.path());
    ASSERT_TRUE(Run("r = dofile('Missions\\\\Lib.lua')")) << log.Text();
    EXPECT_EQ(Global("LibValue"), "42");
    EXPECT_EQ(Global("r"), "7");
}

TEST_F(SandboxTest, LongRunningCallbacksAndTimersAreStopped) {
    ASSERT_TRUE(
        Run("function Spin()\n  while true do end\nend\n"
            "Engine.CreateTimer(function()\n  while true do end\nend, 0.5)"));
    // The call returns true although the function was stopped: the error shows in the log, not in
    // the result.
    EXPECT_TRUE(system.CallScriptFunction("Spin", {}));
    EXPECT_NE(log.Text().find("Missions\\t.lua:2: script ran too long"), std::string::npos) << log.Text();
    ExpectUsable("callback");
    system.UpdateScriptTimers(1.0f);
    EXPECT_NE(log.Text().find("Missions\\t.lua:5: script ran too long"), std::string::npos) << log.Text();
    EXPECT_EQ(system.TimerCount(), 0u);  // the failed timer ended
    ExpectUsable("timer");
}

TEST_F(SandboxTest, ACarEventAfterCarsWasReplacedGivesNil) {
    ASSERT_TRUE(Run("Cars = 5\nfunction OnLapDone(car, lap) got = type(car) .. lap end"));
    const ScriptArg args[2] = {ScriptArg::CarIndex(0), ScriptArg::Int(2)};
    // The car index is looked up through the script's own Cars, which is now a number. The car
    // arrives as nil, and the lap still follows as the second argument.
    EXPECT_TRUE(system.CallScriptFunction("OnLapDone", args));
    EXPECT_EQ(Global("got"), "nil2");
    // A "Cars" whose indexing raises is caught like any script error.
    ASSERT_TRUE(Run("Cars = setmetatable({}, {__index = function() error('no') end})"));
    EXPECT_TRUE(system.CallScriptFunction("OnLapDone", args));
    ExpectUsable("cars");
}

TEST_F(SandboxTest, MethodsRefuseObjectsOfAnotherClass) {
    CarArray& cars = Cars();
    cars.ResetAll();
    cars.NumCars = 2;
    for (int32_t i = 0; i < 2; ++i)
        cars[i].AssignSlot(i);
    PublishRaceObjects(system);
    const float before = RaceInfo.OppMaxSpeed;
    // The dot calls pass a receiver of the wrong class, the last one a plain table. GetDistanceTo
    // has a proper receiver and a wrong argument.
    const char* sources[] = {
        "RaceInfos.SetOppMaxSpeed(Cars[0], 100)",
        "Cars[0].Index(RaceInfos)",
        "Cars[0].IsPlayer(RaceInfos)",
        "Cars[0]:GetDistanceTo(RaceInfos)",
        "Cars[0].SetSiren(RaceInfos, true, true)",
        "RaceInfos.SetOppMaxSpeed({}, 100)",
    };
    for (const char* source : sources) {
        EXPECT_FALSE(Run(source)) << source;
        const std::string& line = log.lines().back();
        EXPECT_NE(line.find("Missions\\t.lua:1:"), std::string::npos) << line;
        EXPECT_NE(line.find("expected"), std::string::npos) << line;
    }
    EXPECT_EQ(RaceInfo.OppMaxSpeed, before);
    // The same methods work with the right objects, so the refusals above come from the class
    // check.
    ASSERT_TRUE(Run("RaceInfos:SetOppMaxSpeed(100)\nd = Cars[0]:GetDistanceTo(Cars[1])"));
    EXPECT_EQ(RaceInfo.OppMaxSpeed, 27.777779f);
    EXPECT_EQ(Global("d"), "0");
    // This fixture has no TearDown of its own for the shared car array, so the test resets it
    // here.
    cars.ResetAll();
}

}  // namespace
}  // namespace bm
