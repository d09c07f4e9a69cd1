/*
 * Tests loading a binary road network, the link costs derived from it and, in passing, route
 * search over it. RoadNetWriter collects nodes, segments and links in memory, GroupLinks prepares
 * the link table, and test::LoadNet brings the result into a RoadNet through a temporary
 * directory. Refusal tests start from the bytes of one small valid network, damage a single place
 * and expect both a failed load and an empty RoadNet. Cost tests put several links on one segment
 * and compare the result of BuildLinkCosts with values worked out by hand. GroupLinks has to run
 * again whenever links were added, before the network is loaded.
 */
#include "roads/road_net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/roads/road_fixtures.h"
#include "tests/support/town_grid_writer.h"

namespace bm {
namespace {

using test::RoadNetWriter;
using test::TempDir;

// Three nodes in an L, two roads, turn rules at the middle node and one lane
// connection: every table of the format.
RoadNetWriter FullNet() {
    // The links must be grouped before the turn rule is added, because AddTurnRule takes link
    // positions from LinkIndex. Regrouping later could leave the rule pointing at other links.
    RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 100), c = w.AddNode(100, 0, 100);
    w.AddRoad(a, b);
    w.AddRoad(b, c);
    w.GroupLinks();
    w.AddTurnBlock(b);
    w.AddTurnRule(b, w.LinkIndex(a, b), w.LinkIndex(b, c), 1, 5.0f);
    test::RoadNetLaneConnection lane;
    // A lane key holds the segment in its upper 16 bits and the lane in its lower 16 bits, so this
    // connection leads from segment 0, lane 0 to segment 1, lane 1, whose key is 0x10001.
    lane.sourceKey = 0u << 16 | 0;
    lane.destinationKey = 1u << 16 | 1;
    lane.length = 42.0f;
    w.laneConnections.push_back(lane);
    // The connection was pushed straight into the table, so node b has to be told by hand that it
    // owns one entry starting at index 0.
    w.nodes[static_cast<size_t>(b)].laneConnectionCount = 1;
    w.nodes[static_cast<size_t>(b)].firstLaneConnection = 0;
    return w;
}

// Checks the six table counts and the costs built at load. The EXPECT macros let the calling loop
// go on after a mismatch, so one run reports every failing case.
void ExpectCleared(const RoadNet& net) {
    EXPECT_EQ(net.nodeCount(), 0);
    EXPECT_EQ(net.linkCount(), 0);
    EXPECT_EQ(net.segmentCount(), 0);
    EXPECT_EQ(net.laneConnectionCount(), 0);
    EXPECT_EQ(net.junctionCurveCount(), 0);
    EXPECT_EQ(net.turnTableSize(), 0);
    EXPECT_TRUE(net.defaultLinkCosts().empty());
}

// The values set here differ from one another, so a field read from a neighbour's place would show
// up as a mismatch.
TEST(RoadNetLoad, ReadsEveryTableAsItStandsInTheFile) {
    TempDir dir;
    RoadNetWriter w = FullNet();
    w.segments[1].lanes[2] = {-3.5f, 1, 1, 9, 1234, -5};
    w.segments[1].trafficA = 77;
    w.segments[0].minimumSpeed = 12.5f;
    w.links[1].speedValue = 33.0f;
    RoadNet net;
    ASSERT_TRUE(test::LoadNet(net, dir, w));
    EXPECT_EQ(net.nodeCount(), 3);
    EXPECT_EQ(net.segmentCount(), 2);
    // Each AddRoad makes one segment with a link in either direction, so two roads give 2 segments
    // and 4 links.
    EXPECT_EQ(net.linkCount(), 4);
    EXPECT_EQ(net.laneConnectionCount(), 1);
    EXPECT_EQ(net.junctionCurveCount(), 1);
    // Node b has two links, and its block pairs 2 arrivals with 2 departures, which makes 4
    // entries. No other node has a block.
    EXPECT_EQ(net.turnTableSize(), 4);
    EXPECT_EQ(net.nodes()[1].position[2], 100.0f);
    EXPECT_EQ(net.nodes()[1].linkCount, 2);
    const RoadLane& lane = net.segments()[1].lanes[2];
    EXPECT_EQ(lane.offset, -3.5f);
    EXPECT_EQ(lane.direction, 1);
    EXPECT_EQ(lane.trafficValue, 9);
    EXPECT_EQ(lane.trafficB, -5);
    EXPECT_EQ(net.segments()[1].trafficA, 77);
    EXPECT_EQ(net.segments()[0].minimumSpeed, 12.5f);
    EXPECT_EQ(net.segments()[0].profile[3].offsets[3], 10.0f);
    EXPECT_EQ(net.links()[1].speedValue, 33.0f);
    EXPECT_EQ(net.junctionCurves()[0].turnCost, 5.0f);
    EXPECT_EQ(net.laneConnections()[0].length, 42.0f);
    EXPECT_EQ(net.laneConnections()[0].destinationKey, 0x10001u);
    EXPECT_EQ(net.defaultLinkCosts().size(), 4u);
}

// A network needs nodes, segments and links, but zero lane connections, junction curves and turn
// entries are valid and must still load.
TEST(RoadNetLoad, OptionalTablesMayBeAbsent) {
    TempDir dir;
    RoadNetWriter w;
    w.AddRoad(w.AddNode(0, 0, 0), w.AddNode(0, 0, 50));
    w.GroupLinks();
    RoadNet net;
    ASSERT_TRUE(test::LoadNet(net, dir, w));
    EXPECT_EQ(net.laneConnectionCount(), 0);
    EXPECT_EQ(net.junctionCurveCount(), 0);
    EXPECT_EQ(net.turnTableSize(), 0);
    EXPECT_TRUE(net.junctionCurves().empty());
}

TEST(RoadNetLoad, RefusesBadHeadersAndLeavesTheNetworkCleared) {
    TempDir dir;
    const std::vector<uint8_t> good = FullNet().Build();
    RoadNet net;
    EXPECT_FALSE(net.Load(dir / "missing.net"));
    ExpectCleared(net);
    // Every single bit of the version matters.
    for (int bit = 0; bit < 32; ++bit) {
        // The version is the four bytes from offset 4. Bit 17, for example, is in byte 4 + 17 / 8
        // = 6 under the mask 1 << 1 = 2.
        std::vector<uint8_t> bad = good;
        bad[4 + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        // The valid file is loaded first in each round, so that the refused load has a filled
        // network to clear. Without it the check below would pass on a network that was empty
        // already.
        ASSERT_TRUE(test::LoadNet(net, dir, good));
        EXPECT_FALSE(test::LoadNet(net, dir, bad)) << "version bit " << bit;
        ExpectCleared(net);
    }
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    EXPECT_FALSE(test::LoadNet(net, dir, magic));
    // Tries every proper prefix, from an empty file to one that lacks only its last byte, so the
    // cut falls inside the header and inside each table in turn.
    for (size_t length = 0; length < good.size(); ++length) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_FALSE(test::LoadNet(net, dir, cut)) << length << " bytes";
    }
    ExpectCleared(net);
    // Bytes after the last table are not read.
    std::vector<uint8_t> longer = good;
    longer.resize(good.size() + 100, 0xEE);
    EXPECT_TRUE(test::LoadNet(net, dir, longer));
}

// Each case overwrites one 32-bit count in the header. Zero is tried only for the three required
// tables.
TEST(RoadNetLoad, RefusesCountsThatTheIndicesOrRouteSearchCannotHold) {
    TempDir dir;
    const std::vector<uint8_t> good = FullNet().Build();
    struct Case {
        size_t offset;
        int32_t value;
    };
    // 32768 is one more than a signed 16-bit index can reach. The link count 4096 is below what
    // route search holds, as the 64 by 64 town shows, but this file has only 4 links, so its
    // length rules the count out.
    const Case cases[] = {
        {8, 0},           {12, 0},
        {16, 0},  // node, segment, link counts must be non-zero
        {8, -1},          {12, -3},
        {16, -1},         {20, -1},
        {24, -1},         {28, -2},
        {8, 32768},       {12, 32768},
        {20, 32768},      {24, 32768},
        {28, 32768},      {16, 4096},
        {16, 0x7FFFFFFF}, {8, static_cast<int32_t>(0x80000000u)},
        {12, 1000},  // more segments than the file holds
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        RoadNet net;
        EXPECT_FALSE(test::LoadNet(net, dir, bad)) << "offset " << c.offset << " value " << c.value;
        ExpectCleared(net);
    }
}

TEST(RoadNetLoad, TakesTheLargestNetworkThatRouteSearchHolds) {
    TempDir dir;
    RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 10);
    // All links share one segment and run from a to b, which reaches the link limit with only two
    // nodes and one segment and keeps the route at 2 nodes.
    const int s = w.AddSegment(a, b);
    for (int i = 0; i < kMaxRouteLinks; ++i)
        w.AddLink(s, false);
    w.GroupLinks();
    RoadNet net;
    ASSERT_TRUE(test::LoadNet(net, dir, w));
    EXPECT_EQ(net.linkCount(), kMaxRouteLinks);
    int16_t nodes[4];
    EXPECT_EQ(net.FindRoute(a, b, nodes), 2);
    // One link beyond kMaxRouteLinks must be refused at load, so the limit itself is the last
    // accepted count.
    w.AddLink(s, false);
    w.GroupLinks();
    EXPECT_FALSE(test::LoadNet(net, dir, w));
}

