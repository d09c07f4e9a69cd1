// Obstacles on the planned path, positions on it and its speed advice.

#include "drivers/path_obstacles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "drivers/path_position.h"
#include "drivers/route_planner.h"
#include "tests/drivers/ai_fixtures.h"

namespace bm {
namespace {

using test::Request;
using test::TempDir;
using test::TestObject;

// Fixture that plans on one straight road of 2000 units with real objects in the grid. Tests place
// objects, call PlanAlong and then read the plan's nodes and obstacle records. Those records hold
// plain pointers to the objects, so a test's objects must outlive its reading of them.
class PathObstacleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::LoadNet(net, dir, test::StraightRoad(2000.0f)));
        // Allocate takes the loaded network, so the load has to come first. If it fails, the
        // ASSERT ends SetUp and gtest skips the test body.
        plan.Allocate(net);
    }
    // gtest runs this even when an ASSERT has left the test body early, so the grid is freed on
    // that way out too.
    void TearDown() override { FreeEntityGrid(grid); }

    // Plans along the straight road for the car at (x, 0, 10) driving at
    // 20 m/s, with the objects in the grid.
    void PlanAlong(float x, const std::vector<MovingObject*>& objects, bool ignoreTriggers = false) {
        // Assigning over the member keeps its address, so own stays the same object from one
        // PlanAlong to the next within a test.
        own = TestObject(kMovingComputerCar, {x, 0, 10}, {0, 0, 20});
        std::vector<MovingObject*> all = objects;
        // The car itself goes into the grid like any other object. The plan can tell it from an
        // obstacle only by ownObject, which therefore has to be set before Plan runs.
        all.push_back(&own);
        test::FillGrid(grid, all);
        plan.ownObject = &own;
        RouteRequest request = Request(links, {x, 0, 10}, {0, 0, 1});
        request.ignoreTriggerObstacles = ignoreTriggers ? 1 : 0;
        Plan(plan, request, &grid);
    }

    // Nodes of the refined levels that overlap the along range of the
    // object at z, with their level.
    template <typename F>
    int ForNodesAt(float z, float halfLength, F&& visit) {
        // The count is returned so that callers can check that some node was visited. Without
        // that, expectations inside the visitor would pass unnoticed when no node matches.
        int visited = 0;
        for (int level = 0; level < 3; ++level) {
            for (int i = plan.levelStarts[static_cast<size_t>(level)];
                 i < plan.levelCounts[static_cast<size_t>(level)]; ++i) {
                PathNode& node = plan.levels[static_cast<size_t>(level)][static_cast<size_t>(i)];
                // A node covers the stretch from roadDistance to roadDistance + step, and touching
                // ends count as overlap. For z 300 and half length 20 the range is 280 to 320: a
                // node at 250 with step 50 is visited, one at 330 is not. Comparing roadDistance
                // with a world z works only because this road runs straight along z.
                if (node.roadDistance + node.step < z - halfLength || node.roadDistance > z + halfLength)
                    continue;
                visit(node);
                ++visited;
            }
        }
        return visited;
    }

    TempDir dir;
    RoadNet net;
    RoutePlan plan;
    EntityGrid grid;
    TestObject own;
    const std::vector<int16_t> links{0};
};

// The band is the object's half width of 8 plus a margin of 10 on each side of its centre, so a
// car at lateral 0 blocks -18 to 18. The driving car starts inside that range, at 6 or -6, and the
// path must leave it on the side where the car already is.
TEST_F(PathObstacleTest, AParkedCarInTheMiddleBecomesABandPassedOnTheCarsSide) {
    struct Case {
        float carX;
        bool above;
    };
    for (const Case c : {Case{6.0f, true}, Case{-6.0f, false}}) {
        TestObject parked(kMovingTraffic, {0, 0, 300});
        PlanAlong(c.carX, {&parked});
        const int nodes = ForNodesAt(300.0f, 20.0f, [&](const PathNode& node) {
            EXPECT_FLOAT_EQ(node.band[0], -18.0f);
            EXPECT_FLOAT_EQ(node.band[1], 18.0f);
            // Equal bounds leave the node no room to move sideways, so it cannot be expected to
            // clear the band.
            if (node.bounds[0] == node.bounds[1]) return;  // pinned at the car's line
            if (c.above) {
                EXPECT_GE(node.lateralOffset, 18.0f - 0.5f);
            } else {
                EXPECT_LE(node.lateralOffset, -18.0f + 0.5f);
            }
        });
        EXPECT_GT(nodes, 0) << "car at " << c.carX;
    }
}

