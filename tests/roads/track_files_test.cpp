/*
 * Checks the loading of a scenario's track file and track object file into the road record, using
 * small files that the tests build with writer helpers. A test writes bytes under a track number,
 * sets the request and calls the fixture's Load, then looks at the road record and at the outputs
 * the request points to. The road record lives through a whole test, and a track already in it is
 * not read again under the same number, while the objects are read anew. A missing track file
 * gives a short substitute track, a malformed one fails the load and leaves no track, and a bad
 * object file only leaves the objects empty.
 */
#include "roads/track_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "tests/roads/road_fixtures.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::TobObject;
using test::TobWriter;
using test::TrkWriter;

// The request holds plain pointers to the fixture's own members, so the loader writes its side
// results straight into them and a test reads them back after Load. Googletest builds a new
// fixture for each test, so nothing carries over from one test to the next.
class TrackFiles : public ::testing::Test {
protected:
    TrackFiles() : roads_(std::make_unique<RoadState>()) {
        request_.scenarioName = "Demo";
        request_.variant = 1;
        request_.trackNumber = 1;
        request_.scenarioVersion = 0x10002;
        request_.gridColumns = 8;
        request_.gridRows = 8;
        request_.scenario = &scenario_;
        request_.testCentreFlag = &testCentre_;
        request_.trackStartEnd = &startEnd_;
        request_.checkpoints = &checkpoints_;
    }

    // Calls within one test share the road record. To have a changed track file read, a test must
    // pick another track number or assign an empty TrackRoads first; otherwise the records in
    // memory are kept.
    bool Load() { return LoadTrackFiles(*roads_, request_); }
    // The count is that of records in the file, not of usable segments: the loader gives up two
    // records of an open track and one of a closed track. The records lie 50 units apart.
    void WriteStraight(int records, bool closed, int version = 0x10001, int track = 1) {
        TrkWriter trk;
        trk.closed = closed ? 1 : 0;
        trk.version = version;
        trk.SetStraight(records, 50.0f);
        folder_.WriteTrack(track, trk.Build());
    }

    test::TrackFolder folder_;
    test::FakeTrackScenario scenario_;
    std::unique_ptr<RoadState> roads_;
    TrackLoadRequest request_;
    // Starts at a value the tests never expect, so that a 0 found after a load shows that the
    // loader wrote it.
    uint8_t testCentre_ = 7;
    // Both start at -5, which no test expects, so that a result of 0 or -1 cannot be a leftover.
    TrackStartEnd startEnd_{-5, -5};
    CheckpointRecords checkpoints_;
};

TEST_F(TrackFiles, UsableSegmentsOfOpenAndClosedTracks) {
    WriteStraight(100, false);
    ASSERT_TRUE(Load());
    const TrackRoads& track = roads_->track;
    // An open track uses two records fewer than it has: 100 - 2 = 98. The segment array still
    // keeps all 100, and the length counts the usable ones, 98 * 50 = 4900 units.
    EXPECT_EQ(track.count, 98);
    EXPECT_FALSE(track.closed);
    EXPECT_EQ(track.segments.size(), 100u);
    EXPECT_FLOAT_EQ(track.RoadLength, 98 * 50.0f);
    EXPECT_FLOAT_EQ(track.RoadLengthKi, 98 * 50.0f);
    EXPECT_EQ(track.path, TrackRoadsPath("Demo", 1, 1));
    EXPECT_EQ(track.segments[3].advisedSpeed, 1000.0f);
    // Start and end: the first segment 480 units in, the last 1000 units before the end.
    EXPECT_EQ(startEnd_.start, 10);
    // The start is 480 / 50 = 9.6, so segment 10 is the first one far enough in. The end is (4900
    // - 1000) / 50 = 78.
    EXPECT_EQ(startEnd_.end, 78);
    // Segment 1 becomes the scenario's start placement.
    EXPECT_EQ(scenario_.start[2], 50.0f);

    // The closed track needs a number of its own, because a second file under number 1 would not
    // be read.
    request_.trackNumber = 2;
    WriteStraight(100, true, 0x10001, 2);
    ASSERT_TRUE(Load());
    // A closed track gives up one record only, 100 - 1 = 99. It has no end to keep clear of, so
    // the start is 0 and the end is -1.
    EXPECT_EQ(roads_->track.count, 99);
    EXPECT_TRUE(roads_->track.closed);
    EXPECT_EQ(startEnd_.start, 0);
    EXPECT_EQ(startEnd_.end, -1);
}