// A town of 64 x 64 junctions has 16,128 links, more than a route search
// with room for 4,095 links held: the network loads and a route crosses it
// from corner to corner, along 126 streets (the Manhattan distance); a
// smaller network loaded after it into the same network still routes.
TEST(RoadNetLoad, TakesATownOf64By64Junctions) {
    TempDir dir;
    RoadNet net;
    ASSERT_TRUE(test::LoadNet(net, dir, test::WriteTownGrid(64).bytes));
    // Each axis has 64 rows of 63 streets, and each street has two links: 2 x 64 x 63 x 2 =
    // 16,128.
    EXPECT_EQ(net.linkCount(), 16128);
    std::vector<int16_t> nodes(200);
    // Corner to corner takes 63 + 63 = 126 streets, and FindRoute returns the number of nodes, one
    // more than that. In the 4 by 4 town below it is 3 + 3 + 1 = 7.
    EXPECT_EQ(net.FindRoute(0, 64 * 64 - 1, nodes), 127);
    EXPECT_EQ(nodes[126], 64 * 64 - 1);
    ASSERT_TRUE(test::LoadNet(net, dir, test::WriteTownGrid(4).bytes));
    EXPECT_EQ(net.FindRoute(0, 15, nodes), 7);
}

// Every index between the tables of a small valid file, set to values
// outside its table, is refused without touching memory outside the tables.
TEST(RoadNetLoad, RefusesEveryIndexOutsideItsTable) {
    TempDir dir;
    const RoadNetWriter w = FullNet();
    const std::vector<uint8_t> good = w.Build();
    RoadNet check;
    // The unchanged file must load, otherwise the refusals below would prove nothing about the
    // single field changed in each.
    ASSERT_TRUE(test::LoadNet(check, dir, good));

    // The values are 64 bits wide so that one list can hold negative 16-bit indices as well as
    // unsigned 32-bit lane keys such as 0xFFFF0000.
    struct Field {
        const char* name;
        size_t offset;
        int size;
        std::vector<int64_t> values;
    };
    // These are the table sizes of FullNet, and each is also the first index past the end of its
    // table. They must change along with FullNet.
    const int16_t nodes = 3, segments = 2, links = 4, junctions = 1, turns = 4;
    const size_t n0 = RoadNetWriter::NodeOffset(0), n1 = RoadNetWriter::NodeOffset(1);
    // The entry slot is tested on a link into node b, the one node with a turn block. With two
    // slots there, 2 is the first bad value.
    const int linkIntoB = w.LinkIndex(0, 1);
    // A start and a count are refused together when their range leaves the table: turn base 1 is
    // itself a valid index, but 1 plus the 4 entries of b's block passes the table's end at 4.
    const std::vector<Field> fields = {
        {"node first link", n0 + 12, 2, {links, -1, 0x7FFF}},
        {"node link count", n0 + 14, 2, {links + 1, -1, 0x7FFF}},
        {"node lane connection count", n1 + 16, 2, {2, -1}},
        {"node first lane connection", n1 + 18, 2, {1, -1}},
        {"node junction count", n1 + 20, 2, {2, -1}},
        {"node first junction", n1 + 22, 2, {junctions, -1}},
        {"node turn table base", n1 + 24, 2, {turns, 1, -1, 0x7FFF}},
        {"link from node", w.LinkOffset(0) + 0, 2, {nodes, -1}},
        {"link to node", w.LinkOffset(0) + 2, 2, {nodes, -1, 0x7FFF}},
        {"link segment", w.LinkOffset(0) + 8, 2, {segments, -1, 0x7FFF}},
        {"link entry slot", w.LinkOffset(static_cast<size_t>(linkIntoB)) + 14, 2, {2, -1, 0x7FFF}},
        {"segment start node", w.SegmentOffset(1) + 0, 2, {nodes, -1}},
        {"segment end node", w.SegmentOffset(1) + 2, 2, {nodes, -2}},
        {"junction segment A", w.JunctionOffset(0) + 0, 2, {segments, -1}},
        {"junction segment B", w.JunctionOffset(0) + 2, 2, {segments, -1}},
        {"lane source segment", w.LaneConnectionOffset(0) + 0, 4, {int64_t{segments} << 16, 0xFFFF0000}},
        {"lane source lane", w.LaneConnectionOffset(0) + 0, 4, {3, 0xFFFF}},
        {"lane destination segment", w.LaneConnectionOffset(0) + 4, 4, {int64_t{segments} << 16 | 1}},
        {"lane destination lane", w.LaneConnectionOffset(0) + 4, 4, {1u << 16 | 3}},
        {"turn table entry", w.TurnTableOffset(0), 2, {junctions, 0x7FFF, -2, -0x8000}},
        {"turn table entry 3", w.TurnTableOffset(3), 2, {junctions, -2}},
    };
    for (const Field& field : fields) {
        for (const int64_t value : field.values) {
            std::vector<uint8_t> bad = good;
            // Only the field's own width is written, so its neighbours keep valid values. The
            // unsigned conversion wraps, which stores -1 as 0xFFFF.
            if (field.size == 2) {
                const uint16_t v = static_cast<uint16_t>(value);
                std::memcpy(bad.data() + field.offset, &v, 2);
            } else {
                const uint32_t v = static_cast<uint32_t>(value);
                std::memcpy(bad.data() + field.offset, &v, 4);
            }
            RoadNet net;
            EXPECT_FALSE(test::LoadNet(net, dir, bad)) << field.name << " = " << value;
            ExpectCleared(net);
        }
    }
}

