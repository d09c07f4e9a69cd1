#include "roads/road_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/roads/road_fixtures.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::RoadNetWriter;
using test::TempDir;

class RoadPositions : public ::testing::Test {
protected:
    void Load() {
        w_.GroupLinks();
        ASSERT_TRUE(test::LoadNet(net_, dir_, w_));
    }

    TempDir dir_;
    RoadNetWriter w_;
    RoadNet net_;
};

TEST_F(RoadPositions, APointOnACurveFindsItsSegmentAndParameter) {
    const int a = w_.AddNode(0, 0, 0), b = w_.AddNode(200, 0, 300);
    w_.AddRoad(w_.AddNode(-500, 0, 0), w_.AddNode(-500, 0, 300));  // a second road further off
    test::RoadNetCurve curve{{0, 0, 0}, {200, 0, 300}, {0, 0, 400}, {300, 0, 0}};
    const int s = w_.AddSegment(a, b, curve);
    w_.AddLink(s, false);
    Load();
    float p[3];
    HermitePoint(net_.segments()[static_cast<size_t>(s)].curve, 0.3f, p);
    float t = -1.0f;
    EXPECT_EQ(net_.FindNearestSegment(p, {}, &t), s);
    EXPECT_NEAR(t, 0.3f, 1e-4f);

    RoadPosition position;
    position.segment = s;
    position.t = 0.5f;
    RefineRoadPosition(net_, position, p, false);
    EXPECT_NEAR(position.t, 0.3f, 1e-4f);
    EXPECT_NEAR(position.distance, 0.0f, 0.01f);
    EXPECT_NEAR(position.lateralDirection[1], 0.0f, 1e-6f);
    // Keep t: only the road point and offsets are recomputed.
    position.t = 0.5f;
    RefineRoadPosition(net_, position, p, true);
    EXPECT_EQ(position.t, 0.5f);
    EXPECT_GT(position.distance, 10.0f);
}

TEST_F(RoadPositions, HeightDifferencesWeighThreeTimes) {
    // Two parallel roads along z, 30 units apart, the second 15 units higher.
    const int low = w_.AddRoad(w_.AddNode(0, 0, 0), w_.AddNode(0, 0, 200));
    const int high = w_.AddRoad(w_.AddNode(30, 15, 0), w_.AddNode(30, 15, 200));
    Load();
    // 14 units from the higher road at the lower road's height.
    const float point[3] = {16.0f, 0.0f, 100.0f};
    EXPECT_EQ(net_.FindNearestSegment(point), low);
    // 10 units from the higher road: nearer to it in plain distance (18.0
    // against 20), still the lower road by the weighted score.
    const float nearer[3] = {20.0f, 0.0f, 100.0f};
    EXPECT_EQ(net_.FindNearestSegment(nearer), low);
    // At the higher road's height the higher road wins.
    const float level[3] = {20.0f, 15.0f, 100.0f};
    EXPECT_EQ(net_.FindNearestSegment(level), high);
    // Only the segments of a given link list are candidates.
    const int16_t onlyLow[] = {static_cast<int16_t>(w_.LinkIndex(0, 1))};
    EXPECT_EQ(net_.FindNearestSegment(level, onlyLow), low);
}

TEST_F(RoadPositions, SegmentsThatAreNotSearchableAreSkipped) {
    const int a = w_.AddRoad(w_.AddNode(0, 0, 0), w_.AddNode(0, 0, 200));
    const int b = w_.AddRoad(w_.AddNode(50, 0, 0), w_.AddNode(50, 0, 200));
    const int c = w_.AddRoad(w_.AddNode(100, 0, 0), w_.AddNode(100, 0, 200));
    w_.segments[static_cast<size_t>(b)].searchable = 0;
    w_.segments[static_cast<size_t>(c)].kind = 2;
    Load();
    const float onB[3] = {50.0f, 0.0f, 100.0f}, onC[3] = {100.0f, 0.0f, 100.0f};
    EXPECT_EQ(net_.FindNearestSegment(onB), a);
    EXPECT_EQ(net_.FindNearestSegment(onC), a);
    // Nothing searchable at all: segment 0 and t = 0.
    const int16_t none[] = {static_cast<int16_t>(w_.LinkIndex(2, 3))};
    float t = 0.7f;
    EXPECT_EQ(net_.FindNearestSegment(onB, none, &t), 0);
    EXPECT_EQ(t, 0.0f);
}

