// The script library "Engine".

#include <gtest/gtest.h>

#include <string>

#include "control/race_frame.h"
#include "platform/random.h"
#include "platform/text/text_database.h"
#include "tests/script/script_fixture.h"
#include "tests/support/ds_writer.h"
#include "world/scenery_groups.h"

namespace bm {
namespace {

class EngineLibraryTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ResetSceneryGroups();
        // The generator state is shared by the whole process. Saving it here and restoring it in
        // TearDown keeps the seeds set by these tests from changing the sequence that later tests
        // draw.
        savedRandom = SimpleRandomState().load();
    }
    void TearDown() override { SimpleRandomState() = savedRandom; }
    uint32_t savedRandom = 0;
};

// The 24-bit value of the next SimpleRandom step from a state.
uint32_t NextValue(uint32_t state) {
    // The product wraps modulo 2^32 and the shift drops its low 8 bits, so the result lies between
    // 0 and 16777215. A float holds any integer in that range exactly.
    return (state * kSimpleRandomMultiplier) >> 8;
}

TEST_F(EngineLibraryTest, RandomNumbersFromTheSharedGenerator) {
    struct Case {
        const char* call;
        int64_t (*expected)(uint32_t v);  // from the drawn value; null: nil and no draw
    };
    // Bounds are inclusive, so the divisor is upper - lower + 1, with a lower bound of 0 for a
    // single argument. RandomInt(3) therefore uses 4, and 1.9 is cut to 1 and uses 2. For (5, 1)
    // the divisor is -3, and since a remainder takes the sign of the dividend, v % -3 equals v % 3
    // and the result is 5 to 7. For -1e30 the argument saturates at -2147483648, which makes the
    // divisor -2147483647. The text 'x' counts as 0.
    const Case cases[] = {
        {"Engine.RandomInt()", [](uint32_t v) { return int64_t{v}; }},
        {"Engine.RandomInt(3)", [](uint32_t v) { return int64_t{v % 4}; }},
        {"Engine.RandomInt(1.9)", [](uint32_t v) { return int64_t{v % 2}; }},
        {"Engine.RandomInt(5, 1)", [](uint32_t v) { return int64_t{5 + v % 3}; }},  // a divisor of -3
        {"Engine.RandomInt(2, 6)", [](uint32_t v) { return int64_t{2 + v % 5}; }},
        // A range of size 0 gives its lower bound.
        {"Engine.RandomInt(-1)", [](uint32_t) { return int64_t{0}; }},
        {"Engine.RandomInt(7, 6)", [](uint32_t) { return int64_t{7}; }},
        // Huge arguments saturate.
        {"Engine.RandomInt(1e30, 1e30)", [](uint32_t) { return int64_t{2147483647}; }},
        {"Engine.RandomInt(-1e30)", [](uint32_t v) { return int64_t{v % 2147483647}; }},
        {"Engine.RandomInt('x')", [](uint32_t v) { return int64_t{v % 1}; }},
        {"Engine.RandomInt(1, 2, 3)", nullptr},
    };
    for (const Case& c : cases) {
        // Reseeding before each case lets the expected value come from one known state, whatever
        // the case before it drew.
        SimpleRandomState() = 12345;
        ASSERT_TRUE(Run(std::string("r = ") + c.call)) << c.call << log.Text();
        // Too many arguments give nil instead of a script error, and the generator must not
        // advance.
        if (c.expected == nullptr) {
            EXPECT_EQ(Global("r"), "nil") << c.call;
            EXPECT_EQ(SimpleRandomState().load(), 12345u) << c.call;
            continue;
        }
        lua_getglobal(L(), "r");
        // The expected integer is rounded to float before the comparison because script numbers
        // have that precision: 2147483647 becomes 2147483648 on both sides.
        EXPECT_EQ(static_cast<double>(lua_tonumber(L(), -1)),
                  static_cast<double>(static_cast<float>(c.expected(NextValue(12345)))))
            << c.call;
        lua_pop(L(), 1);
        // One step is taken even where the range leaves no choice, as for (7, 6), so the number of
        // draws doesn't depend on the bounds.
        EXPECT_EQ(SimpleRandomState().load(), 12345u * kSimpleRandomMultiplier) << c.call << ": one step";
    }
}

