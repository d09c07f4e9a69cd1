// The data pack's car: every model of its folder loads, and its table rows
// in the pack's text database make a car that loads and is set up.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "tests/world/model_fixture.h"
#include "tools/datapack/car_pack.h"
#include "vehicles/car.h"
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
    EXPECT_EQ(models, 2 * 8) << "body, four rims, driver, cockpit and arms of both cars";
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
        car->FreeAssets();
    }
}

}  // namespace
}  // namespace bm::test
