// The traffic cars' own work of a simulation step per car, against the
// race's own cars', for 25, 100 and 250 cars:
//  - BM_TrafficStep/n: n traffic cars of the pack's compact kind (models at
//    three levels, collision box, wheels from the model's dummies) driving
//    side by side on a flat level under the tests' lane driver (full
//    throttle, steering to the lane's centre), each step the driver's
//    gas and steering, UpdateTraffic and StepTrafficPhysics, without the
//    physics step itself;
//  - BM_RaceCarStep/n: n of the race's cars (the pack car's table rows and
//    collision box) on the same level, each step the player control (full
//    throttle, a slow slalom), the drivetrain and Car::Update, without the
//    physics step.
// The items processed are cars, so the time per item is the cost per car;
// it should stay flat from 25 to 250 cars. The cars are put back on the
// start line every 600 steps (10 s), untimed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/recording_folder.h"
#include "physics/level_collision.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "tests/support/car_writers.h"
#include "tests/support/level_builder.h"
#include "tests/support/traffic_test_driver.h"
#include "tests/support/traffic_writers.h"
#include "traffic/traffic_loading.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_step.h"
#include "vehicles/car.h"
#include "vehicles/car_inputs.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kLaneSpacing = 50.0f;  // game units between the lanes

// A flat level of 1.6 km square with the race's physics world over it.
struct FlatLevel {
    test::LevelBuilder builder{16, 16};
    FlatLevel() {
        builder.AddQuad({-8192, 0, -8192}, {8192, 0, 8192});
        CreatePhysicsWorld();
        ResetPhysicsWorld();
        if (!RaceLevel.Assign(builder.Build())) std::abort();
        PlaceBoundaryPlanes(16, 16);
        const RaceTunables& t = Tunables();
        RacePhysics.RacePhysicsWorld->gravity = {0.0f, -t.Gravity, 0.0f};
        RacePhysics.RacePhysicsWorld->wheeledGravityFactor = t.GravMul;
    }
    ~FlatLevel() {
        DestroyPhysicsWorld();
        RaceLevel.Clear();
    }
    FlatLevel(const FlatLevel&) = delete;
    FlatLevel& operator=(const FlatLevel&) = delete;
    static void Physics() { RacePhysics.RacePhysicsWorld->Step(kStep); }
};

