// The exhaust flames' levels: backfire flashes at gear changes, the nitro
// flame's flicker, the levels packed into the light flags and back, and the
// muzzle fire of a shot.
#include "vehicles/exhaust_flames.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/random.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kFlameStep = 0.005f;

class ExhaustFlamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        Cars().NumCars = 1;
        car().Active = 1;
        car().ExhaustCount = 2;
        car().Exhaust[0].Dummy = 0;
        car().Exhaust[1].Dummy = 1;
        car().MaxRpm = 6000.0f;
    }
    void TearDown() override { Cars().ResetAll(); }
    static Car& car() { return Cars()[0]; }
    // Frames of kFlameStep until the first exhaust's flash is gone again (at most
    // two seconds); its highest level on the way.
    static float FlashTime(float& peak) {
        peak = 0.0f;
        for (int frame = 1; frame <= 400; ++frame) {
            UpdateExhaustFlames(Cars(), kFlameStep);
            peak = std::max(peak, car().Exhaust[0].Flash);
            if (peak > 0.0f && car().Exhaust[0].Flash == 0.0f) return static_cast<float>(frame) * kFlameStep;
        }
        return 0.0f;
    }
};

// A gear change flashes once when the engine turns at half its maximum rpm
// or more, as high as the rpm's share; the flash rises at 8 and falls at 16
// per second. Above the maximum rpm the flash is a full one, and a car
// without a maximum rpm never flashes.
TEST_F(ExhaustFlamesTest, AGearChangeFlashesByTheEngineSpeed) {
    struct Case {
        float maxRpm;
        float rpm;
        float peak;
        float gone;  // seconds until it is gone, 0 never shown
    };
    const Case cases[] = {
        {6000.0f, 2400.0f, 0.0f, 0.0f},                  // 40 %
        {6000.0f, 5400.0f, 0.9f, 0.9f / 8 + 0.9f / 16},  // 90 %: about 0.17 s
        {6000.0f, 3000.0f, 0.5f, 0.5f / 8 + 0.5f / 16},  // exactly half
        {6000.0f, 9000.0f, 1.0f, 1.0f / 8 + 1.0f / 16},  // over the maximum
        {0.0f, 5400.0f, 0.0f, 0.0f},                     // no maximum rpm
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rpm);
        SetUp();
        car().MaxRpm = c.maxRpm;
        car().EngineRpm = c.rpm;
        car().ShiftTimer = 0.3f;
        float peak = 0.0f;
        const float gone = FlashTime(peak);
        EXPECT_NEAR(peak, c.peak, 1e-5f);
        EXPECT_NEAR(gone, c.gone, 2.0f * kFlameStep);
        EXPECT_EQ(car().Exhaust[1].Flash, car().Exhaust[0].Flash) << "every exhaust flashes alike";
        EXPECT_EQ(car().LightFlags >> kExhaustFlickerShift, 0u) << "the flash stays in its bits";
    }
}

// One flash per gear change: the flame stays armed while the shift timer is
// positive and is disarmed when it reaches 0.
TEST_F(ExhaustFlamesTest, ASecondChangeWhileTheShiftTimerRunsDoesNotFlashAgain) {
    car().EngineRpm = 5400.0f;
    car().ShiftTimer = 1.0f;
    float peak = 0.0f;
    ASSERT_GT(FlashTime(peak), 0.0f);
    EXPECT_EQ(car().Exhaust[0].Armed, 1u);
    car().ShiftTimer = 0.5f;  // the next change before the timer ran out
    EXPECT_EQ(FlashTime(peak), 0.0f);
    EXPECT_EQ(peak, 0.0f);
    car().ShiftTimer = 0.0f;
    UpdateExhaustFlames(Cars(), kFlameStep);
    EXPECT_EQ(car().Exhaust[0].Armed, 0u);
    car().ShiftTimer = 0.5f;
    EXPECT_GT(FlashTime(peak), 0.0f) << "disarmed: the next change flashes";
}

