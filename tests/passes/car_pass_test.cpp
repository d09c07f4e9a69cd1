// The cars in a world pass: their ground shadow and headlight cone, and the
// preparation and submission of every car of the race.
#include "passes/car_pass.h"

#include <gtest/gtest.h>

#include "gfx/formats.h"
#include "gfx/recording/recording_backend.h"
#include "physics/loose_props.h"
#include "render/std_textures.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::PassesTest;

constexpr int32_t kBodySlot = 3;

// A car standing on flat ground at y 0 at the origin, facing +z: its body
// 16 wide and 42 long (z from -20 to 22), its wheels at x ±7, z ±12.
class CarDecalTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        body.bounds[0] = -8.0f;
        body.bounds[1] = 0.0f;
        body.bounds[2] = -20.0f;
        body.bounds[3] = 8.0f;
        body.bounds[4] = 12.0f;
        body.bounds[5] = 22.0f;
        body.nodes.resize(1);
        Models.ModelTable[kBodySlot] = &body;
        Cars().ResetAll();
        Cars().NumCars = 1;
        car().Active = 1;
        car().BodyEnabled = 1;
        car().ModelIndex = kBodySlot;
        car().ShadowShared = 1;
        car().Flags = kCarWheelContactBits;
        car().Pos[1] = 5.0f;
        const float contacts[4][3] = {{-7, 0, 12}, {7, 0, 12}, {-7, 0, -12}, {7, 0, -12}};
        for (int w = 0; w < 4; ++w)
            std::copy_n(contacts[w], 3, car().WheelContact[w]);
        car().MountFront[0] = 7.0f;
        car().MountRear[0] = 7.0f;
    }
    void TearDown() override {
        Models.ModelTable[kBodySlot] = nullptr;
        Cars().ResetAll();
        PassesTest::TearDown();
    }
    static Car& car() { return Cars()[0]; }
    static void ExpectAt(const CarDecalVertex& v, float x, float y, float z) {
        EXPECT_NEAR(v.position[0], x, 1e-4f);
        EXPECT_NEAR(v.position[1], y, 1e-4f);
        EXPECT_NEAR(v.position[2], z, 1e-4f);
    }
    Model body;
};

TEST_F(CarDecalTest, TheSharedShadowCoversTheBodyCentredOnTheWheels) {
    const CarDecals d = BuildCarDecals(car(), CarDecalInputs{});
    ASSERT_TRUE(d.shadow);
    EXPECT_FALSE(d.cone) << "by day without high beam";
    // Centred on the contacts: z runs from -21 to 21, lifted by 0.1.
    ExpectAt(d.shadowVertices[0], -8.0f, 0.1f, 21.0f);
    ExpectAt(d.shadowVertices[1], 8.0f, 0.1f, 21.0f);
    ExpectAt(d.shadowVertices[2], -8.0f, 0.1f, -21.0f);
    ExpectAt(d.shadowVertices[3], 8.0f, 0.1f, -21.0f);
    ExpectAt(d.shadowVertices[4], 0.0f, 0.1f, 0.0f);
    EXPECT_EQ(d.shadowVertices[0].colour, 0xFF000000u);
    EXPECT_EQ(d.shadowVertices[3].u, 1.0f);
    EXPECT_EQ(d.shadowVertices[3].v, 1.0f);
    EXPECT_EQ(d.shadowVertices[4].u, 0.5f);
}

TEST_F(CarDecalTest, TheCarsOwnShadowTakesTheRimsAndFollowsTheCarsOrigin) {
    car().ShadowShared = 0;
    car().Pos[2] = 3.0f;  // the origin 3 ahead of the contacts' middle
    const CarDecals d = BuildCarDecals(car(), CarDecalInputs{});
    ASSERT_TRUE(d.shadow);
    // No rim models: 1.0 in their place; x from 1 - 7 - 0.05 to 7 + 1 + 0.05.
    ExpectAt(d.shadowVertices[0], -6.05f, 0.1f, 3.0f + 22.05f);
    ExpectAt(d.shadowVertices[3], 8.05f, 0.1f, 3.0f - 20.05f);

    // A Minilader is shortened by 7 at the back and 10 at the front.
    car().IsMinilader = 1;
    car().ShadowShared = 1;
    const CarDecals m = BuildCarDecals(car(), CarDecalInputs{});
    const float zMin = -20.05f + 7.0f;
    const float zMax = 22.05f - 10.0f;
    const float mid = (zMin + zMax) * 0.5f;
    ExpectAt(m.shadowVertices[0], -6.05f, 0.1f, zMax - mid);
    ExpectAt(m.shadowVertices[3], 8.05f, 0.1f, zMin - mid);
}

