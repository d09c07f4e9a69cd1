// The route planner: pieces and coarse samples from the route, the
// relaxation inside the corridor, the refinement, and the final path.

#include "drivers/route_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/drivers/ai_fixtures.h"
#include "tests/support/allocation_count.h"

namespace bm {
namespace {

using test::Request;
using test::TempDir;

// GoogleTest builds a new fixture for each test, so no plan state passes between tests. Within one
// test, repeated Plan calls share the plan and what it carries over.
class RoutePlannerTest : public ::testing::Test {
protected:
    // The plan is allocated from the loaded network, so loading comes first. A failed load leaves
    // this method before Allocate runs.
    void Load(const test::RoadNetWriter& writer) {
        ASSERT_TRUE(test::LoadNet(net, dir, writer));
        plan.Allocate(net);
    }

    TempDir dir;
    RoadNet net;
    RoutePlan plan;
};

TEST_F(RoutePlannerTest, OneLongStraightLinkGivesAStraightLineAtTheFixedOffset) {
    Load(test::StraightRoad(2000.0f));
    const std::vector<int16_t> links{0};
    RouteRequest request = Request(links, {3, 0, 10}, {0, 0, 1});
    // The fixed offset equals the car's own x of 3, so the path has no sideways move to make and x
    // = 3 can be expected at every node.
    request.useFixedOffset = 1;
    request.fixedOffset = 3.0f;
    Plan(plan, request, nullptr);

    ASSERT_EQ(plan.pieceCount, 1);
    EXPECT_EQ(plan.pieces[0].kind, kPieceSegment);
    EXPECT_FLOAT_EQ(plan.pieces[0].length, 2000.0f);
    // ceil(2000 / 360) = 6 samples along the link, and its end.
    ASSERT_EQ(plan.levelCounts[3], 7);
    // The samples start at the beginning of the link and not at the car, which stands at z = 10.
    // They are 333.3 apart, so sample 3 lies at 1000.
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(plan.levels[3][static_cast<size_t>(i)].roadPoint[2],
                    2000.0f * static_cast<float>(i) / 6.0f, 1e-2f);
    // More nodes than the seven coarse ones show that finer levels went into the final path.
    ASSERT_GT(plan.finalCount, 7);
    for (int i = 0; i < plan.finalCount; ++i) {
        const PathNode& node = plan.finalPath[static_cast<size_t>(i)];
        EXPECT_NEAR(node.pathPoint[0], 3.0f, 1e-3f) << "node " << i;
        EXPECT_LT(std::fabs(node.curvature), 1e-6f) << "straight";
        if (i > 0) {
            // Strictly growing z also rules out a doubled or backward node where two levels meet.
            EXPECT_GT(node.pathPoint[2], plan.finalPath[static_cast<size_t>(i - 1)].pathPoint[2]);
        }
    }
    for (int level = 0; level < kPlanLevels; ++level)
        EXPECT_EQ(plan.relaxPasses[static_cast<size_t>(level)], 7) << "a straight line is relaxed already";
    EXPECT_GT(plan.levelCounts[0], 2) << "the finest level next to the car";
    // The wide tolerance allows for a spacing that is only near 32.
    EXPECT_NEAR(plan.levels[0][1].roadDistance - plan.levels[0][0].roadDistance, 32.0f, 4.0f);
}

TEST_F(RoutePlannerTest, ATurnGivesSegmentJunctionSegmentWithTheCurvesMiddleAsNode) {
    test::TurnRoads roads = test::TurnRoad();
    Load(roads.writer);
    const std::vector<int16_t> links{static_cast<int16_t>(roads.linkAB), static_cast<int16_t>(roads.linkBC)};
    Plan(plan, Request(links, {0, 0, 10}, {0, 0, 1}), nullptr);

    // The junction curve replaces the last tenth of the first link and the first tenth of the
    // second, hence the end at 0.9 and the start at 0.1 checked below.
    ASSERT_EQ(plan.pieceCount, 3);
    EXPECT_EQ(plan.pieces[0].kind, kPieceSegment);
    EXPECT_FLOAT_EQ(plan.pieces[0].end, 0.9f);
    EXPECT_EQ(plan.pieces[1].kind, kPieceJunction);
    EXPECT_EQ(plan.pieces[1].index, 0);
    EXPECT_FLOAT_EQ(plan.pieces[1].corridor[0], -30.0f);
    EXPECT_FLOAT_EQ(plan.pieces[2].start, 0.1f);
    EXPECT_EQ(plan.pieces[2].afterJunction, 1);
    // The start distance sums the pieces before it: 900 of the first link and 157 of the curve.
    EXPECT_FLOAT_EQ(plan.pieces[2].startDistance, 900.0f + 157.0f);
    bool middle = false;
    for (int i = 0; i < plan.levelCounts[3]; ++i) {
        const PathNode& node = plan.levels[3][static_cast<size_t>(i)];
        // The exact comparison works because 0.5 has an exact float value. A sample merely close
        // to the middle of the curve does not count.
        if (node.piece == 1 && node.pieceParameter == 0.5f) middle = node.onJunction != 0;
    }
    EXPECT_TRUE(middle);
    ASSERT_GT(plan.finalCount, 3);
    bool curved = false;
    for (int i = 0; i < plan.finalCount; ++i)
        curved = curved || plan.finalPath[static_cast<size_t>(i)].radius < 0.0f;
    EXPECT_TRUE(curved) << "a right turn has negative radius values";
}

TEST_F(RoutePlannerTest, ALaneOnAReversedLinkTakesTheNegatedLaneOffset) {
    Load(test::StraightRoad(1000.0f));
    const std::vector<int16_t> links{1};  // against the segment
    const std::vector<int8_t> lanes{1};
    RouteRequest request = Request(links, {0, 0, 990}, {0, 0, -1});
    // The request holds just a pointer to the lanes, so the vector has to outlive the Plan call.
    // It has one entry for the one link.
    request.lanes = lanes.data();
    Plan(plan, request, nullptr);
    ASSERT_EQ(plan.pieceCount, 1);
    EXPECT_EQ(plan.pieces[0].reversed, 1);
    EXPECT_FLOAT_EQ(plan.pieces[0].lateralOffset, -5.0f);
    // The lateral axis turns with the direction: -5 along it lies at x = +5.
    const PathNode& last = plan.levels[3][static_cast<size_t>(plan.levelCounts[3] - 1)];
    // The last coarse node is the one farthest from the car, which starts at x = 0 and so is not
    // yet on its lane.
    EXPECT_NEAR(last.pathPoint[0], 5.0f, 1e-3f);
}

TEST_F(RoutePlannerTest, ReplanningInsideAJunctionCurveStartsWithIt) {
    test::TurnRoads roads = test::TurnRoad();
    Load(roads.writer);
    const std::vector<int16_t> both{static_cast<int16_t>(roads.linkAB), static_cast<int16_t>(roads.linkBC)};
    // Inside the curve, still on the first link.
    Plan(plan, Request(both, {40, 0, 970}, {0.7f, 0, 0.7f}), nullptr);
    ASSERT_GE(plan.levelCounts[3], 2);
    EXPECT_EQ(plan.levels[3][0].onJunction, 1);
    // Plan leaves the curve it is in, and the link that follows it, in the plan for the next call.
    EXPECT_EQ(plan.carriedJunction, 0);
    EXPECT_EQ(plan.carriedLink, roads.linkBC);

    // The car's road position moved on to the second link.
    const std::vector<int16_t> second{static_cast<int16_t>(roads.linkBC)};
    Plan(plan, Request(second, {45, 0, 975}, {0.7f, 0, 0.7f}), nullptr);
    ASSERT_GE(plan.pieceCount, 2);
    // This request names only the second link, so the curve at its start can come only from what
    // the previous call carried over.
    EXPECT_EQ(plan.pieces[0].kind, kPieceJunction);
    EXPECT_EQ(plan.pieces[1].afterJunction, 1);
    EXPECT_GT(plan.finalCount, 2);

    // A route that does not continue from the curve does not take it.
    const std::vector<int16_t> back{static_cast<int16_t>(roads.linkBA)};
    // The carried state is set by hand, so this case does not depend on what the second call left.
    // The route's link BA differs from the carried link BC, so the curve must be dropped.
    plan.carriedJunction = 0;
    plan.carriedLink = static_cast<int16_t>(roads.linkBC);
    Plan(plan, Request(back, {0, 0, 500}, {0, 0, -1}), nullptr);
    ASSERT_GE(plan.pieceCount, 1);
    EXPECT_EQ(plan.pieces[0].kind, kPieceSegment);
}

TEST_F(RoutePlannerTest, NoPathWithoutLinksOrWithALinkOutsideTheNetwork) {
    Load(test::StraightRoad(1000.0f));
    struct Case {
        std::vector<int16_t> links;
    };
    // The cases are no links at all, an index past the end and a negative index. The straight road
    // has links 0 and 1.
    const Case cases[] = {{{}}, {{7}}, {{-1}}};
    for (const Case& c : cases) {
        RouteRequest request = Request(c.links, {0, 0, 10}, {0, 0, 1});
        // The empty case also passes a null pointer, whatever an empty vector's data() would
        // return.
        if (c.links.empty()) request.links = nullptr;
        Plan(plan, request, nullptr);
        EXPECT_EQ(plan.finalCount, 0);
        EXPECT_EQ(plan.pieceCount, 0);
    }
    // A car beyond the end of its only link: fewer than two coarse nodes.
    const std::vector<int16_t> links{0};
    // The link index is valid here, so the path fails later than in the cases above, and
    // pieceCount is not checked.
    Plan(plan, Request(links, {0, 0, 5000}, {0, 0, 1}), nullptr);
    EXPECT_EQ(plan.finalCount, 0);
}

TEST_F(RoutePlannerTest, ALevelWithoutLengthIsNotRefinedAndTheCoarserLevelEndsThePath) {
    Load(test::StraightRoad(1000.0f));
    const std::vector<int16_t> links{0};
    // A full plan comes first so that level 3 holds real nodes, which are then overwritten with
    // copies of the first.
    Plan(plan, Request(links, {0, 0, 10}, {0, 0, 1}), nullptr);
    // Three coarse nodes at one place.
    plan.levelCounts[3] = 3;
    plan.levelStarts[3] = 0;
    for (int i = 1; i < 3; ++i)
        plan.levels[3][static_cast<size_t>(i)] = plan.levels[3][0];
    RefineLevel(plan, 3);
    // A count of 0 with an end of -1 marks a level that was not refined.
    EXPECT_EQ(plan.levelCounts[2], 0);
    EXPECT_EQ(plan.levelEnds[2], -1);
    // Levels 1 and 0 still hold nodes from the full plan. Their counts are cleared so that
    // AssemblePath does not take them into the path.
    plan.levelCounts[1] = plan.levelCounts[0] = 0;
    // The path has to be assembled before its curvature and lengths can be worked out, so these
    // three calls keep this order.
    AssemblePath(plan);
    ComputeCurvature(plan);
    MeasurePath(plan);
    ASSERT_EQ(plan.finalCount, 3) << "the coarse level";
    for (int i = 0; i < plan.finalCount; ++i) {
        const PathNode& node = plan.finalPath[static_cast<size_t>(i)];
        // Exact zeros are expected: the nodes coincide, and dividing by their distance would have
        // given NaN or infinity.
        EXPECT_EQ(node.pathLength, 0.0f);
        EXPECT_EQ(node.radius, 0.0f);
        EXPECT_TRUE(std::isfinite(node.lateralOffset));
    }
    // A relaxation of coinciding nodes adds no force.
    EXPECT_EQ(RelaxLevel(plan, 3, 0.5f), 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(plan.levels[3][static_cast<size_t>(i)].lateralOffset));
}

TEST_F(RoutePlannerTest, PlanningAllocatesNothing) {
    test::TurnRoads roads = test::TurnRoad();
    Load(roads.writer);
    const std::vector<int16_t> links{static_cast<int16_t>(roads.linkAB), static_cast<int16_t>(roads.linkBC)};
    test::TestObject parked(kMovingTraffic, {0, 0, 300});
    EntityGrid grid;
    test::FillGrid(grid, {&parked});
    // Request, grid and link vector are built before counting starts, and the checks run after it
    // stops, because these may allocate themselves.
    const RouteRequest request = Request(links, {5, 0, 10}, {0, 0, 1});
    test::CountAllocations(true);
    const int64_t before = test::Allocations();
    Plan(plan, request, &grid);
    const int64_t after = test::Allocations();
    test::CountAllocations(false);
    EXPECT_EQ(after, before);
    // A plan that gave up early would also allocate nothing, so a real path is required as well.
    EXPECT_GT(plan.finalCount, 0);
    FreeEntityGrid(grid);
}

}  // namespace
}  // namespace bm
