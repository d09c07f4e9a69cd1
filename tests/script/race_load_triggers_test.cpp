// The race load with the mission script state behind it: the loader thread
// publishes the race objects, runs the loading callbacks and loads the
// variant's trigger file (its chunk, its fields, the stop lines on the
// lanes) while the main thread only polls the loader's flags; afterwards the
// main thread's car tests reach the triggers the loader made. Meant for
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "control/waypoint_choice.h"
#include "script/mission_script.h"
#include "script/trigger_system.h"
#include "tests/control/race_load_fixture.h"
#include "tests/support/stop_line_records.h"
#include "tools/datapack/career_pack.h"
#include "tools/datapack/demo_layout.h"

namespace bm::test {
namespace {

class MissionRaceLoadTest : public RaceLoadTest {
protected:
    void SetUp() override {
        RaceLoadTest::SetUp();
        system.SetDatabase(&database);
        system.SetTraffic(&stopLines);
        ASSERT_TRUE(system.Prepare(0, 0));
        const std::string_view chunk =
            "Loaded = 0\n"
            "Gates = 0\n"
            "function OnLoadingDone() Loaded = Loaded + 1 end\n"
            "function PassGate(car, dot) Gates = Gates + 1 end\n";
        ASSERT_TRUE(system.RunChunkImage(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()),
            "Missions\\t.lua"));
        session.Script = &lua;
    }

    double Number(const char* name) {
        lua_getglobal(system.state(), name);
        const double value = static_cast<double>(lua_tonumber(system.state(), -1));
        lua_pop(system.state(), 1);
        return value;
    }

    TrafficStopLineRecords stopLines;
    TriggerSystem system;
    LuaMissionScript lua{system};
};

TEST_F(MissionRaceLoadTest, TheLoaderThreadLoadsTheTriggersTheCarsTestThemAfterwards) {
    StartRaceLoading(session, false);
    while (LoaderBusy.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    FinishRaceLoading();
    ASSERT_EQ(RaceReady.load(std::memory_order_acquire), 1);
    EXPECT_EQ(Number("Loaded"), 1.0);
    // The pack's trigger file: the gate of two boxes, the signal's stop line
    // crossed by the loop's lane in the box's direction, once per segment
    // that reaches it.
    const int32_t gate = system.triggers().FindGroup("Gate");
    ASSERT_GE(gate, 0);
    ASSERT_EQ(stopLines.Lines().size(), 1u);
    ASSERT_EQ(stopLines.Lines()[0].Crossings.size(), 1u);
    EXPECT_EQ(stopLines.Lines()[0].Crossings[0].Lane, 0);
    EXPECT_EQ(stopLines.Lines()[0].Active, 1) << "passed on after the load";

    // The player's car through the gate on the main thread.
    LuaCarTriggers triggers(system);
    Car& car = Cars()[0];
    const datapack::TrackPoint& first = datapack::DemoLayout::Get().Track()[0];
    const float x = first.position[0] - datapack::kFreeDriveStartBack;
    const float z = first.position[2] + datapack::kDemoGateNorth;
    const float y = datapack::DemoLayout::Get().GroundHeight(x, z) + 5.0f;
    car.Flags &= ~kCarComputerDriven;
    car.InsideTriggerCount = 0;
    car.PrevPos[0] = car.Pos[0] = x;
    car.PrevPos[1] = car.Pos[1] = y;
    car.PrevPos[2] = z - 20.0f;
    car.Pos[2] = z + 20.0f;
    TestCarTriggers(car, triggers);
    EXPECT_EQ(Number("Gates"), 1.0);
}

}  // namespace
}  // namespace bm::test
