/*
 * Runs the replay camera one frame at a time against a hand-made straight track and checks the
 * view that results, plus one separate test of the table that picks automatic modes. The fixture's
 * inputs hold pointers to its own view, recorded sample, track and car place, so a test changes
 * those members and calls Run again. The director and the view carry over from one Run to the
 * next, which is how turning, zooming and easing are followed over many frames. Expected positions
 * can be worked out by hand, because segment i lies at z = 100 x i and the road runs straight
 * along x = 0.
 */
#include "replay/replay_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "camera/render_view.h"
#include "physics/level_tables.h"
#include "platform/random.h"
#include "replay/replay_records.h"
#include "roads/track_position.h"
#include "roads/track_roads.h"
#include "tests/support/level_builder.h"

namespace bm {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A straight track along +z: segments 100 units apart.
TrackRoads StraightTrack(int32_t count, bool closed) {
    // Two entries beyond count continue the same line, so reading a little past the last segment
    // still finds valid data. The closed flag changes nothing in the geometry: a closed track here
    // is straight as well.
    TrackRoads track;
    track.count = count;
    track.closed = closed;
    track.segments.resize(static_cast<size_t>(count + 2));
    for (int32_t i = 0; i < count + 2; ++i) {
        TrackSegment& s = track.segments[static_cast<size_t>(i)];
        s.position[2] = 100.0f * static_cast<float>(i);
        s.distance = 100.0f * static_cast<float>(i);
        s.roadFlag = 1;
        s.leftEdge = -100;
        s.rightEdge = 100;
    }
    // The length counts only the real segments: 40 of them give 4000, although 42 are filled in.
    track.RoadLength = 100.0f * static_cast<float>(count);
    return track;
}

// True only if the orientation, position and projection distance hold no NaN or infinity. The
// other fields of the view are not looked at.
bool Finite(const RenderView& view) {
    for (float v : view.orientation)
        if (!std::isfinite(v)) return false;
    for (float v : view.position)
        if (!std::isfinite(v)) return false;
    return std::isfinite(view.projectionDistance);
}

class ReplayCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The inputs keep addresses, so assigning a new track to track_ later on replaces the
        // contents and the pointer stays good.
        in_.View = &view_;
        in_.Recorded = &recorded_;
        in_.Track = &track_;
        track_ = StraightTrack(40, false);
        // Segment 2 starts at 200, so a car at 250 is halfway along it.
        place_.segment = 2;
        Place(250.0f);
        in_.Car.Track = &place_;
        in_.Car.Radius = 2.5f;
        in_.FrameTime = 0.04f;
        in_.PreviousFrameTime = 0.04f;
        // Values that no other part of the setup uses, so a view showing them must have taken them
        // from the recorded sample.
        recorded_.Position[0] = 7.0f;
        recorded_.Position[1] = 8.0f;
        recorded_.Position[2] = 9.0f;
        recorded_.Projection = 1.7f;
        // This flag is a global and outlives a test, so a cut left by an earlier test is cleared
        // here.
        CameraCutFlag = false;
    }
    // The car at a distance along the straight track.
    void Place(float distance) {
        // Moves the road point and the car together, with the car 2 above the road's zero height.
        // The segment index and the lateral offset stay as they were, so after a long jump
        // place_.segment still says 2.
        place_.distance = distance;
        place_.roadPoint[2] = distance;
        in_.Car.Position[0] = 0.0f;
        in_.Car.Position[1] = 2.0f;
        in_.Car.Position[2] = distance;
    }
    // The mode goes in by reference because the update may replace it. The view's cut mark is
    // cleared afterwards so that it can't reach the next frame; tests that ask about a cut read
    // CameraCutFlag instead.
    float Run(int32_t& mode) {
        const float scale = UpdateCamera(director_, mode, in_);
        view_.cut = false;
        return scale;
    }

    ReplayDirector director_;
    RenderView view_;
    ReplayCameraSample recorded_;
    TrackRoads track_;
    TrackPosition place_;
    ReplayCameraInputs in_;
};

