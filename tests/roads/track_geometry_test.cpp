#include "roads/track_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/sorts.h"
#include "tests/roads/road_fixtures.h"

namespace bm {
namespace {

using test::TrkWriter;
using test::Vec3;

// Points every `spacing` units from the origin, heading +z: pieces of
// straight (radius 0) or arcs (radius in units; positive turns towards +x,
// the right-hand side when heading +z) of a length.
struct Piece {
    float radius;  // 0 straight; > 0 turns towards +x, < 0 towards -x
    float length;
};

std::vector<Vec3> Path(const std::vector<Piece>& pieces, float spacing) {
    std::vector<Vec3> points;
    float x = 0.0f, z = 0.0f, heading = 0.0f;  // heading 0 = +z, growing towards +x
    points.push_back({x, 0.0f, z});
    for (const Piece& piece : pieces) {
        const int steps = static_cast<int>(std::lround(piece.length / spacing));
        for (int i = 0; i < steps; ++i) {
            if (piece.radius != 0.0f) heading += spacing / piece.radius * 0.5f;
            x += spacing * std::sin(heading);
            z += spacing * std::cos(heading);
            if (piece.radius != 0.0f) heading += spacing / piece.radius * 0.5f;
            points.push_back({x, 0.0f, z});
        }
    }
    return points;
}

TrackRoads OpenTrack(const std::vector<Vec3>& points) {
    TrkWriter w;
    w.SetPoints(points);
    return test::TrackFromWriter(w);
}

float Turn(const TrackRoads& track, int i) {
    return track.segments[static_cast<size_t>(i)].turnRadius;
}

TEST(TrackGeometry, AStraightTrackHasNoCurves) {
    TrackRoads track = OpenTrack(Path({{0.0f, 2000.0f}}, 50.0f));
    TrackObjects objects;
    PrepareTrackGeometry(track, objects, nullptr, true);
    for (const TrackSegment& s : track.segments) {
        EXPECT_EQ(s.turnRadius, 0.0f);
        EXPECT_EQ(s.curveGrade, 0);
        EXPECT_EQ(s.bigApex, 0);
        EXPECT_EQ(s.sharpApex, 0);
    }
}

TEST(TrackGeometry, TheTurnRadiusOfAnArcIsItsRadiusInMetres) {
    for (const float radius : {300.0f, -800.0f}) {
        TrackRoads track = OpenTrack(Path({{radius, 3000.0f}}, 20.0f));
        TrackObjects objects;
        PrepareTrackGeometry(track, objects, nullptr, true);
        // Turning towards +x (to the right) gives a positive radius.
        for (int i = 0; i < track.count; ++i)
            EXPECT_NEAR(Turn(track, i), radius * 0.1f, std::fabs(radius) * 0.002f) << i;
        // Segments 0 and 1 of an open track take the radius of segment 2.
        EXPECT_NEAR(Turn(track, 0), Turn(track, 2), std::fabs(radius) * 0.001f);
    }
}

TEST(TrackGeometry, TheTurnRadiusOfAClosedCircle) {
    TrkWriter w;
    w.closed = 1;
    std::vector<Vec3> points = test::CirclePoints(1000.0f, 72, 2.0f * std::numbers::pi_v<float> / 72.0f);
    points.push_back(points[0]);
    w.SetPoints(points);
    TrackRoads track = test::TrackFromWriter(w);
    TrackObjects objects;
    PrepareTrackGeometry(track, objects, nullptr, true);
    for (int i = 0; i < track.count; ++i)
        EXPECT_NEAR(std::fabs(Turn(track, i)), 100.0f, 0.3f) << i;
    EXPECT_GT(Turn(track, 0) * Turn(track, 40), 0.0f);  // one sign all round
}

TEST(TrackGeometry, RoadRadiiAreSmoothedAndVeryLargeOnesBecomeStraight) {
    TrkWriter w;
    w.SetStraight(12, 50.0f);
    for (test::TrkSegment& s : w.segments)
        s.radius = 12000.0f;
    w.segments[5].radius = 6000.0f;
    TrackRoads track = test::TrackFromWriter(w);
    TrackObjects objects;
    PrepareTrackGeometry(track, objects, nullptr, true);
    EXPECT_EQ(track.segments[2].roadRadius, 0.0f);
    EXPECT_NEAR(track.segments[5].roadRadius, 8000.0f, 1.0f);
    // A single curved record spreads to its neighbours at a quarter.
    w.SetStraight(12, 50.0f);
    w.segments[5].radius = -20.0f;
    track = test::TrackFromWriter(w);
    PrepareTrackGeometry(track, objects, nullptr, true);
    EXPECT_FLOAT_EQ(track.segments[5].roadRadius, -40.0f);
    EXPECT_FLOAT_EQ(track.segments[4].roadRadius, -80.0f);
    EXPECT_EQ(track.segments[3].roadRadius, 0.0f);
}

TEST(TrackGeometry, NoApexInTheFirstThreeAndTheLastFourSegmentsOfAnOpenTrack) {
    TrackRoads track = OpenTrack(Path({{400.0f, 2400.0f}}, 20.0f));
    TrackObjects objects;
    PrepareTrackGeometry(track, objects, nullptr, true);
    int sharp = 0;
    for (int i = 0; i < track.count; ++i) {
        const TrackSegment& s = track.segments[static_cast<size_t>(i)];
        for (const uint16_t apex : {s.bigApex, s.sharpApex}) {
            if (apex == 0) continue;
            EXPECT_GE(apex, 3) << i;
            EXPECT_LE(apex, track.count - 5) << i;
            EXPECT_GE(apex, i) << i;  // the next apex ahead
        }
        if (s.sharpApex == i) ++sharp;
    }
    EXPECT_GT(sharp, 0);
    EXPECT_EQ(track.segments[0].sharpApex, 3);
    EXPECT_EQ(track.segments[static_cast<size_t>(track.count - 1)].sharpApex, 0);
}

// A track whose segments turn by the given curvatures (1/metres, positive
// towards +x), one segment every 2 m, with the turn radii set from them as
// the radius steps would: the apex and grade steps then run on exact radii.
TrackRoads CurvatureTrack(const std::vector<float>& curvature) {
    constexpr float kSpacing = 20.0f;
    std::vector<Vec3> points;
    float x = 0.0f, z = 0.0f, heading = 0.0f;
    points.push_back({x, 0.0f, z});
    for (size_t i = 0; i + 1 < curvature.size() + 2; ++i) {
        const float k = i < curvature.size() ? curvature[i] : 0.0f;
        heading += k * kSpacing * 0.1f * 0.5f;
        x += kSpacing * std::sin(heading);
        z += kSpacing * std::cos(heading);
        heading += k * kSpacing * 0.1f * 0.5f;
        points.push_back({x, 0.0f, z});
    }
    TrackRoads track = OpenTrack(points);
    for (size_t i = 0; i < curvature.size(); ++i) {
        track.segments[i].turnRadius = curvature[i] != 0.0f ? 1.0f / curvature[i] : 0.0f;
    }
    return track;
}

// Curvature rising linearly from 0 to 1/radius over `up` segments and back
// to 0 over `down` segments (the apex is the segment of the peak).
void AddBend(std::vector<float>& curvature, float radius, int up, int down) {
    for (int i = 1; i <= up; ++i)
        curvature.push_back(static_cast<float>(i) / static_cast<float>(up) / radius);
    for (int i = down - 1; i >= 1; --i)
        curvature.push_back(static_cast<float>(i) / static_cast<float>(down) / radius);
}

// Two opposite curves of 30 m and 35 m whose apexes lie 30 m apart: the
// segments up to the first apex see an S-bend ahead.
TEST(TrackGeometry, TwoCloseOppositeCurvesMakeAnSBend) {
    std::vector<float> curvature(15, 0.0f);
    AddBend(curvature, 30.0f, 16, 8);   // apex at segment 30
    AddBend(curvature, -35.0f, 8, 16);  // apex at segment 45
    curvature.resize(curvature.size() + 20, 0.0f);
    TrackRoads track = CurvatureTrack(curvature);
    TrackObjects objects;
    PrepareTrackGeometry(track, objects, nullptr, false);
    ASSERT_FLOAT_EQ(Turn(track, 30), 30.0f);
    ASSERT_FLOAT_EQ(Turn(track, 45), -35.0f);
    for (int i = 0; i <= 30; ++i) {
        EXPECT_EQ(track.segments[static_cast<size_t>(i)].bigApex, 30) << i;
        EXPECT_EQ(track.segments[static_cast<size_t>(i)].curveGrade, 5) << i;
    }
    // Between the apexes only the second curve lies ahead: medium, and
    // negative as the road data has no radius.
    for (int i = 31; i <= 45; ++i) {
        EXPECT_EQ(track.segments[static_cast<size_t>(i)].bigApex, 45) << i;
        EXPECT_EQ(track.segments[static_cast<size_t>(i)].curveGrade, -2) << i;
    }
    EXPECT_EQ(track.segments[46].curveGrade, 0);

    // 50 m apart (beyond 40 m) the curves are graded each on its own.
    curvature.assign(15, 0.0f);
    AddBend(curvature, 30.0f, 16, 8);
    curvature.resize(curvature.size() + 10, 0.0f);
    AddBend(curvature, -35.0f, 8, 16);
    curvature.resize(curvature.size() + 20, 0.0f);
    track = CurvatureTrack(curvature);
    PrepareTrackGeometry(track, objects, nullptr, false);
    EXPECT_EQ(track.segments[10].curveGrade, -2);
}

TEST(TrackGeometry, GradesByRadiusAndTheSideOfTheRoadData) {
    struct Case {
        float radius;      // metres at the apex
        float roadRadius;  // metres, of the road data
        int16_t grade;
    };
    const Case cases[] = {
        {20.0f, 0.0f, -3},   {20.0f, 20.0f, 3},    {50.0f, 50.0f, 2},  {50.0f, 15.0f, 3},
        {120.0f, 120.0f, 1}, {-50.0f, -50.0f, -2}, {120.0f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        std::vector<float> curvature(10, 0.0f);
        AddBend(curvature, c.radius, 45, 45);  // long enough to turn 30 degrees within 300 m radius
        curvature.resize(curvature.size() + 20, 0.0f);
        TrackRoads track = CurvatureTrack(curvature);
        for (TrackSegment& s : track.segments)
            s.roadRadius = c.roadRadius;
        TrackObjects objects;
        PrepareTrackGeometry(track, objects, nullptr, false);
        EXPECT_EQ(track.segments[5].bigApex, 54) << c.radius;
        EXPECT_EQ(track.segments[5].curveGrade, c.grade) << c.radius << " " << c.roadRadius;
    }
}

TEST(TrackGeometry, BendsOfTheRealGeometryGetTheirApexes) {
    std::vector<float> curvature(20, 0.0f);
    AddBend(curvature, 40.0f, 25, 25);
    curvature.resize(curvature.size() + 30, 0.0f);
    TrackRoads track = CurvatureTrack(curvature);
    TrackObjects objects;
    PrepareTrackGeometry(track, objects, nullptr, true);  // radii from the positions
    const int apex = track.segments[0].bigApex;
    EXPECT_NEAR(apex, 44, 2);
    EXPECT_NEAR(Turn(track, apex), 40.0f, 6.0f);
    EXPECT_EQ(track.segments[0].curveGrade, -2);
}

// Arrows placed by hand into an 8 x 8 grid.
TrackObjects Objects(std::vector<TrackObject> list) {
    TrackObjects objects;
    objects.columns = 8;
    objects.rows = 8;
    objects.cells.assign(64, TrackObjectCell{});
    std::vector<IntKeyPair> order;
    for (size_t i = 0; i < list.size(); ++i) {
        order.push_back({objects.CellOf(list[i].position[0], list[i].position[2]), static_cast<int32_t>(i)});
    }
    HeapSortByInt(order.data(), static_cast<int32_t>(order.size()));
    for (size_t k = 0; k < order.size(); ++k) {
        objects.objects.push_back(list[static_cast<size_t>(order[k].value)]);
        TrackObjectCell& cell = objects.cells[static_cast<size_t>(order[k].key)];
        if (cell.count++ == 0) cell.first = static_cast<uint16_t>(k);
    }
    return objects;
}

TrackObject Arrow(float x, float z, float forwardZ, int16_t definition = 3) {
    TrackObject object;
    object.definition = definition;
    object.position[0] = x;
    object.position[2] = z;
    object.rotation[8] = forwardZ;
    return object;
}

TEST(TrackGeometry, DirectionArrowsAreAssignedToTheNearestSegmentFacingTheirWay) {
    TrackRoads track = OpenTrack(Path({{0.0f, 1500.0f}}, 100.0f));
    test::FakeTrackScenario scenario;
    TrackObjects objects =
        Objects({Arrow(10, 305, 1.0f), Arrow(-10, 705, -1.0f), Arrow(0, 1005, 1.0f, 0), Arrow(0, 990, 1.0f)});
    PrepareTrackGeometry(track, objects, &scenario, true);
    for (const TrackObject& object : objects.objects) {
        if (object.position[2] == 305.0f) {
            EXPECT_EQ(object.segment, 3);
            EXPECT_EQ(object.variant, 3);
        } else if (object.position[2] == 990.0f) {
            EXPECT_EQ(object.segment, 10);  // the nearest segment start
        } else {
            EXPECT_EQ(object.segment, -1) << object.position[2];  // facing against the road, or no arrow
        }
    }
    // Without the scenario nothing is an arrow.
    TrackObjects none = Objects({Arrow(10, 305, 1.0f)});
    PrepareTrackGeometry(track, none, nullptr, false);
    EXPECT_EQ(none.objects[0].segment, -1);
}

}  // namespace
}  // namespace bm
