// The traffic's reactions on a straight road of two lanes side by side with
// test vehicles: the lane changes (an empty target lane, the room ahead and
// behind, what refuses a change, the drift across and its end), the
// make-way offset, and the obstacle prediction (creeping past a parked car,
// stopping for a blocking one, slowing for light things, flash and horn,
// two contacts that move alike, a passing car beside a stop far ahead, a
// car that overtakes beside two standing ones).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/moving_object.h"
#include "platform/random.h"
#include "tests/support/fake_traffic_vehicle.h"
#include "traffic/driving/driver_setup.h"
#include "traffic/driving/lane_changes.h"
#include "traffic/driving/obstacle_prediction.h"
#include "traffic/driving/planned_path.h"
#include "traffic/driving/traffic_driving.h"
#include "traffic/graph/traffic_contacts.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_graph_build.h"
#include "traffic/graph/traffic_registry.h"

namespace bm {
namespace {

using test::FakeTrafficVehicle;

using Thing = test::MovingThing;

// A straight road 1000 long along +z with two lanes along it: the left one
// at offset 3 (x = 3), the right one at 9.
struct TwoLanes {
    TrafficRegistry registry;
    TrafficLane* left = nullptr;
    TrafficLane* right = nullptr;
    std::vector<std::unique_ptr<FakeTrafficVehicle>> vehicles;
    std::vector<std::unique_ptr<Thing>> things;

