#include "script/trigger_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/car_flags.h"
#include "control/waypoint_choice.h"
#include "script/mission_script.h"
#include "script/trigger_system.h"
#include "tests/script/script_fixture.h"
#include "tests/support/trg_writer.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr uint32_t kCars = kTriggerPlayerCars;

class TriggerEventsTest : public test::ScriptFixture {
protected:
    void Load(const test::TrgWriter& trg) {
        ASSERT_TRUE(LoadTriggerBytes(system, trg.Build(), "t.trg", true));
    }

    // One step of an object from `from` to `to`; the events as "group:event".
    std::string Step(std::array<float, 3> from, std::array<float, 3> to, uint32_t mask = kCars) {
        count = TestTriggers(system.triggers(), from.data(), to.data(), mask, entries.data(), count,
                             static_cast<int32_t>(entries.size()));
        std::string text;
        for (int32_t i = 0; i < count; ++i)
            text += (i > 0 ? " " : "") + std::to_string(entries[static_cast<size_t>(i)].group) + ":" +
                    "EHL"[entries[static_cast<size_t>(i)].event];
        return text;
    }

    std::vector<TriggerEventEntry> entries = std::vector<TriggerEventEntry>(8);
    int32_t count = 0;
};

TEST_F(TriggerEventsTest, EnterHoldLeave) {
    test::TrgWriter trg;
    trg.Box("Box", {0, 0, 0}, {10, 10, 10});
    trg.Box("Thin", {0, 0, 500}, {50, 10, 0.5f});  // 0.1 m deep
    trg.Box("Left", {2000, 0, 0}, {10, 10, 10});
    trg.Box("Left", {2020, 0, 0}, {10, 10, 10});  // the same group beside it
    trg.Box("Flat", {0, 0, -500}, {10, 0, 10});   // no height
    trg.Box("Traffic", {0, 0, 0}, {10, 10, 10}, kTriggerActive | kTriggerTraffic);
    Load(trg);
    // Standing still inside holds.
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}), "0:E");
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}), "0:H");
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}), "0:H");
    // Deactivation leaves at the next test, then the entry is gone.
    (void)system.SetGroupActive(0, false);
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}), "0:L");
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}), "");
    (void)system.SetGroupActive(0, true);
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}), "0:E");
    // Through the thin box in one step: enter, then leave.
    EXPECT_EQ(Step({0, 0, 400}, {0, 0, 600}), "0:L 1:E");
    EXPECT_EQ(Step({0, 0, 600}, {0, 0, 700}), "1:L");
    // From one box of a group to the other: hold.
    EXPECT_EQ(Step({2000, 0, 0}, {2000, 0, 0}), "2:E");
    EXPECT_EQ(Step({2000, 0, 0}, {2025, 0, 0}), "2:H");
    EXPECT_EQ(Step({2025, 0, 0}, {2025, 0, 0}), "2:H");
    // A flat box holds nothing; another category sees only its own.
    EXPECT_EQ(Step({0, 0, -500}, {0, 0, -500}), "2:L");
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}, kTriggerTraffic), "5:E");
}

TEST_F(TriggerEventsTest, CapacityAndTheFoundLimit) {
    test::TrgWriter trg;
    for (int i = 0; i < 9; ++i)
        trg.Box("Box" + std::to_string(i), {0, 0, 0}, {10, 10, 10});
    // 300 boxes along x over several cells, one move through all of them.
    for (int i = 0; i < 300; ++i)
        trg.Box("Row" + std::to_string(i), {-3000.0f + 20.0f * static_cast<float>(i), 0, 5000}, {5, 5, 5});
    Load(trg);
    // A ninth new trigger finds no room.
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}), "0:E 1:E 2:E 3:E 4:E 5:E 6:E 7:E");
    EXPECT_EQ(Step({0, 0, 0}, {0, 0, 0}), "0:H 1:H 2:H 3:H 4:H 5:H 6:H 7:H");
    // The found set ends at 256.
    entries.assign(512, {});
    count = 0;
    (void)Step({-3100, 0, 5000}, {3100, 0, 5000});
    EXPECT_EQ(count, kTriggerFoundMax);
    for (int32_t i = 1; i < count; ++i)
        EXPECT_LT(entries[static_cast<size_t>(i - 1)].group, entries[static_cast<size_t>(i)].group);
}

