// The road layer's part of a car: the route plan, the link costs, the
// arguments of the computer driver's module and the placement's re-link.

#include <gtest/gtest.h>

#include <memory>

#include "roads/car_roads.h"
#include "roads/road_state.h"
#include "tests/roads/road_fixtures.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::RoadNetWriter;
using test::TempDir;

// Two roads: a slow one from (0, 0, 0) north to (0, 0, 1000) and a fast one
// on to (0, 0, 2000) (links 0, 1 and 2, 3).
class CarRoadsTest : public ::testing::Test {
protected:
    // The ASSERT_TRUE on the load returns only from this helper. A failed load marks the test as
    // failed, but the calling test body still goes on.
    void LoadNet() {
        RoadNetWriter w;
        const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 1000), c = w.AddNode(0, 0, 2000);
        w.AddRoad(a, b);
        w.AddRoad(b, c);
        for (int link : {0, 1})
            w.links[static_cast<size_t>(link)].speedValue = 50.0f;
        for (int link : {2, 3})
            w.links[static_cast<size_t>(link)].speedValue = 120.0f;
        w.GroupLinks();
        ASSERT_TRUE(test::LoadNet(roads->net, dir, w));
    }

    TempDir dir;
    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    Car car;
};

TEST(RoutePlan, AllocateResetAndFree) {
    RoutePlan plan;
    EXPECT_FALSE(plan.Allocated());
    EXPECT_EQ(plan.lookahead, 2000.0f);
    EXPECT_EQ(plan.margin, 10.0f);
    EXPECT_EQ(plan.carriedJunction, -1);
    RoadNet net;
    // Allocate sizes the buffers even for an empty network. The 288 entries of finalPath are three
    // times the level capacity of 96.
    plan.Allocate(net);
    ASSERT_TRUE(plan.Allocated());
    EXPECT_EQ(plan.levelCapacity, 96);
    for (const auto& level : plan.levels)
        EXPECT_EQ(level.size(), 96u);
    EXPECT_EQ(plan.finalPath.size(), 288u);
    EXPECT_EQ(plan.pieces.size(), 128u);

    // Fields are moved off their defaults so that Reset has something to undo. Reset runs before
    // Clear because the stop value of 1 must still be there to show that Reset leaves buffer
    // contents alone.
    plan.lookahead = 10.0f;
    plan.margin = 3.0f;
    plan.carriedJunction = 4;
    plan.finalCount = 9;
    plan.levelEnds[1] = 5;
    plan.finalPath[3].stop = 1;
    plan.Reset();
    EXPECT_EQ(plan.lookahead, 2000.0f);
    EXPECT_EQ(plan.margin, 10.0f);
    EXPECT_EQ(plan.carriedJunction, -1);
    EXPECT_EQ(plan.finalCount, 0);
    EXPECT_EQ(plan.levelEnds[1], -1);
    EXPECT_EQ(plan.finalPath[3].stop, 1) << "a reset keeps the buffers";
    plan.Clear();
    EXPECT_EQ(plan.finalPath[3].stop, 0) << "the placement empties them";
    plan.Free();
    EXPECT_FALSE(plan.Allocated());
    EXPECT_TRUE(plan.finalPath.empty());
    EXPECT_TRUE(plan.levels[0].empty());
}

TEST_F(CarRoadsTest, ARoutePlanOnlyWithARoadNetwork) {
    car.Slot = 3;
    roads->cars[3].nodePathCount = 2;
    roads->cars[3].linkPathCount = 1;
    // Without a loaded network the call still zeroes the car's node and link path counts, but
    // allocates no plan.
    CreateRoutePlan(*roads, car);
    EXPECT_FALSE(roads->cars[3].routePlan.Allocated());
    EXPECT_EQ(roads->cars[3].nodePathCount, 0);
    EXPECT_EQ(roads->cars[3].linkPathCount, 0);
    LoadNet();
    CreateRoutePlan(*roads, car);
    EXPECT_TRUE(roads->cars[3].routePlan.Allocated());
    // The plan holds a pointer to the network inside the RoadState, not a copy, so that state has
    // to outlive the plan.
    EXPECT_EQ(roads->cars[3].routePlan.net, &roads->net);
    FreeCarRoads(*roads, car);
    EXPECT_FALSE(roads->cars[3].routePlan.Allocated());
    car.Slot = 16;  // outside the car array: nothing happens
    // These three calls have no expectations of their own. They pass by returning without touching
    // an entry for slot 16.
    CreateRoutePlan(*roads, car);
    AllocRoadCosts(*roads, car, RoadCosts{});
    ClearKiArgs(*roads, car);
}

// A negative cost marks a closed link. At top speed 60, link 0 with speed value 50 stays open and
// link 2 with 120 is closed; at 200, link 2 opens as well.
TEST_F(CarRoadsTest, RoadCostsKeepTheirTableAndTakeTheCarsTopSpeed) {
    LoadNet();
    car.Slot = 2;
    car.CarData.MaxSpeed = 60.0f;
    CarRoads& r = roads->cars[2];
    AllocRoadCosts(*roads, car, RoadCosts{});
    // One cost per link: two roads with two links each give 4.
    ASSERT_EQ(r.linkCosts.size(), 4u);
    EXPECT_EQ(r.roadCosts.MaxSpeed, 60.0f) << "a profile without a top speed takes the car's";
    EXPECT_GE(r.linkCosts[0], 0.0f);
    EXPECT_LT(r.linkCosts[2], 0.0f) << "the fast road is closed to the car";
    const float* table = r.linkCosts.data();
    RoadCosts fast;
    fast.MaxSpeed = 200.0f;
    AllocRoadCosts(*roads, car, fast);
    EXPECT_EQ(r.linkCosts.data(), table) << "the table is refilled, not made anew";
    EXPECT_EQ(r.roadCosts.MaxSpeed, 200.0f);
    EXPECT_GE(r.linkCosts[2], 0.0f);
}

TEST_F(CarRoadsTest, ClearingTheModuleArgumentsKeepsTheirPairs) {
    car.Slot = 5;
    CarRoads& r = roads->cars[5];
    r.kiArgCount = 16;
    for (int i = 0; i < kKiArgCount; ++i) {
        // The values run from 100 upwards, so none is zero beforehand and an entry that
        // ClearKiArgs skipped would show. The pairs get fixed numbers that must survive the call.
        r.kiArgValues[static_cast<size_t>(i)] = 100u + static_cast<uint32_t>(i);
        r.kiArgPairs[static_cast<size_t>(i)] = {1.0f, 2.0f};
    }
    ClearKiArgs(*roads, car);
    EXPECT_EQ(r.kiArgCount, 0);
    for (int i = 0; i < kKiArgCount; ++i) {
        EXPECT_EQ(r.kiArgValues[static_cast<size_t>(i)], 0u);
        EXPECT_EQ(r.kiArgPairs[static_cast<size_t>(i)][1], 2.0f);
    }
}

}  // namespace
}  // namespace bm
