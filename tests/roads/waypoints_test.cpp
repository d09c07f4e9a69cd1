/*
 * Checks the loading of waypoint route files, the activation of a route, and waypoint entries made
 * directly from a track. Loading fills the routes and points of a WaypointRoutes and empties both
 * when a file is refused. Activation then copies the points of one route into the entries, so it
 * needs a successful load first. BuildTrackWaypointEntries needs no file: it fills the same
 * entries from track segments and notes the segment of each in the CheckpointRecords.
 */
#include "roads/waypoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/roads/road_fixtures.h"

namespace bm {
namespace {

using test::WypPoint;
using test::WypWriter;

// Gives each test its own folder, a network of two roads and an empty route table. Repeated loads
// within a test share that table, which shows whether a refused file clears what an earlier one
// left.
class Waypoints : public ::testing::Test {
protected:
    Waypoints() {
        // A road along z from 0 to 400 and one along x.
        test::RoadNetWriter w;
        w.AddRoad(w.AddNode(0, 0, 0), w.AddNode(0, 0, 400));
        w.AddRoad(w.AddNode(500, 0, 0), w.AddNode(900, 0, 0));
        w.GroupLinks();
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // here is recorded and the test goes on.
        EXPECT_TRUE(test::LoadNet(net_, dir_, w));
    }
    bool Load(const WypWriter& writer) {
        return LoadWaypointFile(routes_, net_, dir_.Write("Demo.wyp", writer.Build()));
    }

    static WypWriter TwoRoutes() {
        WypWriter w;
        // The numbers are the point count, then the first point: Alpha covers points 1 and 2, Beta
        // only point 0. Routes therefore need not follow the order of the points.
        w.routes = {{"Alpha", 2, 1}, {"Beta", 1, 0}};
        for (int i = 0; i < 3; ++i) {
            WypPoint p;
            p.valueA = static_cast<uint16_t>(10 + i);
            p.valueB = static_cast<uint16_t>(20 + i);
            p.position = {0.0f, 0.0f, 100.0f * static_cast<float>(i + 1)};
            p.orientation = {1, 2, 3, 4, 5, 6, 7, 8, 9};
            // The points lie on road 0, so a stored segment of 1 tells a value read from the file
            // apart from one computed from the position.
            p.segment = 1;
            p.t = 0.25f;
            w.points.push_back(p);
        }
        return w;
    }