    TwoLanes() {
        const uint32_t a = CreateGraphNode(registry), b = CreateGraphNode(registry);
        const uint32_t road =
            CreateRoad(registry, a, b, {{0, 0, 0}, {0, 0, 1000}, {0, 0, 1000}, {0, 0, 1000}}, 0, 0, 0);
        left = registry.lanes.At(CreateLane(registry, road, 0, 0, 3.0f, 0, 10.0f, 0.0f, 1.0f));
        right = registry.lanes.At(CreateLane(registry, road, 0, 0, 9.0f, 0, 10.0f, 0.0f, 1.0f));
        LinkSideBySide(*left, *right);
        left->isBranch = right->isBranch = 1;
    }
    // A driver of a test vehicle at z on the lane, moving at speed along
    // +z, with a contact of its own (not an obstacle).
    TrafficDriver& Add(TrafficLane& lane, float z, float speed) {
        auto owned = std::make_unique<TrafficDriver>();
        TrafficDriver& d = *owned;
        d.slot = registry.drivers.Add(std::move(owned));
        d.vehicleId = static_cast<int32_t>(d.slot);
        vehicles.push_back(std::make_unique<FakeTrafficVehicle>());
        FakeTrafficVehicle& v = *vehicles.back();
        v.position[0] = lane.offset;
        v.position[2] = z;
        v.speed = speed;
        d.handle.vehicle = &v;
        SetUpDriver(d, registry, d.vehicleId, lane, z / 1000.0f);
        d.gapFactor = 3.0f;
        Thing& own = AddThing();
        own.vehicle = &v;
        d.contactSlot = static_cast<int32_t>(AddContact(own, false));
        return d;
    }
    Thing& AddThing() {
        things.push_back(std::make_unique<Thing>());
        return *things.back();
    }
    uint32_t AddContact(Thing& thing, bool obstacle) {
        auto contact = std::make_unique<TrafficContact>();
        contact->isObstacle = obstacle;
        contact->entity = &thing;
        TrafficContact& c = *contact;
        c.slot = registry.contacts.Add(std::move(contact));
        return c.slot;
    }
    // A standing (or moving) obstacle at (x, z).
    Thing& Obstacle(float x, float z, int32_t kind = kMovingComputerCar, float mass = 1200.0f) {
        Thing& t = AddThing();
        t.position = {x, 0.0f, z};
        t.kind = kind;
        t.mass = mass;
        AddContact(t, true);
        return t;
    }
    FakeTrafficVehicle& VehicleOf(const TrafficDriver& d) {
        return *static_cast<FakeTrafficVehicle*>(d.handle.vehicle);
    }
};

bool Entered(const TrafficLane& lane, const TrafficDriver& d) {
    for (const TrafficDriver* o : lane.vehicles)
        if (o == &d) return true;
    return false;
}

// A target lane with nobody on it is taken: the path starts on it, shifted
// back by the lanes' distance so that the vehicle drifts across; the right
// indicator shows, and the vehicle stays entered on the lane it left.
TEST(LaneChange, AnEmptyTargetLaneIsTaken) {
    TwoLanes road;
    TrafficDriver& d = road.Add(*road.left, 400.0f, 10.0f);
    EXPECT_FALSE(ChangeLeft(d)) << "no lane to the left";
    ASSERT_TRUE(ChangeRight(d));
    EXPECT_EQ(d.current, road.right);
    EXPECT_EQ(d.path->lanes.front(), road.right);
    EXPECT_EQ(d.previousLane, road.left);
    EXPECT_EQ(d.path->laneShift, 3.0f - 9.0f);
    EXPECT_TRUE(d.laneChangeActive);
    EXPECT_EQ(d.changingRight, 1);
    EXPECT_EQ(road.VehicleOf(d).Signals[1], 1);
    EXPECT_TRUE(Entered(*road.right, d));
    EXPECT_TRUE(Entered(*road.left, d));
    EXPECT_FALSE(ChangeRight(d)) << "a change to the right is under way";
}

// Room on the target lane: four times the margin ahead, once behind (the
// margin here 70: 10 m/s by a gap factor of 3, and the two vehicles' ends
// of 20).
TEST(LaneChange, TheRoomAheadIsFourTimesTheRoomBehind) {
    struct Case {
        float other;  // the other vehicle's z on the target lane; ours at 400
        bool taken;
    };
    for (const Case k : {Case{650.0f, false}, Case{690.0f, true}, Case{340.0f, false}, Case{320.0f, true}}) {
        SCOPED_TRACE(k.other);
        TwoLanes road;
        road.Add(*road.right, k.other, 10.0f);
        TrafficDriver& d = road.Add(*road.left, 400.0f, 10.0f);
        EXPECT_EQ(TryLaneChange(d, *road.right), k.taken);
        EXPECT_EQ(d.current, k.taken ? road.right : road.left);
    }
}

// A connection pending at a junction, a lane the other way, and two lanes
// both on the road's centre line refuse a change.
TEST(LaneChange, WhatRefusesAChange) {
    for (const std::string what : {"pending connection", "other direction", "centre line"}) {
        SCOPED_TRACE(what);
        TwoLanes road;
        TrafficDriver& d = road.Add(*road.left, 400.0f, 10.0f);
        if (what == "pending connection") d.pendingConnection = 7;
        if (what == "other direction") road.right->reversed = 1;
        if (what == "centre line") road.left->offset = road.right->offset = 0.0f;
        EXPECT_FALSE(TryLaneChange(d, *road.right));
        EXPECT_EQ(d.current, road.left);
        EXPECT_FALSE(d.laneChangeActive);
    }
}

// The lane ends ahead: the driving step merges into the lane beside it
// (the only one), the vehicle drifts across, and once the shift is used up
// the change ends: indicator off, off the lane it left.
TEST(LaneChange, ALaneThatEndsIsLeftForTheNextOne) {
    TwoLanes road;
    road.left->endsHere = 1;
    road.right->tEnd = 1.0f;
    TrafficDriver& d = road.Add(*road.left, 700.0f, 10.0f);
    d.contactSlot = -1;
    FakeTrafficVehicle& v = road.VehicleOf(d);
    DriveStep(d, 0.04f);
    ASSERT_EQ(d.current, road.right) << "within 2 x 126.7 + 100 of the end";
    EXPECT_EQ(v.Signals[1], 1);
    EXPECT_EQ(v.Signals[0], 0);
    // Across on the new lane.
    v.position[0] = 9.0f;
    for (int frame = 0; frame < 3 && d.laneChangeActive; ++frame)
        DriveStep(d, 0.04f);
    EXPECT_FALSE(d.laneChangeActive);
    EXPECT_EQ(d.path->laneShift, 0.0f);
    EXPECT_EQ(d.changingRight, 0);
    EXPECT_EQ(v.Signals[1], 0);
    EXPECT_FALSE(Entered(*road.left, d));
    EXPECT_TRUE(Entered(*road.right, d));
    EXPECT_FALSE(d.halted);
}

// The make-way offset: 15 units aside while the request lasts (towards the
// side with a lane beside it, the other way without), none with 15 units or
// less of lane left, none on the rightmost lane of a one-way road of three.
TEST(MakeWay, FifteenUnitsAsideWhileThereIsRoom) {
    struct Case {
        const char* what;
        float z;
        float timer;
        bool leftLane;  // the vehicle on the left lane (a lane to its right)
        bool threeLanes;
        float offset;
    };
    for (const Case& k :
         {Case{"room", 500.0f, 5.0f, true, false, 15.0f},
          Case{"room, on the right lane", 500.0f, 5.0f, false, false, -15.0f},
          Case{"17 left", 983.0f, 5.0f, true, false, 15.0f}, Case{"14 left", 986.0f, 5.0f, true, false, 0.0f},
          Case{"no request", 500.0f, 0.0f, true, false, 0.0f},
          Case{"three lanes, rightmost", 500.0f, 5.0f, false, true, 0.0f},
          Case{"three lanes, with a lane right", 500.0f, 5.0f, true, true, 15.0f}}) {
        SCOPED_TRACE(k.what);
        TwoLanes road;
        road.left->road->oneWayThreeLanes = k.threeLanes ? 1 : 0;
        TrafficDriver& d = road.Add(k.leftLane ? *road.left : *road.right, k.z, 10.0f);
        d.makeWayTimer = k.timer;
        d.deviation = 0.0f;
        EXPECT_NEAR(MakeWayOffset(d), k.offset, 1e-3f);
    }
}

// A parked car ahead on the path: with its edge 1 m into the vehicle's
// footprint the request asks 3.6 m/s to creep past, blocking it asks 0; a
// light thing or a loose one is passed at 20 km/h. The request comes at
// the predicted time of contact (2 s at 10 m/s from 20 m away), at the
// distance before it less the margin and 2 m.
TEST(ObstaclePrediction, ParkedThingsAhead) {
    struct Case {
        const char* what;
        float x;
        int32_t kind;
        float mass;
        float speed;
        float shift;     // game units
        float distance;  // game units
    };
    // 1 m in: the footprints' sides 0.8 m apart at the closest approach
    // (margin 0.9 + 0.9 + 0.5 m); blocking: straight behind (2.2 + 2.2 + 0.5).
    for (const Case& k : {Case{"1 m into the lane", 11.0f, kMovingComputerCar, 1200.0f, 3.6f, -10.0f, 157.0f},
                          Case{"blocking", 3.0f, kMovingComputerCar, 1200.0f, 0.0f, 18.0f, 131.0f},
                          Case{"light", 3.0f, kMovingComputerCar, 150.0f, 5.55556f, 18.0f, 131.0f},
                          Case{"loose", 3.0f, kMovingLooseProp, 5000.0f, 5.55556f, 18.0f, 131.0f}}) {
        SCOPED_TRACE(k.what);
        TwoLanes road;
        TrafficDriver& d = road.Add(*road.left, 100.0f, 10.0f);
        road.Obstacle(k.x, 300.0f, k.kind, k.mass);
        float distance = 999.0f;
        const float shift = PredictObstacles(d, distance);
        ASSERT_EQ(d.speedRequests.size(), 1u);
        const auto& [time, request] = *d.speedRequests.begin();
        EXPECT_NEAR(time, 2.0f, 1e-4f);
        EXPECT_NEAR(request->speed, k.speed, 1e-4f);
        EXPECT_NEAR(shift, k.shift, 1e-2f) << "the overlap across the path";
        EXPECT_NEAR(request->shift, k.shift, 1e-2f);
        // 20 m less the margin less 2.
        EXPECT_NEAR(distance, k.distance, 0.5f);
        EXPECT_NEAR(request->distance, distance, 1e-3f);
    }
}

// Flash and horn: a car close ahead (1.4 s) flashes at a car of the
// computer drivers and flashes and honks at the player's.
TEST(ObstaclePrediction, ThePlayersCarGetsFlashAndHorn) {
    for (const int32_t kind : {kMovingPlayerCar, kMovingComputerCar}) {
        SCOPED_TRACE(kind);
        TwoLanes road;
        TrafficDriver& d = road.Add(*road.left, 100.0f, 10.0f);
        d.flashTimer = -0.5f;  // at rest after a pulse
        road.Obstacle(11.0f, 240.0f, kind);
        float distance = 0.0f;
        PredictObstacles(d, distance);
        EXPECT_GE(d.flashTimer, 0.3f);
        EXPECT_LE(d.flashTimer, 0.795f);
        if (kind == kMovingPlayerCar) {
            EXPECT_GE(d.hornTimer, 0.3f);
        } else {
            EXPECT_EQ(d.hornTimer, 0.0f);
        }
    }
}

// A car that moves exactly as the vehicle does never comes closer: it has
// no time of closest approach and posts nothing (the division by the
// relative speed's square would key a request by NaN); the parked car
// beside it keeps its request.
TEST(ObstaclePrediction, AContactMovingAlikeIsLeftOut) {
    TwoLanes road;
    TrafficDriver& d = road.Add(*road.left, 100.0f, 10.0f);
    road.Obstacle(11.0f, 300.0f);
    Thing& alike = road.Obstacle(3.0f, 250.0f);
    alike.velocity = {0.0f, 0.0f, 10.0f};
    float distance = 0.0f;
    PredictObstacles(d, distance);
    ASSERT_EQ(d.speedRequests.size(), 1u);
    for (const auto& [time, request] : d.speedRequests) {
        EXPECT_FALSE(std::isnan(time));
    }
    EXPECT_NEAR(d.speedRequests.begin()->first, 2.0f, 1e-4f);
    // A NaN key is equivalent to every key of the map: it would have
    // overwritten the parked car's request with one at the other's speed.
    EXPECT_NEAR(d.speedRequests.begin()->second->speed, 3.6f, 1e-4f);
}

// Nothing near, nothing posted; a thing behind is not seen, a train behind
// is.
TEST(ObstaclePrediction, BehindOnlyATrainCounts) {
    for (const int32_t kind : {kMovingComputerCar, kMovingTrain}) {
        SCOPED_TRACE(kind);
        TwoLanes road;
        TrafficDriver& d = road.Add(*road.left, 500.0f, 10.0f);
        Thing& behind = road.Obstacle(3.0f, 400.0f, kind, 50000.0f);
        behind.velocity = {0.0f, 0.0f, 20.0f};
        float distance = 5.0f;
        PredictObstacles(d, distance);
        EXPECT_EQ(d.speedRequests.empty(), kind != kMovingTrain);
    }
}

// What a contact asks for and where it asks it go together with the
// path's own limit: the road ends 90 m ahead (a stop there), and a car
// comes along the lane beside it, its side 0.6 m into the vehicle's
// footprint. It asks for no less than its own speed at its closest
// approach, which takes nothing from the stop far ahead: the vehicle drives
// on. A car standing in the lane instead asks the vehicle to stop before it.
TEST(ObstaclePrediction, AFarStopStaysWhereItIsWhenACarComesBy) {
    struct Case {
        const char* what;
        float x;
        float speed;  // the other car's, along -z
        bool brakes;
    };
    for (const Case& k : {Case{"coming by", 15.0f, 10.0f, false}, Case{"standing", 3.0f, 0.0f, true}}) {
        SCOPED_TRACE(k.what);
        TwoLanes road;
        TrafficDriver& d = road.Add(*road.left, 100.0f, 3.0f);
        Thing& other = road.Obstacle(k.x, 200.0f);
        other.velocity = {0.0f, 0.0f, -k.speed};
        DriveStep(d, 0.04f);
        const FakeTrafficVehicle& v = road.VehicleOf(d);
        if (k.brakes) {
            EXPECT_GT(v.brake, 0.5f);
            EXPECT_EQ(v.gas, 0.0f);
        } else {
            EXPECT_EQ(v.brake, 0.0f);
            EXPECT_GT(v.gas, 0.0f);
        }
    }
}

// Only a contact that is met asks for a speed: two cars stand in the lane
// 20 m and 40 m ahead, and a car overtakes 4 m to the side, just ahead of
// the vehicle (its closest approach a moment ago). The overtaking car posts
// nothing, so the earliest request is the near car's, at its own distance;
// had it posted, its request (keyed before the others) would have carried
// the far car's distance left over from the walk.
TEST(ObstaclePrediction, OnlyAContactThatIsMetAsksForASpeed) {
    TwoLanes road;
    TrafficDriver& d = road.Add(*road.left, 100.0f, 10.0f);
    road.Obstacle(3.0f, 300.0f);
    road.Obstacle(3.0f, 500.0f);
    Thing& overtaking = road.Obstacle(43.0f, 105.0f);
    overtaking.velocity = {0.0f, 0.0f, 20.0f};
    float distance = 0.0f;
    PredictObstacles(d, distance);
    ASSERT_EQ(d.speedRequests.size(), 2u);
    const auto& [time, request] = *d.speedRequests.begin();
    EXPECT_NEAR(time, 2.0f, 1e-4f);
    EXPECT_NEAR(request->distance, 131.0f, 0.5f);
    EXPECT_EQ(request->speed, 0.0f);
    EXPECT_NEAR(std::next(d.speedRequests.begin())->first, 4.0f, 1e-4f);
}

}  // namespace
}  // namespace bm
