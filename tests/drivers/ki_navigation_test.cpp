// The navigation of the player's car: which goal the minimap's route leads
// to, the route planned to it, and the car's own driver fields kept.

#include "drivers/ki_navigation.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "drivers/ki_driver.h"
#include "roads/car_roads.h"
#include "tests/drivers/ai_fixtures.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"

namespace bm {

using test::RoadNetWriter;

namespace {

// Nodes a, b, c north in a row (segments 0 and 1); the player's car 0 on
// segment 0 at 0.25 facing north; cars 1 and 2 on segment 1; a waypoint
// route of two points on segment 1.
class KiNavigationTest : public ::testing::Test {
protected:
    // The net is loaded before the loop because CreateRoutePlan takes the road state for each car.
    // A failed load ends SetUp at once, and GoogleTest then skips the test body.
    void SetUp() override {
        w = test::RoadsInARow(3);
        ASSERT_TRUE(test::LoadNet(roads->net, dir, w));
        cars->NumCars = 3;
        cars->PlayerCar = 0;
        for (int32_t i = 0; i < 3; ++i) {
            Car& c = (*cars)[i];
            c.Slot = i;
            c.Active = 1;
            // Ones on the diagonal give the identity rotation, provided the other elements start
            // at zero.
            c.Rot[0] = c.Rot[4] = c.Rot[8] = 1.0f;
            CreateRoutePlan(*roads, c);
        }
        Put(0, 0, 0.25f);
        Put(1, 1, 0.6f);
        Put(2, 1, 0.9f);
        WaypointRoutes& waypoints = roads->waypoints;
        // Route 0 owns both points. Their parameters differ, so a goal of 0.8 can only come from
        // point 1 and not from point 0.
        waypoints.routes.assign(1, WaypointRoute{});
        waypoints.routes[0].pointCount = 2;
        waypoints.points.assign(2, Waypoint{});
        waypoints.points[0].segment = 1;
        waypoints.points[0].t = 0.3f;
        waypoints.points[1].segment = 1;
        waypoints.points[1].t = 0.8f;
        // The player's own driver fields, which the navigation must keep.
        CarKi& ki = roads->cars[0].ki;
        // These values differ from what the navigation is given: KiRoute is -1 while the first
        // case follows route 0, and KiWaypoint 5 lies past the two points. A navigation value left
        // behind in the car would therefore show up.
        ki.KiModuleActive = 1;
        ki.KiModule = kKiModuleCruising;
        ki.KiRoute = -1;
        ki.KiWaypoint = 5;
        ki.KiTargetIndex = 9;
        ki.KiRouteDone = 1;
        ki.KiCruiseAfterRoute = 1;
        ki.KiWaypointStopTime = 2.0f;
        inputs.FrameTime = 0.04f;
    }
    // Writes the world position and the road position together, so that distance and route
    // planning agree on where the car is. A segment is 1000 units long here: segment 1 at 0.6
    // gives 1000 + 600 = 1600.
    void Put(int32_t i, int32_t segment, float t) {
        Car& c = (*cars)[i];
        c.Pos[2] = 1000.0f * static_cast<float>(segment) + 1000.0f * t;
        roads->cars[static_cast<size_t>(i)].roadPosition.segment = segment;
        roads->cars[static_cast<size_t>(i)].roadPosition.t = t;
    }

