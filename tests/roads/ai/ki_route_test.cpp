// The module driver's route: planning the node and link path for a goal,
// the path tools of the modules, the steering along the planner's path and
// the turn-round manoeuvre, on small generated networks.

#include "roads/ai/ki_route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "roads/car_roads.h"
#include "tests/roads/ai/ai_fixtures.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// A car of slot 0 at a point, facing along +z or -z.
class KiRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        cars->NumCars = 1;
        Car& c = car();
        c.Slot = 0;
        c.Active = 1;
        c.Grip = 1.0f;
        c.MassCopy = 1000.0f;
        c.MountFront[2] = 13.0f;
        c.MountRear[2] = -13.0f;
        for (int w = 0; w < 4; ++w)
            c.WheelLoad[w] = 2500.0f;
    }
    Car& car() { return (*cars)[0]; }
    CarRoads& mine() { return roads->cars[0]; }

    void Face(float sign) {
        float* m = car().Rot;
        for (int i = 0; i < 9; ++i)
            m[i] = 0.0f;
        m[0] = sign;  // right axis (column 0)
        m[4] = 1.0f;  // up
        m[8] = sign;  // forward (column 2)
    }

    void Load(const RoadNetWriter& w) { ASSERT_TRUE(test::LoadNet(roads->net, dir, w)); }

    test::TempDir dir;
    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    std::unique_ptr<CarArray> cars = std::make_unique<CarArray>();
};

TEST_F(KiRouteTest, AGoalOnTheCarsOwnSegmentGivesOneLinkWithoutASearch) {
    // Segment 0 runs north from node 0 to node 1 with a link each way.
    Load(test::StraightRoad(1000.0f));
    struct Case {
        float carAt, goalAt, facing;
        int from, to;
    };
    const Case cases[] = {
        {0.3f, 0.7f, 1.0f, 0, 1},   // ahead
        {0.7f, 0.3f, 1.0f, 1, 0},   // behind: the link runs the other way
        {0.7f, 0.3f, -1.0f, 1, 0},  // facing back, the goal ahead of it
    };
    for (const Case& c : cases) {
        Face(c.facing);
        KiGoal goal;
        goal.plan = 1;
        goal.carSegment = goal.goalSegment = 0;
        goal.carParameter = c.carAt;
        goal.goalParameter = c.goalAt;
        PlanKiRoute(*roads, car(), goal);
        ASSERT_EQ(mine().linkPathCount, 1) << c.carAt << " " << c.goalAt;
        ASSERT_EQ(mine().nodePathCount, 2);
        EXPECT_EQ(mine().nodePath[0], c.from);
        EXPECT_EQ(mine().nodePath[1], c.to);
        const RoadLink& link = roads->net.links()[static_cast<size_t>(mine().linkPath[0])];
        EXPECT_EQ(link.fromNode, c.from);
        EXPECT_EQ(link.toNode, c.to);
    }
}

TEST_F(KiRouteTest, ALinkTheNetworkDoesNotHaveIsNoneNotLinkZero) {
    // Two one-way roads: link 0 runs from node 2 to node 3 far away, link 1
    // from node 0 north to node 1. A car on segment 1 whose goal lies behind
    // it would have to drive against the one-way road: there is no such
    // link, and the path stays empty instead of taking link 0.
    RoadNetWriter w;
    const int c = w.AddNode(5000, 0, 0), d = w.AddNode(5000, 0, 1000);
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 1000);
    const int far = w.AddSegment(c, d);
    w.AddLink(far, false);
    const int road = w.AddSegment(a, b);
    w.AddLink(road, false);
    w.GroupLinks();
    Load(w);
    ASSERT_EQ(roads->net.links()[0].fromNode, c);
    EXPECT_EQ(KiFindLink(roads->net, b, a), -1);
    EXPECT_EQ(KiFindLink(roads->net, a, c), -1) << "not adjacent";
    EXPECT_EQ(KiFindLink(roads->net, a, b), w.LinkIndex(a, b));
    EXPECT_EQ(KiFindLink(roads->net, -1, b), -1);

    Face(1.0f);
    KiGoal goal;
    goal.plan = 1;
    goal.carSegment = goal.goalSegment = road;
    goal.carParameter = 0.8f;
    goal.goalParameter = 0.2f;
    PlanKiRoute(*roads, car(), goal);
    EXPECT_EQ(mine().linkPathCount, 0);
    EXPECT_EQ(mine().nodePathCount, 0);

    // The goal ahead on the same road is fine.
    goal.goalParameter = 0.9f;
    PlanKiRoute(*roads, car(), goal);
    ASSERT_EQ(mine().linkPathCount, 1);
    EXPECT_EQ(mine().linkPath[0], w.LinkIndex(a, b));
}

