// The player's gun: the target choice by distance and crosshair, the aim
// assist's thresholds, arming and the six shots of an arming, what hits and
// misses tell the Shoot objectives, and the dent a hit leaves in a car.
#include "control/player_gun.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "control/objectives.h"
#include "control/pursuit_objectives.h"
#include "control/race_load.h"
#include "drivers/ki_driver.h"
#include "physics/collision_shape.h"
#include "physics/race_physics.h"
#include "platform/math3d.h"
#include "platform/random.h"
#include "race/player_statistics.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/physics_scenes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "vehicles/car_inputs.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {
namespace {

constexpr float kGunStep = 0.05f;

class CrosshairRecorder final : public RaceHud {
public:
    void ShowCarEventText(int32_t, const char*) override {}
    void AppendCarMessage(int32_t, const char*) override {}
    void ShowGunCrosshair(bool armed, float x, float y) override {
        shown = armed;
        at[0] = x;
        at[1] = y;
        ++calls;
    }
    bool shown = false;
    float at[2] = {};
    int32_t calls = 0;
};

// The player's car 0 at the origin, the camera 1 m above it looking along
// +z (a 320 x 240 view), and up to three target cars ahead whose bodies are
// 2 x 1.5 x 4 m boxes in the race's physics world.
class PlayerGunTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        DeleteAllObjectives();
        CurrentRaceState() = RaceState{};
        CurrentRaceCheats() = RaceCheatFlags{};
        ResetPlayerGun();
        CurrentRaceLoad().Damage = DamageParams{};  // the defaults
        model_.nodes.resize(1);
        Models.ModelTable[kGunModelSlot] = &model_;
        Cars().NumCars = 4;
        Cars().PlayerCar = 0;
        RaceInfo.Controller[0] = 0;
        for (int32_t i = 1; i < 4; ++i)
            RaceInfo.Controller[i] = -1;
        for (int32_t i = 0; i < 4; ++i)
            Cars()[i].Active = 1;
        box_ = std::make_unique<ConvexShape>();
        box_->SetBox(Vec3{2.0f, 1.5f, 4.0f});
        FinishShapeList(box_.get());
        RacePhysics.RacePhysicsWorld = &world_;

        RenderView& view = RaceViews[0];
        view = RenderView{};
        view.position[1] = 10.0f;
        MatrixFromDirection(view.orientation, 0.0f, 0.0f, 1.0f);
        view.projectionDistance = 1.0f;
        view.fieldWidth = 2.0f;
        view.viewportWidth = view.screenWidth = 320.0f;
        view.viewportHeight = view.screenHeight = 240.0f;
        UpdateProjection(view, ProjectionMatrix, false);
        UpdateFrustumPlanes(view);
        frame_.FrameTime = kGunStep;
        frame_.View = &view;
        frame_.Controller = &input_;
        frame_.Hud = &hud_;
        shots_ = 0;
        stats_.ShotsFired = &shots_;
        frame_.Statistics = &stats_;
    }
    void TearDown() override {
        for (int32_t i = 1; i < 4; ++i)
            world_.RemoveBody(&Cars()[i].Body);
        RacePhysics.RacePhysicsWorld = nullptr;
        Models.ModelTable[kGunModelSlot] = nullptr;
        DeleteAllObjectives();
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceCheats() = RaceCheatFlags{};
        ResetPlayerGun();
    }
    // Car i's body at (x, 1, z) metres in the world, marked as a target.
    void PlaceTarget(int32_t i, float x, float z, bool target = true) {
        Car& car = Cars()[i];
        car.Body.shapes = box_.get();
        car.Body.kind = 1;
        car.Body.ownerIndex = i;
        car.Body.position = Vec3{x, 1.0f, z};
        car.Body.ComputeMassProperties(100.0f, 1.0f);
        car.Body.UpdateDerived();
        car.Body.Integrate(0.0f);
        world_.RemoveBody(&car.Body);
        world_.AddBody(&car.Body);
        car.Pos[0] = x * 10.0f;
        car.Pos[1] = 10.0f;
        car.Pos[2] = z * 10.0f;
        car.MassCopy = 1000.0f;
        car.Deformation.ModelIndex = kGunModelSlot;
        car.Deformation.DeformationFactor = 2.0f;
        car.Deformation.StrengthFactor = 2.0f;
        car.Deformation.Body = &car.Body;
        RaceInfo.ShootingTargets[i] = target ? 1 : 0;
        RaceInfo.ShootingEnabled = 1;
    }
    ShootObjective* AddShoot(const char* name, int32_t car, int32_t minimum) {
        auto* shoot = static_cast<ShootObjective*>(
            SetNamedObjective(name, std::make_unique<ShootObjective>(-1, car, minimum, 6, 6)));
        shoot->Activate();
        return shoot;
    }
    // Steps the gun for the given seconds.
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += kGunStep)
            UpdatePlayerGun(frame_);
    }
    // A press of the fire button, held until the gun takes it (at most 3 s).
    void Press() {
        Cars()[0].FireButton = 1;
        for (int k = 0; k < 60 && Cars()[0].FireButton != 0; ++k)
            UpdatePlayerGun(frame_);
    }
    static PlayerGunState& gun() { return CurrentPlayerGun(); }

    static constexpr int32_t kGunModelSlot = 4003;
    Model model_;
    std::unique_ptr<ConvexShape> box_;
    PhysicsWorld world_;
    CarControlInput input_;
    CrosshairRecorder hud_;
    PlayerStatistics stats_;
    int32_t shots_ = 0;
    PlayerGunFrame frame_;
};

