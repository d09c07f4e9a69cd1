// A car on a flat level of the race physics: a car without table rows at
// full throttle stays finite.

#include <gtest/gtest.h>

#include <cmath>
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
constexpr float kUpright[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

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
        car->PlaceAt(0, 0.0f, 2.0f, 0.0f, kUpright, {0.0f, nullptr, false});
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
