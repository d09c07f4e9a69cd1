// The traffic manager: its life through a race (build, preparation,
// registration, restart, shutdown), the start and stop of the spawning, the
// player's horn and siren, the triggers' obstacles on the lanes, the
// contacts with the world entities near the traffic and the vehicle events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "physics/moving_object.h"
#include "platform/byte_source.h"
#include "roads/road_net.h"
#include "tests/support/allocation_count.h"
#include "tests/support/road_writers.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "traffic/driving/driver_setup.h"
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

// A traffic record with n bare cars taking part (no models, no bodies).
struct BareTraffic {
    TrafficRecord record;
    explicit BareTraffic(int32_t n) {
        record.Cars = std::make_unique<TrafficCar[]>(static_cast<size_t>(n));
        record.TrafficCapacity = n;
        record.ActiveTrafficCount = n;
        for (int32_t i = 0; i < n; ++i)
            record.Cars[i].Index = i;
    }
};

// A straight two-lane road from node 0 to node 1 (lanes at -30 reversed and
// +30), 1000 units along +z, and a second road on from node 1 to node 2.
std::unique_ptr<RoadNet> TwoRoads() {
    test::RoadNetWriter w;
    for (int i = 0; i < 3; ++i)
        w.AddNode(0, 0, 1000.0f * static_cast<float>(i));
    for (int s = 0; s < 2; ++s) {
        const int seg = w.AddRoad(s, s + 1);
        for (int r = 0; r < 2; ++r) {
            test::RoadNetLane& lane = w.segments[static_cast<size_t>(seg)].lanes[static_cast<size_t>(r)];
            lane.offset = r == 0 ? -30.0f : 30.0f;
            lane.present = 1;
            lane.direction = r == 0 ? 1 : 0;
            lane.SetTraffic(seg, r, 13.9f);
        }
    }
    w.GroupLinks();
    static std::vector<uint8_t> bytes;
    bytes = w.Build();
    MemorySource source(bytes);
    auto net = std::make_unique<RoadNet>();
    if (!net->Load(source)) return nullptr;
    return net;
}

TEST(TrafficManager, ARaceWithoutTrafficIsInert) {
    BareTraffic traffic(0);
    TrafficManager manager(traffic.record);
    const auto net = TwoRoads();
    ASSERT_NE(net, nullptr);
    manager.Reset(*net, 1);
    manager.PrepareGraph();
    manager.RegisterVehicles();
    EXPECT_FALSE(manager.HasRegistry()) << "no graph is built";
    manager.Start();
    manager.UpdateSpawning(0.04f, {});
    manager.UpdateDriving(0.04f, true, {});
    manager.OnVehicleEvent(0, kVehicleExploded, 0.0f, 0);
    EXPECT_FALSE(manager.running());
    EXPECT_TRUE(manager.idleVehicles().empty());
}

TEST(TrafficManager, StartStopAndTheRestartOfARace) {
    BareTraffic traffic(3);
    TrafficManager manager(traffic.record);
    const auto net = TwoRoads();
    ASSERT_NE(net, nullptr);
    manager.Reset(*net, 1);
    manager.PrepareGraph();
    manager.RegisterVehicles();
    EXPECT_EQ(manager.Registry().roads.count(), 2u);
    EXPECT_EQ(manager.Registry().manager, &manager);
    EXPECT_EQ(manager.idleVehicles(), (std::list<uint32_t>{0, 1, 2}));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(manager.driverOfVehicle(i), i) << "driver slot i for vehicle i";
    EXPECT_EQ(manager.Registry().drivers.At(1)->handle.vehicle, &traffic.record.Cars[1]);
    // Stop before Start: halted at once, and Start moves on.
    EXPECT_TRUE(manager.Stop());
    EXPECT_TRUE(manager.started());
    EXPECT_TRUE(manager.halted());
    // Halted, the spawning computes its areas and candidates but neither
    // places nor parks, and does not begin running.
    manager.UpdateSpawning(0.04f, {});
    EXPECT_FALSE(manager.running());
    manager.Start();
    manager.UpdateSpawning(0.04f, {});
    EXPECT_TRUE(manager.running());
    EXPECT_FALSE(manager.halted());
    // A restart without a new build: the drivers keep their slots, every
    // vehicle is idle once, the spawning is not started.
    TrafficDriver* first = manager.Registry().drivers.At(0);
    manager.RegisterVehicles();
    EXPECT_EQ(manager.Registry().drivers.At(0), first);
    EXPECT_EQ(manager.idleVehicles(), (std::list<uint32_t>{0, 1, 2}));
    EXPECT_FALSE(manager.running());
    EXPECT_FALSE(manager.started());
    // The restart of the race: everything goes and comes back in the same
    // slots.
    manager.Shutdown();
    EXPECT_FALSE(manager.HasRegistry());
    EXPECT_TRUE(manager.idleVehicles().empty());
    manager.Reset(*net, 1);
    manager.PrepareGraph();
    manager.RegisterVehicles();
    EXPECT_EQ(manager.Registry().drivers.count(), 3u);
    EXPECT_EQ(manager.driverOfVehicle(2), 2);
    EXPECT_EQ(manager.Registry().roads.count(), 2u) << "a fresh registry";
}

