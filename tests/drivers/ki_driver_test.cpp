// The computer driver: its order of cases, the module commands, revving on
// the start line, the track steering, the speed control and the nitro, and
// the track-race driver among other cars and traffic, on small straight
// tracks.

#include "drivers/ki_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "drivers/speed_advice.h"
#include "drivers/track_race.h"
#include "drivers/track_steering.h"
#include "platform/random.h"
#include "race/race_info.h"
#include "roads/car_roads.h"
#include "roads/track_position.h"
#include "tests/drivers/ai_fixtures.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kDt = 0.04f;
constexpr float kSpacing = 50.0f;  // units between track records

// A straight open track along +z, 8 m wide (edges at -40 and +40 units),
// and a car array whose cars stand on it.
class KiDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TrkWriter writer;
        writer.SetStraight(200, kSpacing);
        for (auto& s : writer.segments) {
            s.leftEdge = -400;
            s.rightEdge = 400;
            s.roadFlag = 1;
        }
        roads->track = test::TrackFromWriter(writer);
        cars->NumCars = 4;
        cars->PlayerCar = 3;
        for (int32_t i = 0; i < 4; ++i) {
            Car& car = (*cars)[i];
            car.Active = 1;
            car.IsParticipant = 1;
            car.Grip = 1.0f;
            car.MassCopy = 1000.0f;
            car.Body.mass = 1000.0f;
            car.TopSpeed = 60.0f;
            car.GearCount = 5;
            car.MaxRpm = 7000.0f;
            car.MountFront[2] = 0.0f;
            car.MountRear[2] = -26.0f;
            // Its box, and the corners in the order the car's handling
            // set-up lists them.
            const float lo[3] = {-8.0f, -5.0f, -20.0f}, hi[3] = {8.0f, 5.0f, 20.0f};
            const float corners[8][3] = {{hi[0], lo[1], hi[2]}, {hi[0], lo[1], lo[2]}, {lo[0], lo[1], lo[2]},
                                         {lo[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], hi[1], lo[2]},
                                         {lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]}};
            std::memcpy(car.BoxCorners, corners, sizeof corners);
            for (int k = 0; k < 3; ++k) {
                car.Bounds[k] = lo[k];
                car.Bounds[3 + k] = hi[k];
            }
            for (int w = 0; w < 4; ++w)
                car.WheelLoad[w] = 2500.0f;
            ResetKiDriver(*roads, car, 1.0f);
            car.Flags = kCarComputerDriven | kCarWheelContactBits;
        }
        context.Racers = 4;
    }

    Car& C(int32_t i) { return (*cars)[i]; }
    CarRoads& R(int32_t i) { return roads->cars[static_cast<size_t>(i)]; }

    // Puts a car at a lateral offset and a distance along the track (units),
    // heading along it at a speed.
    void Place(int32_t i, float lateral, float along, float speed) {
        Car& car = C(i);
        car.Pos[0] = lateral;
        car.Pos[1] = 0.0f;
        car.Pos[2] = along;
        car.Vel[0] = car.Vel[1] = 0.0f;
        car.Vel[2] = speed;
        car.Speed = speed;
        car.Body.velocity = {0.0f, 0.0f, speed};
        TrackPosition& tp = R(i).trackPosition;
        tp.segment = static_cast<int32_t>(along / kSpacing);
        UpdateTrackPosition(roads->track, tp, car.Pos[0], car.Pos[1], car.Pos[2]);
        UpdateRoadExtents(*roads, car);
    }

    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    std::unique_ptr<CarArray> cars = std::make_unique<CarArray>();
    KiDriverContext context;
};

// ---- The driver's frame -------------------------------------------------------

TEST_F(KiDriverTest, AnIdleCarBrakesGentlyWhileMovingAndHoldsAtRest) {
    struct Case {
        float speed;
        float brake, handbrake;
    };
    for (const Case c : {Case{3.0f, 0.5f, 0.0f}, Case{0.0f, 0.0f, 1.0f}, Case{1.0f, 0.0f, 1.0f}}) {
        Place(0, 0.0f, 1000.0f, c.speed);
        C(0).AiRole = kKiIdle;
        C(0).Throttle = 1.0f;
        UpdateKiDriver(*roads, *cars, C(0), context);
        EXPECT_EQ(C(0).Throttle, 0.0f) << c.speed;
        EXPECT_EQ(C(0).Brake, c.brake) << c.speed;
        EXPECT_EQ(C(0).Handbrake, c.handbrake) << c.speed;
        EXPECT_EQ(C(0).SteerTarget, 0.0f);
    }
}

TEST_F(KiDriverTest, TheFirstCaseThatAppliesEndsTheFrame) {
    // A flying start on a checkpoint track comes before idling: the car on
    // its start line takes the waypoint module even while idle.
    Place(0, 0.0f, 1000.0f, 3.0f);
    C(0).AiRole = kKiIdle;
    C(0).Flags |= kCarHeldAtStart;
    context.FlyingStartWaypoint = true;
    C(0).Brake = 0.25f;
    UpdateKiDriver(*roads, *cars, C(0), context);
    EXPECT_EQ(R(0).ki.KiModuleActive, 1);
    EXPECT_EQ(R(0).ki.KiModule, kKiModuleWaypoint);
    EXPECT_EQ(C(0).AiRole, kKiRaces);
    EXPECT_EQ(C(0).Brake, 0.25f) << "nothing else happens in that frame";

    // Idling comes before being taken out: brake 0.5, not 1.
    C(1).AiRole = kKiIdle;
    C(1).Flags |= kCarFailed;
    Place(1, 0.0f, 2000.0f, 3.0f);
    UpdateKiDriver(*roads, *cars, C(1), context);
    EXPECT_EQ(C(1).Brake, 0.5f);

    // Taken out, moving: full brake.
    C(2).Flags |= kCarFailed;
    Place(2, 0.0f, 3000.0f, 3.0f);
    UpdateKiDriver(*roads, *cars, C(2), context);
    EXPECT_EQ(C(2).Brake, 1.0f);
    EXPECT_EQ(C(2).Throttle, 0.0f);

    // Not a race opponent: it stops and holds.
    C(3).IsParticipant = 0;
    Place(3, 0.0f, 4000.0f, 0.5f);
    UpdateKiDriver(*roads, *cars, C(3), context);
    EXPECT_EQ(C(3).Handbrake, 1.0f);
    EXPECT_EQ(C(3).Throttle, 0.0f);
}

