// The car marker models: the icon's float height and which cars carry one,
// and the contact markers of the objectives: their fade, the wheels on the
// ground, and targets that are no car of the race.
#include "passes/car_markers.h"

#include <gtest/gtest.h>

#include <vector>

#include "race/marker_targets.h"
#include "race/race_info.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm {
namespace {

using test::DrawSeen;
using test::kOrigin;
using test::ModelBuilder;
using test::PassesTest;

// The height formula is tested alone, and then the icon and contact marker passes are run over a
// small race and judged by the draws they issue. The fixture fills the global cars and race info,
// points the frame at its own target list and uses one box model for every marker. Tests change
// that shared state and call Icons or Markers, which drop the earlier draws before running a pass.
// Both globals are cleared before and after each test, so no race leaks into the next.
TEST(MarkerIconHeight, FloatsAboveTheCarsTopAtLeastTwentyUnits) {
    struct Case {
        float top, upY, clock, height;
    };
    // The car's top is multiplied by upY and raised to at least 20 before the float is added. A
    // top of 10 gives 20 + 30 = 50, and the upside-down car's -40 is raised to 20 and gives 50
    // too. The float itself swings with the clock, from 30 at t = 0 to 55 at 0.3927.
    const Case cases[] = {
        {40.0f, 1.0f, 0.0f, 70.0f},     // t = 0: 30 above the top
        {40.0f, 1.0f, 0.3927f, 95.0f},  // a quarter period later: 55 above
        {10.0f, 1.0f, 0.0f, 50.0f},     // a low car floats as one 20 units high
        {40.0f, -1.0f, 0.0f, 50.0f},    // upside down
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MarkerIconHeight(c.top, c.upY, c.clock), c.height, 1e-3f) << c.top << " " << c.clock;
}

// Four cars in a row 100 units apart ahead of the camera, all in the race
// on their first lap; the view follows car 3.
class CarMarkersTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        ModelBuilder b;
        const int32_t m = b.AddMaterial(test::MakeMaterial(1, 0));
        b.AddNode(-1);
        const float half[3] = {2.0f, 2.0f, 2.0f};
        const float centre[3] = {0.0f, 2.0f, 2.0f};  // bounds 0 ... 4 up and along
        b.AddBox(0, m, centre, half);
        model_ = b.Install();
        ASSERT_GE(model_, 0);
        // The same extents as the box built above, written into the model so that its bounds are
        // known exactly.
        const float box[6] = {-2.0f, 0.0f, 0.0f, 2.0f, 4.0f, 4.0f};
        std::copy_n(box, 6, ModelAt(model_)->bounds);
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        Cars().NumCars = 4;
        for (int32_t i = 0; i < 4; ++i) {
            Car& car = Cars()[i];
            car.Active = 1;
            car.IsParticipant = 1;
            car.Lap = 1;
            // The cars stand at x = -150, -50, 50 and 150.
            car.Pos[0] = static_cast<float>(i) * 100.0f - 150.0f;
            car.Pos[1] = 100.0f;
            car.Pos[2] = -1500.0f;
            // The body's position is a tenth of the car's: 100 units up is 10 here. The contact
            // marker test moves only this one.
            car.Body.position = Vec3{car.Pos[0] * 0.1f, 10.0f, car.Pos[2] * 0.1f};
            // The top of 24 goes into the icon height expected below, and the identity rotation
            // keeps the car upright so that it counts in full.
            const float bounds[6] = {-8.0f, 0.0f, -20.0f, 8.0f, 24.0f, 20.0f};
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            std::copy_n(identity, 9, car.Rot);
            std::copy_n(bounds, 6, car.Bounds);
            car.Flags = 0x0Fu;
            car.Body.wheels = car.Wheels;
            car.Body.wheelCount = 4;
            for (int k = 0; k < 4; ++k)
                car.Wheels[k].onGround = 1;
            // Grid positions run from 1 while car indices run from 0, so a lead position of 2
            // covers cars 0 and 1.
            RaceInfo.Cars[i].GridPos = static_cast<int16_t>(i + 1);
        }
        RaceInfo.ContactSize = 1.0f;
        frame_.viewCar = frame_.drawnCar = 3;
        for (int32_t& icon : frame_.iconModels)
            icon = model_;
        frame_.waypointMarker = frame_.contactMarker = model_;
        // The frame keeps a pointer, so targets that a test adds later are seen without setting up
        // the frame again.
        frame_.targets = &targets_;
    }
    void TearDown() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        PassesTest::TearDown();
    }
    std::vector<DrawSeen> Icons() {
        // Drops draws recorded earlier, so the result holds this pass's draws alone.
        Forget();
        DrawCarMarkerIcons(Cars(), RaceViews[0], inputs_, frame_);
        return Draws();
    }
    std::vector<DrawSeen> Markers() {
        Forget();
        DrawCarMarkers(Cars(), RaceViews[0], inputs_, frame_);
        return Draws();
    }
    int32_t model_ = -1;
    CarMarkerFrame frame_;
    MarkerTargets targets_;
};

