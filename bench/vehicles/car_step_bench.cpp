// The cars' own work of one simulation step against the physics step of
// the same bodies:
//  - BM_CarStep: for 16 cars on a flat level, each step the player control
//    (full throttle, a slow slalom), the drivetrain and the state update
//    after the physics step, without the physics step itself;
//  - BM_PhysicsStep: PhysicsWorld::Step of the same 16 car bodies with their
//    wheels on the same level (the work the car code feeds and reads).
// Each car is the pack's car from its table rows with its collision box (no
// models: the step never touches them), at the race setup's default assist.
// The cars start 15 m apart side by side and are put back on the start line
// every 600 steps (10 s), untimed, before they reach the end of the level.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_tunables.h"
#include "tests/support/car_writers.h"
#include "tests/support/level_builder.h"
#include "vehicles/car.h"
#include "vehicles/car_inputs.h"

namespace {

constexpr int32_t kCars = 16;
constexpr float kStep = 1.0f / 60.0f;

struct Race {
    bm::test::LevelBuilder builder{16, 16};  // the level's storage
    bm::TextDatabase database;
    std::unique_ptr<bm::Car> cars[kCars];
    bm::PhysicsWorld* world = nullptr;
    bm::CarControlInput input;
    bm::CarControlContext control{kStep};
    bm::CarDriveContext drive{kStep, true, false, false};
    bm::CarUpdateContext update{kStep};
    int32_t step = 0;

    Race() {
        builder.AddQuad({-8192, 0, -8192}, {8192, 0, 8192});
        bm::CreatePhysicsWorld();
        bm::ResetPhysicsWorld();
        if (!bm::RaceLevel.Assign(builder.Build())) std::abort();
        bm::PlaceBoundaryPlanes(16, 16);
        world = bm::RacePhysics.RacePhysicsWorld;
        const std::string folder =
            (std::filesystem::temp_directory_path() / ("bm_car_step_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder + "/Autos/Kestrel");
        for (const bm::test::CarFile& file : bm::test::CarFolderFiles("Kestrel")) {
            if (file.path.find("_colli.cpo") == std::string::npos) continue;
            FILE* f = std::fopen((folder + "/" + file.path).c_str(), "wb");
            std::fwrite(file.bytes.data(), 1, file.bytes.size(), f);
            std::fclose(f);
        }
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        bm::test::DsWriter ds;
        bm::test::AddCarTableRows(ds, bm::test::CarTableValues{});
        if (!database.Read(ds.Build())) std::abort();
        bm::RaceInfoBlock race;
        race.Arcade = 50;
        for (int32_t i = 0; i < kCars; ++i) {
            cars[i] = std::make_unique<bm::Car>();
            bm::CarSetup setup;
            setup.CarId = 1;
            bm::CarLoadContext context;
            context.Database = &database;
            context.Race = &race;
            context.World = world;
            if (!cars[i]->Load(i, setup, context)) std::abort();  // no car to step
        }
        PlaceCars();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
        input.Throttle = 1.0f;
        for (int i = 0; i < 120; ++i) {
            CarWork();
            Physics();
        }
    }
    ~Race() {
        for (auto& car : cars)
            world->RemoveBody(&car->Body);
        bm::DestroyPhysicsWorld();
        bm::RaceLevel.Clear();
    }
    void PlaceCars() {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int32_t i = 0; i < kCars; ++i)
            cars[i]->PlaceAt(0, (static_cast<float>(i) - 7.5f) * 150.0f, 2.0f, -7000.0f, identity,
                             {0.0f, nullptr, false});
    }
    // Puts the cars back every 600 steps.
    void Lap() {
        if (step % 600 == 0) PlaceCars();
    }
    void CarWork() {
        input.Steering = (step++ / 60) % 2 == 0 ? 0.3f : -0.3f;
        for (auto& car : cars) {
            car->UpdatePlayerControl(false, &input, control);
            car->UpdateDrivetrain(drive);
        }
        for (auto& car : cars)
            car->Update(update);
    }
    void Physics() {
        const bm::RaceTunables& t = bm::Tunables();
        world->gravity = {0.0f, -t.Gravity * t.GravMul, 0.0f};
        world->Step(kStep);
    }
};

void BM_CarStep(benchmark::State& state) {
    Race race;
    for (auto _ : state) {
        race.CarWork();
        benchmark::DoNotOptimize(race.cars[0]->EngineRpm);
        state.PauseTiming();
        race.Physics();
        race.Lap();
        state.ResumeTiming();
    }
    state.SetLabel("control, drivetrain and Car::Update of 16 cars");
}
BENCHMARK(BM_CarStep);

void BM_PhysicsStep(benchmark::State& state) {
    Race race;
    for (auto _ : state) {
        race.Physics();
        state.PauseTiming();
        race.CarWork();
        race.Lap();
        state.ResumeTiming();
    }
    state.SetLabel("PhysicsWorld::Step of the same 16 bodies");
}
BENCHMARK(BM_PhysicsStep);

}  // namespace
