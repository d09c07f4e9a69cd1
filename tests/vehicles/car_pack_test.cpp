// The data pack's car: every model of its folder loads, and its table rows
// in the pack's text database make a car that loads and is set up.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "render/frame_constants.h"
#include "tests/world/model_fixture.h"
#include "tools/datapack/car_pack.h"
#include "vehicles/car.h"
#include "vehicles/car_render.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"

namespace bm::test {
namespace {

class PackCarTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        std::vector<datapack::PackFile> files;
        datapack::AddCar(files);
        for (const datapack::PackFile& file : files) {
            dir.Write(file.path, file.bytes);
            paths.push_back(file.path);
        }
    }
    std::vector<std::string> paths;
};

TEST_F(PackCarTest, EveryModelLoads) {
    int models = 0;
    for (const std::string& path : paths) {
        if (path.size() < 4 ||
            (path.substr(path.size() - 4) != ".mox" && path.substr(path.size() - 4) != ".MOX"))
            continue;
        const std::string folder = path.substr(0, path.find('/', 6)) + "/Textures";
        const int32_t slot =
            LoadModel(GamePath(path).c_str(), GamePath(folder).c_str(), false, nullptr, nullptr);
        EXPECT_GE(slot, 0) << path;
        ASSERT_NE(ModelAt(slot), nullptr);
        EXPECT_GT(ModelAt(slot)->partCount, 0) << path;
        ++models;
    }
    EXPECT_EQ(models, 2 * 11 + 4)
        << "body, four rims, drivers 0 and 1, the head of driver 1, cockpit and the "
           "arms of driver models 0 and 1 of both cars; the trailer's three levels "
           "and wheel";
}

TEST_F(PackCarTest, BothCarsLoadFromTheTables) {
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    RaceInfoBlock race;
    struct Case {
        int32_t carId;
        const char* model;
        int32_t wheels;
    };
    for (const Case& c : {Case{1, "Kestrel", 4}, Case{2, "Kestrel6", 6}}) {
        SCOPED_TRACE(c.model);
        auto car = std::make_unique<Car>();
        CarSetup setup;
        setup.CarId = c.carId;
        CarLoadContext context;
        context.Database = &database;
        context.Race = &race;
        ASSERT_TRUE(car->Load(0, setup, context));
        EXPECT_STREQ(car->CarData.ModelName, c.model);
        EXPECT_EQ(car->WheelCount, c.wheels);
        EXPECT_GE(car->ModelIndex, 0);
        for (int32_t w = 0; w < 4; ++w) {
            EXPECT_GE(car->RimModel[w], 0);
            EXPECT_TRUE(car->SuspensionRig[w].Set());
        }
        EXPECT_NE(car->ShadowTexture, nullptr);
        EXPECT_NE(car->CollisionShape, nullptr);
        EXPECT_EQ(car->GearCount, 5);
        EXPECT_EQ(car->ReplacedDivisors, 0u) << "every value the car divides by is in the tables";
        EXPECT_GT(car->TopSpeed, 50.0f);
        EXPECT_GT(car->MaxRpm, 6000.0f);
        // The six-wheel car tows the pack's trailer on its hitch.
        const Trailer* trailer = TrailerAt(car->TrailerIndex);
        EXPECT_EQ(trailer != nullptr, c.carId == 2);
        if (trailer != nullptr) {
            EXPECT_STREQ(trailer->Type->Name, "Box");
            EXPECT_EQ(trailer->Body.wheelCount, 2);
            EXPECT_EQ(trailer->Type->HasLooseCargo, 1);
        }
        car->FreeAssets();
        EXPECT_EQ(car->TrailerIndex, -1);
    }
}

class LoadedModels final : public ModelSlotTable {
public:
    bool HasModel(int32_t index) const override { return ModelAt(index) != nullptr; }
};

