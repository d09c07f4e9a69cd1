// The wheels' marks, dust and smoke: a bare car (no models: rim half width
// 1.0) whose wheel contacts the tests set, over a ground of one surface.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/clouds.h"
#include "effects/skid_marks.h"
#include "platform/random.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "vehicles/wheel_ground.h"

namespace bm {
namespace {

class OneSurface final : public WheelGround {
public:
    explicit OneSurface(uint16_t flags, uint16_t factor = 100) {
        surface_.Flags = flags;
        surface_.Factor = factor;
    }
    bool Triangle(int32_t, GroundTriangle&) const override { return true; }
    WheelSurface Surface(int32_t) const override { return surface_; }

private:
    WheelSurface surface_;
};

constexpr uint16_t kLoose = 1;
constexpr uint16_t kSoft = 2;

class WheelEffects : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEffectPools();
        SimpleRandomState() = 7;
        car_ = std::make_unique<Car>();
        car_->WheelCount = 4;
        for (int32_t i = 0; i < kCarWheelSlots; ++i)
            car_->GroundContact[i].Valid = 0;
    }
    void TearDown() override { ResetEffectPools(); }

    // Wheel 0 touches the ground at x along the +z line, with the given
    // slide; the other wheels are in the air.
    void Touch(float z, float skid, uint8_t tyreState = 0, float surfaceFactor = 1.0f) {
        Car& car = *car_;
        GroundContact& contact = car.GroundContact[0];
        contact.Valid = 1;
        contact.SurfaceId = 0;
        contact.ContactId = 5;
        contact.Colour = 0x604020;
        contact.ShadedColour = 0x302010;
        contact.SurfaceFactor = surfaceFactor;
        car.SkidAmount[0] = skid;
        car.TyreState[0] = tyreState;
        std::copy_n(car.WheelContact[0], 3, car.WheelContactPrev[0]);
        car.WheelContact[0][0] = 0.0f;
        car.WheelContact[0][1] = 0.0f;
        car.WheelContact[0][2] = z;
        car.Wheels[0].contactNormal = {0.0f, 1.0f, 0.0f};
    }

    WheelEffectContext Context(const WheelGround& ground, float dt = 0.05f) {
        WheelEffectContext context;
        context.FrameTime = dt;
        context.Ground = &ground;
        context.ParticleDetail = 3;
        context.Frame.Damage = &damage_;
        return context;
    }

    // Drives wheel 0 from z 0 in steps of `step` units for `steps` steps.
    void Drive(const WheelGround& ground, float skid, float step, int32_t steps, uint8_t tyreState = 0) {
        for (int32_t k = 0; k <= steps; ++k) {
            Touch(static_cast<float>(k) * step, skid, tyreState);
            car_->UpdateWheelTracks(Context(ground));
        }
    }

    std::unique_ptr<Car> car_;
    DamageParams damage_;  // the race's parameters the wheels are given
};

TEST_F(WheelEffects, MarksAppearOnlyOnSoftGroundOrWhereALooseSurfaceIsSlidOn) {
    struct Case {
        uint16_t flags;
        float skid;
        uint8_t tyreState;
        bool marks;
        uint32_t alpha;  // of the marks' corners
    };
    const Case cases[] = {
        {0, 1.0f, 1, false, 0},        // asphalt never marks, whatever the slip
        {kLoose, 0.5f, 0, false, 0},   // loose ground, not sliding enough
        {kLoose, 0.9f, 0, true, 178},  // 0.7 x 255, truncated
        {kLoose, 0.6f, 0, true, 84},   // (0.6 - 0.4) x 1.6666 = 0.333
        {kLoose, 0.0f, 1, true, 0},    // a spinning wheel lays a strip, clear at no slide
        {kSoft, 0.0f, 0, true, 127},   // soft ground marks whenever touched, alpha 0.5
        {kSoft | kLoose, 0.0f, 0, true, 127},
    };
    for (const Case& c : cases) {
        SetUp();
        const OneSurface ground(c.flags);
        Drive(ground, c.skid, 1.0f, 20, c.tyreState);
        const bool marked = SkidMarks.total > 0;
        if (c.alpha == 0 && c.marks) {
            // Transparent black strips are not stored.
            EXPECT_EQ(SkidMarks.total, 0) << c.flags;
            EXPECT_NE(car_->TrackStrip[0].Builder.state, kSkidIdle) << c.flags;
            continue;
        }
        ASSERT_EQ(marked, c.marks) << "flags " << c.flags << " skid " << c.skid;
        if (!c.marks) {
            EXPECT_EQ(car_->TrackStrip[0].Builder.state, kSkidIdle);
            continue;
        }
        const SkidMark& mark = SkidMarks.marks[0];
        for (const SkidCorner& corner : mark.corners)
            EXPECT_EQ(corner.colour >> 24, c.alpha) << "flags " << c.flags << " skid " << c.skid;
        const uint32_t rgb = (c.flags & kSoft) != 0 ? 0x604020u : 0u;
        EXPECT_EQ(mark.corners[0].colour & 0xffffffu, rgb);
    }
}