TEST(ReplayAutoCamera, FirstPickOfARunGivesModeOneAndReweighsTheTable) {
    // The random state is shared by the whole process. It is pinned so that the pick can be
    // predicted, and put back at the end so that other tests see no change.
    const uint32_t saved = SimpleRandomState().load();
    SimpleRandomState().store(kSimpleRandomStart);
    ReplayDirector director;
    // Repeats one step of the generator by hand: r lies in 0 to 4, so the picked mode comes back
    // with a counter of 3 to 7.
    const uint32_t r = ((kSimpleRandomStart * kSimpleRandomMultiplier) >> 8) % 5u;
    EXPECT_EQ(PickAutoCameraMode(director), 1);
    EXPECT_EQ(director.AutoTable[0].Mode, 1);
    EXPECT_EQ(director.AutoTable[0].Counter, static_cast<int32_t>(3 + r));
    // The others, sorted by counter, lose the first one's counter.
    EXPECT_EQ(director.AutoTable[1].Mode, 3);
    EXPECT_EQ(director.AutoTable[1].Counter, 1);
    EXPECT_EQ(director.AutoTable[2].Mode, 4);
    EXPECT_EQ(director.AutoTable[2].Counter, 2);
    EXPECT_EQ(director.AutoTable[3].Mode, 2);
    EXPECT_EQ(director.AutoTable[3].Counter, 3);
    // Every mode comes in turn: the next pick is the smallest counter.
    EXPECT_EQ(PickAutoCameraMode(director), 3);
    SimpleRandomState().store(saved);
}

TEST_F(ReplayCameraTest, WithoutTrackSegmentsModesOneToSixShowTheRecordedCamera) {
    TrackRoads none;
    in_.Track = &none;
    for (int32_t asked = 1; asked <= 6; ++asked) {
        int32_t mode = asked;
        // A fresh view for each mode, so that values from the mode before can't satisfy the
        // checks.
        view_ = RenderView();
        Run(mode);
        EXPECT_EQ(mode, 0) << asked;
        EXPECT_EQ(view_.position[2], 9.0f) << asked;
        EXPECT_EQ(view_.projectionDistance, 1.7f) << asked;
        EXPECT_EQ(view_.fieldWidth, 2.0f) << asked;
    }
}

TEST_F(ReplayCameraTest, HighTracksideCameraStandsOnTheSideTheCurveGives) {
    struct Case {
        float turnRadius;
        float idealOffset;
        float lateral;
    };
    const Case cases[] = {
        {0.0f, 1.0f, -50.0f},  {0.0f, -1.0f, 50.0f},    // straight: by the ideal line
        {30.0f, 1.0f, -50.0f}, {30.0f, -1.0f, -50.0f},  // positive radius
        {-30.0f, 1.0f, 50.0f}, {-30.0f, -1.0f, 50.0f},  // negative radius
    };
    // The road edges are at -100 and 100 and the camera stands 50 to one side, at z = 200 where
    // segment 2 begins. A nonzero radius decides the side alone; the sign of the ideal offset
    // counts only at radius 0.
    for (const Case& c : cases) {
        track_.segments[2].turnRadius = c.turnRadius;
        track_.segments[2].idealOffset = c.idealOffset;
        director_.AnchorSegment = 2;
        // No mode has the number -1, so each case starts as a change of mode rather than as a
        // continuation of the previous one.
        director_.LastMode = -1;
        int32_t mode = 1;
        Run(mode);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(view_.position[0], c.lateral) << c.turnRadius << " " << c.idealOffset;
        EXPECT_EQ(view_.position[1], 18.0f);
        EXPECT_EQ(view_.position[2], 200.0f);
    }
}

TEST_F(ReplayCameraTest, AFrozenFrameLeavesTheTracksideAimFinite) {
    int32_t mode = 2;
    Run(mode);  // the cut
    // Covers two zero times in a row, a single one, and the normal frame after each. A turning
    // rate is an angle over a time, so zero is where a division would give NaN or infinity. The
    // car moves on 10 units every time, frozen or not.
    for (float dt : {0.04f, 0.0f, 0.0f, 0.04f, 0.0f, 0.04f}) {
        in_.PreviousFrameTime = dt;
        Place(place_.distance + 10.0f);
        Run(mode);
        ASSERT_TRUE(Finite(view_)) << dt;
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(std::isfinite(director_.Rates[k]));
            ASSERT_TRUE(std::isfinite(director_.Angles[k]));
        }
    }
    // The camera keeps turning after the car: the view points at it.
    const float dx = in_.Car.Position[0] - view_.position[0];
    const float dz = in_.Car.Position[2] - view_.position[2];
    // Elements 2 and 8 serve as the x and z of the viewing direction. A positive dot product puts
    // the car in the half space ahead; a NaN would fail the comparison too.
    EXPECT_GT(view_.orientation[2] * dx + view_.orientation[8] * dz, 0.0f);
}

