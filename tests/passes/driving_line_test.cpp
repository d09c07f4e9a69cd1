// The driving line (its window along the track, the ribbon's colours and
// opacities, the walks on closed and open tracks and on a track of segments
// without length) and the road lights of the driving aid (their colour, the
// groups a car marks, cars 8 and above, the option switch).
#include "passes/driving_line.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gfx/recording/recording_backend.h"
#include "platform/config.h"
#include "race/race_info.h"
#include "roads/road_state.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// A straight track along z: n segments of `spacing` units, the side axis x,
// the ideal line at the centre, every segment advising `advised` m/s.
TrackRoads StraightTrack(int32_t n, float spacing, bool closed, float advised = 30.0f) {
    TrackRoads track;
    track.count = n;
    track.closed = closed;
    track.segments.resize(static_cast<size_t>(n + (closed ? 1 : 2)));
    for (size_t i = 0; i < track.segments.size(); ++i) {
        TrackSegment& s = track.segments[i];
        s.distance = static_cast<float>(i) * spacing;
        s.position[2] = s.distance;
        s.advisedSpeed = advised;
    }
    track.RoadLength = static_cast<float>(n) * spacing;
    return track;
}

uint32_t Alpha(const SkidVertex& v) {
    return v.colour >> 24;
}

TEST(LerpColour, BlendsEachChannelWithRounding) {
    struct Case {
        uint32_t a, b;
        float t;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x004bd74bu, 0x00dbc12bu, 0.0f, 0x004bd74bu},
        {0x004bd74bu, 0x00dbc12bu, 1.0f, 0x00dbc12bu},
        // k = 128: (a + b + 1) / 2 per channel.
        {0x004bd74bu, 0x00dbc12bu, 0.5f, 0x0093cc3bu},
        {0xFF000000u, 0x00FFFFFFu, 0.25f, 0xBF404040u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(LerpColour(c.a, c.b, c.t), c.expected);
    }
}

TEST(DrivingLineWindow, AShortTrackScalesTheWindow) {
    DrivingLineWindow w;
    ASSERT_TRUE(ComputeDrivingLineWindow(StraightTrack(20, 100.0f, true), 0.0f, w));
    EXPECT_FLOAT_EQ(w.ahead, 1500.0f);
    EXPECT_FLOAT_EQ(w.fadeOut, 150.0f);
    EXPECT_FLOAT_EQ(w.fadeIn, 100.0f);
    EXPECT_FLOAT_EQ(w.reference, 200.0f);

    ASSERT_TRUE(ComputeDrivingLineWindow(StraightTrack(100, 100.0f, true), 9900.0f, w));
    EXPECT_FLOAT_EQ(w.ahead, 3000.0f);
    EXPECT_FLOAT_EQ(w.reference, 100.0f) << "wrapped over the start line";
}

// Near the end of an open track (segment N - 2 at 9800) the line first
// shortens, then fades as a whole, then is gone.
TEST(DrivingLineWindow, TheEndOfAnOpenTrackShortensAndFadesTheLine) {
    const TrackRoads track = StraightTrack(100, 100.0f, false);
    struct Case {
        float distance, ahead, fadeOut, alpha;
        bool drawn;
    };
    const Case cases[] = {
        {5000.0f, 3000.0f, 300.0f, 1.0f, true},  // rem 4600: untouched
        {8000.0f, 1300.0f, 300.0f, 1.0f, true},  // rem 1600: shortened
        {9450.0f, 0.0f, 150.0f, 0.5f, true},     // rem 150: fading
        {9700.0f, 0.0f, 0.0f, 0.0f, false},      // rem below 0: gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        DrivingLineWindow w;
        EXPECT_EQ(ComputeDrivingLineWindow(track, c.distance, w), c.drawn);
        if (!c.drawn) continue;
        EXPECT_FLOAT_EQ(w.ahead, c.ahead);
        EXPECT_FLOAT_EQ(w.fadeOut, c.fadeOut);
        EXPECT_FLOAT_EQ(w.alpha, c.alpha);
    }
}

