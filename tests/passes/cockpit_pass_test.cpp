// The cockpit: no cockpit model draws nothing and begins no pass; the
// "w154" (in any case) shows its front wheels, other cars never; the arms
// turn with the steering.
#include "passes/cockpit_pass.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gfx/recording/recording_backend.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::kOrigin;
using test::ModelBuilder;
using test::PassesTest;

// A car at the origin, unturned, with a cockpit (model 10), arms (11) and
// front rims (12, 13).
void CockpitCar(Car& car, const char* name) {
    // The slots are bare numbers here: a test that only compares indices in the draw list needs no
    // models behind them, while one that really draws must replace them with an installed model.
    car.CockpitModel = 10;
    car.ArmsModel = 11;
    car.RimModel[0] = 12;
    car.RimModel[1] = 13;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy_n(identity, 9, car.Rot);
    car.Data = &car.CarData;
    // strncpy fills the rest of its range with zeros, so a short name leaves no tail of a longer
    // one used before it.
    std::strncpy(car.CarData.ModelName, name, sizeof car.CarData.ModelName - 1);
    // Half of this width, 1, cancels the extra 1 that the wheels are moved outwards, so they are
    // expected at the mount's own 8.
    car.CarData.RfBreitV = 2.0f;
    car.MountFront[0] = 8.0f;
    car.MountFront[1] = 3.0f;
    car.MountFront[2] = 25.0f;
    car.SuspensionTravel[0] = 0.5f;
    car.ArmsPos[1] = 6.0f;
}

TEST(CockpitDraws, TheWheelsOfTheW154AndTheArmsTurningWithTheSteering) {
    struct Case {
        const char* name;
        bool cockpit;
        bool arms;
        float steer;
        int32_t count;
        float armsAnimation;
    };
    const Case cases[] = {
        {"w154", true, true, -1.0f, 4, 2.0f},     {"W154", true, true, 1.0f, 4, -2.0f},
        {"w154b", true, true, 0.0f, 2, 0.0f},     {"Kestrel6", true, true, 1.0f, 2, -2.0f},
        {"Kestrel6", true, false, 1.0f, 1, 0.0f}, {"w154", false, true, 1.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Car 0 is used again for each case, so an index set to -1 must not carry over to the
        // next.
        Cars().ResetAll();
        Car& car = Cars()[0];
        CockpitCar(car, c.name);
        if (!c.cockpit) car.CockpitModel = -1;
        if (!c.arms) car.ArmsModel = -1;
        car.SteerActual = c.steer;
        const CockpitDraws d = BuildCockpitDraws(car);
        ASSERT_EQ(d.count, c.count);
        if (c.count == 0) continue;
        // The wheels come first in the list, then the cockpit, then the arms. A count of 4
        // therefore puts the cockpit at index 2 and the arms at 3; without wheels they are at 0
        // and 1.
        const int32_t wheels = c.count == 4 ? 2 : 0;
        for (int32_t k = 0; k < wheels; ++k)
            EXPECT_EQ(d.draws[k].model, 12 + k);
        EXPECT_EQ(d.draws[wheels].model, 10);
        if (c.arms) {
            EXPECT_EQ(d.draws[wheels + 1].model, 11);
            // The arms' animation is -2 times the steering: -1 gives 2, and 1 gives -2.
            EXPECT_FLOAT_EQ(d.draws[wheels + 1].animation, c.armsAnimation);
            EXPECT_FLOAT_EQ(d.draws[wheels + 1].position[1], 6.0f);
        }
        if (wheels > 0) {
            // Left wheel: -(8 - 2 / 2 + 1) across, the travel on the axle height.
            EXPECT_FLOAT_EQ(d.draws[0].position[0], -8.0f);
            EXPECT_FLOAT_EQ(d.draws[0].position[1], 3.5f);
            EXPECT_FLOAT_EQ(d.draws[0].position[2], 25.0f);
            // Only the sideways place of the right wheel is checked, as the helper sets a
            // suspension travel for the left wheel alone.
            EXPECT_FLOAT_EQ(d.draws[1].position[0], 8.0f);
        }
    }
    Cars().ResetAll();
}

class CockpitPassTest : public PassesTest {
protected:
    void TearDown() override {
        Cars().ResetAll();
        PassesTest::TearDown();
    }
};

TEST_F(CockpitPassTest, NoCockpitModelBeginsNoPass) {
    Cars().ResetAll();
    Car& car = Cars()[0];
    CockpitCar(car, "w154");
    // The arms and rims keep their indices, so the lack of a cockpit must by itself stop the
    // drawing.
    car.CockpitModel = -1;
    Forget();
    EXPECT_FALSE(DrawCarCockpit(car, RaceViews[0], inputs_));
    EXPECT_TRUE(backend_->calls().empty());

    ModelBuilder b;
    const int32_t m = b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    const float half[3] = {5.0f, 5.0f, 5.0f};
    b.AddBox(0, m, kOrigin, half);
    const int32_t model = b.Install();
    ASSERT_GE(model, 0);
    // One box of a single material stands in all four slots, so each slot adds one draw: two rims,
    // the cockpit and the arms make 4.
    car.CockpitModel = car.ArmsModel = car.RimModel[0] = car.RimModel[1] = model;
    car.Pos[1] = 100.0f;
    car.Pos[2] = -1900.0f;
    Forget();
    EXPECT_TRUE(DrawCarCockpit(car, RaceViews[0], inputs_));
    EXPECT_EQ(Draws().size(), 4u);
}

}  // namespace
}  // namespace bm