TEST_F(ReplayCameraTest, TracksideCameraTurnsSmoothlyAndZoomsOnlyOnceSettled) {
    in_.Car.Radius = 40.0f;
    director_.AnchorSegment = 2;
    int32_t mode = 2;
    Run(mode);
    EXPECT_TRUE(CameraCutFlag);
    // On the cut the camera looks straight at the car.
    const float dx = in_.Car.Position[0] - view_.position[0];
    const float dz = in_.Car.Position[2] - view_.position[2];
    const float dy = in_.Car.Position[1] - view_.position[1];
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(view_.orientation[2], dx / len, 1e-5f);
    EXPECT_NEAR(view_.orientation[8], dz / len, 1e-5f);
    EXPECT_EQ(view_.projectionDistance, 1.0f);
    // The car jumps behind the camera (a fast turn: the zoom holds while
    // any rate is above 1 rad/s), then far ahead (the zoom follows).
    float zoom = view_.projectionDistance;
    // These two prove that the loop met both situations, a fast turn and a changing zoom. Without
    // them the checks inside could pass by never being reached.
    bool fast = false;
    bool moved = false;
    for (float at : {100.0f, 700.0f}) {
        Place(at);
        // At 0.04 s a frame the zoom can grow by 2^0.08, about 1.057. Going from 1 to 5 then takes
        // about 30 frames, so 60 leave time to turn first and still reach the limit.
        for (int i = 0; i < 60; ++i) {
            Run(mode);
            const bool settled = std::fabs(director_.Rates[0]) < 1.0f &&
                                 std::fabs(director_.Rates[1]) < 1.0f && std::fabs(director_.Rates[2]) < 1.0f;
            if (!settled) {
                fast = true;
                EXPECT_EQ(view_.projectionDistance, zoom) << at << " " << i;
            } else {
                // At most a factor 2 per half second (2^(2 dt) per frame).
                const float ratio = view_.projectionDistance / zoom;
                EXPECT_LE(ratio, std::pow(2.0f, 0.08f) * 1.000001f);
                EXPECT_GE(ratio, 1.0f / (std::pow(2.0f, 0.08f) * 1.000001f));
            }
            moved = moved || view_.projectionDistance != zoom;
            zoom = view_.projectionDistance;
            EXPECT_GE(zoom, 1.0f);
            EXPECT_LE(zoom, 5.0f);
        }
    }
    EXPECT_TRUE(fast);
    EXPECT_TRUE(moved);
    EXPECT_EQ(zoom, 5.0f);
}

TEST_F(ReplayCameraTest, ACarOutOfRangeMovesTheCameraAheadAndPicksAMode) {
    director_.AnchorSegment = 2;
    int32_t mode = 3;
    Run(mode);
    Place(1400.0f);  // 1200 past segment 2
    // Cleared so that the check below sees the cut of the second run and not one left by the
    // first.
    CameraCutFlag = false;
    Run(mode);
    EXPECT_TRUE(CameraCutFlag);
    EXPECT_GE(mode, 1);
    EXPECT_LE(mode, 4);
    // With no change of curve section the camera stands 1300 ahead.
    EXPECT_EQ(director_.AnchorSegment, 27);
    // A closed track too short for the walk's limits ends the walk.
    track_ = StraightTrack(24, true);
    director_.AnchorSegment = 0;
    in_.ModeChosen = true;
    Place(1100.0f);
    Run(mode);
    EXPECT_GE(director_.AnchorSegment, 0);
    EXPECT_LT(director_.AnchorSegment, 24);
    EXPECT_TRUE(Finite(view_));
}

TEST_F(ReplayCameraTest, RoadAndCirclingCamerasStandWhereTheCarIs) {
    place_.lateral = 4.0f;
    int32_t mode = 5;
    Run(mode);
    // Mode 5 stands at half the lateral offset, 4 / 2, and 50 ahead of the car; mode 6 uses the
    // full offset. The car's own x is still 0, so both take their x from the place on the track.
    EXPECT_EQ(view_.position[0], 2.0f);
    EXPECT_EQ(view_.position[1], 15.0f);
    EXPECT_EQ(view_.position[2], 300.0f);
    EXPECT_EQ(view_.projectionDistance, 1.1f);
    mode = 6;
    in_.Car.Radius = 4.0f;  // -20 x 4 behind
    Run(mode);
    EXPECT_EQ(view_.position[0], 4.0f);
    EXPECT_EQ(view_.position[1], 30.0f);
    EXPECT_EQ(view_.position[2], 250.0f - 80.0f);
    // The circling camera: small cars at 40 units, half as high.
    in_.Car.Radius = 2.0f;
    // Angle 0 with the playback at a standstill keeps the camera straight along +z. It circles the
    // car's own position, hence x = 0 despite the lateral offset, with height 2 + 40 / 2 = 22.
    director_.CircleAngle = 0.0f;
    in_.PlaySpeed = 0.0f;
    mode = 7;
    Run(mode);
    EXPECT_EQ(view_.position[0], 0.0f);
    EXPECT_EQ(view_.position[1], 22.0f);
    EXPECT_EQ(view_.position[2], 290.0f);
}

