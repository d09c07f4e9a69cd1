// The traffic road graph: the registry's slot tables, the build from a road
// network (writer fixtures and the pack's "Town"), the junction nodes'
// conflicts, requests and holds, and the preparation with its lane queries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "platform/random.h"
#include "roads/road_net.h"
#include "tests/support/road_writers.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tests/support/town_grid_writer.h"
#include "traffic/driving/planned_path.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_graph_build.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/tracks/segment_length.h"

namespace bm {
namespace {

using test::RoadNetCurve;
using test::RoadNetWriter;

struct Counted {
    explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
    ~Counted() { --*alive_; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    int* alive_;
};

TEST(TrafficSlotTable, GrowsByHalfAndReusesTheLastFreedSlotFirst) {
    int alive = 0;
    TrafficSlotTable<Counted> table;
    EXPECT_EQ(table.capacity(), 0u);
    const uint32_t capacities[] = {1, 2, 4, 4, 7};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(table.Add(std::make_unique<Counted>(&alive)), i);
        EXPECT_EQ(table.capacity(), capacities[i]) << i;
    }
    EXPECT_EQ(alive, 5);
    table.Remove(2);
    EXPECT_EQ(alive, 4);
    EXPECT_EQ(table.Find(2), nullptr);
    table.Remove(2);  // a free slot: nothing happens
    EXPECT_EQ(table.count(), 4u);
    table.Remove(3);
    EXPECT_EQ(table.Add(std::make_unique<Counted>(&alive)), 3u) << "the slot freed last comes back first";
    EXPECT_EQ(table.Add(std::make_unique<Counted>(&alive)), 2u);
    EXPECT_EQ(table.Add(std::make_unique<Counted>(&alive)), 5u);
    table.Remove(0);
    EXPECT_EQ(table.firstUsed(), 1u);
    std::vector<uint32_t> visited;
    for (auto it = table.begin(); it != table.end(); ++it)
        visited.push_back(it.slot());
    EXPECT_EQ(visited, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    for (uint32_t s = 1; s <= 5; ++s)
        table.Remove(s);
    EXPECT_EQ(table.firstUsed(), table.capacity());
    int seen = 0;
    for (Counted* c : table) {
        (void)c;
        ++seen;
    }
    EXPECT_EQ(seen, 0) << "an emptied table visits nothing";
    EXPECT_EQ(alive, 0);
    table.Add(std::make_unique<Counted>(&alive));
    table.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(table.capacity(), 0u);
    EXPECT_EQ(table.Add(std::make_unique<Counted>(&alive)), 0u);
}

TEST(SegmentLength, OfAStraightAndACurvedSegment) {
    const HermiteSegment straight{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}};
    EXPECT_FLOAT_EQ(SegmentLength(straight, 9), 10.0f);
    EXPECT_FLOAT_EQ(SegmentLength(straight, 64), 10.0f);
    // A quarter circle of radius 100 (tangent length 4 (sqrt 2 - 1) r for
    // a close Hermite fit): about 157.08.
    const float k = 4.0f * (std::sqrt(2.0f) - 1.0f) * 100.0f;
    const HermiteSegment quarter{{100, 0, 0}, {0, 0, 100}, {0, 0, k}, {-k, 0, 0}};
    EXPECT_NEAR(SegmentLength(quarter, 64), 157.08f, 0.5f);
}

// A road network from a writer, loaded.
std::unique_ptr<RoadNet> LoadNet(RoadNetWriter& w) {
    w.GroupLinks();
    static std::vector<uint8_t> bytes;
    bytes = w.Build();
    MemorySource source(bytes);
    auto net = std::make_unique<RoadNet>();
    if (!net->Load(source)) return nullptr;
    return net;
}

void SetLane(RoadNetWriter& w, int segment, int record, float offset, bool reversed, uint8_t turnFlag = 0,
             float speed = 13.9f) {
    test::RoadNetLane& lane = w.segments[static_cast<size_t>(segment)].lanes[static_cast<size_t>(record)];
    lane.offset = offset;
    lane.present = 1;
    lane.direction = reversed ? 1 : 0;
    lane.trafficValue = turnFlag;
    lane.SetTraffic(segment, record, speed);
}

uint32_t Key(int segment, int record) {
    return static_cast<uint32_t>(segment) << 16 | static_cast<uint32_t>(record);
}

struct Graph {
    TrafficRegistry registry;
    TrafficGraphMaps maps;
    TrafficLane* Lane(int segment, int record) {
        const auto found = maps.laneOfRoadLane.find(Key(segment, record));
        return found == maps.laneOfRoadLane.end() ? nullptr : registry.lanes.Find(found->second);
    }
    void Prepare() {
        for (TrafficRoad* road : registry.roads)
            PrepareRoad(*road, registry);
        for (TrafficGraphNode* node : registry.nodes)
            node->Prepare(registry);
        for (TrafficLane* lane : registry.lanes)
            PrepareLane(*lane, registry);
    }
};

TEST(TrafficGraphBuild, RoadsAndLanesFromTheSegments) {
    RoadNetWriter w;
    for (int i = 0; i < 4; ++i)
        w.AddNode(0.0f, 0.0f, 1000.0f * static_cast<float>(i));
    const int plain = w.AddRoad(0, 1);
    SetLane(w, plain, 0, 20.0f, false);
    SetLane(w, plain, 1, -20.0f, true);
    w.segments[static_cast<size_t>(plain)].SetLaneRange(0.0f, 0.0f);  // the whole curve
    w.segments[static_cast<size_t>(plain)].trafficC = 3;
    w.segments[static_cast<size_t>(plain)].flag = 1;
    const int excluded = w.AddRoad(1, 2);
    SetLane(w, excluded, 0, 20.0f, false);
    w.segments[static_cast<size_t>(excluded)].kind = 1;
    w.AddRoad(2, 3);  // no lanes
    const auto net = LoadNet(w);
    ASSERT_NE(net, nullptr);
    Graph g;
    BuildTrafficGraph(*net, g.registry, g.maps);
    EXPECT_EQ(g.registry.nodes.count(), 4u);
    EXPECT_EQ(g.registry.roads.count(), 1u) << "the excluded segment and the one without lanes have no road";
    ASSERT_EQ(g.maps.roadOfSegment.size(), 1u);
    const TrafficRoad& road = *g.registry.roads.At(g.maps.roadOfSegment.at(plain));
    EXPECT_EQ(road.roadClass, 3);
    EXPECT_EQ(road.noSpawn, 1);
    EXPECT_FLOAT_EQ(road.curve->length, 1000.0f);
    const TrafficLane* along = g.Lane(plain, 0);
    const TrafficLane* back = g.Lane(plain, 1);
    ASSERT_NE(along, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(along->tStart, 0.0f);
    EXPECT_FLOAT_EQ(along->tEnd, 1.0f);
    EXPECT_FLOAT_EQ(back->tStart, 1.0f);
    EXPECT_FLOAT_EQ(back->tEnd, 0.0f);
    EXPECT_EQ(back->startNode, road.endNode);
    EXPECT_EQ(back->endNode, road.startNode);
    EXPECT_EQ(along->roadFlag, 1);
    EXPECT_EQ(g.maps.roadLaneOfLane.at(back->slot), Key(plain, 1));
}

// A junction: a street from the south ends at node 1; connections lead on
// to the north (straight), to the east and to the west.
struct Junction {
    RoadNetWriter w;
    int south = 0, north = 0, east = 0, west = 0;
    Junction() {
        const int c = w.AddNode(0, 0, 0);
        const int s = w.AddNode(0, 0, -1000);
        const int n = w.AddNode(0, 0, 1000);
        const int e = w.AddNode(1000, 0, 0);
        const int wst = w.AddNode(-1000, 0, 0);
        south = w.AddRoad(s, c);
        north = w.AddRoad(c, n);
        east = w.AddRoad(c, e);
        west = w.AddRoad(c, wst);
        for (const int seg : {south, north, east, west})
            SetLane(w, seg, 0, 20.0f, false);
    }
    // A connection from the south street's lane into a street's lane with the
    // chord (dx, dz) and the start tangent north.
    test::RoadNetLaneConnection& Connect(int to, float dx, float dz) {
        test::RoadNetLaneConnection c;
        c.sourceKey = Key(south, 0);
        c.destinationKey = Key(to, 0);
        c.curve = {{0, 0, 0}, {dx, 0, dz}, {0, 0, 50}, {dx, 0, dz}};
        c.speedLimit = 8.0f;
        w.laneConnections.push_back(c);
        w.nodes[0].laneConnectionCount = static_cast<int16_t>(w.laneConnections.size());
        return w.laneConnections.back();
    }
};

TEST(TrafficGraphBuild, TurnKindsAtASimpleNode) {
    // The cross product of the start tangent and the chord, both unit: the
    // chord (x, 0, z) with x = 0.01 exactly after the normalisation.
    ASSERT_EQ(0.01f / std::hypot(0.01f, 0.99995f), 0.01f);
    struct Case {
        float dx, dz;
        uint8_t turnFlag;
        uint16_t noTurn;
        uint32_t kind;
    };
    const Case cases[] = {
        {0.01f, 0.99995f, 0, 0, 4},  // a cross product of exactly 0.01: straight
        {0.01f, 0.99995f, 1, 0, 1},  // the same from a lane with the turn flag
        {0.6f, 0.8f, 0, 0, 5},       // bends right (negative): + 1
        {-0.6f, 0.8f, 0, 0, 6},      // bends left (positive): + 2
        {-0.6f, 0.8f, 1, 0, 3},     {0.6f, 0.8f, 1, 0, 2},
        {0.6f, 0.8f, 0, 1, 4},  // the no-turn word keeps the base kind
    };
    for (const Case& c : cases) {
        Junction j;
        j.w.segments[static_cast<size_t>(j.south)].lanes[0].trafficValue = c.turnFlag;
        j.Connect(j.north, c.dx, c.dz).trafficValue = static_cast<int16_t>(c.noTurn);
        const auto net = LoadNet(j.w);
        ASSERT_NE(net, nullptr);
        Graph g;
        BuildTrafficGraph(*net, g.registry, g.maps);
        ASSERT_EQ(g.maps.junctionRecordOfLane.size(), 1u);
        const TrafficLane* turn = g.registry.lanes.At(g.maps.junctionRecordOfLane.begin()->first);
        EXPECT_EQ(turn->turnKind, c.kind) << c.dx << " " << static_cast<int>(c.turnFlag) << " " << c.noTurn;
        EXPECT_EQ(turn->isJunction, 1);
        EXPECT_EQ(turn->road->kind, 3);
        EXPECT_EQ(turn->startNode, turn->endNode);
        // The node's two ways: lane -> turn -> lane, of the turn's kind.
        const TrafficGraphNode& node = *turn->startNode;
        const TrafficTransitionList* in = node.FindOutgoing(g.Lane(j.south, 0)->slot);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->front()->lane, turn->slot);
        EXPECT_EQ(in->front()->kind, c.kind);
        ASSERT_NE(node.FindOutgoing(turn->slot), nullptr);
        EXPECT_EQ(node.FindOutgoing(turn->slot)->front()->lane, g.Lane(j.north, 0)->slot);
    }
}

TEST(TrafficGraphBuild, AConnectionThatStopsShortGetsAnApproachLane) {
    Junction j;
    j.Connect(j.north, 0.0f, 1.0f).trafficFloat = 0.3f;
    const auto net = LoadNet(j.w);
    ASSERT_NE(net, nullptr);
    Graph g;
    BuildTrafficGraph(*net, g.registry, g.maps);
    EXPECT_EQ(g.registry.nodes.count(), 6u) << "a node of its own for the stop";
    ASSERT_EQ(g.maps.junctionRecordOfLane.size(), 2u);
    TrafficLane* south = g.Lane(j.south, 0);
    const TrafficGraphNode* stop = south->endNode;
    EXPECT_EQ(stop->slot, 5u);
    const TrafficTransitionList* toApproach = stop->FindOutgoing(south->slot);
    ASSERT_NE(toApproach, nullptr);
    const TrafficLane* approach = g.registry.lanes.At(toApproach->front()->lane);
    EXPECT_EQ(toApproach->front()->kind, 1u);
    EXPECT_FLOAT_EQ(approach->tStart, 0.0f);
    EXPECT_FLOAT_EQ(approach->tEnd, 0.3f);
    EXPECT_EQ(approach->road->kind, 3);
    const TrafficGraphNode* junction = approach->endNode;
    EXPECT_EQ(junction->slot, g.maps.nodeOfRoadNode.at(0));
    const TrafficLane* turn = g.registry.lanes.At(junction->FindOutgoing(approach->slot)->front()->lane);
    EXPECT_FLOAT_EQ(turn->tStart, 0.3f);
    EXPECT_FLOAT_EQ(turn->tEnd, 1.0f);
    EXPECT_EQ(junction->FindOutgoing(turn->slot)->front()->lane, g.Lane(j.north, 0)->slot);
}

TEST(TrafficGraphBuild, MainConnectionsMergeSideBySideInTheOrderOfTheirOffsets) {
    // Three connections along +z at x = 0 (main), 30 (main, the last: M) and
    // -30 (not main). R, the one starting nearest M's curve, is the first;
    // offsets from R: 0, +30, -30.
    RoadNetWriter w;
    const int c = w.AddNode(0, 0, 0);
    std::vector<int> into;
    for (int i = 0; i < 4; ++i)
        into.push_back(w.AddNode(1000.0f * static_cast<float>(i + 1), 0, -1000));
    const int out = w.AddNode(0, 0, 1000);
    std::vector<int> segs;
    for (int i = 0; i < 3; ++i) {
        segs.push_back(w.AddRoad(into[static_cast<size_t>(i)], c));
        SetLane(w, segs.back(), 0, 0.0f, false, 1);
    }
    const int leaving = w.AddRoad(c, out);
    SetLane(w, leaving, 0, 0.0f, false, 1);
    const float xs[3] = {0.0f, 30.0f, -30.0f};
    const uint8_t main[3] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        test::RoadNetLaneConnection rec;
        rec.sourceKey = Key(segs[static_cast<size_t>(i)], 0);
        rec.destinationKey = Key(leaving, 0);
        rec.curve = {{xs[i], 0, 0}, {xs[i], 0, 100}, {0, 0, 100}, {0, 0, 100}};
        rec.speedLimit = 10.0f;
        rec.trafficFlag = main[i];
        w.laneConnections.push_back(rec);
    }
    w.nodes[static_cast<size_t>(c)].laneConnectionCount = 3;
    const auto net = LoadNet(w);
    ASSERT_NE(net, nullptr);
    Graph g;
    BuildTrafficGraph(*net, g.registry, g.maps);
    const TrafficGraphNode& node = *g.registry.nodes.At(g.maps.nodeOfRoadNode.at(c));
    EXPECT_EQ(node.isMerge, 1);
    std::vector<const TrafficLane*> lanes;
    for (int i = 0; i < 3; ++i) {
        const TrafficTransitionList* on = node.FindOutgoing(g.Lane(segs[static_cast<size_t>(i)], 0)->slot);
        ASSERT_NE(on, nullptr) << i;
        lanes.push_back(g.registry.lanes.At(on->front()->lane));
    }
    // The main connections run along R's curve at their offsets, at 0.8 of
    // their speed, and lead nowhere; the other is a turn of kind 1 (both of
    // its lanes have the turn flag).
    EXPECT_FLOAT_EQ(lanes[0]->offset, 0.0f);
    EXPECT_FLOAT_EQ(lanes[1]->offset, 30.0f);
    EXPECT_FLOAT_EQ(lanes[1]->road->curve->segment.p0[0], 0.0f) << "R's curve";
    EXPECT_FLOAT_EQ(lanes[1]->speedLimit, 8.0f);
    EXPECT_EQ(node.FindOutgoing(lanes[1]->slot), nullptr);
    EXPECT_EQ(lanes[2]->turnKind, 1u);
    EXPECT_EQ(lanes[2]->isJunction, 1);
    // Side by side from the left: -30, 0, 30.
    EXPECT_EQ(lanes[2]->sideLane1, lanes[0]);
    EXPECT_EQ(lanes[0]->sideLane0, lanes[2]);
    EXPECT_EQ(lanes[0]->sideLane1, lanes[1]);
    EXPECT_EQ(lanes[1]->sideLane0, lanes[0]);
    EXPECT_EQ(lanes[1]->sideLane1, nullptr);
    EXPECT_EQ(lanes[2]->sideLane0, nullptr);
}

// Nodes built by hand: ways into target lanes on roads of given curves.
struct Ways {
    TrafficRegistry registry;
    uint32_t node = CreateGraphNode(registry);
    uint32_t from = NewLane({{0, 0, -100}, {0, 0, 0}, {0, 0, 100}, {0, 0, 100}});
    TrafficGraphNode& Node() { return *registry.nodes.At(node); }
    uint32_t NewLane(const HermiteSegment& curve) {
        const uint32_t n = CreateGraphNode(registry);
        const uint32_t road = CreateRoad(registry, n, n, curve, 0, 0, 0);
        return CreateLane(registry, road, 0, 0, 0.0f, 0, 10.0f, 0.0f, 1.0f);
    }
    uint32_t Way(const HermiteSegment& curve, uint32_t kind, uint32_t source) {
        const uint32_t lane = NewLane(curve);
        Node().Connect(source, lane, kind, -1);
        return lane;
    }
    uint32_t Driver() {
        auto d = std::make_unique<TrafficDriver>();
        TrafficDriver* raw = d.get();
        raw->slot = registry.drivers.Add(std::move(d));
        return raw->slot;
    }
    const std::list<uint32_t>& ConflictsOf(uint32_t source, uint32_t target) {
        for (auto& way : *Node().FindOutgoing(source))
            if (way->lane == target) return way->conflicts;
        static const std::list<uint32_t> none;
        return none;
    }
};

TEST(TrafficGraphNode, WhichWaysConflict) {
    Ways n;
    const uint32_t other = n.NewLane({{100, 0, 0}, {200, 0, 0}, {100, 0, 0}, {100, 0, 0}});
    // From the same point (a, b): never; two ways ending on the same point
    // from different points (a, c): always; crossing ways (b with c and d,
    // a with d): yes; side by side (e): no.
    const uint32_t a = n.Way({{0, 0, 0}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}, 1, n.from);
    const uint32_t b = n.Way({{0, 0, 0}, {100, 0, 100}, {0, 0, 100}, {100, 0, 0}}, 3, n.from);
    const uint32_t c = n.Way({{60, 0, 0}, {0, 0, 100}, {0, 0, 100}, {-60, 0, 0}}, 4, other);
    const uint32_t d = n.Way({{-50, 0, 100}, {50, 0, 0}, {100, 0, -100}, {100, 0, -100}}, 4, other);
    const uint32_t e = n.Way({{500, 0, 0}, {500, 0, 100}, {0, 0, 100}, {0, 0, 100}}, 4, other);
    n.Node().uncontrolled = 0;
    n.Node().BuildConflicts(n.registry);
    EXPECT_EQ(n.ConflictsOf(n.from, a), (std::list<uint32_t>{c, d}));
    EXPECT_EQ(n.ConflictsOf(n.from, b), (std::list<uint32_t>{c, d}));
    EXPECT_EQ(n.ConflictsOf(other, c), (std::list<uint32_t>{a, b}));
    EXPECT_EQ(n.ConflictsOf(other, d), (std::list<uint32_t>{a, b}));
    EXPECT_TRUE(n.ConflictsOf(other, e).empty());
    EXPECT_TRUE(n.Node().IsControlled(n.from) == false) << "two ways on";
}

TEST(TrafficGraphNode, AStraightWayIsChosenFiveTimesAsOftenAsASharpTurn) {
    Ways n;
    const uint32_t straight = n.Way({{0, 0, 0}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}, 1, n.from);
    n.Way({{0, 0, 0}, {100, 0, 100}, {0, 0, 100}, {100, 0, 0}}, 3, n.from);
    const uint32_t vehicle = n.Driver();
    SimpleRandomState().store(kSimpleRandomStart);
    int straightCount = 0;
    constexpr int kRuns = 6000;
    for (int i = 0; i < kRuns; ++i)
        straightCount +=
            n.Node().Request(n.registry, vehicle, n.from, false) == static_cast<int32_t>(straight);
    EXPECT_NEAR(straightCount, kRuns * 5 / 6, 150);
    EXPECT_EQ(n.Node().reservations.size(), 1u) << "a new request replaces the reservation";
    // A vehicle without a driver record gets no way.
    EXPECT_EQ(n.Node().Request(n.registry, 99, n.from, false), kNoLane);
}

TEST(TrafficGraphNode, ReservationsOfHigherPriorityHoldAWayOnlyOfALowerOne) {
    Ways n;
    const uint32_t other = n.NewLane({{100, 0, 0}, {200, 0, 0}, {100, 0, 0}, {100, 0, 0}});
    const uint32_t third = n.NewLane({{300, 0, 0}, {400, 0, 0}, {100, 0, 0}, {100, 0, 0}});
    // Three crossing ways from three lanes: kinds 2, 4 and 1.
    const uint32_t w2 = n.Way({{0, 0, 0}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}, 2, n.from);
    const uint32_t w4 = n.Way({{-50, 0, 50}, {50, 0, 50}, {100, 0, 0}, {100, 0, 0}}, 4, other);
    const uint32_t w1 = n.Way({{-50, 0, 40}, {50, 0, 60}, {100, 0, 20}, {100, 0, 20}}, 1, third);
    n.Node().uncontrolled = 0;
    n.Node().BuildConflicts(n.registry);
    const uint32_t a = n.Driver(), b = n.Driver(), c = n.Driver();
    ASSERT_EQ(n.Node().Request(n.registry, a, n.from, false), static_cast<int32_t>(w2));
    ASSERT_EQ(n.Node().Request(n.registry, b, other, false), static_cast<int32_t>(w4));
    ASSERT_EQ(n.Node().Request(n.registry, c, third, false), static_cast<int32_t>(w1));
    // The kind-4 way is held by the kind-2 (and kind-1) reservation before
    // either vehicle entered; the kind-1 way by nothing yet.
    EXPECT_NE(n.Node().BlockingQuery(b), kNoLane);
    EXPECT_TRUE(n.Node().occupancy.empty());
    EXPECT_EQ(n.Node().BlockingQuery(c), kNoLane) << "kind 1 is never held by reservations";
    EXPECT_EQ(n.Node().occupancy.at(w1), (std::list<uint32_t>{c}));
    // Now the kind-2 way is held: a conflicting way is taken.
    EXPECT_EQ(n.Node().BlockingQuery(a), static_cast<int32_t>(w1));
    // The kind-1 vehicle leaves: the kind-2 one goes in; the kind-4 one
    // waits for it.
    n.Node().Release(c);
    EXPECT_EQ(n.Node().BlockingQuery(a), kNoLane);
    EXPECT_EQ(n.Node().BlockingQuery(b), static_cast<int32_t>(w2));
    // A second vehicle on the same way; the first leaves: the second stays.
    const uint32_t d = n.Driver();
    ASSERT_EQ(n.Node().Request(n.registry, d, n.from, false), static_cast<int32_t>(w2));
    EXPECT_EQ(n.Node().BlockingQuery(d), kNoLane);
    n.Node().Release(a);
    EXPECT_EQ(n.Node().occupancy.at(w2), (std::list<uint32_t>{d}));
    EXPECT_EQ(n.Node().reservations.count(a), 0u);
    n.Node().Release(d);
    n.Node().Release(b);
    EXPECT_TRUE(n.Node().occupancy.empty());
    EXPECT_TRUE(n.Node().reservations.empty());
}

TEST(TrafficGraphNode, AnObstacleStopsWhileItsGroupIsActive) {
    TrafficRegistry registry;
    TrafficGraphNode& node = *registry.nodes.At(CreateObstacleNode(registry));
    EXPECT_TRUE(node.IsObstacle());
    EXPECT_EQ(node.BlockingQuery(0), kNoLane);
    EXPECT_FALSE(node.IsStop(0));
    node.obstacleActive = 1;
    EXPECT_EQ(node.BlockingQuery(0), -2);
    EXPECT_TRUE(node.IsStop(0));
    EXPECT_TRUE(node.occupancy.empty());
}

TEST(TrafficGraphPreparation, LanesSideBySideJointsAndDeadEnds) {
    // Three pieces of a two-lane road: 0 -> 1, 2 -> 1 (head to head at 1),
    // 2 -> 3; lanes at -3 (reversed) and 3.
    RoadNetWriter w;
    for (int i = 0; i < 4; ++i)
        w.AddNode(0, 0, 1000.0f * static_cast<float>(i));
    const int a = w.AddRoad(0, 1);
    const int b = w.AddRoad(2, 1);
    const int c = w.AddRoad(2, 3);
    SetLane(w, a, 0, -3.0f, true);
    SetLane(w, a, 1, 3.0f, false);
    SetLane(w, b, 0, -3.0f, true);
    SetLane(w, b, 1, 3.0f, false);
    SetLane(w, c, 0, -3.0f, true);
    SetLane(w, c, 1, 3.0f, false);
    const auto net = LoadNet(w);
    ASSERT_NE(net, nullptr);
    Graph g;
    BuildTrafficGraph(*net, g.registry, g.maps);
    g.Prepare();
    TrafficLane* aBack = g.Lane(a, 0);
    TrafficLane* aOn = g.Lane(a, 1);
    EXPECT_EQ(aBack->sideLane0, aOn) << "left of the reversed lane";
    EXPECT_EQ(aOn->sideLane0, aBack) << "left of the lane along the curve";
    EXPECT_EQ(aOn->sideLane1, nullptr);
    EXPECT_EQ(aOn->road->oneWayMultiLane, 0);
    EXPECT_EQ(aOn->road->samples.size(), 9u);
    // Head to head at node 1: a's lane at 3 runs on into b's reversed lane.
    EXPECT_EQ(aOn->successor, g.Lane(b, 0));
    EXPECT_EQ(g.Lane(b, 1)->successor, aBack);
    // A plain joint at 2 (tail of b, head of c: b's reversed lane into c's).
    EXPECT_EQ(g.Lane(b, 0)->successor, g.Lane(c, 1));
    // The ends of the road: dead ends keep 60 % of their range.
    TrafficLane* end = g.Lane(c, 1);
    EXPECT_EQ(end->endsHere, 1);
    EXPECT_EQ(end->isBranch, 1);
    EXPECT_FLOAT_EQ(end->tEnd, 0.6f);
    EXPECT_EQ(aBack->endsHere, 1);
    EXPECT_FLOAT_EQ(aBack->tEnd, 0.4f);
    EXPECT_EQ(aOn->endsHere, 0);
    EXPECT_EQ(aOn->isBranch, 0);
    EXPECT_EQ(g.Lane(b, 0)->predecessor, aOn);
    EXPECT_EQ(end->predecessor, nullptr) << "a dead end's preparation stops at its end";
    EXPECT_EQ(EndJunctionOf(*aOn), static_cast<int32_t>(g.maps.nodeOfRoadNode.at(3)));
}

TEST(TrafficGraphPreparation, OccupantsAheadAndBehind) {
    TrafficRegistry registry;
    const uint32_t n0 = CreateGraphNode(registry), n1 = CreateGraphNode(registry),
                   n2 = CreateGraphNode(registry);
    const uint32_t r0 =
        CreateRoad(registry, n0, n1, {{0, 0, 0}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100}}, 0, 0, 0);
    const uint32_t r1 =
        CreateRoad(registry, n1, n2, {{0, 0, 100}, {0, 0, 200}, {0, 0, 100}, {0, 0, 100}}, 0, 0, 0);
    TrafficLane& first = *registry.lanes.At(CreateLane(registry, r0, 0, 0, 3.0f, 0, 10.0f, 0.0f, 1.0f));
    TrafficLane& second = *registry.lanes.At(CreateLane(registry, r1, 0, 0, 3.0f, 0, 10.0f, 0.0f, 1.0f));
    TrafficLane& back = *registry.lanes.At(CreateLane(registry, r0, 0, 0, -3.0f, 1, 10.0f, 1.0f, 0.0f));
    first.successor = &second;
    second.predecessor = &first;
    TrafficDriver d[5];
    const float at[5] = {0.5f, 0.2f, 0.8f, 0.3f, 0.6f};
    for (int i = 0; i < 5; ++i)
        d[i].param = at[i];
    AddOccupant(first, d[0]);
    AddOccupant(first, d[1]);
    AddOccupant(first, d[2]);
    AddOccupant(first, d[2]);  // already there
    AddOccupant(second, d[3]);
    AddOccupant(back, d[0]);
    AddOccupant(back, d[4]);
    EXPECT_EQ(first.vehicles, (std::list<TrafficDriver*>{&d[1], &d[0], &d[2]}));
    EXPECT_EQ(back.vehicles, (std::list<TrafficDriver*>{&d[4], &d[0]})) << "descending on a reversed lane";
    EXPECT_EQ(OccupantAhead(first, 0.5f, false), &d[2]) << "strictly ahead";
    EXPECT_EQ(OccupantAhead(first, 0.8f, false), nullptr);
    EXPECT_EQ(OccupantAhead(first, 0.8f, true), &d[3]) << "on the single successor";
    EXPECT_EQ(OccupantBehind(first, 0.5f, false), &d[1]);
    EXPECT_EQ(OccupantBehind(second, 0.1f, true), nullptr);
    EXPECT_EQ(OccupantAhead(back, 0.6f, false), &d[0]);
    EXPECT_EQ(OccupantBehind(back, 0.5f, false), &d[4]);
    d[3].leader = &d[2];
    RemoveOccupant(second, d[3]);
    EXPECT_EQ(d[3].leader, nullptr);
    EXPECT_EQ(OccupantBehind(second, 0.1f, true), &d[2]) << "the predecessor's last";
    first.isBranch = 1;
    EXPECT_EQ(OccupantBehind(second, 0.1f, true), nullptr);
    EXPECT_EQ(OccupantAhead(first, 0.8f, true), nullptr);
    d[2].path = std::make_unique<PlannedPath>(d[2], registry);
    d[2].path->lanes = {&first, &second};
    EXPECT_TRUE(AheadHeadingTo(first, 0.6f, n2));
    EXPECT_FALSE(AheadHeadingTo(first, 0.8f, n2));
    EXPECT_FALSE(AheadHeadingTo(first, 0.6f, n1));
}