TEST_F(KiRouteTest, ARouteOverTwoSegmentsKeepsTheUTurnCostAndEndsOnTheGoalSegment) {
    // Three nodes north in a row, roads each way; the car on the first
    // segment facing north, the goal late on the second.
    RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 1000), c = w.AddNode(0, 0, 2000);
    const int s0 = w.AddRoad(a, b), s1 = w.AddRoad(b, c);
    w.GroupLinks();
    Load(w);
    mine().linkCosts.assign(roads->net.defaultLinkCosts().begin(), roads->net.defaultLinkCosts().end());
    ASSERT_FALSE(mine().linkCosts.empty());
    const std::vector<float> before = mine().linkCosts;
    Face(1.0f);
    for (uint8_t noUTurn : {uint8_t{0}, uint8_t{1}}) {
        mine().ki.KiNoUTurn = noUTurn;
        KiGoal goal;
        goal.plan = 1;
        goal.carSegment = s0;
        goal.carParameter = 0.5f;
        goal.goalSegment = s1;
        goal.goalParameter = 0.8f;
        PlanKiRoute(*roads, car(), goal);
        ASSERT_GE(mine().linkPathCount, 2) << int{noUTurn};
        EXPECT_EQ(mine().linkPath[0], w.LinkIndex(a, b)) << "begins on the car's own segment";
        EXPECT_EQ(mine().linkPath[static_cast<size_t>(mine().linkPathCount - 1)], w.LinkIndex(b, c));
        EXPECT_EQ(mine().nodePath[static_cast<size_t>(mine().nodePathCount - 1)], c);
        EXPECT_EQ(mine().linkCosts, before) << "the U-turn's cost is put back";
        EXPECT_EQ(goal.startNode, b);
        EXPECT_EQ(goal.endNode, c);
    }
}

TEST_F(KiRouteTest, PathToolsTellAndExtendAStraightRoute) {
    // A crossing at b: straight on to c, right to d, and back to a.
    RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 1000), c = w.AddNode(0, 0, 2000),
              d = w.AddNode(1000, 0, 1000);
    w.AddRoad(a, b);
    w.AddRoad(b, d);
    w.AddRoad(b, c);
    w.GroupLinks();
    Load(w);
    CarRoads& r = mine();

    r.linkPathCount = 0;
    EXPECT_FALSE(IsPathStraight(*roads, car())) << "empty";
    r.linkPath[0] = static_cast<int16_t>(w.LinkIndex(a, b));
    r.linkPathCount = 1;
    r.nodePath[0] = static_cast<int16_t>(a);
    r.nodePath[1] = static_cast<int16_t>(b);
    r.nodePathCount = 2;
    EXPECT_TRUE(IsPathStraight(*roads, car())) << "one link";

    ExtendPathStraight(*roads, car());
    ASSERT_EQ(r.linkPathCount, 2);
    EXPECT_EQ(r.linkPath[1], w.LinkIndex(b, c)) << "straight on, not right nor back";
    EXPECT_EQ(r.nodePath[2], c);
    EXPECT_TRUE(IsPathStraight(*roads, car()));
    ExtendPathStraight(*roads, car());
    EXPECT_EQ(r.linkPathCount, 2) << "only a one-link path is extended";

    r.linkPath[1] = static_cast<int16_t>(w.LinkIndex(b, d));
    EXPECT_FALSE(IsPathStraight(*roads, car())) << "a right turn";
}