TEST_F(EngineLibraryTest, RandomStaysInItsRange) {
    // The seed is not set, as the range must hold from any state. In both forms the lower end is
    // included and the upper end excluded.
    ASSERT_TRUE(
        Run("ok = true\nfor i = 1, 2000 do\n  local x = Engine.Random(2, 4)\n"
            "  if x < 2 or x >= 4 then ok = false end\n  local y = Engine.Random()\n"
            "  if y < 0 or y >= 1 then ok = false end\nend\nnone = Engine.Random(1, 2, 3)"));
    EXPECT_EQ(Global("ok"), "true");
    EXPECT_EQ(Global("none"), "nil");
}

TEST_F(EngineLibraryTest, SceneryGroupsCountShowsAndHides) {
    // A group's count starts at 1 after a reset and may fall below zero: two hides take it to -1
    // and the show brings it back to 0, so the group needs one more show to reach 1. The index may
    // also be a numeric string.
    ASSERT_TRUE(Run("Engine.ShowGroup(7, false)\nEngine.ShowGroup(7, false)\nEngine.ShowGroup('7', true)"));
    EXPECT_EQ(SceneryGroups().ShowCount[7], 0);
    ASSERT_TRUE(Run("Engine.ShowGroup(7, true)\nEngine.ShowMarker(511, false)\nEngine.SetRelais(3, 9.7)"));
    EXPECT_EQ(SceneryGroups().ShowCount[7], 1);
    EXPECT_EQ(SceneryGroups().MarkerCount[511], 0);
    // The number is cut to an integer, not rounded, so 9.7 is stored as 9.
    EXPECT_EQ(SceneryGroups().Relay[3], 9);
    // These cover an index just past each end, a number where a bool is needed, a missing argument
    // and an index far outside the integer range. In contrast to the random functions, a huge
    // index is refused and not saturated.
    const char* bad[] = {"Engine.ShowGroup(512, true)", "Engine.ShowGroup(-1, true)",
                         "Engine.ShowGroup(3, 1)", "Engine.ShowMarker(1)", "Engine.ShowGroup(1e30, true)"};
    for (const char* source : bad) {
        EXPECT_FALSE(Run(source)) << source;
        EXPECT_NE(
            log.lines().back().find("Missions\\t.lua:1: group index between 0 and 511 and a bool expected!"),
            std::string::npos)
            << log.lines().back();
    }
    // SetRelais checks its index in the same way but asks for a number as its second argument, so
    // its message differs.
    EXPECT_FALSE(Run("Engine.SetRelais(3, {})"));
    EXPECT_NE(log.lines().back().find("group index between 0 and 511 and a number expected!"),
              std::string::npos);
    ResetSceneryGroups();
    EXPECT_EQ(SceneryGroups().ShowCount[7], 1);
    EXPECT_EQ(SceneryGroups().Relay[3], -1);
}

TEST_F(EngineLibraryTest, NamesWithPathPartsAddNoObjects) {
    // Backslashes are escaped twice, once for C++ and once for the script: the second name reaches
    // AddObjects as two dots, one backslash and x. The last name shows that two dots are refused
    // inside a name too.
    for (const char* name : {"..", "..\\\\x", "a/b", "C:x", "Dyn\\\\y", "x..dyn"}) {
        // A refused name is no script error. The script runs on and sees false.
        ASSERT_TRUE(Run(std::string("r = Engine.AddObjects('") + name + "')")) << name;
        EXPECT_EQ(Global("r"), "false") << name;
    }
    ASSERT_TRUE(
        Run("a = Engine.AddObjects()\nb = Engine.AddObjects('x', 'y')\nc = Engine.AddTrigger('Extra')"));
    EXPECT_EQ(Global("a"), "false");
    EXPECT_EQ(Global("b"), "false");
    EXPECT_EQ(Global("c"), "false");
}