TEST_F(WheelEffects, AStripIsClosedAtTheLatestAfterEightUnitsAndTheNextStartsAtItsEdge) {
    const OneSurface ground(kSoft);
    Drive(ground, 0.0f, 0.5f, 40);  // 20 units
    ASSERT_EQ(SkidMarks.total, 2);
    for (int32_t m = 0; m < 2; ++m) {
        const SkidMark& mark = SkidMarks.marks[m];
        const float length = mark.corners[3].position[2] - mark.corners[0].position[2];
        EXPECT_GT(length, 8.0f);
        EXPECT_LE(length, 8.5f);
        // Two units wide (half width 1.067 on each side), 0.1 above the ground.
        EXPECT_NEAR(std::fabs(mark.corners[0].position[0] - mark.corners[1].position[0]), 2.134f, 1e-4f);
        EXPECT_FLOAT_EQ(mark.corners[0].position[1], 0.1f);
    }
    // The second quad starts where the first ended.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(SkidMarks.marks[1].corners[0].position[k], SkidMarks.marks[0].corners[3].position[k]);
}

TEST_F(WheelEffects, AStripEndsWithATransparentEdgeWhenTheWheelStopsMarking) {
    const OneSurface ground(kSoft);
    Drive(ground, 0.0f, 1.0f, 3);
    ASSERT_EQ(SkidMarks.total, 0);
    car_->GroundContact[0].Valid = 0;  // the wheel leaves the ground
    car_->UpdateWheelTracks(Context(ground));
    ASSERT_EQ(SkidMarks.total, 1);
    EXPECT_EQ(SkidMarks.marks[0].corners[0].colour >> 24, 127u);
    EXPECT_EQ(SkidMarks.marks[0].corners[2].colour >> 24, 0u);
    EXPECT_EQ(SkidMarks.marks[0].corners[3].colour >> 24, 0u);
    EXPECT_EQ(car_->TrackStrip[0].Builder.state, kSkidIdle);
}

TEST_F(WheelEffects, DustRisesFromLooseGroundWhileTheWheelSlidesHardOrSpins) {
    const OneSurface loose(kLoose);
    // Sliding at 0.9 (alpha 0.7) the dust timer grows by 2 dt after falling
    // by dt; the first cloud rises once it passes 1.
    car_->DustTimer[0] = 0.92f;
    Touch(0.0f, 0.9f);
    car_->UpdateWheelTracks(Context(loose));
    EXPECT_NEAR(car_->DustTimer[0], 0.97f, 1e-6f);
    EXPECT_EQ(Clouds.spawnTotal, 0);
    Touch(1.0f, 0.9f);
    car_->UpdateWheelTracks(Context(loose));
    EXPECT_EQ(Clouds.spawnTotal, 1);
    // The next cloud waits 0.1 ... 0.15 s, or until the wheel is 2 units on.
    EXPECT_GE(car_->CloudTimer[0], 0.1f);
    EXPECT_LT(car_->CloudTimer[0], 0.15f);
    Touch(2.0f, 0.9f);
    car_->UpdateWheelTracks(Context(loose));
    EXPECT_EQ(Clouds.spawnTotal, 1);
    Touch(3.01f, 0.9f);
    car_->UpdateWheelTracks(Context(loose));
    EXPECT_EQ(Clouds.spawnTotal, 2);
    // Sliding at 0.7 (alpha 0.5) raises no dust.
    SetUp();
    car_->DustTimer[0] = 0.9f;
    Touch(0.0f, 0.7f);
    car_->UpdateWheelTracks(Context(loose));
    EXPECT_NEAR(car_->DustTimer[0], 0.85f, 1e-6f);

    // A spinning wheel throws dust at once; on asphalt nothing.
    SetUp();
    Touch(0.0f, 0.0f, 1);
    car_->UpdateWheelTracks(Context(loose));
    EXPECT_EQ(Clouds.spawnTotal, 1);
    SetUp();
    const OneSurface asphalt(0);
    Touch(0.0f, 1.0f, 1);
    car_->UpdateWheelTracks(Context(asphalt));
    EXPECT_EQ(Clouds.spawnTotal, 0);
}

