// Speed advice along the track roads and the body's road extents.

#include "drivers/speed_advice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/byte_source.h"
#include "roads/track_files.h"
#include "roads/track_position.h"
#include "tests/drivers/ai_fixtures.h"
#include "tools/datapack/pack_terrain.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// A straight open track along +z with a record every `spacing` units; the
// car at a segment (fraction 0) at a lateral offset, with a speed.
class SpeedAdviceTest : public ::testing::Test {
protected:
    // Build replaces the track and resets the car's slot, grip, mass and drag. It leaves
    // roads->cars alone, so advice and stop positions from an earlier Place stay until something
    // overwrites them.
    void Build(int records, float spacing, bool closed = false) {
        test::TrkWriter writer;
        writer.closed = closed ? 1 : 0;
        writer.SetStraight(records, spacing);
        roads->track = test::TrackFromWriter(writer);
        car.Slot = 2;
        car.Grip = 1.0f;
        car.MassCopy = 1000.0f;
        car.AirDrag = 0.0f;
    }
    // The reference points into the current track, so it must not be kept across another Build.
    TrackSegment& Seg(int i) { return roads->track.segments[static_cast<size_t>(i)]; }
    CarAdvice& Advice() { return roads->cars[2].advice; }
    // Changes to segments must come before this call, since it computes the advice at once and
    // returns its result. The speed goes into Vel[2] because the track runs along +z.
    float Place(int segment, float lateral, float speed, bool computer = true) {
        const TrackSegment& s = Seg(segment);
        car.Pos[0] = s.position[0] + lateral;
        car.Pos[1] = s.position[1];
        car.Pos[2] = s.position[2];
        car.Speed = speed;
        car.Vel[2] = speed;
        car.Flags = computer ? kCarComputerDriven : 0;
        TrackPosition& tp = roads->cars[2].trackPosition;
        // The segment is set by hand before the update, which gives the position update its
        // starting place after the car has been moved.
        tp.segment = segment;
        UpdateTrackPosition(roads->track, tp, car.Pos[0], car.Pos[1], car.Pos[2]);
        return UpdateSpeedAdvice(*roads, car, false, 12.0f);
    }

    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    Car car;
};

TEST_F(SpeedAdviceTest, ACarAtRestLooksAtOneSegment) {
    Build(100, 50.0f);
    Seg(3).thirdExtent = 100;  // a narrowing ahead: nothing to plan at rest
    const float ratio = Place(1, 5.0f, 0.0f);
    EXPECT_EQ(Advice().LookAheadSegments, 1);
    EXPECT_EQ(Advice().LateralTargetSet, 0);
    EXPECT_TRUE(std::isfinite(ratio));
    EXPECT_TRUE(std::isfinite(Advice().LateralTarget));
    // 1000 is the advised speed when nothing ahead limits the car; the tests below use it in the
    // same sense.
    EXPECT_EQ(Advice().AdvisedSpeed, 1000.0f);
    EXPECT_EQ(Advice().FreeToAccelerate, 1);
}

TEST_F(SpeedAdviceTest, AMaximumMarkAheadIsBrakedForWhenFullBrakingCanBarelyMakeIt) {
    Build(200, 50.0f);  // 5 m per segment
    Seg(100).speedMarks = 20;
    struct Case {
        int carSegment;  // 5 m per segment before the mark
        float lowest, highest;
        float advised;
    };
    // Slowing from 40 to 20 within d metres takes (1600 - 400) / (2 * d): 3 m/s² at 200 m, 10 at
    // 60 m and 15 at 40 m. The demand must reach 1 between the last two.
    const Case cases[] = {
        {60, 0.0f, 0.0f, 1000.0f},  // 200 m: full braking stops long before
        {88, 0.1f, 0.99f, 20.0f},   // 60 m: braking reaches it above the mark
        {92, 1.0f, 100.0f, 20.0f},  // 40 m: too late for full braking
    };
    for (const Case& c : cases) {
        Place(c.carSegment, 0.0f, 40.0f);
        EXPECT_GE(Advice().BrakeDemand, c.lowest) << c.carSegment;
        EXPECT_LE(Advice().BrakeDemand, c.highest) << c.carSegment;
        EXPECT_EQ(Advice().AdvisedSpeed, c.advised) << c.carSegment;
        // The expectation comes from the row's lower bound: the one row without braking leaves the
        // car free to accelerate.
        EXPECT_EQ(Advice().FreeToAccelerate, c.lowest > 0.0f ? 0 : 1);
    }
}