TEST_F(EngineLibraryTest, HostCallsAndFlags) {
    struct Recorder final : NullScriptHost {
        // Appending one character per call records the number, order and values of the calls in a
        // single string.
        void ShowLetterbox(bool on) override { bars += on ? "1" : "0"; }
        void RequestRaceRestart() override { ++restarts; }
        std::string bars;
        int restarts = 0;
    } host;
    // The HUD calls reach the race HUD the trigger system was given.
    struct HudRecorder final : RaceHud {
        void ShowCarEventText(int32_t, const char*) override {}
        void AppendCarMessage(int32_t, const char*) override {}
        // std::to_string writes six decimals, which is why a time of 3 appears as 3.000000 in the
        // expected text.
        void TextOut(const char* text, float time) override {
            texts += std::string(text) + "/" + std::to_string(time) + ";";
        }
        void EnableHud(bool on) override { shown += on ? "1" : "0"; }
        std::string texts, shown;
    } hud;
    system.SetHost(&host);
    system.SetHud(&hud);
    // A missing or non-numeric time counts as 0, and a number is accepted as the text. TextOut
    // without arguments or with three does nothing. EnableHUD(nil) and FilmBars(1) are ignored
    // because neither passes a bool, so one call of each gets through.
    ASSERT_TRUE(
        Run("Engine.TextOut('a')\nEngine.TextOut(12, 3)\nEngine.TextOut('b', 'x')\nEngine.TextOut()\n"
            "Engine.TextOut('c', 1, 2)\nEngine.EnableHUD(nil)\nEngine.EnableHUD(false)\n"
            "Engine.FilmBars(1)\nEngine.FilmBars(true)\nEngine.RestartRace()\nafter = true\n"
            "Engine.StartRecording()"));
    EXPECT_EQ(hud.texts, "a/0.000000;12/3.000000;b/0.000000;");
    EXPECT_EQ(hud.shown, "0");
    EXPECT_EQ(host.bars, "1");
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(Global("after"), "true");  // the restart waits for the script call to end
    EXPECT_EQ(CurrentRaceFrame().FrameCapture, 1);
    ASSERT_TRUE(Run("Engine.StopRecording()"));
    EXPECT_EQ(CurrentRaceFrame().FrameCapture, 0);
    // Both recorders are locals of this test while the trigger system belongs to the fixture, so
    // they are detached before they go out of scope.
    system.SetHost(nullptr);
    system.SetHud(nullptr);
}

// The texts scripts write into the text database live outside the script's
// memory: each is at most kScriptCellTextMax bytes, and together they grow
// the database by at most kScriptCellTextBudget bytes; beyond either the
// cell keeps its text and a log line names it.
TEST_F(EngineLibraryTest, CellTextsStayWithinTheirBudget) {
    // Two cells more than the number of longest texts that fit, so the loop below runs out of
    // budget before it reaches the last cell.
    constexpr size_t kCells = kScriptCellTextBudget / kScriptCellTextMax + 2;
    test::DsWriter ds;
    for (size_t column = 1; column <= kCells; ++column)
        ds.Set(3, 2, column, test::DsCell::Text("old"));
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    system.SetDatabase(&db);
    const std::string cells = std::to_string(kCells);
    const std::string most = std::to_string(kScriptCellTextMax);
    struct Case {
        std::string source;
        const char* logged;  // null: nothing
        std::string cell;    // a cell's text afterwards
        int32_t column;
    };
    // The cases build on each other, as the database and the budget carry over. After the third
    // case the budget is nearly used up. The fourth then replaces the 16384 bytes of cell 1 with
    // one byte, which leaves room for 100 bytes in the last cell.
    const Case cases[] = {
        // One byte too long: refused.
        {"Engine.SetCellData(3, 2, 1, string.rep('x', " + most + " + 1))",
         "a text of 16385 bytes for cell (3, 2, 1) refused", "old", 1},
        {"Engine.Muckt(string.rep('x', " + most + " + 1))", nullptr, "old", 1},
        // Texts of the longest size fill the budget; the last cell's is refused.
        {"for i = 1, " + cells + " do Engine.SetCellData(3, 2, i, string.rep('y', " + most + ")) end",
         nullptr, "old", static_cast<int32_t>(kCells)},
        // A shorter text gives room back, which the next may take.
        {"Engine.SetCellData(3, 2, 1, 'z')\nEngine.SetCellData(3, 2, " + cells + ", string.rep('w', 100))",
         nullptr, std::string(100, 'w'), static_cast<int32_t>(kCells)},
    };
    for (const Case& c : cases) {
        // A refused text raises no script error, so the loop in the third case goes on past the
        // cells it could not fill.
        ASSERT_TRUE(Run(c.source)) << c.source << log.Text();
        if (c.logged != nullptr) {
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        }
        EXPECT_EQ(db.GetCell(3, 2, c.column).GetText(), c.cell) << c.source;
        EXPECT_LE(system.cellTextGrowth(), kScriptCellTextBudget);
    }
    // One log line for the refusals of a state.
    size_t refusals = 0;
    // The overlong text of the first case writes the one line. The refusals that follow in the
    // same state stay silent, so a script can't flood the log.
    for (const std::string& line : log.lines())
        refusals += line.find("refused") != std::string::npos ? 1 : 0;
    EXPECT_EQ(refusals, 1u);
    // The database is a local of this test, so the system must let go of it before it is
    // destroyed.
    system.SetDatabase(nullptr);
}

}  // namespace
}  // namespace bm
