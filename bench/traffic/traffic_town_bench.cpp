// The traffic of a generated town, one simulation step at a time, each part
// of the step timed on its own: the manager's driving (UpdateDriving), the
// traffic cars' own step (UpdateTraffic), the physics world's step,
// StepTrafficPhysics and the spawning (UpdateSpawning). A headless race of
// the data pack's "Town" whose street list holds n cars of the pack's
// compact kind loads the cars (a free ride, which takes more than 250);
// once it runs, the level under the race is
// swapped for a flat plane, and the traffic's road graph is built anew from
// a generated town of side x side junctions 600 units apart (one lane each
// way on every street, straight on through every junction) that lies beside
// the Town, where no scenery stands. The cars are put on the town's lanes
// (up to three a lane, 150 apart, spread over the town) and drive
// themselves; every 300 steps (5 s) they are put back on their places,
// untimed. Each step rebuilds the race's entity grid first (untimed), as a
// race step does, so every traffic car has its contacts and the driving's
// obstacle prediction walks the contacts near each car. The player's spawn
// radius is widened over the whole town, so the spawning keeps every car
// where it is and places none: its figure is
// the cost of a frame in which there is nothing to place.
//  - BM_TownTraffic<Part>/n: n cars (25 to 500) on a 16 x 16 town, with
//    the complexity fit over n (with 1,000 traffic cars the player's car
//    no longer loads: the race load fails);
//  - BM_TownGraphSide<Part>/side: 100 cars on towns of side 8 to 64, put on
//    the lanes of the 16 x 16 junctions at the town's first corner (a town
//    of side 4 holds fewer: most of its lanes end at its edge, and such a
//    lane keeps only the first 60 % of its range);
//  - BM_TownJam<Part>/n: n cars put one behind another, 60 apart, on one
//    street 2 km long, in front of a stop line half way along it whose
//    obstacle is active: after 1,500 untimed steps (25 s) they stand in a queue
//    before it.
// The items processed are cars.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control/race_traffic.h"
#include "control/simulation_step.h"
#include "physics/level_collision.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/byte_source.h"
#include "race/race_info.h"
#include "roads/road_net.h"
#include "tests/support/level_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/town_grid_writer.h"
#include "tests/support/traffic_writers.h"
#include "tools/datapack/data_pack.h"
#include "tools/race_run/race_run.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int32_t kReleasedFrame = 120;  // the countdown is over
constexpr int32_t kLapSteps = 300;
constexpr int32_t kIterations = 300;    // steps timed per repetition (5 s)
constexpr float kTownSpacing = 600.0f;  // between the junctions
constexpr float kJamStreet = 20000.0f;  // the jam's street
constexpr float kCarSpacing = 150.0f;   // between cars put on a lane
constexpr float kJamSpacing = 60.0f;    // between the cars of the jam
constexpr float kFreeAhead = 150.0f;    // kept free before a lane's end
// The towns begin beside the pack's Town (6,144 units square about the
// origin), on a flat plane of 48 x 48 cells of 512 units each side of the
// origin.
constexpr float kOriginX = 4000.0f;
constexpr float kOriginZ = -4500.0f;
constexpr int32_t kLevelHalf = 48;
constexpr int32_t kWindow = 16;  // the junctions of a side whose lanes get cars

enum class Part { Driving, Traffic, Physics, TrafficPhysics, Spawning };

enum class Layout { Town, Jam };

// The pack, written once for the process, with the Town's street list of
// n compact cars.
struct TownPack {
    test::TempDir dir;
    bool written = datapack::WriteDataPack(dir.path());
    void SetCars(int32_t n) {
        test::StreetListValues list;
        list.capacity = n;
        test::StreetListKind kind;
        kind.name = "compact";
        list.kinds = {kind};
        const test::TrafficFile slt = test::StreetListFile("Town", list);
        dir.Write(slt.path, slt.bytes);
    }
};

struct CarPlace {
    uint32_t lane = 0;
    float t = 0.0f;
};

// Runs the benchmark's loop inside the loaded race once it runs.
class MeasureTown final : public race_run::RaceRunObserver {
public:
    MeasureTown(benchmark::State& state, Part part, Layout layout, int32_t cars, int32_t side)
        : state_(state), part_(part), layout_(layout), n_(cars), side_(side) {}

    void AfterFrame(int32_t frame) override {
        if (frame != kReleasedFrame) return;
        if (!SetUp()) return;
        int32_t steps = 0;
        for (int32_t i = 0; i < (layout_ == Layout::Jam ? 1500 : 60); ++i)
            Step(false);
        for (auto _ : state_) {
            state_.PauseTiming();
            Step(true);
            if (layout_ == Layout::Town && ++steps % kLapSteps == 0) Place();
            state_.ResumeTiming();
        }
        state_.SetItemsProcessed(state_.iterations() * n_);
        int32_t halted = 0, moving = 0;
        for (const TrafficDriver* d : Manager().Registry().drivers) {
            halted += d->halted ? 1 : 0;
            moving +=
                d->active && d->handle.vehicle != nullptr && d->handle.vehicle->GetSpeed() > 1.0f ? 1 : 0;
        }
        state_.counters["active"] = static_cast<double>(Manager().activeCount());
        state_.counters["halted"] = static_cast<double>(halted);
        state_.counters["moving"] = static_cast<double>(moving);
        state_.counters["lanes"] = static_cast<double>(Manager().Registry().lanes.count());
    }

private:
    static TrafficManager& Manager() { return *RaceTrafficManager(); }