TEST(TrafficManager, SirenAndHorn) {
    BareTraffic traffic(1);
    TrafficManager manager(traffic.record);
    EXPECT_TRUE(manager.SetPlayerSiren(1));
    manager.SetPlayerHorn(true);
    EXPECT_TRUE(manager.sirenModeOne());
    EXPECT_FALSE(manager.SetPlayerSiren(2));
    manager.SetSpawnRadius(100.0f, 5.0f);
    EXPECT_FLOAT_EQ(manager.spawnRadius(), 100.0f * 3.090909f + 1300.0f + 5.0f);
}

// The prepared graph of TwoRoads with its lanes by segment and record.
struct Prepared {
    BareTraffic traffic{6};
    TrafficManager manager{traffic.record};
    std::unique_ptr<RoadNet> net = TwoRoads();
    Prepared() {
        manager.Reset(*net, 1);
        manager.PrepareGraph();
        manager.RegisterVehicles();
    }
    TrafficLane* Lane(int segment, int record) {
        return manager.Registry().lanes.At(manager.maps().laneOfRoadLane.at(
            static_cast<uint32_t>(segment) << 16 | static_cast<uint32_t>(record)));
    }
    TrafficDriver* Driver(int32_t vehicle) {
        return manager.Registry().drivers.At(static_cast<uint32_t>(manager.driverOfVehicle(vehicle)));
    }
    void Put(int32_t vehicle, TrafficLane* lane, float t) {
        TrafficDriver* d = Driver(vehicle);
        d->current = lane;
        d->param = t;
        AddOccupant(*lane, *d);
    }
};

TEST(TrafficManager, ObstaclesSplitTheirLanesAndStopTheTrafficWhileActive) {
    Prepared p;
    EXPECT_EQ(p.manager.CreateObstacleGroup(), 0);
    EXPECT_EQ(p.manager.CreateObstacleGroup(), 1);
    TrafficLane* lane = p.Lane(0, 1);  // along the curve, [0, 1]
    TrafficGraphNode* oldEnd = lane->endNode;
    const uint32_t roads = p.manager.Registry().roads.count();
    // Outside the lane's range: nothing; a group that does not exist:
    // nothing.
    p.manager.AddObstacle(0, 1u, 1.5f);
    p.manager.AddObstacle(7, 1u, 0.5f);
    EXPECT_EQ(p.manager.Registry().roads.count(), roads);
    // At the lane's start: an empty first part and the whole lane after it.
    p.manager.AddObstacle(0, 1u, 0.0f);
    ASSERT_EQ(p.manager.Registry().roads.count(), roads + 1);
    EXPECT_FLOAT_EQ(lane->tStart, 0.0f);
    EXPECT_FLOAT_EQ(lane->tEnd, 0.0f);
    TrafficGraphNode* obstacle = lane->endNode;
    ASSERT_TRUE(obstacle->IsObstacle());
    EXPECT_EQ(oldEnd->splitPoint, 1);
    const TrafficTransitionList* on = obstacle->FindOutgoing(lane->slot);
    ASSERT_NE(on, nullptr);
    const TrafficLane* rest = p.manager.Registry().lanes.At(on->front()->lane);
    EXPECT_FLOAT_EQ(rest->tStart, 0.0f);
    EXPECT_FLOAT_EQ(rest->tEnd, 1.0f);
    EXPECT_FLOAT_EQ(rest->offset, 30.0f);
    // The ways on from the lane lead on from its second part too.
    const TrafficTransitionList* before = oldEnd->FindOutgoing(lane->slot);
    const TrafficTransitionList* after = oldEnd->FindOutgoing(rest->slot);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->front()->lane, before->front()->lane);
    // The group switches its obstacles.
    EXPECT_EQ(obstacle->BlockingQuery(0), kNoLane);
    p.manager.SetObstacleGroupActive(0, true);
    EXPECT_EQ(obstacle->BlockingQuery(0), -2);
    EXPECT_TRUE(obstacle->IsStop(lane->slot));
    p.manager.SetObstacleGroupActive(0, false);
    EXPECT_FALSE(obstacle->IsStop(lane->slot));
    // The stop lines of the triggers are obstacle groups.
    const int32_t line = p.manager.NewStopLine();
    EXPECT_EQ(line, 2);
    p.manager.AddStopLineCrossing(line, 1, 0, 0.5f);
    p.manager.SetStopLineActive(line, true);
    EXPECT_EQ(p.Lane(1, 0)->endNode->BlockingQuery(0), -2);
    // The obstacle's end moves the lane's end and its one way on's start.
    p.manager.SetObstacleEnd(1u, 0.25f);
    EXPECT_FLOAT_EQ(lane->tEnd, 0.25f);
}

