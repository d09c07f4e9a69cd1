// The cars' exhaust flames and muzzle fire on the recording backend: which
// cars show them, the flame parts sized by the levels along the exhaust
// dummy, and the fire model at the gun mount with or without the flame
// model.
#include "passes/exhaust_flame_pass.h"

#include <gtest/gtest.h>

#include <vector>

#include "passes/model_pass.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/body_parts.h"
#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm {
namespace {

using test::DrawSeen;
using test::kOrigin;
using test::ModelBuilder;
using test::PassesTest;

// The camera of PassesTest stands at (0, 100, -2000) looking along +z.
constexpr float kCarPos[3] = {0.0f, 100.0f, -1900.0f};
constexpr float kExhaust[3] = {-5.0f, 3.0f, -20.0f};
constexpr float kMuzzle[3] = {0.0f, 12.0f, 10.0f};

class ExhaustFlamePassTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        Cars().ResetAll();
        const float half[3] = {1.0f, 1.0f, 1.0f};
        {
            ModelBuilder b;  // two flame shapes: the nitro flame and the flash
            const int32_t m = b.AddMaterial(test::MakeMaterial(0, 3));
            b.AddNode(-1);
            b.AddBox(0, m, kOrigin, half);
            b.AddBox(0, m, kOrigin, half);
            models_.flame = b.Install();
        }
        {
            ModelBuilder b;
            const int32_t m = b.AddMaterial(test::MakeMaterial(1, 3));
            b.AddNode(-1);
            b.AddBox(0, m, kOrigin, half);
            models_.fire = b.Install();
        }
        {
            ModelBuilder b;  // the body: two exhausts (the second one hidden) and a gun mount
            const int32_t m = b.AddMaterial(test::MakeMaterial(1, 0));
            b.AddNode(-1);
            const float body[3] = {8.0f, 6.0f, 20.0f};
            b.AddBox(0, m, kOrigin, body);
            b.AddDummy(1, kExhaust, 2.0f, 10.0f);
            b.AddDummy(1, kExhaust, 2.0f, 10.0f, 1.0f, 0xFFFFFFFFu, kDummyHidden);
            b.AddDummy(33, kMuzzle, 4.0f);
            body_ = b.Install();
        }
        ASSERT_GE(models_.flame, 0);
        ASSERT_GE(models_.fire, 0);
        ASSERT_GE(body_, 0);
        Model* body = ModelAt(body_);
        std::copy_n(kExhaust, 3, body->dummies[0].worldPosition);
        std::copy_n(kExhaust, 3, body->dummies[1].worldPosition);
        std::copy_n(kMuzzle, 3, body->dummies[2].worldPosition);

        PlaceCar();
    }
    // The car in front of the camera with its levels.
    void PlaceCar() {
        Cars().NumCars = 1;
        Car& car = Cars()[0];
        car.Active = 1;
        car.QueuedForDraw = 1;
        car.ModelIndex = body_;
        std::copy_n(kCarPos, 3, car.Pos);
        car.ExhaustCount = 2;
        car.Exhaust[0].Dummy = 0;
        car.Exhaust[1].Dummy = 1;
        car.GunFlash.Dummy = 2;
        car.Exhaust[0].Flicker = 0.5f;
        car.Exhaust[0].Flash = 0.25f;
        car.Exhaust[1].Flicker = 1.0f;  // hidden: never shown
        car.GunFlash.Flash = 0.5f;
        car.Wrecked = 0;
    }
    void TearDown() override {
        Cars().ResetAll();
        PassesTest::TearDown();
    }
    // The flame draws (programs 32 and 47) and the other draws of one call.
    void Draw(const FlameModels& models, float distance, std::vector<DrawSeen>& flames,
              std::vector<DrawSeen>& others) {
        Forget();
        DrawCarExhaustFlames(Cars(), RaceViews[0], inputs_, models, distance);
        flames.clear();
        others.clear();
        for (DrawSeen& d : Draws())
            (d.vertexProgram == 32 ? flames : others).push_back(d);
    }
    FlameModels models_;
    int32_t body_ = -1;
};