// Targets count within 200 m (the rapid-fire gun counts distances half);
// among them one nearer than the far distance (65 m without a pad) wins over
// one nearer the crosshair at or beyond it.
TEST_F(PlayerGunTest, TheTargetChoiceByDistanceAndCrosshair) {
    struct Case {
        const char* what;
        float near[2];  // x, z of car 1
        float far[2];   // x, z of car 2; z 0: none
        bool rapid;
        int32_t target;
    };
    const Case cases[] = {
        {"201 m is too far", {0.0f, 201.0f}, {0.0f, 0.0f}, false, -1},
        {"199 m counts", {0.0f, 199.0f}, {0.0f, 0.0f}, false, 1},
        {"300 m with rapid fire", {0.0f, 300.0f}, {0.0f, 0.0f}, true, 1},
        {"nearer than far beats nearer the crosshair", {20.0f, 60.0f}, {0.0f, 65.0f}, false, 1},
        {"both beyond far: nearer the crosshair", {40.0f, 80.0f}, {0.0f, 90.0f}, false, 2},
        {"both within far: nearer the crosshair", {20.0f, 40.0f}, {0.0f, 50.0f}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        CurrentRaceCheats().RapidFire = c.rapid ? 1 : 0;
        PlaceTarget(1, c.near[0], c.near[1]);
        if (c.far[1] > 0.0f) PlaceTarget(2, c.far[0], c.far[1]);
        gun().Crosshair[0] = 159.5f;
        gun().Crosshair[1] = 119.5f;
        UpdatePlayerGun(frame_);
        EXPECT_EQ(gun().GunTarget, c.target);
        TearDown();
    }
}

// The gun arms only with a target in view (or the gun-for-every-race cheat),
// fires six shots, then waits 1 s; the seventh press arms it again.
TEST_F(PlayerGunTest, SixShotsAnArmingAndTheSeventhPressArmsAgain) {
    PlaceTarget(1, 0.0f, 250.0f);  // no target within 200 m
    Press();
    EXPECT_EQ(gun().GunArmed, 0u);
    EXPECT_EQ(Cars()[0].FireButton, 1u) << "nothing took the press";
    Cars()[0].FireButton = 0;

    PlaceTarget(1, 0.0f, 50.0f);
    Press();
    ASSERT_EQ(gun().GunArmed, 1u);
    EXPECT_EQ(gun().GunShotsLeft, 6);
    EXPECT_TRUE(hud_.shown);
    EXPECT_FLOAT_EQ(hud_.at[0], 160.0f) << "the crosshair starts at the view's centre";
    for (int shot = 1; shot <= 6; ++shot) {
        Press();
        EXPECT_EQ(shots_, shot);
    }
    EXPECT_EQ(gun().GunArmed, 0u);
    EXPECT_EQ(gun().GunTarget, -1);
    EXPECT_FLOAT_EQ(gun().GunFireDelay, 1.0f);
    Cars()[0].FireButton = 1;
    Run(0.9f);
    EXPECT_EQ(gun().GunArmed, 0u) << "still waiting";
    Run(0.2f);
    EXPECT_EQ(gun().GunArmed, 1u) << "the seventh press armed the gun";
    EXPECT_EQ(gun().GunShotsLeft, 6);
    EXPECT_EQ(shots_, 6);

    // The cheat arms without a target.
    TearDown();
    SetUp();
    CurrentRaceCheats().GunEveryRace = 1;
    Press();
    EXPECT_EQ(gun().GunArmed, 1u);
    EXPECT_GE(gun().GunHoldTimer, 9.9f);
}

// The pull starts only when the crosshair has been steady for more than
// 0.6 s and the target lies within the assist radius: 0.05 view heights
// without a pad, 0.08 with one.
TEST_F(PlayerGunTest, TheAimAssistThresholds) {
    struct Case {
        const char* what;
        bool pad;
        float aimInBefore;  // the update adds one step
        float offset;       // view heights from the crosshair to the target
        bool pulled;
    };
    const Case cases[] = {
        {"steady long enough, inside", false, 0.7f, 0.03f, true},
        {"not steady long enough", false, 0.5f, 0.03f, false},
        {"at the radius without a pad", false, 0.9f, 0.05f, false},
        {"the pad's wider radius", true, 0.9f, 0.06f, true},
        {"at the pad's radius", true, 0.9f, 0.08f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        input_.DeviceKind = c.pad ? kCarDeviceJoystick : kCarDeviceDigital;
        PlaceTarget(1, 0.0f, 30.0f);
        UpdatePlayerGun(frame_);
        ASSERT_EQ(gun().GunTarget, 1);
        // The target shows straight ahead at the camera's height, (159.5,
        // 119.5): the crosshair goes the offset to its left.
        gun().Crosshair[0] = 159.5f - c.offset * 240.0f;
        gun().Crosshair[1] = 119.5f;
        gun().CrosshairVelocity[0] = gun().CrosshairVelocity[1] = 0.0f;
        gun().Stick[0] = gun().Stick[1] = 0.0f;
        gun().GunAimIn = c.aimInBefore;
        const float before = gun().Crosshair[0];
        UpdatePlayerGun(frame_);
        EXPECT_EQ(gun().Crosshair[0] > before + 1e-3f, c.pulled);
        TearDown();
    }
}

// A hit on the aimed car counts for the Shoot objectives on it and dents it
// through its crash record (strength 2 x 30); a miss counts for those aimed
// at GunTarget (one with minimum 0 fails at once) and reports nothing
// without one.
TEST_F(PlayerGunTest, HitsAndMissesReachTheShootObjectives) {
    PlaceTarget(1, 0.0f, 40.0f);
    ShootObjective* shoot = AddShoot("shoot", 1, 2);
    Press();
    ASSERT_EQ(gun().GunArmed, 1u);
    Press();
    EXPECT_EQ(shoot->Hits, 1);
    EXPECT_EQ(shoot->Misses, 0);
    EXPECT_FLOAT_EQ(Cars()[1].MaxCrashStrength, 2.0f * kGunHitDeltaV) << "dented by the shot's crash";
    EXPECT_EQ(Cars()[1].HitsTaken, 1);
    EXPECT_TRUE(Objectives().ShotEvent) << "the info box turns to the shots";

    // The target moves out of the line of fire: misses.
    Objectives().ShotEvent = false;
    PlaceTarget(1, 8.0f, 40.0f);
    Press();
    EXPECT_EQ(shoot->Hits, 1);
    EXPECT_EQ(shoot->Misses, 1);
    EXPECT_FALSE(Objectives().ShotEvent) << "a miss is no event";
    ShootObjective* strict = AddShoot("strict", 1, 0);
    Press();
    EXPECT_EQ(strict->State, ObjectiveState::Failed);

    // Without a Shoot objective on the aimed car a miss tells nobody.
    TearDown();
    SetUp();
    PlaceTarget(1, 8.0f, 40.0f);
    ShootObjective* other = AddShoot("other", 2, 1);
    Press();
    Press();
    EXPECT_EQ(shots_, 1);
    EXPECT_EQ(other->Misses, 0);
    EXPECT_EQ(other->Hits, 0);
}

// FireGunShot itself: what the trace hit, at which distance, and the dent;
// the shooter's own body is never hit.
TEST_F(PlayerGunTest, AShotHitsTheFirstBodyAlongTheRay) {
    PlaceTarget(1, 0.0f, 30.0f);
    PlaceTarget(2, 0.0f, 60.0f);
    float range = 250.0f;
    int32_t kind = -1, index = -1;
    EXPECT_TRUE(FireGunShot(1, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}, range, kind, index));
    EXPECT_EQ(kind, kGunHitCar);
    EXPECT_EQ(index, 2) << "the shooter's body is left out";
    EXPECT_NEAR(range, 58.0f, 0.01f);
    EXPECT_FLOAT_EQ(Cars()[2].MaxCrashStrength, 2.0f * kGunHitDeltaV);
    range = 20.0f;
    EXPECT_FALSE(FireGunShot(-1, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}, range, kind, index));
    EXPECT_EQ(range, 20.0f);
}

