// The road-cost presets, the waypoint progress and the cars' road-network
// positions.

#include "drivers/car_ki.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drivers/route_planner.h"
#include "roads/car_roads.h"
#include "tests/drivers/ai_fixtures.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::RoadNetWriter;
using test::TempDir;

// Holds one car and a road state in which the car's data is found by slot: Mine() reads index 4
// directly, so it matches the car only while Slot stays 4.
class CarKiTest : public ::testing::Test {
protected:
    void SetUp() override {
        car.Slot = 4;
        car.CarData.MaxSpeed = 60.0f;
    }
    CarRoads& Mine() { return roads->cars[4]; }

    TempDir dir;
    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    Car car;
};

TEST_F(CarKiTest, ThePresetsCloseOneWayStreetsAndBypassRoadsAsTheirTablesSay) {
    struct Case {
        int16_t oneWay, roadType;
        bool cruiseOpen, kiOpen;
    };
    // Cruising closes links with a one-way value of 1 to 3 and road types 5 and 6; the goal preset
    // closes type 6 alone. Types -1 and 4 stay open in both.
    const Case cases[] = {
        {0, 0, true, true},  {1, 0, false, true},  {2, 0, false, true}, {3, 0, false, true},
        {0, 5, false, true}, {0, 6, false, false}, {0, -1, true, true}, {0, 4, true, true},
    };
    RoadNetWriter w;
    int previous = w.AddNode(0, 0, 0);
    // Builds a chain of eight segments, each 100 units long and with a single forward link, so
    // that link i carries the values of case i. A link each way would break that match, on which
    // the checks by index rely.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int next = w.AddNode(0, 0, 100.0f * static_cast<float>(i + 1));
        const int segment = w.AddSegment(previous, next);
        const int link = w.AddLink(segment, false);
        w.links[static_cast<size_t>(link)].oneWay = cases[i].oneWay;
        w.links[static_cast<size_t>(link)].roadType = cases[i].roadType;
        previous = next;
    }
    w.GroupLinks();
    ASSERT_TRUE(test::LoadNet(roads->net, dir, w));
    SetCruiseRoadCosts(*roads, car);
    // Stops the test here if the sizes differ, since the loops below index linkCosts by case.
    ASSERT_EQ(Mine().linkCosts.size(), std::size(cases));
    EXPECT_EQ(Mine().roadCosts.flags, RoadCosts::FlagCruise);
    EXPECT_EQ(Mine().roadCosts.MaxSpeed, 60.0f) << "no limit of its own: the car's top speed";
    // A negative cost marks a closed link, so only the sign is compared and not the amount.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Mine().linkCosts[i] >= 0.0f, cases[i].cruiseOpen) << "cruising, link " << i;
    SetKiRoadCosts(*roads, car);
    EXPECT_EQ(Mine().roadCosts.flags, RoadCosts::FlagKi);
    EXPECT_EQ(Mine().roadCosts.OneWay_MustNot, 100.0f);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Mine().linkCosts[i] >= 0.0f, cases[i].kiOpen) << "goal, link " << i;
}