TEST_F(RoadPositions, NearestLinkSampleUsesOnlyOpenLinks) {
    const int a = w_.AddNode(0, 0, 0), b = w_.AddNode(0, 0, 800);
    w_.AddRoad(a, b);
    Load();
    const float point[3] = {3.0f, 0.0f, 590.0f};
    float t = -1.0f;
    const int32_t link = net_.FindNearestLinkSample(point, {}, &t);
    EXPECT_EQ(link, w_.LinkIndex(a, b));  // the first link of equal distance
    EXPECT_EQ(t, 0.75f);
    std::vector<float> costs(net_.defaultLinkCosts().begin(), net_.defaultLinkCosts().end());
    costs[static_cast<size_t>(w_.LinkIndex(a, b))] = -1.0f;
    EXPECT_EQ(net_.FindNearestLinkSample(point, costs, &t), w_.LinkIndex(b, a));
    EXPECT_EQ(t, 0.75f);  // the segment's parameter, not the link's
    costs.assign(costs.size(), -1.0f);
    EXPECT_EQ(net_.FindNearestLinkSample(point, costs, &t), 0);
    EXPECT_EQ(t, 0.0f);
}

// a - b along z, then from b on to c (further along z) or d (to the side).
class Junction : public RoadPositions {
protected:
    void Build(bool reversedOnward) {
        a_ = w_.AddNode(0, 0, 0);
        b_ = w_.AddNode(0, 0, 100);
        c_ = w_.AddNode(0, 0, 200);
        d_ = w_.AddNode(100, 0, 100);
        ab_ = w_.AddRoad(a_, b_);
        bc_ = reversedOnward ? w_.AddRoad(c_, b_) : w_.AddRoad(b_, c_);
        bd_ = w_.AddRoad(b_, d_);
        Load();
    }
    int a_ = 0, b_ = 0, c_ = 0, d_ = 0, ab_ = 0, bc_ = 0, bd_ = 0;
};

TEST_F(Junction, DrivingOffTheEndMovesOnToTheLinkAlongTheDirection) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        w_ = RoadNetWriter();
        Build(reversed);
        RoadPosition position;
        const float along[3] = {0.0f, 0.0f, 1.0f};
        const float start[3] = {0.0f, 0.0f, 90.0f};
        TrackRoadPosition(net_, position, start, along, 0.02f);
        ASSERT_EQ(position.segment, ab_);
        EXPECT_NEAR(position.t, 0.9f, 1e-4f);
        const float past[3] = {1.0f, 0.0f, 103.0f};
        TrackRoadPosition(net_, position, past, along, 0.02f);
        EXPECT_EQ(position.segment, bc_);
        EXPECT_NEAR(position.stepFactor, 1.0f, 1e-3f);  // restarted at 1 on the new segment
        // Refined from t = 0 on a forward link, from t = 1 on a reversed one.
        EXPECT_NEAR(position.t, reversed ? 0.97f : 0.03f, 1e-3f);
        EXPECT_NEAR(position.distance, 1.0f, 1e-3f);
        EXPECT_EQ(position.searching, 0);
    }
}

TEST_F(Junction, TheDirectionOfTravelPicksTheLinkAndIsKeptWhileAtRest) {
    Build(false);
    const float toSide[3] = {1.0f, 0.0f, 0.0f};
    const float rest[3] = {0.0f, 0.0f, 0.0f};
    const float before[3] = {0.0f, 0.0f, 90.0f};
    const float past[3] = {3.0f, 0.0f, 103.0f};

    RoadPosition turning;
    TrackRoadPosition(net_, turning, before, toSide, 0.02f);
    TrackRoadPosition(net_, turning, past, rest, 0.02f);  // at rest: the last direction holds
    EXPECT_EQ(turning.segment, bd_);

    RoadPosition straight;
    const float along[3] = {0.0f, 0.0f, 1.0f};
    TrackRoadPosition(net_, straight, before, along, 0.02f);
    TrackRoadPosition(net_, straight, past, along, 0.02f);
    EXPECT_EQ(straight.segment, bc_);
}