TEST_F(TrackFiles, TheSameTrackLoadedTwiceIsReadOnce) {
    WriteStraight(40, false);
    ASSERT_TRUE(Load());
    EXPECT_EQ(roads_->track.count, 38);
    roads_->track.segments[5].roadRadius = 123.0f;  // kept, not read again
    // With the file gone and the path cache emptied, a second read could only give the substitute
    // track of one segment. A count of 38 and the altered radius therefore show that the records
    // in memory were kept.
    std::filesystem::remove(folder_.dir() / test::TrackFolder::TrackFile(1, "trk"));
    InvalidatePathCache();
    ASSERT_TRUE(Load());
    EXPECT_EQ(roads_->track.count, 38);
    EXPECT_EQ(roads_->track.segments[5].roadRadius, 123.0f);
    // Another track number reads its own file (missing here: the fallback).
    request_.trackNumber = 2;
    ASSERT_TRUE(Load());
    EXPECT_EQ(roads_->track.count, 1);
}

TEST_F(TrackFiles, AMissingTrackGivesAShortTrackAtTheStart) {
    scenario_.start[0] = 10.0f;
    scenario_.start[2] = -40.0f;
    ASSERT_TRUE(Load());
    const TrackRoads& track = roads_->track;
    ASSERT_EQ(track.segments.size(), 2u);
    EXPECT_EQ(track.count, 1);
    EXPECT_FALSE(track.closed);
    EXPECT_EQ(track.segments[0].position[0], 10.0f);
    // The substitute's second record lies 32 units further along z than the start: -40 + 32 = -8.
    EXPECT_EQ(track.segments[1].position[2], -8.0f);
    EXPECT_EQ(track.RoadLength, 32.0f);
    EXPECT_EQ(track.RoadLengthKi, 32.0f);
    EXPECT_EQ(scenario_.start[2], -40.0f);  // the start placement stays
    // Every reader works on it.
    TrackPosition position;
    // The point at z = -30 is 10 units past the start at z = -40, which makes the fraction 10 / 32
    // = 0.3125.
    UpdateTrackPosition(track, position, 10.0f, 0.0f, -30.0f);
    EXPECT_EQ(position.segment, 0);
    EXPECT_NEAR(position.fraction, 10.0f / 32.0f, 1e-5f);
    ComputeTrackSpeeds(roads_->track, Car{});
    EXPECT_TRUE(std::isfinite(track.segments[0].advisedSpeed));
}

TEST_F(TrackFiles, SegmentRecordsOfEachVersion) {
    // Each version adds to the one before: 0x10000 brings the extra value, 0x10001 the light
    // groups, 0x10002 the speed marks and the stop byte. Whatever a version lacks must come out as
    // zero or empty.
    for (const int version : {0xFFFF, 0x10000, 0x10001, 0x10002}) {
        SCOPED_TRACE(version);
        TrkWriter trk;
        trk.version = version;
        trk.SetStraight(6, 50.0f);
        trk.segments[2].radius = -75.0f;
        trk.segments[2].idealOffset = 2.5f;
        trk.segments[2].leftEdge = -55;
        trk.segments[2].rightEdge = 66;
        trk.segments[2].thirdExtent = 31;
        trk.segments[2].roadFlag = 0;
        trk.segments[2].extraValue = 9;
        trk.segments[2].speedMarks = 0x1E14;  // at least 30, at most 20 m/s
        trk.segments[3].stopByte = 1;
        trk.groups.push_back({1, 0, 0, 1, 0});
        trk.lights.push_back({});
        folder_.WriteTrack(1, trk.Build());
        // The track number stays the same through the loop, so the record is emptied here; without
        // this, each later pass would check the segments of the first version.
        roads_->track = TrackRoads{};
        ASSERT_TRUE(Load());
        const TrackSegment& s = roads_->track.segments[2];
        EXPECT_EQ(s.idealOffset, 2.5f);
        EXPECT_EQ(s.leftEdge, -55);
        EXPECT_EQ(s.rightEdge, 66);
        EXPECT_EQ(s.thirdExtent, 31);
        EXPECT_EQ(s.roadFlag, 0);
        EXPECT_EQ(s.extraValue, version >= 0x10000 ? 9 : 0);
        EXPECT_EQ(s.speedMarks, version >= 0x10002 ? 0x1E14 : 0) << "older records have no marks";
        EXPECT_EQ(roads_->track.segments[3].stopByte, version >= 0x10002 ? 1 : 0);
        EXPECT_EQ(roads_->track.segments[3].speedMarks, 0);
        EXPECT_NE(s.roadRadius, 0.0f);  // smoothed
        EXPECT_EQ(roads_->track.lightGroups.size(), version >= 0x10001 ? 1u : 0u);
    }
}