TEST_F(KiDriverTest, TheRaceDriverRevsOnTheStartLineOnlyFromThreeSecondsOn) {
    Place(0, 0.0f, 1000.0f, 0.0f);
    C(0).Flags |= kCarHeldAtStart;
    C(0).StartDelay = 3.5f;
    SimpleRandomState() = 99;
    UpdateKiDriver(*roads, *cars, C(0), context);
    EXPECT_EQ(C(0).Brake, 1.0f);
    EXPECT_EQ(C(0).Throttle, 0.0f);
    EXPECT_EQ(SimpleRandomState().load(), 99u) << "no threshold drawn yet";

    // From 3 s on: thresholds between 1500 and the top speed - 1000; the
    // throttle opens below the threshold and closes above it.
    C(0).StartDelay = 3.0f;
    C(0).EngineRpm = 1000.0f;
    UpdateKiDriver(*roads, *cars, C(0), context);
    const int32_t first = R(0).ki.RevThreshold;
    EXPECT_GE(first, 1500);
    EXPECT_LT(first, 6000);
    EXPECT_EQ(R(0).ki.RevState, 1);
    UpdateKiDriver(*roads, *cars, C(0), context);
    EXPECT_EQ(C(0).Throttle, 1.0f);
    EXPECT_EQ(C(0).Brake, 1.0f);
    C(0).EngineRpm = static_cast<float>(first);
    UpdateKiDriver(*roads, *cars, C(0), context);
    EXPECT_EQ(R(0).ki.RevState, -1);
    EXPECT_EQ(C(0).Throttle, 0.0f);
    EXPECT_GE(R(0).ki.RevThreshold, 1500);
    EXPECT_LE(R(0).ki.RevThreshold, (first + 1500) / 2 + 10);
}

// ---- Module commands -------------------------------------------------------------

TEST_F(KiDriverTest, HuntAndEscortOfAForbiddenCarLeaveTheCarIdleWithItsModuleKept) {
    struct Case {
        const char* name;
        double index;
        bool taken;
    };
    const Case cases[] = {
        {"Hunt", 0, false},    // itself
        {"Hunt", 4, false},    // beyond the cars
        {"Hunt", -1, false},   // negative
        {"Escort", 3, false},  // the player's car
        {"Hunt", 3, true},    {"Escort", 2, true},
    };
    for (const Case& c : cases) {
        CarKi& ki = R(0).ki;
        ki.KiModuleActive = 1;
        ki.KiModule = kKiModuleCruising;
        ki.KiTargetIndex = 9;
        C(0).AiRole = kKiRaces;
        const KiArg args[] = {KiArg::Number(c.index), KiArg::Number(25.0)};
        SetKiModule(*roads, *cars, C(0), c.name, args);
        if (c.taken) {
            EXPECT_EQ(C(0).AiRole, kKiRaces) << c.name << " " << c.index;
            EXPECT_EQ(ki.KiModule, std::string_view(c.name) == "Hunt" ? kKiModuleHunt : kKiModuleEscort);
            EXPECT_EQ(ki.KiTargetIndex, static_cast<int32_t>(c.index));
            EXPECT_EQ(ki.KiDistance, 25.0f);
        } else {
            EXPECT_EQ(C(0).AiRole, kKiIdle) << c.name << " " << c.index;
            EXPECT_EQ(ki.KiModule, kKiModuleCruising) << "fields kept";
            EXPECT_EQ(ki.KiTargetIndex, 9);
        }
    }
    // Without an index: idle as well.
    SetKiModule(*roads, *cars, C(0), "Hunt", {});
    EXPECT_EQ(C(0).AiRole, kKiIdle);
}

TEST_F(KiDriverTest, StrengthAndTopSpeedCommandsClampTheirValues) {
    struct Case {
        const char* name;
        std::vector<KiArg> args;
        float strength, speed;
    };
    const std::vector<Case> cases = {
        {"OppStrength", {KiArg::Number(20)}, 0.4f, 1000.0f},
        {"OppStrength", {KiArg::Number(150)}, 1.0f, 1000.0f},
        {"OppStrength", {KiArg::Number(70)}, 0.7f, 1000.0f},
        {"OppSpeed", {KiArg::Number(0)}, 1.0f, 1000.0f},
        {"OppSpeed", {}, 1.0f, 1000.0f},
        {"OppSpeed", {KiArg::Number(72)}, 1.0f, 20.0f},
        {"OppSpeed", {KiArg::Number(-5)}, 1.0f, 1000.0f},
    };
    for (const Case& c : cases) {
        ResetKiDriver(*roads, C(1), 1.0f);
        R(1).ki.OppSpeed = 55.0f;
        C(1).SpeedLimit = 30.0f;
        SetKiModule(*roads, *cars, C(1), c.name, c.args);
        EXPECT_NEAR(R(1).ki.OppStrength, c.strength, 1e-6f) << c.name;
        if (std::string_view(c.name) == "OppSpeed") {
            EXPECT_NEAR(R(1).ki.OppSpeed, c.speed, 1e-4f) << c.name;
            EXPECT_EQ(C(1).SpeedLimit, 0.0f) << "the car's own limiter is cleared";
        }
    }
    // The player's own car: the value goes to its limiter instead.
    C(3).Flags &= ~kCarComputerDriven;
    const KiArg kmh[] = {KiArg::Number(36)};
    SetKiModule(*roads, *cars, C(3), "OppSpeed", kmh);
    EXPECT_NEAR(C(3).SpeedLimit, 10.0f, 1e-4f);
    EXPECT_EQ(R(3).ki.OppSpeed, 1000.0f);
}

TEST_F(KiDriverTest, ModuleNamesAreComparedIgnoringCase) {
    struct Case {
        const char* name;
        std::vector<KiArg> args;
        float strength, speed;
        int32_t stopMode, role;
    };
    const std::vector<Case> cases = {
        {"oppstrength", {KiArg::Number(70)}, 0.7f, 1000.0f, 0, kKiRaces},
        {"OPPSPEED", {KiArg::Number(72)}, 1.0f, 20.0f, 0, kKiRaces},
        {"stop", {}, 1.0f, 1000.0f, 2, kKiRaces},
        {"iDLE", {}, 1.0f, 1000.0f, 0, kKiIdle},
        // Not a command in any case: nothing changes.
        {"Stopp", {KiArg::Number(70)}, 1.0f, 1000.0f, 0, kKiRaces},
        {"OppStrengt", {KiArg::Number(70)}, 1.0f, 1000.0f, 0, kKiRaces},
    };
    for (const Case& c : cases) {
        ResetKiDriver(*roads, C(1), 1.0f);
        C(1).AiRole = kKiRaces;
        SetKiModule(*roads, *cars, C(1), c.name, c.args);
        EXPECT_NEAR(R(1).ki.OppStrength, c.strength, 1e-6f) << c.name;
        EXPECT_NEAR(R(1).ki.OppSpeed, c.speed, 1e-4f) << c.name;
        EXPECT_EQ(R(1).ki.KiStopMode, c.stopMode) << c.name;
        EXPECT_EQ(C(1).AiRole, c.role) << c.name;
    }
}

