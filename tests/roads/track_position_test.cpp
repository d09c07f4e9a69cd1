/*
 * Builds small tracks in memory, checks where a point falls on them, then checks the speeds a car
 * may hold along them. UpdateTrackPosition works incrementally: it walks from the segment already
 * stored in the TrackPosition and takes the stored lateral offset into account, so the tests seed
 * those two fields or call it repeatedly on one object. ComputeTrackSpeeds writes its result into
 * the advisedSpeed of the track's own segments. Its expected values come from v * v = corner *
 * corner + 2 * a * distance, with distances in metres at 10 units each.
 */
#include "roads/track_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/roads/road_fixtures.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::TrkWriter;

// Records every 50 units along +z; open: 10 usable segments.
TrackRoads Straight(int records = 12, bool closed = false) {
    TrkWriter w;
    w.closed = closed ? 1 : 0;
    w.SetStraight(records, 50.0f);
    return test::TrackFromWriter(w);
}

TEST(TrackPosition, APointOnAStartPlaneBelongsToThatSegment) {
    const TrackRoads track = Straight();
    TrackPosition position;
    // z = 250 is exactly 5 * 50, the plane shared by segments 4 and 5. The tie goes to the later
    // segment, giving fraction 0 in segment 5 and not fraction 1 in segment 4.
    UpdateTrackPosition(track, position, 3.0f, 0.0f, 250.0f);
    EXPECT_EQ(position.segment, 5);
    EXPECT_EQ(position.fraction, 0.0f);
    EXPECT_EQ(position.distance, 250.0f);
    EXPECT_EQ(position.lateral, 3.0f);
    EXPECT_EQ(position.roadPoint[2], 250.0f);
    EXPECT_EQ(position.leftEdge, -10.0f);
    EXPECT_EQ(position.rightEdge, 10.0f);
    // Incremental: a little further on stays in the segment.
    UpdateTrackPosition(track, position, 3.0f, 0.0f, 262.5f);
    EXPECT_EQ(position.segment, 5);
    // (262.5 - 250) / 50 = 0.25 of the segment.
    EXPECT_FLOAT_EQ(position.fraction, 0.25f);
    EXPECT_FLOAT_EQ(position.distance, 262.5f);
    // And back.
    UpdateTrackPosition(track, position, 3.0f, 0.0f, 120.0f);
    // 120 lies between 100 and 150, so the walk has to go back three segments from 5.
    EXPECT_EQ(position.segment, 2);
}

TEST(TrackPosition, BeforeTheStartAndAfterTheEndOfAnOpenTrack) {
    const TrackRoads track = Straight();
    TrackPosition position;
    position.segment = 4;
    UpdateTrackPosition(track, position, 0.0f, 0.0f, -20.0f);
    EXPECT_EQ(position.segment, 0);
    // The fraction is not clamped at the ends: -20 / 50 = -0.4, measured back from the start of
    // segment 0.
    EXPECT_FLOAT_EQ(position.fraction, -0.4f);
    UpdateTrackPosition(track, position, 0.0f, 0.0f, 530.0f);
    EXPECT_EQ(position.segment, 9);  // the last usable segment
    // Segment 9 starts at 450, so (530 - 450) / 50 = 1.6. The distance runs on past the end in the
    // same way.
    EXPECT_FLOAT_EQ(position.fraction, 1.6f);
    EXPECT_FLOAT_EQ(position.distance, 530.0f);
}

