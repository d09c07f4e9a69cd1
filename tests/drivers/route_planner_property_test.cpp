// Properties of the route planner on random road chains (fixed seeds): every
// path point lies inside its node's bounds, nothing is NaN, and the same
// inputs give bit-identical paths.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "drivers/path_position.h"
#include "drivers/route_planner.h"
#include "tests/drivers/ai_fixtures.h"

namespace bm {
namespace {

using test::RoadNetWriter;
using test::TempDir;
using test::TestObject;

// A chain of curved roads with random turns, lengths (some 0: coinciding
// nodes), widths and slopes; links 0, 2, 4 ... run along the chain.
RoadNetWriter RandomChain(std::mt19937& random, int roads) {
    // One generator is passed in by reference and feeds the whole test, so adding or removing a
    // draw here changes the networks and trials that come after it.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RoadNetWriter w;
    float x = 0.0f, y = 0.0f, z = 0.0f, heading = 0.0f;
    int previous = w.AddNode(x, y, z);
    for (int i = 0; i < roads; ++i) {
        // The first draw makes about one road in ten zero long. The others draw again and get 50
        // to 950 units, so a draw of 0.5 gives 500.
        const float length = unit(random) < 0.1f ? 0.0f : 50.0f + 900.0f * unit(random);
        heading += (unit(random) - 0.5f) * 1.6f;
        x += std::sin(heading) * length;
        z += std::cos(heading) * length;
        // The climb is at most a tenth of the length, up or down. A zero length moves none of the
        // three coordinates, so the new node lands exactly on the previous one.
        y += (unit(random) - 0.5f) * 0.2f * length;
        const int node = w.AddNode(x, y, z);
        // Both references are taken after AddNode has added the new node, so that addition cannot
        // leave them dangling.
        const auto& p0 = w.nodes[static_cast<size_t>(previous)].position;
        const auto& p1 = w.nodes[static_cast<size_t>(node)].position;
        test::RoadNetCurve curve = test::RoadNetCurve::Straight(p0, p1);
        const float bend = (unit(random) - 0.5f) * length;
        // The two end tangents are pushed sideways by opposite amounts. With length 400 and a draw
        // of 0.75 the bend is 100; a zero-length road gets none.
        curve.t0[0] += bend;
        curve.t1[0] -= bend;
        const int s = w.AddSegment(previous, node, curve);
        const float half = 5.0f + 40.0f * unit(random);
        w.segments[static_cast<size_t>(s)].SetProfile(-half, -half / 2, half / 2, half);
        // The forward link is added before the reversed one, which gives the even numbers to the
        // direction along the chain.
        w.AddLink(s, false);
        w.AddLink(s, true);
        previous = node;
    }
    w.GroupLinks();
    return w;
}

// Infinities fail here as well as NaN, since isfinite rejects both. The first bad value ends the
// check.
bool Finite(const PathNode& n) {
    const float* values[] = {n.roadPoint, n.pathPoint, n.lateralAxis, n.upAxis, n.forwardAxis};
    for (const float* v : values) {
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(v[k])) return false;
    }
    const float scalars[] = {n.roadBounds[0],  n.roadBounds[1], n.bounds[0],     n.bounds[1],
                             n.band[0],        n.band[1],       n.lateralOffset, n.momentum,
                             n.pieceParameter, n.roadDistance,  n.step,          n.pathLength,
                             n.roadLength,     n.radius,        n.curvature,     n.speedLimit};
    for (float v : scalars)
        if (!std::isfinite(v)) return false;
    return true;
}

// Bit-identical values (the records' padding is not compared).
bool Same(const PathNode& a, const PathNode& b) {
    // The fields are copied in one fixed order into 22 floats, so both vectors have the same size
    // and memcmp reads no padding.
    auto bits = [](const PathNode& n) {
        std::vector<float> v(n.roadPoint, n.roadPoint + 3);
        v.insert(v.end(), n.pathPoint, n.pathPoint + 3);
        v.insert(v.end(), n.lateralAxis, n.lateralAxis + 3);
        v.insert(v.end(), n.forwardAxis, n.forwardAxis + 3);
        for (float f : {n.bounds[0], n.bounds[1], n.band[0], n.band[1], n.lateralOffset, n.pieceParameter,
                        n.roadDistance, n.pathLength, n.radius, n.curvature})
            v.push_back(f);
        return v;
    };
    const std::vector<float> x = bits(a), y = bits(b);
    // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while two NaNs with
    // the same bits count as equal. That is why finiteness is checked separately.
    return std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0 && a.piece == b.piece &&
           a.stop == b.stop && a.onJunction == b.onJunction;
}

TEST(RoutePlannerProperties, RandomChainsGiveBoundedFiniteRepeatablePaths) {
    TempDir dir;
    std::mt19937 random(52);
    // The standard fixes the output of mt19937 but not how this distribution turns it into floats,
    // so another standard library may produce other networks from the same seed.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int planned = 0;
    for (int network = 0; network < 12; ++network) {
        RoadNet net;
        const RoadNetWriter writer = RandomChain(random, 10);
        ASSERT_TRUE(test::LoadNet(net, dir, writer));
        // Both plans live through the eight trials of a network and receive the same requests in
        // the same order. A plan carries state from one call to the next, so their histories must
        // match for the paths to match.
        RoutePlan plan, again;
        plan.Allocate(net);
        again.Allocate(net);
        EntityGrid grid;
        std::vector<TestObject> objects(6);
        for (int trial = 0; trial < 8; ++trial) {
            // The car near a random point of a random road, facing anywhere
            // (or nowhere: at rest without a heading).
            const int first = static_cast<int>(unit(random) * 9.99f);
            // The route runs from the chosen road to the end of the chain: first = 7 gives the
            // forward links of roads 7, 8 and 9. They are found by segment and direction, not by
            // an assumed link number.
            std::vector<int16_t> links;
            for (int i = first; i < 10; ++i) {
                for (int k = 0; k < net.linkCount(); ++k) {
                    const RoadLink& l = net.links()[static_cast<size_t>(k)];
                    if (l.segment == i && l.reversed == 0) links.push_back(static_cast<int16_t>(k));
                }
            }
            const RoadSegment& seg = net.segments()[static_cast<size_t>(first)];
            float at[3];
            HermitePoint(seg.curve, unit(random), at);
            // The car is moved up to 30 units in x and in z from the curve, while a road's half
            // width can be as small as 5, so some cars start beside the road.
            const test::P3 car{at[0] + (unit(random) - 0.5f) * 60.0f, at[1],
                               at[2] + (unit(random) - 0.5f) * 60.0f};
            test::P3 direction{unit(random) - 0.5f, 0.0f, unit(random) - 0.5f};
            // The direction is overwritten after its draws were made, so trial 0 uses up as many
            // random numbers for it as the other trials.
            if (trial == 0) direction = {0, 0, 0};
            std::vector<MovingObject*> inGrid;
            for (TestObject& o : objects) {
                float p[3];
                const int s = static_cast<int>(unit(random) * 9.99f);
                HermitePoint(net.segments()[static_cast<size_t>(s)].curve, unit(random), p);
                o = TestObject(unit(random) < 0.2f ? kMovingTriggerObstacle : kMovingTraffic,
                               {p[0] + (unit(random) - 0.5f) * 40.0f, p[1], p[2]},
                               {0, 0, (unit(random) - 0.5f) * 40.0f});
                // The grid receives pointers into objects. That vector keeps its six elements and
                // is assigned in place, so the addresses hold from trial to trial.
                inGrid.push_back(&o);
            }
            test::FillGrid(grid, inGrid);
            RouteRequest request = test::Request(links, car, direction);
            request.lanes = nullptr;
            Plan(plan, request, &grid);
            Plan(again, request, &grid);
            // Equal counts are required first, because the loop below uses the same index for both
            // paths.
            ASSERT_EQ(plan.finalCount, again.finalCount);
            // An empty path passes the node loop without a single check, so the trials that gave a
            // path are counted for the test's last expectation.
            planned += plan.finalCount > 0 ? 1 : 0;
            for (int i = 0; i < plan.finalCount; ++i) {
                const PathNode& node = plan.finalPath[static_cast<size_t>(i)];
                ASSERT_TRUE(Finite(node)) << "network " << network << " trial " << trial << " node " << i;
                EXPECT_GE(node.lateralOffset, node.bounds[0] - 1e-3f);
                EXPECT_LE(node.lateralOffset, node.bounds[1] + 1e-3f);
                EXPECT_TRUE(Same(node, again.finalPath[static_cast<size_t>(i)]))
                    << "network " << network << " trial " << trial << " node " << i;
            }
            SpeedAdvice advice;
            advice.speed = 40.0f * unit(random);
            // The advice is also asked for when the plan came out empty, so that case has to give
            // finite numbers too.
            EXPECT_TRUE(std::isfinite(AdviseSpeed(plan, advice, 12.0f)));
            EXPECT_TRUE(std::isfinite(advice.targetSpeed));
            EXPECT_TRUE(std::isfinite(advice.brakeDemand));
            PathPosition position;
            position.position[0] = car.x;
            position.position[1] = car.y;
            position.position[2] = car.z;
            // Located or not, the position's fields must stay finite.
            static_cast<void>(LocateOnPath(plan, position));
            EXPECT_TRUE(std::isfinite(position.parameter) && std::isfinite(position.lateralOffset));
        }
        FreeEntityGrid(grid);
    }
    // There are 12 * 8 = 96 trials, and more than 40 must give a path, or the checks above would
    // have proved little.
    EXPECT_GT(planned, 40) << "most trials give a path";
}

}  // namespace
}  // namespace bm