// Stop mode 1, the wait after a spin, is honoured by the driver frame but no
// module command starts it: "Stop" gives mode 2, every other command leaves
// the mode as it was or clears it.
TEST_F(KiDriverTest, NoModuleCommandStartsTheWaitAfterASpin) {
    const std::vector<std::pair<const char*, std::vector<KiArg>>> commands = {
        {"Cruising", {}},
        {"Stop", {}},
        {"Stop", {KiArg::Number(40)}},
        {"TurboStart", {}},
        {"Idle", {}},
        {"Waypoint", {}},
        {"WaypointCruise", {KiArg::Number(2)}},
        {"WaypointStopTime", {KiArg::Number(2)}},
        {"NewWaypointTrack", {KiArg::Number(0)}},
        {"OppSpeed", {KiArg::Number(72)}},
        {"Visibility", {KiArg::Number(0)}},
        {"OppStrength", {KiArg::Number(70)}},
        {"Hunt", {KiArg::Number(0), KiArg::Number(10)}},
        {"Escort", {KiArg::Number(0), KiArg::Number(10)}},
        {"Defend_Defensive", {KiArg::Number(0)}},
        {"Defend_Offensive", {KiArg::Number(0)}},
        {"Defend_OffensiveShoot", {KiArg::Number(0)}},
        {"Defend_None", {KiArg::Number(0)}},
    };
    for (const auto& [name, args] : commands) {
        ResetKiDriver(*roads, C(1), 1.0f);
        C(1).AiRole = kKiRaces;
        SetKiModule(*roads, *cars, C(1), name, args);
        EXPECT_NE(R(1).ki.KiStopMode, 1) << name;
    }
}

TEST_F(KiDriverTest, DefendCommandsTakeCarIndicesBelowSixteenOnly) {
    CarKi& ki = R(0).ki;
    const KiArg sixteen[] = {KiArg::Number(16)};
    SetKiModule(*roads, *cars, C(0), "Defend_Offensive", sixteen);
    for (int32_t mode : ki.KiDefendMode)
        EXPECT_EQ(mode, 0);

    const double list[] = {1, 17, 5};
    const KiArg table[] = {KiArg::Table(list), KiArg::Number(30), KiArg::Number(80)};
    SetKiModule(*roads, *cars, C(0), "Defend_OffensiveShoot", table);
    EXPECT_EQ(ki.KiDefendMode[1], 3);
    EXPECT_EQ(ki.KiDefendMode[5], 3);
    EXPECT_EQ(ki.KiDefendRange[5][0], 30.0f);
    EXPECT_EQ(ki.KiDefendRange[5][1], 80.0f);

    // Ranges only with all arguments; else the defaults.
    const KiArg two[] = {KiArg::Number(2), KiArg::Number(30)};
    SetKiModule(*roads, *cars, C(0), "Defend_Defensive", two);
    EXPECT_EQ(ki.KiDefendMode[2], 1);
    EXPECT_EQ(ki.KiDefendRange[2][0], 20.0f);
    EXPECT_EQ(ki.KiDefendRange[2][1], 50.0f);

    // "Defend_None" with only its name clears every mode.
    SetKiModule(*roads, *cars, C(0), "Defend_None", {});
    for (int32_t mode : ki.KiDefendMode)
        EXPECT_EQ(mode, 0);
}

TEST_F(KiDriverTest, StopFromThirtyMetresPerSecondEndsIdleAfterFiveAndAHalfSeconds) {
    test::TempDir dir;
    ASSERT_TRUE(test::LoadNet(roads->net, dir, test::StraightRoad(2000.0f)));
    CreateRoutePlan(*roads, C(0));
    Place(0, 0.0f, 1000.0f, 30.0f);
    R(0).roadPosition.segment = 0;
    SetKiModule(*roads, *cars, C(0), "Stop", {});
    EXPECT_EQ(R(0).ki.KiStopMode, 2);
    EXPECT_EQ(R(0).ki.KiDistance, 30.0f);
    int32_t frames = 0;
    while (C(0).AiRole != kKiIdle && frames < 1000) {
        UpdateKiDriver(*roads, *cars, C(0), context);
        ++frames;
    }
    // 30 m/s at 20 km/h per second: 5.4 s, 135 frames of 0.04 s.
    EXPECT_GE(frames, 134);
    EXPECT_LE(frames, 136);
    UpdateKiDriver(*roads, *cars, C(0), context);
    EXPECT_EQ(C(0).Brake, 0.5f) << "then it stands idle";
    FreeCarRoads(*roads, C(0));
}