TEST_F(CarKiTest, WaypointProgressClampsTheCounterAndSaysWhenTheRouteIsDone) {
    roads->waypoints.routes.resize(2);
    // Route 1 covers points 10 to 14. The target is the first point plus the waypoint: waypoint 1
    // gives 11, and waypoint 7 is clamped to 4 and gives 14, with false as the result.
    roads->waypoints.routes[1].firstPoint = 10;
    roads->waypoints.routes[1].pointCount = 5;
    struct Case {
        int32_t route, waypoint;
        uint8_t cruiseAfter;
        float stopTime;
        bool result;
        int32_t waypointAfter, target;
        uint8_t done;
    };
    const Case cases[] = {
        {1, 7, 0, 0.0f, false, 4, 14, 1},  // beyond the end: the last waypoint
        {1, 4, 1, 0.0f, true, 4, 14, 0},   // cruising on after the route
        {1, 1, 0, 0.0f, true, 1, 11, 0},  {1, 1, 0, 2.0f, true, 1, 11, 1},  // a stop at every waypoint
        {1, 4, 0, 0.0f, true, 4, 14, 1},
    };
    // The path counts start at 3 and 4 so that the zeros afterwards show the paths were emptied,
    // also in the case that returns false. The done flag is set at the last waypoint unless the
    // car cruises on, and at any waypoint with a stop time.
    for (const Case& c : cases) {
        CarKi& ki = Mine().ki;
        ki.KiRoute = c.route;
        ki.KiWaypoint = c.waypoint;
        ki.KiCruiseAfterRoute = c.cruiseAfter;
        ki.KiWaypointStopTime = c.stopTime;
        Mine().linkPathCount = 3;
        Mine().nodePathCount = 4;
        EXPECT_EQ(UpdateWaypointProgress(*roads, car), c.result) << c.waypoint;
        EXPECT_EQ(ki.KiWaypoint, c.waypointAfter);
        EXPECT_EQ(ki.KiTargetIndex, c.target);
        EXPECT_EQ(ki.KiRouteDone, c.done) << c.waypoint << " " << c.stopTime;
        EXPECT_EQ(Mine().linkPathCount, 0);
        EXPECT_EQ(Mine().nodePathCount, 0);
    }
    // Route 2 lies just past the two loaded ones, and route 0 has no points. The values 3 and 99
    // are there to show that a rejected route returns before anything is written.
    for (int32_t route : {-1, 2, 0}) {  // none, not loaded, empty
        CarKi& ki = Mine().ki;
        ki.KiRoute = route;
        ki.KiWaypoint = 3;
        ki.KiTargetIndex = 99;
        Mine().linkPathCount = 3;
        EXPECT_FALSE(UpdateWaypointProgress(*roads, car));
        EXPECT_EQ(ki.KiWaypoint, 3);
        EXPECT_EQ(ki.KiTargetIndex, 99);
        EXPECT_EQ(Mine().linkPathCount, 3) << "nothing changes";
    }
}

// Puts the car on one road running from z = 0 to z = 2000, so the expected road parameter is
// simply z / 2000.
class RoadNetPositionTest : public CarKiTest {
protected:
    void SetUp() override {
        // The base set-up goes first because it assigns the slot, and the plan created below has
        // to belong to the car data that Mine() reads.
        CarKiTest::SetUp();
        ASSERT_TRUE(test::LoadNet(roads->net, dir, test::StraightRoad(2000.0f)));
        CreateRoutePlan(*roads, car);
        ASSERT_TRUE(Mine().routePlan.Allocated());
    }
    void PlaceCar(float x, float z) {
        car.Pos[0] = x;
        car.Pos[1] = 0.0f;
        car.Pos[2] = z;
    }
};

TEST_F(RoadNetPositionTest, AnInvisibleCarKeepsItsRoadPosition) {
    PlaceCar(0, 500);
    UpdateRoadNetPosition(*roads, car, 0.02f);
    ASSERT_EQ(Mine().roadPosition.segment, 0);
    EXPECT_NEAR(Mine().roadPosition.t, 0.25f, 1e-3f);
    Mine().ki.KiVisible = 0;
    // Tracking would give 0.45 and 0.75 at these places; a steady 0.25 shows that the old position
    // is kept.
    for (float z : {900.0f, 1500.0f}) {
        PlaceCar(0, z);
        UpdateRoadNetPosition(*roads, car, 0.02f);
        EXPECT_NEAR(Mine().roadPosition.t, 0.25f, 1e-3f);
    }
    // An invisible car without a road position gets one.
    Mine().roadPosition.segment = -1;
    // The car still stands at z = 1500 from the loop, hence 0.75.
    UpdateRoadNetPosition(*roads, car, 0.02f);
    EXPECT_EQ(Mine().roadPosition.segment, 0);
    EXPECT_NEAR(Mine().roadPosition.t, 0.75f, 1e-3f);
}

