// Script timers and the on-cancel function.

#include <gtest/gtest.h>

#include <string>

#include "tests/script/script_fixture.h"

namespace bm {
namespace {

using TimersTest = test::ScriptFixture;

TEST_F(TimersTest, TimerCallsPerStep) {
    struct Case {
        const char* create;  // a chunk that creates the timer; its function counts in n
        float step;          // one step of this frame time
        int calls;           // calls in that step
        size_t timersLeft;
    };
    const Case cases[] = {
        {"Engine.CreateTimer(function() n = n + 1 return true end, 0)", 0.04f, 1, 0},
        {"Engine.CreateTimer(function() n = n + 1 return true end, 1)", 2.5f, 2, 1},
        {"Engine.CreateTimer(function() n = n + 1 return true end, 1)", 0.5f, 0, 1},
        {"Engine.CreateTimer(function() n = n + 1 end, 1)", 3.0f, 1, 0},
        {"Engine.CreateTimer(function() n = n + 1 return false end, 0.1)", 1.0f, 1, 0},
        {"Engine.CreateTimer(function() n = n + 1 error('t') end, 0.1)", 1.0f, 1, 0},
        // An interval below the resolution of the elapsed time, and a tiny
        // one: at most kTimerCallsPerTimer calls, then the rest is dropped.
        {"Engine.CreateTimer(function() n = n + 1 return true end, 1e-30)", 1000.0f, kTimerCallsPerTimer, 1},
        {"Engine.CreateTimer(function() n = n + 1 return true end, 1e-6)", 1.0f, kTimerCallsPerTimer, 1},
        {"Engine.KillTimer(Engine.CreateTimer(function() n = n + 1 return true end, 0))", 1.0f, 0, 0},
        {"Engine.KillTimer(12345)", 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(system.RunScriptFile(nullptr));  // no timers
        ASSERT_TRUE(Run(std::string("n = 0\n") + c.create)) << c.create << "\n" << log.Text();
        system.UpdateScriptTimers(c.step);
        EXPECT_EQ(Global("n"), std::to_string(c.calls)) << c.create;
        EXPECT_EQ(system.TimerCount(), c.timersLeft) << c.create;
    }
}

TEST_F(TimersTest, TheSecondCallOfATimerStepKeepsTheRestOfItsTime) {
    ASSERT_TRUE(Run("Engine.CreateTimer(function() return true end, 1)"));
    system.UpdateScriptTimers(2.5f);
    ASSERT_EQ(system.TimerCount(), 1u);
    EXPECT_FLOAT_EQ(system.Timer(0).elapsed, 0.5f);
    // The tiny interval's rest was dropped.
    ASSERT_TRUE(Run("Engine.CreateTimer(function() return true end, 1e-30)"));
    system.UpdateScriptTimers(5.0f);
    EXPECT_EQ(system.Timer(1).elapsed, 0.0f);
}

TEST_F(TimersTest, TimersThatMakeTimersAreBoundedPerPass) {
    ASSERT_TRUE(
        Run("n = 0\nfunction Grow() n = n + 1 Engine.CreateTimer(Grow, 0) return true end\n"
            "Engine.CreateTimer(Grow, 0)"));
    system.UpdateScriptTimers(0.04f);
    EXPECT_EQ(Global("n"), std::to_string(kTimerCallsPerPass));
    // The state goes on, and the next pass runs the timers left.
    ASSERT_TRUE(Run("n = 0"));
    system.UpdateScriptTimers(0.04f);
    EXPECT_EQ(Global("n"), std::to_string(kTimerCallsPerPass));
}

TEST_F(TimersTest, ExtraArgumentsArriveInOrder) {
    ASSERT_TRUE(
        Run("Engine.CreateTimer(function(a, b, c) got = a .. b .. tostring(c) end, 0, 'x', 2, nil)\n"
            "id0 = Engine.CreateTimer(function() end, 5)"));
    EXPECT_EQ(Global("id0"), "1");
    system.UpdateScriptTimers(0.0f);
    EXPECT_EQ(Global("got"), "x2nil");
}

TEST_F(TimersTest, CreateTimerChecksItsArguments) {
    EXPECT_FALSE(Run("Engine.CreateTimer(5, 1)"));
    EXPECT_NE(log.lines().back().find(
                  "Missions\\t.lua:1: bad argument #1 to 'CreateTimer' (function expected, got number)"),
              std::string::npos)
        << log.lines().back();
    EXPECT_FALSE(Run("Engine.CreateTimer(print, 'x')"));
    EXPECT_EQ(system.TimerCount(), 0u);
}

TEST_F(TimersTest, OnCancel) {
    ASSERT_TRUE(Run("log = ''\nfunction A(x) log = log .. 'A' .. x end\nfunction B() log = log .. 'B' end"));
    // A second SetOnCancel runs the first function.
    ASSERT_TRUE(Run("Engine.SetOnCancel(A, 0, 1)\nEngine.SetOnCancel(B, 0)"));
    EXPECT_EQ(Global("log"), "A1");
    EXPECT_TRUE(system.OnCancelPending());
    // ClearOnCancel runs it now; then nothing is pending.
    ASSERT_TRUE(Run("Engine.ClearOnCancel()"));
    EXPECT_EQ(Global("log"), "A1B");
    EXPECT_FALSE(system.FireOnCancel());
    // The skip key fires it.
    ASSERT_TRUE(Run("Engine.SetOnCancel(A, 0, 2)"));
    EXPECT_TRUE(system.FireOnCancel());
    EXPECT_EQ(Global("log"), "A1BA2");
    // A time-out fires it once reached.
    ASSERT_TRUE(Run("Engine.SetOnCancel(B, 2)"));
    system.UpdateOnCancelTimeout(1.5f);
    EXPECT_EQ(Global("log"), "A1BA2");
    system.UpdateOnCancelTimeout(0.5f);
    EXPECT_EQ(Global("log"), "A1BA2B");
    EXPECT_FALSE(system.OnCancelPending());
    // A failing function is logged and no longer pending.
    ASSERT_TRUE(Run("Engine.SetOnCancel(function() error('c') end, 0)"));
    EXPECT_TRUE(system.FireOnCancel());
    EXPECT_NE(log.lines().back().find("Missions\\t.lua:1: c"), std::string::npos);
    EXPECT_FALSE(system.OnCancelPending());
}

TEST_F(TimersTest, ClosingTheStateEndsTimersAndTheOnCancel) {
    ASSERT_TRUE(Run("Engine.CreateTimer(function() return true end, 1)\nEngine.SetOnCancel(print, 0)"));
    system.Clear(true, true);
    EXPECT_EQ(system.TimerCount(), 1u);
    system.Clear(true, false);
    EXPECT_EQ(system.TimerCount(), 0u);
    EXPECT_TRUE(system.OnCancelPending());
    system.Clear(false, false);
    EXPECT_FALSE(system.OnCancelPending());
    EXPECT_EQ(system.state(), nullptr);
    system.UpdateScriptTimers(1.0f);
    system.CollectStep();
}

}  // namespace
}  // namespace bm
