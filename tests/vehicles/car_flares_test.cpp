// The lamps of the cars as light flares, and the siren's wear.
#include "vehicles/car_flares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm {
namespace {

struct Flare {
    float position[3];
    float direction[3];
    float size;
    uint32_t colour;
    int16_t owner;
    int32_t list;
};

// Keeps each AddFlare call in order, so tests can check the order of the walk as well as the
// values. The arrays are copied element by element because the parameters are only pointers into
// the caller's data.
class FlareRecorder final : public LightFlareSink {
public:
    void AddFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                  int16_t owner, int32_t list) override {
        Flare f{};
        for (int k = 0; k < 3; ++k) {
            f.position[k] = position[k];
            f.direction[k] = direction[k];
        }
        f.size = size;
        f.colour = colour;
        f.owner = owner;
        f.list = list;
        flares.push_back(f);
    }
    std::vector<Flare> flares;
};

constexpr int32_t kBodySlot = 5;
constexpr int32_t kDriverSlot = 6;

// body and driver belong to the fixture, but the global model table holds plain pointers to them,
// so TearDown must clear both slots before the fixture is destroyed. Tests use car 1, which makes
// a wrong owner index visible; walking car 0, which has the same body, would add extra flares.
class CarFlaresTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        Cars().NumCars = 2;
        body.nodes.resize(2);
        driver.nodes.resize(1);
        Models.ModelTable[kBodySlot] = &body;
        Models.ModelTable[kDriverSlot] = &driver;
        car().Slot = 1;
        car().Active = 1;
        car().BodyEnabled = 1;
        car().ModelIndex = kBodySlot;
        Cars()[0].Active = 0;  // an inactive car is not walked
        Cars()[0].ModelIndex = kBodySlot;
    }
    void TearDown() override {
        Models.ModelTable[kBodySlot] = nullptr;
        Models.ModelTable[kDriverSlot] = nullptr;
        Cars().ResetAll();
    }
    static Car& car() { return Cars()[1]; }
    // A dummy of a kind with its three values, at (1, 2, 3) shining along +z,
    // hung on a node of a model.
    static void AddLamp(Model& model, int node, uint32_t kind, float v1, float v2, float v3,
                        uint32_t colour = 0x80FF2010u) {
        DummyNode d;
        d.kind = kind;
        d.parameters[0] = v1;
        d.parameters[1] = v2;
        d.parameters[2] = v3;
        d.colour = colour;
        d.transform[0] = 1.0f;   // axis A
        d.transform[10] = 1.0f;  // direction
        d.transform[12] = 1.0f;
        d.transform[13] = 2.0f;
        d.transform[14] = 3.0f;
        auto& first = model.nodes[static_cast<size_t>(node)].firstDummy;
        // The new dummy goes to the front of the node's chain, and its index is the size before
        // push_back. Lamps are therefore met in the reverse of the order of the AddLamp calls,
        // which the expected lists below follow.
        d.link = first;
        first = static_cast<int16_t>(model.dummies.size());
        model.dummies.push_back(d);
    }
    // Runs one frame over the cars and returns its flares. The call can also wear down or switch
    // off a siren, so repeated calls are successive frames and not repeats of the same one.
    std::vector<Flare> Walk(float clock = 0.0f, bool night = false, float frameTime = 0.05f) {
        FlareRecorder recorder;
        VehicleFlareFrame frame;
        frame.frameTime = frameTime;
        frame.clock = clock;
        frame.nightLights = night;
        frame.camera[0] = 1.0f;
        frame.camera[1] = 2.0f;
        frame.camera[2] = 13.0f;
        DrawVehicleLightFlares(Cars(), frame, recorder);
        return recorder.flares;
    }
    Model body;
    Model driver;
};