// The lane of car i: side by side along +z.
float LaneX(int32_t i, int32_t n) {
    return (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * kLaneSpacing;
}

struct TrafficStreet {
    bench::RecordingFolder folder;
    std::unique_ptr<FlatLevel> level;
    TrafficRecord record;
    RaceInfoBlock race;
    RaceState state;
    std::vector<test::LaneDriver> drivers;
    int32_t steps = 0;

    explicit TrafficStreet(int32_t n) {
        test::TrafficKindLook look;
        look.values = test::TrafficValuesOf(look.shape, look.values);
        look.axles = {look.shape.axleFront, look.shape.axleRear};
        for (const test::TrafficFile& file : test::TrafficKindFiles("compact", look))
            folder.dir.Write(file.path, file.bytes);
        test::StreetListValues list;
        list.capacity = n;
        test::StreetListKind kind;
        kind.name = "compact";
        list.kinds = {kind};
        const test::TrafficFile slt = test::StreetListFile("Bench", list);
        folder.dir.Write(slt.path, slt.bytes);
        folder.Use();
        level = std::make_unique<FlatLevel>();
        std::snprintf(race.ScenarioName, sizeof race.ScenarioName, "Bench");
        race.TrafficDensity = 100;
        race.RaceMode = 3;
        LoadTraffic(record, race);
        if (record.LoadedTrafficCount != n) std::abort();
        for (int32_t i = 0; i < n; ++i) {
            test::LaneDriver driver;
            driver.point = Vec3{LaneX(i, n), 0.0f, 0.0f};
            drivers.push_back(driver);
        }
        Place();
        for (int i = 0; i < 120; ++i) {
            Work();
            FlatLevel::Physics();
        }
    }
    ~TrafficStreet() {
        FreeTraffic(record);
        FreeAllTrailers(Cars());
        level.reset();
    }
    TrafficStreet(const TrafficStreet&) = delete;
    TrafficStreet& operator=(const TrafficStreet&) = delete;

    void Place() {
        const int32_t n = record.LoadedTrafficCount;
        for (int32_t i = 0; i < n; ++i) {
            TrafficCurve curve;
            curve.p0[0] = curve.p1[0] = LaneX(i, n);
            curve.p0[2] = -7000.0f;
            curve.p1[2] = 7000.0f;
            curve.m0[2] = curve.m1[2] = 14000.0f;
            TrafficPlacement place;
            place.speed = 5.0f;
            record.Cars[i].PlaceOnRoad(place, curve);
        }
    }
    void Work() {
        TrafficStepContext step;
        step.FrameTime = kStep;
        step.TrafficDensity = 100;
        step.State = &state;
        for (int32_t i = 0; i < record.LoadedTrafficCount; ++i)
            drivers[static_cast<size_t>(i)].Drive(record.Cars[i]);
        UpdateTraffic(record, step);
        StepTrafficPhysics(record, step);
    }
    void Lap() {
        if (++steps % 600 == 0) Place();
    }
};

void BM_TrafficStep(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TrafficStreet street(n);
    for (auto _ : state) {
        street.Work();
        benchmark::DoNotOptimize(street.record.Cars[0].EngineRpm);
        state.PauseTiming();
        FlatLevel::Physics();
        street.Lap();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel("lane driver, UpdateTraffic and StepTrafficPhysics; items are cars");
}
BENCHMARK(BM_TrafficStep)->Arg(25)->Arg(100)->Arg(250);

struct RaceCars {
    bench::RecordingFolder folder;
    std::unique_ptr<FlatLevel> level;
    TextDatabase database;
    std::vector<std::unique_ptr<Car>> cars;
    CarControlInput input;
    CarControlContext control{kStep};
    CarDriveContext drive{kStep, true, false, false};
    CarUpdateContext update{kStep};
    int32_t steps = 0;

    explicit RaceCars(int32_t n) {
        for (const test::CarFile& file : test::CarFolderFiles("Kestrel"))
            if (file.path.find("_colli.cpo") != std::string::npos) folder.dir.Write(file.path, file.bytes);
        folder.Use();
        level = std::make_unique<FlatLevel>();
        test::DsWriter ds;
        test::AddCarTableRows(ds, test::CarTableValues{});
        if (!database.Read(ds.Build())) std::abort();
        RaceInfoBlock race;
        race.Arcade = 50;
        for (int32_t i = 0; i < n; ++i) {
            cars.push_back(std::make_unique<Car>());
            CarSetup setup;
            setup.CarId = 1;
            CarLoadContext context;
            context.Database = &database;
            context.Race = &race;
            context.World = RacePhysics.RacePhysicsWorld;
            cars.back()->Load(i % kMaxCars, setup, context);
        }
        Place();
        input.Throttle = 1.0f;
        for (int i = 0; i < 120; ++i) {
            Work();
            FlatLevel::Physics();
        }
    }
    ~RaceCars() {
        for (auto& car : cars)
            RacePhysics.RacePhysicsWorld->RemoveBody(&car->Body);
        level.reset();
    }
    RaceCars(const RaceCars&) = delete;
    RaceCars& operator=(const RaceCars&) = delete;

    void Place() {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const auto n = static_cast<int32_t>(cars.size());
        for (int32_t i = 0; i < n; ++i)
            cars[static_cast<size_t>(i)]->PlaceAt(0, LaneX(i, n), 2.0f, -7000.0f, identity,
                                                  {0.0f, nullptr, false});
    }
    void Work() {
        input.Steering = (steps / 60) % 2 == 0 ? 0.3f : -0.3f;
        for (auto& car : cars) {
            car->UpdatePlayerControl(false, &input, control);
            car->UpdateDrivetrain(drive);
        }
        for (auto& car : cars)
            car->Update(update);
    }
    void Lap() {
        if (++steps % 600 == 0) Place();
    }
};

void BM_RaceCarStep(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    RaceCars race(n);
    for (auto _ : state) {
        race.Work();
        benchmark::DoNotOptimize(race.cars[0]->EngineRpm);
        state.PauseTiming();
        FlatLevel::Physics();
        race.Lap();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel("control, drivetrain and Car::Update; items are cars");
}
BENCHMARK(BM_RaceCarStep)->Arg(25)->Arg(100)->Arg(250);

}  // namespace
}  // namespace bm