// The other cars on the road reach the module driver's planner through the
// race's entity grid: a car standing in the middle of the road 30 m ahead
// is passed at a distance (its half width and the planner's margin), but
// the car the driver hunts or escorts is its goal, not an obstacle: the line
// stays on the road's middle behind it.
TEST_F(KiDriverTest, TheModulePlannerPassesAStandingCarButNotTheCarItFollows) {
    test::TempDir dir;
    ASSERT_TRUE(test::LoadNet(roads->net, dir, test::StraightRoad(2000.0f)));
    struct Case {
        const char* module;
        double distance;  // kept to the followed car, metres
        bool avoided;
    };
    const Case cases[] = {{"Cruising", 0.0, true}, {"Hunt", 10.0, false}, {"Escort", -10.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        for (int32_t i : {0, 1}) {
            CreateRoutePlan(*roads, C(i));
            Place(i, 0.0f, i == 0 ? 1300.0f : 1000.0f, i == 0 ? 0.0f : 15.0f);
            C(i).Body.position = {C(i).Pos[0] * 0.1f, C(i).Pos[1] * 0.1f, C(i).Pos[2] * 0.1f};
            R(i).roadPosition.segment = 0;
            R(i).roadPosition.t = C(i).Pos[2] / 2000.0f;
            R(i).roadPosition.lateralOffset = 0.0f;
        }
        // The standing car has a path of its own (the escort joins it).
        R(0).linkPath[0] = static_cast<int16_t>(test::StraightRoad(2000.0f).LinkIndex(0, 1));
        R(0).linkPathCount = 1;
        R(0).nodePath[0] = 0;
        R(0).nodePath[1] = 1;
        R(0).nodePathCount = 2;
        EntityGrid grid;
        test::FillGrid(grid, {&C(0).Moving, &C(1).Moving});
        context.Grid = &grid;
        const KiArg args[] = {KiArg::Number(0.0), KiArg::Number(c.distance)};
        SetKiModule(*roads, *cars, C(1), c.module, args);
        UpdateKiModule(*roads, *cars, C(1), context);
        const RoutePlan& plan = R(1).routePlan;
        ASSERT_GE(plan.finalCount, 3);
        // The path's node nearest the standing car.
        const PathNode* at = &plan.finalPath[0];
        for (int32_t n = 0; n < plan.finalCount; ++n) {
            const PathNode& node = plan.finalPath[static_cast<size_t>(n)];
            if (std::fabs(node.roadPoint[2] - 1300.0f) < std::fabs(at->roadPoint[2] - 1300.0f)) at = &node;
        }
        ASSERT_LT(std::fabs(at->roadPoint[2] - 1300.0f), 100.0f);
        const float clearance = 8.0f + plan.margin;  // its half width, the car's half width and 2
        if (c.avoided) {
            EXPECT_GE(std::fabs(at->lateralOffset), clearance - 0.01f);
        } else {
            EXPECT_LT(std::fabs(at->lateralOffset), 1.0f);
        }
        context.Grid = nullptr;
        FreeEntityGrid(grid);
        FreeCarRoads(*roads, C(0));
        FreeCarRoads(*roads, C(1));
    }
}

// ---- Speed control ------------------------------------------------------------------

TEST_F(KiDriverTest, AStoppingCarPullsOverToTheEdgeOnItsSide) {
    // The road's surface from -40 to +40 units; the car 8 units wide each
    // side: its centre 9 units inside the edge. Against the segment's
    // direction the offset the planner gets is seen the other way round.
    test::TempDir dir;
    ASSERT_TRUE(test::LoadNet(roads->net, dir, test::StraightRoad(2000.0f)));
    CreateRoutePlan(*roads, C(0));
    struct Case {
        float lateral;  // of the car on the segment
        float facing;   // +1 along the segment, -1 against it
        float offset;   // handed to the route planner
    };
    const Case cases[] = {
        {5.0f, 1.0f, 31.0f}, {-5.0f, 1.0f, -31.0f}, {5.0f, -1.0f, -31.0f}, {-5.0f, -1.0f, 31.0f}};
    for (const Case& c : cases) {
        Place(0, c.lateral, 1000.0f, 20.0f * c.facing);
        C(0).Speed = 20.0f;
        C(0).Rot[0] = C(0).Rot[8] = c.facing;
        R(0).roadPosition.segment = 0;
        R(0).roadPosition.t = 0.5f;
        R(0).roadPosition.lateralOffset = c.lateral;
        SetKiModule(*roads, *cars, C(0), "Stop", {});
        UpdateKiModule(*roads, *cars, C(0), context);
        const RouteRequest& request = R(0).routePlan.request;
        EXPECT_EQ(R(0).routePlan.margin, 10.0f) << "its half width and 2 units";
        EXPECT_EQ(request.useFixedOffset, 1) << c.lateral << " " << c.facing;
        EXPECT_NEAR(request.fixedOffset, c.offset, 1e-3f) << c.lateral << " " << c.facing;
        R(0).routePlan.request = RouteRequest{};
    }
    // Cruising drives in its lane.
    SetKiModule(*roads, *cars, C(0), "Cruising", {});
    UpdateKiModule(*roads, *cars, C(0), context);
    EXPECT_EQ(R(0).routePlan.request.useFixedOffset, 0);
    FreeCarRoads(*roads, C(0));
}

TEST_F(KiDriverTest, AHunterAheadOfItsTargetBrakesBeforeItEngagesReverse) {
    // The hunter stands 5 m ahead of the car it is to follow at 10 m: it
    // backs up towards it, but at speed it first brakes in the gear it is in.
    test::TempDir dir;
    ASSERT_TRUE(test::LoadNet(roads->net, dir, test::StraightRoad(2000.0f)));
    CreateRoutePlan(*roads, C(0));
    CreateRoutePlan(*roads, C(1));
    struct Case {
        float speed;  // both cars, along the road
        int16_t gear;
        float brake;  // before the pedal's scaling by the grip factor
    };
    for (const Case c : {Case{18.0f, 2, 1.0f}, Case{0.3f, -1, 0.0f}}) {
        SCOPED_TRACE(c.speed);
        for (int32_t i : {0, 1}) {
            Place(i, 0.0f, i == 0 ? 950.0f : 1000.0f, c.speed);
            R(i).roadPosition.segment = 0;
            R(i).roadPosition.t = i == 0 ? 0.475f : 0.5f;
            R(i).roadPosition.lateralOffset = 0.0f;
        }
        C(1).Gear = 2;
        const KiArg args[] = {KiArg::Number(0.0), KiArg::Number(10.0)};
        SetKiModule(*roads, *cars, C(1), "Hunt", args);
        UpdateKiModule(*roads, *cars, C(1), context);
        ASSERT_EQ(R(1).ki.KiReverse, 1);
        EXPECT_EQ(C(1).Gear, c.gear);
        EXPECT_NEAR(C(1).Brake, c.brake * 0.95f / C(1).KiGripFactor, 1e-5f);
    }
    FreeCarRoads(*roads, C(0));
    FreeCarRoads(*roads, C(1));
}

TEST_F(KiDriverTest, TheThrottleFallsLinearlyOverSixKilometresPerHourAroundTheTarget) {
    // Step 5's formula: 1 - (over + 5) / 6 between -5 and +1 km/h over the
    // target, full below, none above.
    struct Case {
        float overKmh;
        float throttle;
    };
    const Case cases[] = {{-10.0f, 1.0f},      {-5.0f, 1.0f}, {-2.0f, 0.5f}, {-1.0f, 1.0f / 3.0f},
                          {0.0f, 1.0f / 6.0f}, {1.0f, 0.0f},  {3.0f, 0.0f}};
    for (const Case& c : cases) {
        const float target = 20.0f;
        Place(0, 0.0f, 1000.0f, target + c.overKmh / 3.6f);
        R(0).ki.KiStrength = 1.0f;
        R(0).ki.KiSpeedLimit = target;
        R(0).advice.BrakeDemand = 0.0f;
        R(0).advice.RoadRadiusHere = 0.0f;
        C(0).Brake = 0.0f;
        ComputeSpeedControl(*roads, C(0), context);
        EXPECT_NEAR(C(0).Throttle, c.throttle, 1e-4f) << c.overKmh << " km/h over";
        EXPECT_EQ(C(0).Brake, 0.0f);
    }
}

TEST_F(KiDriverTest, AWeakDriverHoldsBackItsThrottleForUpToTwentyFiveSeconds) {
    struct Case {
        float strength;
        float hold;  // the throttle hold it reaches
    };
    for (const Case c : {Case{1.0f, 0.0f}, Case{0.0f, 25.0f}, Case{0.7f, 7.5f}}) {
        ResetKiDriver(*roads, C(0), 1.0f);
        Place(0, 0.0f, 1000.0f, 20.0f - 2.0f / 3.6f);  // half throttle from the formula
        float throttle = 0.0f;
        for (int frame = 0; frame < 2000; ++frame) {
            R(0).ki.KiStrength = c.strength;
            R(0).ki.KiSpeedLimit = 20.0f;
            R(0).advice.BrakeDemand = 0.0f;
            C(0).Brake = 0.0f;
            ComputeSpeedControl(*roads, C(0), context);
            throttle = C(0).Throttle;
        }
        EXPECT_NEAR(R(0).advice.ThrottleHold, c.hold, 1e-3f) << c.strength;
        if (c.strength == 1.0f) {
            EXPECT_NEAR(throttle, 0.5f, 1e-4f);
        }
        if (c.strength == 0.0f) {
            EXPECT_LT(throttle, 1e-3f);
        }
    }
}

TEST_F(KiDriverTest, ACarOutOfTheRaceIsHeldBelowSixteenMetresPerSecond) {
    Place(0, 0.0f, 1000.0f, 17.0f);
    C(0).Flags |= kCarOutOfRace;
    ComputeSpeedControl(*roads, C(0), context);
    EXPECT_NEAR(R(0).ki.TargetSpeed, 16.67f, 1e-4f);
    EXPECT_EQ(C(0).Throttle, 0.0f);
    Place(0, 0.0f, 1000.0f, 10.0f);
    ComputeSpeedControl(*roads, C(0), context);
    EXPECT_EQ(C(0).Throttle, 1.0f);
}

// As the driving assist, the speed control lowers a player's throttle and
// leaves the nitro the player fired burning.
TEST_F(KiDriverTest, TheDrivingAssistLeavesThePlayersNitroAlone) {
    context.NitroAllowed = true;
    Place(0, 0.0f, 1000.0f, 25.0f);
    C(0).Flags &= ~kCarComputerDriven;
    R(0).advice.BrakeDemand = 0.5f;
    R(0).advice.AdvisedSpeed = 20.0f;
    C(0).Throttle = 1.0f;
    C(0).Brake = 0.0f;
    C(0).NitroAmount = 1.0f;
    C(0).NitroActive = 1;
    C(0).NitroTime = 0.5f;
    ComputeSpeedControl(*roads, C(0), context, 1);
    EXPECT_EQ(C(0).Throttle, 0.0f);
    EXPECT_EQ(C(0).NitroActive, 1);
    EXPECT_EQ(C(0).NitroTime, 0.5f);
}

// A computer car ready to fire its nitro holds it back while a wheel skids
// (from 0.5 no new burst) and while its damaged engine stutters (then also
// 2 s of cooldown).
TEST_F(KiDriverTest, SkiddingWheelsAndAStutteringEngineHoldTheNitroBack) {
    struct Case {
        const char* what;
        float skid;
        float stutter;
        bool fires;
    };
    const Case cases[] = {
        {"clean", 0.0f, 0.0f, true},
        {"a wheel skidding a little", 0.4f, 0.0f, true},
        {"a wheel skidding", 0.6f, 0.0f, false},
        {"a stuttering engine", 0.0f, 0.5f, false},
    };
    context.NitroAllowed = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetKiDriver(*roads, C(0), 1.0f);
        Place(0, 0.0f, 1000.0f, 20.0f);
        C(0).WheelCount = 4;
        C(0).SkidAmount[2] = c.skid;
        C(0).EngineStutterTime = c.stutter;
        C(0).NitroAmount = 1.0f;
        C(0).NitroTime = 0.0f;
        C(0).KiNitroTimer = 0.0f;
        C(0).Gear = 3;
        C(0).Throttle = 1.0f;
        C(0).SteerTarget = 0.0f;
        R(0).ki.NitroDelay = 0.0f;
        R(0).advice.FreeToAccelerate = 1;
        UpdateAiNitro(*roads, C(0), context);
        EXPECT_EQ(C(0).NitroActive != 0, c.fires);
        if (c.stutter > 0.0f) {
            EXPECT_NEAR(C(0).KiNitroTimer, 2.0f - kDt, 1e-5f);
        }
    }
}

