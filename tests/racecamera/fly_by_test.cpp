/*
 * Tests the camera flight along the track before a race. BuildFlyByPath picks track segments ahead
 * of the player and lays points over them, and StartFlyByCamera turns those points into timed keys
 * of the shared stunt camera path, releases the fly-by path and sets the race clocks back by the
 * length of the flight. Where no path may be built, starting must fail and still end a running
 * sequence.
 */
#include "racecamera/fly_by.h"

#include <gtest/gtest.h>

#include <cmath>

#include "race/race_info.h"
#include "race/race_state.h"
#include "racecamera/stunt_path.h"
#include "roads/track_roads.h"

namespace bm {
namespace {

// A straight track along +z, one segment every 50 units, none marked.
TrackRoads StraightTrack(int32_t count, bool closed) {
    TrackRoads track;
    // Two segments beyond count continue the line, so code that looks past the last counted
    // segment finds a valid position.
    track.segments.resize(static_cast<size_t>(count + 2));
    for (int32_t i = 0; i < count + 2; ++i)
        track.segments[static_cast<size_t>(i)].position[2] = 50.0f * static_cast<float>(i);
    track.count = count;
    track.closed = closed;
    return track;
}

TEST(FlyBy, FirstSegmentsByTrackAndStart) {
    struct Case {
        const char* name;
        int32_t count;
        bool closed;
        bool flying;
        int32_t player;
        // The sum of player segment, 23, 10 on a closed track and 17 for a flying start, wrapped
        // by the segment count: 20 + 23 = 43 on a track of 30 gives 13, and 0 + 23 + 10 on 7
        // segments gives 5.
        int32_t first;  // segment of point 0
    } cases[] = {
        {"open track: 23 ahead", 100, false, false, 0, 23},
        {"closed track: 10 more", 100, true, false, 0, 33},
        {"flying start at 27.8 m/s: 17 more", 100, false, true, 0, 40},
        {"negative segment counts as 0", 100, false, false, -5, 23},
        {"a short track wraps", 30, false, false, 20, 13},
        {"a very short track wraps more than once", 7, true, false, 0, 33 % 7},
    };
    for (const Case& c : cases) {
        const TrackRoads track = StraightTrack(c.count, c.closed);
        FlyByInputs in;
        in.Track = &track;
        in.PlayerSegment = c.player;
        in.RaceMode = kModeSingleRace;
        in.FlyingStart = c.flying;
        FlyByPath path;
        ASSERT_TRUE(BuildFlyByPath(in, path)) << c.name;
        EXPECT_FLOAT_EQ(path.points[0].position[2], 50.0f * static_cast<float>(c.first)) << c.name;
        int32_t second = (c.first - 1) % c.count;
        // The points run back toward the player, one segment less per step. The remainder of -1 is
        // negative in C++, so a first segment of 0 would need this to reach the last one.
        if (second < 0) second += c.count;
        EXPECT_FLOAT_EQ(path.points[1].position[2], 50.0f * static_cast<float>(second)) << c.name;
        FreeFlyByPath(path);
        EXPECT_FALSE(path.active);
    }
}

TEST(FlyBy, NoPathInSomeModesAndWithoutTrack) {
    const TrackRoads track = StraightTrack(100, false);
    const TrackRoads empty;
    struct Case {
        const char* name;
        const TrackRoads* track;
        int32_t mode;
        bool split;
    } cases[] = {
        {"waypoint", &track, kModeWaypoint, false},      {"checkpoint", &track, kModeCheckpoint, false},
        {"free ride", &track, kModeFreeRide, false},     {"split screen", &track, kModeSingleRace, true},
        {"no segments", &empty, kModeSingleRace, false}, {"no track", nullptr, kModeSingleRace, false},
    };
    for (const Case& c : cases) {
        FlyByInputs in;
        in.Track = c.track;
        in.RaceMode = c.mode;
        in.SplitScreen = c.split;
        FlyByPath path;
        EXPECT_FALSE(BuildFlyByPath(in, path)) << c.name;
        RaceState race;
        StuntCameraSequence sequence;
        // Set to running so that the failed start has something to end. The race clock must stay
        // at 0, since no flight was started.
        sequence.Running = true;
        StuntCameraLinks links;
        links.Sequence = &sequence;
        EXPECT_FALSE(StartFlyByCamera(path, 0.0f, race, links)) << c.name;
        EXPECT_FALSE(sequence.Running) << c.name << ": a running sequence still ends";
        EXPECT_EQ(race.PhaseTimer, 0.0f);
    }
}

TEST(FlyBy, HeightsDipInTheMiddle) {
    const TrackRoads track = StraightTrack(100, false);
    FlyByInputs in;
    in.Track = &track;
    in.RaceMode = kModeSingleRace;
    FlyByPath path;
    ASSERT_TRUE(BuildFlyByPath(in, path));
    // The camera starts high, sinks to about 25 near the middle and rises again, though not quite
    // to the starting height.
    EXPECT_NEAR(path.points[0].position[1], 107.0f, 2.0f);
    EXPECT_NEAR(path.points[10].position[1], 25.0f, 1.0f);
    EXPECT_NEAR(path.points[19].position[1], 91.0f, 2.0f);
    for (int i = 0; i < kFlyByPoints; ++i)
        EXPECT_NEAR(std::sin(path.points[i].pitch), 0.002f * path.points[i].position[1], 1e-4f);
}

TEST(FlyBy, StartsTheSequenceAndSetsBothClocksBack) {
    const TrackRoads track = StraightTrack(100, false);
    FlyByInputs in;
    in.Track = &track;
    in.RaceMode = kModeSingleRace;
    FlyByPath path;
    ASSERT_TRUE(BuildFlyByPath(in, path));
    RaceState race;
    race.PhaseTimer = 0.5f;
    race.RaceClockAll = 0.5f;
    StuntCameraSequence s;
    StuntCameraLinks links;
    links.Sequence = &s;
    ASSERT_TRUE(StartFlyByCamera(path, 12.0f, race, links));
    EXPECT_FALSE(path.active) << "the path is released";
    // The keys live in a path shared by the stunt cameras, not in the sequence object, so they are
    // fetched after the start.
    const StuntCameraPath& keys = ActiveStuntCameraPath();
    ASSERT_EQ(keys.count, kFlyByPoints);
    // About 19 x 50 / 200 s: the smoothing shortens the first steps.
    EXPECT_NEAR(keys.lastTime, 19.0f * 50.0f / 200.0f, 0.75f);
    // Adds up the straight distances between neighbouring keys, which at a speed of 200 units per
    // second must give the time of the last key.
    float flown = 0.0f;
    for (int32_t i = 1; i < keys.count; ++i) {
        float d2 = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float d = keys.keys[i].position[k] - keys.keys[i - 1].position[k];
            d2 += d * d;
        }
        flown += std::sqrt(d2);
    }
    EXPECT_NEAR(keys.lastTime, flown / 200.0f, 1e-4f) << "distance / 200";
    // The clock goes below zero by the rest of the flight: with about 4.75 s it falls from 0.5 to
    // about -4.25, and reaches the old value when the flight ends.
    EXPECT_FLOAT_EQ(race.PhaseTimer, 0.5f - keys.lastTime);
    EXPECT_FLOAT_EQ(race.RaceClockAll, 0.5f - keys.lastTime);
    EXPECT_TRUE(s.Running);
    EXPECT_TRUE(s.NoSuccessor);
    EXPECT_EQ(s.StartClock, 12.0f);
    for (int32_t i = 0; i < keys.count; ++i) {
        EXPECT_EQ(keys.keys[i].blendRel, 0.0f) << "a world camera";
        EXPECT_FLOAT_EQ(keys.keys[i].zoom, 0.45f);
    }
    // Key times grow by the distance between the raised points.
    const StuntCameraKey& a = keys.keys[4];
    const StuntCameraKey& b = keys.keys[5];
    const float d = std::sqrt((b.position[0] - a.position[0]) * (b.position[0] - a.position[0]) +
                              (b.position[1] - a.position[1]) * (b.position[1] - a.position[1]) +
                              (b.position[2] - a.position[2]) * (b.position[2] - a.position[2]));
    EXPECT_NEAR(b.time - a.time, d / 200.0f, 1e-5f);
    // The camera looks back along the track (toward -z) and down.
    float rows[9];
    const float* q = keys.keys[0].orientation;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // Third row of the rotation matrix of the quaternion (x, y, z, w), the viewing direction. Its
    // z below -0.9 means within about 26 degrees of -z, and its negative y means a downward look.
    // The other two rows are not needed and stay unset.
    rows[6] = 2.0f * (x * z - y * w);
    rows[7] = 2.0f * (y * z + x * w);
    rows[8] = 1.0f - 2.0f * (x * x + y * y);
    EXPECT_LT(rows[8], -0.9f);
    EXPECT_LT(rows[7], 0.0f);
}

}  // namespace
}  // namespace bm