// With its centre at -35 the parked car would block -53 to -17, which reaches over the road's
// lower edge. No way past is left on that side, so the lower bound itself moves to -17, the upper
// one stays at 30 and the band remains empty.
TEST_F(PathObstacleTest, ACarOnTheLowerEdgeMovesTheLowerBoundToItsSidePlusTheMargin) {
    TestObject parked(kMovingTraffic, {-35, 0, 300});
    PlanAlong(0.0f, {&parked});
    const int nodes = ForNodesAt(300.0f, 20.0f, [&](const PathNode& node) {
        EXPECT_FLOAT_EQ(node.roadBounds[0], -35.0f + 8.0f + 10.0f);
        EXPECT_FLOAT_EQ(node.roadBounds[1], 30.0f);
        EXPECT_GE(node.lateralOffset, -17.0f - 1e-3f);
        EXPECT_EQ(node.band[0], 0.0f);
    });
    EXPECT_GT(nodes, 0);
}

// The gap is 200 units in both cases, and only the closing speed differs: 0 against a car also
// doing 20 m/s, 20 m/s against a standing one. Only the obstacle that the car is catching up with
// may shape the path.
TEST_F(PathObstacleTest, ACarAheadAtTheSameSpeedIsDroppedAStoppedOneStays) {
    struct Case {
        float speed;
        bool kept;
    };
    for (const Case c : {Case{20.0f, false}, Case{0.0f, true}}) {
        TestObject ahead(kMovingTraffic, {0, 0, 210}, {0, 0, c.speed});
        PlanAlong(0.0f, {&ahead});
        ASSERT_EQ(plan.obstacleCount, 1) << "found on the coarse level";
        const PathObstacle& record = plan.obstacles[0];
        EXPECT_EQ(record.object, &ahead);
        // Dropping does not remove the record, as obstacleCount is 1 in both cases. A dropped one
        // shows by a distance that is not positive and a negative node, so code reading the
        // records has to test for that.
        EXPECT_EQ(record.distance > 0.0f, c.kept) << "speed " << c.speed;
        EXPECT_EQ(record.node >= 0, c.kept);
        int banded = 0;
        // An untouched band is 0 to 0, so a nonzero upper end marks a node the obstacle has
        // reached.
        ForNodesAt(210.0f, 20.0f, [&](const PathNode& node) { banded += node.band[1] != 0.0f ? 1 : 0; });
        EXPECT_EQ(banded > 0, c.kept);
    }
}

// The barrier spans 100 units across the road, leaving no side to pass on, so the result is a stop
// mark on final nodes instead of a band. AdviseSpeed then turns that mark into target speed 0 and
// a brake demand.
TEST_F(PathObstacleTest, ATriggerObstacleStopsThePathUnlessIgnored) {
    TestObject barrier(kMovingTriggerObstacle, {0, 0, 300});
    barrier.bounds = {{-50.0f, -5.0f, -5.0f}, {50.0f, 5.0f, 5.0f}};
    PlanAlong(0.0f, {&barrier});
    int stops = 0;
    for (int i = 0; i < plan.finalCount; ++i)
        stops += plan.finalPath[static_cast<size_t>(i)].stop;
    EXPECT_GT(stops, 0);
    SpeedAdvice advice;
    advice.speed = 30.0f;
    AdviseSpeed(plan, advice, 12.0f);
    EXPECT_EQ(advice.targetSpeed, 0.0f);
    EXPECT_GT(advice.brakeDemand, 0.0f);
    EXPECT_EQ(advice.freeRoad, 0);

    PlanAlong(0.0f, {&barrier}, true);
    stops = 0;
    for (int i = 0; i < plan.finalCount; ++i)
        stops += plan.finalPath[static_cast<size_t>(i)].stop;
    EXPECT_EQ(stops, 0);

    // A barrier whose box already holds the car is behind it.
    barrier.position = {0, 0, 12};
    // At z 12 the box reaches from 7 to 17 and holds the car at z 10. Triggers are not ignored in
    // this call, so the missing stop comes from the barrier's position alone.
    PlanAlong(0.0f, {&barrier});
    stops = 0;
    for (int i = 0; i < plan.finalCount; ++i)
        stops += plan.finalPath[static_cast<size_t>(i)].stop;
    EXPECT_EQ(stops, 0);
}