TEST_F(KiDriverTest, ANitroBurstLastsTwoToFiveSecondsAndTheNextWaitsForTheRank) {
    context.NitroAllowed = true;
    for (uint32_t seed : {1u, 7u, 1234u, 99991u}) {
        SimpleRandomState() = seed;
        ResetKiDriver(*roads, C(0), 1.0f);
        C(0).NitroAmount = 1.0f;
        C(0).NitroTime = 0.0f;
        C(0).KiNitroTimer = 0.0f;
        C(0).NitroCount = 0;
        C(0).Position = 2;
        C(0).Gear = 3;
        C(0).Throttle = 1.0f;
        C(0).SteerTarget = 0.0f;
        R(0).ki.NitroDelay = 0.0f;
        R(0).advice.FreeToAccelerate = 1;
        UpdateAiNitro(*roads, C(0), context);
        ASSERT_EQ(C(0).NitroActive, 1) << seed;
        const float burst = C(0).NitroTime + kDt;  // the clock has run once
        EXPECT_GE(burst, 2.0f) << seed;
        EXPECT_LT(burst, 5.0f) << seed;
        // 1 s plus up to 2 s drawn, plus the racers behind: 4 - 2.
        EXPECT_GE(C(0).KiNitroTimer, 3.0f) << seed;
        EXPECT_LT(C(0).KiNitroTimer, 5.0f) << seed;
        EXPECT_EQ(C(0).NitroCount, 1);
    }
    // Steering hard or a car without reserve never fires.
    C(0).NitroTime = 0.0f;
    C(0).KiNitroTimer = 0.0f;
    R(0).advice.FreeToAccelerate = 1;
    C(0).SteerTarget = 0.3f;
    UpdateAiNitro(*roads, C(0), context);
    EXPECT_EQ(C(0).NitroActive, 0);
}

// ---- Track steering -------------------------------------------------------------------

TEST_F(KiDriverTest, ACarOffTheRightEdgeSteersBackToItsIdealLineWithUrgencyOne) {
    Place(0, 50.0f, 1000.0f, 15.0f);
    R(0).advice.LateralTargetSet = 0;
    R(0).advice.SteerUrgency = 4.0f;
    for (int frame = 0; frame < 10; ++frame)
        UpdateTrackSteering(*roads, C(0), false, context);
    EXPECT_EQ(R(0).advice.LateralTargetSet, 1);
    EXPECT_EQ(R(0).advice.LateralTarget, R(0).trackPosition.idealOffset);
    EXPECT_EQ(R(0).advice.SteerUrgency, 1.0f);
    EXPECT_LT(C(0).SteerTarget, 0.0f) << "back to the left";
    EXPECT_GE(C(0).SteerTarget, -0.6f);
}