// The pack's Town: every street and ring lane runs on through its junctions
// or joints; none ends.
TEST(TrafficGraphBuild, TheTownsGraph) {
    std::vector<uint8_t> bytes;
    {
        const std::string text =
            test::ReadFileText(test::SharedDataPack() + "/Scenarios/Town/V1/Tracks/Roads.net");
        bytes.assign(text.begin(), text.end());
    }
    MemorySource source(bytes);
    RoadNet net;
    ASSERT_TRUE(net.Load(source));
    Graph g;
    BuildTrafficGraph(net, g.registry, g.maps);
    g.Prepare();
    EXPECT_EQ(static_cast<int32_t>(g.registry.nodes.count()), net.nodeCount());
    int streets = 0, ends = 0, straight = 0;
    for (TrafficLane* lane : g.registry.lanes) {
        if (lane->isJunction != 0) continue;
        ++streets;
        ends += lane->endsHere;
        straight += lane->straight;
        EXPECT_TRUE(lane->successor != nullptr || lane->isBranch != 0) << lane->slot;
    }
    EXPECT_EQ(streets, 12 * 2 + 16 * 3);
    EXPECT_EQ(ends, 0) << "every lane leads on";
    EXPECT_GT(straight, 0);
    EXPECT_EQ(g.maps.junctionRecordOfLane.size(), static_cast<size_t>(net.laneConnectionCount()));
    // The ring's roads are one way with three lanes and of road class 2, the
    // streets of class 1 (the classes of the street list's kinds).
    int ring = 0;
    for (TrafficRoad* road : g.registry.roads) {
        ring += road->oneWayThreeLanes;
        if (road->startNode != road->endNode) {
            EXPECT_EQ(road->roadClass, road->oneWayThreeLanes != 0 ? 2 : 1) << road->slot;
        }
    }
    EXPECT_EQ(ring, 16);
}