// Green below the advised speed, yellow at it, red above; the ends of the
// ribbon transparent, the first pair in the second's colour.
TEST(DrivingLine, ColouredBySpeedWithTransparentEnds) {
    const TrackRoads track = StraightTrack(200, 100.0f, true, 30.0f);
    struct Case {
        float speed;
        uint32_t colour;
    };
    const Case cases[] = {
        {10.0f, 0x4bd74bu},
        {20.0f, 0x4bd74bu},
        {25.0f, LerpColour(0x4bd74bu, 0xdbc12bu, 0.5f)},
        {30.0f, 0xdbc12bu},
        {35.0f, LerpColour(0xdbc12bu, 0xd93b0bu, 0.5f)},
        {40.0f, 0xd93b0bu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        DrivingLineRibbon ribbon;
        ASSERT_TRUE(BuildDrivingLine(track, DrivingLineCar{5000.0f, 50, c.speed}, ribbon));
        // Reference 5200; from 5000 (200 behind) to 8500 (3300 ahead).
        ASSERT_EQ(ribbon.pairs, 36);
        EXPECT_EQ(ribbon.vertices[0].position[2], 5000.0f);
        EXPECT_EQ(ribbon.vertices[70].position[2], 8500.0f);
        const SkidVertex& middle = ribbon.vertices[20];
        EXPECT_EQ(middle.colour, 0xFF000000u | c.colour);
        EXPECT_EQ(ribbon.vertices[0].colour, ribbon.vertices[2].colour & 0x00FFFFFFu);
        EXPECT_EQ(Alpha(ribbon.vertices[1]), 0u);
        EXPECT_EQ(Alpha(ribbon.vertices[70]), 0u);
        EXPECT_EQ(Alpha(ribbon.vertices[71]), 0u);
    }
}

// The ribbon's geometry: 20 units across the ideal line, lifted by 2, u 0
// on the left and 1 on the right; fading in behind the reference point and
// out after the window; the quads' indices.
TEST(DrivingLine, PairsAcrossTheIdealLineFadingInAndOut) {
    TrackRoads track = StraightTrack(200, 100.0f, true);
    for (TrackSegment& s : track.segments)
        s.idealOffset = 3.0f;
    DrivingLineRibbon ribbon;
    ASSERT_TRUE(BuildDrivingLine(track, DrivingLineCar{5000.0f, 50, 30.0f}, ribbon));
    const SkidVertex& left = ribbon.vertices[2];
    const SkidVertex& right = ribbon.vertices[3];
    EXPECT_EQ(left.position[0], -7.0f);
    EXPECT_EQ(right.position[0], 13.0f);
    EXPECT_EQ(left.position[1], 2.0f);
    EXPECT_EQ(left.uv[0], 0.0f);
    EXPECT_EQ(right.uv[0], 1.0f);
    // rel -100 of a 200 fade-in: half; rel 0 ... 3000 full; rel 3100 of the
    // 300 fade-out: two thirds.
    EXPECT_EQ(Alpha(ribbon.vertices[2]), 128u);
    EXPECT_EQ(Alpha(ribbon.vertices[4]), 255u);
    EXPECT_EQ(Alpha(ribbon.vertices[2 * 32]), 255u);
    EXPECT_EQ(Alpha(ribbon.vertices[2 * 33]), 170u);
    const uint16_t quad1[6] = {2, 4, 3, 3, 4, 5};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(ribbon.indices[6 + k], quad1[k]);
}

// A car just before the start line of a closed track: the ribbon runs on
// over the start line with no gap and full opacity.
TEST(DrivingLine, AClosedTrackRunsOverTheStartLine) {
    const TrackRoads track = StraightTrack(100, 100.0f, true);
    DrivingLineRibbon ribbon;
    ASSERT_TRUE(BuildDrivingLine(track, DrivingLineCar{9700.0f, 97, 30.0f}, ribbon));
    ASSERT_EQ(ribbon.pairs, 36);
    EXPECT_EQ(ribbon.vertices[0].position[2], 9700.0f);
    int32_t wrap = -1;
    for (int32_t p = 1; p < ribbon.pairs; ++p) {
        if (ribbon.vertices[2 * p].position[2] == 0.0f) wrap = p;
    }
    ASSERT_EQ(wrap, 3) << "9700, 9800, 9900, then segment 0";
    EXPECT_EQ(Alpha(ribbon.vertices[2 * wrap]), 255u);
    EXPECT_EQ(Alpha(ribbon.vertices[2 * (wrap - 1)]), 255u);
    EXPECT_EQ(ribbon.vertices[2 * 35].position[2], 3200.0f);
}

// Segments without length (all starting at 0) cannot hold the walks: the
// search for the reference point's segment ends after N steps.
TEST(DrivingLine, SegmentsWithoutLengthEndTheWalk) {
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        // Closed: the closing record at 300, so the search for the
        // reference point's segment steps back over lengths of 0.
        TrackRoads track = StraightTrack(50, 0.0f, closed);
        track.RoadLength = closed ? 300.0f : 0.0f;
        if (closed) track.segments[50].distance = 300.0f;
        DrivingLineRibbon ribbon;
        // Built or not, the ribbon stays within its pairs.
        static_cast<void>(BuildDrivingLine(track, DrivingLineCar{-50.0f, 10, 30.0f}, ribbon));
        EXPECT_LE(ribbon.pairs, kDrivingLinePairs);
    }
}

