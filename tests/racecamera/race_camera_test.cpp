#include "racecamera/race_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "physics/level_tables.h"
#include "tests/support/level_builder.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kDt = 0.04f;

class RaceCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        car_ = std::make_unique<Car>();
        Car& c = *car_;
        // The pack car's camera values: chase distance and height, bumper
        // height, hood forward offset and height, target heights.
        const float values[9] = {48.0f, 16.0f, 4.0f, 8.0f, 8.6f, 6.0f, 4.0f, 0.0f, 0.0f};
        std::copy_n(values, 9, c.CameraValues);
        c.MountFront[0] = c.MountRear[0] = 7.4f;
        c.MountFront[1] = c.MountRear[1] = 3.1f;
        c.MountFront[2] = 12.5f;
        c.MountRear[2] = -12.5f;
        c.TyreRadiusFront = c.TyreRadiusRear = 3.1f;
        c.HeadPos[0] = -3.2f;
        c.HeadPos[1] = 9.0f;
        c.HeadPos[2] = -5.0f;
        c.Bounds[1] = 0.0f;
        c.Bounds[4] = 12.0f;
        view_.viewportWidth = 640.0f;
        view_.viewportHeight = 480.0f;
        frame_.FrameTime = kDt;
        frame_.Port = 0;
        frame_.Setting = kCameraNearChase;
        frame_.LastMode = &last_;
    }
    RaceCameraResult Run(int frames = 1) {
        RaceCameraResult r;
        for (int i = 0; i < frames; ++i) {
            UpdateRaceCamera(view_, *car_, frame_, r);
            std::copy_n(car_->Pos, 3, car_->PrevPos);
        }
        return r;
    }
    void Drive(float speed) {
        car_->Speed = speed;
        car_->Vel[2] = speed;
    }

    std::unique_ptr<Car> car_;
    RenderView view_;
    RaceCameraFrame frame_;
    int32_t last_ = -1;
};

TEST_F(RaceCameraTest, ChaseSitsBehindAndAboveLookingAtTheCar) {
    const RaceCameraResult r = Run(10);
    EXPECT_EQ(r.Mode, kCameraNearChase);
    EXPECT_EQ(view_.kind, ViewKind::Chase);
    EXPECT_LT(view_.position[2], -40.0f) << "behind";
    EXPECT_GT(view_.position[1], 10.0f) << "above";
    EXPECT_NEAR(view_.position[0], 0.0f, 1e-3f);
    EXPECT_GT(view_.orientation[8], 0.9f) << "looking along the car";
    EXPECT_EQ(last_, kCameraNearChase);
}

TEST_F(RaceCameraTest, SpeedZoom) {
    struct Case {
        const char* name;
        int32_t setting;
        float speed;
        bool noVarProj;
        float projection;
    } cases[] = {
        {"chase at rest", kCameraNearChase, 0.0f, false, 2.0f},
        {"chase at 300 km/h", kCameraNearChase, 83.34f, false, 1.0f},
        {"chase beyond", kCameraNearChase, 120.0f, false, 1.0f},
        {"below 2 m/s never zooms", kCameraNearChase, 1.9f, false, 2.0f},
        {"hood at rest", kCameraHood, 0.0f, false, 1.25f},
        {"hood at 300 km/h", kCameraHood, 83.34f, false, 1.0f},
        {"NoVarProj still zooms", kCameraNearChase, 83.34f, true, 1.0f},
        {"bumper at rest", kCameraBumper, 0.0f, false, 2.0f},
        {"cockpit ignores speed", kCameraCockpit, 83.34f, false, 0.7f},
    };
    for (const Case& c : cases) {
        SetUp();
        frame_.Setting = c.setting;
        frame_.Projection.NoVarProj = c.noVarProj;
        Drive(c.speed);
        Run(100);
        EXPECT_NEAR(view_.projectionDistance, c.projection, 1e-3f) << c.name;
    }
}