// Links of length 100 (base cost 10) on one segment, each with one attribute.
class LinkCosts : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = w_.AddNode(0, 0, 0);
        b_ = w_.AddNode(0, 0, 100);
        segment_ = w_.AddSegment(a_, b_);
    }
    // Adds a link to the shared segment and lets the callback change it. The tests use the
    // returned index after GroupLinks has run, which relies on links that leave the same node
    // keeping their order.
    int Link(void (*setup)(test::RoadNetLink&)) {
        const int index = w_.AddLink(segment_, false);
        setup(w_.links[static_cast<size_t>(index)]);
        return index;
    }
    // Call this after the last Link, since it groups and loads what has been added so far. It uses
    // EXPECT because the ASSERT macros can't be used in a function that returns a value. The
    // network stays loaded in net_ for further calls.
    std::vector<float> Costs(const RoadCosts& profile) {
        w_.GroupLinks();
        EXPECT_TRUE(test::LoadNet(net_, dir_, w_));
        return net_.BuildLinkCosts(profile);
    }

    TempDir dir_;
    RoadNetWriter w_;
    RoadNet net_;
    int a_ = 0, b_ = 0, segment_ = 0;
};

// A cost is length / 10 times the factors that apply, while -1 marks a closed link. The one-way
// values 1, 2 and 3 give 10 x 1.5 = 15, 10 x 3 = 30 and 10 x 100 = 1000.
TEST_F(LinkCosts, DefaultProfile) {
    const int plain = Link([](test::RoadNetLink&) {});
    const int bypassNoKi = Link([](test::RoadNetLink& l) { l.roadType = 6; });
    const int mustNot = Link([](test::RoadNetLink& l) { l.oneWay = 3; });
    const int might = Link([](test::RoadNetLink& l) { l.oneWay = 1; });
    const int should = Link([](test::RoadNetLink& l) { l.oneWay = 2; });
    const int kindOne = Link([](test::RoadNetLink& l) {
        l.kind = 1;
        l.roadType = 6;
        l.oneWay = 2;
    });
    const int kindTwo = Link([](test::RoadNetLink& l) { l.kind = 2; });
    const int factors = Link([](test::RoadNetLink& l) {
        l.costFactorA = 2.0f;
        l.costFactorB = 1.5f;
    });
    const int negative = Link([](test::RoadNetLink& l) { l.costFactorA = -1.0f; });
    const int aiOnly = Link([](test::RoadNetLink& l) { l.permissions = RoadCosts::FlagKi; });
    RoadCosts profile;
    profile.SetDefaults();
    const std::vector<float> costs = Costs(profile);
    ASSERT_EQ(costs.size(), 10u);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(plain)], 10.0f);
    // Road type 6 has the default factor -1, and a negative factor closes the link: the result is
    // exactly -1, not 10 x -1 = -10.
    EXPECT_EQ(costs[static_cast<size_t>(bypassNoKi)], -1.0f);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(mustNot)], 1000.0f);  // 100 x the plain link
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(might)], 15.0f);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(should)], 30.0f);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(kindOne)], 30.0f);  // no road-type factor, one-way still counts
    EXPECT_EQ(costs[static_cast<size_t>(kindTwo)], -1.0f);
    // Both factors of the link multiply: 10 x 2 x 1.5 = 30.
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(factors)], 30.0f);
    EXPECT_EQ(costs[static_cast<size_t>(negative)], -1.0f);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(aiOnly)], 10.0f);
    // The defaults built at load are the same.
    const std::span<const float> defaults = net_.defaultLinkCosts();
    // The form of std::equal with both end iterators also fails when the lengths differ.
    EXPECT_TRUE(std::equal(costs.begin(), costs.end(), defaults.begin(), defaults.end()));
}