TEST(RoadLights, ColourFromTheSpeedValue) {
    struct Case {
        double value;
        uint32_t colour;
    };
    const Case cases[] = {{1.0, 0xFFFFFF00u}, {1.2, 0xFFFF8000u}, {1.4, 0xFFFF0000u},
                          {0.6, 0xFF00FF00u}, {0.0, 0xFF00FF00u}, {3.0, 0xFFFF0000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoadLightColour(c.value), c.colour);
    }
}

// Three groups beginning at segments 10, 20 and 30, two lights each.
TrackRoads LitTrack(bool turnAfterSecond) {
    TrackRoads track = StraightTrack(40, 100.0f, true);
    const uint16_t keys[3] = {10, 20, 30};
    for (int g = 0; g < 3; ++g) {
        TrackLightGroup group;
        group.segment = keys[g];
        group.firstLight = static_cast<uint16_t>(2 * g);
        group.lightCount = 2;
        track.lightGroups.push_back(group);
    }
    for (int i = 0; i < 6; ++i) {
        TrackLight light{};
        // Forward along z; the last group's lights turned to x.
        const bool turned = turnAfterSecond && i >= 4;
        const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const float t[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
        std::copy_n(turned ? t : m, 9, light.orientation);
        track.lights.push_back(light);
    }
    return track;
}

TEST(RoadLights, AGroupAheadAndTheNextWhereTheRoadRunsOn) {
    struct Case {
        int32_t car, segment;
        bool turn;
        uint32_t states[3];
    };
    const Case cases[] = {
        {0, 15, false, {0, 0x4u, 0x4u}},
        {2, 15, false, {0, 0x400u, 0x400u}},
        {0, 15, true, {0, 0x4u, 0}},                    // the third group turns away
        {7, 35, false, {0x40000000u, 0x40000000u, 0}},  // none ahead: group 0
        {8, 15, false, {0, 0, 0}},                      // no bits for car 8
        {9, 15, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.car);
        TrackRoads track = LitTrack(c.turn);
        ColourRoadLights(track, c.car, c.segment, 1.2);
        for (int g = 0; g < 3; ++g) {
            EXPECT_EQ(track.lightGroups[static_cast<size_t>(g)].lightStates, c.states[g]) << g;
        }
        if (c.car < 8) {
            const size_t g = c.segment < 30 ? 1 : 0;
            EXPECT_EQ(track.lightGroups[g].colours[static_cast<size_t>(c.car)], 0xFFFF8000u);
            EXPECT_EQ(track.lightGroups[g + 1].colours[static_cast<size_t>(c.car)], 0xFFFF8000u);
        } else {
            for (const TrackLightGroup& group : track.lightGroups) {
                for (uint32_t colour : group.colours)
                    EXPECT_EQ(colour, 0u);
            }
        }
    }
}

class RoadLightViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        Cars().NumCars = 10;
        for (int32_t i = 0; i < 10; ++i)
            Cars()[i].Slot = i;
        Roads().track = LitTrack(false);
        for (int32_t i = 0; i < 10; ++i)
            Roads().cars[static_cast<size_t>(i)].trackPosition.segment = 15;
        keptMode_ = Switches.DrivingLineMode;
    }
    void TearDown() override {
        Switches.DrivingLineMode = keptMode_;
        Roads().track = TrackRoads{};
        Roads().cars = {};
        Cars().ResetAll();
    }
    static uint32_t StatesOfGroup1() { return Roads().track.lightGroups[1].lightStates; }
    int32_t keptMode_ = 2;
    RoadLightColouring colouring_;  // the views' memory of the last car coloured
};

