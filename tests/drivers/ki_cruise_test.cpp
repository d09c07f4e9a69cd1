// The cruising path: kept from where the car stands, extended over the
// junctions ahead, turned round at a dead end, over closed links only when
// it starts on one, and weighted away from the segments left behind.

#include "drivers/ki_cruise.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drivers/ki_driver.h"
#include "tests/drivers/ai_fixtures.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"

namespace bm {

using test::RoadNetWriter;

namespace {

class KiCruiseTest : public ::testing::Test {
protected:
    void SetUp() override {
        cars->NumCars = 1;
        car().Slot = 0;
        car().ClearRecentSegments();
        float* m = car().Rot;  // facing north (+z)
        m[0] = m[4] = m[8] = 1.0f;
    }
    Car& car() { return (*cars)[0]; }
    CarRoads& mine() { return roads->cars[0]; }
    void Load(const RoadNetWriter& w) { ASSERT_TRUE(test::LoadNet(roads->net, dir, w)); }

    // Plans from segment s at parameter t with no path kept.
    void Cruise(int32_t s, float t) {
        mine().linkPathCount = 0;
        mine().nodePathCount = 0;
        goal = KiGoal{};
        goal.carSegment = s;
        goal.carParameter = t;
        BuildCruisePath(*roads, car(), goal, nullptr);
    }