TEST_F(RoadNetPositionTest, ACarAtRestKeepsItsDirectionOrTakesItsHeading) {
    // Never moved: its heading (a quarter turn: forward is +x).
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // Forward is held in elements 2, 5 and 8 of the matrix, here 1, 0, 0.
    std::copy(turned, turned + 9, car.Rot);
    PlaceCar(0, 500);
    UpdateRoadNetPosition(*roads, car, 0.02f);
    EXPECT_FLOAT_EQ(Mine().roadPosition.travelDirection[0], 1.0f);
    EXPECT_FLOAT_EQ(Mine().roadPosition.travelDirection[2], 0.0f);
    // Moving backwards along the road, then at rest: the last motion stays.
    car.Vel[2] = -5.0f;
    // This update, made while the car moves, stores the direction (0, 0, -1), which wins over the
    // heading of +x. The next one has no velocity to go by and must keep it.
    UpdateRoadNetPosition(*roads, car, 0.02f);
    car.Vel[2] = 0.0f;
    UpdateRoadNetPosition(*roads, car, 0.02f);
    EXPECT_FLOAT_EQ(Mine().roadPosition.travelDirection[0], 0.0f);
    EXPECT_FLOAT_EQ(Mine().roadPosition.travelDirection[2], -1.0f);
    // Normalising a velocity of zero would divide zero by zero, so the components are checked for
    // NaN as well.
    for (float v : Mine().roadPosition.travelDirection)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(RoadNetPositionTest, AComputerCarIsLocatedOnItsPathAPlayersPathIsEmptied) {
    CarRoads& r = Mine();
    r.linkPath[0] = 0;
    r.linkPathCount = 1;
    const std::vector<int16_t> links{0};
    // Fills the plan with more than two points, so that the count of 0 expected for the player's
    // car further down means something.
    Plan(r.routePlan, test::Request(links, {6, 0, 10}, {0, 0, 1}), nullptr);
    ASSERT_GT(r.routePlan.finalCount, 2);
    car.Flags |= kCarComputerDriven;
    PlaceCar(6, 1000);
    UpdateRoadNetPosition(*roads, car, 0.02f);
    // The position points at the car's own path and count instead of holding a copy, so both must
    // outlive it and later changes to the path show through.
    EXPECT_EQ(r.roadPosition.routeLinks, r.linkPath.data());
    EXPECT_EQ(*r.roadPosition.routeLinkCount, 1);
    EXPECT_EQ(r.roadPosition.segment, 0);
    EXPECT_NEAR(r.roadPosition.t, 0.5f, 1e-3f);
    EXPECT_NEAR(r.roadPosition.lateralOffset, 6.0f, 1e-2f);
    EXPECT_GT(r.routePlan.finalCount, 0);

    // Without the flag the same car counts as a player's: its path and plan are emptied, yet its
    // position still follows the road, 1500 / 2000 = 0.75.
    car.Flags &= ~kCarComputerDriven;
    PlaceCar(0, 1500);
    UpdateRoadNetPosition(*roads, car, 0.02f);
    EXPECT_EQ(r.linkPathCount, 0);
    EXPECT_EQ(r.routePlan.finalCount, 0);
    EXPECT_NEAR(r.roadPosition.t, 0.75f, 1e-3f) << "tracked along the roads";
}

TEST_F(CarKiTest, PlacingAComputerCarEmptiesItsPlanAndPathsAndFindsItsRoad) {
    RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 1000), c = w.AddNode(0, 0, 2000);
    w.AddRoad(a, b);
    w.AddRoad(b, c);
    w.GroupLinks();
    ASSERT_TRUE(test::LoadNet(roads->net, dir, w));
    // The slot changes before the plan is created, so this test reads cars[1] and not Mine(),
    // which stays at slot 4.
    car.Slot = 1;
    CreateRoutePlan(*roads, car);
    CarRoads& r = roads->cars[1];
    // Leftovers from an earlier drive, each different from the value expected after placing, so
    // that a field that was not reset would show.
    r.routePlan.carriedJunction = 12;
    r.routePlan.levels[2][0].stop = 1;
    r.nodePathCount = 5;
    r.linkPathCount = 6;
    r.roadPosition.travelDirection[2] = 1.0f;  // it drove north before
    KiCarRoadLink link(*roads);
    const float facingSouth[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    const CarPlaceContext context{0.0f, &link, false};
    // At z = 1500 the car is on the second road, which runs from 1000 to 2000. The direction must
    // turn from north to south although the car is at rest, where an ordinary update would keep
    // the old one.
    car.PlaceAt(0, 3.0f, 0.0f, 1500.0f, facingSouth, context);
    EXPECT_EQ(r.routePlan.carriedJunction, -1);
    EXPECT_EQ(r.routePlan.levels[2][0].stop, 0);
    EXPECT_EQ(r.nodePathCount, 0);
    EXPECT_EQ(r.linkPathCount, 0);
    EXPECT_EQ(r.roadPosition.segment, 1) << "the car stands on the second road";
    EXPECT_FLOAT_EQ(r.roadPosition.travelDirection[2], -1.0f) << "a placed car looks along its heading";
}

}  // namespace
}  // namespace bm