TEST(TrackPosition, AClosedTrackWrapsPastItsLastSegment) {
    // 36 records round a circle of radius 1000 and the closing record.
    TrkWriter w;
    w.closed = 1;
    std::vector<test::Vec3> points =
        test::CirclePoints(1000.0f, 36, 2.0f * std::numbers::pi_v<float> / 36.0f);
    // The repeated first point becomes the closing record. It ends the last segment but is no
    // segment itself, so 37 records give a count of 36.
    points.push_back(points[0]);
    w.SetPoints(points);
    const TrackRoads track = test::TrackFromWriter(w);
    ASSERT_EQ(track.count, 36);
    TrackPosition position;
    // Starting in the last segment forces the walk to step from index 35 to index 0.
    position.segment = 35;
    // One segment spans about 0.175 radians, so 0.03 lies roughly 17% into segment 0, and -0.03
    // roughly 83% into segment 35.
    const float angle = 0.03f;  // just past the start
    UpdateTrackPosition(track, position, 1000.0f * std::cos(angle), 0.0f, 1000.0f * std::sin(angle));
    EXPECT_EQ(position.segment, 0);
    EXPECT_GT(position.fraction, 0.0f);
    // Just before the start: the last segment.
    UpdateTrackPosition(track, position, 1000.0f * std::cos(-angle), 0.0f, 1000.0f * std::sin(-angle));
    EXPECT_EQ(position.segment, 35);
    EXPECT_GT(position.fraction, 0.5f);
}

TEST(TrackPosition, OnTheRoadBetweenTheEdgesAndNearItsHeight) {
    const TrackRoads track = Straight();
    struct Case {
        float x, y;
        bool onRoad;
    };
    // The edges lie at -10 and 10, so the results at 34 and 36 place the margin allowed beyond an
    // edge between 24 and 26 units. Height has its own limits: 39 above the road still counts and
    // 41 does not, while 30 below is already too far.
    const Case cases[] = {
        {5.0f, 0.0f, true},    {-34.0f, 0.0f, true},  {34.0f, 0.0f, true}, {36.0f, 0.0f, false},
        {-36.0f, 0.0f, false}, {0.0f, -30.0f, false}, {0.0f, 39.0f, true}, {0.0f, 41.0f, false},
    };
    for (const Case& c : cases) {
        // A new position for each case keeps the segment and lateral offset of the previous one
        // from influencing the walk.
        TrackPosition position;
        UpdateTrackPosition(track, position, c.x, c.y, 130.0f);
        EXPECT_EQ(position.onRoad != 0, c.onRoad) << c.x << ", " << c.y;
    }
    TrackRoads offRoad = Straight();
    // z = 130 falls in segment 2 (100 to 150). With its flag at 0 even a point on the centre line
    // at road height is off the road.
    offRoad.segments[2].roadFlag = 0;
    TrackPosition position;
    UpdateTrackPosition(offRoad, position, 0.0f, 0.0f, 130.0f);
    EXPECT_EQ(position.onRoad, 0);
}