    test::TempDir dir;
    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    std::unique_ptr<CarArray> cars = std::make_unique<CarArray>();
    KiGoal goal;
};

TEST_F(KiCruiseTest, ADeadEndCloserThanAHundredUnitsTurnsTheCarRound) {
    struct Case {
        float length;   // of the road, units
        bool twoWay;    // a link back exists
        int32_t links;  // of the path afterwards
        bool turns;
    };
    const Case cases[] = {
        {80.0f, true, 1, true},    // 64 units left: round
        {500.0f, true, 1, false},  // 400 units left: on to the end
        {80.0f, false, 0, false},  // no way back: no path, the car holds
    };
    for (const Case& c : cases) {
        RoadNetWriter w;
        const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, c.length);
        const int s = w.AddSegment(a, b);
        w.AddLink(s, false);
        if (c.twoWay) w.AddLink(s, true);
        w.GroupLinks();
        Load(w);
        Cruise(s, 0.2f);
        ASSERT_EQ(mine().linkPathCount, c.links) << c.length << " " << c.twoWay;
        EXPECT_EQ(goal.continuePastGoal, c.turns ? 1 : 0);
        if (c.links == 1) {
            EXPECT_EQ(mine().linkPath[0], c.turns ? w.LinkIndex(b, a) : w.LinkIndex(a, b));
        }
        EXPECT_EQ(mine().nodePathCount, c.links == 0 ? 0 : c.links + 1);
    }
}

// A crossing at b: straight on to c, right to d.
struct Crossing {
    RoadNetWriter w;
    int a, b, c, d, ab, bd, bc;
};
Crossing MakeCrossing() {
    Crossing x;
    x.a = x.w.AddNode(0, 0, 0);
    x.b = x.w.AddNode(0, 0, 1000);
    x.c = x.w.AddNode(0, 0, 2000);
    x.d = x.w.AddNode(1000, 0, 1000);
    x.ab = x.w.AddRoad(x.a, x.b);
    x.bd = x.w.AddRoad(x.b, x.d);
    x.bc = x.w.AddRoad(x.b, x.c);
    x.w.GroupLinks();
    return x;
}

TEST_F(KiCruiseTest, ClosedLinksAreTakenOnlyWhenThePathStartsClosed) {
    const Crossing x = MakeCrossing();
    Load(x.w);
    for (bool firstClosed : {false, true}) {
        mine().linkCosts.assign(static_cast<size_t>(roads->net.linkCount()), 100.0f);
        mine().linkCosts[static_cast<size_t>(x.w.LinkIndex(x.b, x.c))] = -1.0f;
        mine().linkCosts[static_cast<size_t>(x.w.LinkIndex(x.b, x.d))] = -1.0f;
        if (firstClosed) mine().linkCosts[static_cast<size_t>(x.w.LinkIndex(x.a, x.b))] = -1.0f;
        Cruise(x.ab, 0.5f);
        EXPECT_EQ(mine().linkPathCount, firstClosed ? 2 : 1) << firstClosed;
    }
}

TEST_F(KiCruiseTest, SegmentsLeftBehindLatelyWeighAtwentiethEachTime) {
    // Escaping, the heaviest candidate wins: straight on weighs 2, the right
    // turn 1; each entry of its segment in the ring of recent segments
    // multiplies a candidate's weight by 0.05.
    const Crossing x = MakeCrossing();
    Load(x.w);
    mine().ki.KiFlags = kKiEscapePath;
    struct Case {
        int straightTimes, rightTimes;
        bool straight;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {1, 2, true}, {2, 1, false}};
    for (const Case& c : cases) {
        car().ClearRecentSegments();
        int32_t k = 0;
        for (int i = 0; i < c.straightTimes; ++i)
            car().RecentSegments[static_cast<size_t>(k++)] = static_cast<uint16_t>(x.bc);
        for (int i = 0; i < c.rightTimes; ++i)
            car().RecentSegments[static_cast<size_t>(k++)] = static_cast<uint16_t>(x.bd);
        Cruise(x.ab, 0.5f);
        ASSERT_EQ(mine().linkPathCount, 2) << c.straightTimes << " " << c.rightTimes;
        EXPECT_EQ(mine().linkPath[1], c.straight ? x.w.LinkIndex(x.b, x.c) : x.w.LinkIndex(x.b, x.d))
            << c.straightTimes << " " << c.rightTimes;
    }
}

TEST_F(KiCruiseTest, TheLinksLeftBehindEnterTheRingAndLeaveThePath) {
    const Crossing x = MakeCrossing();
    Load(x.w);
    mine().ki.KiFlags = kKiEscapePath;
    Cruise(x.ab, 0.5f);
    ASSERT_EQ(mine().linkPathCount, 2);
    // The car has crossed onto the straight road: the first link is behind.
    goal = KiGoal{};
    goal.carSegment = x.bc;
    goal.carParameter = 0.3f;
    BuildCruisePath(*roads, car(), goal, nullptr);
    ASSERT_GE(mine().linkPathCount, 1);
    EXPECT_EQ(mine().linkPath[0], x.w.LinkIndex(x.b, x.c));
    EXPECT_EQ(car().RecentSegments[0], x.ab);
    EXPECT_EQ(car().RecentSegmentIndex, 1);
    EXPECT_EQ(mine().nodePath[0], x.b);
}

TEST_F(KiCruiseTest, AHunterTakesItsPaceFromTheDistanceAlongThePath) {
    // One road of 2000 units; the hunter at 0.2 facing north, 10 m to keep.
    Load(test::StraightRoad(2000.0f));
    cars->NumCars = 2;
    Car& hunted = (*cars)[1];
    hunted.Slot = 1;
    struct Case {
        float ahead;     // metres along the road to the hunted car
        float itsSpeed;  // m/s north
        float speedAtGoal;
        bool stops;
    };
    const Case cases[] = {
        {11.5f, 15.0f, 15.0f, false},  // 1.5 m more than kept lies inside the dead band
        {100.0f, 0.0f, 44.0f, false},  // (100 - 10 - 2) x 0.5
        {11.5f, 0.0f, 0.0f, true},     // standing at the distance kept
    };
    for (const Case& c : cases) {
        mine().ki = CarKi{};
        mine().ki.KiDistance = 10.0f;
        mine().roadPosition.segment = 0;
        mine().roadPosition.t = 0.2f;
        roads->cars[1].roadPosition.segment = 0;
        roads->cars[1].roadPosition.t = 0.2f + c.ahead * 10.0f / 2000.0f;
        hunted.Vel[2] = c.itsSpeed;
        mine().linkPath[0] = static_cast<int16_t>(test::StraightRoad(2000.0f).LinkIndex(0, 1));
        mine().linkPathCount = 1;
        mine().nodePath[0] = 0;
        mine().nodePath[1] = 1;
        mine().nodePathCount = 2;
        goal = KiGoal{};
        UpdateHuntPace(*roads, car(), hunted, goal);
        EXPECT_NEAR(goal.speedAtGoal, c.speedAtGoal, 1e-3f) << c.ahead << " " << c.itsSpeed;
        EXPECT_EQ(goal.distanceAtGoal, 100.0f);
        EXPECT_EQ(goal.continuePastGoal, 1);
        EXPECT_EQ(mine().ki.KiBrakeDemand, c.stops ? 1.0f : 0.0f) << c.ahead << " " << c.itsSpeed;
    }
}

TEST_F(KiCruiseTest, AWaypointCarAimsAtItsWaypointKeepingThePathFromItsOwnSegmentOn) {
    // Three nodes north in a row; the car on segment 0; the route's two
    // waypoints on segment 1 and, after it, segment 0 again.
    const RoadNetWriter w = test::RoadsInARow(3);
    Load(w);
    const int a = 0, b = 1, c = 2, s0 = 0, s1 = 1;
    WaypointRoutes& waypoints = roads->waypoints;
    waypoints.routes.assign(1, WaypointRoute{});
    waypoints.routes[0].pointCount = 2;
    waypoints.points.assign(2, Waypoint{});
    waypoints.points[0].segment = static_cast<uint16_t>(s1);
    waypoints.points[0].t = 0.6f;
    waypoints.points[0].position[2] = 1600.0f;
    waypoints.points[1].segment = static_cast<uint16_t>(s0);
    waypoints.points[1].t = 0.2f;
    const int16_t ab = static_cast<int16_t>(w.LinkIndex(a, b)), bc = static_cast<int16_t>(w.LinkIndex(b, c));

    struct Case {
        const char* what;
        std::vector<int16_t> path;  // kept from the last frame
        uint8_t routeDone;
        int32_t plan;
        int32_t second;              // second goal segment
        std::vector<int16_t> after;  // the path afterwards
        uint8_t noUTurn;             // KiNoUTurn afterwards (set before)
    };
    const Case cases[] = {
        {"no path yet: plans over the next waypoint", {}, 0, 1, s0, {}, 1},
        {"no path, the last waypoint: plans to it only", {}, 1, 1, -1, {}, 1},
        {"on the path's first link: kept", {ab, bc}, 0, -1, -1, {ab, bc}, 0},
        {"past the path's first link: dropped", {bc, ab}, 0, -1, -1, {ab}, 1},
    };
    for (const Case& k : cases) {
        CarRoads& r = mine();
        r.ki = CarKi{};
        r.ki.KiRoute = 0;
        r.ki.KiWaypoint = 0;
        r.ki.KiTargetIndex = 0;
        r.ki.KiRouteDone = k.routeDone;
        r.ki.KiNoUTurn = 1;
        r.linkPathCount = static_cast<int16_t>(k.path.size());
        for (size_t i = 0; i < k.path.size(); ++i)
            r.linkPath[i] = k.path[i];
        goal = KiGoal{};
        goal.carSegment = s0;
        goal.carParameter = 0.5f;
        SetWaypointGoal(*roads, car(), goal, 0.04f);
        SCOPED_TRACE(k.what);
        EXPECT_EQ(goal.plan, k.plan);
        EXPECT_EQ(goal.goalSegment, s1);
        EXPECT_FLOAT_EQ(goal.goalParameter, 0.6f);
        EXPECT_EQ(goal.secondGoalSegment, k.second);
        EXPECT_EQ(goal.slowAtGoal, k.routeDone);
        EXPECT_EQ(goal.continuePastGoal, k.routeDone != 0 ? 0 : 1);
        EXPECT_EQ(goal.speedAtGoal, 1.0f);
        ASSERT_EQ(r.linkPathCount, static_cast<int16_t>(k.after.size()));
        for (size_t i = 0; i < k.after.size(); ++i)
            EXPECT_EQ(r.linkPath[i], k.after[i]);
        if (k.after.size() != k.path.size()) {
            ASSERT_EQ(r.nodePathCount, r.linkPathCount + 1);
            EXPECT_EQ(r.nodePath[0], a) << "nodes rebuilt from the links";
        }
        EXPECT_EQ(r.ki.KiNoUTurn, k.noUTurn) << "cleared while the car is on its path's first link";
        // The waypoint as the planner's target.
        ASSERT_EQ(goal.target, &goal.kiTarget);
        EXPECT_EQ(goal.kiTarget.kind, 6);
        EXPECT_EQ(goal.kiTarget.position.z, 1600.0f);
        EXPECT_EQ(goal.kiTarget.bounds.min.x, -30.0f);
        EXPECT_EQ(goal.kiTarget.bounds.max.y, 30.0f);
        EXPECT_EQ(goal.targetWithoutMargin, 1);
    }
}

TEST_F(KiCruiseTest, AWaypointCarWithoutAValidWaypointOrWaitingAtOneStops) {
    RoadNetWriter w = test::StraightRoad(1000.0f);
    Load(w);
    roads->waypoints.points.assign(1, Waypoint{});
    roads->waypoints.points[0].segment = 0;
    struct Case {
        int32_t index;
        float wait;
        float speed;
        float brake, handbrake;
    };
    const Case cases[] = {
        {5, 0.0f, 8.0f, 1.0f, 0.0f}, {-1, 0.0f, 0.5f, 0.0f, 1.0f}, {0, 2.0f, 8.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        mine().ki = CarKi{};
        mine().ki.KiTargetIndex = c.index;
        mine().ki.KiWaypointWait = c.wait;
        mine().ki.KiBlockedTimer = 3.0f;
        car().Speed = c.speed;
        car().Throttle = 1.0f;
        car().Brake = car().Handbrake = 0.0f;
        goal = KiGoal{};
        SetWaypointGoal(*roads, car(), goal, 0.04f);
        EXPECT_EQ(goal.plan, -1) << c.index;
        EXPECT_EQ(goal.target, nullptr);
        EXPECT_EQ(car().Throttle, 0.0f);
        EXPECT_EQ(car().Brake, c.brake) << c.index;
        EXPECT_EQ(car().Handbrake, c.handbrake) << c.index;
        EXPECT_EQ(mine().ki.KiBlockedTimer, c.speed > 1.0f ? 0.0f : 3.0f);
        EXPECT_FLOAT_EQ(mine().ki.KiWaypointWait, c.wait - 0.04f);
    }
}

// Four nodes north in a row, 1000 units apart, roads both ways; the
// escorted car (slot 1) faces north like the escorting one.
class KiEscortTest : public KiCruiseTest {
protected:
    void SetUp() override {
        KiCruiseTest::SetUp();
        cars->NumCars = 2;
        Car& e = (*cars)[1];
        e.Slot = 1;
        e.Rot[0] = e.Rot[4] = e.Rot[8] = 1.0f;
        const RoadNetWriter w = test::RoadsInARow(4);
        Load(w);
        for (int i = 0; i < 3; ++i)
            link[i] = static_cast<int16_t>(w.LinkIndex(i, i + 1));
    }
    CarRoads& escorted() { return roads->cars[1]; }
    static void SetPath(CarRoads& r, std::vector<int16_t> links) {
        r.linkPathCount = static_cast<int16_t>(links.size());
        for (size_t i = 0; i < links.size(); ++i)
            r.linkPath[i] = links[i];
    }
    static void At(CarRoads& r, int onSegment, float t) {
        r.roadPosition.segment = onSegment;
        r.roadPosition.t = t;
    }
    static constexpr int segment[3] = {0, 1, 2};
    int16_t link[3] = {};
};

TEST_F(KiEscortTest, TheEscortTakesTheEscortedCarsPathOrJoinsItOrPlansAnew) {
    struct Case {
        const char* what;
        float distance;  // KiDistance
        int mySegment, itsSegment;
        std::vector<int16_t> myPath;
        int32_t plan;
        std::vector<int16_t> after;
    };
    const std::vector<int16_t> itsPath = {link[1], link[2]};
    const Case cases[] = {
        {"ahead on the escorted car's path: its path from here", 10.0f, 2, 1, {}, -1, {link[2]}},
        {"behind, on its own path: joins where the escorted car drives",
         -10.0f,
         0,
         1,
         {link[0], link[1]},
         -1,
         {link[0], link[1], link[2]}},
        {"behind, no path of its own: plans anew", -10.0f, 0, 1, {}, 1, {}},
        {"ahead but off the escorted car's path, own path away from it: plans anew",
         10.0f,
         0,
         2,
         {link[0]},
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mine().ki = CarKi{};
        mine().ki.KiDistance = c.distance;
        At(mine(), segment[c.mySegment], 0.5f);
        At(escorted(), segment[c.itsSegment], 0.4f);
        SetPath(mine(), c.myPath);
        SetPath(escorted(), c.itsSegment == 1 ? itsPath : std::vector<int16_t>{link[2]});
        goal = KiGoal{};
        SetEscortGoal(*roads, car(), (*cars)[1], goal);
        EXPECT_EQ(goal.goalSegment, segment[c.itsSegment]);
        EXPECT_FLOAT_EQ(goal.goalParameter, 0.4f);
        EXPECT_EQ(goal.continuePastGoal, 1);
        EXPECT_EQ(goal.plan, c.plan);
        ASSERT_EQ(mine().linkPathCount, static_cast<int16_t>(c.after.size()));
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(mine().linkPath[i], c.after[i]);
        if (!c.after.empty()) {
            ASSERT_EQ(mine().nodePathCount, mine().linkPathCount + 1);
            EXPECT_EQ(mine().nodePath[0], roads->net.links()[static_cast<size_t>(c.after[0])].fromNode);
        }
    }
}

TEST_F(KiEscortTest, TheEscortKeepsItsDistanceAlongTheSharedPath) {
    // The shared path runs over all three roads (100 m each); the escorted
    // car drives north at 20 m/s half-way along the middle road (150 m).
    struct Case {
        float distance;  // KiDistance: ahead (positive) or behind
        int mySegment;
        float myT;
        float mySpeed;
        float limit;
        float brake;
    };
    const Case cases[] = {
        {-10.0f, 0, 0.5f, 20.0f, 65.0f, 0.0f},  // 100 m behind, asked for 10: catch up
        {10.0f, 1, 0.8f, 20.0f, 10.0f, 0.5f},   // 30 m ahead, asked for 10: slow down
        {10.0f, 1, 0.6f, 20.0f, 20.0f, 0.0f},   // 10 m ahead: the escorted car's speed
        {-10.0f, 1, 0.3f, 20.0f, 25.0f, 0.0f},  // 20 m behind: 10 m to make up
    };
    for (const Case& c : cases) {
        mine().ki = CarKi{};
        mine().ki.KiDistance = c.distance;
        At(mine(), segment[c.mySegment], c.myT);
        At(escorted(), segment[1], 0.5f);
        SetPath(mine(), {link[0], link[1], link[2]});
        SetPath(escorted(), {link[1], link[2]});
        car().Vel[2] = c.mySpeed;
        (*cars)[1].Vel[2] = 20.0f;
        goal = KiGoal{};
        UpdateEscortPace(*roads, car(), (*cars)[1], goal);
        EXPECT_NEAR(mine().ki.KiSpeedLimit, c.limit, 0.1f) << c.distance << " " << c.myT;
        EXPECT_NEAR(mine().ki.KiBrakeDemand, c.brake, 1e-3f) << c.distance << " " << c.myT;
    }
    // No shared path: emptied, unless the goal plans anew.
    At(mine(), segment[0], 0.5f);
    SetPath(mine(), {link[0]});
    SetPath(escorted(), {link[2]});
    At(escorted(), segment[2], 0.5f);
    goal = KiGoal{};
    goal.plan = 1;
    UpdateEscortPace(*roads, car(), (*cars)[1], goal);
    EXPECT_EQ(mine().linkPathCount, 1);
    goal.plan = -1;
    UpdateEscortPace(*roads, car(), (*cars)[1], goal);
    EXPECT_EQ(mine().linkPathCount, 0);
}

TEST_F(KiCruiseTest, ACarThatSpunWaitsAndThenCreepsOnInPulses) {
    // The car faces north; its motion turns from 30 degrees off (sliding)
    // to backwards (spun), then it comes to rest.
    mine().ki.KiStopRate = 2.0f;
    car().WheelCount = 4;
    car().WheelsOnGround = 4;
    struct Step {
        float vx, vz;   // m/s
        float contact;  // crash-contact timer
        int32_t spin;   // the spin state afterwards
        bool drives;    // the car may drive this frame
    };
    const Step steps[] = {
        {0.0f, 20.0f, 0.0f, 0, true},     // straight on
        {14.1f, 14.1f, 0.0f, 1, true},    // 45 degrees off: sliding
        {10.0f, -10.0f, 0.0f, 2, false},  // moving backwards: spun, waits 3 s
        {0.0f, 0.5f, 0.0f, 0, false},     // at rest: the wait runs on
    };
    for (const Step& step : steps) {
        car().Vel[0] = step.vx;
        car().Vel[2] = step.vz;
        car().HardContactTimer = step.contact;
        EXPECT_EQ(UpdateSpinWait(*roads, car(), 0.04f), step.drives) << step.vx << " " << step.vz;
        EXPECT_EQ(mine().ki.KiSpinState, step.spin);
    }
    EXPECT_FLOAT_EQ(car().Handbrake, 0.5f);
    EXPECT_EQ(car().Throttle, 0.0f);

    // In a crash the slide does not count.
    mine().ki = CarKi{};
    car().Vel[0] = 14.1f;
    car().Vel[2] = 14.1f;
    car().HardContactTimer = 0.6f;
    EXPECT_TRUE(UpdateSpinWait(*roads, car(), 0.04f));
    EXPECT_EQ(mine().ki.KiSpinState, 0);

    // The wait of 3 s at rest: held for 2 s, then it drives a third of
    // every second (above 0.66 of the wait's last second).
    mine().ki = CarKi{};
    mine().ki.KiStopWait = 3.02f;
    car().Vel[0] = car().Vel[2] = 0.0f;
    car().HardContactTimer = 0.0f;
    int held = 0, driven = 0, firstDrive = -1;
    for (int frame = 0; frame < 150; ++frame) {  // 6 s
        if (UpdateSpinWait(*roads, car(), 0.04f)) {
            ++driven;
            if (firstDrive < 0) firstDrive = frame;
        } else {
            ++held;
        }
    }
    EXPECT_EQ(firstDrive, 50) << "after two seconds";
    EXPECT_EQ(held + driven, 150);
    EXPECT_NEAR(driven, 34, 3) << "about 0.34 s of each of the last four seconds";
}

}  // namespace
}  // namespace bm
