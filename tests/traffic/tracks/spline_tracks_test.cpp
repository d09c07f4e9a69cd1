// The spline tracks: track files over hand-made road networks, the lists
// that name them, the closing and extension segments, distances, and the
// files that are refused.

#include "traffic/tracks/spline_tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "roads/road_net.h"
#include "tests/support/log_capture.h"
#include "tests/support/rail_writers.h"
#include "tests/support/road_writers.h"
#include "tests/support/temp_dir.h"
#include "traffic/tracks/segment_length.h"

namespace bm {
namespace {

// A square of side 100 (nodes 0 .. 3, counter-clockwise from the origin)
// with a link each way on every side, and a spur from node 1 to node 4.
class SplineTrackTest : public ::testing::Test {
protected:
    // Builds the network in memory and loads it from bytes, as a real file would be. The spur b-e
    // leaves node b in the direction in which a-b arrives, so a track can end at node e without
    // closing. The side d-a is added from d to a, which makes the link from node 0 to node 3 run
    // against its segment. All roads are in before GroupLinks and Build, and the tests ask for
    // link indices after that.
    void SetUp() override {
        const int a = writer_.AddNode(0, 0, 0);
        const int b = writer_.AddNode(100, 0, 0);
        const int c = writer_.AddNode(100, 0, 100);
        const int d = writer_.AddNode(0, 0, 100);
        const int e = writer_.AddNode(200, 0, 0);
        writer_.AddRoad(a, b);
        writer_.AddRoad(b, c);
        writer_.AddRoad(c, d);
        writer_.AddRoad(d, a);
        writer_.AddRoad(b, e);
        writer_.GroupLinks();
        const std::vector<uint8_t> bytes = writer_.Build();
        MemorySource source(bytes);
        ASSERT_TRUE(net_.Load(source));
    }
    int16_t Link(int from, int to) const { return static_cast<int16_t>(writer_.LinkIndex(from, to)); }
    // Packs the links into track file bytes. The second list always gets 7 and 9, values that the
    // loop test reads back to see that the two lists are not mixed up.
    std::vector<uint8_t> Track(const std::vector<int16_t>& links) const {
        test::SplineTrackWriter w;
        w.links = links;
        w.extraList = {7, 9};
        return w.Build();
    }
    // The path as the game spells it, with backslashes. It names the same file that WriteTrack
    // puts below the temporary folder with forward slashes.
    static std::string GamePath(const std::string& file) { return "Scenarios\\Test\\V1\\Tracks\\" + file; }
    void WriteTrack(const std::string& file, const std::vector<uint8_t>& bytes) const {
        dir_.Write("Scenarios/Test/V1/Tracks/" + file, bytes);
    }