// The set-back's grey flash: the car's cameras zoom in as the flash grows
// to its brightest (timer 1) and out again as it fades; not the rear-view
// mirror.
TEST_F(RaceCameraTest, SetBackFlashZoomsTheCarsCameras) {
    struct Case {
        const char* name;
        int32_t setting;
        float timer;
        float projection;
    } cases[] = {
        {"no flash", kCameraNearChase, 0.0f, 2.0f},
        {"after a set-back that ended (-1)", kCameraNearChase, -1.0f, 2.0f},
        {"just set", kCameraNearChase, 2.0f, 2.0f},
        {"growing", kCameraNearChase, 1.5f, 2.0f / 1.5625f},
        {"brightest", kCameraNearChase, 1.0f, 0.5f},
        {"fading", kCameraNearChase, 0.5f, 2.0f / 1.5625f},
        {"beyond its start stays at rest", kCameraNearChase, 3.0f, 2.0f},
        {"cockpit too", kCameraCockpit, 1.0f, 0.7f / 4.0f},
        {"rear camera too", kCameraRear, 1.0f, 2.0f / 4.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        frame_.Setting = c.setting;
        car_->SetBackTimer = c.timer;
        Run(3);
        EXPECT_NEAR(view_.projectionDistance, c.projection, 1e-3f) << c.name;
    }
    SetUp();
    car_->SetBackTimer = 1.0f;
    view_.mirrored = true;
    Run(3);
    const float mirror = view_.projectionDistance;
    car_->SetBackTimer = 0.0f;
    Run(1);
    EXPECT_FLOAT_EQ(view_.projectionDistance, mirror) << "the mirror's view keeps its distance";
}

TEST_F(RaceCameraTest, ZoomStaysFiniteWhenSpeedsOrDistancesDegenerate) {
    struct Case {
        float startSpeed, endSpeed, endProj, speed;
        float projection;
    } cases[] = {
        {30.0f, 30.0f, 1.0f, 29.0f, 2.0f},  // equal speeds: a step, below it
        {30.0f, 30.0f, 1.0f, 31.0f, 1.0f},  // at or above it
        {40.0f, 20.0f, 1.0f, 30.0f, 1.0f},  // end below start
        {0.0f, 83.3f, 0.0f, 50.0f, 2.0f},   // no end distance: no zoom
    };
    for (const Case& c : cases) {
        SetUp();
        frame_.Projection.StartSpeed = c.startSpeed;
        frame_.Projection.EndSpeed = c.endSpeed;
        frame_.Projection.EndProj = c.endProj;
        Drive(c.speed);
        Run(5);
        EXPECT_TRUE(std::isfinite(view_.projectionDistance));
        EXPECT_NEAR(view_.projectionDistance, c.projection, 1e-3f) << c.startSpeed << " " << c.endSpeed;
    }
}

TEST_F(RaceCameraTest, StickDeadZoneHoldAndRelease) {
    Drive(10.0f);
    Run(5);
    frame_.LookX = 0.2f;
    Run(10);
    EXPECT_EQ(car_->StickFactor, 0.0f) << "0.2 is inside the dead zone";
    frame_.LookX = 1.0f;
    Run(10);
    EXPECT_EQ(car_->StickFactor, 1.0f);
    EXPECT_GT(std::fabs(view_.position[0]), 5.0f) << "the camera swung aside";
    frame_.LookX = 0.0f;
    Run(35);  // 1.4 s
    EXPECT_EQ(car_->StickFactor, 1.0f) << "held for 1.5 s";
    Run(30);  // 2.6 s
    EXPECT_EQ(car_->StickFactor, 0.0f) << "then down within 1 s while moving";
    // Standing still keeps the chosen angle.
    SetUp();
    Run(5);
    frame_.LookX = 1.0f;
    Run(10);
    frame_.LookX = 0.0f;
    Run(100);
    EXPECT_EQ(car_->StickFactor, 1.0f);
}

TEST_F(RaceCameraTest, PitchStaysWithinItsLimits) {
    Run(2);
    for (const float y : {1.0f, -1.0f}) {
        frame_.LookY = y;
        for (int i = 0; i < 200; ++i) {
            Run();
            EXPECT_GE(car_->ChasePitch, -0.2617994f);
            EXPECT_LE(car_->ChasePitch, 0.7853982f);
        }
    }
}

TEST_F(RaceCameraTest, ForcedModes) {
    struct Case {
        const char* name;
        int32_t setting;
        void (*prepare)(Car&);
        int32_t mode;
    } cases[] = {
        {"finished car in bumper view", kCameraBumper, [](Car& c) { c.Flags |= kCarOutOfRace; },
         kCameraNearChase},
        {"finished car in cockpit", kCameraCockpit, [](Car& c) { c.Flags |= kCarOutOfRace; },
         kCameraNearChase},
        {"finished car in rear view", kCameraRear, [](Car& c) { c.Flags |= kCarOutOfRace; }, kCameraRear},
        {"cockpit looking back", kCameraCockpit, [](Car& c) { c.LookBack = 1; }, kCameraBumper},
        {"wrecked car", kCameraHood, [](Car& c) { c.Wrecked = 1; }, kCameraFarChase},
        {"drone", kCameraNearChase, [](Car& c) { c.IsDrone = 1; }, kCameraHood},
    };
    for (const Case& c : cases) {
        SetUp();
        frame_.Setting = c.setting;
        c.prepare(*car_);
        EXPECT_EQ(Run().Mode, c.mode) << c.name;
    }
    SetUp();
    frame_.Port = -1;
    frame_.Setting = kCameraCockpit;
    frame_.LastMode = &car_->LastMode;
    EXPECT_EQ(Run().Mode, kCameraNearChase) << "a car without a port";
    EXPECT_EQ(car_->LastMode, kCameraNearChase) << "keeps its mode in its own record";
}

TEST_F(RaceCameraTest, ModeChangeCuts) {
    Run(3);
    CameraCutFlag = false;
    Run();
    EXPECT_FALSE(CameraCutFlag);
    frame_.Setting = kCameraHood;
    Run();
    EXPECT_TRUE(CameraCutFlag);
    EXPECT_EQ(view_.kind, ViewKind::Hood);
}

TEST_F(RaceCameraTest, CockpitTurnsLessInATwoViewStack) {
    frame_.Setting = kCameraCockpit;
    frame_.LookX = 1.0f;
    Run();
    const float wide = view_.orientation[2];
    frame_.TwoViewsStacked = true;
    Run();
    const float stacked = view_.orientation[2];
    EXPECT_NEAR(std::asin(stacked) / std::asin(wide), 0.66f, 0.05f);
    EXPECT_FLOAT_EQ(view_.fieldWidth, 1.25f);
}

TEST_F(RaceCameraTest, MirrorLooksBackFromTheRearBumper) {
    view_.mirrored = true;
    const RaceCameraResult r = Run();
    EXPECT_EQ(r.Mode, -1);
    EXPECT_FLOAT_EQ(view_.position[2], -12.5f);
    EXPECT_FLOAT_EQ(view_.position[1], 4.0f);
    EXPECT_FLOAT_EQ(view_.orientation[8], -1.0f) << "looking backwards";
}

// The mirror's picture is flipped left to right by its orientation (one of
// the car's axes reversed), so that the frustum planes of a mirrored view
// face inward and what lies behind the car (ahead while the driver looks
// back) is drawn; with a turned but unflipped orientation every plane but
// the forward one faced outward and the mirror stayed black.
TEST_F(RaceCameraTest, TheMirrorsPictureIsFlippedAndItsFrustumHoldsWhatItShows) {
    struct Case {
        const char* name;
        uint8_t lookBack;
        float seen[3];    // a point the mirror shows (car axes, the car at the origin)
        float unseen[3];  // and one on the other side of the car
        float rightX;     // the view's right axis along the car's x
    };
    const Case cases[] = {
        {"looking ahead", 0, {-20.0f, 6.0f, -150.0f}, {0.0f, 6.0f, 150.0f}, 1.0f},
        {"looking back", 1, {20.0f, 6.0f, 150.0f}, {0.0f, 6.0f, -150.0f}, -1.0f},
    };
    for (const Case& c : cases) {
        car_->LookBack = c.lookBack;
        view_.mirrored = true;
        view_.projectionDistance = 2.5f;
        view_.fieldWidth = 2.0f;
        view_.viewportWidth = 128.0f;
        view_.viewportHeight = 32.0f;
        Run();
        EXPECT_FLOAT_EQ(view_.orientation[0], c.rightX) << c.name;
        EXPECT_FLOAT_EQ(view_.orientation[8], c.lookBack != 0 ? 1.0f : -1.0f) << c.name;
        // Right × up = -forward: a mirrored orientation.
        const float* o = view_.orientation;
        const float crossZ = o[0] * o[4] - o[3] * o[1];
        EXPECT_FLOAT_EQ(crossZ, -o[8]) << c.name;
        UpdateProjection(view_, nullptr, false);
        UpdateFrustumPlanes(view_);
        auto inside = [&](const float p[3]) {
            for (int plane = 0; plane < 5; ++plane) {
                const float* n = view_.frustum + plane * 3;
                float d = 0.0f;
                for (int k = 0; k < 3; ++k)
                    d += n[k] * (p[k] - view_.position[k]);
                if (d < 0.0f) return false;
            }
            return true;
        };
        EXPECT_TRUE(inside(c.seen)) << c.name;
        EXPECT_FALSE(inside(c.unseen)) << c.name;
    }
}

TEST_F(RaceCameraTest, WaterRequestsTheSetBackOnceAndTheCameraRises) {
    Run(3);
    car_->WaterLevel = 11.0f;  // covers most of the body
    Run();
    EXPECT_EQ(car_->SetBackPending, 1);
    EXPECT_EQ(car_->SetBackState, 1);
    car_->SetBackPending = 0;
    float lastHeight = -1.0f;
    for (int i = 0; i < 3000; ++i) {
        Run();
        EXPECT_EQ(car_->SetBackPending, 0) << "requested once";
        EXPECT_LE(car_->ChaseAnchor[1] - car_->Pos[1], 200.0f);
        lastHeight = car_->ChaseAnchor[1];
    }
    EXPECT_EQ(car_->SetBackState, 2);
    EXPECT_GT(lastHeight, 150.0f) << "risen, more slowly above 150 units";
    EXPECT_GE(view_.position[1], 11.0f + 3.0f);
}

TEST_F(RaceCameraTest, WallPullsTheCameraInFastAndLetsItOutSlowly) {
    // A wall across the road 30 units behind the car (level of game units).
    test::LevelBuilder builder(2, 2);
    builder.AddTriangle({-200, -50, -30}, {200, -50, -30}, {200, 200, -30});
    builder.AddTriangle({-200, -50, -30}, {200, 200, -30}, {-200, 200, -30});
    LevelGeometry level;
    ASSERT_TRUE(level.Assign(builder.Build()));
    Run(20);
    const float free = view_.position[2];
    EXPECT_LT(free, -40.0f);
    frame_.Level = &level;
    CameraCutFlag = false;
    Run();
    EXPECT_GT(view_.position[2], -30.0f) << "in front of the wall at once";
    EXPECT_TRUE(CameraCutFlag) << "the jump is a cut";
    // Out again slowly: 1 % of the difference left after a second.
    frame_.Level = nullptr;
    const float before = view_.position[2];
    Run(25);
    const float after = view_.position[2];
    EXPECT_LT(after, before);
    EXPECT_NEAR((after - free) / (before - free), 0.01f, 0.005f);
}

}  // namespace
}  // namespace bm

