// The traffic's spawning around the players: the spawn ellipses, the free
// length ahead of a lane, where a vehicle may be put on a lane, the limit of
// active vehicles and the placements on a generated town over many seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/entity_grid.h"
#include "physics/moving_object.h"
#include "platform/byte_source.h"
#include "platform/random.h"
#include "roads/hermite.h"
#include "roads/road_net.h"
#include "tests/support/fake_traffic_vehicle.h"
#include "tests/support/road_writers.h"
#include "tests/support/town_grid_writer.h"
#include "tests/traffic/driving/lane_chain.h"
#include "traffic/driving/planned_path.h"
#include "traffic/driving/traffic_driving.h"
#include "traffic/graph/traffic_contacts.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_lanes.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"

namespace bm {
namespace {

// A road network from the writer's bytes (kept alive for the net's load).
std::unique_ptr<RoadNet> LoadNet(const std::vector<uint8_t>& bytes) {
    MemorySource source(bytes);
    auto net = std::make_unique<RoadNet>();
    if (!net->Load(source)) return nullptr;
    return net;
}

// A straight two-lane road from node 0 to node 1 (lanes at -30 reversed and
// +30), 1000 units along +z, and a second road on from node 1 to node 2.
std::vector<uint8_t> TwoRoadsBytes() {
    test::RoadNetWriter w;
    for (int i = 0; i < 3; ++i)
        w.AddNode(0, 0, 1000.0f * static_cast<float>(i));
    for (int s = 0; s < 2; ++s) {
        const int seg = w.AddRoad(s, s + 1);
        w.segments[static_cast<size_t>(seg)].SetLaneRange(0.0f, 1.0f);
        for (int r = 0; r < 2; ++r) {
            test::RoadNetLane& lane = w.segments[static_cast<size_t>(seg)].lanes[static_cast<size_t>(r)];
            lane.offset = r == 0 ? -30.0f : 30.0f;
            lane.present = 1;
            lane.direction = r == 0 ? 1 : 0;
            lane.SetTraffic(seg, r, 13.9f);
        }
    }
    w.GroupLinks();
    return w.Build();
}

// A manager on a road network with n test vehicles in place of its cars,
// started (the spawning runs).
struct Spawning {
    std::vector<uint8_t> bytes;
    std::unique_ptr<RoadNet> net;
    TrafficRecord record;
    std::unique_ptr<TrafficManager> manager;
    std::vector<std::unique_ptr<test::FakeTrafficVehicle>> vehicles;