// The nitro flame rises at 2 per second to 1.0, then moves between random
// targets in 0.75 ... 0.875 and 0.875 ... 1.0 drawn from the program's
// generator; without nitro it falls to 0 at 4 per second.
TEST_F(ExhaustFlamesTest, TheNitroFlameFlickersBetweenRandomLevelsAndDiesWithoutNitro) {
    SimpleRandomState().store(kSimpleRandomStart);
    car().NitroActive = 1;
    for (int frame = 0; frame < 99; ++frame)
        UpdateExhaustFlames(Cars(), kFlameStep);
    EXPECT_NEAR(car().Exhaust[0].Flicker, 0.99f, 1e-4f) << "2 per second";
    EXPECT_EQ(car().Exhaust[0].FlickerTarget, 1.0f);
    for (int frame = 0; frame < 2; ++frame)
        UpdateExhaustFlames(Cars(), kFlameStep);
    EXPECT_GE(car().Exhaust[0].FlickerTarget, 0.75f) << "reached 1.0: a lower target";
    EXPECT_LE(car().Exhaust[0].FlickerTarget, 0.875f);
    EXPECT_NE(SimpleRandomState().load(), kSimpleRandomStart) << "each exhaust drew its next target";
    float low = 1.0f, high = 0.0f;
    for (int frame = 0; frame < 400; ++frame) {
        UpdateExhaustFlames(Cars(), kFlameStep);
        low = std::min(low, car().Exhaust[0].Flicker);
        high = std::max(high, car().Exhaust[0].Flicker);
    }
    EXPECT_GE(low, 0.75f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, 0.875f);
    EXPECT_GT(high, 0.875f);

    car().NitroActive = 0;
    const float from = car().Exhaust[0].Flicker;
    const int frames = static_cast<int>(std::ceil(from / (4.0f * kFlameStep))) + 1;
    for (int frame = 0; frame < frames; ++frame)
        UpdateExhaustFlames(Cars(), kFlameStep);
    EXPECT_EQ(car().Exhaust[0].Flicker, 0.0f);
    const uint32_t state = SimpleRandomState().load();
    UpdateExhaustFlames(Cars(), kFlameStep);
    EXPECT_EQ(car().Exhaust[0].Flicker, 0.0f);
    EXPECT_EQ(SimpleRandomState().load(), state) << "a dead flame draws nothing";
}

// The first exhaust's levels go into LightFlags bits 11 to 15 (flicker) and
// 6 to 10 (flash) in 31 steps; the lamp bits stay; playback gives every
// exhaust the levels back.
TEST_F(ExhaustFlamesTest, TheLevelsTravelInTheLightFlags) {
    struct Case {
        int32_t exhausts;
        float flicker;
        float flash;
        uint16_t flags;
    };
    const Case cases[] = {
        {2, 0.5f, 1.0f, static_cast<uint16_t>(16u << 11 | 31u << 6 | 0x3Fu)},
        {2, 0.0f, 0.0f, 0x3Fu},
        {2, 1.0f / 62.0f, 0.0f, static_cast<uint16_t>(1u << 11 | 0x3Fu)},  // half a step rounds up
        {0, 0.5f, 1.0f, 0x3Fu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exhausts);
        car().ExhaustCount = c.exhausts;
        car().LightFlags = 0xFFFFu;
        for (ExhaustPoint& e : car().Exhaust) {
            e.Flicker = e.FlickerTarget = c.flicker;
            e.Flash = c.flash;
            e.FlashTarget = 0.0f;
        }
        UpdateExhaustFlames(Cars(), 0.0f);
        EXPECT_EQ(car().LightFlags, c.flags);
    }

    car().ExhaustCount = 2;
    car().LightFlags = static_cast<uint16_t>(16u << 11 | 31u << 6);
    SetExhaustLevelsFromLightFlags(car());
    for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(car().Exhaust[k].Flicker, 16.0f / 31.0f);
        EXPECT_FLOAT_EQ(car().Exhaust[k].Flash, 1.0f);
    }
}

// A shot's fire grows to full size within 0.125 s and is gone 0.0625 s
// later; a second shot in that time starts it again from size 0. A car
// without exhausts and a parked (inactive) car are no exception and no
// candidate respectively.
TEST_F(ExhaustFlamesTest, TheMuzzleFireGrowsAndDiesAndASecondShotRestartsIt) {
    car().ExhaustCount = 0;
    StartMuzzleFire(car().GunFlash);
    for (int frame = 0; frame < 5; ++frame)
        UpdateExhaustFlames(Cars(), 0.025f);
    EXPECT_FLOAT_EQ(car().GunFlash.Flash, 1.0f) << "full size after 0.125 s";
    UpdateExhaustFlames(Cars(), 0.03125f);
    EXPECT_FLOAT_EQ(car().GunFlash.Flash, 0.5f);
    StartMuzzleFire(car().GunFlash);
    EXPECT_EQ(car().GunFlash.Flash, 0.0f) << "from size 0 again";
    UpdateExhaustFlames(Cars(), 0.0625f);
    EXPECT_FLOAT_EQ(car().GunFlash.Flash, 0.5f);
    UpdateExhaustFlames(Cars(), 0.0625f);
    UpdateExhaustFlames(Cars(), 0.0625f);
    EXPECT_EQ(car().GunFlash.Flash, 0.0f) << "gone 0.0625 s after full size";

    car().Active = 0;
    StartMuzzleFire(car().GunFlash);
    UpdateExhaustFlames(Cars(), 0.025f);
    EXPECT_EQ(car().GunFlash.Flash, 0.0f) << "an inactive car is left alone";
}

// The smoke puffs' timer runs down with the flames, not below 0.
TEST_F(ExhaustFlamesTest, ThePuffTimersRunDown) {
    car().Exhaust[0].PuffTimer = 0.012f;
    UpdateExhaustFlames(Cars(), kFlameStep);
    EXPECT_FLOAT_EQ(car().Exhaust[0].PuffTimer, 0.007f);
    UpdateExhaustFlames(Cars(), 0.05f);
    EXPECT_EQ(car().Exhaust[0].PuffTimer, 0.0f);
}

}  // namespace
}  // namespace bm