// An obstacle put on a lane before the graph is prepared (as the race puts
// the triggers' stop lines and the level crossings): the rest of the lane
// runs on into the next road, and every vehicle stopped before the obstacle
// is let on once the obstacle is lifted, whatever road classes it keeps to
// (these bare cars keep to none).
TEST(TrafficManager, AVehicleBeforeALiftedObstacleDrivesOn) {
    BareTraffic traffic(1);
    TrafficManager manager(traffic.record);
    const auto net = TwoRoads();
    ASSERT_NE(net, nullptr);
    manager.Reset(*net, 1);
    const int32_t group = manager.CreateObstacleGroup();
    manager.AddObstacle(group, 1u, 0.5f);
    manager.PrepareGraph();
    manager.RegisterVehicles();
    TrafficRegistry& r = manager.Registry();
    TrafficLane* lane = r.lanes.At(manager.maps().laneOfRoadLane.at(1u));
    TrafficGraphNode* obstacle = lane->endNode;
    ASSERT_TRUE(obstacle->IsObstacle());
    EXPECT_NE(lane->isBranch, 0) << "the lane ends where the vehicle asks to pass";
    const TrafficLane* rest = r.lanes.At(obstacle->FindOutgoing(lane->slot)->front()->lane);
    ASSERT_NE(rest->successor, nullptr) << "the rest runs on into the second road";
    const auto vehicle = static_cast<uint32_t>(manager.driverOfVehicle(0));
    ASSERT_NE(r.drivers.At(vehicle)->handle.vehicle, nullptr);
    manager.SetObstacleGroupActive(group, true);
    EXPECT_EQ(obstacle->Request(r, vehicle, lane->slot, false), static_cast<int32_t>(rest->slot));
    EXPECT_EQ(obstacle->BlockingQuery(vehicle), -2) << "held while active";
    manager.SetObstacleGroupActive(group, false);
    EXPECT_EQ(obstacle->BlockingQuery(vehicle), kNoLane) << "and let on once lifted";
}

// A world entity as the entity grid hands it over.
class Entity final : public MovingObject {
public:
    Entity(int32_t kind, int32_t id, Vec3 at) : kind_(kind), at_(at) { gridId = id; }
    int32_t Kind() const override { return kind_; }
    Vec3 Position() const override { return at_; }
    Vec3 Velocity() const override { return {}; }
    Mat3 Rotation() const override { return {}; }
    float Mass() const override { return 1000.0f; }
    MovingBounds Bounds() const override { return {}; }

private:
    int32_t kind_;
    Vec3 at_;
};