TEST_F(TrackFiles, LightGroupsWithoutLightsAreDroppedAndTheRestRenumbered) {
    TrkWriter trk;
    trk.SetStraight(10, 50.0f);
    trk.segments[4].roadFlag = 0;
    // Each group gives its segment, value, first light, light count and second value. The first
    // and third have no lights and are dropped, so the second becomes group 0 with lights 0 and 1,
    // and the fourth becomes group 1 with light 2.
    trk.groups = {{2, 11, 0, 0, 5}, {3, 12, 0, 2, 6}, {4, 13, 2, 0, 7}, {4, 14, 2, 1, 8}};
    test::TrkLight left, right, off;
    left.flags = 0xFFF00000u;  // group bits are replaced
    left.size = 3.0f;
    right.flags = 1;
    right.size = 5.0f;
    right.position = {0, 0, 100};
    off.flags = 0x3;
    trk.lights = {left, right, off};
    folder_.WriteTrack(1, trk.Build());
    ASSERT_TRUE(Load());
    const TrackRoads& track = roads_->track;
    ASSERT_EQ(track.lightGroups.size(), 2u);
    EXPECT_EQ(track.lightGroups[0].value, 12);
    EXPECT_EQ(track.lightGroups[0].value2, 6u);
    // The larger of the group's two light sizes, 3 and 5.
    EXPECT_EQ(track.lightGroups[0].largestLightSize, 5.0f);
    EXPECT_EQ(track.lightGroups[0].colours[7], 0xFF00FF00u);
    EXPECT_EQ(track.lightGroups[0].fades[0], -1.0f);
    EXPECT_EQ(track.lightGroups[1].value, 14);
    ASSERT_EQ(track.lights.size(), 3u);
    // The group number in the upper bits is the one after renumbering. The lower bits of the
    // file's flags stay, as the 1 and the 3 in the next two lights show.
    EXPECT_EQ(track.lights[0].flags, 0u << kTrackLightGroupShift);
    EXPECT_EQ(track.lights[1].flags, (0u << kTrackLightGroupShift) | 1u);
    EXPECT_EQ(track.lights[2].flags, (1u << kTrackLightGroupShift) | 3u);
    // Lights of a group on a road move 15 units to their side; on segment 4
    // (no road) they stay.
    EXPECT_EQ(track.lights[0].position[0], -15.0f);
    // Bit 0 of the flags chooses the side: clear moves the light to -15, set moves it to +15.
    EXPECT_EQ(track.lights[1].position[0], 15.0f);
    EXPECT_EQ(track.lights[2].position[0], 0.0f);

    // A group count of 0 leaves no groups.
    trk.groups.clear();
    folder_.WriteTrack(2, trk.Build());
    request_.trackNumber = 2;
    ASSERT_TRUE(Load());
    EXPECT_TRUE(roads_->track.lightGroups.empty());
}