TEST(TrackPosition, NothingHappensWithoutTrackRoads) {
    const TrackRoads none;
    TrackPosition position;
    // Recognisable values show that an empty track leaves the position as it was, since any write
    // would replace them.
    position.segment = 17;
    position.lateral = 3.0f;
    UpdateTrackPosition(none, position, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(position.segment, 17);
    EXPECT_EQ(position.lateral, 3.0f);
}

TEST(TrackPosition, AFarLateralOffsetSearchesTheNearestSegmentStart) {
    // A hairpin: out along +z at x = 0, back along -z at x = 100.
    std::vector<test::Vec3> points;
    for (int i = 0; i < 10; ++i)
        points.push_back({0.0f, 0.0f, 50.0f * static_cast<float>(i)});
    for (int i = 0; i < 12; ++i)
        points.push_back({100.0f, 0.0f, 450.0f - 50.0f * static_cast<float>(i)});
    TrkWriter w;
    w.SetPoints(points);
    const TrackRoads track = test::TrackFromWriter(w);
    TrackPosition position;
    position.segment = 0;
    position.lateral = 0.0f;
    // With a small stored offset the walk just follows z from segment 0 and stops in segment 2
    // (100 to 150), although the point lies on the other leg, 100 units to the side.
    UpdateTrackPosition(track, position, 100.0f, 0.0f, 110.0f);
    EXPECT_EQ(position.segment, 2);  // walked along the way out
    EXPECT_FLOAT_EQ(position.lateral, 100.0f);
    position.segment = 0;
    // The large stored offset makes the update search all segment starts before it walks. The
    // nearest start is 17 at z = 100, but this leg runs towards -z, so z = 110 is still before
    // that plane and the walk steps back to 16.
    position.lateral = 150.0f;
    UpdateTrackPosition(track, position, 100.0f, 0.0f, 110.0f);
    EXPECT_EQ(position.segment, 16);  // on the way back, 100 .. 150
    EXPECT_NEAR(position.lateral, 0.0f, 1e-4f);
    EXPECT_EQ(NearestTrackSegment(track, 0, position.roadPoint), 17);  // the start at z = 100
}

TEST(TrackPosition, TheIdealFrameFollowsTheIdealLine) {
    TrackRoads track = Straight();
    TrackPosition position;
    UpdateTrackPosition(track, position, 0.0f, 0.0f, 130.0f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(position.idealFrame[i], identity[i], 1e-6f) << i;
        EXPECT_NEAR(position.roadFrame[i], identity[i], 1e-6f) << i;
    }
    // An ideal line moving to the side turns the ideal frame (levelled).
    for (size_t i = 0; i < track.segments.size(); ++i)
        track.segments[i].idealOffset = 10.0f * static_cast<float>(i);
    // The offset grows by 10 per 50 units of road, so the ideal line's forward direction is (10,
    // 0, 50) divided by its length, about 50.99.
    UpdateTrackPosition(track, position, 0.0f, 0.0f, 130.0f);
    EXPECT_NEAR(position.idealFrame[2], 0.196116f, 1e-5f);  // forward x = 10 / |(10, 0, 50)|
    EXPECT_NEAR(position.idealFrame[5], 0.0f, 1e-6f);
    // The offset is interpolated: 20 at segment 2 plus 0.6 of the step to 30 gives 26. The point
    // is on the centre line, so it lies 26 to the other side of the ideal line.
    EXPECT_FLOAT_EQ(position.idealOffset, 26.0f);
    EXPECT_FLOAT_EQ(position.idealLateral, -26.0f);
}

TEST(TrackPosition, DegenerateRecordsGiveFiniteValuesAndTheWalkEnds) {
    // Every record at one point with no orientation: the walk would never
    // find a plane behind the point on a closed track.
    TrkWriter w;
    w.closed = 1;
    w.SetStraight(8, 0.0f);
    // Zero vectors cannot be normalised, so a division by their length would put NaN into the
    // frames.
    for (test::TrkSegment& s : w.segments)
        s.orientation.fill(0.0f);
    const TrackRoads track = test::TrackFromWriter(w);
    TrackPosition position;
    UpdateTrackPosition(track, position, 1.0f, 2.0f, 3.0f);
    // All segments coincide, so no particular index is expected, only one that is valid for the
    // track.
    EXPECT_GE(position.segment, 0);
    EXPECT_LT(position.segment, track.count);
    EXPECT_EQ(position.fraction, 0.0f);
    for (float v : position.idealFrame)
        EXPECT_TRUE(std::isfinite(v));
    for (float v : position.roadFrame)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(position.lateral));
}

// ---------------------------------------------------------------- speeds

TEST(TrackSpeeds, AnAllStraightTrackHasNoLimit) {
    for (const bool closed : {false, true}) {
        TrkWriter w;
        w.closed = closed ? 1 : 0;
        w.SetStraight(30, 100.0f);
        TrackRoads track = test::TrackFromWriter(w);
        Car car;
        // Mass and drag are both set, so the resistance takes part in the calculation and still
        // must not lower the ceiling of 1000.
        car.MassCopy = 1000.0f;
        car.AirDrag = 300.0f;
        ComputeTrackSpeeds(track, car);
        for (int32_t i = 0; i < track.count; ++i)
            EXPECT_EQ(track.segments[static_cast<size_t>(i)].advisedSpeed, 1000.0f);
    }
}

