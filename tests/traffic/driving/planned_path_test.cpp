// A traffic driver's planned path on small hand-made graphs: the extension
// through single successors and a junction's connections (a loop stops at
// the first lane, a cycle that misses it at the path's cap), the tracking of
// the vehicle and its aim point, the speed scan, the stops and lane ends
// ahead, and the projection onto a curved lane against dense sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/random.h"
#include "tests/traffic/driving/lane_chain.h"
#include "traffic/driving/planned_path.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_graph_build.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_registry.h"

namespace bm {
namespace {

using test::Chain;

TEST(SpeedDistance, GrowsFromOneToThreeSecondsOfTravel) {
    struct Case {
        float v, distance;
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{5.0f, 50.0f}, Case{8.33f, 83.3f}, Case{14.58f, 291.6f},
                         Case{20.83f, 624.9f}, Case{25.0f, 750.0f}}) {
        EXPECT_NEAR(SpeedDistance(c.v), c.distance, 0.05f) << c.v;
    }
}

// Extension: through the single successors to the lane whose end must be
// claimed; a chain of successors that comes back to the first lane stops
// there; one that loops without it stops at the cap instead of running on
// for ever.
TEST(PlannedPath, ExtendsToTheClaimAndStopsAtALoop) {
    {
        Chain c(4);
        c.Start(0, 0.5f);
        EXPECT_EQ(c.PathLanes(), (std::vector<size_t>{0, 1, 2, 3}));
        EXPECT_EQ(c.lanes[0]->vehicles.size(), 1u) << "entered on its first lane";
        EXPECT_EQ(c.driver.registeredLanes, std::vector<TrafficLane*>{c.lanes[0]});
    }
    {
        Chain c(3);
        c.Link(2, 0);
        c.Start(0, 0.5f);
        EXPECT_EQ(c.PathLanes(), (std::vector<size_t>{0, 1, 2, 0})) << "round to the first lane";
    }
    {
        Chain c(3);
        c.Link(2, 1);  // 0 -> 1 -> 2 -> 1 -> ...
        c.Start(0, 0.5f);
        EXPECT_EQ(c.path().lanes.size(), kMaxPathLanes);
        EXPECT_EQ(c.path().lanes[kMaxPathLanes - 1], c.lanes[(kMaxPathLanes - 1) % 2 == 1 ? 1 : 2]);
    }
}

// Through a junction: the given connection first, then at each further node
// a way drawn by the race's generator (the same state, the same ways).
TEST(PlannedPath, ExtendsThroughAConnectionAndDrawsTheWaysOn) {
    const auto run = [](uint32_t state) {
        Chain c(5);
        c.lanes[0]->isBranch = 1;  // lane 0 ends at a junction: lane 1 or 2
        c.lanes[1]->isBranch = 1;
        c.lanes[2]->isBranch = 0;
        c.lanes[2]->successor = nullptr;
        TrafficGraphNode* node = c.lanes[2]->endNode;
        node->Connect(c.lanes[2]->slot, c.lanes[3]->slot, 4, -1);
        node->Connect(c.lanes[2]->slot, c.lanes[4]->slot, 4, -1);
        c.lanes[3]->isBranch = 1;
        c.lanes[4]->isBranch = 1;
        c.Start(0, 0.5f);
        EXPECT_EQ(c.PathLanes(), std::vector<size_t>{0});
        SimpleRandomState() = state;
        Extend(c.path(), static_cast<int32_t>(c.lanes[2]->slot));
        return c.PathLanes();
    };
    std::vector<size_t> seen;
    for (uint32_t state = 1; state < 40; state += 3) {
        const std::vector<size_t> lanes = run(state);
        ASSERT_EQ(lanes.size(), 3u);
        EXPECT_EQ(lanes[1], 2u);
        EXPECT_TRUE(lanes[2] == 3 || lanes[2] == 4) << lanes[2];
        EXPECT_EQ(run(state), lanes) << "the same draws";
        seen.push_back(lanes[2]);
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), 3u), 0);
    EXPECT_NE(std::count(seen.begin(), seen.end(), 4u), 0);
}