// The largest generated town of the graph's benchmark, 64 x 64 junctions:
// every street's two lanes run on straight through each junction they
// reach (a node's connection per arriving lane), and the lanes at the
// town's edge end.
TEST(TrafficGraphBuild, ATownOf64By64Junctions) {
    const test::TownGrid grid = test::WriteTownGrid(64);
    MemorySource source(grid.bytes);
    RoadNet net;
    ASSERT_TRUE(net.Load(source));
    Graph g;
    BuildTrafficGraph(net, g.registry, g.maps);
    g.Prepare();
    EXPECT_EQ(grid.roads, 8064);
    EXPECT_EQ(static_cast<int32_t>(g.registry.nodes.count()), net.nodeCount());
    int streets = 0, ends = 0;
    for (TrafficLane* lane : g.registry.lanes) {
        if (lane->isJunction != 0) continue;
        ++streets;
        ends += lane->endsHere;
    }
    EXPECT_EQ(streets, 2 * 8064);
    // The 4 x 64 lanes that arrive at the edge lead nowhere; all others on.
    EXPECT_EQ(ends, 4 * 64);
    EXPECT_EQ(g.maps.junctionRecordOfLane.size(), static_cast<size_t>(net.laneConnectionCount()));
}

}  // namespace
}  // namespace bm