// Objects are kept out in two ways. The inactive one, the one 260 units to the side and the car
// itself must not get a record, while the one 40 units up and the excluded one may have a record,
// but only a dropped one.
TEST_F(PathObstacleTest, InactiveExcludedAndFarObjectsAreNotCollected) {
    TestObject inactive(kMovingTraffic, {0, 0, 300});
    inactive.active = false;
    TestObject far(kMovingTraffic, {260, 0, 300});
    TestObject high(kMovingTraffic, {0, 40, 200});
    TestObject excluded(kMovingTraffic, {0, 0, 250});
    TestObject near(kMovingTraffic, {0, 0, 400});
    // The exclusion is read while planning, so it has to be set before PlanAlong.
    plan.excludedObject = &excluded;
    PlanAlong(0.0f, {&inactive, &far, &high, &excluded, &near});
    int live = 0;
    for (int i = 0; i < plan.obstacleCount; ++i) {
        const PathObstacle& r = plan.obstacles[static_cast<size_t>(i)];
        EXPECT_NE(r.object, &inactive);
        EXPECT_NE(r.object, &far);
        EXPECT_NE(r.object, &own);
        if (r.object == &high || r.object == &excluded) {
            EXPECT_EQ(r.distance, kObstacleDropped);
        }
        live += r.distance > 0.0f ? 1 : 0;
    }
    // Only the car at z 400 is left as a live obstacle. This also shows that the filters do not
    // throw out too much.
    EXPECT_EQ(live, 1);
}

// The fraction runs from 0 at the first cross-section to 1 at the second, so z 25 of 100 gives
// 0.25. The far end still counts as inside. For a point outside, the coordinates are filled in all
// the same: z 150 gives 1.5 and z -1 gives -0.01.
TEST(SliceCoordinates, InsideOutsideAndDegenerate) {
    PathNode a, b;
    b.roadPoint[2] = 100.0f;
    const PathSlice slice = MakePathSlice(a, b);
    struct Case {
        float point[3];
        bool inside;
        float fraction, lateral, height;
    };
    const Case cases[] = {
        {{5, 2, 25}, true, 0.25f, 5.0f, 2.0f},
        {{-5, 0, 100}, true, 1.0f, -5.0f, 0.0f},
        {{0, 0, -1}, false, -0.01f, 0.0f, 0.0f},
        {{0, 0, 150}, false, 1.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SlicePoint at;
        EXPECT_EQ(SliceCoordinates(c.point, slice, at), c.inside) << c.point[2];
        EXPECT_FLOAT_EQ(at.fraction, c.fraction);
        EXPECT_FLOAT_EQ(at.lateral, c.lateral);
        EXPECT_FLOAT_EQ(at.height, c.height);
    }
    // Both cross-sections through the same point: nothing is inside, and
    // nothing is NaN.
    const PathSlice same = MakePathSlice(a, a);
    SlicePoint at;
    const float point[3] = {0, 0, 0};
    EXPECT_FALSE(SliceCoordinates(point, same, at));
    EXPECT_EQ(at.fraction, 0.0f);
    EXPECT_EQ(at.lateral, 0.0f);
}

TEST(CollectSliceObjects, WithinTheSearchRangeSortedByFraction) {
    // A slice whose second cross-section is turned, objects near and beyond
    // the search range on both sides: exactly those the full slice test
    // takes are collected.
    PathNode a, b;
    b.roadPoint[2] = 100.0f;
    // The turn makes the cross-sections no longer parallel. At 249 units out, the line of the
    // second one lies near z 49.5 on the right and z 150.5 on the left, so the depth of the slice
    // depends on the side.
    const float turn = 0.2f;
    b.lateralAxis[0] = std::cos(turn);
    b.lateralAxis[2] = -std::sin(turn);
    const PathSlice slice = MakePathSlice(a, b);
    std::vector<TestObject> objects{
        TestObject(kMovingTraffic, {249, 0, 50}),  TestObject(kMovingTraffic, {-249, 0, 20}),
        TestObject(kMovingTraffic, {0, 0, 80}),    TestObject(kMovingTraffic, {300, 0, 50}),
        TestObject(kMovingTraffic, {-300, 0, 50}), TestObject(kMovingTraffic, {0, 0, 150}),
    };
    std::vector<MovingObject*> all;
    for (TestObject& o : objects)
        all.push_back(&o);
    EntityGrid grid;
    test::FillGrid(grid, all);
    PathObstacle records[kPlanObstacleCapacity];
    // The third argument names an object to leave out. It lies inside the slice at z 80, so it
    // would be collected otherwise.
    const int32_t n = CollectSliceObjects(slice, 32, &objects[2], grid, records);
    std::vector<const MovingObject*> found;
    for (int32_t i = 0; i < n; ++i) {
        SlicePoint at;
        const Vec3 p = records[i].object->Position();
        const float point[3] = {p.x, p.y, p.z};
        ASSERT_TRUE(SliceCoordinates(point, slice, at));
        EXPECT_LT(std::fabs(at.lateral), 250.0f);
        EXPECT_FLOAT_EQ(records[i].fraction, at.fraction);
        if (i > 0) {
            EXPECT_LE(records[i - 1].fraction, records[i].fraction);
        }
        found.push_back(records[i].object);
    }
    // Each object the full test takes is found, and only those.
    int expected = 0;
    // The expected set comes from SliceCoordinates itself, so this loop checks the grid search and
    // its filters, not the slice geometry.
    for (TestObject& o : objects) {
        SlicePoint at;
        const float point[3] = {o.position.x, o.position.y, o.position.z};
        const bool take =
            &o != &objects[2] && SliceCoordinates(point, slice, at) && std::fabs(at.lateral) < 250.0f;
        expected += take ? 1 : 0;
        EXPECT_EQ(std::find(found.begin(), found.end(), &o) != found.end(), take) << o.position.x;
    }
    EXPECT_EQ(n, expected);
    // Guards against a pass in which both the search and the reference find nothing.
    EXPECT_GE(n, 1);
    EXPECT_EQ(CollectSliceObjects(slice, 1, nullptr, grid, records), 1) << "no more than the free records";
    FreeEntityGrid(grid);
}

// The box is 8 to each side along the object's own x and longer along its own z. The point 15
// units along world x is inside only because the object's z axis now points that way; unturned, it
// would lie beyond the 8.
TEST(PointInObjectBox, TurnedBox) {
    TestObject object(kMovingTraffic, {100, 0, 100});
    // Turned a quarter about the up axis: its own x axis is the world's -z.
    object.rotation.m[0] = 0, object.rotation.m[2] = -1;
    object.rotation.m[6] = 1, object.rotation.m[8] = 0;
    const float insideAlongX[3] = {100, 0, 93};   // 7 along its x
    const float outsideAlongZ[3] = {100, 0, 79};  // beyond 20 along its x
    const float insideAlongZ[3] = {115, 0, 100};  // 15 along its z
    EXPECT_TRUE(PointInObjectBox(object, insideAlongX));
    EXPECT_FALSE(PointInObjectBox(object, outsideAlongZ));
    EXPECT_TRUE(PointInObjectBox(object, insideAlongZ));
    // Its offset of 8 lies along the object's x axis after the turn. Unturned, it would be 8 along
    // the longer z side and so inside.
    const float edge[3] = {100, 0, 92};  // exactly 8: not strictly inside
    EXPECT_FALSE(PointInObjectBox(object, edge));
}

// Fixture without a grid: the tests plan with no objects, fill the final path by hand or leave the
// plan as allocated.
class PathPositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::LoadNet(net, dir, test::StraightRoad(2000.0f)));
        plan.Allocate(net);
    }
    TempDir dir;
    RoadNet net;
    RoutePlan plan;
};