TEST_F(SpeedAdviceTest, AMinimumMarkAsksForAJumpOnlyWhenClose) {
    Build(200, 50.0f);
    // The minimum mark sits in the high byte and the maximum in the low byte. 30 << 8 is 7680,
    // whose low byte is 0, so this segment has no maximum.
    Seg(100).speedMarks = static_cast<uint16_t>(30 << 8);
    struct Case {
        int carSegment;
        uint8_t jump;
    };
    for (const Case c : {Case{96, 0}, Case{98, 1}}) {  // 20 m and 10 m before it
        // The hold is preset to 1, so the 0 expected below must come from this update and cannot
        // be left over.
        roads->cars[2].advice.ThrottleHold = 1.0f;
        Place(c.carSegment, 0.0f, 25.0f);
        EXPECT_EQ(Advice().JumpSpeedAhead, c.jump) << c.carSegment;
        EXPECT_EQ(Advice().ThrottleHold, 0.0f) << "a minimum mark was seen";
        if (c.jump != 0) {
            // A jump needs speed, so the car stays free to accelerate and gets no lower advised
            // speed.
            EXPECT_EQ(Advice().FreeToAccelerate, 1);
            EXPECT_EQ(Advice().AdvisedSpeed, 1000.0f);
        }
    }
}

TEST_F(SpeedAdviceTest, TheEndOfAnOpenTrackStopsComputerCarsAndSlowsOthers) {
    Build(40, 20.0f);  // 2 m per segment; 38 usable
    struct Case {
        bool computer;
        float advised;
    };
    for (const Case c : {Case{true, 0.0f}, Case{false, 4.0f}}) {
        // Segment 35 is three segments, or 6 m, before the usable end at 38, close enough at speed
        // 10 for both kinds of car to brake.
        Place(35, 0.0f, 10.0f, c.computer);
        EXPECT_EQ(Advice().AdvisedSpeed, c.advised);
        EXPECT_GT(Advice().BrakeDemand, 0.0f);
    }
    // A stop byte and a stop position stop the car as well.
    Build(100, 20.0f);
    // The stop is two segments, or 4 m, ahead of the car, well before the end of this longer
    // track.
    Seg(12).stopByte = 1;
    Place(10, 0.0f, 10.0f);
    EXPECT_EQ(Advice().AdvisedSpeed, 0.0f);
    // The stop byte is cleared so that the stop position, set at the same segment, has to stop the
    // car by itself.
    Seg(12).stopByte = 0;
    roads->cars[2].ki.KiStopPosition = Seg(12).idealDistance;
    Place(10, 0.0f, 10.0f);
    EXPECT_EQ(Advice().AdvisedSpeed, 0.0f);
}

TEST_F(SpeedAdviceTest, ANarrowingReachedWithinASecondGivesATargetBeyondIt) {
    struct Case {
        float side;  // the car's side; the road beyond swings the other way
        float target;
    };
    // The second case mirrors the first, so a sign mistake in either direction would show.
    // Building inside the loop clears the offsets of the case before.
    for (const Case c : {Case{1.0f, -12.0f}, Case{-1.0f, 12.0f}}) {
        Build(100, 50.0f);  // 5 m per segment
        for (int i = 0; i < 100; ++i)
            Seg(i).idealOffset = 5.0f * c.side;
        // At speed 20 the 15 m to the narrowing take 0.75 s, which is within the second the test's
        // name speaks of.
        for (int i = 13; i < 16; ++i) {  // 15 m ahead of segment 10, 10 units wide
            Seg(i).idealOffset = 0.0f;
            Seg(i).thirdExtent = 100;
        }
        for (int i = 16; i < 100; ++i)
            Seg(i).idealOffset = -20.0f * c.side;
        // The car is on the ideal line of its own side, at 5 or -5. The target has the opposite
        // sign because the line beyond the gap swings to -20 or 20.
        Place(10, 5.0f * c.side, 20.0f);
        EXPECT_EQ(Advice().LateralTargetSet, 1);
        EXPECT_FLOAT_EQ(Advice().LateralTarget, c.target);
        EXPECT_EQ(Advice().SteerUrgency, 1.0f);
    }
}