TEST_F(ReplayCameraTest, OrbitTurnsAQuarterFor250CountsAndSurvivesAViewStraightAbove) {
    director_.Orbit = true;
    director_.FollowMode = 0;
    director_.OrbitAnchor[2] = 250.0f;
    view_.position[2] = 150.0f;  // 100 behind, level with the anchor
    int32_t mode = 1;
    Run(mode);
    // The orbit leaves a number that no mode has, so whichever mode follows differs from it.
    EXPECT_EQ(director_.LastMode, -1);
    EXPECT_NEAR(view_.position[2], 150.0f, 1e-3f);
    // 250 counts make a quarter turn, so 1000 go once round. The value stays set for the last Run
    // below, which turns by another quarter.
    in_.Mouse.x = 250.0f;
    Run(mode);
    // Heading pi minus a quarter turn: now on the +x side.
    EXPECT_NEAR(view_.position[0], 100.0f, 1e-2f);
    EXPECT_NEAR(view_.position[2], 250.0f, 1e-2f);
    // A view straight above the anchor has no horizontal offset: it counts
    // as heading pi, so a quarter turn puts it just to the +x side, still
    // looking down from above.
    view_.position[0] = 0.0f;
    view_.position[1] = 100.0f;
    view_.position[2] = 250.0f;
    Run(mode);
    EXPECT_TRUE(Finite(view_));
    EXPECT_GT(view_.position[0], 0.0f);
    EXPECT_NEAR(view_.position[1], 100.0f, 0.01f);
    EXPECT_NEAR(view_.position[2], 250.0f, 0.01f);
}

TEST_F(ReplayCameraTest, OrbitKeepsTheAskedDistanceBehindAWall) {
    director_.Orbit = true;
    director_.FollowMode = 0;
    director_.OrbitAnchor[1] = 2.0f;
    view_.position[1] = 2.0f;
    view_.position[2] = -60.0f;
    in_.Car.Position[2] = 0.0f;
    int32_t mode = 1;
    Run(mode);
    EXPECT_NEAR(view_.position[2], -60.0f, 1e-3f);
    test::LevelBuilder builder(2, 2);
    // Two triangles form one upright rectangle at z = -30, across the line from the anchor at z =
    // 0 to the camera at z = -60.
    builder.AddTriangle({-200, -50, -30}, {200, -50, -30}, {200, 200, -30});
    builder.AddTriangle({-200, -50, -30}, {200, 200, -30}, {-200, 200, -30});
    LevelGeometry level;
    ASSERT_TRUE(level.Assign(builder.Build()));
    in_.Level = &level;
    // The camera gets many frames to settle; the checks concern where it comes to rest, not how
    // fast it moves.
    for (int i = 0; i < 100; ++i)
        Run(mode);
    EXPECT_GT(view_.position[2], -30.0f);
    EXPECT_LT(view_.position[2], -20.0f);
    // Because the wall shortens only the distance in use, taking the wall away lets the camera
    // return to 60.
    EXPECT_EQ(director_.OrbitDistance, 60.0f) << "the asked distance is remembered";
    in_.Level = nullptr;
    for (int i = 0; i < 100; ++i)
        Run(mode);
    EXPECT_NEAR(view_.position[2], -60.0f, 0.1f);
    // A wall closer than 20 units: the camera stays at 20.
    test::LevelBuilder close(2, 2);
    close.AddTriangle({-200, -50, -5}, {200, -50, -5}, {200, 200, -5});
    close.AddTriangle({-200, -50, -5}, {200, 200, -5}, {-200, 200, -5});
    LevelGeometry near;
    ASSERT_TRUE(near.Assign(close.Build()));
    in_.Level = &near;
    for (int i = 0; i < 200; ++i)
        Run(mode);
    // The minimum wins over the wall: the camera rests at 20, which is beyond the wall at 5.
    EXPECT_NEAR(view_.position[2], -20.0f, 0.01f);
}

TEST_F(ReplayCameraTest, OtherModeNumbersLeaveTheViewAlone) {
    view_.position[0] = 123.0f;
    // The view keeps its marker value, yet the number is still stored as the last mode.
    int32_t mode = 9;
    Run(mode);
    EXPECT_EQ(view_.position[0], 123.0f);
    EXPECT_EQ(director_.LastMode, 9);
}

}  // namespace
}  // namespace bm