// The parameter belongs to the segment and does not depend on the travel direction: z 1300 of 2000
// is 0.65 even when driving south on link 1. The lateral offset does follow the travel direction,
// so x 5 becomes -5 there. A point behind the start of the path is not found.
TEST_F(PathPositionTest, APointBesideThePathMapsToItsSegmentAndParameter) {
    struct Case {
        int16_t link;
        Vec3 car, direction;
        Vec3 point;
        bool found;
        float parameter, lateral;
    };
    const Case cases[] = {
        {0, {0, 0, 10}, {0, 0, 1}, {5, 0, 700}, true, 0.35f, 5.0f},
        {1, {0, 0, 1990}, {0, 0, -1}, {5, 0, 1300}, true, 0.65f, -5.0f},
        {0, {0, 0, 10}, {0, 0, 1}, {0, 0, -100}, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> links{c.link};
        Plan(plan, Request(links, c.car, c.direction), nullptr);
        ASSERT_GT(plan.finalCount, 2);
        PathPosition at;
        at.position[0] = c.point.x;
        at.position[1] = c.point.y;
        at.position[2] = c.point.z;
        EXPECT_EQ(LocateOnPath(plan, at), c.found) << c.point.z;
        if (!c.found) continue;
        EXPECT_EQ(at.segment, 0);
        EXPECT_NEAR(at.parameter, c.parameter, 1e-3f);
        EXPECT_NEAR(at.lateralOffset, c.lateral, 1e-3f);
        EXPECT_NEAR(at.frame[8] * c.direction.z, 1.0f, 1e-4f) << "forward along the path";
        const int32_t node = FindPathNode(plan, at.segment, at.parameter);
        ASSERT_GE(node, 0);
        const float z = plan.finalPath[static_cast<size_t>(node)].roadPoint[2];
        // Multiplying by the direction's z makes "beyond" mean further along the travel direction,
        // so one check serves both ways.
        EXPECT_GT((z - c.point.z) * c.direction.z, 0.0f) << "the first node beyond it";
    }
    // Segment 5 is not on the path, which gives -1 and not a usable index.
    EXPECT_EQ(FindPathNode(plan, 5, 0.5f), -1);
}

// No Plan call comes first. A caller gets a stop with brake demand 1 from such a path, not a free
// road.
TEST_F(PathPositionTest, ShortPathsAskForAStopAndLocateNothing) {
    SpeedAdvice advice;
    advice.speed = 10.0f;
    EXPECT_EQ(AdviseSpeed(plan, advice), 0.0f);
    EXPECT_EQ(advice.targetSpeed, 0.0f);
    EXPECT_EQ(advice.brakeDemand, 1.0f);
    PathPosition at;
    EXPECT_FALSE(LocateOnPath(plan, at));
}

// A hand-made final path along +z, nodes 10 units apart.
void StraightFinalPath(RoutePlan& plan, int count, float radius) {
    // Writes into nodes that Allocate has already provided and does not resize, so count must fit
    // the allocated path.
    plan.finalCount = count;
    for (int i = 0; i < count; ++i) {
        PathNode& node = plan.finalPath[static_cast<size_t>(i)];
        // Clears what an earlier path left in the node, such as a stop mark, before the few fields
        // needed are set.
        node = PathNode{};
        node.roadPoint[2] = node.pathPoint[2] = 10.0f * static_cast<float>(i);
        node.pathLength = node.roadLength = 10.0f * static_cast<float>(i);
        node.radius = radius;
        // Radius 0 stands for a straight, so it gets curvature 0 instead of a division by zero.
        node.curvature = radius != 0.0f ? 1.0f / radius : 0.0f;
    }
}

// The curve speed is where speed squared over radius equals the given 12: the root of 5 * 12 is
// about 7.75, well under the 20 driven, hence the brake demand. On a straight nothing limits the
// speed, and the target is 1000 with the free road flag set.
TEST_F(PathPositionTest, ASharpCurveGivesItsCurveSpeedAndABrakeDemand) {
    StraightFinalPath(plan, 40, 5.0f);
    SpeedAdvice advice;
    advice.speed = 20.0f;
    const float looked = AdviseSpeed(plan, advice, 12.0f);
    EXPECT_FLOAT_EQ(advice.targetSpeed, std::sqrt(5.0f * 12.0f));
    EXPECT_GT(advice.brakeDemand, 0.0f);
    EXPECT_EQ(advice.freeRoad, 0);
    EXPECT_GT(looked, 0.0f);

    StraightFinalPath(plan, 40, 0.0f);
    // A fresh struct, so that nothing from the curve's advice can carry over into the straight's.
    advice = SpeedAdvice{};
    advice.speed = 20.0f;
    AdviseSpeed(plan, advice, 12.0f);
    EXPECT_EQ(advice.targetSpeed, 1000.0f);
    EXPECT_EQ(advice.brakeDemand, 0.0f);
    EXPECT_EQ(advice.freeRoad, 1);
}

TEST_F(PathPositionTest, CoincidingNodesAndBadGripGiveFiniteAdvice) {
    StraightFinalPath(plan, 10, 30.0f);
    for (int i = 3; i < 10; ++i) {  // nodes 3 ... 9 at one place: ds = 0
        // Equal path lengths make the steps between these nodes 0, which would turn a division by
        // the step into infinity or NaN.
        plan.finalPath[static_cast<size_t>(i)].pathLength = 30.0f;
        plan.finalPath[static_cast<size_t>(i)].forwardAxis[1] = 0.5f;
    }
    // Only finiteness is asked for. The values for a zero, negative, NaN or infinite grip factor
    // are left open.
    for (float grip : {1.0f, 0.0f, -1.0f, NAN, INFINITY}) {
        SpeedAdvice advice;
        advice.speed = 25.0f;
        advice.gripFactor = grip;
        advice.verticalSpeed = 3.0f;
        const float looked = AdviseSpeed(plan, advice, 12.0f);
        EXPECT_TRUE(std::isfinite(looked));
        EXPECT_TRUE(std::isfinite(advice.targetSpeed)) << grip;
        EXPECT_TRUE(std::isfinite(advice.brakeDemand)) << grip;
    }
}

}  // namespace
}  // namespace bm