TEST_F(SpeedAdviceTest, CurvesLimitTheSpeedAndBadCarValuesStayFinite) {
    Build(100, 50.0f);
    // The curve starts two segments, or 10 m, ahead of the car at segment 18, so it must already
    // lower the advice below the current speed of 30.
    for (int i = 20; i < 30; ++i)
        Seg(i).roadRadius = 30.0f;
    Place(18, 0.0f, 30.0f);
    EXPECT_LT(Advice().AdvisedSpeed, 30.0f);
    EXPECT_GT(Advice().BrakeDemand, 0.0f);
    EXPECT_GT(Advice().LookAheadDistance, 0.0f);
    // Zero, negative, NaN and infinite values stand in turn for both grip and mass. Drag, which
    // Build left at 0, is switched on so that it takes part too.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        car.Grip = bad;
        car.MassCopy = bad;
        car.AirDrag = 5.0f;
        car.Vel[1] = 0.0f;
        const float ratio = Place(18, 0.0f, 30.0f);
        // Good values are put back right after the call. The checks read only the ratio and the
        // stored advice, which still come from the bad values.
        car.Grip = 1.0f;
        car.MassCopy = 1000.0f;
        EXPECT_TRUE(std::isfinite(ratio)) << bad;
        EXPECT_TRUE(std::isfinite(Advice().AdvisedSpeed)) << bad;
        EXPECT_TRUE(std::isfinite(Advice().BrakeDemand)) << bad;
    }
}

TEST_F(SpeedAdviceTest, RoadExtentsOfTheBodyAndTrailer) {
    Build(20, 50.0f);
    int k = 0;
    // The loops write the eight corners of a box. Front and rear differ, 22 against -20, so mixing
    // up the two ends would show.
    for (float x : {-9.0f, 9.0f})
        for (float y : {0.0f, 12.0f})
            for (float z : {-20.0f, 22.0f}) {
                car.BoxCorners[k][0] = x;
                car.BoxCorners[k][1] = y;
                car.BoxCorners[k][2] = z;
                ++k;
            }
    Place(5, 3.0f, 0.0f);
    UpdateRoadExtents(*roads, car);
    // The car stands 3 units beside the line, yet the extents stay at -9 and 9: they are measured
    // from the car.
    EXPECT_NEAR(Advice().BodyLateral[0], -9.0f, 1e-3f);
    EXPECT_NEAR(Advice().BodyLateral[1], 9.0f, 1e-3f);
    EXPECT_NEAR(Advice().BodyAlong[0], -20.0f, 1e-3f);
    EXPECT_NEAR(Advice().BodyAlong[1], 22.0f, 1e-3f);
    test::TestObject trailer(kMovingTrailer, {car.Pos[0], 0, car.Pos[2] - 50.0f});
    UpdateRoadExtents(*roads, car, &trailer);
    // The trailer stands 50 behind, so the rear goes from -20 to -70 while the front stays at 22.
    EXPECT_NEAR(Advice().BodyAlong[0], -70.0f, 1e-3f);
    EXPECT_NEAR(Advice().BodyAlong[1], 22.0f, 1e-3f);
}

TEST(PackTrackSpeedMarks, BuiltUpStretchesKeepComputerCarsBelowTheirMark) {
    auto roads = std::make_unique<RoadState>();
    const std::vector<uint8_t> bytes = datapack::DemoTrack();
    MemorySource source(bytes);
    TrackLoadRequest request;
    request.scenarioName = "Demo";
    ASSERT_TRUE(LoadTrackFiles(*roads, request, nullptr, &source));
    const TrackRoads& track = roads->track;
    int marked = -1, unmarked = 0;
    for (int i = 0; i < track.count; ++i) {
        const uint16_t marks = track.segments[static_cast<size_t>(i)].speedMarks;
        // A mark of 22 fits in the low byte, so it is a maximum without a minimum.
        EXPECT_TRUE(marks == 0 || marks == 22) << i;
        // The first marked segment is kept, and -1 means none was found, which is why the
        // assertion below must come before it is used as an index.
        if (marks != 0 && marked < 0) marked = i;
        unmarked += marks == 0 ? 1 : 0;
    }
    ASSERT_GE(marked, 0) << "the pack's track passes houses";
    EXPECT_GT(unmarked, track.count / 2) << "most of it is open road";
    Car car;
    car.Slot = 0;
    car.Flags = kCarComputerDriven;
    // The car is placed at the mark with speed 30, above its 22, so some braking must be asked
    // for.
    car.Speed = 30.0f;
    const TrackSegment& at = track.segments[static_cast<size_t>(marked)];
    TrackPosition& tp = roads->cars[0].trackPosition;
    tp.segment = marked;
    UpdateTrackPosition(track, tp, at.position[0], at.position[1], at.position[2]);
    UpdateSpeedAdvice(*roads, car, false, 12.0f);
    // The bound is not an equality, because a curve nearby may lower the advice further.
    EXPECT_LE(roads->cars[0].advice.AdvisedSpeed, 22.0f);
    EXPECT_GT(roads->cars[0].advice.BrakeDemand, 0.0f);
}

}  // namespace
}  // namespace bm