TEST_F(TrackFiles, MalformedTrackFilesFailTheLoad) {
    struct Case {
        const char* what;
        void (*change)(TrkWriter&);
    };
    // The first two cases leave no usable segment: 1 - 1 = 0 when closed, 2 - 2 = 0 when open. The
    // group cases go just past the limits, as the file has segments 0 to 9 and a single light.
    const Case cases[] = {
        {"closed with one record",
         [](TrkWriter& t) {
             t.closed = 1;
             t.SetStraight(1, 50.0f);
         }},
        {"open with two records", [](TrkWriter& t) { t.SetStraight(2, 50.0f); }},
        {"negative count", [](TrkWriter& t) { t.countOverride = INT32_MIN; }},
        {"count beyond the file", [](TrkWriter& t) { t.countOverride = 12; }},
        {"count beyond 16-bit indices", [](TrkWriter& t) { t.countOverride = 40000; }},
        {"light group segment", [](TrkWriter& t) { t.groups[0].segment = 10; }},
        {"light group range", [](TrkWriter& t) { t.groups[0].lightCount = 2; }},
        {"light group first light", [](TrkWriter& t) { t.groups[0].firstLight = 1; }},
    };
    for (const Case& c : cases) {
        TrkWriter trk;
        trk.SetStraight(10, 50.0f);
        trk.groups.push_back({9, 0, 0, 1, 0});
        trk.lights.push_back({});
        folder_.WriteTrack(1, trk.Build());
        // A good track is loaded first, so that the failing load has something to clear. The
        // checks below would prove little on a record that was empty from the start.
        ASSERT_TRUE(Load()) << c.what;
        c.change(trk);
        folder_.WriteTrack(2, trk.Build());
        request_.trackNumber = 2;
        EXPECT_FALSE(Load()) << c.what;
        EXPECT_FALSE(roads_->track.loaded()) << c.what;
        EXPECT_TRUE(roads_->track.segments.empty()) << c.what;
        request_.trackNumber = 1;
    }
    // Cut short anywhere: false.
    for (const int version : {0x10001, 0x10002}) {
        TrkWriter trk;
        trk.version = version;
        trk.SetStraight(5, 50.0f);
        trk.groups.push_back({1, 0, 0, 1, 0});
        trk.lights.push_back({});
        const std::vector<uint8_t> bytes = trk.Build();
        // Length 0 belongs to the cases: an empty file fails the load, whereas a missing one gives
        // the substitute track.
        for (size_t length = 0; length < bytes.size(); ++length) {
            folder_.WriteTrack(
                3, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)));
            request_.trackNumber = 3;
            roads_->track = TrackRoads{};
            EXPECT_FALSE(Load()) << version << " " << length;
        }
    }
}

TEST_F(TrackFiles, RaceModesOnWaypointRoutes) {
    test::WypWriter wyp;
    wyp.routes = {{"empty", 0, 0}, {"one", 1, 0}};
    wyp.points.push_back({});
    ASSERT_TRUE(LoadWaypointFile(roads_->waypoints, roads_->net, folder_.WriteWaypoints(wyp.Build())));
    WriteStraight(20, false);

    request_.raceMode = 20;
    // Track numbers count the routes from 1. Number 1 is the route without points and fails, 2 is
    // the route with one point, and 0 and 3 name no route.
    for (const auto& [track, expected] :
         std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, true}, {3, false}}) {
        request_.trackNumber = track;
        EXPECT_EQ(Load(), expected) << "track " << track;
        EXPECT_FALSE(roads_->track.loaded());
    }
    for (const int mode : {3, 4}) {
        request_.raceMode = mode;
        request_.trackNumber = 2;
        EXPECT_TRUE(Load());
        EXPECT_EQ(roads_->waypoints.entries.size(), 1u);
        // Track number 2 activates route index 1. A number without a route, such as 9 below, fails
        // and also drops the entries of the earlier activation.
        EXPECT_EQ(roads_->waypoints.activeRoute, 1);
        EXPECT_FALSE(roads_->track.loaded());
        request_.trackNumber = 9;
        EXPECT_FALSE(Load());
        EXPECT_TRUE(roads_->waypoints.entries.empty());
    }
    // Other modes free the entries of the last activation.
    request_.raceMode = 0;
    request_.trackNumber = 2;
    ASSERT_TRUE(ActivateWaypointRoute(roads_->waypoints, 1, false));
    // Cleared after the activation, so that the 1 found below can only come from the load freeing
    // the entries.
    roads_->waypoints.changed = 0;
    ASSERT_TRUE(Load());
    EXPECT_TRUE(roads_->waypoints.entries.empty());
    EXPECT_EQ(roads_->waypoints.changed, 1);
}

TEST_F(TrackFiles, TheTestCentreFlag) {
    WriteStraight(10, false, 0x10001, 1);
    ASSERT_TRUE(Load());
    EXPECT_EQ(testCentre_, 0);
    request_.scenarioName = "TestCenter";
    // Only track 1 has had a file written; 17 and 2 show that the flag follows from the scenario
    // name and the track number, not from a track file.
    for (const auto& [track, expected] : std::vector<std::pair<int, uint8_t>>{{1, 1}, {17, 1}, {2, 0}}) {
        request_.trackNumber = track;
        ASSERT_TRUE(Load());
        EXPECT_EQ(testCentre_, expected) << track;
    }
}