TEST_F(Junction, ARouteOfTwoLinksOffersOnlyItsSecondLink) {
    Build(false);
    const int16_t route[] = {static_cast<int16_t>(w_.LinkIndex(a_, b_)),
                             static_cast<int16_t>(w_.LinkIndex(b_, d_))};
    const int16_t count = 2;
    RoadPosition position;
    position.routeLinks = route;
    position.routeLinkCount = &count;
    const float along[3] = {0.0f, 0.0f, 1.0f};
    const float before[3] = {0.0f, 0.0f, 90.0f};
    const float past[3] = {3.0f, 0.0f, 103.0f};
    TrackRoadPosition(net_, position, before, along, 0.02f);
    TrackRoadPosition(net_, position, past, along, 0.02f);
    EXPECT_EQ(position.segment, bd_);
}

TEST_F(RoadPositions, AFarCarSearchesTheWholeNetworkAtMostOnceASecond) {
    const int near = w_.AddRoad(w_.AddNode(0, 0, 0), w_.AddNode(0, 0, 200));
    const int far = w_.AddRoad(w_.AddNode(1000, 0, 0), w_.AddNode(1000, 0, 200));
    Load();
    RoadPosition position;
    const float along[3] = {0.0f, 0.0f, 1.0f};
    const float onRoad[3] = {0.0f, 0.0f, 100.0f};
    TrackRoadPosition(net_, position, onRoad, along, 0.1f);
    ASSERT_EQ(position.segment, near);
    EXPECT_EQ(position.searching, 0);

    // 100 units beside a road of ±10: beyond the allowed 80.
    const float beside[3] = {100.0f, 0.0f, 100.0f};
    TrackRoadPosition(net_, position, beside, along, 0.1f);
    EXPECT_EQ(position.segment, near);
    EXPECT_EQ(position.searching, 1);
    EXPECT_EQ(position.searchTimer, 0.0f);

    // Now nearest to the far road, but the next search waits a second.
    const float nearFar[3] = {900.0f, 0.0f, 100.0f};
    TrackRoadPosition(net_, position, nearFar, along, 0.4f);
    TrackRoadPosition(net_, position, nearFar, along, 0.4f);
    EXPECT_EQ(position.segment, near);
    EXPECT_FLOAT_EQ(position.searchTimer, 0.8f);
    TrackRoadPosition(net_, position, nearFar, along, 0.4f);
    EXPECT_EQ(position.segment, far);
    EXPECT_EQ(position.searching, 1);
    EXPECT_EQ(position.searchTimer, 0.0f);
    // Back within the road: the flag clears.
    const float onFar[3] = {1000.0f, 0.0f, 50.0f};
    TrackRoadPosition(net_, position, onFar, along, 0.4f);
    EXPECT_EQ(position.searching, 0);
}

TEST_F(RoadPositions, ProfileReadReversedIsTheMirroredProfile) {
    const int s = w_.AddRoad(w_.AddNode(0, 0, 0), w_.AddNode(0, 0, 200));
    for (size_t k = 0; k < 8; ++k) {
        const float f = static_cast<float>(k);
        w_.segments[static_cast<size_t>(s)].profile[k] = {-10.0f - f, -3.0f + 0.5f * f, 2.0f + f,
                                                          12.0f + 2.0f * f};
    }
    Load();
    float forward[4], reversed[4];
    RoadProfileAt(net_, s, 0.8f, false, forward);
    RoadProfileAt(net_, s, 0.2f, true, reversed);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(reversed[i], -forward[3 - i]);
    // Linear between samples: t = 0.5 lies halfway between samples 3 and 4.
    RoadProfileAt(net_, s, 0.5f, false, forward);
    EXPECT_FLOAT_EQ(forward[0], -13.5f);
    // The ends stay within the samples.
    RoadProfileAt(net_, s, 1.0f, false, forward);
    EXPECT_NEAR(forward[3], 26.0f, 1e-3f);
    RoadProfileAt(net_, s, -3.0f, false, forward);
    EXPECT_FLOAT_EQ(forward[3], 12.0f);
    RoadProfileAt(net_, s, NAN, false, forward);
    EXPECT_FLOAT_EQ(forward[3], 12.0f);
}

