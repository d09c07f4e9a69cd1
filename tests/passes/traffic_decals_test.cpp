// The traffic cars' ground decals in a world pass: the shadow under each car
// and the headlight cone ahead of it, on the recording backend.
#include <gtest/gtest.h>

#include <memory>

#include "gfx/formats.h"
#include "gfx/recording/recording_backend.h"
#include "passes/car_pass.h"
#include "render/std_textures.h"
#include "tests/passes/passes_fixture.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_record.h"

namespace bm {
namespace {

using test::PassesTest;

constexpr int32_t kBodySlot = 3;

// One traffic car standing on flat ground at y 0 at the origin, facing +z:
// its body 16 wide and 42 long (z from -20 to 22), its wheels of radius 3
// hung at y 3, x ±7, z ±12, all four on the ground.
class TrafficDecalTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        const float bounds[6] = {-8.0f, 0.0f, -20.0f, 8.0f, 12.0f, 22.0f};
        std::copy_n(bounds, 6, body_.bounds);
        body_.nodes.resize(1);
        Models.ModelTable[kBodySlot] = &body_;
        record_.Types = std::make_unique<TrafficVehicleType[]>(1);
        record_.TrafficTypeCount = 1;
        TrafficVehicleType& t = record_.Types[0];
        t.MainModel = kBodySlot;
        t.FrontTrack = t.RearTrack = 7.0f;
        t.FrontAxleZ = 12.0f;
        t.RearAxleZ = -12.0f;
        t.FrontY = t.RearY = 3.0f;
        t.WheelRadius = 3.0f;
        record_.Cars = std::make_unique<TrafficCar[]>(1);
        record_.TrafficCapacity = record_.LoadedTrafficCount = record_.ActiveTrafficCount = 1;
        record_.TrafficViewRange = 4000.0f;
        car().Owner = &record_;
        car().Index = 0;
        car().TypeIndex = 0;
        car().Active = 1;
        for (int32_t i = 0; i < 4; ++i)
            car().WheelOnGround[i] = 1;
        race_.TrafficStarted = 1;
        inputs_.Traffic = &record_;
    }
    void TearDown() override {
        // The model is the test's own: the record's release must not free it.
        record_.Types[0].MainModel = -1;
        Models.ModelTable[kBodySlot] = nullptr;
        PassesTest::TearDown();
    }
    TrafficCar& car() { return record_.Cars[0]; }
    static void ExpectAt(const CarDecalVertex& v, float x, float y, float z) {
        EXPECT_NEAR(v.position[0], x, 1e-4f);
        EXPECT_NEAR(v.position[1], y, 1e-4f);
        EXPECT_NEAR(v.position[2], z, 1e-4f);
    }

    Model body_;
    TrafficRecord record_;
};

TEST_F(TrafficDecalTest, TheShadowCoversTheBodyAndTheConeReachesAhead) {
    const CarDecals d = BuildTrafficDecals(car(), TrafficDecalInputs{true, true, true});
    ASSERT_TRUE(d.shadow);
    ExpectAt(d.shadowVertices[0], -8.0f, 0.2f, 22.0f);
    ExpectAt(d.shadowVertices[3], 8.0f, 0.2f, -20.0f);
    ASSERT_TRUE(d.cone);
    // w = 16: near corners ±16 at the front (22), far ones ±48 five widths on.
    ExpectAt(d.coneVertices[0], -48.0f, 0.5f, 102.0f);
    ExpectAt(d.coneVertices[3], 16.0f, 0.5f, 22.0f);
    ExpectAt(d.coneVertices[4], 0.0f, 0.5f, 102.0f);
    EXPECT_FLOAT_EQ(d.coneIntensity, 4.0f);
}

