// The direction arrow: the nearest car coming up from behind within 500
// units, its colour, size and fade by distance and direction, the race mode
// 8 rule, the arrow's own projection and its draw.
#include "passes/direction_arrow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// A car's place relative to the followed car at the origin. The grid position matters only to the
// mode 8 cases, and the default of 2 means that the car does not lead.
struct ArrowCar {
    float x;
    float z;
    int16_t grid = 2;
};

// The followed car 0 at the origin, the camera looking along +z, and the
// given cars.
DirectionArrow Choose(const std::vector<ArrowCar>& others, int32_t mode = 1) {
    // Cars and race info are global, so they are cleared before and after the choice; the arrow is
    // held by value and outlives the second clearing.
    Cars().ResetAll();
    ClearRaceInfo(RaceInfo);
    RenderView view;
    Cars().NumCars = static_cast<int32_t>(others.size()) + 1;
    Cars()[0].Active = 1;
    RaceInfo.Cars[0].GridPos = 2;
    for (size_t k = 0; k < others.size(); ++k) {
        // Slot 0 belongs to the followed car, so the list's entry k becomes car k + 1: the second
        // entry is expected as car 2.
        Car& car = Cars()[static_cast<int32_t>(k) + 1];
        car.Active = 1;
        car.Pos[0] = others[k].x;
        car.Pos[2] = others[k].z;
        RaceInfo.Cars[k + 1].GridPos = others[k].grid;
    }
    const DirectionArrow arrow = ChooseDirectionArrow(Cars(), view, 0, mode);
    Cars().ResetAll();
    ClearRaceInfo(RaceInfo);
    return arrow;
}

TEST(DirectionArrowChoice, NearestCarBehindWithItsColourSizeAndFade) {
    // The sideways part of a unit direction whose z is -0.35. Scaled by 150 it gives a car about
    // 140.5 to the side and 52.5 back, still exactly 150 away, so colour and size match the car
    // straight behind and only the alpha differs.
    const float side = std::sqrt(1.0f - 0.35f * 0.35f);
    struct Case {
        const char* what;
        std::vector<ArrowCar> cars;
        int32_t mode;
        int32_t car;  // -1 none
        float red, green, size, alpha;
    };
    // The expected size falls by 0.01 for each 100 units: 0.05 at 100, 0.045 at 150 and 0.02 at
    // 400. In the first case the nearer car stands second in the list, so taking the first car in
    // range would fail.
    const Case cases[] = {
        {"150 and 450 behind: the nearer, orange", {{0, -450}, {0, -150}}, 1, 2, 1.0f, 0.25f, 0.045f, 1.0f},
        {"exactly 500 never", {{0, -500}}, 1, -1, 0, 0, 0, 0},
        {"100: red and full size", {{0, -100}}, 1, 1, 1.0f, 0.0f, 0.05f, 1.0f},
        {"400: green-yellow, faded", {{0, -400}}, 1, 1, 0.5f, 1.0f, 0.02f, 0.5f},
        {"straight beside: none", {{150, 0}}, 1, -1, 0, 0, 0, 0},
        {"ahead: none", {{0, 150}}, 1, -1, 0, 0, 0, 0},
        {"at z -0.35: half the alpha", {{150 * side, -150 * 0.35f}}, 1, 1, 1.0f, 0.25f, 0.045f, 0.5f},
        {"mode 8: both grid positions above 1", {{0, -150, 2}}, 8, -1, 0, 0, 0, 0},
        {"mode 8: the other car leads", {{0, -150, 1}}, 8, 1, 1.0f, 0.25f, 0.045f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DirectionArrow a = Choose(c.cars, c.mode);
        EXPECT_EQ(a.shown, c.car >= 0);
        EXPECT_EQ(a.car, c.car);
        // Without a candidate only the flag and the index -1 are checked; the colour, size and
        // alpha in the table are fillers.
        if (c.car < 0) continue;
        EXPECT_NEAR(a.red, c.red, 1e-5f);
        EXPECT_NEAR(a.green, c.green, 1e-5f);
        EXPECT_NEAR(a.size, c.size, 1e-6f);
        EXPECT_NEAR(a.alpha, c.alpha, 1e-5f);
    }
}

TEST(DirectionArrowChoice, DronesOnTheirCarrierAndSomeRolesAreNoCandidates) {
    for (int variant = 0; variant < 3; ++variant) {
        Cars().ResetAll();
        RenderView view;
        Cars().NumCars = 2;
        Cars()[0].Active = Cars()[1].Active = 1;
        // At 150 straight behind the car would be chosen, so only the drone state or the role can
        // rule it out.
        Cars()[1].Pos[2] = -150.0f;
        if (variant == 0) Cars()[1].IsDrone = 1;
        if (variant == 1) Cars()[1].AiRole = 4;
        if (variant == 2) Cars()[1].AiRole = 7;
        EXPECT_FALSE(ChooseDirectionArrow(Cars(), view, 0, 1).shown) << variant;
        // IsDrone stays set in variant 0, so there DroneFree alone makes the car a candidate
        // again; in the other two variants it is the role going back to 0.
        Cars()[1].DroneFree = 1;
        Cars()[1].AiRole = 0;
        EXPECT_TRUE(ChooseDirectionArrow(Cars(), view, 0, 1).shown) << variant;
    }
    Cars().ResetAll();
}

// Holds a box as the arrow model and a car 150 behind the followed one, so a draw is due unless a
// test takes away the model or moves the car.
class DirectionArrowDrawTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        ModelBuilder b;
        const int32_t m = b.AddMaterial(test::MakeMaterial(0, 0));
        b.AddNode(-1);
        const float half[3] = {1.0f, 0.1f, 1.0f};
        b.AddBox(0, m, kOrigin, half);
        model_ = b.Install();
        Cars().ResetAll();
        Cars().NumCars = 2;
        Cars()[0].Active = Cars()[1].Active = 1;
        Cars()[1].Pos[2] = -150.0f;
        // The identity orientation: all nine entries are cleared, then the diagonal at 0, 4 and 8
        // is set. The camera looks along +z, which makes the car at z -150 lie straight behind.
        std::fill_n(view_.orientation, 9, 0.0f);
        view_.orientation[0] = view_.orientation[4] = view_.orientation[8] = 1.0f;
        view_.horizontalExtent = 4.0f;
        view_.verticalExtent = 3.0f;
    }
    void TearDown() override {
        // The cars are global and would otherwise reach the next test with this placement.
        Cars().ResetAll();
        PassesTest::TearDown();
    }
    int32_t model_ = -1;
    RenderView view_;
};

