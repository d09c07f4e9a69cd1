// The cars' light and shade states: the fade into the static shadow, the
// brake lights, the light flags and a held-up computer car's indicator and
// headlight flashes.
#include "vehicles/car_lights.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/byte_source.h"
#include "platform/random.h"
#include "tests/support/terrain_writers.h"
#include "vehicles/car.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

class CarLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        Cars().NumCars = 1;
        car().Active = 1;
    }
    void TearDown() override {
        FreeStaticShadowMap();
        Cars().ResetAll();
    }
    static Car& car() { return Cars()[0]; }
    // A map whose shadow covers everything above y = 11 (a 3 x 3 grid of
    // depth 10, u = x, v = z, depth = y, bias 1).
    static void ShadowAbove() {
        test::ShadowMapFileData m;
        m.width = 3;
        m.height = 3;
        const float projection[9] = {1, 0, 0, 0, 0, 1, 0, 1, 0};
        std::copy(projection, projection + 9, m.projection);
        m.grid.assign(9, 10.0f);
        const std::vector<uint8_t> bytes = test::WriteSmp(m);
        MemorySource source(bytes);
        ASSERT_TRUE(ReadStaticShadowMap(source));
    }
};

TEST_F(CarLightsTest, AStandingCarFadesIntoTheShadowInTwelveFramesAndAFastOneInFour) {
    ShadowAbove();
    car().Pos[0] = 1.0f;
    car().Pos[1] = 100.0f;
    car().Pos[2] = 1.0f;
    for (int frame = 1; frame <= 12; ++frame) {
        UpdateCarShadeFactors(Cars(), 0.05f);
        ASSERT_EQ(car().InStaticShadow, 1u);
        if (frame == 11) {
            EXPECT_LT(car().ShadeFactor, 0.95f);
        }
    }
    EXPECT_NEAR(car().ShadeFactor, 1.0f, 1e-5f);
    UpdateCarShadeFactors(Cars(), 0.05f);
    EXPECT_EQ(car().ShadeFactor, 1.0f) << "held at 1";

    // Out of the shadow at 4.4 m/s or more: 0.2 s back to the light.
    car().Pos[1] = -100.0f;
    car().Speed = 30.0f;
    for (int frame = 1; frame <= 4; ++frame)
        UpdateCarShadeFactors(Cars(), 0.05f);
    EXPECT_EQ(car().InStaticShadow, 0u);
    EXPECT_NEAR(car().ShadeFactor, 0.0f, 1e-5f);
}

TEST_F(CarLightsTest, TheTestPointIsTheMiddleOfTheCarsHeightAlongItsUpAxis) {
    ShadowAbove();
    car().Pos[0] = 1.0f;
    car().Pos[1] = 5.0f;  // below the shadow
    car().Pos[2] = 1.0f;
    car().Bounds[1] = 0.0f;
    car().Bounds[4] = 20.0f;  // its middle, 10 up, lies in it
    UpdateCarShadeFactors(Cars(), 0.05f);
    EXPECT_EQ(car().InStaticShadow, 1u);
    // Upside down the middle lies below.
    car().Rot[4] = -1.0f;
    car().Rot[8] = -1.0f;
    UpdateCarShadeFactors(Cars(), 0.05f);
    EXPECT_EQ(car().InStaticShadow, 0u);
}

TEST_F(CarLightsTest, BrakeLightsComeOnAtABrakeOfPointTwoOrOutOfTheRace) {
    struct Case {
        float brake;
        uint32_t flags;
        float after;  // BrakeLight after one frame of 0.05 s from 0
    };
    const Case cases[] = {
        {0.2f, 0u, 0.5f},
        {0.19f, 0u, 0.0f},
        {1.0f, 0u, 0.5f},
        {0.0f, kCarOutOfRace, 0.5f},
    };
    for (const Case& c : cases) {
        car().BrakeLight = 0.0f;
        car().Brake = c.brake;
        car().Flags = c.flags;
        UpdateBrakeLights(Cars(), 0.05f);
        EXPECT_FLOAT_EQ(car().BrakeLight, c.after) << "brake " << c.brake;
    }
    // On in 0.1 s, out in 0.2 s.
    car().Flags = 0;
    car().Brake = 0.5f;
    car().BrakeLight = 0.0f;
    UpdateBrakeLights(Cars(), 0.1f);
    EXPECT_EQ(car().BrakeLight, 1.0f);
    car().Brake = 0.0f;
    UpdateBrakeLights(Cars(), 0.1f);
    EXPECT_FLOAT_EQ(car().BrakeLight, 0.5f);
    UpdateBrakeLights(Cars(), 0.1f);
    EXPECT_EQ(car().BrakeLight, 0.0f);
    // An inactive car is left alone.
    car().Active = 0;
    car().Brake = 1.0f;
    UpdateBrakeLights(Cars(), 0.1f);
    EXPECT_EQ(car().BrakeLight, 0.0f);
}