TEST(MergeTriggerSets, Table) {
    const struct {
        std::vector<TriggerEventEntry> before;
        std::vector<int32_t> found;
        int32_t capacity;
        std::vector<TriggerEventEntry> after;
    } cases[] = {
        {{}, {1, 4}, 4, {{1, kTriggerEnter}, {4, kTriggerEnter}}},
        {{{2, kTriggerHold}, {5, kTriggerEnter}},
         {1, 5, 7},
         4,
         {{1, kTriggerEnter}, {2, kTriggerLeave}, {5, kTriggerHold}, {7, kTriggerEnter}}},
        {{{2, kTriggerLeave}, {5, kTriggerEnter}}, {2}, 4, {{2, kTriggerEnter}, {5, kTriggerLeave}}},
        // Full: a new group before the kept ones finds no room.
        {{{3, kTriggerHold}, {5, kTriggerHold}}, {1, 3, 5}, 2, {{3, kTriggerHold}, {5, kTriggerHold}}},
        {{{3, kTriggerHold}}, {1, 2, 3}, 2, {{1, kTriggerEnter}, {3, kTriggerHold}}},
    };
    for (const auto& c : cases) {
        std::vector<TriggerEventEntry> entries(static_cast<size_t>(c.capacity));
        std::copy(c.before.begin(), c.before.end(), entries.begin());
        const int32_t n = MergeTriggerSets(entries.data(), static_cast<int32_t>(c.before.size()), c.capacity,
                                           c.found.data(), static_cast<int32_t>(c.found.size()));
        ASSERT_EQ(n, static_cast<int32_t>(c.after.size()));
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(entries[static_cast<size_t>(i)].group, c.after[static_cast<size_t>(i)].group) << i;
            EXPECT_EQ(entries[static_cast<size_t>(i)].event, c.after[static_cast<size_t>(i)].event) << i;
        }
    }
}

