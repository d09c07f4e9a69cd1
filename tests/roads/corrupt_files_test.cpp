// Every truncation and every single-byte overwrite (0x00, 0x7F, 0x80, 0xFF)
// of a valid file of each road-layer format must either load or be refused;
// whatever loads is then used by the readers. Under the sanitizer build any
// read outside a table fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "roads/road_position.h"
#include "roads/road_state.h"
#include "roads/track_files.h"
#include "roads/track_position.h"
#include "roads/waypoints.h"
#include "tests/roads/road_fixtures.h"

namespace bm {
namespace {

// Calls use(bytes) for every prefix and every single-byte overwrite.
template <typename Use>
void ForEachDamagedCopy(const std::vector<uint8_t>& valid, Use use) {
    // The length stops one short of the full size, so the first copy is empty and the undamaged
    // file is never passed on.
    for (size_t length = 0; length < valid.size(); ++length) {
        use(std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(length)));
    }
    for (size_t at = 0; at < valid.size(); ++at) {
        for (const uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            // A byte that already holds the value would give back the valid file. Each byte equals
            // at most one of the four values, so a file of n bytes yields n prefixes and between
            // 3n and 4n overwrites.
            if (valid[at] == value) continue;
            std::vector<uint8_t> damaged = valid;
            damaged[at] = value;
            use(damaged);
        }
    }
}

// Three nodes in an L, from (0, 0, 0) over (0, 0, 100) to (100, 0, 100), with a turn block, a turn
// rule and a lane connection, so that these records are there to be damaged too.
test::RoadNetWriter SmallNet() {
    test::RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 100), c = w.AddNode(100, 0, 100);
    w.AddRoad(a, b);
    w.AddRoad(b, c);
    w.GroupLinks();
    w.AddTurnBlock(b);
    w.AddTurnRule(b, w.LinkIndex(a, b), w.LinkIndex(b, c), 1, 5.0f);
    test::RoadNetLaneConnection lane;
    // The shift binds tighter than the or, so the key is 0x10002: 1 in the upper half and 2 in the
    // lower 16 bits.
    lane.destinationKey = 1u << 16 | 2;
    w.laneConnections.push_back(lane);
    // The lane record was pushed straight into the table, so the node's count has to be set by
    // hand to match it.
    w.nodes[1].laneConnectionCount = 1;
    return w;
}

// Runs the readers over a network that loaded from damaged bytes. Results are mostly ignored: what
// counts is that no call reads or writes outside its tables.
void UseNetwork(RoadNet& net) {
    int16_t nodes[16], links[16];
    for (int32_t s = 0; s < net.nodeCount(); ++s) {
        // Every ordered pair is tried, including a node to itself. The count may not exceed 16,
        // the size of both output arrays.
        for (int32_t g = 0; g < net.nodeCount(); ++g) {
            const int32_t count = net.FindRoute(s, g, nodes, links);
            ASSERT_LE(count, 16);
            net.FindLink(s, g);
        }
    }
    // One point on the first road, one slightly above the second and one far from both. A single
    // position object serves all three and is then handed to GetRoadFrame.
    const float points[][3] = {{0, 0, 50}, {80, 5, 100}, {500, 0, -300}};
    const float direction[3] = {0.0f, 0.0f, 1.0f};
    RoadPosition position;
    for (const auto& p : points) {
        float t = 0.0f;
        net.FindNearestSegment(p, {}, &t);
        net.FindNearestLinkSample(p, {}, &t);
        TrackRoadPosition(net, position, p, direction, 0.6f);
    }
    Car car;
    car.position[2] = 60.0f;
    SetBackPoint setBack;
    float placed[3], rows[9];
    GetRoadFrame(net, car, setBack, position, {}, true, placed, rows);
    // The frame is asked for once with the set-back point as constructed and once with a segment
    // filled in.
    setBack.segment = 1;
    GetRoadFrame(net, car, setBack, position, {}, false, placed, rows);
    float profile[4];
    RoadProfileAt(net, 1, 0.4f, true, profile);
    RoadCosts profileCosts;
    net.BuildLinkCosts(profileCosts);
}

