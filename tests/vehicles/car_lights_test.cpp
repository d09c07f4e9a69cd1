// The cars' light and shade states: the fade into the static shadow, the
// brake lights, the light flags and a held-up computer car's indicator and
// headlight flashes.
#include "vehicles/car_lights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/byte_source.h"
#include "platform/random.h"
#include "tests/support/terrain_writers.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"
#include "world/model_records.h"
#include "world/model_table.h"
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

// A trailer of a car: slot 0 of type 0 (20 units high), its model and the
// car's body in model slots 4 and 5.
class TrailerShadeTest : public CarLightsTest {
protected:
    void SetUp() override {
        CarLightsTest::SetUp();
        Models.ModelTable[4] = &trailerModel_;
        Models.ModelTable[5] = &carModel_;
        TrailerType& type = Trailers().Types[0];
        type.Model = 4;
        type.Bounds[4] = 20.0f;
        Trailers().TypeCount = 1;
        Trailer& t = trailer();
        t.Free = 0;
        t.Type = &type;
        t.Body.Init();
        t.Body.position = Vec3{0.1f, 0.5f, 0.1f};  // its middle 10 units higher, at y 15
        t.Body.UpdateDerived();
        t.ShadeFactor = 0.0f;
        t.Visible = 1;
        Trailers().TrailerCount = 1;
        car().ModelIndex = 5;
        car().TrailerIndex = 0;
    }
    void TearDown() override {
        trailer().Free = 1;
        trailer().Type = nullptr;
        Trailers().Types[0] = TrailerType{};
        Trailers().TypeCount = 0;
        Trailers().TrailerCount = 0;
        Models.ModelTable[4] = nullptr;
        Models.ModelTable[5] = nullptr;
        CarLightsTest::TearDown();
    }
    static Trailer& trailer() { return Trailers().Trailers[0]; }
    Model trailerModel_;
    Model carModel_;
};

TEST_F(TrailerShadeTest, ADrawnTrailerFadesIntoTheShadowLikeACar) {
    ShadowAbove();
    // Not drawn in the last frame: left as it is.
    trailer().Visible = 0;
    UpdateTrailerShadeFactors(0.05f);
    EXPECT_EQ(trailer().InShadow, 0);
    EXPECT_EQ(trailer().ShadeFactor, 0.0f);
    // Standing: twelve frames of 0.05 s into the shadow, held at 1.
    trailer().Visible = 1;
    for (int frame = 1; frame <= 13; ++frame) {
        UpdateTrailerShadeFactors(0.05f);
        ASSERT_EQ(trailer().InShadow, 1);
        if (frame == 11) {
            EXPECT_LT(trailer().ShadeFactor, 0.95f);
        }
    }
    EXPECT_EQ(trailer().ShadeFactor, 1.0f);
    // On its roof the middle of its height lies below the shadow; at 4.4 m/s
    // or more it is back in the light in 0.2 s.
    const float roof[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    std::copy_n(roof, 4, trailer().Body.orientation);
    trailer().Body.UpdateDerived();
    trailer().Body.velocity = Vec3{0.0f, 0.0f, 5.0f};
    for (int frame = 1; frame <= 4; ++frame)
        UpdateTrailerShadeFactors(0.05f);
    EXPECT_EQ(trailer().InShadow, 0);
    EXPECT_NEAR(trailer().ShadeFactor, 0.0f, 1e-5f);
}

TEST_F(TrailerShadeTest, ATowedTrailerTakesItsCarsDirtAtAQuarterOfThePace) {
    car().DirtRequest = 1;
    UpdateCarShadeFactors(Cars(), 0.5f);
    EXPECT_FLOAT_EQ(carModel_.dirtLevel, 0.5f);
    EXPECT_FLOAT_EQ(trailerModel_.dirtLevel, 0.11f);
    EXPECT_EQ(car().DirtRequest, 1);
    // The car's body arriving ends the fade, the trailer part of the way.
    UpdateCarShadeFactors(Cars(), 0.5f);
    EXPECT_EQ(carModel_.dirtLevel, 1.0f);
    EXPECT_FLOAT_EQ(trailerModel_.dirtLevel, 0.22f);
    EXPECT_EQ(car().DirtRequest, 0);
    // Cleaning: the trailer arriving first ends it too.
    car().DirtRequest = -1;
    trailerModel_.dirtLevel = 0.01f;
    UpdateCarShadeFactors(Cars(), 0.1f);
    EXPECT_FLOAT_EQ(carModel_.dirtLevel, 0.9f);
    EXPECT_EQ(trailerModel_.dirtLevel, 0.0f);
    EXPECT_EQ(car().DirtRequest, 0);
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