TEST_F(CarDecalTest, ACarInTheAirOrWithoutBodyHasNoDecals) {
    car().Flags = 0;
    EXPECT_FALSE(BuildCarDecals(car(), CarDecalInputs{.nightLights = true, .coneTexture = true}).shadow);
    car().Flags = 1u << 2;  // one wheel down is enough
    EXPECT_TRUE(BuildCarDecals(car(), CarDecalInputs{}).shadow);
    car().ModelIndex = -1;
    EXPECT_FALSE(BuildCarDecals(car(), CarDecalInputs{}).shadow);
}

TEST_F(CarDecalTest, TheConeShinesAtNightOrWithTheHighBeamExceptForTheViewsCar) {
    struct Case {
        bool nightLights;
        bool nightScene;
        bool highBeam;
        int32_t viewCar;
        bool texture;
        bool cone;
        float intensity;
    };
    const Case cases[] = {
        {true, true, false, 1, true, true, 4.0f},     // other cars at night
        {true, true, true, 1, true, true, 6.0f},      // with the high beam
        {false, false, true, 1, true, true, 1.5f},    // a flash by day
        {true, false, false, 1, true, true, 1.0f},    // lights on in a day scene
        {false, false, false, 1, true, false, 0.0f},  // by day, dipped
        {true, true, true, 0, true, false, 0.0f},     // the car of the view
        {true, true, true, 1, false, false, 0.0f},    // no cone texture
    };
    for (const Case& c : cases) {
        car().LightFlags = c.highBeam ? kCarHighBeamLit : 0;
        const CarDecals d =
            BuildCarDecals(car(), CarDecalInputs{c.viewCar, c.nightLights, c.nightScene, c.texture});
        SCOPED_TRACE(&c - cases);
        EXPECT_TRUE(d.shadow);
        EXPECT_EQ(d.cone, c.cone);
        if (c.cone) {
            EXPECT_FLOAT_EQ(d.coneIntensity, c.intensity);
        }
    }
}

TEST_F(CarDecalTest, TheHighBeamConeIsHalfAsLongAgain) {
    const CarDecalInputs night{1, true, true, true};
    const CarDecals dipped = BuildCarDecals(car(), night);
    car().LightFlags = kCarHighBeamLit;
    const CarDecals high = BuildCarDecals(car(), night);
    ASSERT_TRUE(dipped.cone);
    ASSERT_TRUE(high.cone);
    // From the front of the body (z 22 from the shadow's centre at z -1): 5
    // and 7.5 body widths of 16; raised by 0.1 + 0.5.
    ExpectAt(dipped.coneVertices[5], 0.0f, 0.6f, -1.0f + 22.0f);
    ExpectAt(dipped.coneVertices[4], 0.0f, 0.6f, -1.0f + 22.0f + 80.0f);
    ExpectAt(high.coneVertices[4], 0.0f, 0.6f, -1.0f + 22.0f + 120.0f);
    // Three body widths to each side at the far end, one at the near end.
    ExpectAt(high.coneVertices[0], -48.0f, 0.6f, -1.0f + 22.0f + 120.0f);
    ExpectAt(high.coneVertices[3], 16.0f, 0.6f, -1.0f + 22.0f);
    EXPECT_EQ(high.coneVertices[0].colour, 0xFFFFFFFFu);
}

