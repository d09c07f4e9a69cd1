// Forty traffic cars drive the pack's "Town" for three minutes on their own
// while the track pilot drives the player's car round the blocks: the
// spawning keeps the cars around the player, their drivers follow their
// lanes through the junctions. No two traffic cars' bodies overlap, none
// leaves its lanes, every junction of the town is passed, no car is placed
// while more than the limit are active, no traffic car touches the train,
// which closes its level crossings while the traffic waits, and the run
// follows its golden trace (one frame in five seconds). A car whose driver
// gave it up after a crash stands where it is: the lane rules are for the
// others.
//
// Two short runs in one process drive the same traffic: a run starts as a
// fresh program. A last, shorter run has the player's car ram a traffic car
// again and again: the car is dented and set smoking, blows up and burns,
// and the hard hits bend a wheel until it comes off.
//
// To rewrite the golden trace after an intended change of the race:
//
//   BM_UPDATE_GOLDEN=1 ctest --test-dir build/test -R town_traffic_run
//
// and quote the comparison's summary of the old trace in the change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "control/race_traffic.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traffic_watch.h"
#include "tools/race_run/race_run.h"
#include "tools/race_run/race_trace.h"
#include "traffic/driving/planned_path.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm::race_run {
namespace {

// The ground-plane footprint of a body: its box (game units, its own frame)
// about its position, along its rotation's rows.
struct Footprint {
    Vec3 centre, axis[2];
    float half[2];
};

Footprint FootprintOf(const Vec3& position, const Mat3& r, const MovingBounds& box) {
    Footprint f;
    const Vec3 mid = (box.min + box.max) * 0.5f;
    f.centre = position + MulTransposed(r, mid);
    f.axis[0] = Row(r, 0);
    f.axis[1] = Row(r, 2);
    f.half[0] = (box.max.x - box.min.x) * 0.5f;
    f.half[1] = (box.max.z - box.min.z) * 0.5f;
    for (Vec3& axis : f.axis) {
        axis.y = 0.0f;
        axis = Normalised(axis);
    }
    return f;
}

// A traffic car's: its type's box about its body.
Footprint FootprintOf(const TrafficCar& car) {
    return FootprintOf(car.Moving.Position(), car.Moving.Rotation(), car.Moving.Bounds());
}

// A train car's: its model's box about its body.
Footprint FootprintOf(const Train& car) {
    const float* b = car.carModel->parts.bounds;
    return FootprintOf(car.body.position * 10.0f, car.body.rotation,
                       {{b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
}

// Whether two footprints overlap: separating axes of two rectangles.
bool Overlap(const Footprint& fa, const Footprint& fb) {
    const Vec3 d = fb.centre - fa.centre;
    for (const Footprint* f : {&fa, &fb})
        for (const Vec3& axis : f->axis) {
            const auto reach = [&](const Footprint& g) {
                return g.half[0] * std::fabs(Dot(g.axis[0], axis)) +
                       g.half[1] * std::fabs(Dot(g.axis[1], axis));
            };
            if (std::fabs(Dot(d, axis)) > reach(fa) + reach(fb)) return false;
        }
    return true;
}

bool Overlap(const TrafficCar& a, const TrafficCar& b) {
    return Overlap(FootprintOf(a), FootprintOf(b));
}

class TownWatch final : public RaceRunObserver {
public:
    void AfterStep(int32_t frame) override {
        TrafficManager* manager = RaceTrafficManager();
        TrafficRecord& traffic = RaceTraffic();
        if (manager == nullptr || !manager->HasRegistry()) return;
        TrafficRegistry& r = manager->Registry();
        if (junctions.empty())
            for (const TrafficLane* lane : r.lanes)
                if (lane->isJunction != 0 && lane->startNode != nullptr)
                    junctions.insert(lane->startNode->slot);
        // The limit: no car placed while more than it were active.
        int32_t active = 0;
        for (const TrafficDriver* d : r.drivers)
            active += d->active ? 1 : 0;
        const int32_t limit =
            manager->laneWeight() == 8
                ? traffic.ActiveTrafficCount
                : static_cast<int32_t>(static_cast<float>(traffic.TrafficSpawnPercent) * 0.01f *
                                       static_cast<float>(traffic.ActiveTrafficCount));
        if (active > previousActive && previousActive > limit) ++placedBeyondLimit;
        crossings = std::max(crossings, traffic.Crossings.crossings.size());
        for (const LevelCrossing& crossing : traffic.Crossings.crossings)
            closedFrames += crossing.closed ? 1 : 0;
        previousActive = active;
        mostActive = std::max(mostActive, active);
        for (int32_t i = 0; i < traffic.ActiveTrafficCount; ++i) {
            const TrafficDriver* d = test::TrafficCarDriver(*manager, i);
            const TrafficCar* car = traffic.CarAt(i);
            if (d == nullptr || car == nullptr || !d->active || car->Active == 0) continue;
            if (d->halted) {
                ++givenUp;
                continue;
            }
            if (d->current != nullptr && d->current->isJunction != 0 && d->current->startNode != nullptr)
                passed.insert(d->current->startNode->slot);
            // On its lanes: within 4 m of the lane's centre, upright.
            if (d->path != nullptr) {
                const float off = LateralOffsetOf(*d->path, car->Moving.Position());
                if (std::isfinite(off) && off < 1e30f && std::fabs(off) > 40.0f) {
                    if (offLane == 0)
                        firstOffLane = "frame " + std::to_string(frame) + " car " + std::to_string(i);
                    ++offLane;
                }
            }
            if (Row(car->Moving.Rotation(), 1).y < 0.8f) ++tipped;
            // Never into a train; a car standing before a closed crossing
            // waits for it.
            for (int32_t k = 0; k < traffic.Trains.count; ++k) {
                const Train& wagon = traffic.Trains.cars[static_cast<size_t>(k)];
                if (wagon.carModel != nullptr && Overlap(FootprintOf(*car), FootprintOf(wagon))) ++intoTrain;
            }
            if (d->path != nullptr && !d->path->lanes.empty() && car->Speed < 0.5f) {
                const TrafficGraphNode* end = d->path->lanes.back()->endNode;
                if (end != nullptr && end->IsObstacle() && end->obstacleActive != 0) ++waitingFrames;
            }
            for (int32_t j = i + 1; j < traffic.ActiveTrafficCount; ++j) {
                const TrafficCar* other = traffic.CarAt(j);
                const TrafficDriver* otherDriver = test::TrafficCarDriver(*manager, j);
                if (other == nullptr || other->Active == 0 || (otherDriver != nullptr && otherDriver->halted))
                    continue;
                if (Overlap(*car, *other)) {
                    if (overlaps == 0)
                        firstOverlap = "frame " + std::to_string(frame) + " cars " + std::to_string(i) +
                                       ", " + std::to_string(j);
                    ++overlaps;
                }
            }
        }
    }

    std::set<uint32_t> junctions, passed;
    int32_t previousActive = 0, mostActive = 0, placedBeyondLimit = 0;
    int32_t overlaps = 0, offLane = 0, tipped = 0, givenUp = 0;
    int32_t intoTrain = 0, closedFrames = 0, waitingFrames = 0;
    size_t crossings = 0;
    std::string firstOverlap, firstOffLane;
};

// The Town's run of these tests: seed 3, room for 100 traffic cars, the
// track pilot round the blocks at 12 m/s.
RaceRunOptions TownRun(const test::TempDir& dir) {
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.scenario = "Town";
    options.seed = 3;
    options.traffic = 100;
    options.pilot = true;
    options.pilotSpeed = 12.0f;
    return options;
}

TEST(TownTrafficRun, FortyCarsDriveTheTownForThreeMinutes) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    TownWatch watch;
    RaceRunOptions options = TownRun(dir);
    options.frames = 3 * 60 * 25;
    options.traceEvery = 125;
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_TRUE(run.leftovers.None()) << run.leftovers.Describe();
    EXPECT_EQ(watch.overlaps, 0) << "first: " << watch.firstOverlap;
    EXPECT_EQ(watch.offLane, 0) << "first: " << watch.firstOffLane;
    EXPECT_EQ(watch.tipped, 0);
    EXPECT_EQ(watch.intoTrain, 0) << "traffic car and train car frames overlapping";
    EXPECT_EQ(watch.crossings, 4u) << "the railway crosses the ring and the inner streets";
    EXPECT_GT(watch.closedFrames, 0) << "the train crosses at its crossings";
    EXPECT_GT(watch.waitingFrames, 0) << "traffic waits at a closed crossing";
    EXPECT_EQ(watch.placedBeyondLimit, 0);
    EXPECT_GE(watch.mostActive, 20);
    EXPECT_FALSE(watch.junctions.empty());
    for (const uint32_t node : watch.junctions) {
        EXPECT_EQ(watch.passed.count(node), 1u) << "junction node " << node << " never passed";
    }
    std::printf("most active %d, junctions %zu passed %zu, gave up %d, crossings closed %d, waiting %d\n",
                watch.mostActive, watch.junctions.size(), watch.passed.size(), watch.givenUp,
                watch.closedFrames, watch.waitingFrames);
    const test::GoldenTrace golden =
        test::CheckGoldenTrace(std::string(BM_GOLDEN_DIR) + "/town_traffic_run.trace", run.trace);
    if (golden.rewritten) GTEST_SKIP() << "golden trace rewritten";
    EXPECT_TRUE(golden.same) << golden.difference;
}

// A run starts as a fresh program does: the traffic's draws that go on
// from race to race within one program (the kinds of the cars loaded, the
// loading's own draws) start again with every run, so the second of two
// runs in one process drives the same traffic as the first.
TEST(TownTrafficRun, TwoRunsInOneProcessDriveTheSameTraffic) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RaceRunOptions options = TownRun(dir);
    options.frames = 15 * 25;
    options.traceEvery = 25;
    const RaceRunResult first = RunHeadlessRace(options);
    ASSERT_TRUE(first.loaded) << first.error;
    const RaceRunResult second = RunHeadlessRace(options);
    ASSERT_TRUE(second.loaded) << second.error;
    const TraceDifference d = CompareTraces(first.trace, second.trace, 0.0);
    EXPECT_TRUE(d.same) << DescribeDifference(d);
}

// The player's car rams a traffic car, again and again: at kRamFrame the
// nearest traffic car driving along its lane is chosen, and every kRamEvery
// frames the player's car is put 7 m to its right, facing its way, and
// driven sideways into its side at kRamSpeed (m/s) for the few frames it
// takes to get there, until the car has blown up and lost a wheel (each
// hard hit leans a wheel by at most 10 degrees, in the direction it stood
// in, so it takes a number of them: 13 on this town, in a process of its
// own or after the other runs), kRams rams at the most.
constexpr int32_t kRamFrame = 20 * 25;
constexpr int32_t kRamEvery = 25;
constexpr int32_t kRams = 20;
constexpr int32_t kRamPush = 3;
constexpr float kRamSpeed = 80.0f;

class RamWatch final : public RaceRunObserver {
public:
    void BeforeFrame(int32_t frame) override {
        if (frame < kRamFrame) return;
        TrafficRecord& traffic = RaceTraffic();
        RigidBody& player = Cars()[Cars().PlayerCar].Body;
        if (target < 0) {
            float best = 60.0f;
            for (int32_t i = 0; i < traffic.ActiveTrafficCount; ++i) {
                const TrafficCar* car = traffic.CarAt(i);
                if (car == nullptr || car->Active == 0 || car->Wrecked != 0 || car->Speed < 3.0f) continue;
                const float distance = Length(car->Body.position - player.position);
                if (distance < best) {
                    best = distance;
                    target = i;
                }
            }
            if (target < 0) return;
            ramFrame = frame;
        }
        const int32_t since = frame - ramFrame;
        if ((wheelLost && exploded) || since >= kRams * kRamEvery || since % kRamEvery >= kRamPush) return;
        const RigidBody& body = traffic.CarAt(target)->Body;
        const Vec3 right = Row(body.rotation, 0);
        if (since % kRamEvery == 0) {
            ++rams;
            player.position = body.position + right * 7.0f;
            std::copy_n(body.orientation, 4, player.orientation);
            player.angularVelocity = Vec3{};
            player.UpdateDerived();
        }
        player.velocity = body.velocity - right * kRamSpeed;
    }

    // What became of the rammed car.
    void AfterStep(int32_t /*frame*/) override {
        if (target < 0) return;
        const TrafficCar* car = RaceTraffic().CarAt(target);
        if (car == nullptr || car->TypeIndex < 0) return;
        if (const Model* model = ModelAt(car->Deformation.ModelIndex); model != nullptr && model->deformed)
            dented = true;
        for (int32_t w = 0; w < car->Body.wheelCount; ++w)
            wheelLost = wheelLost || car->Wheels[w].detached != 0;
        smoking = smoking || car->SmokeTime > 0.0f;
        if (car->Wrecked == 0) return;
        exploded = true;
        // Burning: the fire's smoke clouds come in turn.
        burning = burning || (car->BurnTime > 0.0f && car->FireSmokeTimer != 0.0f);
    }

    int32_t target = -1, ramFrame = -1, rams = 0;
    bool dented = false, wheelLost = false, smoking = false, exploded = false, burning = false;
};

TEST(TownTrafficRun, ARammedCarDentsLosesAWheelAndExplodes) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RamWatch watch;
    RaceRunOptions options = TownRun(dir);
    options.frames = kRamFrame + kRams * kRamEvery;
    options.noTrace = true;
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_TRUE(run.leftovers.None()) << run.leftovers.Describe();
    ASSERT_GE(watch.target, 0) << "no traffic car near to ram";
    EXPECT_TRUE(watch.dented) << "its body dented at the hit";
    EXPECT_TRUE(watch.smoking) << "the hit sets it smoking";
    EXPECT_TRUE(watch.exploded) << "a hit that hard blows it up";
    EXPECT_TRUE(watch.burning) << "the wreck burns and smokes";
    EXPECT_TRUE(watch.wheelLost) << "the rams bend a wheel off";
    std::printf("rams until a wheel came off: %d\n", watch.rams);
}

}  // namespace
}  // namespace bm::race_run
