// The data pack's "Town" through the world's loading sequence: its road
// network with real junctions and the lanes the traffic places its cars on,
// the railway's and the helicopter's lines kept for their readers, and the
// free race's track through the streets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "roads/hermite.h"
#include "roads/scenario_roads.h"
#include "roads/track_position.h"
#include "tests/support/shared_data_pack.h"
#include "tests/world/world_fixture.h"
#include "world/scenario.h"

namespace bm {
namespace {

class TownRoadsTest : public test::WorldTest {
protected:
    TownRoadsTest() : state_(std::make_unique<RoadState>()), scenarioRoads_(*state_) {
        scenarioRoads_.trackStartEnd = &startEnd_;
        scenarioRoads_.checkpoints = &checkpoints_;
    }
    void SetUp() override {
        test::WorldTest::SetUp();
        ASSERT_TRUE(test::CopyDataPack(dir.path()));
        RaceInfo.DayTime = 12;
        ASSERT_TRUE(LoadScenario("Town", 0, scenarioRoads_));
    }
    void TearDown() override {
        UnloadScenario(false, scenarioRoads_);
        test::WorldTest::TearDown();
    }
    const RoadNet& net() const { return state_->net; }

    std::unique_ptr<RoadState> state_;
    ScenarioRoads scenarioRoads_;
    TrackStartEnd startEnd_;
    CheckpointRecords checkpoints_;
};

float AsFloat(int32_t bits) {
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A lane's point at a curve parameter: the curve's point moved across by
// the lane's offset (positive to the right of the curve).
void LanePoint(const RoadSegment& s, const RoadLane& lane, float t, float out[3]) {
    float tangent[3];
    HermitePoint(s.curve, t, out);
    HermiteTangent(s.curve, t, tangent);
    const float l = std::hypot(tangent[0], tangent[2]);
    out[0] += tangent[2] / l * lane.offset;
    out[2] -= tangent[0] / l * lane.offset;
}

TEST_F(TownRoadsTest, TheStreetsMeetInFourWayAndTJunctions) {
    // Nodes by the number of streets that leave them (the railway's and the
    // helicopter's segments are of kind 2).
    std::map<int, int> nodesByArms;
    for (const RoadNode& node : net().nodes()) {
        int arms = 0;
        for (int16_t k = 0; k < node.linkCount; ++k) {
            const RoadLink& link = net().links()[static_cast<size_t>(node.firstLink + k)];
            arms += net().segments()[static_cast<size_t>(link.segment)].kind == 0;
        }
        ++nodesByArms[arms];
    }
    EXPECT_EQ(nodesByArms[4], 4) << "the four-way junctions of the inner streets";
    EXPECT_EQ(nodesByArms[3], 8) << "the inner streets' T junctions with the ring";
    // Two-lane streets (a lane each way) and the ring's three lanes one way.
    int twoWay = 0, ring = 0;
    for (const RoadSegment& s : net().segments()) {
        if (s.kind != 0) continue;
        int forward = 0, back = 0;
        for (const RoadLane& lane : s.lanes) {
            if (lane.present == 0) continue;
            (lane.direction != 0 ? back : forward) += 1;
        }
        twoWay += forward == 1 && back == 1;
        ring += forward == 3 && back == 0;
        // The lanes run between the junctions at the segment's ends.
        const float t0 = AsFloat(s.trafficA), t1 = AsFloat(s.trafficB);
        EXPECT_GE(t0, 0.0f);
        EXPECT_LT(t0, t1);
        EXPECT_LE(t1, 1.0f);
    }
    EXPECT_EQ(twoWay, 12);
    EXPECT_EQ(ring, 16);
}

TEST_F(TownRoadsTest, LaneConnectionsLeadFromLaneToLaneThroughEveryJunction) {
    ASSERT_GT(net().laneConnectionCount(), 0);
    int junctions = 0;
    for (const RoadNode& node : net().nodes()) {
        if (node.linkCount < 3) continue;
        ++junctions;
        EXPECT_GE(node.laneConnectionCount, node.linkCount) << "at least one way on from every arm";
        for (int16_t k = 0; k < node.laneConnectionCount; ++k) {
            const LaneConnection& c =
                net().laneConnections()[static_cast<size_t>(node.firstLaneConnection + k)];
            const auto& from = net().segments()[c.sourceKey >> 16];
            const auto& to = net().segments()[c.destinationKey >> 16];
            const RoadLane& in = from.lanes[c.sourceKey & 0xFFFF];
            const RoadLane& out = to.lanes[c.destinationKey & 0xFFFF];
            ASSERT_NE(in.present, 0);
            ASSERT_NE(out.present, 0);
            // The incoming lane ends and the outgoing one begins where the
            // connection does.
            float end[3], begin[3];
            LanePoint(from, in, AsFloat(in.direction != 0 ? from.trafficA : from.trafficB), end);
            LanePoint(to, out, AsFloat(out.direction != 0 ? to.trafficB : to.trafficA), begin);
            EXPECT_NEAR(std::hypot(end[0] - c.curve.p0[0], end[2] - c.curve.p0[2]), 0.0f, 0.5f);
            EXPECT_NEAR(std::hypot(begin[0] - c.curve.p1[0], begin[2] - c.curve.p1[2]), 0.0f, 0.5f);
            float speed = 0.0f;
            std::memcpy(&speed, c.unread56, 4);
            EXPECT_GT(speed, 5.0f);
            EXPECT_GT(c.length, 0.0f);
        }
    }
    EXPECT_EQ(junctions, 12);
}

// The line's links from a track file: the magic "LIAR", the first list's and
// the links' counts, the lists.
std::vector<int16_t> TrackLinks(const std::string& path) {
    const std::string bytes = test::ReadFileText(path);
    std::vector<int16_t> links;
    if (bytes.size() < 16 || bytes.compare(0, 4, "LIAR") != 0) return links;
    uint16_t extra = 0;
    int16_t count = 0;
    std::memcpy(&extra, bytes.data() + 4, 2);
    std::memcpy(&count, bytes.data() + 8, 2);
    const size_t at = 16 + 2 * static_cast<size_t>(extra);
    if (count <= 0 || bytes.size() != at + 2 * static_cast<size_t>(count)) return links;
    links.resize(static_cast<size_t>(count));
    std::memcpy(links.data(), bytes.data() + at, 2 * links.size());
    return links;
}

TEST_F(TownRoadsTest, TheRailwayAndTheHelicopterKeepTheirLines) {
    struct Line {
        const char* file;
        int16_t layer;
        bool closed;
    };
    for (const Line line : {Line{"Bahn.spl", 2, false}, Line{"Heli.spl", 4, true}}) {
        SCOPED_TRACE(line.file);
        const std::vector<int16_t> links =
            TrackLinks(dir / (std::string("Scenarios/Town/V1/Tracks/") + line.file));
        ASSERT_GE(links.size(), 8u);
        for (size_t i = 0; i < links.size(); ++i) {
            ASSERT_GE(links[i], 0);
            ASSERT_LT(links[i], net().linkCount());
            const RoadLink& link = net().links()[static_cast<size_t>(links[i])];
            const RoadSegment& s = net().segments()[static_cast<size_t>(link.segment)];
            EXPECT_EQ(s.kind, 2) << "no car or traffic uses it";
            EXPECT_EQ(s.searchable, 0);
            EXPECT_EQ(s.layer, line.layer);
            // Each link goes on from where the one before it ended.
            if (i > 0) {
                EXPECT_EQ(link.fromNode, net().links()[static_cast<size_t>(links[i - 1])].toNode);
            }
        }
        const bool closed = net().links()[static_cast<size_t>(links.front())].fromNode ==
                            net().links()[static_cast<size_t>(links.back())].toNode;
        EXPECT_EQ(closed, line.closed);
    }
    // The railway crosses the streets: the carriageway's level crossings on
    // its line (x = 0) lie on street segments.
    int crossed = 0;
    for (const RoadSegment& s : net().segments()) {
        if (s.kind == 0 && s.curve.p0[0] * s.curve.p1[0] < 0.0f) ++crossed;
    }
    EXPECT_EQ(crossed, 4);
}

TEST_F(TownRoadsTest, TheFreeRaceRunsThroughTheStreets) {
    const TrackRoads& track = state_->track;
    ASSERT_TRUE(track.loaded());
    EXPECT_TRUE(track.closed);
    EXPECT_GT(track.RoadLength, 10000.0f) << "over a kilometre";
    // Every point of the track lies on a street's carriageway.
    for (int32_t i = 0; i < track.count; i += 5) {
        const TrackSegment& p = track.segments[static_cast<size_t>(i)];
        float best = 1e9f, half = 0.0f;
        for (const RoadSegment& s : net().segments()) {
            if (s.kind != 0) continue;
            for (int k = 0; k <= 32; ++k) {
                float q[3];
                HermitePoint(s.curve, static_cast<float>(k) / 32.0f, q);
                const float d = std::hypot(q[0] - p.position[0], q[2] - p.position[2]);
                if (d < best) {
                    best = d;
                    half = s.profile[0].offsets[3];
                }
            }
        }
        EXPECT_LT(best, half + 10.0f) << "track point " << i;
    }
    ASSERT_FALSE(state_->waypoints.routes.empty());
}

}  // namespace
}  // namespace bm