// The first exhaust shows its nitro flame (part 0, length 10 x 0.5, width
// at most the dummy's 2) and its flash (part 1, length 2.5) along the
// dummy's third axis at the car's exhaust; the muzzle fire stands 4 units
// ahead of the gun mount.
TEST_F(ExhaustFlamePassTest, TheFlamesFollowTheLevelsAlongTheExhaust) {
    std::vector<DrawSeen> flames, others;
    Draw(models_, 16384.0f, flames, others);
    ASSERT_EQ(flames.size(), 2u);
    EXPECT_EQ(flames[0].pixelProgram, 47);
    EXPECT_EQ(flames[0].startIndex, 0) << "part 0: the nitro flame";
    EXPECT_EQ(flames[1].startIndex, 36) << "part 1: the flash";
    const std::vector<float> flicker = flames[0].VertexConstant("WorldMtx");
    const std::vector<float> flash = flames[1].VertexConstant("WorldMtx");
    ASSERT_EQ(flicker.size(), 12u);
    ASSERT_EQ(flash.size(), 12u);
    // Rows of WorldMtx: the world matrix's columns (x, y, z axis, position).
    EXPECT_FLOAT_EQ(flicker[0], 2.0f) << "width min(2, 5)";
    EXPECT_FLOAT_EQ(flicker[10], 5.0f);
    EXPECT_FLOAT_EQ(flicker[3], kCarPos[0] + kExhaust[0]);
    EXPECT_FLOAT_EQ(flicker[7], kCarPos[1] + kExhaust[1]);
    EXPECT_FLOAT_EQ(flicker[11], kCarPos[2] + kExhaust[2]);
    EXPECT_FLOAT_EQ(flash[0], 2.0f);
    EXPECT_FLOAT_EQ(flash[10], 2.5f);
    const std::vector<float> raw = flames[0].VertexConstant("WorldMtxRaw");
    ASSERT_EQ(raw.size(), 12u);
    EXPECT_FLOAT_EQ(raw[10], 1.0f) << "the raw axes without their scales";
    ASSERT_EQ(others.size(), 1u) << "the muzzle fire";
    const std::vector<float> fire = others[0].VertexConstant("WorldMtx");
    ASSERT_EQ(fire.size(), 12u);
    EXPECT_FLOAT_EQ(fire[0], 0.5f) << "scaled by the fire's level";
    EXPECT_FLOAT_EQ(fire[11], kCarPos[2] + kMuzzle[2] + 4.0f);
}

TEST_F(ExhaustFlamePassTest, OnlyShownCarsDrawAndEachModelIsOptional) {
    struct Case {
        const char* what;
        void (*change)(Car&, FlameModels&, float&);
        size_t flames;
        size_t fires;
    };
    const Case cases[] = {
        {"as set", [](Car&, FlameModels&, float&) {}, 2, 1},
        {"wrecked", [](Car& c, FlameModels&, float&) { c.Wrecked = 1; }, 0, 0},
        {"not in this view", [](Car& c, FlameModels&, float&) { c.QueuedForDraw = 0; }, 0, 0},
        {"inactive", [](Car& c, FlameModels&, float&) { c.Active = 0; }, 0, 0},
        {"no body model", [](Car& c, FlameModels&, float&) { c.ModelIndex = -1; }, 0, 0},
        {"farther than the distance", [](Car&, FlameModels&, float& d) { d = 99.0f; }, 0, 0},
        {"exactly at the distance", [](Car&, FlameModels&, float& d) { d = 100.0f; }, 2, 1},
        {"no exhausts", [](Car& c, FlameModels&, float&) { c.ExhaustCount = 0; }, 0, 1},
        {"levels 0", [](Car& c, FlameModels&, float&) { c.Exhaust[0].Flicker = c.Exhaust[0].Flash = 0.0f; },
         0, 1},
        {"flame model missing", [](Car&, FlameModels& m, float&) { m.flame = -1; }, 0, 1},
        {"fire model missing", [](Car&, FlameModels& m, float&) { m.fire = -1; }, 2, 0},
        {"no gun mount", [](Car& c, FlameModels&, float&) { c.GunFlash.Dummy = -1; }, 2, 0},
        {"an exhaust dummy outside the model", [](Car& c, FlameModels&, float&) { c.Exhaust[0].Dummy = 7; },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceCar();
        Car& car = Cars()[0];
        FlameModels models = models_;
        float distance = 16384.0f;
        c.change(car, models, distance);
        std::vector<DrawSeen> flames, others;
        Draw(models, distance, flames, others);
        EXPECT_EQ(flames.size(), c.flames);
        EXPECT_EQ(others.size(), c.fires);
    }
}

}  // namespace
}  // namespace bm