    test::TempDir dir_;
    RoadNet net_;
    WaypointRoutes routes_;
};

TEST_F(Waypoints, ReadsRoutesAndPoints) {
    ASSERT_TRUE(Load(TwoRoutes()));
    ASSERT_EQ(routes_.routes.size(), 2u);
    EXPECT_STREQ(routes_.routes[0].name, "Alpha");
    EXPECT_EQ(routes_.routes[0].firstPoint, 1);
    EXPECT_EQ(routes_.routes[0].pointCount, 2);
    ASSERT_EQ(routes_.points.size(), 3u);
    const Waypoint& p = routes_.points[1];
    EXPECT_EQ(p.valueA, 11);
    EXPECT_EQ(p.valueB, 21);
    EXPECT_EQ(p.position[2], 200.0f);
    EXPECT_EQ(p.orientation[1], 4.0f);  // transposed: the file's columns as rows
    EXPECT_EQ(p.orientation[3], 2.0f);
    EXPECT_EQ(p.segment, 1);  // version 0x10001: as stored
    EXPECT_EQ(p.t, 0.25f);
}

TEST_F(Waypoints, VersionsAndMagic) {
    WypWriter w = TwoRoutes();
    // z = 200 is halfway along the road of 400, so segment 0 and t = 0.5 replace the stored 1 and
    // 0.25.
    w.version = 0x10000;  // road positions computed from the positions
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(routes_.points[1].segment, 0);
    EXPECT_NEAR(routes_.points[1].t, 0.5f, 1e-5f);
    // The load before this one succeeded, so the empty tables below prove that a refusal discards
    // the old contents.
    w.version = 0x10002;
    EXPECT_FALSE(Load(w));
    EXPECT_TRUE(routes_.routes.empty());
    EXPECT_TRUE(routes_.points.empty());
    // The version is valid again, which leaves the magic as the only reason to refuse.
    w.version = 0x10001;
    w.magic = 0x57415951;
    EXPECT_FALSE(Load(w));
    EXPECT_FALSE(LoadWaypointFile(routes_, net_, dir_ / "missing.wyp"));
}

TEST_F(Waypoints, RefusesRoutesAndPointsOutsideTheirTables) {
    struct Case {
        const char* what;
        void (*change)(WypWriter&);
    };
    // There are points 0 to 2 and segments 0 and 1. Alpha with 3 points from point 1 would reach
    // point 3, and Beta would start there, while segment 2 is the first index past the network.
    const Case cases[] = {
        {"route beyond the points", [](WypWriter& w) { w.routes[0].pointCount = 3; }},
        {"route start beyond the points", [](WypWriter& w) { w.routes[1].firstPoint = 3; }},
        {"segment beyond the network", [](WypWriter& w) { w.points[2].segment = 2; }},
        {"segment far beyond", [](WypWriter& w) { w.points[0].segment = 0x7FFF; }},
    };
    for (const Case& c : cases) {
        // Starting from a valid writer each time leaves exactly one wrong value per case.
        WypWriter w = TwoRoutes();
        c.change(w);
        EXPECT_FALSE(Load(w)) << c.what;
        EXPECT_TRUE(routes_.routes.empty()) << c.what;
    }
    // Counts beyond the file or the 16-bit indices.
    std::vector<uint8_t> bytes = TwoRoutes().Build();
    for (const int32_t count : {-1, 4, 40000}) {
        std::vector<uint8_t> bad = bytes;
        // Overwrites the count stored at byte 12: -1 is negative, 4 is more than the file holds,
        // and 40000 also exceeds 32767, the largest signed 16-bit value.
        std::memcpy(bad.data() + 12, &count, 4);
        EXPECT_FALSE(LoadWaypointFile(routes_, net_, dir_.Write("bad.wyp", bad))) << count;
    }
    // An empty route may name any first point; no segment (0xFFFF) is fine.
    WypWriter w = TwoRoutes();
    // The count is 0 and the first point 900, far past the table, but no point of it is ever read.
    w.routes.push_back({"Empty", 0, 900});
    w.points[0].segment = 0xFFFF;
    EXPECT_TRUE(Load(w));
}

TEST_F(Waypoints, NamesAreAlwaysTerminated) {
    WypWriter w = TwoRoutes();
    w.routes[0].name = std::string(40, 'x');  // fills all 32 bytes
    ASSERT_TRUE(Load(w));
    // 31 characters and the terminator fill the 32 bytes, so the rest of the long name is cut off.
    EXPECT_EQ(std::strlen(routes_.routes[0].name), 31u);
}

TEST_F(Waypoints, ActivationExpandsTheRouteIntoEntries) {
    ASSERT_TRUE(Load(TwoRoutes()));
    ASSERT_TRUE(ActivateWaypointRoute(routes_, 0, false));
    EXPECT_EQ(routes_.activations, 1);
    EXPECT_EQ(routes_.activeRoute, 0);
    EXPECT_EQ(routes_.changed, 1);
    ASSERT_EQ(routes_.entries.size(), 2u);
    const WaypointEntry& first = routes_.entries[0];
    // Alpha starts at point 1, so its first entry carries that point's valueA, 10 + 1, as target,
    // and point 2 at z = 300 as its next position.
    EXPECT_EQ(first.target, 11);
    EXPECT_EQ(first.valueB, 21);
    EXPECT_EQ(first.mark, 0xFFFF);
    EXPECT_EQ(first.markerModel, 0xFFFF);
    EXPECT_EQ(first.hasNext, 1);
    EXPECT_EQ(first.nextPosition[2], 300.0f);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.value0, 0.0f);
    EXPECT_EQ(first.value1, -1.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(first.orientation[i], static_cast<float>(i + 1));  // back in file order
    EXPECT_EQ(routes_.entries[1].hasNext, 0);
    EXPECT_EQ(routes_.entries[1].index, 1);

    // Plain entries carry no target; a one-point route has no next entry.
    routes_.changed = 0;
    ASSERT_TRUE(ActivateWaypointRoute(routes_, 1, true));
    EXPECT_EQ(routes_.activations, 2);
    EXPECT_EQ(routes_.changed, 1);
    // The two entries of Alpha are gone: activation replaces the list and does not append to it.
    ASSERT_EQ(routes_.entries.size(), 1u);
    EXPECT_EQ(routes_.entries[0].target, -1);
    EXPECT_EQ(routes_.entries[0].mark, 0);
    EXPECT_EQ(routes_.entries[0].hasNext, 0);

    // Activating the route that is already active still counts.
    ASSERT_TRUE(ActivateWaypointRoute(routes_, 1, true));
    EXPECT_EQ(routes_.activations, 3);
    // An index outside the table fails, yet it clears the entries and raises the counter, so the
    // two bad calls take it from 3 to 5.
    EXPECT_FALSE(ActivateWaypointRoute(routes_, 2, false));
    EXPECT_FALSE(ActivateWaypointRoute(routes_, -1, false));
    EXPECT_TRUE(routes_.entries.empty());
    EXPECT_EQ(routes_.activations, 5);
}

// ---------------------------------------------------------------- entries from the track roads

TrackRoads StraightTrack(int usable, bool closed) {
    test::TrkWriter w;
    w.closed = closed ? 1 : 0;
    // An open track loses its last two records and a closed one only the closing record, so either
    // way the count equals usable. At 10 units per record, segment i starts at z = 10 * i.
    w.SetStraight(usable + (closed ? 1 : 2), 10.0f);
    return test::TrackFromWriter(w);
}

TEST(TrackWaypointEntries, OneEntryEvery94Segments) {
    WaypointRoutes routes;
    CheckpointRecords checkpoints;
    // A leftover in a slot that the two new entries do not reach. It must return to -1, or an old
    // checkpoint would survive the rebuild.
    checkpoints.records[5] = {77, 3.0f};
    const TrackRoads open = StraightTrack(238, false);
    BuildTrackWaypointEntries(routes, open, 5, checkpoints);
    // An open track leaves out 50 segments: 238 - 50 = 188. Two steps of 94 cover that, and the
    // last entry sits at n - 1 = 187 instead of 94.
    ASSERT_EQ(routes.entries.size(), 2u);  // n = 188
    EXPECT_EQ(routes.entries[0].position[2], 0.0f);
    EXPECT_EQ(routes.entries[1].position[2], 1870.0f);  // segment 187
    EXPECT_EQ(routes.entries[0].mark, 0xFFFF);
    EXPECT_EQ(routes.entries[1].mark, 0xFFFF);
    EXPECT_EQ(routes.entries[0].hasNext, 1);
    EXPECT_EQ(routes.entries[1].hasNext, 0);
    EXPECT_EQ(routes.entries[0].target, -1);
    EXPECT_EQ(checkpoints.records[0].segment, 0);
    EXPECT_EQ(checkpoints.records[1].segment, 187);
    EXPECT_EQ(checkpoints.records[2].segment, -1);
    EXPECT_EQ(checkpoints.records[5].segment, -1);  // reset

    const TrackRoads closed = StraightTrack(300, true);
    BuildTrackWaypointEntries(routes, closed, 9, checkpoints);
    // A closed track uses its full count of 300. The fourth entry would fall on 282 but is put on
    // the last segment, 299.
    ASSERT_EQ(routes.entries.size(), 4u);  // 0, 94, 188, 299
    EXPECT_EQ(checkpoints.records[2].segment, 188);
    EXPECT_EQ(checkpoints.records[3].segment, 299);
    EXPECT_EQ(routes.entries[1].mark, 0);
    EXPECT_EQ(routes.entries[3].mark, 0xFFFF);
}

TEST(TrackWaypointEntries, LongTracksSpreadTheirCheckpointsOverTheRecords) {
    WaypointRoutes routes;
    CheckpointRecords checkpoints;
    // 5012 segments would need 54 entries at a spacing of 94, so the spacing has to grow to fit
    // the record table.
    const int usable = 48 * 94 + 500;
    const TrackRoads closed = StraightTrack(usable, true);
    BuildTrackWaypointEntries(routes, closed, 5, checkpoints);
    // Stops the test if it fails, because the checks below use the entry count to index the
    // records.
    ASSERT_LE(routes.entries.size(), static_cast<size_t>(kCheckpointRecordCount));
    EXPECT_GE(routes.entries.size(), 47u);
    EXPECT_EQ(checkpoints.records[routes.entries.size() - 1].segment, usable - 1);
    for (size_t i = 1; i < routes.entries.size(); ++i) {
        // Strictly rising segments rule out two checkpoints on the same place after the spacing is
        // stretched.
        EXPECT_GT(checkpoints.records[i].segment, checkpoints.records[i - 1].segment);
    }
}

TEST(TrackWaypointEntries, ShortOpenTracksAndTheStartToEndPair) {
    WaypointRoutes routes;
    CheckpointRecords checkpoints;
    const TrackRoads open = StraightTrack(40, false);  // n = -10: no checkpoints
    BuildTrackWaypointEntries(routes, open, 5, checkpoints);
    EXPECT_TRUE(routes.entries.empty());

    checkpoints.startToEnd = 1;
    // Option 0 makes no checkpoints by itself, so both entries come from startToEnd: one at the
    // start and one at record 40, just past the usable segments 0 to 39.
    BuildTrackWaypointEntries(routes, open, 0, checkpoints);
    ASSERT_EQ(routes.entries.size(), 2u);
    EXPECT_EQ(routes.entries[1].position[2], 400.0f);  // the end record
    EXPECT_EQ(routes.entries[0].hasNext, 1);
    EXPECT_EQ(checkpoints.waypointOption, 5);
    EXPECT_EQ(checkpoints.startToEnd, 1);

    // On a closed track, or with entries already there, the flag is cleared.
    routes.entries.clear();
    BuildTrackWaypointEntries(routes, StraightTrack(40, true), 0, checkpoints);
    EXPECT_TRUE(routes.entries.empty());
    EXPECT_EQ(checkpoints.startToEnd, 0);
}

}  // namespace
}  // namespace bm
