// The pack's car on a flat level of the race physics at the race setup's
// default assist: it rests on its wheels, its 0-100 km/h time and its
// stopping distance from 100 km/h (kept as golden values: a change of the
// handling, the drivetrain or the wheel physics shows here), a slalom; a car
// without table rows at full throttle; and the cars' own per-step work
// (control, drivetrain, state update) allocating nothing, counted by this
// executable's replacement of the global operator new (allocation_count.h).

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
#include "tests/support/allocation_count.h"
#include "tests/support/car_writers.h"
#include "tests/support/level_builder.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"
#include "vehicles/car_inputs.h"
#include "vehicles/wheel_ground.h"

namespace bm::test {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kUpright[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The race physics with a flat floor of 1.6 x 1.6 km and one car whose
// folder holds only its collision file (no render device needed).
class CarOnTheRoad : public ::testing::Test {
protected:
    void SetUp() override {
        AddFloor();
        CreatePhysicsWorld();
        ResetPhysicsWorld();
        ASSERT_TRUE(RaceLevel.Assign(builder.Build()));
        PlaceBoundaryPlanes(16, 16);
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

    virtual void AddFloor() { builder.AddQuad({-8192, 0, -8192}, {8192, 0, 8192}); }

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
        // Dropped from 20 cm at the south end of the floor, facing north;
        // settles on its wheels (no pedal: the brake at a standstill would
        // engage the reverse gear).
        car->PlaceAt(0, 0.0f, 2.0f, -6000.0f, kUpright, {0.0f, nullptr, false});
        for (int i = 0; i < 120; ++i)
            Step(0.0f, 0.0f, 0.0f);
    }

    // One simulation step; returns how many allocations the car's own work
    // made.
    int64_t Step(float steer, float throttle, float brake) {
        input.Steering = steer;
        input.Throttle = throttle;
        input.Brake = brake;
        const int64_t before = Allocations();
        CountAllocations(true);
        car->UpdatePlayerControl(false, &input, controlContext);
        car->UpdateDrivetrain(driveContext);
        CountAllocations(false);
        const RaceTunables& t = Tunables();
        world->gravity = {0.0f, -t.Gravity * t.GravMul, 0.0f};
        world->Step(kStep);
        CountAllocations(true);
        car->Update(updateContext);
        CountAllocations(false);
        return Allocations() - before;
    }

    LevelBuilder builder{16, 16};  // the level's storage
    TempDir dir;
    std::unique_ptr<ScopedCurrentDir> here;
    PhysicsWorld* world = nullptr;
    TextDatabase database;
    RaceInfoBlock race = [] {
        RaceInfoBlock block;
        block.Arcade = 50;  // the race setup's default
        return block;
    }();
    std::unique_ptr<Car> car;
    CarControlInput input;
    CarControlContext controlContext{kStep};
    CarDriveContext driveContext{kStep, true, false, false};
    CarUpdateContext updateContext{kStep};
};

TEST_F(CarOnTheRoad, RestsOnItsWheels) {
    LoadCar(true);
    EXPECT_EQ(car->WheelsOnGround, 4);
    EXPECT_EQ(car->Flags & 0xFu, 0xFu);
    EXPECT_LT(car->Speed, 0.01f);
    // The springs carry the car: their loads add up to its weight, and its
    // box stays clear of the floor.
    const RaceTunables& t = Tunables();
    const float weight = car->Body.mass * t.Gravity * t.GravMul;
    float loads = 0.0f;
    for (int w = 0; w < 4; ++w) {
        EXPECT_GT(car->Wheels[w].load, 0.2f * weight) << "wheel " << w;
        EXPECT_FALSE(car->Wheels[w].bottomed) << "wheel " << w;
        loads += car->Wheels[w].load;
    }
    EXPECT_NEAR(loads, weight, 0.01f * weight);
    EXPECT_GT(car->Pos[1] + car->Bounds[1], 1.0f) << "the box's underside 10 cm above the floor";
}

TEST_F(CarOnTheRoad, AcceleratesAndBrakes) {
    LoadCar(true);
    int steps = 0;
    while (car->Speed < 100.0f / 3.6f && steps < 60 * 30) {
        Step(0.0f, 1.0f, 0.0f);
        ++steps;
    }
    const float seconds = static_cast<float>(steps) * kStep;
    EXPECT_EQ(car->Gear, 2) << "the gearbox shifted up once";
    const float startZ = car->Pos[2];
    steps = 0;
    while (car->Speed > 0.1f && steps < 60 * 30) {
        Step(0.0f, 0.0f, 1.0f);
        ++steps;
    }
    const float metres = (car->Pos[2] - startZ) * 0.1f;
    std::printf("0-100 km/h in %.3f s; 100-0 km/h in %.2f m, %.3f s\n", static_cast<double>(seconds),
                static_cast<double>(metres), static_cast<double>(static_cast<float>(steps) * kStep));
    EXPECT_NEAR(seconds, 6.967f, 0.05f);
    // The gearbox holds its gear while the brake holds the driven wheels
    // back (it used to shift down and add first gear's engine braking).
    EXPECT_NEAR(metres, 35.65f, 0.3f);
    EXPECT_LT(std::fabs(car->Pos[0]), 1.0f) << "it keeps straight";
}

TEST_F(CarOnTheRoad, ASlalomStaysUpright) {
    LoadCar(true);
    for (int i = 0; i < 60 * 4; ++i)
        Step(0.0f, 1.0f, 0.0f);
    float lowestUp = 1.0f;
    float yawLeft = 0.0f;
    float yawRight = 0.0f;
    int wheelsDown = 0;
    for (int i = 0; i < 60 * 12; ++i) {
        const float steer = std::sin(static_cast<float>(i) * kStep * 3.1415927f * 0.5f);
        Step(steer, 0.6f, 0.0f);
        lowestUp = std::fmin(lowestUp, car->Rot[4]);
        yawLeft = std::fmax(yawLeft, car->AngVel[1]);
        yawRight = std::fmin(yawRight, car->AngVel[1]);
        wheelsDown += car->WheelsOnGround == 4 ? 1 : 0;
    }
    EXPECT_GT(lowestUp, 0.95f) << "the body rolls little and never tips";
    EXPECT_EQ(wheelsDown, 60 * 12) << "no wheel lifts";
    EXPECT_GT(yawLeft, 0.5f) << "it turns both ways";
    EXPECT_LT(yawRight, -0.5f);
    EXPECT_GT(car->Speed, 8.0f);
}

TEST_F(CarOnTheRoad, ItsStepsAllocateNothing) {
    LoadCar(true);
    int64_t allocations = 0;
    for (int i = 0; i < 600; ++i) {
        const float steer = std::sin(static_cast<float>(i) * 0.05f);
        allocations += Step(steer, i < 400 ? 1.0f : 0.0f, i < 400 ? 0.0f : 1.0f);
    }
    EXPECT_EQ(allocations, 0);
    // The counter sees allocations at all.
    const int64_t before = Allocations();
    CountAllocations(true);
    auto probe = std::make_unique<int>(1);
    CountAllocations(false);
    EXPECT_EQ(Allocations(), before + 1);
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

// The floor asphalt south of z = 0 and grass north of it, the ground of each
// triangle range told by its material as a level's ground tells it.
class CarOnTwoGrounds : public CarOnTheRoad {
protected:
    void AddFloor() override {
        grassMaterial = builder.AddMaterial(builder.AddTexture(LevelBuilder::kSolidSurface));
        builder.AddQuad({-8192, 0, -8192}, {8192, 0, 0});
        builder.AddQuad({-8192, 0, 0}, {8192, 0, 8192}, grassMaterial);
    }

    class RangeGround final : public WheelGround {
    public:
        explicit RangeGround(const CarOnTwoGrounds& test) : test_(test) {}
        bool Triangle(int32_t groundId, GroundTriangle& out) const override {
            const auto range = static_cast<size_t>(groundId >> 16);
            if (groundId < 0 || range >= test_.builder.ranges.size()) return false;
            out = GroundTriangle{};
            out.BaseSurface = test_.builder.ranges[range].material == test_.grassMaterial ? 1 : 0;
            return true;
        }
        WheelSurface Surface(int32_t id) const override {
            WheelSurface s;  // asphalt: full grip, no drag
            if (id == 1) s = {1, 80, 75, 8, 40, 1, 0, 0x30A030};
            return s;
        }

    private:
        const CarOnTwoGrounds& test_;
    };

    // The speed lost over one second of coasting (m/s).
    float CoastingLoss() {
        const float before = car->Speed;
        for (int i = 0; i < 60; ++i)
            Step(0.0f, 0.0f, 0.0f);
        return before - car->Speed;
    }
    void SpeedUpTo(float metresPerSecond) {
        for (int i = 0; i < 60 * 20 && car->Speed < metresPerSecond; ++i)
            Step(0.0f, 1.0f, 0.0f);
    }

    int16_t grassMaterial = 0;
    RangeGround ground{*this};
};

TEST_F(CarOnTwoGrounds, RollingFromAsphaltOntoGrassSlowsAndGripsLess) {
    updateContext.Ground = &ground;
    LoadCar(true);
    // 200 m before the grass.
    car->PlaceAt(0, 0.0f, 2.0f, -2000.0f, kCarLevel, {0.0f, nullptr, false});
    for (int i = 0; i < 120; ++i)
        Step(0.0f, 0.0f, 0.0f);
    SpeedUpTo(50.0f / 3.6f);
    for (int w = 0; w < 4; ++w) {
        EXPECT_TRUE(car->GroundContact[w].Valid);
        EXPECT_EQ(car->GroundContact[w].SurfaceClass, 0);
        EXPECT_EQ(car->Wheels[w].rollingResistance, 0.0f);
    }
    const float onAsphalt = CoastingLoss();
    ASSERT_LT(car->Pos[2], -200.0f) << "still on the asphalt";
    // On to the grass, 20 m beyond its edge.
    for (int i = 0; i < 60 * 30 && car->Pos[2] < 200.0f; ++i)
        Step(0.0f, 1.0f, 0.0f);
    SpeedUpTo(50.0f / 3.6f);
    for (int w = 0; w < 4; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(car->GroundContact[w].SurfaceClass, 1);
        EXPECT_EQ(car->GroundContact[w].SurfaceId, 1);
        EXPECT_FLOAT_EQ(car->GroundContact[w].SurfaceFactor, 0.4f);
        EXPECT_FLOAT_EQ(car->Wheels[w].rollingResistance, 0.08f);
    }
    // Coasting: the grip of the grass, squared outside waypoint races.
    const float onGrass = CoastingLoss();
    EXPECT_NEAR(car->Wheels[0].grip, car->WheelGrip[0] * 0.8f * 0.8f, 1e-4f);
    EXPECT_NEAR(car->Wheels[2].grip, car->WheelGrip[2] * 0.75f * 0.75f, 1e-4f);
    std::printf("coasting from 50 km/h for 1 s: %.3f m/s lost on asphalt, %.3f m/s on grass\n",
                static_cast<double>(onAsphalt), static_cast<double>(onGrass));
    // 8 % drag of the wheel loads at the race's gravity: about 1.5 m/s more.
    EXPECT_GT(onGrass, onAsphalt + 1.0f);
}

}  // namespace
}  // namespace bm::test