TEST(TrackSpeeds, ACurveLimitsItsSegmentAndTheWayToIt) {
    TrkWriter w;
    w.SetStraight(12, 100.0f);  // 10 m per segment
    // Only segment 6 is curved, which makes it the single source of every limit below 1000 on this
    // track.
    w.segments[6].radius = 50.0f;
    TrackRoads track = test::TrackFromWriter(w);
    Car car;  // grip 1, no resistance
    car.MassCopy = 1000.0f;
    ComputeTrackSpeeds(track, car, 12.0f);
    const float a = 12.0f * 0.98f;
    // The highest speed at which v * v / radius stays within a: sqrt(50 * 11.76) is about 24.2.
    const float corner = std::sqrt(50.0f * a);
    auto speed = [&](int i) { return track.segments[static_cast<size_t>(i)].advisedSpeed; };
    // Full acceleration over 10 m per segment: the braking distance
    // backwards, the way out of the corner forwards.
    auto after = [&](int stretches) {
        // One stretch away this is sqrt(588 + 235.2), about 28.7, and six away about 44.7.
        return std::sqrt(corner * corner + 2.0f * 10.0f * a * static_cast<float>(stretches));
    };
    EXPECT_FLOAT_EQ(speed(6), corner);
    EXPECT_NEAR(speed(5), after(1), 1e-3f);
    EXPECT_NEAR(speed(4), after(2), 1e-3f);
    EXPECT_NEAR(speed(0), after(6), 1e-3f);
    EXPECT_NEAR(speed(7), after(1), 1e-3f);
    EXPECT_NEAR(speed(9), after(3), 1e-3f);
    // The resistance lengthens the braking stretch: higher speeds before the corner.
    car.AirDrag = 500.0f;
    ComputeTrackSpeeds(track, car, 12.0f);
    // Drag helps the brakes, so the car may approach faster. The way out of the corner keeps its
    // earlier value.
    EXPECT_GT(speed(5), after(1) + 1.0f);
    EXPECT_NEAR(speed(7), after(1), 1e-3f);
}

TEST(TrackSpeeds, AClosedTrackCarriesTheStartsLimitOverTheEnd) {
    TrkWriter w;
    w.closed = 1;
    w.SetStraight(10, 100.0f);  // 9 usable segments, the tenth closes the loop
    w.segments[0].radius = 20.0f;
    TrackRoads track = test::TrackFromWriter(w);
    ComputeTrackSpeeds(track, Car{}, 12.0f);
    const float a = 12.0f * 0.98f;
    const float corner = std::sqrt(20.0f * a);
    EXPECT_FLOAT_EQ(track.segments[0].advisedSpeed, corner);
    // Segment 8 is one stretch before segment 0 across the closing record, so it gets the same
    // limit as segment 1 behind the corner.
    EXPECT_NEAR(track.segments[8].advisedSpeed, std::sqrt(corner * corner + 2.0f * 10.0f * a), 1e-3f);
    EXPECT_NEAR(track.segments[1].advisedSpeed, std::sqrt(corner * corner + 2.0f * 10.0f * a), 1e-3f);
    // Segment 4 is four stretches after the corner but five before it. The shorter way gives the
    // lower speed, hence 2 * 4 = 8 in the formula.
    EXPECT_NEAR(track.segments[4].advisedSpeed, std::sqrt(corner * corner + 8.0f * 10.0f * a), 1e-3f);
}

TEST(TrackSpeeds, StretchesWithoutLengthKeepFiniteSpeeds) {
    TrkWriter w;
    w.SetStraight(8, 0.0f);  // all records at one point: zero stretches
    for (test::TrkSegment& s : w.segments)
        s.radius = 30.0f;
    TrackRoads track = test::TrackFromWriter(w);
    Car car;
    // With no mass and no length, dividing by either would give infinity or NaN, which would then
    // spread from segment to segment.
    car.MassCopy = 0.0f;
    ComputeTrackSpeeds(track, car);
    for (int32_t i = 0; i < track.count; ++i) {
        const float v = track.segments[static_cast<size_t>(i)].advisedSpeed;
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0.0f);
    }
}

}  // namespace
}  // namespace bm