// The arrow draws the model's first part with its programs, its colour and
// the overlay opacity; the tip of an arrow pointing straight back lies below
// the middle of the picture, in front of the near plane.
TEST_F(DirectionArrowDrawTest, TheArrowDrawsWithItsColourAndOwnProjection) {
    Forget();
    DrawDirectionArrow(Cars(), view_, 0, 1, model_, 0.5f);
    std::vector<DrawSeen> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexProgram, 31);
    EXPECT_EQ(draws[0].pixelProgram, 46);
    // The box has six faces of two triangles each.
    EXPECT_EQ(draws[0].triangles, 12);
    const std::vector<float> colour = draws[0].VertexConstant("DirArrowColor");
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    // The same colour as the choice gives for a car 150 behind: full red with a quarter of green.
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    EXPECT_FLOAT_EQ(colour[3], 0.5f) << "alpha 1 x the overlay opacity";
    const std::vector<float> m = draws[0].VertexConstant("WorldViewProjMtx");
    ASSERT_EQ(m.size(), 16u);
    // The model's origin: clip = rows of the transposed matrix dotted with (0, 0, 0, 1).
    const float clip[4] = {m[3], m[7], m[11], m[15]};
    EXPECT_NEAR(clip[0], 0.0f, 1e-6f) << "straight back: no sideways push";
    // The w of the origin is 1.35, the divisor for the height below: -1.8 / 3 is -0.6, and over
    // 1.35 about -0.444, where a negative y lies under the middle of the picture.
    EXPECT_NEAR(clip[3], 2.1f - 0.75f, 1e-5f);
    EXPECT_NEAR(clip[1] / clip[3], -1.8f / 3.0f / 1.35f, 1e-5f) << "1.8 over the view's height";
    EXPECT_GT(clip[2], 0.0f) << "beyond the near plane";
    // With z between 0 and w the point passes both the near and the far plane.
    EXPECT_LT(clip[2], clip[3]);

    Forget();
    // The car is still behind and the opacity is full, so the model index -1 is the only reason to
    // draw nothing.
    DrawDirectionArrow(Cars(), view_, 0, 1, -1, 1.0f);
    EXPECT_TRUE(Draws().empty()) << "no arrow model";
    // Now the model is valid and the car is moved ahead, which leaves no candidate.
    Cars()[1].Pos[2] = 150.0f;
    Forget();
    DrawDirectionArrow(Cars(), view_, 0, 1, model_, 1.0f);
    EXPECT_TRUE(Draws().empty()) << "nobody behind";
}

}  // namespace
}  // namespace bm
