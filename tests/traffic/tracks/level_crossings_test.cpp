// Level crossings: a street of two lanes crosses the test line at x = 300;
// a train runs on the line. The crossing is found, each lane gets its stop
// line before the rails that keeps the crossing clear past them, and the
// gates close while the train comes and open once it has passed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/traffic/tracks/rail_fixture.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/tracks/level_crossings.h"
#include "traffic/traffic_record.h"

namespace bm {
namespace {

class LevelCrossingTest : public test::RailTest {
protected:
    void AddRoads(test::RoadNetWriter& w) override {
        const int a = w.AddNode(kStreetX, 0, -1000);
        const int b = w.AddNode(kStreetX, 0, 1000);
        const int seg = w.AddRoad(a, b);
        for (int r = 0; r < 2; ++r) {
            test::RoadNetLane& lane = w.segments[static_cast<size_t>(seg)].lanes[static_cast<size_t>(r)];
            lane.offset = r == 0 ? -30.0f : 30.0f;
            lane.present = 1;
            lane.direction = r == 0 ? 1 : 0;
            lane.SetTraffic(seg, r, 13.9f);
        }
        // A bridge over the line: no crossing.
        const int c = w.AddNode(800, 60, -1000);
        const int d = w.AddNode(800, 60, 1000);
        const int bridge = w.AddRoad(c, d);
        test::RoadNetLane& lane = w.segments[static_cast<size_t>(bridge)].lanes[0];
        lane.present = 1;
        lane.SetTraffic(bridge, 0, 13.9f);
        street_ = seg;
    }
    void SetUp() override {
        RailTest::SetUp();
        WriteFiles(test::TrainCarFiles("Wagon"));
        WriteLine("Line.spl", 0, 10);
        traffic_.Cars = std::make_unique<TrafficCar[]>(1);
        traffic_.TrafficCapacity = traffic_.ActiveTrafficCount = 1;
        manager_ = std::make_unique<TrafficManager>(traffic_);
    }
    void TearDown() override {
        manager_.reset();
        RailTest::TearDown();
    }
    // The graph with the crossings' stop lines on it, as the race makes it.
    void Build() {
        manager_->Reset(net_, 1);
        AddLevelCrossings(crossings_, trains_, net_, *manager_);
        manager_->PrepareGraph();
    }
    // The obstacle nodes on the graph and whether they stop the traffic.
    int ActiveStops() const {
        int n = 0;
        for (const TrafficGraphNode* node : manager_->Registry().nodes)
            n += node->IsObstacle() && node->obstacleActive != 0 ? 1 : 0;
        return n;
    }

    static constexpr float kStreetX = 300.0f;
    int street_ = -1;
    TrafficRecord traffic_;
    std::unique_ptr<TrafficManager> manager_;
    LevelCrossings crossings_;
};

TEST_F(LevelCrossingTest, EachLaneStopsBeforeTheRails) {
    WriteTrainList({{"Line.spl", "Wagon Wagon", "0", "60"}});
    Load();
    ASSERT_EQ(trains_.count, 2);
    Build();
    ASSERT_EQ(crossings_.crossings.size(), 1u) << "the bridge 6 m above the line is none";
    const LevelCrossing& c = crossings_.crossings[0];
    EXPECT_EQ(c.segment, street_);
    EXPECT_NEAR(c.point.x, kStreetX, 1e-3f);
    EXPECT_NEAR(c.point.z, 0.0f, 1e-3f);
    EXPECT_EQ(c.stopLines, 2);
    // The street's lanes end at the stop lines, 80 before the line in their
    // own direction: at 0.46 (towards +z) and 0.54 (towards -z).
    const TrafficRegistry& r = manager_->Registry();
    int found = 0;
    for (const TrafficLane* lane : r.lanes) {
        if (lane->endNode == nullptr || !lane->endNode->IsObstacle()) continue;
        ++found;
        EXPECT_NEAR(lane->tEnd, lane->reversed != 0 ? 0.54f : 0.46f, 1e-5f);
        EXPECT_NE(lane->isBranch, 0) << "a vehicle asks the stop line to pass";
        EXPECT_NEAR(lane->endNode->keepClear, 160.0f, 0.01f) << "kept clear to as far past the rails";
    }
    EXPECT_EQ(found, 2);
}

TEST_F(LevelCrossingTest, TheGatesCloseWhileTheTrainComesAndPasses) {
    // A wagon (180 long) from the line's start at 60 km/h.
    WriteTrainList({{"Line.spl", "Wagon", "0", "60"}});
    Load();
    Build();
    ASSERT_EQ(crossings_.crossings.size(), 1u);
    EXPECT_EQ(ActiveStops(), 0) << "a train standing 150 away keeps them open";
    const Train& last = trains_.cars[0];
    bool closedOnce = false, openedBehind = false;
    for (int frame = 0; frame < 150; ++frame) {
        UpdateTrains(trains_, 0.04f, nullptr);
        UpdateLevelCrossings(crossings_, trains_, *manager_);
        const bool closed = crossings_.crossings[0].closed;
        EXPECT_EQ(ActiveStops(), closed ? 2 : 0);
        // The rear of the train and its front.
        const float rear = trains_.cars[0].body.position.x * 10.0f - 90.0f;
        const float front = last.body.position.x * 10.0f + 90.0f;
        if (front > kStreetX - kCrossingClear && rear < kStreetX + kCrossingClear) {
            EXPECT_TRUE(closed) << "frame " << frame << ": the train is on the crossing";
        }
        if (front < kStreetX && last.body.velocity.x > 1.0f) {
            EXPECT_TRUE(closed) << "frame " << frame << ": the train comes";
        }
        closedOnce = closedOnce || closed;
        if (!closed && closedOnce && rear > kStreetX) {
            openedBehind = true;
            EXPECT_GT(rear, kStreetX + kCrossingClear - 1.0f) << "open only once it has cleared";
            break;
        }
    }
    EXPECT_TRUE(closedOnce);
    EXPECT_TRUE(openedBehind);
    // Turned at the line's end, it comes back: closed again.
    for (int frame = 0; frame < 200 && !crossings_.crossings[0].closed; ++frame) {
        UpdateTrains(trains_, 0.04f, nullptr);
        UpdateLevelCrossings(crossings_, trains_, *manager_);
    }
    EXPECT_TRUE(crossings_.crossings[0].closed);
    EXPECT_LT(trains_.cars[0].speed, 0.0f) << "on its way back";
}

TEST_F(LevelCrossingTest, NoTrainNoCrossing) {
    Load();
    Build();
    EXPECT_TRUE(crossings_.crossings.empty());
    EXPECT_EQ(ActiveStops(), 0);
}

}  // namespace
}  // namespace bm