TEST(TrafficManager, ContactsWithTheEntitiesNearTheTraffic) {
    Prepared p;
    p.traffic.record.Cars[2].TrailerIndex = 5;  // tows trailer 5
    Entity car(kMovingPlayerCar, kEntityCar + 0, {0, 0, 0});
    Entity far(kMovingLooseProp, kEntityLooseProp + 1, {0, 0, 1800});
    Entity traffic(kMovingTraffic, kEntityTraffic + 2, {0, 0, 100});
    Entity trailer(kMovingTrailer, kEntityTrailer + 5, {0, 0, 50});
    // The trailer comes near first: an obstacle until its vehicle's contact
    // is made, and linked to the driver only when it comes again.
    p.manager.ObjectAppeared(trailer);
    p.manager.ObjectAppeared(car);
    p.manager.ObjectAppeared(far);
    std::vector<TrafficContact*> near;
    EXPECT_EQ(p.manager.ObstaclesNear({0, 0, 0}, near), 2u) << "the car and the trailer; the prop is too far";
    p.manager.ObjectAppeared(traffic);
    TrafficDriver* d = p.Driver(2);
    EXPECT_EQ(d->contactSlot, p.manager.contactOfEntity(kEntityTraffic + 2));
    EXPECT_EQ(d->trailerContactSlot, p.manager.contactOfEntity(kEntityTrailer + 5));
    near.clear();
    EXPECT_EQ(p.manager.ObstaclesNear({0, 0, 0}, near), 1u) << "the trailer is its vehicle's now";
    p.manager.ObjectVanished(trailer, kEntityTrailer + 5);
    EXPECT_EQ(d->trailerContactSlot, -1);
    EXPECT_EQ(p.manager.contactOfEntity(kEntityTrailer + 5), -1);
    p.manager.ObjectVanished(traffic, kEntityTraffic + 2);
    EXPECT_EQ(d->contactSlot, -1);
    p.manager.ObjectVanished(far, kEntityLooseProp + 1);
    p.manager.ObjectVanished(far, kEntityLooseProp + 1);  // unknown now: nothing
    EXPECT_EQ(p.manager.Registry().contacts.count(), 1u);
    // The preparation of a new race deletes every contact.
    p.manager.PrepareGraph();
    EXPECT_EQ(p.manager.Registry().contacts.count(), 0u);
}

TEST(TrafficManager, VehicleEventsThatMakeADriverGiveUp) {
    struct Case {
        int32_t code;
        float value;
        bool givesUp;
    };
    const Case cases[] = {
        {kVehicleExploded, 0.0f, true},
        {kVehicleWheelLost, 0.0f, true},
        {kVehicleTrailerWheelLost, 0.0f, true},
        {kVehicleCouplingReleased, 0.0f, true},
        {kVehicleTrailerTouched, 9.0f, false},
        {kVehicleContact, 9.0f, false},
        {kVehicleDeepDent, 9.0f, false},
        {kVehicleDent, 1.0f, false},
        {kVehicleDent, 1.5f, true},
    };
    for (const Case& c : cases) {
        Prepared p;
        p.traffic.record.Cars[1].SetSignal(4, 1);
        p.manager.OnVehicleEvent(1, c.code, c.value, 0);
        EXPECT_EQ(p.Driver(1)->halted, c.givesUp) << c.code << " " << c.value;
        EXPECT_EQ(p.traffic.record.Cars[1].Signals[4], c.givesUp ? 0 : 1) << c.code;
    }
    // Outside the traffic, or a vehicle still reacting to a hit: ignored.
    Prepared p;
    p.manager.OnVehicleEvent(6, kVehicleExploded, 0.0f, 0);
    p.manager.OnVehicleEvent(-1, kVehicleExploded, 0.0f, 0);
    p.traffic.record.Cars[0].ReactionTimer = 1.0f;
    p.manager.OnVehicleEvent(0, kVehicleExploded, 0.0f, 0);
    EXPECT_FALSE(p.Driver(0)->halted);
}

