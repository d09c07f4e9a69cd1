// Traffic cars in the headless race on the pack's "Town": its street list
// loads the traffic, three cars are put by PlaceOnRoad on the town's west
// inner street (straight from junction to junction, and on straight across
// the next junction), one behind the other in its northbound lane, and the
// tests' lane driver holds their throttle and steers them to the lane's
// centre; the traffic is stopped as a mission stops it ("StopTraffic"), so
// that its spawning leaves the three cars to the test. They accelerate through
// their gears and hold the lane; the run follows its golden trace. The
// mission script sees the traffic cars in its table "TrafficCars".
//
// To rewrite the golden trace after an intended change of the race:
//
//   BM_UPDATE_GOLDEN=1 ctest --test-dir build/test -R traffic_race
//
// and quote the comparison's summary of the old trace in the change.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "control/race_traffic.h"
#include "drivers/ki_driver.h"
#include "physics/entity_grid.h"
#include "roads/hermite.h"
#include "roads/road_state.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traffic_test_driver.h"
#include "tests/support/traffic_watch.h"
#include "tools/race_run/race_run.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_record.h"

namespace bm::race_run {
namespace {

constexpr int32_t kPlaced = 3;

// A straight two-lane street of the road network (its tangents along its
// chord) with a lane from p0 to p1: its unit direction, else none.
bool StraightStreet(const RoadSegment& s, Vec3& along) {
    if (s.kind != 0 || s.lanes[0].present == 0 || s.lanes[0].direction != 0 || s.lanes[2].present != 0)
        return false;
    const Vec3 chord = LoadVec3(s.curve.p1) - LoadVec3(s.curve.p0);
    if (Length(chord) < 1.0f) return false;
    along = Normalised(chord);
    const auto straight = [&](const float t[3]) {
        const Vec3 v = LoadVec3(t);
        return Length(v) > 0.0f && Dot(Normalised(v), along) > 0.999f;
    };
    return straight(s.curve.t0) && straight(s.curve.t1);
}

// The Town's west inner street, from the junction at (-450, -450) north to
// the one at (-450, 450) (game units): the road runs on straight beyond it
// to the ring, and no railway or race car crosses it.
const RoadSegment* WestInnerStreet() {
    for (const RoadSegment& s : Roads().net.segments()) {
        Vec3 along;
        if (!StraightStreet(s, along) || along.z < 0.999f) continue;
        if (std::fabs(s.curve.p0[0] + 450.0f) < 1.0f && std::fabs(s.curve.p0[2] + 450.0f) < 1.0f) return &s;
    }
    return nullptr;
}

// Places the cars at the race's first frame and drives them before every
// frame; keeps each car's gears in order and its worst distance off the
// lane's centre once it is under way.
class TrafficOnAStreet final : public RaceRunObserver {
public:
    void BeforeFrame(int32_t frame) override {
        TrafficRecord& traffic = RaceTraffic();
        if (frame == 0) {
            stopped = StopRaceTraffic();
            Place(traffic);
        }
        for (int32_t i = 0; i < placed; ++i)
            driver.Drive(traffic.Cars[i]);
    }
    void AfterStep(int32_t frame) override {
        TrafficRecord& traffic = RaceTraffic();
        for (int32_t i = 0; i < placed; ++i) {
            const TrafficCar& car = traffic.Cars[i];
            if (car.Gear != gears[i].back()) gears[i].push_back(car.Gear);
            if (frame > 50) worstOffset = std::max(worstOffset, std::fabs(driver.Offset(car)));
            speed[i] = car.Speed;
        }
    }