TEST(CorruptFiles, RoadNetwork) {
    test::TempDir dir;
    const std::vector<uint8_t> valid = SmallNet().Build();
    RoadNet net;
    // The undamaged file has to load first; otherwise refusals in the loop would say nothing about
    // the damage.
    ASSERT_TRUE(test::LoadNet(net, dir, valid));
    int loaded = 0;
    ForEachDamagedCopy(valid, [&](const std::vector<uint8_t>& bytes) {
        // A refusal is a valid outcome. The same RoadNet is loaded again for each copy, so a load
        // also has to cope with what an earlier one left behind.
        if (!test::LoadNet(net, dir, bytes)) return;
        ++loaded;
        UseNetwork(net);
    });
    // Without this the test would also pass if every copy were refused and UseNetwork never ran.
    EXPECT_GT(loaded, 0);
}

// The track tests share one loaded state and a folder.
class CorruptTrack : public ::testing::Test {
protected:
    CorruptTrack() : roads_(std::make_unique<RoadState>()) {
        request_.scenarioName = "Demo";
        request_.trackNumber = 1;
        request_.scenarioVersion = 0x10002;
        request_.gridColumns = 4;
        request_.gridRows = 4;
        // The request keeps pointers to fixture members. The constructor body runs after all
        // members are built, so both targets exist by now.
        request_.scenario = &scenario_;
        request_.checkpoints = &checkpoints_;
        request_.raceMode = 5;
        checkpoints_.startToEnd = 1;
    }

    // This helper itself resets only the track. The network and the waypoints that a test has put
    // into the state are not touched here.
    bool Load() {
        roads_->track = TrackRoads{};  // read the file again each time
        return LoadTrackFiles(*roads_, request_);
    }

    // Reads the loaded track and checks that the indices stored in it stay inside their tables. A
    // failed ASSERT leaves only this method, and the caller's loop goes on with the next copy.
    void UseTrack() {
        TrackRoads& track = roads_->track;
        const float points[][3] = {{0, 0, 60}, {300, 0, 120}, {-5, 40, -80}, {0, 0, 1e9f}};
        TrackPosition position;
        for (const auto& p : points) {
            UpdateTrackPosition(track, position, p[0], p[1], p[2]);
            position.lateral = 500.0f;  // the next update searches
        }
        ComputeTrackSpeeds(track, Car{});
        for (const TrackLightGroup& group : track.lightGroups) {
            ASSERT_LT(group.segment, track.segments.size());
            // The end of the range is exclusive, so equality is allowed: two lights from index 0
            // fit a table of two.
            ASSERT_LE(group.firstLight + group.lightCount, track.lights.size());
        }
        for (const TrackSegment& s : track.segments) {
            ASSERT_LT(s.bigApex, std::max<size_t>(track.segments.size(), 1));
            ASSERT_LT(s.sharpApex, std::max<size_t>(track.segments.size(), 1));
        }
        const TrackObjects& objects = roads_->trackObjects;
        // Each cell names a run of objects, and the run lengths must add up to the whole list.
        // With no cells the sum is 0 whatever the list holds, so the total is compared only when
        // cells exist.
        size_t total = 0;
        for (const TrackObjectCell& cell : objects.cells) {
            ASSERT_LE(static_cast<size_t>(cell.first) + cell.count, objects.objects.size());
            total += cell.count;
        }
        if (!objects.cells.empty()) {
            ASSERT_EQ(total, objects.objects.size());
        }
        for (const TrackObject& object : objects.objects) {
            ASSERT_LT(object.definition, scenario_.ObjectDefinitionCount());
            ASSERT_LT(object.segment, track.count);
        }
        for (const WaypointEntry& entry : roads_->waypoints.entries)
            ASSERT_TRUE(entry.hasNext <= 1);
    }

    // Declared first, so the temporary folder is the current one before the other members are
    // built and goes away after them.
    test::TrackFolder folder_;
    test::FakeTrackScenario scenario_;
    std::unique_ptr<RoadState> roads_;
    TrackLoadRequest request_;
    CheckpointRecords checkpoints_;
};