TEST_F(RoadLightViewTest, TheOptionTheFollowedCarAndOnceACar) {
    RenderView view;
    view.followedCar = 1;
    Switches.DrivingLineMode = 0;
    UpdateDrivingLineColours(view, colouring_, Cars());
    EXPECT_EQ(StatesOfGroup1(), 0u) << "option off";

    Switches.DrivingLineMode = 2;
    UpdateDrivingLineColours(view, colouring_, Cars());
    EXPECT_EQ(StatesOfGroup1(), 0x40u);
    EXPECT_EQ(Roads().track.lightGroups[1].colours[1] >> 24, 0xFFu);
    EXPECT_EQ(colouring_.lastColouredCar, 1);

    for (TrackLightGroup& group : Roads().track.lightGroups)
        group.lightStates = 0;
    UpdateDrivingLineColours(view, colouring_, Cars());
    EXPECT_EQ(StatesOfGroup1(), 0u) << "the same car again colours nothing";

    for (const int32_t car : {9, 12, -1}) {
        SCOPED_TRACE(car);
        view.followedCar = car;
        UpdateDrivingLineColours(view, colouring_, Cars());
        for (const TrackLightGroup& group : Roads().track.lightGroups)
            EXPECT_EQ(group.lightStates, 0u);
    }
}

class DrivingLineDrawTest : public test::PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        Cars().ResetAll();
        Cars().NumCars = 1;
        Roads().track = StraightTrack(100, 100.0f, true);
        Roads().cars[0].trackPosition.distance = 1000.0f;
        Roads().cars[0].trackPosition.segment = 10;
        RaceInfo.IdealLine = 1;
        RaceViews[0].followedCar = 0;
    }
    void TearDown() override {
        Roads().cars = {};
        Cars().ResetAll();
        PassesTest::TearDown();
    }
    size_t LineDraws() const { return backend_->Count(Call::DrawIndexedPrimitiveUP); }
};

TEST_F(DrivingLineDrawTest, OneDrawFromMemoryInMainViewsOnly) {
    Forget();
    DrawDrivingLine(RaceViews[0], race_, &test::RaceWorldCars());
    ASSERT_EQ(LineDraws(), 1u);
    EXPECT_EQ(backend_->bound_pixel_shader(), Shaders.PixelPrograms[52]->backend_shader()->id());

    struct Case {
        const char* what;
        void (*change)(RenderView&);
    };
    const Case cases[] = {
        {"mirror", [](RenderView& v) { v.mirrored = true; }},
        {"cube", [](RenderView& v) { v.reduced = true; }},
        {"shadow", [](RenderView& v) { v.shadowView = true; }},
        {"switch off", [](RenderView&) { RaceInfo.IdealLine = 0; }},
        {"no car", [](RenderView& v) { v.followedCar = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderView view = RaceViews[0];
        c.change(view);
        Forget();
        DrawDrivingLine(view, race_, &test::RaceWorldCars());
        EXPECT_EQ(LineDraws(), 0u);
        RaceInfo.IdealLine = 1;
    }
}

}  // namespace
}  // namespace bm