TEST(SegmentHitsOrientedBox, Table) {
    Trigger box;
    box.Axes[0][0] = 10.0f;
    box.Axes[1][1] = 10.0f;
    box.Axes[2][2] = 1.0f;
    Trigger turned = box;  // 45 degrees about y
    turned.Axes[0][0] = 7.0710678f;
    turned.Axes[0][2] = -7.0710678f;
    turned.Axes[2][0] = 0.70710678f;
    turned.Axes[2][2] = 0.70710678f;
    const struct {
        const Trigger* box;
        std::array<float, 3> from, to;
        bool hit;
    } cases[] = {
        {&box, {0, 0, -5}, {0, 0, 5}, true},     // through
        {&box, {0, 0, -5}, {0, 0, -2}, false},   // short of it
        {&box, {11, 0, -5}, {11, 0, 5}, false},  // beside it
        {&box, {0, 0, 0.5f}, {0, 0, 0.5f}, true}, {&box, {0, 0, 1.5f}, {0, 0, 1.5f}, false},
        {&box, {-20, 0, 0}, {20, 0, 0}, true},  // along the box
        {&turned, {-5, 0, -5}, {5, 0, 5}, true},  {&turned, {8, 0, -2}, {9, 0, -1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentHitsOrientedBox(c.from.data(), c.to.data(), *c.box), c.hit)
            << c.from[0] << "," << c.from[2] << " -> " << c.to[0] << "," << c.to[2];
    // A flat box: nothing, also at its centre.
    Trigger flat = box;
    flat.Axes[1][1] = 0.0f;
    const float centre[3] = {0, 0, 0};
    EXPECT_FALSE(SegmentHitsOrientedBox(centre, centre, flat));
    const float a[3] = {0, 0, -5};
    const float b[3] = {0, 0, 5};
    EXPECT_FALSE(SegmentHitsOrientedBox(a, b, flat));
}

TEST_F(TriggerEventsTest, CallbacksGetTheTriggerTheCarAndTheDirection) {
    test::TrgWriter trg;
    trg.Box("Gate", {0, 0, 0}, {10, 10, 2});
    trg.Box("Plain", {100, 0, 0}, {10, 10, 2});
    trg.script =
        "Cars = {[0] = 'car0', [3] = 'car3'}\n"
        "Calls = ''\n"
        "function Gate.OnEnter(t, car, dot) Calls = Calls .. 'E' .. tostring(t == Gate) .. car .. dot end\n"
        "function Gate.OnLeave(t, car, dot) Calls = Calls .. 'L' .. tostring(car) end\n"
        "function Gate.OnHold() error('hold failed') end\n";
    Load(trg);
    const float forward[3] = {0, 0, 1};
    const float back[3] = {0, 0, -1};
    CallTriggerCallback(system, 0, kTriggerEnter, "Cars", 3, forward);
    CallTriggerCallback(system, 0, kTriggerLeave, nullptr, 0, back);
    CallTriggerCallback(system, 0, kTriggerHold, "Cars", 0, forward);
    EXPECT_EQ(Global("Calls"), "Etruecar31Lnil");
    EXPECT_NE(log.Text().find("hold failed"), std::string::npos);
    // Without an OnHold function: one lookup, then nothing.
    CallTriggerCallback(system, 1, kTriggerHold, "Cars", 0, forward);
    EXPECT_EQ(system.triggers().At(1).Callbacks[kTriggerHold], kRefNone);
    // A function added later is found after the next script run.
    ASSERT_TRUE(Run("function Plain.OnHold() Calls = 'late' end"));
    CallTriggerCallback(system, 1, kTriggerHold, "Cars", 0, forward);
    EXPECT_EQ(Global("Calls"), "Etruecar31Lnil");
    ASSERT_TRUE(system.RunScriptFile(nullptr));
    CallTriggerCallback(system, 1, kTriggerHold, "Cars", 0, forward);
    EXPECT_EQ(Global("Calls"), "late");
    // Out of range, and after the set was cleared: nothing.
    CallTriggerCallback(system, 7, kTriggerEnter, "Cars", 0, forward);
    system.Clear(true, false);
    CallTriggerCallback(system, 0, kTriggerEnter, "Cars", 0, forward);
    EXPECT_EQ(Global("Calls"), "late");
}

// The race's trigger test of a car through the script's triggers: the
// callbacks of each event with the car's entry of "Cars" and the direction
// along the box.
TEST_F(TriggerEventsTest, RaceCarsCrossTheirTriggers) {
    test::TrgWriter trg;
    trg.Box("Gate", {0, 0, 0}, {50, 10, 5}, kTriggerActive | kTriggerPlayerCars);
    trg.Box("Computers", {0, 0, 0}, {50, 10, 5}, kTriggerActive | kTriggerComputerCars);
    trg.script =
        "Cars = {[2] = 'car2'}\n"
        "Calls = ''\n"
        "function Gate.OnEnter(t, car, dot) Calls = Calls .. ' E' .. car .. dot end\n"
        "function Gate.OnHold(t, car, dot) Calls = Calls .. ' H' .. car end\n"
        "function Gate.OnLeave(t, car, dot) Calls = Calls .. ' L' .. car .. dot end\n"
        "function Computers.OnEnter(t, car) Calls = Calls .. ' C' .. car end\n";
    Load(trg);
    LuaCarTriggers triggers(system);
    Car& car = Cars()[2];
    car.Flags = 0;
    car.InsideTriggerCount = 0;
    const auto move = [&](float fromZ, float toZ) {
        car.PrevPos[2] = fromZ;
        car.Pos[2] = toZ;
        TestCarTriggers(car, triggers);
    };
    move(-30.0f, -10.0f);
    EXPECT_EQ(Global("Calls"), "");
    move(-10.0f, 2.0f);
    move(2.0f, 3.0f);
    move(3.0f, 30.0f);  // still through the box
    move(30.0f, 40.0f);
    move(40.0f, 50.0f);
    EXPECT_EQ(Global("Calls"), " Ecar21 Hcar2 Hcar2 Lcar21");
    EXPECT_EQ(car.InsideTriggerCount, 0);
    // Backwards through it, in one step: enter, then leave at the next.
    move(50.0f, -50.0f);
    move(-50.0f, -60.0f);
    EXPECT_EQ(Global("Calls"), " Ecar21 Hcar2 Hcar2 Lcar21 Ecar2-1 Lcar2-1");
    // A computer car sees only the computers' box.
    car.Flags = kCarComputerDriven;
    ASSERT_TRUE(Run("Calls = ''"));
    move(-10.0f, 0.0f);
    EXPECT_EQ(Global("Calls"), " Ccar2");
    car.Flags = 0;
    car.InsideTriggerCount = 0;
}

class RecordingTraffic : public TrafficStopLines {
public:
    int32_t NewStopLine() override { return next++; }
    void SetStopLineActive(int32_t stopLine, bool active) override {
        calls += std::to_string(stopLine) + (active ? "+" : "-");
    }
    int32_t next = 10;
    std::string calls;
};

TEST_F(TriggerEventsTest, StopLinesFollowTheirTriggers) {
    RecordingTraffic traffic;
    system.SetTraffic(&traffic);
    test::TrgWriter trg;
    trg.Box("Signal", {0, 0, 0}, {10, 10, 2});
    trg.Box("Halt", {100, 0, 0}, {10, 10, 2}, 0x30000000u);  // inactive
    trg.script = "Signal.StopLine = true\nHalt.StopLine = true";
    Load(trg);
    SyncObstacleTriggers(system, true);
    EXPECT_EQ(traffic.calls, "10+11-");
    traffic.calls.clear();
    SyncObstacleTriggers(system, false);
    EXPECT_EQ(traffic.calls, "");
    ASSERT_TRUE(Run("Signal:Deactivate()\nHalt:Activate()"));
    SyncObstacleTriggers(system, false);
    EXPECT_EQ(traffic.calls, "10-11+");
    system.SetTraffic(nullptr);
}

}  // namespace
}  // namespace bm