TEST_F(CarFlaresTest, TailAndBrakeLampGrowWithTheBrakeAtNightAndShowOnlyTheBrakeByDay) {
    AddLamp(body, 0, kLampTailBrake, 0.2f, 1.0f, 0.0f);
    struct Case {
        bool night;
        float brake;
        float size;  // 0: no flare
    };
    // At night the size runs from the first value to the second with the brake: 0.2 + 0.5 * (1.0 -
    // 0.2) = 0.6. By day the tail part is missing and the size is brake times the second value,
    // 0.5 * 1.0 = 0.5.
    const Case cases[] = {
        {true, 0.0f, 0.2f}, {true, 0.5f, 0.6f}, {true, 1.0f, 1.0f}, {false, 0.0f, 0.0f}, {false, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        car().BrakeLight = c.brake;
        const std::vector<Flare> flares = Walk(0.0f, c.night);
        SCOPED_TRACE(c.brake);
        if (c.size == 0.0f) {
            EXPECT_TRUE(flares.empty());
            continue;
        }
        ASSERT_EQ(flares.size(), 1u);
        EXPECT_FLOAT_EQ(flares[0].size, c.size);
        EXPECT_EQ(flares[0].colour, 0x80FF2010u);
        EXPECT_EQ(flares[0].owner, 1);
        EXPECT_EQ(flares[0].list, 3);
    }
}

TEST_F(CarFlaresTest, ABrakeOnlyLampFadesItsAlphaWithTheBrake) {
    AddLamp(body, 0, kLampTailBrake, 0.0f, 0.8f, 0.0f, 0xC8FF0000u);
    car().BrakeLight = 0.0f;
    EXPECT_TRUE(Walk(0.0f, true).empty());
    car().BrakeLight = 0.5f;
    const std::vector<Flare> flares = Walk();
    ASSERT_EQ(flares.size(), 1u);
    EXPECT_FLOAT_EQ(flares[0].size, 0.8f);
    // Half brake halves the alpha only: 0xC8 is 200, and 100 is 0x64. The size stays at the full
    // 0.8, unlike the lamp with a tail value above.
    EXPECT_EQ(flares[0].colour, 0x64FF0000u);
}

TEST_F(CarFlaresTest, LampsFollowTheLightStates) {
    AddLamp(body, 0, kLampHeadlight, 0.5f, 0.9f, 0.0f);
    AddLamp(body, 1, kLampReversing, 0.3f, 0.0f, 0.0f);
    AddLamp(body, 1, kLampIndicatorA, 0.4f, 0.0f, 0.0f);
    AddLamp(body, 1, kLampIndicatorB, 0.45f, 0.0f, 0.0f);
    AddLamp(body, 1, kLampSteady, 0.7f, 0.0f, 1.0f);  // only the driver's
    struct Case {
        int16_t lightMode;
        uint16_t flags;
        std::vector<float> sizes;
    };
    // Each lamp has its own size, so the list tells which ones are lit. High beam takes the
    // headlight's second value, 0.9, and works with LightMode 0. In the fourth case indicator A
    // precedes the reversing lamp because it was hung later.
    const Case cases[] = {
        {0, 0, {}},  // dipped lights off: no headlight even at night
        {1, 0, {0.5f}},
        {0, kCarHighBeamLit, {0.9f}},
        {0, kCarReversingLightsLit | (1u << 3), {0.4f, 0.3f}},
        {0, 1u << 4, {0.45f}},
    };
    for (const Case& c : cases) {
        car().LightMode = c.lightMode;
        car().LightFlags = c.flags;
        const std::vector<Flare> flares = Walk(0.0f, true);
        std::vector<float> sizes;
        for (const Flare& f : flares)
            sizes.push_back(f.size);
        EXPECT_EQ(sizes, c.sizes) << c.flags;
    }
}

TEST_F(CarFlaresTest, LampsArePlacedAndTurnedWithTheCarAndBrokenOrHiddenOnesAreLeftOut) {
    AddLamp(body, 1, kLampHeadlight, 0.5f, 0.9f, 0.0f);
    car().LightMode = 1;
    // Turned a quarter about the up axis: the car's forward axis is world +x.
    const float rot[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::copy_n(rot, 9, car().Rot);
    car().Pos[0] = 100.0f;
    std::vector<Flare> flares = Walk();
    ASSERT_EQ(flares.size(), 1u);
    // Rows of Rot times the lamp's (1, 2, 3) give (3, 2, -1), and adding Pos gives (103, 2, -1).
    // The direction (0, 0, 1) becomes (1, 0, 0) and gets no offset.
    EXPECT_FLOAT_EQ(flares[0].position[0], 103.0f);
    EXPECT_FLOAT_EQ(flares[0].position[1], 2.0f);
    EXPECT_FLOAT_EQ(flares[0].position[2], -1.0f);
    EXPECT_FLOAT_EQ(flares[0].direction[0], 1.0f);
    EXPECT_FLOAT_EQ(flares[0].direction[2], 0.0f);

    car().BodyParts.NodeCount = 2;
    car().BodyParts.Pose[1].Flags = 1u;  // broken off
    EXPECT_TRUE(Walk().empty());
    // Cleared again so that the next empty result can only come from the hidden dummy.
    car().BodyParts.Pose[1].Flags = 0u;
    body.dummies[0].value = 0x8000u;  // hidden
    EXPECT_TRUE(Walk().empty());
}

TEST_F(CarFlaresTest, SirenLightsFlashAndTurnOnlyWithTheSirenOn) {
    AddLamp(body, 0, kLampFlashing, 0.6f, 0.0f, 0.25f, 0x100000FFu);
    AddLamp(body, 0, kLampBeacon, 0.8f, 90.0f, 0.0f, 0x1000FF00u);
    car().SirenPhase = 1.0f;
    EXPECT_TRUE(Walk(0.01f).empty()) << "siren off";
    car().SirenOn = 1;
    struct Case {
        float t;
        bool flash;
    };
    // Lit during the first 0.0625 s of every 0.25 s.
    const Case cases[] = {{0.01f, true}, {0.06f, true}, {0.07f, false}, {0.26f, true}, {0.2f, false}};
    for (const Case& c : cases) {
        const std::vector<Flare> flares = Walk(c.t);
        SCOPED_TRACE(c.t);
        ASSERT_EQ(flares.size(), c.flash ? 2u : 1u);
        // The chain is walked from the lamp hung last: the beacon first.
        EXPECT_EQ(flares[0].colour, 0xFF00FF00u);
        if (c.flash) {
            EXPECT_EQ(flares[1].colour, 0xFF0000FFu);
            EXPECT_EQ(flares[1].size, 0.6f);
        }
    }
    // At t = 0 a beacon starting at 90 degrees points along its axis A.
    const std::vector<Flare> flares = Walk(0.0f);
    const Flare& beacon = flares[0];
    EXPECT_NEAR(beacon.direction[0], 1.0f, 1e-6f);
    EXPECT_NEAR(beacon.direction[2], 0.0f, 1e-5f);
    EXPECT_EQ(car().SirenOn, 1) << "a car with siren lights keeps its siren";
}

TEST_F(CarFlaresTest, TheDriversLampsShineWithoutTheSirenAndTheSteadyOneFacesTheCamera) {
    car().DriverModel = kDriverSlot;
    AddLamp(driver, 0, kLampSteady, 0.7f, 0.0f, 0.0f, 0x20FFFFFFu);
    AddLamp(driver, 0, kLampBeacon, 0.5f, 0.0f, 0.0f);
    AddLamp(driver, 0, kLampHeadlight, 0.5f, 0.5f, 0.0f);  // not from a driver
    // With high beam lit, a headlight on the body would show, so two flares prove that the
    // driver's is passed over.
    car().LightFlags = kCarHighBeamLit;
    const std::vector<Flare> flares = Walk();
    ASSERT_EQ(flares.size(), 2u);
    EXPECT_EQ(flares[0].size, 0.5f);  // the beacon (hung last, walked first)
    EXPECT_EQ(flares[1].colour, 0xFFFFFFFFu);
    // The camera lies 10 ahead of the lamp.
    EXPECT_FLOAT_EQ(flares[1].direction[2], 1.0f);
    EXPECT_FLOAT_EQ(flares[1].direction[0], 0.0f);
}

TEST_F(CarFlaresTest, ADamagedCarsSirenDiesAfterAboutThreeSecondsEvenWithNothingDrawn) {
    AddLamp(body, 0, kLampBeacon, 0.8f, 0.0f, 0.0f);
    car().SirenOn = 1;
    car().SirenState = 2;
    car().SirenPhase = 1.0f;
    car().HullDamage = 71.0f;
    int frames = 0;
    // Each frame takes 0.05 * 0.3 = 0.015 from the phase, so 1.0 is used up in about 67 frames.
    // The cap of 200 ends the loop if the siren never stops.
    while (car().SirenOn != 0 && frames < 200) {
        Walk(0.0f, false, 0.05f);
        ++frames;
    }
    // 1 / 0.3 s = 3.33 s: 67 frames of 0.05 s.
    EXPECT_GE(frames, 66);
    EXPECT_LE(frames, 68);
    EXPECT_EQ(car().SirenState, 0);
    EXPECT_EQ(car().SirenPhase, 0.0f);

    // A car without siren lights never keeps its siren.
    body.dummies.clear();
    // firstDummy must be reset with the list, or it would still hold index 0 of an empty vector.
    body.nodes[0].firstDummy = -1;
    car().HullDamage = 0.0f;
    car().SirenOn = 1;
    car().SirenPhase = 0.0f;
    EXPECT_TRUE(Walk().empty());
    EXPECT_EQ(car().SirenOn, 0);
}

}  // namespace
}  // namespace bm