    test::LaneDriver driver;
    bool stopped = false;
    int32_t placed = 0;
    std::vector<int32_t> gears[kPlaced];
    float speed[kPlaced] = {};
    float worstOffset = 0.0f;

private:
    void Place(TrafficRecord& traffic) {
        const RoadSegment* street = WestInnerStreet();
        if (street == nullptr) return;
        TrafficCurve curve;
        std::copy_n(street->curve.p0, 3, curve.p0);
        std::copy_n(street->curve.p1, 3, curve.p1);
        std::copy_n(street->curve.t0, 3, curve.m0);
        std::copy_n(street->curve.t1, 3, curve.m1);
        const Vec3 chord = LoadVec3(street->curve.p1) - LoadVec3(street->curve.p0);
        driver.direction = Normalised(Vec3{chord.x, 0.0f, chord.z});
        const Vec3 right{driver.direction.z, 0.0f, -driver.direction.x};
        driver.point = LoadVec3(street->curve.p0) + right * street->lanes[0].offset;
        placed = std::min(kPlaced, traffic.ActiveTrafficCount);
        for (int32_t i = 0; i < placed; ++i) {
            TrafficPlacement place;
            place.t = 0.05f + 0.12f * static_cast<float>(placed - 1 - i);
            place.lateral = street->lanes[0].offset;
            place.speed = 5.0f;
            traffic.Cars[i].PlaceOnRoad(place, curve);
            gears[i] = {traffic.Cars[i].Gear};
        }
    }
};

TEST(TrafficRaceTest, TrafficCarsAccelerateThroughTheirGearsAndHoldTheirLane) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    TrafficOnAStreet street;
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.scenario = "Town";
    options.seed = 5;
    options.traffic = 100;
    options.frames = 240;
    options.traceEvery = 10;
    options.observer = &street;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_TRUE(run.leftovers.None()) << run.leftovers.Describe();
    ASSERT_TRUE(street.stopped);
    ASSERT_EQ(street.placed, kPlaced);
    for (int32_t i = 0; i < kPlaced; ++i) {
        std::string gears;
        for (const int32_t g : street.gears[i])
            gears += std::to_string(g) + " ";
        EXPECT_GE(street.gears[i].back(), 2) << i << ": gears " << gears;
        for (size_t k = 1; k < street.gears[i].size(); ++k)
            EXPECT_EQ(street.gears[i][k], street.gears[i][k - 1] + 1)
                << i << ": one gear up at a time: " << gears;
        EXPECT_GT(street.speed[i], 12.0f) << i << ": gears " << gears;
    }
    EXPECT_LT(street.worstOffset, 0.5f);
    const test::GoldenTrace golden =
        test::CheckGoldenTrace(std::string(BM_GOLDEN_DIR) + "/town_traffic.trace", run.trace);
    if (golden.rewritten) GTEST_SKIP() << "golden trace rewritten";
    EXPECT_TRUE(golden.same) << golden.difference;
}

// What the computer drivers see of the traffic, against the traffic record.
class WatchDriversView final : public RaceRunObserver {
public:
    void AfterStep(int32_t /*frame*/) override {
        const KiTrafficView& view = RaceKiTraffic();
        TrafficRecord& traffic = RaceTraffic();
        TrafficManager* manager = RaceTrafficManager();
        if (view.Count() != traffic.ActiveTrafficCount) ++wrong;
        for (int32_t i = 0; i < view.Count(); ++i) {
            const TrafficCar& car = traffic.Cars[i];
            if (view.Active(i) != (car.Active != 0)) ++wrong;
            if (!view.Active(i)) continue;
            ++activeSeen;
            if (Length(view.Position(i) - car.Moving.Position()) > 0.0f) ++wrong;
            if (Length(view.Velocity(i) - car.Moving.Velocity()) > 0.0f) ++wrong;
            if (Row(view.Rotation(i), 2).y != Row(car.Moving.Rotation(), 2).y) ++wrong;
            if (view.Mass(i) != car.Body.mass) ++wrong;
            const int32_t lane = view.Lane(i);
            lanes.insert(lane);
            // The lane by the driver's lane and its neighbours.
            const TrafficDriver* d = test::TrafficCarDriver(*manager, i);
            const TrafficLane* on = d != nullptr && d->active ? d->current : nullptr;
            if (on != nullptr && on->isJunction == 0) {
                const int32_t expected = on->sideLane0 == nullptr && on->sideLane1 != nullptr   ? 0
                                         : on->sideLane0 != nullptr && on->sideLane1 == nullptr ? 2
                                                                                                : 1;
                if (lane != expected) ++wrong;
            }
            MovingBounds box;
            if (view.TrailerBox(i, box)) {
                ++trailers;
                // The trailer is behind the car.
                if (!(box.max.z < car.Moving.Bounds().max.z)) ++wrong;
            }
        }
    }
    int32_t wrong = 0;
    int32_t activeSeen = 0;
    int32_t trailers = 0;
    std::set<int32_t> lanes;
};

// The computer drivers see the race's traffic cars as they drive: every car
// taking part, active while on the road, with its body's position, motion
// and mass, its trailer's box behind it and its lane (0 the leftmost of its
// direction's lanes, 2 the rightmost, 1 otherwise).
TEST(TrafficRaceTest, TheComputerDriversSeeTheTrafficCars) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    WatchDriversView watch;
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.scenario = "Town";
    options.traffic = 100;
    options.pilot = true;
    options.frames = 500;
    options.noTrace = true;
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_EQ(watch.wrong, 0);
    EXPECT_GT(watch.activeSeen, 0);
    for (const int32_t lane : watch.lanes) {
        EXPECT_TRUE(lane >= 0 && lane <= 2) << lane;
    }
}

// Remembers the number of traffic cars taking part.
class CountTraffic final : public RaceRunObserver {
public:
    void BeforeFrame(int32_t frame) override {
        if (frame == 0) active = RaceTraffic().ActiveTrafficCount;
    }
    int32_t active = -1;
};

