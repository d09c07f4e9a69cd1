// The pack's car on a flat level of the race physics: acceleration,
// braking, a slalom, and a car without table rows at full throttle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_tunables.h"
#include "tests/support/car_writers.h"
#include "tests/support/level_builder.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"
#include "vehicles/car_inputs.h"

namespace bm::test {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The race physics with a flat floor of 8 x 8 km and one car whose folder
// holds only its collision file (no render device needed).
class CarOnTheRoad : public ::testing::Test {
protected:
    void SetUp() override {
        builder.AddQuad({-4096, 0, -4096}, {4096, 0, 4096});
        CreatePhysicsWorld();
        ResetPhysicsWorld();
        ASSERT_TRUE(RaceLevel.Assign(builder.Build()));
        PlaceBoundaryPlanes(4, 4);
        world = RacePhysics.RacePhysicsWorld;
        for (const CarFile& file : CarFolderFiles("Kestrel"))
            if (file.path.find("_colli.cpo") != std::string::npos) dir.Write(file.path, file.bytes);
        here = std::make_unique<ScopedCurrentDir>(dir.path());
    }
    void TearDown() override {
        if (car != nullptr) {
            world->RemoveBody(&car->Body);
            car->FreeAssets();
        }
        DestroyPhysicsWorld();
        RaceLevel.Clear();
        here.reset();
    }

    void LoadCar(bool withTables) {
        DsWriter ds;
        if (withTables) AddCarTableRows(ds, CarTableValues{});
        ds.Set(kModelTable, 2, 1, DsCell::Text("Kestrel"));
        ds.Set(kCarTable, 2, 1, DsCell::Int(1));
        ASSERT_TRUE(database.Read(ds.Build()));
        car = std::make_unique<Car>();
        CarSetup setup;
        setup.CarId = 1;
        CarLoadContext context;
        context.Database = &database;
        context.Race = &race;
        context.World = world;
        ASSERT_TRUE(car->Load(0, setup, context));
        car->PlaceAt(0, 0.0f, 2.0f, 0.0f, kIdentity, {0.0f, nullptr, false});
        // Settle on the wheels.
        for (int i = 0; i < 120; ++i)
            Step(0.0f, 0.0f, 1.0f);
    }

    void Step(float steer, float throttle, float brake) {
        input.Steering = steer;
        input.Throttle = throttle;
        input.Brake = brake;
        car->UpdatePlayerControl(false, &input, controlContext);
        car->UpdateDrivetrain(driveContext);
        const RaceTunables& t = Tunables();
        world->gravity = {0.0f, -t.Gravity * t.GravMul, 0.0f};
        world->Step(kStep);
        car->Update(updateContext);
    }

    LevelBuilder builder{4, 4};  // the level's storage
    TempDir dir;
    std::unique_ptr<ScopedCurrentDir> here;
    PhysicsWorld* world = nullptr;
    TextDatabase database;
    RaceInfoBlock race;
    std::unique_ptr<Car> car;
    CarControlInput input;
    CarControlContext controlContext{kStep};
    CarDriveContext driveContext{kStep, true, false, false};
    CarUpdateContext updateContext{kStep};
};

TEST_F(CarOnTheRoad, AcceleratesAndBrakes) {
    LoadCar(true);
    EXPECT_EQ(car->WheelsOnGround, 4) << "it stands on its wheels";
    EXPECT_LT(car->Speed, 0.1f);
    // 0 to 100 km/h.
    int steps = 0;
    while (car->Speed < 100.0f / 3.6f && steps < 60 * 30) {
        Step(0.0f, 1.0f, 0.0f);
        if (steps % 60 == 0 && getenv("BM_DEBUG_CAR"))
            std::printf(
                "t %d v %.2f g %d rpm %.0f cl %.2f dt %.1f wd %.1f wb %.1f sp %.2f ts %d og %d ld %.0f br "
                "%.2f th %.2f\n",
                steps, double(car->Speed), car->Gear, double(car->EngineRpm), double(car->Clutch),
                double(car->DriveTorque), double(car->Wheels[2].driveTorque),
                double(car->Wheels[2].brakeTorque), double(car->Wheels[2].spinRate), car->TyreState[2],
                car->Wheels[2].onGround, double(car->Wheels[2].load), double(car->Brake),
                double(car->ThrottleEff));
        ++steps;
    }
    const float seconds = static_cast<float>(steps) * kStep;
    std::printf("0-100 km/h: %.3f s, gear %d, %.0f rpm\n", static_cast<double>(seconds), car->Gear,
                static_cast<double>(car->EngineRpm));
    // 100 to 0.
    const float startZ = car->Pos[2];
    steps = 0;
    while (car->Speed > 0.5f && steps < 60 * 30) {
        Step(0.0f, 0.0f, 1.0f);
        ++steps;
    }
    const float metres = (car->Pos[2] - startZ) * 0.1f;
    std::printf("100-0 km/h: %.2f m in %.3f s\n", static_cast<double>(metres),
                static_cast<double>(static_cast<float>(steps) * kStep));
    EXPECT_GT(seconds, 4.0f);
    EXPECT_LT(seconds, 14.0f);
    EXPECT_GT(metres, 25.0f);
    EXPECT_LT(metres, 70.0f);
}

TEST_F(CarOnTheRoad, ASlalomStaysUpright) {
    LoadCar(true);
    for (int i = 0; i < 60 * 4; ++i)
        Step(0.0f, 1.0f, 0.0f);
    float lowestUp = 1.0f;
    for (int i = 0; i < 60 * 12; ++i) {
        const float steer = std::sin(static_cast<float>(i) * kStep * 3.1415927f * 0.5f);
        Step(steer, 0.6f, 0.0f);
        lowestUp = std::fmin(lowestUp, car->Rot[4]);
    }
    std::printf("slalom: lowest up %.3f, speed %.1f m/s\n", static_cast<double>(lowestUp),
                static_cast<double>(car->Speed));
    EXPECT_GT(lowestUp, 0.8f) << "the car never tips over";
    EXPECT_GT(car->Speed, 5.0f);
}

TEST_F(CarOnTheRoad, ACarWithoutRowsStaysFinite) {
    LoadCar(false);
    for (int i = 0; i < 1000; ++i)
        Step(0.3f, 1.0f, 0.0f);
    const float values[] = {car->Pos[0],        car->Pos[1],    car->Pos[2],       car->Vel[0],
                            car->Vel[2],        car->AngVel[1], car->EngineRpm,    car->DriveTorque,
                            car->SteerActual,   car->Speed,     car->WheelSpin[2], car->WheelLoad[0],
                            car->SteerFeedback, car->Odometer};
    for (float v : values)
        EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace bm::test