// A computer driver's shot goes through the same shot routine over its
// range: the car hit is dented, and nothing reaches the Shoot objectives.
TEST_F(PlayerGunTest, AComputerDriversShotDentsTheCarItHits) {
    struct Case {
        float z;  // the target's distance ahead, metres
        bool dented;
    };
    for (const Case c : {Case{30.0f, true}, Case{150.0f, false}}) {
        SCOPED_TRACE(c.z);
        PlaceTarget(1, 0.0f, c.z);
        Cars()[1].MaxCrashStrength = 0.0f;
        ShootObjective* shoot = AddShoot("shoot", 1, 1);
        const float origin[3] = {0.0f, 1.0f, 0.0f};
        const float ahead[3] = {0.0f, 0.0f, 1.0f};
        ComputerDriverGun().FireGunShot(2, origin, ahead, 100.0f);
        EXPECT_FLOAT_EQ(Cars()[1].MaxCrashStrength, c.dented ? 2.0f * kGunHitDeltaV : 0.0f);
        EXPECT_EQ(shoot->Hits, 0);
        EXPECT_EQ(shoot->Misses, 0);
    }
}

// With the voices busy a shot makes no sound but hits all the same: each of
// the shot's two sounds needs two free voices of the 48. Whether they were
// free (the mixer frees them in real time) leaves the race's random sequence
// as it is: the sounds' pitches come from the sound system's own stream.
TEST_F(PlayerGunTest, WithTheVoicesBusyAShotFiresSilentlyButHits) {
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    SetSoundEnableSetting(true);
    SetSampleRateSetting(48000);
    auto device = std::make_shared<FakeAudioDevice>();
    ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(device)));
    const std::vector<int16_t> pcm(4800, 4000);
    dir.Write("shot.wav", test::MonoWav16(pcm, 48000));
    dir.Write("busy.wav", test::MonoWav16(pcm, 48000));
    RaceSamples& samples = CurrentRaceSamples();
    samples.samples[kRaceGunShoot] = SoundSystem::LoadSample("shot.wav", false);
    samples.samples[kRaceGunHit] = samples.samples[kRaceGunShoot];
    const int32_t busy = SoundSystem::LoadSample("busy.wav", true);
    ASSERT_GE(samples.samples[kRaceGunShoot], 0);
    ASSERT_GE(busy, 0);
    PlaceTarget(1, 0.0f, 30.0f);
    struct Case {
        int32_t busy;    // voices playing before the shot
        int32_t sounds;  // of the shot and the hit
    };
    const Case cases[] = {{0, 2}, {46, 1}, {47, 0}, {48, 0}};
    std::optional<uint32_t> raceRandomAfter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy);
        for (int32_t v = 0; v < kVoiceCount; ++v)
            SoundSystem::StopVoice(v);
        for (int32_t v = 0; v < c.busy; ++v)
            ASSERT_GE(SoundSystem::PlaySample(busy, kPlayLoop, kVoice3D), 0);
        Cars()[1].MaxCrashStrength = 0.0f;
        float range = 250.0f;
        int32_t kind = -1, index = -1;
        SimpleRandomState() = 12345u;
        EXPECT_TRUE(FireGunShot(-1, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}, range, kind, index));
        if (!raceRandomAfter) raceRandomAfter = SimpleRandomState().load();
        EXPECT_EQ(SimpleRandomState().load(), *raceRandomAfter)
            << "the voices moved the race's random sequence";
        EXPECT_EQ(kind, kGunHitCar);
        EXPECT_EQ(index, 1);
        EXPECT_FLOAT_EQ(Cars()[1].MaxCrashStrength, 2.0f * kGunHitDeltaV) << "the hit dents the car";
        int32_t sounds = 0;
        for (const SoundVoice& v : SoundSystem::State().voices)
            sounds += v.active != 0 && v.sampleId == samples.samples[kRaceGunShoot] ? 1 : 0;
        EXPECT_EQ(sounds, c.sounds);
    }
    SoundSystem::FreeAllSamples();
    SoundSystem::Shutdown();
    samples = RaceSamples{};
}

}  // namespace
}  // namespace bm
