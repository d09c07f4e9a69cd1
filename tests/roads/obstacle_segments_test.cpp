/*
 * Checks how an obstacle blocks and frees the track segments around it, and the box test used with
 * it. The caller keeps an index per obstacle between calls: -1 means not looked up yet, -2 means
 * nothing was found, and any other value is the first segment of the blocked run. The first
 * marking call does the lookup, and later calls, including the one that clears the marks, go by
 * the stored index.
 */
#include "roads/obstacle_segments.h"

#include <gtest/gtest.h>

#include <vector>

#include "physics/moving_object.h"
#include "roads/track_roads.h"

namespace bm {
namespace {

class Obstacle final : public MovingObject {
public:
    int32_t Kind() const override { return kind; }
    Vec3 Position() const override { return position; }
    Vec3 Velocity() const override { return {}; }
    Mat3 Rotation() const override { return {}; }
    float Mass() const override { return 0.0f; }
    MovingBounds Bounds() const override { return {}; }
    bool FlagB() const override { return active; }

    int32_t kind = kMovingTriggerObstacle;
    Vec3 position;
    bool active = true;
};

// A straight track along +z, one segment every 100 units.
TrackRoads Track(int32_t count) {
    // There is one record more than the count: Track(10) has records 0 to 10, at z 0 to 1000.
    TrackRoads track;
    track.segments.resize(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i <= count; ++i)
        track.segments[static_cast<size_t>(i)].position[2] = 100.0f * static_cast<float>(i);
    track.count = count;
    return track;
}

std::vector<int32_t> Blocked(const TrackRoads& track) {
    std::vector<int32_t> out;
    // Goes over all records, including the one past the count, so a mark set too far would show
    // up.
    for (size_t i = 0; i < track.segments.size(); ++i) {
        if (track.segments[i].blocked != 0) out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

// A box of the given half size around a point.
OrientedBox BoxAt(const Vec3& centre, float half) {
    return {centre, {{half, 0, 0}, {0, half, 0}, {0, 0, half}}};
}

TEST(ObstacleSegments, TheThreeSegmentsFromTwoBeforeTheNearestAreBlocked) {
    struct Case {
        const char* what;
        float z;     // of the obstacle
        float half;  // of its box
        int32_t index;
        std::vector<int32_t> blocked;
    };
    // The run starts two before the nearest segment, but not below 0: z 500 is at segment 5 and
    // gives 3, z 100 gives 0. At z 450 a box of half size 40 spans 410 to 490 and holds no segment
    // start. At 1600 the box reaches down to 600, but even the record at 1000 is 600 units away.
    const Case cases[] = {
        {"at segment 1", 100.0f, 60.0f, 0, {0, 1, 2}},
        {"at segment 0", 0.0f, 60.0f, 0, {0, 1, 2}},
        {"at segment 5", 500.0f, 60.0f, 3, {3, 4, 5}},
        {"at the last segment", 900.0f, 60.0f, 7, {7, 8, 9}},
        {"between 4 and 5, nearer 5", 460.0f, 60.0f, 3, {3, 4, 5}},
        {"halfway: the first found", 450.0f, 60.0f, 2, {2, 3, 4}},
        {"no start inside the box", 450.0f, 40.0f, -2, {}},
        {"a box beyond 500 units", 1600.0f, 1000.0f, -2, {}},
    };
    for (const Case& c : cases) {
        TrackRoads track = Track(10);
        Obstacle obstacle;
        obstacle.position = {0.0f, 0.0f, c.z};
        int32_t index = -1;
        MarkObstacleSegments(track, obstacle, BoxAt(obstacle.position, c.half), index, true);
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_EQ(Blocked(track), c.blocked) << c.what;
        // Clearing needs the index that the marking call stored.
        MarkObstacleSegments(track, obstacle, BoxAt(obstacle.position, c.half), index, false);
        EXPECT_TRUE(Blocked(track).empty()) << c.what;
    }
}

TEST(ObstacleSegments, TheLookupIsKeptAndFewerSegmentsAreMarkedAtTheEnd) {
    TrackRoads track = Track(2);
    Obstacle obstacle;
    obstacle.position = {0.0f, 0.0f, 180.0f};  // nearest to the record after the last usable segment
    int32_t index = -1;
    MarkObstacleSegments(track, obstacle, BoxAt(obstacle.position, 200.0f), index, true);
    // The record at 200 is nearer, but lies past the usable segments, so segment 1 at 100 wins and
    // 1 - 2 is raised to 0. The run then ends at segment 1.
    EXPECT_EQ(index, 0);  // segment 1 found
    EXPECT_EQ(Blocked(track), (std::vector<int32_t>{0, 1}));
    // Moved far away: the index found first stays.
    obstacle.position = {5000.0f, 0.0f, 0.0f};
    // A new lookup at this place would find nothing and leave both segments blocked; the stored
    // index frees them.
    MarkObstacleSegments(track, obstacle, BoxAt(obstacle.position, 10.0f), index, false);
    EXPECT_TRUE(Blocked(track).empty());
    EXPECT_EQ(index, 0);
    // -2 never marks.
    TrackRoads fresh = Track(5);
    // The box does hold the start of segment 0, so only the stored -2 keeps it from being marked.
    index = -2;
    obstacle.position = {};
    MarkObstacleSegments(fresh, obstacle, BoxAt(obstacle.position, 100.0f), index, true);
    EXPECT_TRUE(Blocked(fresh).empty());
    EXPECT_EQ(index, -2);
}

TEST(ObstacleSegments, OnlyActiveObstaclesMark) {
    TrackRoads track = Track(5);
    Obstacle inactive;
    inactive.active = false;
    Obstacle car;
    car.kind = kMovingComputerCar;
    for (Obstacle* o : {&inactive, &car}) {
        int32_t index = -1;
        MarkObstacleSegments(track, *o, BoxAt({}, 100.0f), index, true);
        // The index stays -1 rather than turning to -2, so no lookup has been used up.
        EXPECT_EQ(index, -1);
    }
    EXPECT_TRUE(Blocked(track).empty());
    // No roads loaded: nothing found.
    TrackRoads none;
    Obstacle obstacle;
    int32_t index = -1;
    MarkObstacleSegments(none, obstacle, BoxAt({}, 100.0f), index, true);
    EXPECT_EQ(index, -2);
}

TEST(OrientedBox, PointsProjectWithinTheHalfAxes) {
    const OrientedBox box{{10, 0, 0}, {{2, 2, 0}, {-1, 1, 0}, {0, 0, 3}}};
    EXPECT_TRUE(PointInOrientedBox(box, {10, 0, 0}));
    // The offset (2, 2, 0) times the half axis (2, 2, 0) is 8, equal to the axis' squared length,
    // and the limit itself is inside. With 2.1 the product is 8.4.
    EXPECT_TRUE(PointInOrientedBox(box, {12, 2, 0}));  // the end of the first half axis
    EXPECT_FALSE(PointInOrientedBox(box, {12.1f, 2.1f, 0}));
    EXPECT_TRUE(PointInOrientedBox(box, {9, 1, 3}));
    EXPECT_FALSE(PointInOrientedBox(box, {10, 0, 3.01f}));
    // One half axis is zero, and then even the centre counts as outside, although its offset is
    // zero.
    const OrientedBox flat{{0, 0, 0}, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}};
    EXPECT_FALSE(PointInOrientedBox(flat, {0, 0, 0}));
}

}  // namespace
}  // namespace bm