// ---------------------------------------------------------------- track objects

TobObject At(float x, float z, int16_t definition = 0) {
    TobObject object;
    object.definition = definition;
    object.position = {x, 1.0f, z};
    return object;
}

TEST_F(TrackFiles, TrackObjectsLieSortedByCellWithEachCellsRange) {
    TobWriter tob;
    // Grid 8 x 8 of 1024 units centred on the origin: cell (4, 4) holds 0..1023.
    tob.objects = {At(100, 100), At(-100, 100), At(2000, -3000), At(200, 200), At(-100, 50)};
    tob.objects[0].keptValue16 = 77;
    tob.objects[0].keptValue32 = 0xABCDEF01u;
    tob.objects[0].cleared = 5;
    folder_.WriteObjects(1, tob.Build());
    ASSERT_TRUE(Load());
    const TrackObjects& objects = roads_->trackObjects;
    ASSERT_EQ(objects.objects.size(), 5u);
    EXPECT_EQ(objects.cells.size(), 64u);
    const int32_t home = objects.CellOf(100, 100), west = objects.CellOf(-100, 100),
                  far = objects.CellOf(2000, -3000);
    EXPECT_EQ(home, 4 * 8 + 4);
    // The column is found by rounding down: -100 / 1024 gives -1, and -1 + 4 = 3. Cutting towards
    // zero would give column 4 and put the object into its neighbour's cell.
    EXPECT_EQ(west, 4 * 8 + 3);
    EXPECT_EQ(far, 1 * 8 + 5);
    EXPECT_EQ(objects.cells[static_cast<size_t>(home)].count, 2);
    EXPECT_EQ(objects.cells[static_cast<size_t>(west)].count, 2);
    EXPECT_EQ(objects.cells[static_cast<size_t>(far)].count, 1);
    int total = 0;
    for (size_t cell = 0; cell < objects.cells.size(); ++cell) {
        const TrackObjectCell& range = objects.cells[cell];
        total += range.count;
        for (int k = range.first; k < range.first + range.count; ++k) {
            const TrackObject& object = objects.objects[static_cast<size_t>(k)];
            EXPECT_EQ(objects.CellOf(object.position[0], object.position[2]), static_cast<int32_t>(cell));
        }
    }
    // The loop has shown that a range holds only objects of its own cell, so ranges cannot
    // overlap. A sum of 5 then means that every object lies in exactly one range.
    EXPECT_EQ(total, 5);
    for (const TrackObject& object : objects.objects) {
        EXPECT_EQ(object.segment, -1);
        EXPECT_EQ(object.variant, 0xFFFF);
        EXPECT_EQ(object.cleared, 0);
        if (object.position[0] == 100.0f) {
            EXPECT_EQ(object.keptValue16, 77);
            EXPECT_EQ(object.keptValue32, 0xABCDEF01u);
        }
    }
}

TEST_F(TrackFiles, TrackObjectRecordsOfBothSizes) {
    for (const bool longRecords : {false, true}) {
        SCOPED_TRACE(longRecords);
        request_.scenarioVersion = longRecords ? 0x10002 : 0x10001;
        scenario_.shadowBelow = 100.0f;  // everything lies in the shadow
        TobWriter tob;
        tob.longRecords = longRecords;
        // Definition 900 does not exist in the scenario and must come out as -1, so two objects
        // reach that case below. If it were left at 900, the default branch would report it.
        tob.objects = {At(0, 0, 1), At(0, 0, 2), At(0, 0, -1), At(0, 0, 900)};
        tob.objects[0].heading = 1.0f;
        tob.objects[0].quaternion = {0.1f, 0.2f, 0.3f, 0.9f};
        // A scale of 0, like the NaN further down, is replaced by 1, while 2.5 is kept.
        tob.objects[0].scale = 0.0f;
        tob.objects[1].scale = 2.5f;
        tob.objects[2].staticShadow = 3;
        tob.objects[2].scale = NAN;
        tob.trailingBytes = 10;
        tob.trailingEntries = 2;
        folder_.WriteObjects(1, tob.Build());
        ASSERT_TRUE(Load());
        const std::vector<TrackObject>& objects = roads_->trackObjects.objects;
        ASSERT_EQ(objects.size(), 4u);
        for (const TrackObject& object : objects) {
            switch (object.definition) {
                case 1:  // kind 4: the shadow rule of old scenarios
                    EXPECT_EQ(object.staticShadow, longRecords ? 0 : 1);
                    EXPECT_EQ(object.scale, 1.0f);
                    if (longRecords) {
                        // Long records bring their quaternion, which is taken as it stands. Short
                        // ones have it computed from the heading: 1 rad gives half an angle of
                        // 0.5, with the sign turned for y.
                        EXPECT_EQ(object.quaternion[3], 0.9f);
                    } else {
                        EXPECT_NEAR(object.quaternion[1], -std::sin(0.5f), 1e-6f);  // about y by -1 rad
                        EXPECT_NEAR(object.quaternion[3], std::cos(0.5f), 1e-6f);
                    }
                    break;
                case 2:  // kind 5: the rule of new scenarios
                    EXPECT_EQ(object.staticShadow, longRecords ? 1 : 0);
                    EXPECT_EQ(object.scale, 2.5f);
                    break;
                case -1:  // none, or a definition the scenario does not have
                    EXPECT_EQ(object.scale, 1.0f);
                    break;
                default:
                    ADD_FAILURE() << object.definition;
            }
        }
    }
}