    bool SetUp() {
        TrafficRecord& traffic = RaceTraffic();
        if (traffic.ActiveTrafficCount != n_ || RaceTrafficManager() == nullptr) {
            state_.SkipWithError("the Town's traffic does not hold the cars");
            return false;
        }
        // The flat plane in place of the Town's level.
        level_ = std::make_unique<test::LevelBuilder>(kLevelHalf, kLevelHalf);
        const float half = 512.0f * static_cast<float>(kLevelHalf);
        level_->AddQuad({-half, 0, -half}, {half, 0, half});
        if (!RaceLevel.Assign(level_->Build())) {
            state_.SkipWithError("the flat level was refused");
            return false;
        }
        PlaceBoundaryPlanes(kLevelHalf, kLevelHalf);
        // The town's road graph in place of the Town's.
        test::TownGridShape shape;
        shape.spacing = layout_ == Layout::Jam ? kJamStreet : kTownSpacing;
        shape.origin = {kOriginX, 0.0f, kOriginZ};
        grid_ = test::WriteTownGrid(layout_ == Layout::Jam ? 2 : side_, shape);
        MemorySource source(grid_.bytes);
        if (!net_.Load(source)) {
            state_.SkipWithError("the generated road network did not load");
            return false;
        }
        TrafficManager& manager = Manager();
        manager.Shutdown();
        manager.Reset(net_, 1);
        manager.PrepareGraph();
        if (layout_ == Layout::Jam) {
            // The stop line on the street's lane along +x, half way (the
            // lane ends at the town's edge, so it keeps the first 60 % of
            // its range).
            const int32_t line = manager.NewStopLine();
            manager.AddStopLineCrossing(line, 0, 0, 0.5f);
            manager.SetStopLineActive(line, true);
        }
        manager.RegisterVehicles();
        manager.Start();
        manager.SetSpawnRadius(0.0f, 40000.0f);
        if (!FindPlaces()) {
            state_.SkipWithError("the town's lanes do not hold the cars");
            return false;
        }
        Place();
        return true;
    }

    // The non-junction lanes whose both ends lie in the window of the town's
    // first kWindow x kWindow junctions.
    std::vector<TrafficLane*> WindowLanes() const {
        const float far = static_cast<float>(kWindow - 1) * kTownSpacing + 1.0f;
        const auto inside = [&](const float p[3]) {
            return p[0] >= kOriginX - 1.0f && p[0] <= kOriginX + far && p[2] >= kOriginZ - 1.0f &&
                   p[2] <= kOriginZ + far;
        };
        std::vector<TrafficLane*> lanes;
        for (TrafficLane* lane : Manager().Registry().lanes)
            if (lane->isJunction == 0 && lane->road != nullptr && lane->road->curve != nullptr &&
                inside(lane->road->curve->segment.p0) && inside(lane->road->curve->segment.p1))
                lanes.push_back(lane);
        return lanes;
    }

    bool FindPlaces() {
        places_.clear();
        if (layout_ == Layout::Jam) return FindJamPlaces();
        std::vector<TrafficLane*> lanes = WindowLanes();
        if (lanes.empty()) return false;
        // Spread over the town: the lanes taken in a stride order.
        const size_t count = lanes.size();
        size_t stride = 389;
        while (count % stride == 0)
            ++stride;
        for (int32_t row = 0; static_cast<int32_t>(places_.size()) < n_; ++row) {
            bool any = false;
            for (size_t k = 0; k < count && static_cast<int32_t>(places_.size()) < n_; ++k) {
                const TrafficLane& lane = *lanes[(k * stride) % count];
                const float arc = lane.ArcLength();
                const float length = std::abs(lane.tEnd - lane.tStart) * arc;
                const float at = 50.0f + kCarSpacing * static_cast<float>(row);
                if (at > length - kFreeAhead) continue;
                any = true;
                places_.push_back({lane.slot, lane.tStart + lane.Direction() * at / arc});
            }
            if (!any) return false;
        }
        return true;
    }