TEST(TrafficManager, TheHornClearsOneCarTheSirenAChain) {
    Prepared p;
    // The player at t = 0.1 on the first road heading +z; vehicles ahead in
    // the lane with it at 0.2, 0.35, 0.5 (100, 250, 400 units ahead) and on
    // the next road; oncoming ones on the reversed lane at 0.3 and 0.05.
    TrafficLane* with = p.Lane(0, 1);
    TrafficLane* against = p.Lane(0, 0);
    p.Put(0, with, 0.2f);
    p.Put(1, with, 0.35f);
    p.Put(2, with, 0.5f);
    p.Put(3, p.Lane(1, 1), 0.1f);
    p.Put(4, against, 0.3f);
    p.Put(5, against, 0.05f);
    TrafficPlayerCar player;
    player.present = true;
    player.segment = 0;
    player.parameter = 0.1f;
    player.forwardZ = 1.0f;
    p.manager.Start();
    p.manager.UpdateSpawning(0.04f, {});
    const auto timers = [&] {
        std::vector<float> t;
        for (int32_t i = 0; i < 6; ++i) {
            t.push_back(p.Driver(i)->makeWayTimer);
            p.Driver(i)->makeWayTimer = 0.0f;
        }
        return t;
    };
    p.manager.UpdateDriving(0.04f, true, player);
    EXPECT_EQ(timers(), (std::vector<float>{0, 0, 0, 0, 0, 0})) << "neither horn nor siren";
    p.manager.SetPlayerHorn(true);
    p.manager.UpdateDriving(0.04f, true, player);
    EXPECT_EQ(timers(), (std::vector<float>{5, 0, 0, 0, 5, 0}))
        << "the first ahead and the first oncoming within 300";
    p.manager.SetPlayerHorn(false);
    p.manager.SetPlayerSiren(1);
    p.manager.UpdateDriving(0.04f, true, player);
    EXPECT_EQ(timers(), (std::vector<float>{5, 5, 5, 0, 5, 0}))
        << "the chain within 600, and the oncoming one";
    p.manager.UpdateDriving(0.04f, false, player);
    EXPECT_EQ(timers(), (std::vector<float>{0, 0, 0, 0, 0, 0})) << "split screen with more cars";
}

// The whole life on the pack's "Town": built, prepared, registered, a
// driver set up on a lane with a junction claimed ahead, contacts made,
// restarted and shut down, twice, and the manager deleted: every block the
// manager made for its tables is freed again.
TEST(TrafficManager, TheTownsTrafficFromLoadToUnload) {
    std::vector<uint8_t> bytes;
    {
        const std::string text =
            test::ReadFileText(test::SharedDataPack() + "/Scenarios/Town/V1/Tracks/Roads.net");
        bytes.assign(text.begin(), text.end());
    }
    MemorySource source(bytes);
    RoadNet net;
    ASSERT_TRUE(net.Load(source));
    BareTraffic traffic(40);
    Entity car(kMovingPlayerCar, kEntityCar + 0, {0, 0, 0});
    Entity vehicle(kMovingTraffic, kEntityTraffic + 3, {0, 0, 100});
    test::TrackAllocations(true);
    for (int life = 0; life < 2; ++life) {
        auto manager = std::make_unique<TrafficManager>(traffic.record);
        for (int round = 0; round < 2; ++round) {
            manager->Reset(net, 1);
            const int32_t group = manager->CreateObstacleGroup();
            manager->AddStopLineCrossing(group, 0, 0, 0.5f);
            manager->PrepareGraph();
            manager->SetObstacleGroupActive(group, true);
            manager->RegisterVehicles();
            TrafficRegistry& r = manager->Registry();
            EXPECT_EQ(r.drivers.count(), 40u);
            EXPECT_GT(r.lanes.count(), 100u);
            manager->ObjectAppeared(car);
            manager->ObjectAppeared(vehicle);
            // A driver on the first street lane whose end needs a claim.
            TrafficDriver& d = *r.drivers.At(static_cast<uint32_t>(manager->driverOfVehicle(3)));
            d.handle.vehicle = nullptr;
            TrafficLane* lane = nullptr;
            for (TrafficLane* l : r.lanes)
                if (lane == nullptr && l->isJunction == 0 && l->isBranch != 0 && l->endsHere == 0) lane = l;
            ASSERT_NE(lane, nullptr);
            SetUpDriver(d, r, d.vehicleId, *lane, lane->tStart);
            EXPECT_NE(RequestJunction(*d.path, false), -1);
            manager->Shutdown();
            EXPECT_FALSE(manager->HasRegistry());
            EXPECT_EQ(manager->obstacleGroupCount(), 0u);
        }
        manager.reset();
    }
    test::TrackAllocations(false);
    EXPECT_FALSE(test::AllocationTableFull());
    EXPECT_EQ(test::LiveAllocations(), 0) << "blocks of the manager not freed";
}

}  // namespace
}  // namespace bm
