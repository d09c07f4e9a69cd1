#include "script/stop_line_crossings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "roads/hermite.h"
#include "roads/road_net.h"
#include "script/trigger_set.h"
#include "tests/script/script_fixture.h"
#include "tests/support/road_writers.h"
#include "tests/support/stop_line_records.h"
#include "tests/support/trg_writer.h"

namespace bm {
namespace {

using test::StopLineCrossing;
using test::TrafficStopLineRecords;

class StopLineCrossingsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        system.SetTraffic(&traffic);
    }

    // Roads of 1000 units northwards: segment 0 at x = 0 with a lane each
    // way 20 units beside the curve (lane 0 northwards on the west side,
    // lane 1 southwards on the east side, lane 2 absent); segments 1 and 2
    // at x = 2000 and x = 4000 with one northward lane on the curve.
    void LoadRoads() {
        test::RoadNetWriter w;
        for (const float x : {0.0f, 2000.0f, 4000.0f}) {
            const int a = w.AddNode(x, 0, 0);
            const int b = w.AddNode(x, 0, 1000);
            w.AddRoad(a, b);
        }
        w.segments[0].lanes[0] = {-20.0f, 1, 0, 0, 0, 0};
        w.segments[0].lanes[1] = {20.0f, 1, 1, 0, 0, 0};
        w.segments[1].lanes[0] = {0.0f, 1, 0, 0, 0, 0};
        w.segments[2].lanes[0] = {0.0f, 1, 0, 0, 0, 0};
        w.GroupLinks();
        bytes = w.Build();
        MemorySource source(bytes);
        ASSERT_TRUE(net.Load(source));
    }

    std::string Crossings() {
        std::string text;
        for (size_t id = 0; id < traffic.Lines().size(); ++id)
            for (const StopLineCrossing& c : traffic.Lines()[id].Crossings) {
                char line[64];
                std::snprintf(line, sizeof line, "%zu:%d/%d@%.3f ", id, c.Segment, c.Lane,
                              static_cast<double>(c.T));
                text += line;
            }
        return text;
    }

    TrafficStopLineRecords traffic;
    std::vector<uint8_t> bytes;
    RoadNet net;
};

// Each lane takes the first stop line it enters through the entry face, in
// its own direction, within the box's width and height.
TEST_F(StopLineCrossingsTest, LanesCrossTheirStopLines) {
    LoadRoads();
    test::TrgWriter trg;
    trg.Box("North", {-20, 0, 500}, {30, 10, 2});  // lane 0 enters at z 498
    trg.Box("South", {20, 0, 300}, {10, 10, 2});   // faces south: lane 1 at z 302
    trg.records.back().axes[2] = {0, 0, -2};
    trg.Box("Wrong", {20, 0, 600}, {10, 10, 2});    // faces north: lane 1 leaves through it
    trg.Box("High", {-20, 100, 100}, {30, 10, 2});  // above the road
    trg.Box("Flat", {-20, 0, 50}, {30, 10, 0});     // no depth
    trg.Box("Pair", {2000, 0, 700}, {10, 10, 2});   // one stop line of two boxes:
    trg.Box("Pair", {2000, 0, 200}, {10, 10, 2});   // the nearer one counts
    trg.Box("Start", {4000, 0, 2}, {10, 10, 2});    // at the lane's very start
    trg.Box("Plain", {-20, 0, 400}, {30, 10, 2});   // no stop line
    trg.script =
        "for _, name in ipairs({'North', 'South', 'Wrong', 'High', 'Flat', 'Pair', 'Start'}) do\n"
        "  _G[name].StopLine = true\n"
        "end\n";
    ASSERT_TRUE(LoadTriggerBytes(system, trg.Build(), "t.trg", true)) << log.Text();
    ASSERT_EQ(traffic.Lines().size(), 7u);  // one id per stop line, the pair's shared
    RegisterStopLineCrossings(system.triggers(), net, traffic);
    const auto id = [&](const char* name) {
        return system.triggers().At(static_cast<size_t>(system.triggers().FindGroup(name))).TrafficId;
    };
    EXPECT_EQ(Crossings(), std::to_string(id("North")) + ":0/0@0.498 " + std::to_string(id("South")) +
                               ":0/1@0.302 " + std::to_string(id("Pair")) + ":1/0@0.198 " +
                               std::to_string(id("Start")) + ":2/0@0.010 ");
    // Nothing without stop lines.
    TrafficStopLineRecords none;
    TriggerSet empty;
    RegisterStopLineCrossings(empty, net, none);
    EXPECT_TRUE(none.Lines().empty());
}

TEST(StopLineCrossings, SegmentBoundsHoldTheCurvesBulge) {
    RoadSegment segment{};
    segment.curve = {{0, 0, 0}, {0, 0, 1000}, {3000, 0, 0}, {-3000, 0, 0}};
    float bounds[4];
    SegmentBounds(segment, 5.0f, bounds);
    float maxX = 0.0f;
    float minX = 0.0f;
    for (int i = 0; i <= 1000; ++i) {
        float p[3];
        HermitePoint(segment.curve, static_cast<float>(i) / 1000.0f, p);
        maxX = std::max(maxX, p[0]);
        minX = std::min(minX, p[0]);
    }
    EXPECT_GT(maxX, 500.0f);
    EXPECT_NEAR(bounds[2], maxX + 5.0f, 0.5f);
    EXPECT_NEAR(bounds[0], minX - 5.0f, 0.5f);
    EXPECT_FLOAT_EQ(bounds[1], -5.0f);
    EXPECT_FLOAT_EQ(bounds[3], 1005.0f);
}

TEST(TrafficStopLineRecords, KeepWhatTheyAreGiven) {
    TrafficStopLineRecords records;
    EXPECT_EQ(records.NewStopLine(), 0);
    EXPECT_EQ(records.NewStopLine(), 1);
    records.AddStopLineCrossing(1, 4, 2, 0.5f);
    records.AddStopLineCrossing(7, 4, 2, 0.5f);  // no such stop line
    records.SetStopLineActive(1, true);
    records.SetStopLineActive(-1, true);
    ASSERT_EQ(records.Lines()[1].Crossings.size(), 1u);
    EXPECT_EQ(records.Lines()[1].Crossings[0].Segment, 4);
    EXPECT_EQ(records.Lines()[1].Active, 1);
    EXPECT_EQ(records.Lines()[0].StateChanges, 0);
    records.Clear();
    EXPECT_TRUE(records.Lines().empty());
}

}  // namespace
}  // namespace bm