TEST_F(TrackFiles, TrackObjectCountsAndPositionsOutsideTheLimits) {
    // Beyond 8192 objects only the first 8192 are taken.
    TobWriter tob;
    tob.longRecords = true;
    for (int i = 0; i < kMaxTrackObjects + 5; ++i)
        tob.objects.push_back(At(static_cast<float>(i % 50) * 100.0f, 0));
    folder_.WriteObjects(1, tob.Build());
    ASSERT_TRUE(Load());
    EXPECT_EQ(roads_->trackObjects.objects.size(), static_cast<size_t>(kMaxTrackObjects));

    // Objects outside the grid are put into the edge cells.
    tob.objects = {At(1e9f, -1e9f), At(-5000, 5000), At(NAN, 0), At(0, INFINITY)};
    // Limits must be applied before the cell becomes an integer, since converting NaN, infinity or
    // a huge float to int is undefined in C++. For (-5000, 5000) the column is -5 + 4 = -1, held
    // at 0, and the row 4 + 4 = 8, held at 7.
    folder_.WriteObjects(1, tob.Build());
    ASSERT_TRUE(Load());
    const TrackObjects& objects = roads_->trackObjects;
    ASSERT_EQ(objects.objects.size(), 4u);
    EXPECT_EQ(objects.cells[0 * 8 + 7].count, 1);
    EXPECT_EQ(objects.cells[7 * 8 + 0].count, 1);
    EXPECT_EQ(objects.cells[4 * 8 + 0].count, 1);  // NaN: column 0
    EXPECT_EQ(objects.cells[7 * 8 + 4].count, 1);

    // Counts below 1, a short file, and the race modes without objects.
    for (const int32_t count : {0, -4, 5}) {
        tob.countOverride = count;
        folder_.WriteObjects(1, tob.Build());
        // The count of 5 asks for more than the four objects written. The load still succeeds with
        // no objects, unlike a track file that is cut short.
        ASSERT_TRUE(Load());
        EXPECT_TRUE(roads_->trackObjects.objects.empty()) << count;
    }
    // The file is made good again, so that the empty list below comes from the race mode and not
    // from the count.
    tob.countOverride.reset();
    folder_.WriteObjects(1, tob.Build());
    for (const int mode : {6}) {
        request_.raceMode = mode;
        ASSERT_TRUE(Load());
        EXPECT_TRUE(roads_->trackObjects.objects.empty());
    }
    // Without a level grid the objects are kept without cell ranges.
    request_.raceMode = 0;
    request_.gridColumns = 0;
    ASSERT_TRUE(Load());
    EXPECT_EQ(roads_->trackObjects.objects.size(), 4u);
    EXPECT_TRUE(roads_->trackObjects.cells.empty());
    FreeTrackObjects(roads_->trackObjects);
    EXPECT_TRUE(roads_->trackObjects.objects.empty());
    // Without cells there is no index to give, so a caller must check for -1 before using the
    // result on the cell table.
    EXPECT_EQ(roads_->trackObjects.CellOf(0.0f, 0.0f), -1);
}

}  // namespace
}  // namespace bm