// A planner path of three nodes along a line from (x0, z0) in direction
// (dx, dz), 100 units apart.
void StraightPlan(RoutePlan& plan, float x0, float z0, float dx, float dz, float bend = 0.0f) {
    plan.finalPath.assign(4, PathNode{});
    for (int i = 0; i < 3; ++i) {
        PathNode& n = plan.finalPath[static_cast<size_t>(i)];
        const float t = 100.0f * static_cast<float>(i);
        n.pathPoint[0] = x0 + dx * t + (i == 2 ? bend : 0.0f);
        n.pathPoint[2] = z0 + dz * t;
        n.forwardAxis[0] = dx;
        n.forwardAxis[2] = dz;
        n.roadBounds[0] = -40.0f;
        n.roadBounds[1] = 40.0f;
    }
    plan.finalCount = 3;
}

TEST_F(KiRouteTest, SteeringAlongThePlanStaysFiniteAndWithinLock) {
    // The car exactly on a straight or gently bent line, heading along it:
    // the turn term's dot product of unit vectors may round past 1.
    Face(1.0f);
    car().Speed = 20.0f;
    car().Vel[2] = 20.0f;
    for (float bend : {0.0f, 1e-3f, -1e-3f, 5.0f, -5.0f, 60.0f}) {
        for (float x : {0.0f, 0.1f, -0.1f, 3.0f}) {
            StraightPlan(mine().routePlan, x, -13.0f, 0.0f, 1.0f, bend);
            mine().routePlan.finalPath[0].clamped = 1;
            mine().ki.KiRecoveryState = 0;
            car().Pos[0] = 0.0f;
            car().Pos[2] = 0.0f;
            SteerAlongPlan(*roads, car(), 0.04f);
            EXPECT_TRUE(std::isfinite(car().SteerTarget)) << bend << " " << x;
            EXPECT_LE(std::fabs(car().SteerTarget), 0.6f);
            EXPECT_EQ(mine().ki.KiRecoveryState, 0);
        }
    }
    // A first chord of no length: no lateral correction, no NaN.
    StraightPlan(mine().routePlan, 0.0f, 0.0f, 0.0f, 1.0f);
    mine().routePlan.finalPath[1] = mine().routePlan.finalPath[0];
    mine().routePlan.finalPath[0].clamped = 1;
    SteerAlongPlan(*roads, car(), 0.04f);
    EXPECT_TRUE(std::isfinite(car().SteerTarget));
}

TEST_F(KiRouteTest, APathBehindTheCarStartsTheTurnRound) {
    // The path runs south, the car faces north. Standing or rolling slowly it
    // starts the forward arc; backing along the path faster than 10 m/s it
    // brakes first; already moving along the path it rolls out.
    struct Case {
        float speedNorth;  // m/s along the car's heading
        int32_t state;
        float brakeDemand;
    };
    const Case cases[] = {{0.0f, 5, 0.0f}, {12.0f, 2, 1.0f}, {-7.0f, 3, 0.0f}};
    for (const Case& c : cases) {
        Face(1.0f);
        car().Vel[2] = c.speedNorth;
        car().Speed = std::fabs(c.speedNorth);
        car().Pos[0] = car().Pos[2] = 0.0f;
        StraightPlan(mine().routePlan, 0.0f, -10.0f, 0.0f, -1.0f);
        mine().ki = CarKi{};
        mine().ki.KiSpeedLimit = 1000.0f;
        SteerAlongPlan(*roads, car(), 0.04f);
        EXPECT_EQ(mine().ki.KiRecoveryState, c.state) << c.speedNorth;
        EXPECT_EQ(mine().ki.KiBrakeDemand, c.brakeDemand) << c.speedNorth;
    }
    // Turned round, facing along the path again: the manoeuvre ends.
    Face(-1.0f);
    car().Vel[2] = 0.0f;
    mine().ki.KiRecoveryState = 5;
    SteerAlongPlan(*roads, car(), 0.04f);
    EXPECT_EQ(mine().ki.KiRecoveryState, 0);
}

}  // namespace
}  // namespace bm