TEST_F(LinkCosts, ProfileFlagsAndMaxSpeed) {
    const int aiOnly = Link([](test::RoadNetLink& l) { l.permissions = RoadCosts::FlagKi; });
    const int playerOnly = Link([](test::RoadNetLink& l) { l.permissions = RoadCosts::FlagPlayer; });
    const int fifty = Link([](test::RoadNetLink& l) { l.speedValue = 50.0f; });
    const int fiftyAndHalf = Link([](test::RoadNetLink& l) { l.speedValue = 50.5f; });
    RoadCosts player;
    player.flags = RoadCosts::FlagPlayer | RoadCosts::FlagCruise;
    std::vector<float> costs = Costs(player);
    EXPECT_EQ(costs[static_cast<size_t>(aiOnly)], -1.0f);
    // One shared flag is enough: the link permits only FlagPlayer, while the profile also carries
    // FlagCruise.
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(playerOnly)], 10.0f);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(fiftyAndHalf)], 10.0f);  // MaxSpeed 0: no limit
    RoadCosts limited;
    limited.MaxSpeed = 50.0f;
    costs = net_.BuildLinkCosts(limited);
    // The limit is inclusive: a speed of exactly 50 stays open under MaxSpeed 50, and 50.5 is
    // closed.
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(fifty)], 10.0f);
    EXPECT_EQ(costs[static_cast<size_t>(fiftyAndHalf)], -1.0f);
}