namespace bm {
namespace {

// A car that tows a trailer swung out 30 degrees (its forward axis turned
// to the car's right, its box trailing off to the left behind): the chase
// camera turns to look along the pair from behind the trailer instead of
// into its side; without the trailer it stays behind the car.
TEST_F(RaceCameraTest, TheChaseCameraLooksAlongACoupledTrailer) {
    car_->TrailerHitch[2] = -1.45f;
    Run(60);
    EXPECT_NEAR(view_.position[0], 0.0f, 1e-3f) << "behind the car without a trailer";
    CameraTrailer trailer;
    trailer.Forward[0] = 0.5f;
    trailer.Forward[2] = 0.8660254f;
    trailer.RearEnd = -9.0f;
    frame_.Trailer = &trailer;
    Run(150);
    const float x = view_.position[0];
    const float z = view_.position[2];
    EXPECT_LT(x, -20.0f) << "round to the trailer's side";
    EXPECT_LT(z, -20.0f) << "behind";
    // The camera's direction from the car turned past the trailer's angle
    // (the hitch's lead over the camera distance).
    const float angle = std::atan2(-x, -z);
    EXPECT_GT(angle, 0.5236f);
    EXPECT_LT(angle, 0.8f);
}

// Looking back from the bumper with a coupled trailer: the view sits behind
// the trailer's rear end, not inside the box.
TEST_F(RaceCameraTest, LookingBackFromTheBumperPastACoupledTrailer) {
    frame_.Setting = kCameraBumper;
    car_->LookBack = 1;
    Run(1);
    EXPECT_NEAR(view_.position[2], -12.5f, 1e-3f);
    CameraTrailer trailer;
    trailer.RearEnd = -9.0f;
    frame_.Trailer = &trailer;
    Run(1);
    EXPECT_NEAR(view_.position[2], -102.5f, 1e-3f) << "behind the trailer's rear end";
    EXPECT_LT(view_.orientation[8], -0.9f) << "looking backwards";
}

}  // namespace
}  // namespace bm