    test::RoadNetWriter writer_;
    RoadNet net_;
    test::TempDir dir_;
    // Takes its path from dir_, so it must be declared after it. Members go in reverse order, so
    // it also ends before the temporary folder does.
    test::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(SplineTrackTest, AStraightOfTenIsTenLong) {
    // Both tangents equal the chord of 10, so the curve runs evenly along x and pieces of it add
    // up to 10 however it is divided.
    HermiteSegment s{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}};
    EXPECT_FLOAT_EQ(SegmentLength(s, 9), 10.0f);
}

TEST_F(SplineTrackTest, AClosedLineRepeatsItsFirstSegment) {
    // The last link ends at node 0, where the first begins, and this makes the line closed.
    WriteTrack("Loop.spl", Track({Link(0, 1), Link(1, 2), Link(2, 3), Link(3, 0)}));
    SplineTrack track;
    ASSERT_TRUE(LoadSplineTrack(net_, GamePath("Loop.spl"), track));
    EXPECT_EQ(track.name, GamePath("Loop.spl"));
    EXPECT_EQ(track.extraList, (std::vector<uint16_t>{7, 9}));
    ASSERT_EQ(track.linkCount(), 4);
    // Four links give five segments: the additional one at index n lets a parameter of exactly n
    // be evaluated like any other.
    ASSERT_EQ(track.segments.size(), 5u);
    EXPECT_TRUE(track.closed);
    EXPECT_FLOAT_EQ(track.totalLength, 400.0f);
    EXPECT_FLOAT_EQ(track.maxParam, 4.0f);
    const SplineSegment& end = track.segments[4];
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(end.curve.p0[k], track.segments[0].curve.p0[k]);
        EXPECT_EQ(end.curve.t1[k], track.segments[0].curve.t1[k]);
    }
    EXPECT_FLOAT_EQ(end.length, track.segments[0].length);
    // The repeated segment starts at 400, not at 0, so the distance does not fall back to zero at
    // parameter 4.
    EXPECT_FLOAT_EQ(end.startDistance, 400.0f);
    // Distances at whole parameters are the segments' starts, at n the total.
    for (int k = 0; k <= 4; ++k) {
        EXPECT_FLOAT_EQ(track.DistanceAt(static_cast<float>(k)), 100.0f * static_cast<float>(k));
    }
    // One whole side of 100 and a quarter of the next: 100 + 0.25 * 100 = 125.
    EXPECT_FLOAT_EQ(track.DistanceAt(1.25f), 125.0f);
}

TEST_F(SplineTrackTest, AnOpenLineGoesOnStraightBeyondItsEnd) {
    // From node 3 over nodes 0 and 1 to node 4, three sides of 100 that end away from where they
    // began.
    WriteTrack("Spur.spl", Track({Link(3, 0), Link(0, 1), Link(1, 4)}));
    SplineTrack track;
    ASSERT_TRUE(LoadSplineTrack(net_, GamePath("Spur.spl"), track));
    EXPECT_FALSE(track.closed);
    // An open line stops just short of n, at 2.999 here, while the closed one above reaches n
    // itself.
    EXPECT_FLOAT_EQ(track.maxParam, 3.0f - 0.001f);
    EXPECT_FLOAT_EQ(track.totalLength, 300.0f);
    // The additional segment starts at node 4 and goes on along the last tangent: (200, 0, 0) +
    // (100, 0, 0) = (300, 0, 0). Its length of 100 is not part of totalLength, which stays 300.
    const SplineSegment& end = track.segments[3];
    const float expectP0[3] = {200, 0, 0}, expectP1[3] = {300, 0, 0}, expectT[3] = {100, 0, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(end.curve.p0[k], expectP0[k]);
        EXPECT_FLOAT_EQ(end.curve.p1[k], expectP1[k]);
        EXPECT_FLOAT_EQ(end.curve.t0[k], expectT[k]);
        EXPECT_FLOAT_EQ(end.curve.t1[k], expectT[k]);
    }
    EXPECT_FLOAT_EQ(end.startDistance, 300.0f);
    EXPECT_FLOAT_EQ(end.length, 100.0f);
    EXPECT_FLOAT_EQ(track.DistanceAt(3.0f), track.totalLength);
}

TEST_F(SplineTrackTest, AReversedLinkTracesItsRoadBackwards) {
    // Node 0 to node 3 runs the side d-a against its segment.
    const int16_t back = Link(0, 3);
    // Were this link stored along its segment, the comparison below would not test any reversal.
    ASSERT_NE(net_.links()[static_cast<size_t>(back)].reversed, 0);
    WriteTrack("Back.spl", Track({back}));
    SplineTrack track;
    ASSERT_TRUE(LoadSplineTrack(net_, GamePath("Back.spl"), track));
    const HermiteSegment& road =
        net_.segments()[static_cast<size_t>(net_.links()[static_cast<size_t>(back)].segment)].curve;
    // The track at t must meet the road at 1 - t. At 0.3 the track has gone from z = 0 to 30, and
    // the road, which runs from z = 100 down to 0, is at 30 when its parameter is 0.7. The value
    // 0.5 alone would also fit a curve that was not reversed.
    for (const float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        float a[3], b[3];
        HermitePoint(track.segments[0].curve, t, a);
        HermitePoint(road, 1.0f - t, b);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a[k], b[k], 1e-4f) << t;
        }
    }
    // Closed is read from the records as stored: 0 -> 3 is no loop.
    EXPECT_FALSE(track.closed);
}

TEST_F(SplineTrackTest, TheListsLoadEachTrackOnce) {
    // Between them the lists name Line.spl three times and Loop.spl twice in differing case,
    // besides an empty "#Track" and a file that does not exist. Two tracks must result, each with
    // the spelling met first, the helicopter list's entries ahead of the train list's.
    WriteTrack("Line.spl", Track({Link(0, 1), Link(1, 4)}));
    WriteTrack("Loop.spl", Track({Link(0, 1), Link(1, 2), Link(2, 3), Link(3, 0)}));
    dir_.Write("Scenarios/Test/V1/default.hli",
               test::HeliListText({{"Line.spl", "Heli", "0", "90"}, {"LINE.SPL", "Heli", "", ""}}));
    dir_.Write("Scenarios/Test/V1/default.trn",
               "#Track\r\n#Track line.spl\r\n#Track Loop.spl\r\n"
               "#Track Missing.spl\r\n#TRACK loop.SPL\r\n");
    SplineTrackTable table;
    test::LogCapture log;
    LoadSplineTracks(table, net_, "Test", 1);
    ASSERT_EQ(table.tracks.size(), 2u);
    EXPECT_EQ(table.tracks[0]->name, GamePath("Line.spl"));
    EXPECT_EQ(table.tracks[1]->name, GamePath("Loop.spl"));
    // The lookup ignores case over the whole path and returns the table's own track, not a copy.
    EXPECT_EQ(FindSplineTrack(table, "scenarios\\test\\v1\\tracks\\LOOP.spl"), table.tracks[1].get());
    EXPECT_EQ(FindSplineTrack(table, GamePath("Missing.spl")), nullptr);
    EXPECT_NE(log.Text().find("Missing.spl"), std::string::npos);
    EXPECT_TRUE(table.heliList.IsLoaded());
    EXPECT_TRUE(table.trainList.IsLoaded());
    // The same table is used again below, so that load must also replace the list readers left
    // from this one.
    FreeSplineTracks(table);
    EXPECT_TRUE(table.tracks.empty());
    // Without lists the readers are empty and nothing loads.
    std::remove((dir_ / "Scenarios/Test/V1/default.hli").c_str());
    std::remove((dir_ / "Scenarios/Test/V1/default.trn").c_str());
    LoadSplineTracks(table, net_, "Test", 1);
    EXPECT_TRUE(table.tracks.empty());
    EXPECT_FALSE(table.heliList.IsLoaded());
}