TEST_F(LinkCosts, RoadTypeFactorsAndTheMinimumCostBasis) {
    // The basis sets a floor of 0.1 x 500 = 50. The link of length 10 would cost 1 and is raised
    // to 50, while length 8000 gives 800 and is unaffected.
    w_.segments[0].minimumCostBasis = 500.0f;
    const int shortLink = Link([](test::RoadNetLink& l) { l.length = 10.0f; });
    const int longLink = Link([](test::RoadNetLink& l) { l.length = 8000.0f; });
    const int semiFreeway = Link([](test::RoadNetLink& l) {
        l.roadType = 1;
        l.length = 1000.0f;
    });
    const int notInMap = Link([](test::RoadNetLink& l) {
        l.roadType = -1;
        l.length = 1000.0f;
    });
    // Road type 9 has no factor in the profile, so the plain 1000 / 10 = 100 remains, whereas -1
    // selects Type_NotInMap and closes the link here.
    const int outOfRange = Link([](test::RoadNetLink& l) {
        l.roadType = 9;
        l.length = 1000.0f;
    });
    RoadCosts profile;
    profile.Type_SemiFreeway = 0.8f;
    profile.Type_NotInMap = -1.0f;
    const std::vector<float> costs = Costs(profile);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(shortLink)], 50.0f);  // 0.1 x the basis
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(longLink)], 800.0f);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(semiFreeway)], 80.0f);
    EXPECT_EQ(costs[static_cast<size_t>(notInMap)], -1.0f);
    EXPECT_FLOAT_EQ(costs[static_cast<size_t>(outOfRange)], 100.0f);
}