TEST_F(RoadPositions, IsAlongRoadComparesWithTheSegmentsDirection) {
    const int s = w_.AddRoad(w_.AddNode(0, 0, 0), w_.AddNode(0, 0, 200));
    Load();
    const float along[3] = {0.2f, 0.0f, 1.0f}, against[3] = {0.0f, 0.0f, -1.0f},
                across[3] = {1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(IsAlongRoad(net_, along, s, 0.5f));
    EXPECT_FALSE(IsAlongRoad(net_, against, s, 0.5f));
    EXPECT_FALSE(IsAlongRoad(net_, across, s, 0.5f));
    EXPECT_FALSE(IsAlongRoad(net_, along, 5, 0.5f));
}

class RoadFrame : public RoadPositions {
protected:
    void Build(float inner) {
        a_ = w_.AddNode(0, 0, 0);
        b_ = w_.AddNode(0, 0, 400);
        segment_ = w_.AddRoad(a_, b_);
        w_.segments[0].SetProfile(-10.0f, -inner, inner, 10.0f);
        Load();
        car_.RideHeight = 4.0f;
        car_.Bounds[3] = 9.0f;
        setBack_.segment = segment_;
        setBack_.t = 0.25f;
    }
    int a_ = 0, b_ = 0, segment_ = 0;
    Car car_;
    SetBackPoint setBack_;
    RoadPosition road_;
};

TEST_F(RoadFrame, AnUndividedRoadGivesTheRoadPointLiftedByTheRideHeight) {
    Build(0.0f);
    float position[3], rows[9];
    GetRoadFrame(net_, car_, car_, setBack_, road_, {}, false, position, rows);
    EXPECT_FLOAT_EQ(position[0], 0.0f);
    EXPECT_FLOAT_EQ(position[1], 4.0f);
    EXPECT_FLOAT_EQ(position[2], 100.0f);
    const float expected[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // side, up, forward
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rows[i], expected[i], 1e-6f) << i;
}

TEST_F(RoadFrame, ADividedRoadPlacesTheCarBesideTheMiddle) {
    Build(3.5f);
    float position[3], rows[9];
    GetRoadFrame(net_, car_, car_, setBack_, road_, {}, false, position, rows);
    EXPECT_FLOAT_EQ(position[0], 14.5f);  // 3.5 + the half width 9 + 2
    // Facing the other way (the stored heading points back along the road),
    // the side axis and the offset turn round with it.
    setBack_.orientation[8] = -1.0f;
    GetRoadFrame(net_, car_, car_, setBack_, road_, {}, false, position, rows);
    EXPECT_FLOAT_EQ(position[0], -14.5f);
    EXPECT_FLOAT_EQ(rows[8], -1.0f);
    EXPECT_FLOAT_EQ(rows[0], -1.0f);
    // A route on this segment decides instead of the stored heading.
    const int16_t route[] = {static_cast<int16_t>(w_.LinkIndex(a_, b_))};
    const int16_t count = 1;
    road_.routeLinks = route;
    road_.routeLinkCount = &count;
    GetRoadFrame(net_, car_, car_, setBack_, road_, {}, false, position, rows);
    EXPECT_FLOAT_EQ(rows[8], 1.0f);
}

TEST_F(RoadFrame, StoredPlacementsAndSearches) {
    Build(0.0f);
    float position[3], rows[9];
    // The stored placement is taken as it is.
    setBack_.useStored = 1;
    setBack_.position[0] = 7.0f;
    setBack_.orientation[1] = 0.5f;
    GetRoadFrame(net_, car_, car_, setBack_, road_, {}, false, position, rows);
    EXPECT_EQ(position[0], 7.0f);
    EXPECT_EQ(rows[1], 0.5f);
    // Searching finds the nearest open link sample around the car.
    setBack_ = SetBackPoint{};
    car_.Pos[0] = 30.0f;
    car_.Pos[2] = 240.0f;
    std::vector<float> costs(net_.defaultLinkCosts().begin(), net_.defaultLinkCosts().end());
    costs[static_cast<size_t>(w_.LinkIndex(a_, b_))] = -1.0f;  // only the way back is open
    GetRoadFrame(net_, car_, car_, setBack_, road_, costs, true, position, rows);
    EXPECT_FLOAT_EQ(position[2], 250.0f);  // the sample at t = 0.625
    EXPECT_FLOAT_EQ(rows[8], -1.0f);
    // A set-back point without a segment searches as well.
    GetRoadFrame(net_, car_, car_, setBack_, road_, costs, false, position, rows);
    EXPECT_FLOAT_EQ(position[2], 250.0f);
}

}  // namespace
}  // namespace bm