    // One behind another from 100 before the stop line back.
    bool FindJamPlaces() {
        const TrafficLane* before = nullptr;
        for (TrafficLane* lane : Manager().Registry().lanes)
            if (lane->isJunction == 0 && lane->reversed == 0 && lane->endNode != nullptr &&
                lane->endNode->obstacleActive != 0)
                before = lane;
        if (before == nullptr) return false;
        const float arc = before->ArcLength();
        for (int32_t i = 0; i < n_; ++i) {
            const float t = before->tEnd - (100.0f + kJamSpacing * static_cast<float>(i)) / arc;
            if (t < before->tStart) return false;
            places_.push_back({before->slot, t});
        }
        return true;
    }

    void Place() {
        TrafficManager& manager = Manager();
        TrafficRegistry& registry = manager.Registry();
        for (int32_t i = 0; i < n_; ++i) {
            TrafficDriver* driver = registry.drivers.Find(static_cast<uint32_t>(manager.driverOfVehicle(i)));
            TrafficLane* lane = registry.lanes.Find(places_[static_cast<size_t>(i)].lane);
            if (driver != nullptr && lane != nullptr)
                manager.PlaceVehicle(i, *driver, *lane, places_[static_cast<size_t>(i)].t);
        }
    }

    // One simulation step of the traffic; with `timed` the benchmark's part
    // runs with the clock on (the caller has paused it).
    void Step(bool timed) {
        const auto run = [&](Part part, auto work) {
            const bool clock = timed && part == part_;
            if (clock) state_.ResumeTiming();
            work();
            if (clock) state_.PauseTiming();
        };
        // The step's entity grid first, untimed, as a race step begins: the
        // traffic cars get their contacts, and the driving's obstacle
        // prediction walks them.
        if (session != nullptr) RebuildEntityGrid(*session, Cars());
        run(Part::Driving, [] { UpdateRaceTrafficDriving(kStep); });
        run(Part::Traffic, [] { UpdateRaceTrafficVehicles(kStep, nullptr); });
        run(Part::Physics, [] { RacePhysics.RacePhysicsWorld->Step(kStep); });
        run(Part::TrafficPhysics, [] { StepRaceTrafficPhysics(kStep); });
        run(Part::Spawning, [] { UpdateRaceTrafficSpawning(kStep); });
    }

    benchmark::State& state_;
    Part part_;
    Layout layout_;
    int32_t n_;
    int32_t side_;
    std::unique_ptr<test::LevelBuilder> level_;
    test::TownGrid grid_;
    RoadNet net_;
    std::vector<CarPlace> places_;
};

void RunTown(benchmark::State& state, Part part, Layout layout, int32_t cars, int32_t side) {
    static TownPack pack;
    pack.SetCars(cars);
    if (!pack.written) {
        state.SkipWithError("the data pack was not written");
        return;
    }
    MeasureTown measure(state, part, layout, cars, side);
    race_run::RaceRunOptions options;
    options.gameFolder = pack.dir.path();
    options.scenario = "Town";
    options.traffic = 100;
    // A free ride: a race (mode 1) holds at most 250 traffic cars.
    options.mode = kModeFreeRide;
    options.frames = kReleasedFrame + 1;
    options.noTrace = true;
    options.observer = &measure;
    const race_run::RaceRunResult run = race_run::RunHeadlessRace(options);
    if (!run.loaded) state.SkipWithError(run.error.c_str());
}

template <Part P>
void BM_TownTraffic(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    RunTown(state, P, Layout::Town, n, 16);
    state.SetComplexityN(n);
}

template <Part P>
void BM_TownGraphSide(benchmark::State& state) {
    RunTown(state, P, Layout::Town, 100, static_cast<int32_t>(state.range(0)));
}

template <Part P>
void BM_TownJam(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    RunTown(state, P, Layout::Jam, n, 2);
    state.SetComplexityN(n);
}

// Each part its own family, so that each gets its own complexity fit.
#define BM_TOWN_PART(P)                     \
    BENCHMARK_TEMPLATE(BM_TownTraffic, P)   \
        ->Arg(25)                           \
        ->Arg(50)                           \
        ->Arg(100)                          \
        ->Arg(250)                          \
        ->Arg(500)                          \
        ->Unit(benchmark::kMicrosecond)     \
        ->Iterations(kIterations)           \
        ->Complexity();                     \
    BENCHMARK_TEMPLATE(BM_TownGraphSide, P) \
        ->RangeMultiplier(2)                \
        ->Range(8, 64)                      \
        ->Unit(benchmark::kMicrosecond)     \
        ->Iterations(kIterations);          \
    BENCHMARK_TEMPLATE(BM_TownJam, P)       \
        ->Arg(10)                           \
        ->Arg(25)                           \
        ->Arg(50)                           \
        ->Arg(100)                          \
        ->Unit(benchmark::kMicrosecond)     \
        ->Iterations(kIterations)           \
        ->Complexity()

BM_TOWN_PART(Part::Driving);
BM_TOWN_PART(Part::Traffic);
BM_TOWN_PART(Part::Physics);
BM_TOWN_PART(Part::TrafficPhysics);
BM_TOWN_PART(Part::Spawning);

}  // namespace
}  // namespace bm