// A wheel sliding hard on loose ground wears its tyre by the dust timer x
// dt x "DAM_TIRE_TEMP" each step (the timer first falls by dt, then rises by
// 2 dt); with the damage switch off, or on asphalt, the tyre keeps its wear.
TEST_F(WheelEffects, ATyreWearsWhileItsWheelSlidesOnLooseGround) {
    const OneSurface loose(kLoose);
    const OneSurface asphalt(0);
    damage_.TireTemp = 0.25f;  // not the default: the context's parameters count
    const float perSecond = damage_.TireTemp;
    car_->DustTimer[0] = 1.0f;
    float expected = 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
        Touch(static_cast<float>(k), 0.9f);
        car_->UpdateWheelTracks(Context(loose));
        expected += (1.0f + 0.05f * static_cast<float>(k + 1)) * 0.05f * perSecond;
        EXPECT_NEAR(car_->TyreWear[0], expected, 1e-5f) << "step " << k;
    }
    EXPECT_GT(car_->TyreWear[0], 0.0f);
    EXPECT_EQ(car_->TyreWear[1], 0.0f);  // in the air

    SetUp();
    car_->DustTimer[0] = 1.0f;
    WheelEffectContext off = Context(loose);
    off.DamageOn = false;
    Touch(0.0f, 0.9f);
    car_->UpdateWheelTracks(off);
    EXPECT_EQ(car_->TyreWear[0], 0.0f);

    SetUp();
    car_->DustTimer[0] = 1.0f;
    Touch(0.0f, 0.9f, 1);
    car_->UpdateWheelTracks(Context(asphalt));
    EXPECT_EQ(car_->TyreWear[0], 0.0f);
}

TEST_F(WheelEffects, AStepOfNoTimeChangesNothing) {
    const OneSurface ground(kSoft | kLoose);
    car_->DustTimer[0] = 2.0f;
    car_->CloudTimer[0] = 0.1f;
    const uint32_t random = SimpleRandomState().load();
    for (int32_t k = 0; k < 5; ++k) {
        Touch(static_cast<float>(k) * 2.0f, 1.0f, 1);
        car_->SlipLat[0] = 30.0f;
        car_->UpdateWheelTracks(Context(ground, 0.0f));
        car_->EmitTyreSmoke(Context(ground, 0.0f));
    }
    EXPECT_EQ(car_->TrackStrip[0].Builder.state, kSkidIdle);
    EXPECT_EQ(car_->DustTimer[0], 2.0f);
    EXPECT_EQ(car_->CloudTimer[0], 0.1f);
    EXPECT_EQ(car_->SmokeClock[0], 0.0f);
    EXPECT_EQ(Clouds.spawnTotal, 0);
    EXPECT_EQ(SimpleRandomState().load(), random);
}

// Smoke: a slip of s (m/s) over one second at surface factor f starts a
// puff at once and then one every 1 / (rate x f x s) seconds, the rate 2.5
// ... 4.0 for particle detail 0 ... 3; a slip of exactly 1 gives none.
TEST_F(WheelEffects, TyreSmokeFollowsTheSlipAndTheDetailSetting) {
    struct Case {
        float slip;
        int32_t detail;
        float factor;
        int32_t puffs;
    };
    const Case cases[] = {
        {1.0f, 3, 1.0f, 0}, {1.01f, 3, 1.0f, 5}, {2.1f, 3, 1.0f, 9},
        {2.1f, 0, 1.0f, 6}, {4.2f, 1, 0.5f, 7},  {4.2f, 1, 0.0f, 0},
    };
    const OneSurface ground(0);
    for (const Case& c : cases) {
        SetUp();
        WheelEffectContext context = Context(ground);
        context.ParticleDetail = c.detail;
        for (int32_t k = 0; k < 20; ++k) {
            Touch(static_cast<float>(k), 0.0f, 0, c.factor);
            car_->SlipLat[0] = c.slip;
            car_->EmitTyreSmoke(context);
        }
        EXPECT_EQ(Clouds.spawnTotal, c.puffs) << "slip " << c.slip << " detail " << c.detail;
    }
}

TEST_F(WheelEffects, TheCockpitViewKeepsTheFrontWheelsFromSmoking) {
    const OneSurface ground(0);
    WheelEffectContext context = Context(ground);
    context.CockpitView = true;
    for (int32_t k = 0; k < 20; ++k) {
        Touch(static_cast<float>(k), 0.0f);
        car_->SlipLat[0] = 3.0f;
        car_->EmitTyreSmoke(context);
    }
    EXPECT_EQ(Clouds.spawnTotal, 0);
}

}  // namespace
}  // namespace bm