// The lateral correction asks no more of the tyres than their grip: far
// from an eager target the yaw it adds stays within grip / speed (the
// fixture's cars hold 10 m/s^2: grip 1 x wheel loads 10 per mass), while at
// walking pace the full correction of 0.3 rad stays.
TEST_F(KiDriverTest, TheLateralCorrectionStaysWithinTheGripAtSpeed) {
    struct Case {
        float speed;
        float mostLateral;  // m/s^2
    };
    const Case cases[] = {{5.0f, 10.0f}, {15.0f, 10.0f}, {26.0f, 10.0f}, {40.0f, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s");
        ResetKiDriver(*roads, C(0), 1.0f);
        Place(0, 0.0f, 1000.0f, c.speed);
        for (int frame = 0; frame < 30; ++frame) {
            R(0).advice.LateralTarget = 300.0f;
            R(0).advice.LateralTargetSet = 1;
            R(0).advice.SteerUrgency = 0.5f;
            UpdateTrackSteering(*roads, C(0), false, context);
        }
        // A straight road: the whole yaw demand is the correction's.
        const float lateral = c.speed * R(0).ki.YawDemand;
        EXPECT_GT(lateral, 0.0f) << "towards the target";
        EXPECT_LE(lateral, c.mostLateral * 1.0001f);
        if (c.speed <= 5.0f) {
            EXPECT_NEAR(R(0).ki.YawDemand * 2.6f / c.speed, 0.3f, 1e-4f);
        }
    }
}

// The grip correction steers further into the turn the more of the tyres'
// grip the turn takes, in proportion to the car's own self-aligning value:
// none without it, and (the angles being small) five times as much with 0.5
// as with 0.1.
TEST_F(KiDriverTest, TheGripCorrectionFollowsTheCarsSelfAligningValue) {
    const auto steerWith = [&](float restoring) {
        ResetKiDriver(*roads, C(0), 1.0f);
        C(0).Restoring = restoring;
        C(0).SteerTarget = 0.0f;
        Place(0, 0.0f, 1000.0f, 26.0f);
        R(0).advice.LateralTarget = 300.0f;
        R(0).advice.LateralTargetSet = 1;
        R(0).advice.SteerUrgency = 0.5f;
        UpdateTrackSteering(*roads, C(0), true, context);
        EXPECT_EQ(GripCorrectionValue(C(0)), restoring);
        return C(0).SteerTarget;
    };
    const float none = steerWith(0.0f);
    const float weak = steerWith(0.1f) - none;
    const float strong = steerWith(0.5f) - none;
    EXPECT_GT(weak, 0.0f) << "towards the target";
    EXPECT_NEAR(strong / weak, 5.0f, 0.05f);
}

TEST(LateralCorrectionLimit, KeepsTheCurveAndCorrectionWithinTheGrip) {
    struct Case {
        float delta, u, curveYaw, D, grip;
        float expected;
    };
    // u / (D x 0.1) = 10 rad/s per radian at 25 m/s on a 2.5 m wheelbase.
    const Case cases[] = {
        {0.02f, 25.0f, 0.0f, 25.0f, 10.0f, 0.02f},    // within: 5 m/s^2
        {0.3f, 25.0f, 0.0f, 25.0f, 10.0f, 0.04f},     // 0.4 rad/s x 25 = 10 m/s^2
        {-0.3f, 25.0f, 0.0f, 25.0f, 10.0f, -0.04f},   // the same to the other side
        {0.3f, 25.0f, 0.2f, 25.0f, 10.0f, 0.02f},     // the curve takes half the grip
        {-0.3f, 25.0f, 0.2f, 25.0f, 10.0f, -0.06f},   // out of the curve: the grip and the curve's share
        {0.3f, 25.0f, 0.6f, 25.0f, 10.0f, 0.0f},      // the curve alone needs more than the grip
        {-0.01f, 25.0f, 0.6f, 25.0f, 10.0f, -0.01f},  // easing it stays allowed
        {0.3f, 0.5f, 0.0f, 25.0f, 10.0f, 0.3f},       // standing: left alone
        {0.3f, 25.0f, 0.0f, 25.0f, 0.0f, 0.3f},       // no grip value: left alone
        {0.3f, 25.0f, 0.0f, 0.0f, 10.0f, 0.3f},       // no wheelbase: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta << " at " << c.u << " m/s, curve " << c.curveYaw);
        EXPECT_NEAR(LimitLateralCorrection(c.delta, c.u, c.curveYaw, c.D, c.grip), c.expected, 1e-5f);
    }
}

// ---- The track-race driver --------------------------------------------------------------

TEST_F(KiDriverTest, ASlowerCarAheadInTheLaneIsBrakedForWhenTheGripNeedExceedsOne) {
    // The bodies are 4 m long: a centre gap of 34 m leaves 30 m between them.
    // need = 10^2 / (2 (30 - m)) / (grip x 12) with m = 5.5 at 30 m/s.
    struct Case {
        float grip;
        bool brakes;
    };
    for (const Case c : {Case{1.0f, false}, Case{0.15f, true}}) {
        ResetKiDriver(*roads, C(0), 1.0f);
        C(0).Grip = c.grip;
        C(1).Flags &= ~kCarComputerDriven;  // a player's car counts while it is passed
        Place(0, 0.0f, 1000.0f, 30.0f);
        Place(1, 0.0f, 1340.0f, 20.0f);
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        const float need = 100.0f / (2.0f * (30.0f - 5.5f)) / (c.grip * 12.0f);
        if (c.brakes) {
            EXPECT_NEAR(R(0).ki.KiBrakeDemand, need, 1e-3f);
            EXPECT_LE(R(0).ki.KiSpeedLimit, 20.0f);
            EXPECT_GT(C(0).Brake, 0.0f);
        } else {
            EXPECT_EQ(R(0).ki.KiBrakeDemand, 0.0f) << need;
        }
    }
}

TEST_F(KiDriverTest, ACarAlongsideKeepsTheLateralTargetItsSeparationAway) {
    // Its separation: 0.8 m of each body beside the centres, plus 0.6.
    for (float other : {15.0f, -15.0f, 20.0f}) {
        ResetKiDriver(*roads, C(0), 1.0f);
        Place(0, 0.0f, 1000.0f, 20.0f);
        Place(1, other, 1005.0f, 20.0f);
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        ASSERT_EQ(R(0).advice.LateralTargetSet, 1) << other;
        EXPECT_GE(std::fabs(R(0).advice.LateralTarget - other), 22.0f - 1e-3f) << other;
        EXPECT_LT(R(0).advice.LateralTarget * other, 0.0f) << "the far side";
    }
}

TEST_F(KiDriverTest, ACarTouchingTheOneItPassesKeepsPassingItUnlessItDrawsAway) {
    // The bodies are 4 m long: centres 3.8 m apart overlap by 0.2 m, 4.5 m
    // apart leave 0.5 m. The car passed was chosen in an earlier frame.
    struct Case {
        float gap;       // units between the centres
        float itsSpeed;  // m/s; the car behind drives 22
        bool keepsIt;
    };
    const Case cases[] = {
        {38.0f, 20.0f, true},   // overlapping and still closing in
        {45.0f, 20.0f, true},   // a bumper gap, closing in
        {38.0f, 24.0f, false},  // overlapping, drawing away
    };
    for (const Case& c : cases) {
        ResetKiDriver(*roads, C(0), 1.0f);
        Place(0, 0.0f, 1000.0f, 22.0f);
        Place(1, 5.0f, 1000.0f + c.gap, c.itsSpeed);
        R(0).ki.KiPassCar = 1;
        R(0).ki.KiPassDistance = c.gap * 0.1f;
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        if (c.keepsIt) {
            EXPECT_EQ(R(0).ki.KiPassCar, 1) << c.gap << " " << c.itsSpeed;
            EXPECT_EQ(R(0).ki.KiBrakeDemand, 0.0f) << "no full brake in the middle of the pass";
        } else {
            EXPECT_EQ(R(0).ki.KiPassCar, -1) << c.gap << " " << c.itsSpeed;
        }
    }
}

TEST_F(KiDriverTest, ACarAlongsideKeepsTheSideItCameAlongsideOn) {
    // The other car is level with it, a tenth of a metre to one side in the
    // first frame and to the other side in the next: the corridor, and with
    // it the lateral target, stays on the side away from where it came.
    for (float first : {1.0f, -1.0f}) {
        ResetKiDriver(*roads, C(0), 1.0f);
        Place(0, 0.0f, 1000.0f, 20.0f);
        Place(1, first, 1000.0f, 20.0f);
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        ASSERT_EQ(R(0).advice.LateralTargetSet, 1) << first;
        const float target = R(0).advice.LateralTarget;
        EXPECT_LT(target * first, 0.0f) << first;
        EXPECT_EQ(R(0).ki.KiBesideSide[1], first > 0.0f ? 1 : -1);

        Place(1, -first, 1000.0f, 20.0f);
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        ASSERT_EQ(R(0).advice.LateralTargetSet, 1) << first;
        EXPECT_LT(R(0).advice.LateralTarget * first, 0.0f) << "still away from where it came: " << first;

        // Clear ahead, it is no longer held.
        Place(1, -first, 1300.0f, 20.0f);
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        EXPECT_EQ(R(0).ki.KiBesideSide[1], 0) << first;
    }
}

TEST_F(KiDriverTest, AComputerCarEasesItsThrottleWhileItsDrivenWheelsSpin) {
    // At 20 m/s: full throttle up to a tenth faster at the rim, none from a
    // third faster on; only driven wheels on the ground count.
    struct Case {
        int16_t layout;  // 0 rear, 1 front, 2 all driven
        float rearRim;   // m/s at the rear wheels; the front roll at 20
        bool rearOnGround;
        float throttle;
    };
    const Case cases[] = {
        {0, 20.0f, true, 1.0f},  {0, 22.0f, true, 1.0f}, {0, 23.0f, true, 0.75f}, {0, 26.7f, true, 0.0f},
        {2, 23.0f, true, 0.75f}, {1, 26.7f, true, 1.0f}, {0, 26.7f, false, 1.0f},
    };
    for (const Case& c : cases) {
        Place(0, 0.0f, 1000.0f, 20.0f);
        C(0).DriveLayout = c.layout;
        for (int32_t w = 0; w < 4; ++w) {
            C(0).Wheels[w].radius = 0.5f;
            C(0).Wheels[w].spinRate = (w < 2 ? 20.0f : c.rearRim) / 0.5f;
            C(0).Wheels[w].onGround = w < 2 || c.rearOnGround;
        }
        R(0).ki.KiStrength = 1.0f;
        R(0).ki.KiSpeedLimit = kKiNoLimit;
        R(0).advice.BrakeDemand = 0.0f;
        R(0).advice.RoadRadiusHere = 0.0f;
        C(0).Brake = 0.0f;
        ComputeSpeedControl(*roads, C(0), context);
        EXPECT_NEAR(C(0).Throttle, c.throttle, 1e-4f)
            << c.layout << " " << c.rearRim << " " << c.rearOnGround;
    }
}

TEST_F(KiDriverTest, APassingCarKeepsItsWholeBodyBetweenTheRoadEdges) {
    // A slower car 20 m ahead in the lane. The bodies reach 8 units beside
    // their centres, and passing needs 6 units between them; the lateral
    // target keeps the passing car's centre at least 8 units inside the
    // edges, and a gap beside the other car that only its centre would fit
    // into is no gap.
    struct Case {
        float edge;        // the road's half width, units
        float lateral;     // the passing car's
        float itsLateral;  // the slower car's
        bool passes;
    };
    const Case cases[] = {
        {27.0f, -12.0f, -2.0f, false},  // 5 units of road left of the other car's body, 7 right of it
        {40.0f, -12.0f, -2.0f, true},   // 18 units on the left
        {30.0f, 0.0f, 10.0f, true},     // 20 units on the left
        {27.0f, 12.0f, 2.0f, false},    // as the first, mirrored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edge << " " << c.lateral << " " << c.itsLateral);
        for (TrackSegment& s : roads->track.segments) {
            s.leftEdge = static_cast<int16_t>(-c.edge * 10.0f);
            s.rightEdge = static_cast<int16_t>(c.edge * 10.0f);
        }
        ResetKiDriver(*roads, C(0), 1.0f);
        Place(0, c.lateral, 1000.0f, 25.0f);
        Place(1, c.itsLateral, 1200.0f, 15.0f);
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        EXPECT_EQ(R(0).ki.KiPassCar, c.passes ? 1 : -1);
        if (R(0).advice.LateralTargetSet != 0) {
            EXPECT_GE(R(0).advice.LateralTarget, -c.edge + 8.0f - 1e-3f);
            EXPECT_LE(R(0).advice.LateralTarget, c.edge - 8.0f + 1e-3f);
        }
        if (c.passes) {
            ASSERT_EQ(R(0).advice.LateralTargetSet, 1);
            EXPECT_GE(std::fabs(R(0).advice.LateralTarget - c.itsLateral), 22.0f - 1e-3f) << "beside it";
        }
    }
}

// One standing traffic car, as wide as the road.
class StandingTraffic final : public KiTrafficView {
public:
    int32_t Count() const override { return 1; }
    bool Active(int32_t) const override { return true; }
    Vec3 Position(int32_t) const override { return {5.0f, 0.0f, 1300.0f}; }
    Vec3 Velocity(int32_t) const override { return {}; }
    Mat3 Rotation(int32_t) const override { return {}; }
    MovingBounds Box(int32_t) const override { return {{-40.0f, -5.0f, -25.0f}, {40.0f, 5.0f, 25.0f}}; }
    bool TrailerBox(int32_t, MovingBounds&) const override { return false; }
    int32_t Lane(int32_t) const override { return 1; }
    float Mass(int32_t) const override { return 1500.0f; }
};

TEST_F(KiDriverTest, AStandingTrafficCarWithoutAGapIsPassedTowardsTheCentreAtWalkingPace) {
    const StandingTraffic traffic;
    context.Traffic = &traffic;
    Place(0, 0.0f, 1000.0f, 15.0f);
    UpdateTrackRaceDriver(*roads, *cars, C(0), context);
    EXPECT_EQ(R(0).ki.KiPassCar, kKiTrafficIndexBase);
    EXPECT_EQ(R(0).ki.KiSpeedLimit, 4.0f) << "max(its speed, 4)";
    EXPECT_LT(R(0).advice.LateralTarget, 5.0f) << "on its side towards the centre line";
}

// A race car that is meant to drive but stands (nose to nose with a traffic
// car that waits for it, or stuck on the scenery) has no way out of its own:
// it asks for the set-back after 10 s without progress, 5 s while it touches
// something, has a wheel off the ground or lies on its roof. A car that
// rolls on, is meant to stand, may not be put back or is wrecked never asks.
TEST_F(KiDriverTest, ARaceCarThatMakesNoProgressAsksForTheSetBack) {
    struct Case {
        const char* name;
        bool traffic;   // the standing traffic car 5 m ahead of it
        float contact;  // its contact value
        float speed;    // m/s it rolls on at
        bool halted;    // the race is halted
        float setBack;  // its set-back timer before
        uint8_t wrecked;
        bool lifted;    // a wheel off the ground
        bool roof;      // on its roof after the first frame
        float seconds;  // when it asks; 0: never
    };
    const Case cases[] = {
        {"nose to nose with a traffic car", true, 1.0f, 0.0f, false, 0.0f, 0, false, false, 5.0f},
        {"stuck on the scenery", false, 0.0f, 0.0f, false, 0.0f, 0, false, false, 10.0f},
        {"hung up on a wheel", false, 0.0f, 0.0f, false, 0.0f, 0, true, false, 5.0f},
        {"rolling on at 4 m/s", false, 0.0f, 4.0f, false, 0.0f, 0, false, false, 0.0f},
        {"the race halted", true, 1.0f, 0.0f, true, 0.0f, 0, false, false, 0.0f},
        {"not to be put back", true, 1.0f, 0.0f, false, -1.0f, 0, false, false, 0.0f},
        {"wrecked", true, 1.0f, 0.0f, false, 0.0f, 1, false, false, 0.0f},
        {"on its roof", false, 0.0f, 0.0f, false, 0.0f, 0, false, true, 5.0f},
    };
    const StandingTraffic standing;
    context.FrameTime = kDt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetKiDriver(*roads, C(0), 1.0f);
        Car& car = C(0);
        car.Flags = kCarComputerDriven | kCarWheelContactBits;
        car.SetBackTimer = c.setBack;
        car.SetBackPending = 0;
        car.Wrecked = c.wrecked;
        car.ContactTime = c.contact;
        car.WheelCount = 4;
        car.WheelsOnGround = c.lifted ? 3 : 4;
        context.Traffic = c.traffic ? &standing : nullptr;
        context.RaceHalted = c.halted;
        float along = 1250.0f, asked = 0.0f;
        for (int frame = 1; frame <= 500 && asked == 0.0f; ++frame) {
            Place(0, 5.0f, along, c.speed);
            UpdateTrackRaceDriver(*roads, *cars, car, context);
            if (c.roof) {
                car.Flags &= ~kCarWheelContactBits;
                car.WheelsOnGround = 0;
            }
            if (car.SetBackPending != 0) asked = static_cast<float>(frame) * kDt;
            along += c.speed * 10.0f * kDt;
        }
        if (c.seconds == 0.0f) {
            EXPECT_EQ(asked, 0.0f);
            EXPECT_EQ(car.SetBackTimer, c.setBack);
            continue;
        }
        EXPECT_GT(R(0).ki.TargetSpeed, 1.0f) << "it was meant to drive";
        EXPECT_GE(asked, c.seconds);
        EXPECT_LE(asked, c.seconds + 2.0f * kDt);
        EXPECT_EQ(car.SetBackTimer, 3.0f) << "the off-track countdown";
        EXPECT_EQ(car.SetBackDone, 0);
        // While the set-back is under way it asks no more.
        car.SetBackTimer = 1.0f;
        for (int frame = 0; frame < 300; ++frame)
            UpdateTrackRaceDriver(*roads, *cars, car, context);
        EXPECT_EQ(car.SetBackTimer, 1.0f);
    }
    context.Traffic = nullptr;
    context.RaceHalted = false;
}