TEST_F(TrafficDecalTest, TheConeShinesInTheDarkOrWithTheHeadlights) {
    struct Case {
        const char* name;
        bool dark;
        bool nightScene;
        bool headlights;
        bool texture;
        bool cone;
        float farZ;
        float intensity;
    };
    const Case cases[] = {
        {"in the dark", true, true, false, true, true, 102.0f, 4.0f},
        {"headlights at night", true, true, true, true, true, 142.0f, 6.0f},
        {"headlights by day", false, false, true, true, true, 142.0f, 1.5f},
        {"dark race in a day scene", true, false, false, true, true, 102.0f, 1.0f},
        {"by day, lights off", false, false, false, true, false, 0.0f, 0.0f},
        {"no cone texture", true, true, true, false, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        car().LightBits = c.headlights ? kTrafficHeadlightsLit : 0;
        const CarDecals d = BuildTrafficDecals(car(), TrafficDecalInputs{c.dark, c.nightScene, c.texture});
        EXPECT_TRUE(d.shadow) << c.name;
        EXPECT_EQ(d.cone, c.cone) << c.name;
        if (!c.cone) continue;
        EXPECT_NEAR(d.coneVertices[4].position[2], c.farZ, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(d.coneIntensity, c.intensity) << c.name;
    }
}

// A wheel in the air (one of the first four), a parked car, a car without a
// main model: neither shadow nor cone; drawn through the world pass's call
// on the recording backend, two draws (shadow and cone) or none.
TEST_F(TrafficDecalTest, AWheelInTheAirTakesBothDecalsAway) {
    Texture* kept = StdTextures.LightConeTexture;
    Texture* cone =
        CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    ASSERT_NE(cone, nullptr);
    StdTextures.LightConeTexture = cone;
    inputs_.CarNightLights = true;
    struct Case {
        const char* name;
        int32_t wheelInAir;  // -1 none
        bool active;
        bool started;
        float x;
        uint32_t draws;
    };
    const Case cases[] = {
        {"on its wheels", -1, true, true, 0.0f, 2},
        {"front left wheel up", 0, true, true, 0.0f, 0},
        {"front right wheel up", 1, true, true, 0.0f, 0},
        {"rear right wheel up", 3, true, true, 0.0f, 0},
        {"parked", -1, false, true, 0.0f, 0},
        {"before the traffic started", -1, true, false, 0.0f, 0},
        {"beyond the view range", -1, true, true, 4100.0f, 0},
    };
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 4; ++i)
            car().WheelOnGround[i] = i == c.wheelInAir ? 0 : 1;
        car().Active = c.active ? 1 : 0;
        car().Position[0] = c.x;
        race_.TrafficStarted = c.started ? 1 : 0;
        Forget();
        DrawTrafficLightCones(&record_, RaceViews[0], inputs_);
        EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitiveUP), c.draws) << c.name;
        if (c.wheelInAir >= 0) {
            const CarDecals d = BuildTrafficDecals(car(), TrafficDecalInputs{true, true, true});
            EXPECT_FALSE(d.shadow) << c.name;
            EXPECT_FALSE(d.cone) << c.name;
        }
    }
    StdTextures.LightConeTexture = kept;
    RefCounted::Release(cone);
}

// The cars' models queued with the vehicles: the body in its level of
// detail with its wheels, the low model alone.
TEST_F(TrafficDecalTest, PreparingTheVehiclesQueuesTheTrafficCars) {
    constexpr int32_t kLowSlot = 4;
    constexpr int32_t kWheelSlot = 5;
    Model low;
    low.nodes.resize(1);
    Model wheel;
    wheel.nodes.resize(1);
    Models.ModelTable[kLowSlot] = &low;
    Models.ModelTable[kWheelSlot] = &wheel;
    TrafficVehicleType& t = record_.Types[0];
    t.ModelLow = kLowSlot;
    t.FrontWheelModel = t.RearWheelModel = kWheelSlot;
    car().Body.wheelCount = 4;
    car().Wheels[2].detached = 1;
    struct Case {
        const char* name;
        float z;  // the camera stands at z -2000
        int32_t body;
        int32_t wheels;
    };
    const Case cases[] = {
        {"near", -1850.0f, kBodySlot, 3},
        {"far", 0.0f, kLowSlot, 0},
    };
    for (const Case& c : cases) {
        ResetModelDrawList();
        car().Position[2] = c.z;
        PrepareVehicles(RaceViews[0], inputs_);
        int32_t bodies = 0, wheels = 0;
        for (int32_t i = 0; i < DrawList.Count; ++i) {
            bodies += DrawList.Entries[i].model == c.body ? 1 : 0;
            wheels += DrawList.Entries[i].model == kWheelSlot ? 1 : 0;
        }
        EXPECT_EQ(bodies, 1) << c.name;
        EXPECT_EQ(wheels, c.wheels) << c.name << ": the attached ones";
    }
    race_.TrafficStarted = 0;
    ResetModelDrawList();
    PrepareVehicles(RaceViews[0], inputs_);
    EXPECT_EQ(DrawList.Count, 0) << "nothing before the traffic starts";
    t.ModelLow = t.FrontWheelModel = t.RearWheelModel = -1;
    Models.ModelTable[kLowSlot] = nullptr;
    Models.ModelTable[kWheelSlot] = nullptr;
}

}  // namespace
}  // namespace bm