TEST_F(CarDecalTest, SubmissionDrawsTheDecalsOfTheCarsInView) {
    Cars().NumCars = 3;
    for (int i = 1; i < 3; ++i) {
        Car& other = Cars()[i];
        other.Active = 1;
        other.BodyEnabled = 1;
        other.ModelIndex = kBodySlot;
        other.Flags = kCarWheelContactBits;
        other.Pos[2] = 100.0f * static_cast<float>(i);
        std::copy_n(&car().WheelContact[0][0], 4 * 3, &other.WheelContact[0][0]);
    }
    Cars()[2].Pos[2] = -3000.0f;  // behind the camera at z -2000
    Cars()[1].BodyEnabled = 0;    // out of the world: never prepared
    RenderView& view = RaceViews[0];
    PrepareVehicles(view, inputs_);
    EXPECT_EQ(car().ViewCulled, 0);
    EXPECT_EQ(Cars()[1].ViewCulled, -1);
    EXPECT_EQ(Cars()[1].QueuedForDraw, 0);
    EXPECT_EQ(Cars()[2].ViewCulled, -1);

    Forget();
    SubmitCarsForRender(view, inputs_);
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitiveUP), 1u) << "one shadow";

    // At night the cars that the view does not follow add their cones.
    Texture* kept = StdTextures.LightConeTexture;
    Texture* cone =
        CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    ASSERT_NE(cone, nullptr);
    StdTextures.LightConeTexture = cone;
    inputs_.CarNightLights = true;
    view.followedCar = 1;
    Forget();
    SubmitCarsForRender(view, inputs_);
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitiveUP), 2u);
    view.followedCar = 0;
    Forget();
    SubmitCarsForRender(view, inputs_);
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitiveUP), 1u) << "the followed car's beam is the world's";
    StdTextures.LightConeTexture = kept;
    RefCounted::Release(cone);
}

TEST_F(CarDecalTest, TheCarWhoseCockpitTheCameraSitsInIsLeftOutOfItsView) {
    Cars().NumCars = 2;
    Car& other = Cars()[1];
    other.Active = 1;
    other.BodyEnabled = 1;
    other.ModelIndex = kBodySlot;
    other.Pos[2] = 100.0f;
    const RenderView& view = RaceViews[0];
    VehicleViewRace race;
    race.PlayerCar = 0;
    race.SlotPlayer[0] = 0;
    race.PlayerCameraMode[0] = kViewModeCockpit;
    PrepareVehicles(view, inputs_, race);
    EXPECT_EQ(car().ViewCulled, -1);
    EXPECT_EQ(car().QueuedForDraw, 0);
    EXPECT_EQ(other.ViewCulled, 0) << "the other cars are drawn";
    PrepareVehicles(view, inputs_);
    EXPECT_EQ(car().ViewCulled, 0) << "outside its cockpit the car is drawn";
}

// The race's loose props near the view are queued with the cars, those
// 4000 units away or more are not.
TEST_F(CarDecalTest, TheLoosePropsNearTheViewAreQueuedWithTheVehicles) {
    LooseProp& prop = RaceLooseProps.LooseProps[0];
    const int16_t keptModel = prop.model, keptNode = prop.node;
    const float keptScale = prop.scale;
    const Vec3 keptPosition = prop.position;
    const Mat3 keptOrientation = prop.orientation;
    prop.inUse = 1;
    prop.model = static_cast<int16_t>(kBodySlot);
    prop.node = -1;
    prop.scale = 1.0f;
    prop.orientation = Mat3{};
    RaceLooseProps.LoosePropCount = 1;
    const RenderView& view = RaceViews[0];
    auto queuedProps = [&](float z) {
        prop.position = {view.position[0], view.position[1], view.position[2] + z};
        ResetModelDrawList();
        PrepareVehicles(view, inputs_);
        int32_t props = 0;
        for (int32_t i = 0; i < DrawList.Count; ++i)
            if (DrawList.Entries[i].kind == DrawKind::LooseProp) ++props;
        return props;
    };
    EXPECT_EQ(queuedProps(100.0f), 1);
    EXPECT_EQ(queuedProps(4000.0f), 0);
    prop.inUse = 0;
    prop.model = keptModel;
    prop.node = keptNode;
    prop.scale = keptScale;
    prop.position = keptPosition;
    prop.orientation = keptOrientation;
    RaceLooseProps.LoosePropCount = 0;
    ResetModelDrawList();
}

}  // namespace
}  // namespace bm