TEST_F(CorruptTrack, TrackRoads) {
    test::TrkWriter trk;
    trk.SetPoints(
        {{0, 0, 0}, {0, 0, 50}, {10, 0, 100}, {30, 0, 150}, {60, 0, 190}, {100, 0, 220}, {150, 0, 240}});
    trk.segments[2].radius = 40.0f;
    trk.segments[3].thirdExtent = 30;
    trk.groups = {{1, 0, 0, 2, 0}, {3, 0, 2, 0, 0}, {5, 0, 1, 1, 0}};
    trk.lights.resize(2);
    trk.lights[1].flags = 1;
    const std::vector<uint8_t> valid = trk.Build();
    folder_.WriteTrack(1, valid);
    ASSERT_TRUE(Load());
    int loaded = 0;
    ForEachDamagedCopy(valid, [&](const std::vector<uint8_t>& bytes) {
        // Each damaged copy replaces the track file on disk, and Load then reads it from there.
        folder_.WriteTrack(1, bytes);
        if (!Load()) return;
        ++loaded;
        UseTrack();
    });
    EXPECT_GT(loaded, 0);
}

TEST_F(CorruptTrack, TrackObjects) {
    test::TrkWriter trk;
    trk.SetStraight(12, 100.0f);
    folder_.WriteTrack(1, trk.Build());
    test::TobWriter tob;
    for (int i = 0; i < 3; ++i) {
        test::TobObject object;
        object.definition = static_cast<int16_t>(i + 1);
        object.position = {10.0f * static_cast<float>(i), 0.0f, 300.0f * static_cast<float>(i)};
        object.rotation[8] = 1.0f;
        tob.objects.push_back(object);
    }
    tob.trailingBytes = 4;
    tob.trailingEntries = 1;
    for (const bool longRecords : {false, true}) {
        tob.longRecords = longRecords;
        // The version has to match the record length written: 0x10002 goes with long records,
        // 0x10001 with short ones.
        request_.scenarioVersion = longRecords ? 0x10002 : 0x10001;
        const std::vector<uint8_t> valid = tob.Build();
        int loaded = 0;
        ForEachDamagedCopy(valid, [&](const std::vector<uint8_t>& bytes) {
            folder_.WriteObjects(1, bytes);
            // Unlike a damaged track file, a damaged object file must not fail the load. Copies
            // that yield objects are therefore counted by a list that is not empty.
            ASSERT_TRUE(Load());
            loaded += roads_->trackObjects.objects.empty() ? 0 : 1;
            UseTrack();
        });
        EXPECT_GT(loaded, 0);
    }
}

TEST_F(CorruptTrack, WaypointRoutes) {
    test::RoadNetWriter netWriter = SmallNet();
    // The network comes first because the waypoint loader takes it, and the points' segments are
    // checked against its segment count below.
    ASSERT_TRUE(test::LoadNet(roads_->net, folder_.dir(), netWriter));
    test::WypWriter wyp;
    wyp.routes = {{"first", 2, 0}, {"second", 1, 2}};
    for (int i = 0; i < 3; ++i) {
        test::WypPoint point;
        point.position = {0.0f, 0.0f, 40.0f * static_cast<float>(i)};
        // The points lie at z 0, 40 and 80 and refer to segments 0, 1 and 0.
        point.segment = static_cast<uint16_t>(i % 2);
        point.t = 0.5f;
        wyp.points.push_back(point);
    }
    for (const int32_t version : {0x10000, 0x10001}) {
        wyp.version = version;
        const std::vector<uint8_t> valid = wyp.Build();
        int loaded = 0;
        ForEachDamagedCopy(valid, [&](const std::vector<uint8_t>& bytes) {
            if (!LoadWaypointFile(roads_->waypoints, roads_->net, folder_.WriteWaypoints(bytes))) return;
            ++loaded;
            const WaypointRoutes& routes = roads_->waypoints;
            for (const Waypoint& point : routes.points) {
                // 0xFFFF is the one value allowed outside the segment table.
                ASSERT_TRUE(point.segment == 0xFFFF || point.segment < roads_->net.segmentCount());
            }
            for (size_t r = 0; r < routes.routes.size(); ++r) {
                // Checks that the name is terminated within its array, however the file was
                // damaged.
                ASSERT_LT(std::strlen(routes.routes[r].name), sizeof routes.routes[r].name);
                ActivateWaypointRoute(roads_->waypoints, static_cast<int32_t>(r), r % 2 == 0);
            }
            // This test writes no track file, so the results of both loads are ignored. They only
            // have to run through with the damaged routes in the state.
            request_.raceMode = 4;
            request_.trackNumber = 2;
            Load();
            request_.raceMode = 20;
            Load();
        });
        EXPECT_GT(loaded, 0);
    }
}

}  // namespace
}  // namespace bm
