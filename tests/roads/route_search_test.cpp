#include <gtest/gtest.h>

#include <vector>

#include "roads/road_net.h"
#include "tests/roads/road_fixtures.h"

namespace bm {
namespace {

using test::RoadNetWriter;
using test::TempDir;

class RouteSearch : public ::testing::Test {
protected:
    void Load() {
        w_.GroupLinks();
        ASSERT_TRUE(test::LoadNet(net_, dir_, w_));
    }
    // Routes and returns the node list (empty when FindRoute returns 0).
    std::vector<int16_t> Route(int start, int goal, int capacity = 32, std::vector<int16_t>* links = nullptr,
                               std::span<const float> costs = {}) {
        std::vector<int16_t> nodes(static_cast<size_t>(capacity), -9);
        std::vector<int16_t> linkOut(static_cast<size_t>(capacity), -9);
        const int32_t count = net_.FindRoute(
            start, goal, nodes, links != nullptr ? std::span<int16_t>(linkOut) : std::span<int16_t>(), costs);
        nodes.resize(static_cast<size_t>(count));
        if (links != nullptr) {
            linkOut.resize(count > 0 ? static_cast<size_t>(count - 1) : 0);
            *links = linkOut;
        }
        return nodes;
    }

    TempDir dir_;
    RoadNetWriter w_;
    RoadNet net_;
};

TEST_F(RouteSearch, StartEqualToGoalAndNodesOutsideTheNetworkGiveNothing) {
    const int a = w_.AddNode(0, 0, 0), b = w_.AddNode(0, 0, 100);
    w_.AddRoad(a, b);
    Load();
    EXPECT_TRUE(Route(a, a).empty());
    EXPECT_TRUE(Route(a, 2).empty());
    EXPECT_TRUE(Route(-1, b).empty());
}

TEST_F(RouteSearch, TwoNodesJoinedByOneLink) {
    const int a = w_.AddNode(0, 0, 0), b = w_.AddNode(0, 0, 100);
    w_.AddRoad(a, b);
    Load();
    std::vector<int16_t> links;
    EXPECT_EQ(Route(a, b, 32, &links), (std::vector<int16_t>{0, 1}));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], w_.LinkIndex(a, b));
    EXPECT_EQ(net_.FindLink(a, b), w_.LinkIndex(a, b));
    EXPECT_EQ(net_.FindLink(b, a), w_.LinkIndex(b, a));
}

// a to d directly over one expensive link, or round over b and c.
TEST_F(RouteSearch, ACheaperThreeLinkDetourBeatsOneExpensiveLink) {
    const int a = w_.AddNode(0, 0, 0), b = w_.AddNode(100, 0, 0), c = w_.AddNode(100, 0, 100);
    const int d = w_.AddNode(0, 0, 100);
    w_.AddRoad(a, d);
    w_.AddRoad(a, b);
    w_.AddRoad(b, c);
    w_.AddRoad(c, d);
    Load();
    std::vector<int16_t> links;
    EXPECT_EQ(Route(a, d, 32, &links), (std::vector<int16_t>{0, 3}));
    // Make the direct link expensive: the detour of three links (cost 30)
    // beats it.
    std::vector<float> costs(net_.defaultLinkCosts().begin(), net_.defaultLinkCosts().end());
    costs[static_cast<size_t>(w_.LinkIndex(a, d))] = 35.0f;
    EXPECT_EQ(Route(a, d, 32, &links, costs), (std::vector<int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(links, (std::vector<int16_t>{static_cast<int16_t>(w_.LinkIndex(a, b)),
                                           static_cast<int16_t>(w_.LinkIndex(b, c)),
                                           static_cast<int16_t>(w_.LinkIndex(c, d))}));
    // A closed link is never used; with every way closed there is no route.
    costs[static_cast<size_t>(w_.LinkIndex(a, d))] = -1.0f;
    costs[static_cast<size_t>(w_.LinkIndex(b, c))] = -1.0f;
    EXPECT_TRUE(Route(a, d, 32, nullptr, costs).empty());
}

TEST_F(RouteSearch, CapacityMustHoldEveryNodeOfTheRoute) {
    // A chain of five nodes: four links.
    int previous = w_.AddNode(0, 0, 0);
    for (int i = 1; i < 5; ++i) {
        const int next = w_.AddNode(0, 0, 100.0f * static_cast<float>(i));
        w_.AddRoad(previous, next);
        previous = next;
    }
    Load();
    EXPECT_TRUE(Route(0, 4, 4).empty());  // k = 4 links need 5 nodes
    EXPECT_EQ(Route(0, 4, 5), (std::vector<int16_t>{0, 1, 2, 3, 4}));
    // A link output too short for the route is refused as well.
    std::vector<int16_t> nodes(5), links(3);
    EXPECT_EQ(net_.FindRoute(0, 4, nodes, links), 0);
}

// At node b the way on to c may only be taken under the turn rule.
class TurnRules : public RouteSearch {
protected:
    void Build(uint16_t allowed, float turnCost, bool detour) {
        a_ = w_.AddNode(0, 0, 0);
        b_ = w_.AddNode(0, 0, 100);
        c_ = w_.AddNode(0, 0, 200);
        w_.AddRoad(a_, b_);
        w_.AddRoad(b_, c_);
        if (detour) {
            // a -> e -> c, 2 x 150 = 300 units against 200 straight.
            const int e = w_.AddNode(50, 0, 100);
            w_.AddRoad(a_, e);
            w_.AddRoad(e, c_);
        }
        w_.GroupLinks();
        w_.AddTurnBlock(b_);
        w_.AddTurnRule(b_, w_.LinkIndex(a_, b_), w_.LinkIndex(b_, c_), allowed, turnCost);
        ASSERT_TRUE(test::LoadNet(net_, dir_, w_));
    }
    int a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(TurnRules, AForbiddenOnlyTurnGivesNoRoute) {
    Build(0, 0.0f, false);
    EXPECT_TRUE(Route(a_, c_).empty());
    // Starting at b there is no arrival, so no rule applies.
    EXPECT_EQ(Route(b_, c_).size(), 2u);
}

TEST_F(TurnRules, ATurnCostIsWeighedAgainstADetour) {
    // The detour costs 2 x 11.18 = 22.4 against 20 straight: a turn cost of
    // 50 sends the route round, a turn cost of 1 does not.
    Build(1, 50.0f, true);
    EXPECT_EQ(Route(a_, c_).size(), 3u);
    EXPECT_NE(Route(a_, c_)[1], b_);
}

TEST_F(TurnRules, ASmallTurnCostKeepsTheStraightRoute) {
    Build(1, 1.0f, true);
    const std::vector<int16_t> route = Route(a_, c_);
    ASSERT_EQ(route.size(), 3u);
    EXPECT_EQ(route[1], b_);
}

}  // namespace
}  // namespace bm