TEST_F(CarMarkersTest, WhichCarsCarryAnIcon) {
    struct Case {
        const char* what;
        int32_t mode;
        int32_t limit;
        int32_t leadPos;
        size_t icons;
    };
    // Car 3 is the view's car and never gets an icon, which leaves three of the four at most.
    const Case cases[] = {
        {"every other car", 13, 0, 0, 3},
        {"mode 14: cars 0 and 1 only", 14, 0, 0, 2},
        {"a car limit of 1: cars 0 and 1", 13, 1, 0, 2},
        {"mode 8: up to the lead's grid position", 8, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_.raceMode = c.mode;
        RaceInfo.GoalValues[10] = c.limit;
        RaceInfo.LeadPos = c.leadPos;
        EXPECT_EQ(Icons().size(), c.icons);
    }
    // The last case left mode 8 behind, so the mode is set back. The lead position stays at 2 and
    // must not cut the icons in mode 13.
    frame_.raceMode = 13;
    RaceInfo.GoalValues[10] = 0;
    const std::vector<DrawSeen> draws = Icons();
    ASSERT_EQ(draws.size(), 3u);
    // The matrix comes as three rows of four, so element 5 is the vertical scale and element 7 the
    // height.
    const std::vector<float> world = draws[0].VertexConstant("WorldMtx");
    ASSERT_EQ(world.size(), 12u);
    EXPECT_FLOAT_EQ(world[7], 100.0f + 24.0f + 30.0f) << "30 above the car's top at t = 0";
    EXPECT_FLOAT_EQ(world[5], 5.0f) << "scale 5";
    Cars()[3].Lap = 0;
    EXPECT_TRUE(Icons().empty()) << "the view's car has not begun its first lap";
    // The lap is restored so that only mode 16 with the car switch can explain the missing icons.
    Cars()[3].Lap = 1;
    frame_.raceMode = 16;
    frame_.carSwitched = true;
    EXPECT_TRUE(Icons().empty()) << "mode 16 after a car switch";
}

TEST_F(CarMarkersTest, ContactMarkersFadeInWithinFiftyFiveMetresOnTheirWheels) {
    frame_.raceMode = 20;
    Cars().PlayerCar = 3;
    struct Case {
        const char* what;
        int32_t car;
        float distance;  // metres from the player's car body
        int32_t wheelsDown;
        float alpha;  // -1: no markers
    };
    // The fade runs over the last 5 m, as (55 - distance) / 5 held to at most 1: at 52.5 m it is
    // 2.5 / 5 = 0.5. At least three of the four wheels must be on the ground.
    const Case cases[] = {
        {"at 55 m none", 1, 55.0f, 4, -1.0f},
        {"at 52.5 m half", 1, 52.5f, 4, 0.5f},
        {"at 50 m full", 1, 50.0f, 4, 1.0f},
        {"nearer still full", 1, 10.0f, 4, 1.0f},
        {"two of four wheels down: none", 1, 10.0f, 2, -1.0f},
        {"three of four: shown", 1, 10.0f, 3, 1.0f},
        {"a target beyond the race's cars", 7, 10.0f, 4, -1.0f},
        {"a target of -1", -1, 10.0f, 4, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Car& target = Cars()[1];
        // Only car 1 is moved and grounded, even when the target is 7 or -1, so those two cases
        // must draw nothing although a car fit for a marker stands close by.
        target.Body.position = Cars()[3].Body.position + Vec3{0.0f, 0.0f, c.distance};
        for (int k = 0; k < 4; ++k)
            target.Wheels[k].onGround = k < c.wheelsDown ? 1 : 0;
        targets_.Clear();
        targets_.Add(c.car, 1.0f);
        const std::vector<DrawSeen> draws = Markers();
        if (c.alpha < 0.0f) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 2u) << "one on each side";
        const std::vector<float> colours = draws[0].PixelConstant("RsoDiffColors");
        ASSERT_FALSE(colours.empty());
        // The fourth component of the diffuse colour is the alpha.
        EXPECT_NEAR(colours[3], c.alpha, 1e-4f);
    }
    // Car 1 still stands 10 m away with all wheels down from the last case, so it would get its
    // markers if the model were there.
    targets_.Clear();
    targets_.Add(1, 1.0f);
    frame_.contactMarker = -1;
    EXPECT_TRUE(Markers().empty()) << "no contact marker model";
}

}  // namespace
}  // namespace bm