TEST_F(KiDriverTest, AnOpponentInRaceStateSixNeverBrakesHarderThanPointNineteen) {
    for (int32_t state : {kKiRaces, kKiPursues}) {
        ResetKiDriver(*roads, C(0), 1.0f);
        C(0).AiRole = state;
        C(0).AiRoleTarget = 2;
        C(1).Flags &= ~kCarComputerDriven;
        Place(0, 0.0f, 1000.0f, 30.0f);
        Place(1, 0.0f, 1120.0f, 0.0f);
        C(0).Brake = 1.0f;
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        if (state == kKiPursues) {
            EXPECT_LE(C(0).Brake, 0.19f);
        } else {
            EXPECT_GT(C(0).Brake, 0.19f);
        }
    }
}

TEST_F(KiDriverTest, TheWeavingLineStaysTenUnitsInsideTheNarrowestEdgesAhead) {
    // A narrower stretch 600 units ahead.
    for (int i = 32; i < 34; ++i) {
        roads->track.segments[static_cast<size_t>(i)].leftEdge = -250;
        roads->track.segments[static_cast<size_t>(i)].rightEdge = 300;
    }
    C(0).AiRole = kKiWeaves;
    for (float distance : {0.0f, 100.0f, 437.0f, 850.0f, 2000.0f, 12345.0f}) {
        Place(0, 0.0f, 1000.0f, 20.0f);
        C(0).TotalDistance = distance;
        UpdateTrackRaceDriver(*roads, *cars, C(0), context);
        EXPECT_GE(R(0).advice.LateralTarget, -25.0f + 10.0f - 1e-3f) << distance;
        EXPECT_LE(R(0).advice.LateralTarget, 30.0f - 10.0f + 1e-3f) << distance;
        EXPECT_EQ(R(0).ki.KiSpeedLimit, 33.33f);
    }
}

TEST_F(KiDriverTest, AfterAFlyingFinishTheThirdCarStopsTwoHundredAndTenUnitsBeforeTheEnd) {
    Place(0, 0.0f, 5000.0f, 10.0f);
    C(0).Flags |= kCarOutOfRace;
    C(0).Position = 3;
    context.FlyingFinish = true;
    UpdateTrackRaceDriver(*roads, *cars, C(0), context);
    EXPECT_FLOAT_EQ(R(0).ki.KiStopPosition, roads->track.RoadLengthKi - 210.0f);
    EXPECT_EQ(R(0).advice.LateralTarget, -25.0f) << "an odd position runs out on the left";

    // Without a flying finish it stops at once.
    context.FlyingFinish = false;
    UpdateTrackRaceDriver(*roads, *cars, C(0), context);
    EXPECT_EQ(C(0).Brake, 1.0f);
    EXPECT_EQ(C(0).Throttle, 0.0f);
}

}  // namespace
}  // namespace bm
