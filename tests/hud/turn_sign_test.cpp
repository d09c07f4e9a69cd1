// The turn sign: a curve's sign once its apex comes within the look-ahead,
// its alpha rising and falling, the wrong-way sign in red, the light groups
// along the curve given the car's bit (also without any drawing), and the
// ranges of ids that wrap.
#include "hud/racehud/turn_sign.h"

#include <gtest/gtest.h>

#include "roads/track_roads.h"

namespace bm {
namespace {

// A closed track of 100 segments 100 units apart; segment 10 announces the
// sharp right-hand curve whose apex is segment 30.
TrackRoads CurveTrack() {
    TrackRoads track;
    track.count = 100;
    track.closed = true;
    track.segments.resize(101);
    for (int32_t i = 0; i <= 100; ++i)
        track.segments[static_cast<size_t>(i)].distance = 100.0f * static_cast<float>(i);
    track.RoadLength = 10000.0f;
    track.segments[10].curveGrade = 3;
    track.segments[10].bigApex = 30;
    TrackLightGroup near;
    near.segment = 27;  // the lights of segments 27 to 29: within 5 of the apex
    near.value = 29;
    TrackLightGroup far;
    far.segment = 60;
    far.value = 70;
    TrackLightGroup wrapping;
    wrapping.segment = 95;  // 95 ... the end, then 0 ... 26: 26 reaches the apex less 5 by one
    wrapping.value = 26;
    track.lightGroups = {near, far, wrapping};
    return track;
}

TurnSignInputs At(int32_t segment, float speed) {
    TurnSignInputs in;
    in.allowed = true;
    in.car = 2;
    in.segment = segment;
    in.distance = 100.0f * static_cast<float>(segment);
    in.lookAheadSegments = 5;
    in.speed = speed;
    return in;
}

TEST(TurnSign, ACurvesSignShowsOnceItsApexIsWithinTheLookAhead) {
    TrackRoads track = CurveTrack();
    TurnSignState state;
    // The apex 2000 units ahead; the look-ahead 500 + 10 x 100 = 1500: not yet.
    StepTurnSign(state, At(10, 100.0f), track, 0.1f);
    EXPECT_EQ(state.sign, 0);
    EXPECT_FLOAT_EQ(state.alpha, 0.0f);
    // At 160 m/s the look-ahead is 2100: the sign comes in, 2 per second.
    StepTurnSign(state, At(10, 160.0f), track, 0.1f);
    EXPECT_EQ(state.sign, 3);
    EXPECT_FLOAT_EQ(state.alpha, 0.2f);
    EXPECT_EQ(state.colour, kTurnSignYellow);
    // The car's bit (4 x car 2 = bit 8) in the groups about the apex.
    EXPECT_EQ(track.lightGroups[0].value2, 1u << 8);
    EXPECT_EQ(track.lightGroups[1].value2, 0u);
    EXPECT_EQ(track.lightGroups[2].value2, 1u << 8) << "a range that wraps past the end";
    // A shown sign holds 300 units longer: at 130 m/s (look-ahead 1800) it
    // stays while alpha x 300 covers the rest.
    state.alpha = 1.0f;
    StepTurnSign(state, At(10, 130.0f), track, 0.1f);
    EXPECT_FLOAT_EQ(state.alpha, 1.0f);
    // Past the sign's segment it fades by half a unit a second and stays.
    StepTurnSign(state, At(12, 0.0f), track, 0.5f);
    EXPECT_EQ(state.sign, 3);
    EXPECT_FLOAT_EQ(state.alpha, 0.75f);
}

TEST(TurnSign, TheWrongWaySignIsRedAndLightsNothing) {
    TrackRoads track = CurveTrack();
    TurnSignState state;
    TurnSignInputs in = At(10, 160.0f);
    in.wrongWay = true;
    StepTurnSign(state, in, track, 0.25f);
    EXPECT_EQ(state.sign, kWrongWaySign);
    EXPECT_EQ(state.colour, kTurnSignRed);
    EXPECT_FLOAT_EQ(state.alpha, 0.5f);
    for (const TrackLightGroup& g : track.lightGroups)
        EXPECT_EQ(g.value2, 0u);
}

// The wrong-way sign shows whatever the options say; a curve's sign needs
// the signs' option and gives way to a driving line that shows the curves.
TEST(TurnSign, TheWrongWaySignShowsEvenWithTheSignsOptionOff) {
    struct Case {
        int32_t sign;
        int32_t routeDisplay;
        bool signOption;
        bool shown;
    };
    const Case cases[] = {
        {kWrongWaySign, 0, false, true},
        {kWrongWaySign, 2, false, true},
        {kWrongWaySign, 2, true, true},
        {3, 0, true, true},
        {-3, 3, true, true},
        {3, 0, false, false},
        {3, 2, true, false},
        {-1, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sign " << c.sign << " route display " << c.routeDisplay
                                        << " option " << c.signOption);
        EXPECT_EQ(TurnSignShown(c.sign, c.routeDisplay, c.signOption), c.shown);
    }
}

TEST(TurnSign, NoSignWithoutSignsOrForACarBeyondTheMasks) {
    TrackRoads track = CurveTrack();
    TurnSignState state;
    TurnSignInputs in = At(10, 160.0f);
    in.allowed = false;
    StepTurnSign(state, in, track, 0.1f);
    EXPECT_EQ(state.sign, 0);
    // Car 9's bit would lie beyond the 32-bit mask: the sign shows, no light
    // is touched.
    in = At(10, 160.0f);
    in.car = 9;
    StepTurnSign(state, in, track, 0.1f);
    EXPECT_EQ(state.sign, 3);
    for (const TrackLightGroup& g : track.lightGroups)
        EXPECT_EQ(g.value2, 0u);
}

TEST(TurnSign, IdRangesOverlapFiveEitherSide) {
    struct Case {
        uint16_t from;
        uint16_t to;
        int32_t id;
        bool overlaps;
    };
    const Case cases[] = {
        {27, 29, 30, true}, {36, 40, 30, false}, {35, 40, 30, true}, {10, 24, 30, false},
        {10, 25, 30, true}, {95, 20, 30, false}, {95, 25, 30, true}, {33, 20, 30, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignRangeOverlaps(c.from, c.to, c.id), c.overlaps)
            << c.from << "-" << c.to << " id " << c.id;
}

}  // namespace
}  // namespace bm