    RoadNetWriter w;
    test::TempDir dir;
    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    std::unique_ptr<CarArray> cars = std::make_unique<CarArray>();
    NaviTargetInputs inputs;
};

TEST_F(KiNavigationTest, TheRouteLeadsToTheWaypointTheMarkedCarOrThePickedLocation) {
    const int16_t ab = static_cast<int16_t>(w.LinkIndex(0, 1)), bc = static_cast<int16_t>(w.LinkIndex(1, 2));
    // The farther car comes first: car 2 is at 1900 and car 1 at 1600, with the player at 250.
    // Taking the first entry would give 0.9 instead of the expected 0.6.
    const int32_t marked[] = {2, 1};
    struct Case {
        const char* what;
        int32_t activeRoute;
        int32_t nextWaypoint;
        std::span<const int32_t> radar;
        bool mapPage;
        int32_t mapSegment;
        std::vector<int16_t> links;  // the minimap's route
        float goalParameter;
        bool navigationMode;
    };
    // The rows run in order of precedence. The first offers a route, marked cars and a map
    // location at once, and the following rows take away the winning goal, so each shows what
    // comes next. A map segment of -1 means no location is picked: the route is empty, yet
    // navigation mode stays on.
    const Case cases[] = {
        {"the active route's next waypoint", 0, 1, marked, true, 1, {ab, bc}, 0.8f, false},
        {"the nearest marked car", -1, 0, marked, true, 1, {ab, bc}, 0.6f, false},
        {"the location picked on the map", -1, 0, {}, true, 1, {ab, bc}, 0.7f, true},
        {"the map without a picked location", -1, 0, {}, true, -1, {}, 0.0f, true},
        {"nothing: no route", -1, 0, {}, false, 1, {}, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, not a reference, since the update works on the same road state.
        const CarKi before = roads->cars[0].ki;
        inputs.ActiveRoute = c.activeRoute;
        inputs.NextWaypoint = c.nextWaypoint;
        inputs.RadarTargets = c.radar;
        inputs.MapPageShown = c.mapPage;
        inputs.MapLocation = {c.mapSegment, 0.7f};
        const NaviTargetResult result = UpdateNaviTarget(*roads, *cars, (*cars)[0], inputs);
        const NaviDisplayPath& navi = roads->navi;
        // Fatal on a mismatch, so the loop below never compares links beyond the planned count.
        ASSERT_EQ(navi.count, static_cast<int32_t>(c.links.size()));
        for (size_t k = 0; k < c.links.size(); ++k)
            EXPECT_EQ(navi.links[k], c.links[k]);
        // Holds even in the cases without a route.
        EXPECT_FLOAT_EQ(navi.carParameter, 0.25f);
        EXPECT_FLOAT_EQ(navi.goalParameter, c.goalParameter);
        EXPECT_EQ(result.NavigationMode, c.navigationMode);
        EXPECT_EQ(result.ClearMapLocation, !c.navigationMode);
        // The car's own module and route are as they were.
        const CarKi& after = roads->cars[0].ki;
        EXPECT_EQ(after.KiModuleActive, before.KiModuleActive);
        EXPECT_EQ(after.KiModule, before.KiModule);
        EXPECT_EQ(after.KiRoute, before.KiRoute);
        EXPECT_EQ(after.KiWaypoint, before.KiWaypoint);
        EXPECT_EQ(after.KiTargetIndex, before.KiTargetIndex);
        EXPECT_EQ(after.KiRouteDone, before.KiRouteDone);
        EXPECT_EQ(after.KiCruiseAfterRoute, before.KiCruiseAfterRoute);
        EXPECT_EQ(after.KiWaypointStopTime, before.KiWaypointStopTime);
    }
}

TEST_F(KiNavigationTest, TheDisplayTimerRunsDownUnlessThePickedLocationIsTheGoal) {
    // The picked location is the goal in the first update, so the timer must stay at 0.1.
    roads->navi.displayTimer = 0.1f;
    inputs.MapPageShown = true;
    inputs.MapLocation = {1, 0.5f};
    UpdateNaviTarget(*roads, *cars, (*cars)[0], inputs);
    EXPECT_FLOAT_EQ(roads->navi.displayTimer, 0.1f);
    // Hiding the page drops the goal although MapLocation is still set. Three frames of 0.04 take
    // off 0.12, more than the 0.1 left, so the exact zero below also proves that the timer stops
    // there and does not reach -0.02.
    inputs.MapPageShown = false;
    for (int k = 0; k < 3; ++k)
        UpdateNaviTarget(*roads, *cars, (*cars)[0], inputs);
    EXPECT_EQ(roads->navi.displayTimer, 0.0f);
}

}  // namespace
}  // namespace bm