// The pack car's body and rims are drawn the way the car faces: the draw
// list's orientation rows are where the model's axes point, so the body's
// forward row is the car's heading. Its rims follow its suspension rigs:
// each sits at its own wheel (left rims on the left), and a rolled car turns
// all four about its axle alike, whether the suspension is at rest or
// compressed on one side, and whichever way the car faces.
TEST_F(PackCarTest, TheBodyAndRimsFaceTheCarsWayAndTheRimsRollAboutTheAxle) {
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    RaceInfoBlock race;
    auto car = std::make_unique<Car>();
    CarSetup setup;
    setup.CarId = 1;
    CarLoadContext context;
    context.Database = &database;
    context.Race = &race;
    ASSERT_TRUE(car->Load(0, setup, context));
    ASSERT_TRUE(car->SuspensionRig[0].Set());
    ASSERT_GE(car->DriverModel, 0);

    // A camera at the origin looking along +z; the car 100 units ahead.
    LoadedModels models;
    ResetModelDrawList();
    DrawList.Models = &models;
    RenderView view;
    const float r = std::sqrt(0.5f);
    const float planes[15] = {0, 0, 1, r, 0, r, -r, 0, r, 0, -r, r, 0, r, r};
    std::copy(planes, planes + 15, view.frustum);
    CarRenderContext render;
    render.View = &view;
    car->Pos[0] = car->Pos[1] = 0.0f;
    car->Pos[2] = 100.0f;

    // Rot row by row; its columns are the car's right, up and forward axes.
    struct Heading {
        const char* name;
        float rot[9];
    };
    const Heading headings[] = {{"along +z", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                                {"along +x", {0, 0, 1, 0, 1, 0, -1, 0, 0}},
                                {"along -x, tilted", {0, 0.6f, -0.8f, 0, 0.8f, 0.6f, 1, 0, 0}}};
    struct Case {
        float angle;      // the wheels' rolling angle
        float travel[4];  // suspension travel per wheel
    };
    const Case cases[] = {Case{0.0f, {0, 0, 0, 0}}, Case{0.7f, {0, 0, 0, 0}},
                          Case{-2.0f, {1.0f, -1.0f, 0.5f, 0}}};
    for (const Heading& h : headings) {
        std::copy(h.rot, h.rot + 9, car->Rot);
        auto column = [&](int c) {
            return std::array<float, 3>{car->Rot[c], car->Rot[3 + c], car->Rot[6 + c]};
        };
        const auto right = column(0), up = column(1), forward = column(2);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << h.name << ", angle " << c.angle);
            for (int32_t w = 0; w < 4; ++w) {
                car->WheelAngle[w] = c.angle;
                car->SuspensionTravel[w] = c.travel[w];
            }
            car->AnimateSuspension();
            ResetModelDrawList();
            const CarDrawEntries e = car->PrepareRender(render);
            ASSERT_GE(e.Body, 0);
            ASSERT_EQ(e.RimCount, 4);
            for (const int32_t entry : {e.Body, e.Driver}) {
                const float* b = DrawList.Entries[entry].orientation;
                for (int32_t i = 0; i < 3; ++i) {
                    EXPECT_NEAR(b[i], right[static_cast<size_t>(i)], 1e-5f) << "right row, entry " << entry;
                    EXPECT_NEAR(b[3 + i], up[static_cast<size_t>(i)], 1e-5f) << "up row, entry " << entry;
                    EXPECT_NEAR(b[6 + i], forward[static_cast<size_t>(i)], 1e-5f)
                        << "forward row, entry " << entry;
                }
            }
            const float* first = DrawList.Entries[e.FirstRim].orientation;
            for (int32_t k = 0; k < 4; ++k) {
                const DrawListEntry& rim = DrawList.Entries[e.FirstRim + k];
                int32_t w = 0;
                while (w < 3 && car->RimModel[w] != rim.model)
                    ++w;
                const float side = w % 2 == 0 ? -1.0f : 1.0f;
                const float* mount = w < 2 ? car->MountFront : car->MountRear;
                // Where the rim sits, in car space.
                float p[3];
                for (int32_t i = 0; i < 3; ++i)
                    p[i] = rim.position[i] - car->Pos[i];
                const auto dot = [&](const std::array<float, 3>& axis) {
                    return p[0] * axis[0] + p[1] * axis[1] + p[2] * axis[2];
                };
                EXPECT_NEAR(dot(right), side * mount[0], 0.5f) << "wheel " << w;
                EXPECT_NEAR(dot(forward), mount[2], 0.5f) << "wheel " << w;
                // The rim's axle row stays across the car, and its up row is
                // the car's up turned towards its front by the angle.
                const float* o = rim.orientation;
                const float cs = std::cos(c.angle), sn = std::sin(c.angle);
                for (int32_t i = 0; i < 3; ++i) {
                    const auto u = static_cast<size_t>(i);
                    EXPECT_NEAR(std::fabs(o[i]), std::fabs(right[u]), 1e-4f)
                        << "wheel " << w << " axle " << i;
                    EXPECT_NEAR(o[3 + i], cs * up[u] + sn * forward[u], 1e-4f)
                        << "wheel " << w << " up " << i;
                }
                for (int32_t i = 0; i < 9; ++i)
                    EXPECT_NEAR(o[i], first[i], 1e-4f) << "wheel " << w << " element " << i;
            }
        }
    }
    ResetModelDrawList();
    DrawList.Models = nullptr;
    car->FreeAssets();
}

}  // namespace
}  // namespace bm::test