// The vehicle moves along the path: the lane it has passed is dropped (one
// a frame), the driver moves to the next lane's occupants, the length shrinks
// by the distance driven; its deviation is its offset from the lane.
TEST(PlannedPath, TrackingDropsThePassedLaneOneAFrame) {
    Chain c(4);
    c.lanes[0]->tEnd = 1.0f;
    c.Start(0, 0.5f);
    SpeedScan(c.path());
    EXPECT_NEAR(c.path().length, 350.0f, 0.5f);
    float lateral = 0.0f;
    // 2 units right of the lane (which is 3 right of the curve, at x = 3),
    // 20 on.
    Track(c.path(), Vec3{5.0f, 0.0f, 70.0f}, Vec3{3.0f, 0.0f, 90.0f}, true, lateral);
    EXPECT_NEAR(c.driver.param, 0.7f, 1e-3f);
    EXPECT_NEAR(c.driver.deviation, 2.0f, 1e-3f);
    EXPECT_NEAR(lateral, 0.0f, 1e-3f);
    EXPECT_NEAR(c.path().length, 330.0f, 0.5f);
    // Past two lane ends in one frame: only the first lane is dropped.
    Track(c.path(), Vec3{3.0f, 0.0f, 250.0f}, Vec3{3.0f, 0.0f, 270.0f}, true, lateral);
    EXPECT_EQ(c.PathLanes(), (std::vector<size_t>{1, 2, 3}));
    EXPECT_TRUE(c.lanes[0]->vehicles.empty());
    EXPECT_EQ(c.lanes[1]->vehicles.size(), 1u);
    EXPECT_EQ(c.driver.registeredLanes, std::vector<TrafficLane*>{c.lanes[1]});
    EXPECT_GT(c.driver.param, 1.0f) << "projected on from the new lane's start";
    Track(c.path(), Vec3{3.0f, 0.0f, 250.0f}, Vec3{3.0f, 0.0f, 270.0f}, true, lateral);
    EXPECT_EQ(c.PathLanes(), (std::vector<size_t>{2, 3}));
    EXPECT_NEAR(c.driver.param, 0.5f, 1e-3f);
}

// Passing the end of the only lane keeps the vehicle on it: nothing is
// dropped, and the lateral target is the deviation from before the frame.
// An aim point beyond the end of a longer path aims along the vehicle's own
// deviation, and the look lane returns to the first lane.
TEST(PlannedPath, PassingTheOnlyLaneAndAimingBeyondTheEnd) {
    {
        Chain c(1);
        c.Start(0, 0.5f);
        float lateral = 0.0f;
        Track(c.path(), Vec3{4.0f, 0.0f, 60.0f}, Vec3{3.0f, 0.0f, 80.0f}, true, lateral);
        EXPECT_NEAR(c.driver.deviation, 1.0f, 1e-3f);
        Track(c.path(), Vec3{6.0f, 0.0f, 120.0f}, Vec3{3.0f, 0.0f, 140.0f}, true, lateral);
        EXPECT_EQ(c.PathLanes(), std::vector<size_t>{0});
        EXPECT_EQ(c.lanes[0]->vehicles.size(), 1u);
        EXPECT_NEAR(lateral, 1.0f, 1e-3f) << "the deviation before this frame";
    }
    {
        Chain c(2);
        c.Start(0, 0.5f);
        float lateral = 0.0f;
        Track(c.path(), Vec3{5.0f, 0.0f, 60.0f}, Vec3{10.0f, 0.0f, 400.0f}, true, lateral);
        EXPECT_NEAR(c.driver.deviation, 2.0f, 1e-3f);
        EXPECT_NEAR(lateral, 2.0f, 1e-3f);
        EXPECT_EQ(c.path().lookLane, 0u);
        EXPECT_EQ(c.driver.lookParam, 0.0f);
    }
}

// The speed scan: a path that ends within the speed distance of its limit
// plans to stop at its end (a one-lane path at once); a lower limit ahead
// binds where it begins, a higher one only once it lies beyond the
// difference of the two speed distances.
TEST(PlannedPath, SpeedScanFindsTheBindingLimit) {
    {
        Chain c(1);
        c.Start(0, 0.25f);
        EXPECT_NEAR(SpeedScan(c.path()), 75.0f, 1e-3f);
        EXPECT_EQ(c.path().speedLimitAhead, 0.0f);
    }
    {
        Chain c(3, 20.0f);
        c.lanes[2]->speedLimit = 5.0f;  // 50 units of speed distance
        c.Start(0, 0.5f);
        const float d = SpeedScan(c.path());
        EXPECT_NEAR(c.path().length, 250.0f, 1e-2f);
        EXPECT_EQ(c.path().speedLimitAhead, 5.0f) << "5 m/s binds 150 ahead";
        EXPECT_NEAR(d, 150.0f, 1e-2f);
    }
    {
        Chain c(2, 20.0f);
        c.driver.sizeSpeedFactor = 0.5f;  // 10 m/s on both lanes
        c.Start(0, 0.5f);
        SpeedScan(c.path());
        EXPECT_EQ(c.path().speedLimitAhead, 0.0f) << "100 units are short of 10 m/s's 127";
        c.lanes[1]->absoluteLimit = 1;  // 20 m/s: 100 units are short of its 573
        SpeedScan(c.path());
        EXPECT_EQ(c.path().speedLimitAhead, 0.0f);
    }
}