TEST_F(CarLightsTest, LightFlagsFollowTheLampsAndKeepTheExhaustBits) {
    car().LightFlags = 0xFFC0u | 0x3Fu;
    car().LightMode = 1;  // dipped lights do not set the high beam
    car().BrakeLight = 0.49f;
    car().Gear = 1;
    UpdateCarLightFlags(Cars(), 0.05f);
    EXPECT_EQ(car().LightFlags, 0xFFC0u);

    car().LightMode = 2;
    car().BrakeLight = 0.5f;
    car().Gear = -1;
    UpdateCarLightFlags(Cars(), 0.05f);
    EXPECT_EQ(car().LightFlags, 0xFFC0u | kCarHighBeamLit | kCarBrakeLightsLit | kCarReversingLightsLit);

    car().LightMode = 0;
    car().HeadlightHeld = 1;  // the player flashes
    UpdateCarLightFlags(Cars(), 0.05f);
    EXPECT_TRUE(car().LightFlags & kCarHighBeamLit);
}

TEST_F(CarLightsTest, AHeldUpComputerCarIndicatesAndFlashesBetweenThreeAndSixSeconds) {
    car().Flags = kCarComputerDriven;
    struct Case {
        float heldUp;
        bool indicates;
        bool flashes;
    };
    const Case cases[] = {{0.5f, false, false}, {1.5f, true, false}, {4.0f, true, true}, {6.0f, true, false}};
    for (const Case& c : cases) {
        car().HoldUpTime = c.heldUp;
        car().Indicator = 0;
        car().IndicatorTime = 0.0f;
        car().FlashTime = 0.0f;
        car().HeadlightHeld = 0;
        int litFrames = 0;
        int flashFrames = 0;
        int darkFrames = 0;
        // Two seconds of 0.05 s frames.
        for (int frame = 1; frame <= 40; ++frame) {
            UpdateCarLightFlags(Cars(), 0.05f);
            // Dark in the first half of each second.
            if (frame == 5 || frame == 25) {
                EXPECT_FALSE(car().LightFlags & kCarIndicatorALit);
            }
            if (frame == 15 || frame == 35) {
                EXPECT_EQ((car().LightFlags & kCarIndicatorALit) != 0, c.indicates);
            }
            if (car().LightFlags & kCarIndicatorALit) ++litFrames;
            EXPECT_FALSE(car().LightFlags & kCarIndicatorBLit);
            if (car().HeadlightHeld) {
                ++flashFrames;
                EXPECT_TRUE(car().LightFlags & kCarHighBeamLit);
            } else {
                ++darkFrames;
            }
        }
        SCOPED_TRACE(c.heldUp);
        EXPECT_EQ(car().Indicator, c.indicates ? 1 : 0);
        if (c.indicates) {
            EXPECT_GE(litFrames, 16) << "lit in the second half of each second";
            EXPECT_LE(litFrames, 20);
        } else {
            EXPECT_EQ(litFrames, 0);
        }
        if (c.flashes) {
            EXPECT_GT(flashFrames, 0);
            EXPECT_GT(darkFrames, 0);
        } else {
            EXPECT_EQ(flashFrames, 0);
        }
    }
}

TEST_F(CarLightsTest, FlashesDrawOneStepOfTheProgramsGeneratorEach) {
    car().Flags = kCarComputerDriven;
    car().HoldUpTime = 4.0f;
    car().FlashTime = -0.2f;
    SimpleRandomState().store(7u);
    UpdateCarLightFlags(Cars(), 0.05f);
    const uint32_t state = 7u * kSimpleRandomMultiplier;
    EXPECT_EQ(SimpleRandomState().load(), state);
    EXPECT_FLOAT_EQ(car().FlashTime, -0.2f + 0.3f + static_cast<float>((state >> 8) & 0xFFu) * 0.0019607844f);
    EXPECT_EQ(car().HeadlightHeld, car().FlashTime > 0.0f ? 1 : 0);
    // While the flash runs no step is drawn.
    car().FlashTime = 0.25f;
    UpdateCarLightFlags(Cars(), 0.05f);
    EXPECT_EQ(SimpleRandomState().load(), state);
    EXPECT_FLOAT_EQ(car().FlashTime, 0.2f);
}

}  // namespace
}  // namespace bm