TEST_F(SplineTrackTest, ThirtyTwoTracksAtMost) {
    std::vector<test::RailListBlock> blocks;
    // Forty different names, so that the limit and not the removal of duplicates cuts the number
    // down.
    for (int i = 0; i < 40; ++i) {
        const std::string file = "T" + std::to_string(i) + ".spl";
        WriteTrack(file, Track({Link(0, 1)}));
        blocks.push_back({file, "Heli", "", ""});
    }
    dir_.Write("Scenarios/Test/V1/default.hli", test::HeliListText(blocks));
    SplineTrackTable table;
    LoadSplineTracks(table, net_, "Test", 1);
    // The first 32 in list order stay, T0 to T31; T32 to T39 are dropped.
    ASSERT_EQ(table.tracks.size(), 32u);
    EXPECT_EQ(table.tracks.back()->name, GamePath("T31.spl"));
}

TEST_F(SplineTrackTest, DamagedFilesAreRefusedAndNamed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Starts from a sound file of two links and applies one change, so a refusal can be put down
    // to that change.
    auto with = [&](auto change) {
        test::SplineTrackWriter w;
        w.links = {Link(0, 1), Link(1, 2)};
        change(w);
        return w.Build();
    };
    std::vector<uint8_t> shortHeader = Track({Link(0, 1)});
    shortHeader.resize(12);
    std::vector<uint8_t> shortLinks = Track({Link(0, 1), Link(1, 2)});
    // A single missing byte must be enough: a list may not run past the data even by part of an
    // entry.
    shortLinks.pop_back();
    // The counts are tried just outside their limits: 0, -2 and 257 links are refused here and 256
    // are taken below. The count of 200 lies within the limit, so it takes a comparison with the
    // file's size to refuse it. linkCount() is the first index past the link table.
    const std::vector<Case> cases = {
        {"magic", with([](test::SplineTrackWriter& w) { w.magic = 0x4C494152; })},
        {"header", shortHeader},
        {"lists", shortLinks},
        {"no links", with([](test::SplineTrackWriter& w) { w.countOverride = 0; })},
        {"negative count", with([](test::SplineTrackWriter& w) { w.countOverride = -2; })},
        {"257 links", with([](test::SplineTrackWriter& w) { w.countOverride = 257; })},
        {"first list past the end", with([](test::SplineTrackWriter& w) { w.extraCountOverride = 200; })},
        {"first list of 257", with([](test::SplineTrackWriter& w) { w.extraList.assign(257, 1); })},
        {"negative link", with([](test::SplineTrackWriter& w) { w.links[1] = -1; })},
        {"link past the table",
         with([&](test::SplineTrackWriter& w) { w.links[1] = static_cast<int16_t>(net_.linkCount()); })},
    };
    // Each round overwrites the same file but has a log and a track of its own, so nothing from an
    // earlier case can satisfy its checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTrack("Bad.spl", c.bytes);
        test::LogCapture log;
        SplineTrack track;
        EXPECT_FALSE(LoadSplineTrack(net_, GamePath("Bad.spl"), track));
        EXPECT_TRUE(track.segments.empty());
        EXPECT_NE(log.Text().find("Bad.spl"), std::string::npos);
    }
    // A file of 256 links in both lists is taken.
    test::SplineTrackWriter full;
    // The same link 256 times: the loader does not ask that a link begin where the one before it
    // ended.
    full.links.assign(256, Link(0, 1));
    full.extraList.assign(256, 3);
    WriteTrack("Full.spl", full.Build());
    SplineTrack track;
    EXPECT_TRUE(LoadSplineTrack(net_, GamePath("Full.spl"), track));
    // A network without road segments takes no track.
    RoadNet empty;
    // This file has just loaded with the other network, so the refusal comes from the empty one.
    EXPECT_FALSE(LoadSplineTrack(empty, GamePath("Full.spl"), track));
}

}  // namespace
}  // namespace bm