// A stop at the start of a lane ahead, and a lane that ends within a
// distance.
TEST(PlannedPath, StopsAndLaneEndsAhead) {
    Chain c(3);
    c.Start(0, 0.5f);
    float distance = 0.0f;
    EXPECT_FALSE(StopAhead(c.path(), distance));
    const uint32_t stop = CreateObstacleNode(c.registry);
    TrafficGraphNode* node = c.registry.nodes.At(stop);
    c.lanes[2]->startNode = node;
    node->obstacleActive = 1;
    ASSERT_TRUE(StopAhead(c.path(), distance));
    EXPECT_NEAR(distance, 150.0f, 1e-2f);
    EXPECT_FALSE(LaneEndsWithin(c.path(), 1000.0f));
    c.lanes[1]->endsHere = 1;
    EXPECT_TRUE(LaneEndsWithin(c.path(), 150.5f));
    EXPECT_FALSE(LaneEndsWithin(c.path(), 150.0f));
    EXPECT_TRUE(HasLane(c.path(), c.lanes[2]->slot));
    EXPECT_TRUE(ContainsJunction(c.path(), c.lanes[2]->endNode->slot));
    EXPECT_EQ(LastLane(c.path()), c.lanes[2]);
    EXPECT_NEAR(LateralOffsetOf(c.path(), Vec3{7.0f, 5.0f, 150.0f}), 4.0f, 1e-3f);
    EXPECT_EQ(LateralOffsetOf(c.path(), Vec3{0.0f, 0.0f, 400.0f}), std::numeric_limits<float>::max());
}

// The projection onto a curved lane (a quarter circle of radius 100) finds
// the nearest point that dense sampling finds, from a start a quarter of the
// curve away, and its signed distance less the lane's offset.
TEST(PlannedPath, TheProjectionOnACurveAgreesWithDenseSampling) {
    const float k = 4.0f * (std::sqrt(2.0f) - 1.0f) * 100.0f;
    const HermiteSegment quarter{{100, 0, 0}, {0, 0, 100}, {0, 0, k}, {-k, 0, 0}};
    TrafficRegistry registry;
    const uint32_t a = CreateGraphNode(registry), b = CreateGraphNode(registry);
    const uint32_t road = CreateRoad(registry, a, b, quarter, 0, 0, 0);
    TrafficLane& lane = *registry.lanes.At(CreateLane(registry, road, 0, 0, 3.0f, 0, 10.0f, 0.0f, 1.0f));
    for (const float angle : {0.3f, 0.7f, 1.1f}) {
        for (const float radius : {80.0f, 97.0f, 104.0f, 115.0f}) {
            const float q[3] = {radius * std::cos(angle), 2.0f, radius * std::sin(angle)};
            float best = 0.0f, bestDistance = 1e30f;
            for (int i = 0; i <= 20000; ++i) {
                const float t = static_cast<float>(i) / 20000.0f;
                float p[3];
                HermitePoint(quarter, t, p);
                const float d = std::hypot(p[0] - q[0], p[2] - q[2]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = t;
                }
            }
            CurveProjection projection;
            SetProjection(projection, lane);
            float t = std::clamp(best + (best < 0.5f ? 0.25f : -0.25f), 0.0f, 1.0f);
            const float offset = ProjectOnLane(q, t, projection, true);
            EXPECT_NEAR(t, best, 2e-3f) << angle << " " << radius;
            // Inside the bend is to the left of the curve's direction.
            const float side = radius < 100.0f ? -1.0f : 1.0f;
            EXPECT_NEAR(offset, side * bestDistance - 3.0f, 0.05f) << angle << " " << radius;
        }
    }
}

}  // namespace
}  // namespace bm