TEST_F(LinkCosts, ASingleLinkNetworkHasDefinedDefaultCosts) {
    Link([](test::RoadNetLink&) {});
    RoadCosts profile;
    const std::vector<float> costs = Costs(profile);
    ASSERT_EQ(costs.size(), 1u);
    EXPECT_FLOAT_EQ(costs[0], 10.0f);
    ASSERT_EQ(net_.defaultLinkCosts().size(), 1u);
    EXPECT_FLOAT_EQ(net_.defaultLinkCosts()[0], 10.0f);
    // Two entries are exactly enough for a route over one link.
    int16_t nodes[2];
    EXPECT_EQ(net_.FindRoute(a_, b_, nodes), 2);
}

// Every field is given a non-default value first, so the checks show which ones SetDefaults
// overwrites and that unused keeps its 0xBEEF.
TEST(RoadCostsDefaults, SetDefaultsKeepsTheUnusedBytes) {
    RoadCosts profile;
    profile.MaxSpeed = 3.0f;
    profile.flags = 1;
    profile.unused = 0xBEEF;
    profile.OneWay_Should = 9.0f;
    profile.Type_BypassNoKI = 4.0f;
    profile.SetDefaults();
    EXPECT_EQ(profile.MaxSpeed, 0.0f);
    EXPECT_EQ(profile.flags, 0x7FFF);
    EXPECT_EQ(profile.unused, 0xBEEF);
    EXPECT_EQ(profile.OneWay_Might, 1.5f);
    EXPECT_EQ(profile.OneWay_Should, 3.0f);
    EXPECT_EQ(profile.OneWay_MustNot, 100.0f);
    EXPECT_EQ(profile.Type_SmallStreet, 1.0f);
    EXPECT_EQ(profile.Type_BypassNoKI, -1.0f);
}

TEST(RoadCostsBuild, AnArrayTooShortIsNotWritten) {
    TempDir dir;
    RoadNet net;
    ASSERT_TRUE(test::LoadNet(net, dir, FullNet()));
    // The network has 4 links, so 3 elements are one too few. The 7.0 filling reveals a partial
    // write before the refusal.
    std::vector<float> costs(3, 7.0f);
    EXPECT_FALSE(net.BuildLinkCosts(RoadCosts{}, std::span<float>(costs)));
    EXPECT_EQ(costs, std::vector<float>(3, 7.0f));
    RoadNet empty;
    // With no network loaded there are no links, and the overload that returns a vector gives an
    // empty one.
    EXPECT_TRUE(empty.BuildLinkCosts(RoadCosts{}).empty());
}

}  // namespace
}  // namespace bm
