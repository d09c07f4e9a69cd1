// The module driver's route: planning the node and link path for a goal,
// the path tools of the modules, the steering along the planner's path and
// the turn-round manoeuvre, on small generated networks.

#include "drivers/ki_route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "roads/car_roads.h"
#include "tests/drivers/ai_fixtures.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"

namespace bm {

using test::RoadNetWriter;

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

// The way back onto a clamped path asks no more of the tyres than their grip
// (10 m/s^2 here): at 25 m/s 30 units beside the line the correction is cut
// to the yaw of 0.4 rad/s; at walking pace it is left alone.
TEST_F(KiRouteTest, TheWayBackOntoThePathStaysWithinTheGrip) {
    struct Case {
        float speed;
        float most;  // largest steering
    };
    for (const Case c : {Case{25.0f, 0.0417f}, Case{2.0f, 0.6f}}) {
        SCOPED_TRACE(c.speed);
        Face(1.0f);
        car().Speed = c.speed;
        car().Vel[2] = c.speed;
        car().Grip = 1.0f;
        car().KiGripFactor = 1.0f;
        car().MassCopy = 1000.0f;
        for (int w = 0; w < 4; ++w)
            car().WheelLoad[w] = 2500.0f;
        car().MountFront[2] = 15.0f;
        car().MountRear[2] = -11.0f;
        StraightPlan(mine().routePlan, 30.0f, -13.0f, 0.0f, 1.0f);
        mine().routePlan.finalPath[0].clamped = 1;
        mine().ki.KiRecoveryState = 0;
        car().Pos[0] = 0.0f;
        car().Pos[2] = 0.0f;
        SteerAlongPlan(*roads, car(), 0.04f);
        EXPECT_LE(std::fabs(car().SteerTarget), c.most + 1e-4f);
        EXPECT_GT(std::fabs(car().SteerTarget), c.most * 0.9f);
    }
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

// ---- The stuck check --------------------------------------------------------

// The car stands 3.5 m right of a straight road north (segment 0, 2000
// units), facing north, meant to drive at 10 m/s but not moving.
class KiStuckTest : public KiRouteTest {
protected:
    void SetUp() override {
        KiRouteTest::SetUp();
        Load(test::StraightRoad(2000.0f));
        Face(1.0f);
        Car& c = car();
        c.WheelCount = 4;
        c.WheelsOnGround = 4;
        c.Pos[0] = 35.0f;
        c.Pos[2] = 500.0f;
        c.PlacementTimer = 0.0f;
        mine().ki = CarKi{};
        mine().ki.TargetSpeed = 10.0f;
        mine().ki.KiSpeedLimit = 10.0f;
        mine().ki.KiBlockedTimer = 1.0f;  // not armed yet
        RoadPosition& p = mine().roadPosition;
        p.segment = 0;
        p.t = 0.25f;
        p.roadPoint[0] = p.roadPoint[1] = 0.0f;
        p.roadPoint[2] = 500.0f;
        for (int k = 0; k < 3; ++k)
            mine().ki.KiStuckPosition[k] = c.Pos[k] * 0.1f;
    }
    // Whether Car::PlaceAt put the car down since the last look.
    bool Placed() {
        const bool placed = car().PlacementTimer > 0.0f;
        car().PlacementTimer = 0.0f;
        return placed;
    }
};

TEST_F(KiStuckTest, AStuckCarBacksOutOrIsPutBackAfterATimeByHowItStands) {
    struct Case {
        const char* what;
        int32_t wheelsOnGround;
        float contact, frontContact;
        float cooldown;
        float lift;     // units below the road
        float seconds;  // until something happens
        bool backsOut;  // else it is put back onto the road
    };
    const Case cases[] = {
        {"standing free", 4, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, false},
        {"against something ahead", 4, 0.5f, 0.5f, 0.0f, 0.0f, 5.0f, true},
        {"hard against it", 4, 0.6f, 0.6f, 0.0f, 0.0f, 2.5f, true},
        {"against it, backed out lately", 4, 0.5f, 0.5f, 12.0f, 0.0f, 10.0f, false},
        {"on its side", 2, 0.0f, 0.0f, 0.0f, 0.0f, 5.0f, false},
        {"on its roof against a wall", 0, 0.6f, 0.6f, 0.0f, 0.0f, 2.5f, false},
        {"fallen far below the road", 0, 0.0f, 0.0f, 0.0f, 760.0f, 0.04f, false},
    };
    for (const Case& c : cases) {
        SetUp();
        car().WheelsOnGround = c.wheelsOnGround;
        car().ContactTime = c.contact;
        car().FrontContactTime = c.frontContact;
        car().Pos[1] = -c.lift;
        mine().ki.KiStuckCooldown = c.cooldown;
        int frames = 0;
        bool placed = false;
        while (frames < 2000 && !placed && mine().ki.KiRecoveryState == 0) {
            CheckKiStuck(*roads, car(), 0.04f, 12.0f);
            ++frames;
            placed = Placed();
        }
        EXPECT_NEAR(static_cast<float>(frames) * 0.04f, c.seconds, 0.05f) << c.what;
        EXPECT_EQ(mine().ki.KiRecoveryState, c.backsOut ? 8 : 0) << c.what;
        EXPECT_EQ(placed, !c.backsOut) << c.what;
        if (placed) {
            // On its road position, beside the lanes, facing north.
            EXPECT_NEAR(car().Pos[2], 500.0f, 0.5f) << c.what;
            EXPECT_NEAR(car().Pos[0], 22.0f, 0.5f) << c.what;
            EXPECT_NEAR(car().Rot[8], 1.0f, 1e-5f) << c.what;
            // Standing where it was put, it is not put back every frame:
            // its progress is watched afresh from there.
            for (int k = 0; k < 50; ++k) {
                CheckKiStuck(*roads, car(), 0.04f, 12.0f);
                EXPECT_FALSE(Placed()) << c.what << " frame " << k;
            }
        }
    }
}

TEST_F(KiStuckTest, ACarMeantToStandOrMakingProgressIsNeverTakenForStuck) {
    // Meant to stand: a minute without a move changes nothing.
    mine().ki.TargetSpeed = 0.5f;
    for (int k = 0; k < 1500; ++k)
        CheckKiStuck(*roads, car(), 0.04f, 0.0f);
    EXPECT_FALSE(Placed());
    EXPECT_EQ(mine().ki.KiStuckTimer, 0.0f);

    // Creeping at 4 m/s with the limit at 5: more than 0.7 of the limit.
    mine().ki.TargetSpeed = 10.0f;
    for (int k = 0; k < 1500; ++k) {
        car().Pos[2] += 4.0f * 0.04f * 10.0f;
        CheckKiStuck(*roads, car(), 0.04f, 0.0f);
    }
    EXPECT_FALSE(Placed());
    EXPECT_EQ(mine().ki.KiRecoveryState, 0);
    // Creeping at 3 m/s is no progress: put back after 10 s.
    int frames = 0;
    while (frames < 1500 && !Placed()) {
        car().Pos[2] += 3.0f * 0.04f * 10.0f;
        CheckKiStuck(*roads, car(), 0.04f, 0.0f);
        ++frames;
    }
    EXPECT_NEAR(static_cast<float>(frames) * 0.04f, 10.0f, 0.05f);
}

TEST_F(KiStuckTest, ACarBlockedForFifteenSecondsIsPutOntoTheNearestOpenRoad) {
    mine().ki.TargetSpeed = 0.0f;  // held without a path
    mine().ki.KiBlockedTimer = 0.0f;
    CheckKiStuck(*roads, car(), 0.04f, 0.0f);
    EXPECT_EQ(mine().ki.KiStuckArmed, 1);
    mine().roadPosition.segment = -1;  // lost: the search finds the road
    mine().ki.KiBlockedTimer = 15.1f;
    CheckKiStuck(*roads, car(), 0.04f, 0.0f);
    EXPECT_TRUE(Placed());
    EXPECT_EQ(mine().ki.KiStuckArmed, 0);
    EXPECT_EQ(mine().ki.KiBlockedTimer, 1.0f);
    EXPECT_NEAR(std::fabs(car().Pos[0]), 22.0f, 0.5f) << "beside the lanes of the link found";
    EXPECT_NEAR(car().Pos[2], 500.0f, 1.0f);
}

TEST_F(KiStuckTest, ABackOutLastsAtMostFiveSecondsOrTwoHundredMetresThenWaitsEighteen) {
    // The car against something ahead backs out along its path at the given
    // speed; afterwards it stands against it again.
    struct Case {
        float reverseSpeed;  // m/s while it reverses
        float seconds;       // of reversing
    };
    const Case cases[] = {{5.0f, 5.0f}, {60.0f, 200.0f / 60.0f}};
    for (const Case& c : cases) {
        SetUp();
        StraightPlan(mine().routePlan, 35.0f, 500.0f, 0.0f, 1.0f);
        car().ContactTime = car().FrontContactTime = 0.5f;
        float clock = 0.0f, backOutAt = -1.0f, reversed = 0.0f, placedAt = -1.0f;
        while (clock < 40.0f && placedAt < 0.0f) {
            CheckKiStuck(*roads, car(), 0.04f, 0.0f);
            if (Placed()) placedAt = clock;
            if (mine().ki.KiRecoveryState != 0) {
                if (backOutAt < 0.0f) backOutAt = clock;
                mine().ki.KiReverse = 0;
                UpdateKiTurnaround(*roads, car(), 0.04f);
            }
            const bool reversing = mine().ki.KiReverse != 0;
            car().Speed = reversing ? c.reverseSpeed : 0.0f;
            car().Vel[2] = reversing ? -c.reverseSpeed : 0.0f;
            car().Pos[2] += car().Vel[2] * 0.04f * 10.0f;
            if (reversing) reversed += 0.04f;
            clock += 0.04f;
        }
        EXPECT_NEAR(backOutAt, 5.0f, 0.05f) << c.reverseSpeed;
        EXPECT_NEAR(reversed, c.seconds, 0.09f) << c.reverseSpeed;
        // No second back-out within the cooldown: standing again, it is put
        // back onto the road 10 s after the back-out ended.
        EXPECT_NEAR(placedAt, backOutAt + c.seconds + 10.0f, 0.15f) << c.reverseSpeed;
    }
}

}  // namespace
}  // namespace bm
