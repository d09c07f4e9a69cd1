// The traffic cars' own work of a simulation step per car, against the
// race's own cars', for 25, 100 and 250 cars:
//  - BM_TrafficStep/n: a headless race of the data pack's "Town" whose
//    street list holds n cars of the pack's compact kind (models at three
//    levels, collision box, wheels from the model's dummies); once the race
//    runs, the cars are put one behind another on every lane of the town's
//    straight streets and ring sides and driven by the tests' lane driver
//    (full throttle, steering to the lane's centre); each step times the
//    driver's gas and steering, UpdateTraffic and StepTrafficPhysics, and
//    runs the race's physics world step untimed;
//  - BM_RaceCarStep/n: n of the race's cars (the pack car's table rows and
//    collision box) on a flat level (a race holds 16 cars at most), each
//    step the player control (full throttle, a slow slalom), the drivetrain
//    and Car::Update, without the physics step.
// The items processed are cars, so the time per item is the cost per car;
// it should stay flat from 25 to 250 cars. The cars are put back on their
// places every 300 steps (5 s; a street is 90 m long), untimed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/recording_folder.h"
#include "control/race_traffic.h"
#include "physics/level_collision.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_tunables.h"
#include "roads/road_state.h"
#include "tests/support/car_writers.h"
#include "tests/support/level_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traffic_test_driver.h"
#include "tests/support/traffic_writers.h"
#include "tools/datapack/data_pack.h"
#include "tools/race_run/race_run.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/car_inputs.h"

namespace bm {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int32_t kReleasedFrame = 120;  // the countdown is over
constexpr int32_t kLapSteps = 300;
constexpr float kCarSpacing = 150.0f;  // game units between cars on a lane

// A lane of a straight street or ring side of the road network, in its
// direction of travel: its start and end on the lane's centre line.
struct StraightLane {
    Vec3 start;
    Vec3 end;
};

std::vector<StraightLane> StraightLanes() {
    std::vector<StraightLane> lanes;
    for (const RoadSegment& s : Roads().net.segments()) {
        const Vec3 p0 = LoadVec3(s.curve.p0);
        const Vec3 p1 = LoadVec3(s.curve.p1);
        const Vec3 chord = p1 - p0;
        if (s.kind != 0 || Length(chord) < 300.0f) continue;
        const Vec3 along = Normalised(chord);
        const auto straight = [&](const float t[3]) {
            const Vec3 v = LoadVec3(t);
            return Length(v) > 0.0f && Dot(Normalised(v), along) > 0.999f;
        };
        if (!straight(s.curve.t0) || !straight(s.curve.t1)) continue;
        const Vec3 right{along.z, 0.0f, -along.x};
        for (const RoadLane& lane : s.lanes) {
            if (lane.present == 0) continue;
            const Vec3 a = p0 + right * lane.offset;
            const Vec3 b = p1 + right * lane.offset;
            lanes.push_back(lane.direction == 0 ? StraightLane{a, b} : StraightLane{b, a});
        }
    }
    return lanes;
}

// The place of each car: the lanes taken in turn, each filled from its
// start at kCarSpacing (cars beyond what the lanes hold are not placed).
struct CarPlace {
    TrafficCurve curve;
    test::LaneDriver driver;
    float t = 0.0f;
};

std::vector<CarPlace> CarPlaces(int32_t n) {
    const std::vector<StraightLane> lanes = StraightLanes();
    std::vector<CarPlace> places;
    for (int32_t row = 0; static_cast<int32_t>(places.size()) < n; ++row) {
        bool any = false;
        for (const StraightLane& lane : lanes) {
            if (static_cast<int32_t>(places.size()) == n) break;
            const float length = Length(lane.end - lane.start);
            const float t = (50.0f + kCarSpacing * static_cast<float>(row)) / length;
            if (t > 0.8f) continue;
            any = true;
            CarPlace place;
            StoreVec3(lane.start, place.curve.p0);
            StoreVec3(lane.end, place.curve.p1);
            StoreVec3(lane.end - lane.start, place.curve.m0);
            StoreVec3(lane.end - lane.start, place.curve.m1);
            place.driver.point = lane.start;
            place.driver.direction = Normalised(lane.end - lane.start);
            place.t = t;
            places.push_back(place);
        }
        if (!any) break;
    }
    return places;
}

// The pack with the Town's street list of n compact cars, in a folder of
// its own.
struct TownPack {
    test::TempDir dir;
    bool written = false;
    explicit TownPack(int32_t n) {
        written = datapack::WriteDataPack(dir.path());
        test::StreetListValues list;
        list.capacity = n;
        test::StreetListKind kind;
        kind.name = "compact";
        list.kinds = {kind};
        const test::TrafficFile slt = test::StreetListFile("Town", list);
        dir.Write(slt.path, slt.bytes);
    }
};

// Runs the benchmark's loop inside the loaded race once it runs.
class MeasureTraffic final : public race_run::RaceRunObserver {
public:
    MeasureTraffic(benchmark::State& state, int32_t n) : state_(state), n_(n) {}
    void AfterFrame(int32_t frame) override {
        if (frame != kReleasedFrame) return;
        TrafficRecord& traffic = RaceTraffic();
        places_ = CarPlaces(n_);
        if (traffic.ActiveTrafficCount != n_ || static_cast<int32_t>(places_.size()) != n_) {
            state_.SkipWithError("the Town's traffic or lanes do not hold the cars");
            return;
        }
        Place();
        int32_t steps = 0;
        for (auto _ : state_) {
            for (int32_t i = 0; i < n_; ++i)
                places_[static_cast<size_t>(i)].driver.Drive(traffic.Cars[i]);
            UpdateRaceTraffic(kStep, nullptr);
            StepRaceTrafficPhysics(kStep);
            benchmark::DoNotOptimize(traffic.Cars[0].EngineRpm);
            state_.PauseTiming();
            RacePhysics.RacePhysicsWorld->Step(kStep);
            if (++steps % kLapSteps == 0) Place();
            state_.ResumeTiming();
        }
        state_.SetItemsProcessed(state_.iterations() * n_);
        state_.SetLabel("Town: lane driver, UpdateTraffic and StepTrafficPhysics; items are cars");
    }

private:
    void Place() {
        TrafficRecord& traffic = RaceTraffic();
        for (int32_t i = 0; i < n_; ++i) {
            const CarPlace& place = places_[static_cast<size_t>(i)];
            TrafficPlacement at;
            at.t = place.t;
            at.speed = 5.0f;
            traffic.Cars[i].PlaceOnRoad(at, place.curve);
        }
    }

    benchmark::State& state_;
    int32_t n_;
    std::vector<CarPlace> places_;
};

void BM_TrafficStep(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TownPack pack(n);
    if (!pack.written) {
        state.SkipWithError("the data pack was not written");
        return;
    }
    MeasureTraffic measure(state, n);
    race_run::RaceRunOptions options;
    options.gameFolder = pack.dir.path();
    options.scenario = "Town";
    options.traffic = 100;
    options.frames = kReleasedFrame + 1;
    options.noTrace = true;
    options.observer = &measure;
    const race_run::RaceRunResult run = race_run::RunHeadlessRace(options);
    if (!run.loaded) state.SkipWithError(run.error.c_str());
}
BENCHMARK(BM_TrafficStep)->Arg(25)->Arg(100)->Arg(250);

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
    constexpr float kLaneSpacing = 50.0f;  // game units between the lanes
    return (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * kLaneSpacing;
}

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
