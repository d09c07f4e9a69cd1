// The driving of a traffic vehicle on small hand-made graphs with test
// vehicles: its set-up by size and its spawn speed, the speed control
// (standing, cruising towards a far stop, braking inside the zone), giving
// up off the path, following the vehicle ahead, and the passage of
// junctions (waiting, the second of two junctions refused, a standing
// vehicle's claim, a stretch to be kept clear past a node).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/random.h"
#include "tests/support/fake_traffic_vehicle.h"
#include "tests/traffic/driving/lane_chain.h"
#include "traffic/driving/driver_setup.h"
#include "traffic/driving/planned_path.h"
#include "traffic/driving/traffic_driving.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_registry.h"

namespace bm {
namespace {

using test::Chain;
using test::FakeTrafficVehicle;

// A vehicle at z on the chain's lanes (which lie at x = 3), set up there.
void Place(Chain& c, TrafficDriver& d, FakeTrafficVehicle& vehicle, float z, float speed = 0.0f) {
    vehicle.position[0] = 3.0f;
    vehicle.position[2] = z;
    vehicle.speed = speed;
    d.handle.vehicle = &vehicle;
    const auto lane = static_cast<size_t>(z / 100.0f);
    SetUpDriver(d, c.registry, d.vehicleId, *c.lanes[lane], z / 100.0f - static_cast<float>(lane));
}

TEST(DriverSetUp, TheSizeClasses) {
    struct Case {
        float rear;
        bool trailer;
        float brake, size, gapBase, obstacle;
    };
    const Case cases[] = {
        {-20.0f, false, 2.0f, 0.75f, 3.0f, 2.0f},   {-30.0f, true, 2.0f, 0.75f, 3.0f, 2.0f},
        {-50.0f, false, 3.0f, 0.7f, 8.0f, 2.0f},    {-50.0f, true, 3.0f, 0.65f, 8.0f, 1.0f},
        {-100.0f, false, 3.5f, 0.63f, 10.0f, 2.0f}, {-100.0f, true, 3.5f, 0.55f, 10.0f, 2.0f},
    };
    for (const Case& k : cases) {
        Chain c(2);
        FakeTrafficVehicle vehicle;
        vehicle.rear = k.rear;
        vehicle.trailer = k.trailer;
        SimpleRandomState() = 12345;
        const int32_t r = static_cast<int32_t>(SimpleRandom() & 0x7FFF) % 100;
        const int32_t bias = static_cast<int32_t>(SimpleRandom() & 0x7FFF) % 1000;
        const int32_t gap = static_cast<int32_t>(SimpleRandom() & 0x7FFF) % 800;
        SimpleRandomState() = 12345;
        Place(c, c.driver, vehicle, 50.0f);
        const TrafficDriver& d = c.driver;
        SCOPED_TRACE(k.rear);
        EXPECT_FLOAT_EQ(d.speedFactor, static_cast<float>(r) * 0.001f + 0.85f);
        EXPECT_EQ(d.brakeFactor, k.brake);
        EXPECT_EQ(d.sizeSpeedFactor, k.size);
        EXPECT_FLOAT_EQ(d.gapFactor, 2.0f * static_cast<float>(r) * 0.001f + k.gapBase);
        EXPECT_EQ(d.obstacleFactor, k.obstacle);
        EXPECT_FLOAT_EQ(d.lateralBias, static_cast<float>(bias - 500) * 0.01f);
        EXPECT_FLOAT_EQ(d.standstillGap, static_cast<float>(gap + 20) * 0.01f);
        EXPECT_TRUE(d.active);
        EXPECT_EQ(d.lookAhead, 12.0f);
        EXPECT_EQ(d.current, c.lanes[0]);
        EXPECT_EQ(c.PathLanes(), (std::vector<size_t>{0, 1}));
        EXPECT_EQ(c.lanes[0]->vehicles.size(), 1u);
    }
}

// The spawn speed: behind a stopped leader the leader's speed (0); at the
// very end of a path that ends, the speed whose speed distance is the
// distance left (2.08 m/s at 0) by the driver's share; on a long free path
// the lane's speed by that share.
TEST(DriverSetUp, TheSpawnSpeed) {
    {
        Chain c(3);
        FakeTrafficVehicle leader, follower;
        TrafficDriver& ahead = c.AddDriver();
        Place(c, ahead, leader, 60.0f);
        Place(c, c.driver, follower, 20.0f);
        EXPECT_EQ(SpawnSpeed(c.driver, Vec3{3.0f, 0.0f, 20.0f}), 0.0f);
        EXPECT_EQ(c.driver.leader, &ahead);
    }
    {
        Chain c(1);
        FakeTrafficVehicle vehicle;
        Place(c, c.driver, vehicle, 99.99f);
        c.driver.param = 1.0f;
        EXPECT_NEAR(SpawnSpeed(c.driver, Vec3{3.0f, 0.0f, 100.0f}), 2.08f * c.driver.speedFactor, 1e-4f);
    }
    {
        Chain c(10);
        FakeTrafficVehicle vehicle;
        Place(c, c.driver, vehicle, 0.0f);
        EXPECT_NEAR(SpawnSpeed(c.driver, Vec3{3.0f, 0.0f, 0.0f}), 10.0f * c.driver.speedFactor, 1e-4f);
    }
}

// A released driver leaves no occupant and no claim behind.
TEST(DriverSetUp, AReleasedDriverLeavesNothingBehind) {
    Chain c(3);
    c.lanes[0]->isBranch = 1;
    TrafficGraphNode& node = *c.lanes[0]->endNode;
    node.Connect(c.lanes[0]->slot, c.lanes[1]->slot, 4, -1);
    FakeTrafficVehicle vehicle;
    Place(c, c.driver, vehicle, 90.0f);
    ASSERT_NE(RequestJunction(c.path(), false), -1);
    ASSERT_EQ(node.reservations.size(), 1u);
    ReleaseDriver(c.driver);
    EXPECT_FALSE(c.driver.active);
    EXPECT_TRUE(c.path().lanes.empty());
    EXPECT_TRUE(c.path().claims.empty());
    EXPECT_TRUE(node.reservations.empty());
    EXPECT_TRUE(c.lanes[0]->vehicles.empty());
    EXPECT_TRUE(c.driver.registeredLanes.empty());
}

// Standing at the end of its path the vehicle holds the brake with the
// throttle at 0 and the steering straight.
TEST(TrafficDriving, StandingBeforeTheEndHoldsTheBrake) {
    Chain c(1);
    FakeTrafficVehicle vehicle;
    Place(c, c.driver, vehicle, 95.0f);
    vehicle.gas = vehicle.steering = 0.5f;
    DriveStep(c.driver, 0.1f);
    EXPECT_EQ(vehicle.brake, 1.0f);
    EXPECT_EQ(vehicle.gas, 0.0f);
    EXPECT_EQ(vehicle.steering, 0.0f);
    EXPECT_GE(c.driver.lookAhead, 40.0f) << "at least the front extent and 20";
}

// The speed control of a small car (braking zone twice the speed
// distance) at 10 m/s (speed distance 126.7): a stop beyond the zone does
// not brake, inside it the brake rises linearly towards the speed distance,
// and under the nose it is full.
TEST(TrafficDriving, TheSpeedControlBrakesOnlyInsideTheZone) {
    struct Case {
        float limit, distance, gas, brake;
    };
    const float d = SpeedDistance(10.0f);
    for (const Case k : {Case{0.0f, 300.0f, 1.0f, 0.0f}, Case{0.0f, 2.0f * d, 1.0f, 0.0f},
                         Case{0.0f, 200.0f, 0.0f, 1.0f - (200.0f - d) / d}, Case{0.0f, 100.0f, 0.0f, 1.0f},
                         Case{0.0f, 10.0f, 0.0f, 1.0f}, Case{12.0f, 50.0f, 1.0f, 0.0f}}) {
        Chain c(3, 20.0f);
        FakeTrafficVehicle vehicle;
        Place(c, c.driver, vehicle, 10.0f, 10.0f);
        c.driver.brakeFactor = 2.0f;
        const Pedals p = SpeedControl(c.driver, 10.0f, k.limit, k.distance, d, 0.1f);
        SCOPED_TRACE(k.distance);
        if (k.gas > 0.0f) {
            EXPECT_GT(p.gas, 0.0f);
        } else {
            EXPECT_EQ(p.gas, 0.0f);
        }
        EXPECT_NEAR(p.brake, k.brake, 1e-4f);
    }
}

// Off its path (3 m, or 5 m on a junction's lane) for more than a fifth of
// a second in all, the vehicle gives up: hazard lights, horn off, an empty
// path, full brake. A lane change drifts far wider without giving up.
TEST(TrafficDriving, GivingUpOffThePath) {
    struct Case {
        float off;
        bool junction, laneChange, givesUp;
    };
    for (const Case k : {Case{35.0f, false, false, true}, Case{25.0f, false, false, false},
                         Case{45.0f, true, false, false}, Case{55.0f, true, false, true},
                         Case{60.0f, false, true, false}, Case{-60.0f, false, true, false}}) {
        SCOPED_TRACE(k.off);
        Chain c(3);
        FakeTrafficVehicle vehicle;
        Place(c, c.driver, vehicle, 20.0f, 5.0f);
        vehicle.position[0] = 3.0f + k.off;
        vehicle.Signals[4] = 1;
        c.lanes[0]->isJunction = k.junction ? 1 : 0;
        c.driver.laneChangeActive = k.laneChange;
        const float dt = 0.0625f;
        for (int frame = 1; frame <= 4; ++frame)
            DriveStep(c.driver, dt);
        EXPECT_FALSE(c.driver.halted) << "0.1875 s off the path";
        for (int frame = 5; frame <= 40; ++frame)
            DriveStep(c.driver, dt);
        EXPECT_EQ(c.driver.halted, k.givesUp);
        if (k.givesUp) {
            EXPECT_EQ(vehicle.Signals[2], 1);
            EXPECT_EQ(vehicle.Signals[4], 0);
            EXPECT_TRUE(c.path().lanes.empty());
            EXPECT_EQ(vehicle.brake, 1.0f);
            EXPECT_EQ(vehicle.gas, 0.0f);
        }
    }
}

// Following: a leader standing closer than the two vehicles' lengths and
// the standstill gap brakes the follower fully; a follower slower than its
// leader is not held back while the gap is above the margin, however
// small; of a leader on the lane and one on the lane being left the nearer
// leads.
TEST(TrafficDriving, FollowingTheVehicleAhead) {
    {
        Chain c(3);
        FakeTrafficVehicle leader, follower;
        TrafficDriver& ahead = c.AddDriver();
        Place(c, ahead, leader, 60.0f);
        Place(c, c.driver, follower, 20.0f, 5.0f);
        DriveStep(c.driver, 0.1f);
        EXPECT_EQ(c.driver.leader, &ahead);
        EXPECT_EQ(follower.brake, 1.0f);
        EXPECT_EQ(follower.gas, 0.0f);
    }
    struct Case {
        float at;  // the leader's z, the follower at 20 with 5 m/s
        bool binds;
    };
    // Gap = distance - 20 (front) - 20 (the leader's rear) - 20 (standstill
    // gap above 2.7 m/s): at - 80; the margin is 0 at 5 m/s behind 10 m/s.
    for (const Case k : {Case{81.0f, false}, Case{79.0f, true}, Case{200.0f, false}}) {
        SCOPED_TRACE(k.at);
        Chain c(3);
        FakeTrafficVehicle leader, follower;
        TrafficDriver& ahead = c.AddDriver();
        Place(c, ahead, leader, k.at, 10.0f);
        Place(c, c.driver, follower, 20.0f, 5.0f);
        SpeedScan(c.path());
        c.driver.leader = FindLeader(c.path());
        ASSERT_EQ(c.driver.leader, &ahead);
        float limit = 10.0f, distance = 1000.0f;
        EXPECT_EQ(FollowLeader(c.driver, Vec3{3.0f, 0.0f, 20.0f}, 5.0f, limit, distance), k.binds);
        if (k.binds) {
            EXPECT_EQ(limit, 10.0f);
            EXPECT_NEAR(distance, k.at - 80.0f, 1e-3f);
        }
    }
    {
        // During a change to the left the vehicle also looks on the lane it
        // left, now on its right.
        Chain c(2);
        Chain side(2);
        c.lanes[0]->sideLane1 = side.lanes[0];
        FakeTrafficVehicle a, b, follower;
        TrafficDriver& onLane = c.AddDriver();
        Place(c, onLane, a, 80.0f);
        side.driver.handle.vehicle = &b;
        side.driver.param = 0.5f;
        b.position[0] = 9.0f;
        b.position[2] = 50.0f;
        EnterLane(side.driver, *side.lanes[0]);
        Place(c, c.driver, follower, 20.0f);
        c.driver.changingLeft = 1;
        EXPECT_EQ(FindLeader(c.path()), &side.driver);
        side.driver.param = 0.9f;
        b.position[2] = 90.0f;
        EXPECT_EQ(FindLeader(c.path()), &onLane);
        KeepOnlyLane(side.driver, nullptr);
    }
}

// A junction at the end of lane 0 (node 1) with one way on, lane 1.
struct Junction : Chain {
    Junction() : Chain(3) {
        lanes[0]->isBranch = 1;
        node().Connect(lanes[0]->slot, lanes[1]->slot, 4, -1);
    }
    TrafficGraphNode& node() { return *lanes[0]->endNode; }
};

// Standing before a junction whose way is taken, the vehicle waits; after
// 5 s it asks again with the waited-too-long flag (which takes only a way
// that is free now: none, so the request is refused), and once the way is
// free it is given and passed.
TEST(JunctionPassage, AFiveSecondWaitAsksAgain) {
    Junction j;
    FakeTrafficVehicle vehicle;
    Place(j, j.driver, vehicle, 95.0f);
    TrafficTransition& way = *j.node().FindOutgoing(j.lanes[0]->slot)->front();
    way.conflicts.push_back(999);
    j.node().occupancy[999].push_back(77);
    for (int frame = 1; frame <= 11; ++frame) {
        DriveStep(j.driver, 0.5f);
        EXPECT_EQ(j.driver.pendingConnection, static_cast<int32_t>(j.lanes[1]->slot)) << frame;
    }
    EXPECT_NEAR(j.driver.junctionWaitTimer, 5.5f, 1e-4f);
    DriveStep(j.driver, 0.5f);
    EXPECT_EQ(j.driver.pendingConnection, -1) << "asked again with the flag, refused";
    j.node().occupancy.clear();
    DriveStep(j.driver, 0.5f);
    EXPECT_EQ(j.driver.pendingConnection, -1) << "given and passed";
    EXPECT_EQ(j.driver.junctionWaitTimer, 0.0f);
    EXPECT_EQ(j.PathLanes(), (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(HasClaim(j.path(), static_cast<int32_t>(j.node().slot)));
}

// Two junctions joined by a lane shorter than 20 are passed as one: when the
// second refuses, the vehicle stays before the first with no claim left.
TEST(JunctionPassage, ARefusedSecondJunctionLeavesNoClaim) {
    Junction j;
    j.lanes[2]->tEnd = 0.1f;  // 10 units long
    j.lanes[1]->isBranch = 0;
    j.lanes[1]->successor = j.lanes[2];
    j.lanes[1]->endNode->Connect(j.lanes[1]->slot, j.lanes[2]->slot, 4, -1);
    j.lanes[2]->isBranch = 1;  // its node has no way on: it refuses
    FakeTrafficVehicle vehicle;
    Place(j, j.driver, vehicle, 90.0f);
    int32_t pending = RequestJunction(j.path(), false);
    ASSERT_EQ(pending, static_cast<int32_t>(j.lanes[1]->slot));
    EXPECT_TRUE(PassJunction(j.path(), pending));
    EXPECT_EQ(pending, -1);
    EXPECT_TRUE(j.path().claims.empty());
    EXPECT_EQ(j.PathLanes(), std::vector<size_t>{0});
    EXPECT_TRUE(j.node().reservations.empty());
    EXPECT_TRUE(j.node().occupancy.empty());
}

// A node whose far side is to be kept clear (a level crossing's stop line,
// 160 to as far past the rails) at the end of lane 0 (z = 100): a vehicle
// drives past it only with room beyond for its length (40) and its
// standstill gap (20), 220 in all, measured to the rear of the car ahead
// or to where that car would stop braking from its speed now. Short of
// room it waits at the node, and one that has passed it while it can still
// stop before the node turns back to it when the room goes.
// Five lanes, the node at the end of lane 0 to be kept clear for 160 past
// it, a car ahead and the vehicle (its standstill gap 20).
struct KeptClear : Chain {
    KeptClear() : Chain(5) {
        lanes[0]->isBranch = 1;
        lanes[0]->endNode->Connect(lanes[0]->slot, lanes[1]->slot, 1, -1);
        lanes[0]->endNode->keepClear = 160.0f;
    }
    void PlaceBoth(float aheadZ, float aheadSpeed, float z, float speed) {
        Place(*this, other, ahead, aheadZ, aheadSpeed);
        Place(*this, driver, vehicle, z, speed);
        driver.standstillGap = 20.0f;
    }
    FakeTrafficVehicle ahead, vehicle;
    TrafficDriver& other = AddDriver();
};

TEST(JunctionPassage, AStretchToBeKeptClearIsEnteredOnlyWithRoomPastIt) {
    struct Case {
        float z;      // the car ahead, on lane 3 or 4
        float speed;  // its speed
        bool passes;
    };
    // Its rear 20 behind its centre: at z - 120 past the node; 10 m/s add
    // 127 of braking, 5 m/s 50.
    for (const Case k : {Case{330.0f, 0.0f, false}, Case{350.0f, 0.0f, true}, Case{300.0f, 5.0f, true},
                         Case{300.0f, 2.0f, false}, Case{250.0f, 10.0f, true}}) {
        SCOPED_TRACE(k.z);
        SCOPED_TRACE(k.speed);
        KeptClear c;
        c.PlaceBoth(k.z, k.speed, 95.0f, 0.0f);
        DriveStep(c.driver, 0.04f);
        if (k.passes) {
            EXPECT_EQ(c.driver.pendingConnection, -1);
            EXPECT_EQ(c.PathLanes(), (std::vector<size_t>{0, 1}));
        } else {
            EXPECT_EQ(c.driver.pendingConnection, static_cast<int32_t>(c.lanes[1]->slot)) << "waits";
            EXPECT_EQ(c.PathLanes(), std::vector<size_t>{0});
            EXPECT_EQ(c.vehicle.gas, 0.0f);
        }
    }
    struct Moving {
        float z;  // the vehicle's, at 5 m/s (50 to stop)
        bool turnsBack;
    };
    for (const Moving k : {Moving{20.0f, true}, Moving{80.0f, false}}) {
        SCOPED_TRACE(k.z);
        KeptClear c;
        c.PlaceBoth(450.0f, 0.0f, k.z, 5.0f);
        DriveStep(c.driver, 0.04f);
        ASSERT_EQ(c.PathLanes(), (std::vector<size_t>{0, 1})) << "room: passed";
        // The car ahead comes back to stand at 330, its rear 210 past the
        // node.
        c.ahead.position[2] = 330.0f;
        c.other.param = 0.3f;
        KeepOnlyLane(c.other, nullptr);
        EnterLane(c.other, *c.lanes[3]);
        DriveStep(c.driver, 0.04f);
        const std::vector<size_t> expected = k.turnsBack ? std::vector<size_t>{0} : std::vector<size_t>{0, 1};
        EXPECT_EQ(c.PathLanes(), expected);
    }
}

// A claim is released only once the vehicle has driven forwards past the
// junction by 50 and its rear length; standing or reversing it keeps it.
TEST(JunctionPassage, AStandingVehicleKeepsItsClaim) {
    Junction j;
    FakeTrafficVehicle vehicle;
    Place(j, j.driver, vehicle, 90.0f);
    SpeedScan(j.path());
    int32_t pending = RequestJunction(j.path(), false);
    ASSERT_NE(pending, -1);
    EXPECT_FALSE(PassJunction(j.path(), pending));
    const auto id = static_cast<int32_t>(j.node().slot);
    ASSERT_TRUE(HasClaim(j.path(), id));
    EXPECT_NEAR(j.path().claims.front().distance, -110.0f, 1e-3f) << "10 to the junction, 100 through";
    float lateral = 0.0f;
    for (int frame = 0; frame < 10; ++frame)
        Track(j.path(), Vec3{3.0f, 0.0f, 90.0f}, Vec3{3.0f, 0.0f, 130.0f}, false, lateral);
    EXPECT_TRUE(HasClaim(j.path(), id));
    AdvanceClaims(j.path(), 179.0f);  // 69 beyond: within 50 + the rear length of 20
    EXPECT_TRUE(HasClaim(j.path(), id));
    AdvanceClaims(j.path(), 2.0f);
    EXPECT_FALSE(HasClaim(j.path(), id));
    EXPECT_TRUE(j.node().reservations.empty());
}

}  // namespace
}  // namespace bm