    // Vehicles reach `extent` ahead of and behind their position.
    Spawning(std::vector<uint8_t> netBytes, int32_t n, int32_t players = 1, float extent = 20.0f)
        : bytes(std::move(netBytes)) {
        net = LoadNet(bytes);
        record.Cars = std::make_unique<TrafficCar[]>(static_cast<size_t>(n));
        record.TrafficCapacity = n;
        record.ActiveTrafficCount = n;
        for (int32_t i = 0; i < n; ++i)
            record.Cars[i].Index = i;
        manager = std::make_unique<TrafficManager>(record);
        if (net == nullptr) return;
        manager->Reset(*net, players);
        manager->PrepareGraph();
        manager->RegisterVehicles();
        for (int32_t i = 0; i < n; ++i) {
            vehicles.push_back(std::make_unique<test::FakeTrafficVehicle>());
            vehicles.back()->front = extent;
            vehicles.back()->rear = -extent;
            Driver(i).handle.vehicle = vehicles.back().get();
        }
        manager->Start();
    }
    TrafficRegistry& Registry() { return manager->Registry(); }
    TrafficDriver& Driver(int32_t vehicle) {
        return *Registry().drivers.At(static_cast<uint32_t>(manager->driverOfVehicle(vehicle)));
    }
    TrafficLane* Lane(int segment, int laneRecord) {
        return Registry().lanes.At(manager->maps().laneOfRoadLane.at(static_cast<uint32_t>(segment) << 16 |
                                                                     static_cast<uint32_t>(laneRecord)));
    }
    int32_t Active() {
        int32_t n = 0;
        for (const TrafficDriver* d : Registry().drivers)
            n += d->active ? 1 : 0;
        return n;
    }
};

// The generated town's streets are 200 apart, their lanes 160 long: a
// vehicle needs 50 from the lane's start, twice its length in clearance and
// its length, so the vehicles there are 20 long.
constexpr float kShortExtent = 10.0f;

TrafficSpawnPlayer PlayerAt(Vec3 position, Vec3 velocity = {}, int32_t segment = -1) {
    TrafficSpawnPlayer p;
    p.position = position;
    p.velocity = velocity;
    p.segment = segment;
    return p;
}

// A point of the lane's road at parameter t (its centre line).
Vec3 RoadPoint(const TrafficLane& lane, float t) {
    float p[3];
    HermitePoint(lane.road->curve->segment, t, p);
    return Vec3{p[0], p[1], p[2]};
}

// The lane's centre at parameter t: its offset to the right of the road's
// curve.
Vec3 LanePoint(const TrafficLane& lane, float t) {
    float tangent[3];
    HermiteTangent(lane.road->curve->segment, t, tangent);
    const Vec3 along = Normalised(Vec3{tangent[0], 0.0f, tangent[2]});
    return RoadPoint(lane, t) + Vec3{along.z, 0.0f, -along.x} * lane.offset;
}

// The way a lane runs at parameter t.
Vec3 LaneWay(const TrafficLane& lane, float t) {
    float tangent[3];
    HermiteTangent(lane.road->curve->segment, t, tangent);
    return Normalised(Vec3{tangent[0], 0.0f, tangent[2]}) * lane.Direction();
}

// A standing player's ellipses are one circle of radius 1300 inside one of
// 1800; a moving one's foci are its car and a point ahead by 300 units per
// m/s (4000 at most), both moved back by a third of the way between them,
// and its inner ellipse keeps the circle's area.
TEST(TrafficSpawning, TheSpawnEllipsesOfAPlayer) {
    struct Case {
        float speed;  // m/s, along +x
        float ahead;  // the distance between the foci
        float inner;  // the inner ellipse's major axis
    };
    const auto axis = [](double c) {
        const double r = 1300.0;
        return static_cast<float>(std::sqrt(2.0) *
                                  std::sqrt(c * c + std::sqrt(c * c * c * c + 4.0 * r * r * r * r)));
    };
    const Case cases[] = {
        {0.0f, 0.0f, 2600.0f},
        {10.0f, 3000.0f, axis(1500.0)},
        {20.0f, 4000.0f, axis(2000.0)},  // 6000 capped: c = 2000
        {50.0f, 4000.0f, axis(2000.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Spawning s(TwoRoadsBytes(), 1);
        ASSERT_NE(s.net, nullptr);
        const Vec3 car{100.0f, 0.0f, 200.0f};
        s.manager->UpdateSpawnAreas({PlayerAt(car, {c.speed, 0.0f, 0.0f})});
        // The formula rounds pi: 2600.11 for the circle.
        EXPECT_NEAR(s.manager->innerAxis(0), c.inner, 0.25f);
        EXPECT_NEAR(s.manager->outerAxis(0), s.manager->innerAxis(0) + 1000.0f, 0.01f);
        EXPECT_NEAR(s.manager->focusA(0).x, car.x - c.ahead / 3.0f, 0.01f);
        EXPECT_NEAR(s.manager->focusB(0).x, car.x + c.ahead * 2.0f / 3.0f, 0.01f);
        EXPECT_FLOAT_EQ(s.manager->focusA(0).z, car.z);
        // The area of the inner ellipse (pi a b, b from a and c) is the
        // circle's.
        const double a = static_cast<double>(s.manager->innerAxis(0)) / 2.0;
        const double h = static_cast<double>(c.ahead) / 2.0;
        EXPECT_NEAR(a * std::sqrt(a * a - h * h), 1300.0 * 1300.0, 1300.0 * 1300.0 * 1e-3);
    }
    // Where a point lies for a standing player: inside the inner circle,
    // in the band, outside both.
    Spawning s(TwoRoadsBytes(), 1);
    s.manager->UpdateSpawnAreas({PlayerAt({0, 0, 0})});
    struct Point {
        float distance;
        bool inner, band, outside;
    };
    for (const Point& p : {Point{0.0f, true, false, false}, Point{1299.0f, true, false, false},
                           Point{1301.0f, false, true, false}, Point{1800.0f, false, true, false},
                           Point{1801.0f, false, false, true}}) {
        const Vec3 at{0.0f, 0.0f, p.distance};
        EXPECT_EQ(s.manager->InsideInnerArea(at), p.inner) << p.distance;
        EXPECT_EQ(s.manager->InSpawnBand(at), p.band) << p.distance;
        EXPECT_EQ(s.manager->OutsideAllAreas(at), p.outside) << p.distance;
    }
    // Two players: a point in one player's band but inside the other's inner
    // circle is not in the band.
    Spawning two(TwoRoadsBytes(), 1, 2);
    two.manager->UpdateSpawnAreas({PlayerAt({0, 0, 0}), PlayerAt({0, 0, 2500})});
    EXPECT_FALSE(two.manager->InSpawnBand({0, 0, 1500}));
    EXPECT_TRUE(two.manager->InSpawnBand({1500, 0, 0}));
    EXPECT_FALSE(two.manager->OutsideAllAreas({0, 0, 4000}));
}

// The free length ahead runs on through single successors (not beyond a
// lane that needs a claim at its end, at most 32 deep) from t, or from the
// lane's start at t = -1; a lane split part way counts its part of the road.
TEST(TrafficSpawning, TheFreeLengthAheadOfALane) {
    struct Case {
        const char* name;
        float t;
        bool linked;
        float expected;
    };
    for (const Case& c :
         {Case{"150 ahead", 0.5f, true, 150.0f}, Case{"149 ahead", 0.51f, true, 149.0f},
          Case{"from the start", -1.0f, true, 200.0f}, Case{"a claim ends it", 0.5f, false, 50.0f}}) {
        test::Chain chain(2);
        if (!c.linked) chain.lanes[0]->isBranch = 1;
        EXPECT_NEAR(LengthAhead(*chain.lanes[0], c.t, 0), c.expected, 0.01f) << c.name;
    }
    // A loop of successors: 34 lanes counted (depths 0 to 33).
    test::Chain loop(2);
    loop.Link(1, 0);
    EXPECT_NEAR(LengthAhead(*loop.lanes[0], -1.0f, 0), 3400.0f, 0.1f);
    // A lane that covers half its road.
    test::Chain half(1);
    half.lanes[0]->tEnd = 0.5f;
    EXPECT_NEAR(LengthAhead(*half.lanes[0], -1.0f, 0), 50.0f, 0.01f);
}

// Where a vehicle may be put: its class, a slow vehicle never on a road of
// kind 3 or more, a long vehicle not on a lane with a lane to its right, and
// never beside the standing player (only in the band 1300 to 1800 from it).
TEST(TrafficSpawning, WhereAVehicleMayBePut) {
    struct Case {
        const char* name;
        uint8_t slow;
        bool inClass;
        float rear;
        uint8_t kind;
        bool placed;
    };
    const Case cases[] = {
        {"a car on a street", 0, true, -20.0f, 0, true},
        {"a slow car on a street", 1, true, -20.0f, 0, true},
        {"a car on a junction turn", 0, true, -20.0f, 3, true},
        {"a slow car on a junction turn", 1, true, -20.0f, 3, false},
        {"a slow car on kind 4", 1, true, -20.0f, 4, false},
        {"a slow car on kind 2", 1, true, -20.0f, 2, true},
        {"another class", 0, false, -20.0f, 0, false},
        {"a long vehicle on a lane with one to its right", 0, true, -31.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleRandomState() = 7;
        Spawning s(TwoRoadsBytes(), 1);
        ASSERT_NE(s.net, nullptr);
        s.manager->UpdateSpawnAreas({PlayerAt({0, 0, 0})});
        test::FakeTrafficVehicle& v = *s.vehicles[0];
        v.slow = c.slow;
        v.inClass = c.inClass;
        v.rear = c.rear;
        TrafficLane& lane = *s.Lane(1, 1);  // along +z on the second road
        lane.road->kind = c.kind;
        TrafficLane right;
        if (c.rear < -30.0f) lane.sideLane1 = &right;
        const float t = s.manager->FindSpawnPlace(s.Driver(0), lane);
        lane.sideLane1 = nullptr;
        EXPECT_EQ(t >= 0.0f, c.placed) << t;
        if (t >= 0.0f) {
            const Vec3 at = RoadPoint(lane, t);
            EXPECT_TRUE(s.manager->InSpawnBand(at)) << at.z;
        }
    }
}

// The gaps between the vehicles already on a lane: a vehicle goes into the
// longest one, 125 clear of its neighbours, 150 before the end of the lanes
// ahead, and only where it lies in the band.
TEST(TrafficSpawning, AVehicleGoesIntoAGapBetweenOthers) {
    SimpleRandomState() = 7;
    Spawning s(TwoRoadsBytes(), 3);
    s.manager->UpdateSpawnAreas({PlayerAt({0, 0, 0})});
    TrafficLane& lane = *s.Lane(1, 1);
    // The lane ends at the road's dead end: it is cut to its first 600
    // (t 0 to 0.6). Two standing at 1050 and 1120 (t 0.05, 0.12): the
    // longest gap is from 1140 on, to 150 before the lane's end.
    ASSERT_FLOAT_EQ(lane.tEnd, 0.6f);
    for (const auto& [vehicle, t] : {std::pair{1, 0.05f}, std::pair{2, 0.12f}}) {
        TrafficDriver& d = s.Driver(vehicle);
        d.param = t;
        d.current = &lane;
        AddOccupant(lane, d);
    }
    for (int k = 0; k < 20; ++k) {
        const float t = s.manager->FindSpawnPlace(s.Driver(0), lane);
        ASSERT_GE(t, 0.0f);
        const float z = RoadPoint(lane, t).z;
        // 125 clear of the one behind (its front at 1140), twice its own
        // rear length; 150 before the end at 1600, twice its front length.
        EXPECT_GE(z, 1140.0f + 125.0f + 40.0f - 0.01f);
        EXPECT_LE(z, 1600.0f - 150.0f - 40.0f + 0.01f);
    }
}

TEST(TrafficSpawning, TheLimitOfActiveVehicles) {
    struct Case {
        int32_t percent;
        int32_t vehicles;
        bool oneWayMultiLane;
        int32_t active;
    };
    // 20 x 0.01 x 10 is 1.9999999 in single precision: a limit of 1.
    for (const Case& c :
         {Case{50, 30, false, 16}, Case{0, 30, false, 1}, Case{20, 10, false, 2}, Case{50, 30, true, 30}}) {
        SCOPED_TRACE(std::to_string(c.percent) + "% of " + std::to_string(c.vehicles));
        SimpleRandomState() = 7;
        const test::TownGrid grid = test::WriteTownGrid(16);
        Spawning s(grid.bytes, c.vehicles, 1, kShortExtent);
        ASSERT_NE(s.net, nullptr);
        s.record.TrafficSpawnPercent = c.percent;
        // The player stands in the town's middle, on the street of segment 0's
        // road turned one-way for the multi-lane case.
        const int32_t segment = 0;
        if (c.oneWayMultiLane)
            s.Registry().roads.At(s.manager->maps().roadOfSegment.at(segment))->oneWayMultiLane = 1;
        const std::vector<TrafficSpawnPlayer> players{PlayerAt({1500, 0, 1500}, {}, segment)};
        int32_t most = 0;
        for (int frame = 0; frame < 200; ++frame) {
            s.manager->UpdateSpawning(0.04f, players);
            most = std::max(most, s.Active());
        }
        EXPECT_EQ(s.manager->laneWeight(), c.oneWayMultiLane ? 8 : 1);
        EXPECT_EQ(most, c.active);
        EXPECT_EQ(s.Active(), c.active);
        EXPECT_EQ(s.manager->idleVehicles().size(), static_cast<size_t>(c.vehicles - c.active));
        for (int32_t i = 0; i < c.vehicles; ++i) {
            EXPECT_EQ(s.Driver(i).active, !s.vehicles[static_cast<size_t>(i)]->parked) << i;
        }
    }
}

// Halted, the spawning keeps its areas but neither places nor parks.
TEST(TrafficSpawning, AHaltedSpawningPlacesNothing) {
    const test::TownGrid grid = test::WriteTownGrid(16);
    Spawning s(grid.bytes, 10, 1, kShortExtent);
    s.manager->Stop();
    const std::vector<TrafficSpawnPlayer> players{PlayerAt({1500, 0, 1500}, {10, 0, 0})};
    for (int frame = 0; frame < 50; ++frame)
        s.manager->UpdateSpawning(0.04f, players);
    EXPECT_EQ(s.Active(), 0);
    EXPECT_EQ(s.manager->idleVehicles().size(), 10u);
    EXPECT_FALSE(s.manager->running());
    EXPECT_NEAR(s.manager->focusB(0).x - s.manager->focusA(0).x, 3000.0f, 0.1f) << "the areas follow the car";
    s.manager->Start();
    for (int frame = 0; frame < 50; ++frame)
        s.manager->UpdateSpawning(0.04f, players);
    EXPECT_TRUE(s.manager->running());
    EXPECT_GT(s.Active(), 0);
}

// A vehicle that gave up stands with its hazard lights on, an obstacle to
// the others, for as long as it is in a player's areas with its body on the
// road; once it is left behind or its body is taken off the road it is put on
// a lane again as a new driver, and nothing of the old life stays with it.
TEST(TrafficSpawning, AVehicleThatGaveUpIsPlacedAgainWhenTakenBack) {
    struct Case {
        const char* name;
        bool playerAway;  // the player drives to the town's far corner
        uint8_t bodyEnabled;
        bool placedAgain;
    };
    const Case cases[] = {
        {"near the player", false, 1, false},
        {"its body off the road", false, 0, true},
        {"left behind", true, 1, true},
    };
    const test::TownGrid grid = test::WriteTownGrid(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleRandomState() = 7;
        Spawning s(grid.bytes, 2, 1, kShortExtent);
        ASSERT_NE(s.net, nullptr);
        s.record.TrafficSpawnPercent = 100;
        for (int frame = 0; frame < 100 && s.vehicles[0]->placements == 0; ++frame)
            s.manager->UpdateSpawning(0.04f, {PlayerAt({1500, 0, 1500})});
        test::FakeTrafficVehicle& vehicle = *s.vehicles[0];
        TrafficDriver& driver = s.Driver(0);
        ASSERT_EQ(vehicle.placements, 1);
        // The entity grid hands the vehicle to the manager, then it gives up.
        test::MovingThing body;
        body.vehicle = &vehicle;
        body.kind = kMovingTraffic;
        body.gridId = kEntityTraffic + 0;
        s.manager->ObjectAppeared(body);
        ASSERT_GE(driver.contactSlot, 0);
        const TrafficContact& contact = *s.Registry().contacts.At(static_cast<uint32_t>(driver.contactSlot));
        EXPECT_FALSE(contact.isObstacle);
        TrafficLane* lane = driver.current;
        GiveUp(driver);
        ASSERT_TRUE(driver.halted);
        EXPECT_TRUE(contact.isObstacle);
        EXPECT_EQ(vehicle.Signals[kSignalHazard], 1);
        EXPECT_TRUE(lane->vehicles.empty()) << "it left its lane";

        // The town's corner away from the vehicle is more than 3000 from it.
        Vec3 player{1500, 0, 1500};
        if (c.playerAway)
            player = {vehicle.position[0] < 1500.0f ? 3000.0f : 0.0f, 0.0f,
                      vehicle.position[2] < 1500.0f ? 3000.0f : 0.0f};
        const Vec3 gaveUpAt{vehicle.position[0], vehicle.position[1], vehicle.position[2]};
        vehicle.bodyEnabled = c.bodyEnabled;
        for (int frame = 0; frame < 100; ++frame)
            s.manager->UpdateSpawning(0.04f, {PlayerAt(player)});
        EXPECT_EQ(s.manager->OutsideAllAreas(gaveUpAt), c.playerAway);
        if (!c.placedAgain) {
            EXPECT_EQ(vehicle.placements, 1);
            EXPECT_TRUE(driver.halted);
            EXPECT_TRUE(contact.isObstacle);
            EXPECT_EQ(vehicle.Signals[kSignalHazard], 1);
            continue;
        }
        EXPECT_EQ(vehicle.placements, 2);
        EXPECT_TRUE(driver.active);
        EXPECT_FALSE(driver.halted);
        EXPECT_EQ(driver.heldJunctionId, -1);
        EXPECT_EQ(vehicle.Signals[kSignalHazard], 0) << "hazard lights off";
        EXPECT_FALSE(contact.isObstacle) << "the others follow it again";
        ASSERT_NE(driver.current, nullptr);
        const auto& on = driver.current->vehicles;
        EXPECT_NE(std::find(on.begin(), on.end(), &driver), on.end()) << "on its new lane";
    }
}

// The player drives across a generated town; over 20 seeds no vehicle is
// ever put inside a player's inner ellipse or outside the band, each stands
// on its lane facing the lane's way, no two on a lane overlap, at most 3 are placed a frame, vehicles left
// behind are put ahead again, and the active count keeps its limit.
TEST(TrafficSpawning, PlacementsOverTwentySeeds) {
    const test::TownGrid grid = test::WriteTownGrid(16);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        SimpleRandomState() = seed * 7919u;
        Spawning s(grid.bytes, 40, 1, kShortExtent);
        ASSERT_NE(s.net, nullptr);
        s.record.TrafficSpawnPercent = 50;
        // Eastwards at 50 m/s between the rows of junctions at z = 1400
        // and 1600, from 2000 west of the town to its east end.
        Vec3 car{-2000.0f, 0.0f, 1500.0f};
        const Vec3 velocity{50.0f, 0.0f, 0.0f};
        int32_t again = 0;
        for (int frame = 0; frame < 250; ++frame) {
            std::vector<int32_t> before;
            for (const auto& v : s.vehicles)
                before.push_back(v->placements);
            s.manager->UpdateSpawning(0.04f, {PlayerAt(car, velocity)});
            int32_t placed = 0;
            for (size_t i = 0; i < s.vehicles.size(); ++i) {
                const test::FakeTrafficVehicle& v = *s.vehicles[i];
                if (v.placements == before[i]) continue;
                ++placed;
                again += v.placements > 1 ? 1 : 0;
                // On its driver's lane, at its parameter (the road's point
                // there in the band, in no inner ellipse).
                const Vec3 at{v.position[0], v.position[1], v.position[2]};
                const TrafficDriver& d = s.Driver(static_cast<int32_t>(i));
                ASSERT_NE(d.current, nullptr);
                const Vec3 road = RoadPoint(*d.current, d.param);
                ASSERT_FALSE(s.manager->InsideInnerArea(road)) << "frame " << frame << " vehicle " << i;
                ASSERT_TRUE(s.manager->InSpawnBand(road)) << "frame " << frame << " vehicle " << i;
                ASSERT_LT(Length(at - LanePoint(*d.current, d.param)), 0.5f)
                    << "frame " << frame << " vehicle " << i;
                // Facing the lane's way (a reversed lane too).
                ASSERT_GT(Dot(Vec3{v.forward[0], v.forward[1], v.forward[2]}, LaneWay(*d.current, d.param)),
                          0.99f);
            }
            ASSERT_LE(placed, 3);
            ASSERT_LE(s.Active(), 21);
            // No two vehicles on a lane overlap.
            for (const TrafficLane* lane : s.Registry().lanes) {
                const float arc = lane->ArcLength();
                const TrafficDriver* prev = nullptr;
                for (const TrafficDriver* d : lane->vehicles) {
                    if (prev != nullptr) {
                        const float gap = (d->param - prev->param) * lane->Direction() * arc;
                        ASSERT_GE(gap, 2.0f * kShortExtent) << "frame " << frame;
                    }
                    prev = d;
                }
            }
            car = car + velocity * (0.04f * 10.0f);
        }
        EXPECT_GE(s.Active(), 20);
        EXPECT_GT(again, 0) << "vehicles left behind come back ahead";
    }
}

}  // namespace
}  // namespace bm