// The race hands its traffic cars to the mission script: "TrafficCars"
// lists every car taking part under its index, from 0.
TEST(TrafficRaceTest, TheMissionScriptSeesTheTrafficCars) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    dir.Write("Missions/traffic.lc",
              std::string("function OnLoadingDone()\n"
                          "  local n = 0\n"
                          "  while TrafficCars[n] do\n"
                          "    if TrafficCars[n]:Index() ~= n then Say('wrong index') end\n"
                          "    n = n + 1\n"
                          "  end\n"
                          "  Say('traffic ' .. n)\n"
                          "end\n"));
    CountTraffic count;
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.scenario = "Town";
    options.traffic = 100;
    options.frames = 2;
    options.script = "Missions\\traffic.lua";
    options.observer = &count;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_TRUE(run.leftovers.None()) << run.leftovers.Describe();
    ASSERT_GT(count.active, 0);
    EXPECT_NE(run.trace.find("event script TextOut \"traffic " + std::to_string(count.active) + "\""),
              std::string::npos)
        << run.trace.substr(0, 2000);
    EXPECT_EQ(run.trace.find("wrong index"), std::string::npos);
}

// What the race's traffic manager holds while the race runs.
class WatchManager final : public RaceRunObserver {
public:
    void AfterStep(int32_t frame) override {
        TrafficManager* manager = RaceTrafficManager();
        if (frame == 0) {
            made = manager != nullptr;
            if (manager == nullptr) return;
            listening = RaceEntityGrid.listener == manager;
            lanes = manager->maps().laneOfRoadLane.size();
            driverOfFirst = manager->driverOfVehicle(0);
            stopLines = manager->obstacleGroupCount();
            carContact = manager->contactOfEntity(kEntityCar + 0);
        }
        if (manager != nullptr) {
            started = manager->started();
            halted = manager->halted();
        }
    }
    bool made = false;
    bool listening = false;
    size_t lanes = 0;
    int32_t driverOfFirst = -1;
    size_t stopLines = 0;
    int32_t carContact = -1;
    bool started = false;
    bool halted = false;
};

// The race load makes the traffic manager with the road graph of the Town,
// a driver for every traffic car and the triggers' stop lines as obstacle
// groups; the entity grid reports the race's car to it; the traffic's start
// starts it, unless the mission stopped the traffic before ("StopTraffic");
// the unload frees it.
TEST(TrafficRaceTest, TheRaceRunsItsTrafficManager) {
    struct Case {
        const char* name;
        bool stop;
    };
    for (const Case& c : {Case{"running", false}, Case{"stopped by the mission", true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ASSERT_TRUE(test::CopyDataPack(dir.path()));
        dir.Write("Missions/stop.lc", std::string("function OnLoadingDone()\n") +
                                          (c.stop ? "  RaceInfos:StopTraffic()\n" : "") + "end\n");
        WatchManager watch;
        RaceRunOptions options;
        options.gameFolder = dir.path();
        options.scenario = "Town";
        options.traffic = 100;
        options.frames = 240;
        options.script = "Missions\\stop.lua";
        options.observer = &watch;
        const RaceRunResult run = RunHeadlessRace(options);
        ASSERT_TRUE(run.loaded) << run.error;
        EXPECT_TRUE(run.leftovers.None()) << run.leftovers.Describe();
        ASSERT_TRUE(watch.made);
        EXPECT_TRUE(watch.listening);
        EXPECT_EQ(watch.lanes, 72u) << "every lane of the Town's streets and ring";
        EXPECT_GE(watch.driverOfFirst, 0);
        EXPECT_GE(watch.carContact, 0);
        EXPECT_TRUE(watch.started);
        EXPECT_EQ(watch.halted, c.stop);
        EXPECT_EQ(RaceTrafficManager(), nullptr);
        EXPECT_EQ(RaceEntityGrid.listener, nullptr);
    }
}

// The triggers' stop lines go to the traffic manager as obstacle groups: the
// Demo's signal has one. Without traffic cars the entity grid reports to
// nobody.
TEST(TrafficRaceTest, TheStopLinesAreTheManagersObstacleGroups) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    dir.Write("Missions/none.lc", std::string("function OnLoadingDone()\nend\n"));
    WatchManager watch;
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.scenario = "Demo";
    options.frames = 2;
    options.script = "Missions\\none.lua";
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    ASSERT_TRUE(watch.made);
    EXPECT_GE(watch.stopLines, 1u);
    EXPECT_FALSE(watch.listening);
    EXPECT_EQ(RaceTrafficManager(), nullptr);
}

}  // namespace
}  // namespace bm::race_run
