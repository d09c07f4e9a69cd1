// The methods of the race's vehicles in the script state: the cars' set-
// back, speed marker, explosion, bombs, BelowIndex, repair, power and
// boost; the classes of the traffic cars, trains and helicopters on
// fixture records.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "control/objective_kinds.h"
#include "control/objectives.h"
#include "platform/config.h"
#include "race/race_info.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "roads/waypoints.h"
#include "script/race_objects.h"
#include "tests/script/script_fixture.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"
#include "traffic/traffic_car.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Runs short Lua snippets through the script state and checks the engine fields they change. The
// fixture sets up three cars with visible road entries and publishes them with the race info, so
// Cars[1] in a snippet and Cars()[1] in C++ are the same car. Most tests prepare fields, call a
// method by Run and compare the fields or a Lua global afterwards. The cars, roads and race state
// are reached through global accessors and outlive a test, so whatever a test changes there has to
// be put back. Hosts and vehicle lists that are locals of a test are detached from the system
// before it ends.
class VehicleMethodsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Cars().ResetAll();
        Cars().NumCars = 3;
        for (int32_t i = 0; i < 3; ++i) {
            Cars()[i].AssignSlot(i);
            Roads().cars[static_cast<size_t>(i)].ki.KiVisible = 1;
        }
        ClearRaceInfo(RaceInfo);
        DeleteAllObjectives();
        CurrentRaceState().RaceMode = 20;
        // Publishing comes last, when the car count, the slots and the race mode already hold
        // their values.
        PublishRaceObjects(system);
    }
    // Also turns off SpeedInMph, which the speed marker test switches on and leaves on; a later
    // test would otherwise get converted speeds.
    void TearDown() override {
        DeleteAllObjectives();
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState().RaceMode = 0;
        Switches.SpeedInMph = false;
    }
};

TEST_F(VehicleMethodsTest, SetBackWaitsTheDelay) {
    struct Case {
        const char* args;
        float timer;
    };
    // A missing argument, an extra one or a string gives the default of 2. Zero and negative
    // delays become 0.001, so the timer stays above zero. The string '3' counts as a wrong type
    // here, although Lua itself could convert it to a number.
    const Case cases[] = {
        {"()", 2.0f}, {"(0)", 0.001f}, {"(-4)", 0.001f}, {"(5)", 5.0f}, {"(1, 2)", 2.0f}, {"('3')", 2.0f},
    };
    for (const Case& c : cases) {
        Car& car = Cars()[1];
        // Both fields are cleared for each case, or the values of the case before could pass for
        // the result of this one.
        car.SetBackTimer = 0.0f;
        car.SetBackPending = 0;
        ASSERT_TRUE(Run(std::string("Cars[1]:SetBack") + c.args)) << log.Text();
        EXPECT_FLOAT_EQ(car.SetBackTimer, c.timer) << c.args;
        EXPECT_EQ(car.SetBackPending, 1) << c.args;
        EXPECT_EQ(car.SetBackDone, 0) << c.args;
    }
}

TEST_F(VehicleMethodsTest, SpeedMarker) {
    Car& car = Cars()[0];
    ASSERT_TRUE(Run("Cars[0]:SetSpeedMarker(100)"));
    EXPECT_FLOAT_EQ(car.SpeedMarker, 100.0f);
    EXPECT_EQ(car.SpeedMarkerShown, 1);
    // False hides the marker but keeps its value: the 100 is still there when it is checked again
    // below.
    ASSERT_TRUE(Run("Cars[0]:SetSpeedMarker(false)"));
    EXPECT_EQ(car.SpeedMarkerShown, 0);
    // Other arguments change nothing.
    ASSERT_TRUE(Run("Cars[0]:SetSpeedMarker('x')\nCars[0]:SetSpeedMarker(50, 1)"));
    EXPECT_EQ(car.SpeedMarkerShown, 0);
    EXPECT_FLOAT_EQ(car.SpeedMarker, 100.0f);
    Switches.SpeedInMph = true;
    ASSERT_TRUE(Run("Cars[0]:SetSpeedMarker(100)"));
    // With the switch on, the argument is converted from km/h to mph before it is stored: 100
    // becomes 100 * 0.6214268 = 62.14268.
    EXPECT_FLOAT_EQ(car.SpeedMarker, 62.14268f);
    EXPECT_EQ(car.SpeedMarkerShown, 1);
}

TEST_F(VehicleMethodsTest, ExplodeKeepsTheFirstDelay) {
    ASSERT_TRUE(Run("Cars[2]:Explode(3)\nCars[2]:Explode(1)\nCars[1]:Explode()"));
    EXPECT_EQ(Cars()[2].ExplosionState, 1);
    // The delay is stored negated. Explode(3) gives -3, and the later Explode(1) does not replace
    // it with -1. Without an argument the time is 0.
    EXPECT_FLOAT_EQ(Cars()[2].ExplosionTime, -3.0f);
    // Explode also requests a set-back for the car.
    EXPECT_EQ(Cars()[2].SetBackPending, 1);
    EXPECT_FLOAT_EQ(Cars()[1].ExplosionTime, 0.0f);
    EXPECT_EQ(Cars()[1].ExplosionState, 1);
}

TEST_F(VehicleMethodsTest, OnBombedReachesTheBombsObjectivesOfTheCar) {
    ASSERT_TRUE(
        Run("RaceInfos:SetObjective('b', function() end, 'Bombs', 2, {1, 2})\n"
            "RaceInfos:SetObjective('other', function() end, 'Bombs', 1, {1, 2})"));
    // No evaluation follows the bombs, so the states checked below are as the OnBombed calls left
    // them.
    EvaluateObjectives(0.04f, Cars());
    ASSERT_TRUE(Run("Cars[2]:OnBombed()\nCars[2]:OnBombed()"));
    const auto* b = dynamic_cast<const BombsObjective*>(FindObjective("b"));
    const auto* other = dynamic_cast<const BombsObjective*>(FindObjective("other"));
    ASSERT_TRUE(b != nullptr && other != nullptr);
    EXPECT_EQ(Cars()[2].BombCount, 2);
    EXPECT_EQ(b->State, ObjectiveState::Success);
    // The two objectives differ in name and in the number after 'Bombs', which picks the car. Both
    // bombs hit car 2, so the one for car 1 stays active.
    EXPECT_EQ(other->State, ObjectiveState::Active);
    EXPECT_EQ(Cars()[1].BombCount, 0);
}

TEST_F(VehicleMethodsTest, BelowIndexFindsTheCarAbove) {
    // Car 2 lies 6 units above car 1, its box from -20 to 20 across and
    // along, 0 to 15 high; car 0 is far away.
    for (int32_t i = 0; i < 3; ++i) {
        Car& car = Cars()[i];
        // The order is the three minima, then the three maxima, each as across, height, along.
        const float box[6] = {-20.0f, 0.0f, -20.0f, 20.0f, 15.0f, 20.0f};
        std::copy(box, box + 6, car.Bounds);
    }
    Cars()[0].Pos[0] = 1000.0f;
    Cars()[2].Pos[1] = 6.0f;
    struct Case {
        float x;  // car 1 across
        float y;  // car 1 height
        bool visible;
        const char* below;
    };
    // The cases sit on both sides of each limit. Across, 22 is still found although the box ends
    // at 20, and 24 is not. Car 2's height less car 1's is 9.5 at y -3.5 (found) and 10.5 at -4.5
    // (nil), then -2.5 at 8.5 (found) and -3.5 at 9.5 (nil). The last case repeats the first
    // position with car 2 hidden, and a hidden car is not reported.
    const Case cases[] = {
        {0.0f, 0.0f, true, "2"},   {22.0f, 0.0f, true, "2"},   {24.0f, 0.0f, true, "nil"},
        {0.0f, -3.5f, true, "2"},  {0.0f, -4.5f, true, "nil"}, {0.0f, 8.5f, true, "2"},
        {0.0f, 9.5f, true, "nil"}, {0.0f, 0.0f, false, "nil"},
    };
    for (const Case& c : cases) {
        Cars()[1].Pos[0] = c.x;
        Cars()[1].Pos[1] = c.y;
        Roads().cars[2].ki.KiVisible = c.visible ? 1 : 0;
        ASSERT_TRUE(Run("b = Cars[1]:BelowIndex()"));
        EXPECT_EQ(Global("b"), c.below) << c.x << " " << c.y;
    }
}

TEST_F(VehicleMethodsTest, AdjustPowerAndBoost) {
    Car& a = Cars()[1];
    Car& b = Cars()[2];
    a.CarData.Power = 100.0f;
    b.CarData.Power = 50.0f;
    a.TopSpeed = 50.0f;
    b.TopSpeed = 40.0f;
    ASSERT_TRUE(Run("Cars[1]:AdjustPower(2, 2)"));
    // The first argument is the other car's index, the second a multiplier. Car 1 has twice car
    // 2's power (100 to 50), so the factor is 2^1.2 * 2, about 4.59.
    EXPECT_NEAR(a.CarData.PowerFactor, std::pow(2.0f, 1.2f) * 2.0f, 1e-5f);
    // The faster car is limited to the slower one's top speed, here 50 down to 40; the slower car
    // gets no limit.
    EXPECT_FLOAT_EQ(a.SpeedLimit, 40.0f);
    EXPECT_FLOAT_EQ(b.SpeedLimit, 0.0f);
    // Equal top speeds: the other car is capped. A car index outside the
    // race, or other arguments, change nothing.
    a.SpeedLimit = 0.0f;
    b.TopSpeed = 50.0f;
    // The two calls to be ignored follow the valid one, so a change by either would show in the
    // factor of 2^1.2 checked below. Index 3 is outside because three cars have the indices 0 to
    // 2.
    ASSERT_TRUE(Run("Cars[1]:AdjustPower(2, 1)\nCars[1]:AdjustPower(3, 5)\nCars[1]:AdjustPower(2)"));
    EXPECT_FLOAT_EQ(b.SpeedLimit, 50.0f);
    EXPECT_FLOAT_EQ(a.SpeedLimit, 0.0f);
    EXPECT_NEAR(a.CarData.PowerFactor, std::pow(2.0f, 1.2f), 1e-5f);
    ASSERT_TRUE(Run("Cars[1]:Boost(1.5)\nCars[2]:Boost('x')"));
    EXPECT_FLOAT_EQ(a.CarData.Boost, 1.5f);
    EXPECT_FLOAT_EQ(b.CarData.Boost, 1.0f);
    // Boost(0) switches the boost off: no multiplier of 0 to divide by.
    ASSERT_TRUE(Run("Cars[1]:Boost(0)"));
    EXPECT_FLOAT_EQ(a.CarData.Boost, 1.0f);
    EXPECT_TRUE(std::isfinite(a.CentreOfGravity[1]));
}

TEST_F(VehicleMethodsTest, RepairClearsTheDamage) {
    Car& car = Cars()[1];
    car.Damage = 80.0f;
    car.Wrecked = 1;
    // A state other than the 1 that Explode sets, to show that Repair goes back to 0 from a later
    // value too.
    car.ExplosionState = 6;
    ASSERT_TRUE(Run("Cars[1]:Repair()")) << log.Text();
    EXPECT_FLOAT_EQ(car.Damage, 0.0f);
    EXPECT_EQ(car.Wrecked, 0);
    EXPECT_EQ(car.ExplosionState, 0);
}

TEST_F(VehicleMethodsTest, RaceMethods) {
    RaceState& state = CurrentRaceState();
    // The countdown: only before the start.
    state.RacePhase = kPhaseStart;
    ASSERT_TRUE(Run("RaceInfos:SetCountdown(10)"));
    EXPECT_FLOAT_EQ(state.PhaseTimer, -6.0f);
    EXPECT_EQ(state.FlyingStartTimed, 1);
    ASSERT_TRUE(Run("RaceInfos:SetCountdown(10, 1)"));
    // The extra argument does not leave the -6 of the call before: the timer goes to 0.
    EXPECT_FLOAT_EQ(state.PhaseTimer, 0.0f);
    state.RacePhase = kPhaseRunning;
    ASSERT_TRUE(Run("RaceInfos:SetCountdown(3)"));
    // The race is running, so the call is ignored and the timer keeps its 0.
    EXPECT_FLOAT_EQ(state.PhaseTimer, 0.0f);
    // The engine exit: from the end of the race once it is over.
    ASSERT_TRUE(Run("RaceInfos:SetEngineExit(5)"));
    EXPECT_FLOAT_EQ(state.ExitDelay, 5.0f);
    state.RacePhase = kPhaseEnding;
    state.PhaseTimer = 2.0f;
    ASSERT_TRUE(Run("RaceInfos:SetEngineExit(5)\nRaceInfos:SetEngineExit('x')"));
    // While the race is ending, the time already spent in that phase is added: 2 + 5 = 7. The call
    // with 'x' comes second and must not disturb the 7.
    EXPECT_FLOAT_EQ(state.ExitDelay, 7.0f);
    // The traffic's start on the running clock.
    state.RaceClockAll = 30.0f;
    ASSERT_TRUE(Run("RaceInfos:StartTraffic(12)"));
    // The argument counts from now: 30 on the clock plus 12 gives 42.
    EXPECT_FLOAT_EQ(state.TrafficStartTime, 42.0f);
    // Waypoint routes: car 1 drives route 1 of three points.
    WaypointRoutes& routes = Roads().waypoints;
    routes.routes.resize(2);
    routes.routes[1].pointCount = 3;
    Roads().cars[1].ki.KiRoute = 1;
    ASSERT_TRUE(
        Run("w = RaceInfos:WaypointsNum(1) .. RaceInfos:WaypointsNum(0) .. RaceInfos:WaypointsNum(3) .. "
            "RaceInfos:WaypointsNum(-1)"));
    // Four answers joined as text, not one number: 3 for car 1, then 0 for car 0 and for the
    // indices 3 and -1, which belong to no car.
    EXPECT_EQ(Global("w"), "3000");
    // The routes and the car's route index are reset together, so that car 1 is not left pointing
    // at a route that is gone.
    routes.routes.clear();
    Roads().cars[1].ki.KiRoute = -1;
    // The mirror and the damage caused.
    RaceInfo.GoalProgress[kGoalMaxDamageCaused] = 90;
    ASSERT_TRUE(Run("RaceInfos:ShowMirror(true)\nRaceInfos:ResetDmgProp()"));
    EXPECT_EQ(CurrentRaceMenuState().Display.MirrorShown, 1);
    EXPECT_EQ(RaceInfo.GoalProgress[kGoalMaxDamageCaused], 0);
    ASSERT_TRUE(Run("RaceInfos:ShowMirror(false)"));
    EXPECT_EQ(CurrentRaceMenuState().Display.MirrorShown, 0);
    // TearDown resets just the race mode, so the phase, timers and clocks set here are cleared by
    // hand.
    state = RaceState{};
}

// The front end's part of FinishRace, as the host hears of it.
class FinishRecorder final : public NullScriptHost {
public:
    // Each call is appended, so a test can tell one call from two or none, not just read the last
    // result.
    void FinishRace(ScriptRaceResult result) override { results.push_back(result); }
    std::vector<ScriptRaceResult> results;
};

TEST_F(VehicleMethodsTest, FinishRaceFinishesThePlayersCarAndHandsOnTheResult) {
    FinishRecorder host;
    system.SetHost(&host);
    RaceState& state = CurrentRaceState();
    // Car 1 rather than car 0, so that the flags show the player's car being taken out and not
    // simply the first one.
    Cars().PlayerCar = 1;
    struct Case {
        const char* args;
        ScriptRaceResult result;
    };
    // A single boolean decides the result. A number, a string or a second argument gives None, yet
    // the race is finished all the same.
    const Case cases[] = {
        {"()", ScriptRaceResult::None},         {"(true)", ScriptRaceResult::Success},
        {"(false)", ScriptRaceResult::Failure}, {"(1)", ScriptRaceResult::None},
        {"(true, 1)", ScriptRaceResult::None},  {"('true')", ScriptRaceResult::None},
    };
    for (const Case& c : cases) {
        state.RacePhase = kPhaseRunning;
        state.ScriptedFinish = 0;
        Cars()[1].Flags = 0;
        host.results.clear();
        ASSERT_TRUE(Run(std::string("RaceInfos:FinishRace") + c.args)) << log.Text();
        EXPECT_EQ(Cars()[1].Flags & kCarOutOfRace, kCarOutOfRace) << c.args;
        EXPECT_EQ(Cars()[0].Flags & kCarOutOfRace, 0u) << c.args;
        EXPECT_EQ(state.ScriptedFinish, 1) << c.args;
        // Stops the test if the count is wrong, since the next line reads the first element.
        ASSERT_EQ(host.results.size(), 1u) << c.args;
        EXPECT_EQ(host.results[0], c.result) << c.args;
    }
    // Once the race is ending nothing happens.
    state.RacePhase = kPhaseEnding;
    Cars()[1].Flags = 0;
    host.results.clear();
    ASSERT_TRUE(Run("RaceInfos:FinishRace(false)"));
    EXPECT_EQ(Cars()[1].Flags, 0u);
    EXPECT_TRUE(host.results.empty());
    // The host is a local of this test, so the system must let go of it before the test returns.
    system.SetHost(nullptr);
    state = RaceState{};
}

TEST_F(VehicleMethodsTest, EachMethodFamilyChecksItsClass) {
    TrafficCar traffic;
    std::array<Train, 1> trains;
    std::array<Heli, 1> helis;
    TrafficCar* const list[] = {&traffic};
    system.SetVehicleLists({list, trains, helis});
    PublishRaceObjects(system);
    struct Case {
        const char* call;
        const char* message;
    };
    // The dot passes the object by hand, which lets a method be called on an object of another
    // class. GetDistanceTo uses the colon instead: its own object is right and its argument is of
    // the wrong class. Index(5) passes no object at all.
    const Case cases[] = {
        {"RaceInfos.SetCountdown(Cars[0], 5)", "LuaObject:RaceInfo expected"},
        {"RaceInfos.FinishRace(Cars[0], true)", "LuaObject:RaceInfo expected"},
        {"RaceInfos.SetObjective(Cars[0], 'a', F, 'Fake', 1)", "LuaObject:RaceInfo expected"},
        {"Cars[0].Repair(RaceInfos)", "LuaObject:Car expected"},
        {"Cars[0]:GetDistanceTo(RaceInfos)", "LuaObject:Car expected"},
        {"Cars[0].Explode(TrafficCars[0])", "LuaObject:Car expected"},
        {"TrafficCars[0].Explode(Cars[0])", "LuaObject:TrafficCar expected"},
        {"Trains[0].SetSpeed(Helis[0], 1, 2)", "LuaObject:Train expected"},
        {"Helis[0].SetVisible(Trains[0], false)", "LuaObject:Heli expected"},
        {"Helis[0].Index(5)", "LuaObject:Heli expected"},
    };
    ASSERT_TRUE(Run("function F() end"));
    for (const Case& c : cases) {
        EXPECT_FALSE(Run(c.call)) << c.call;
        EXPECT_NE(log.lines().back().find(c.message), std::string::npos)
            << c.call << ": " << log.lines().back();
    }
    // The refused calls must not have touched a vehicle: neither the helicopter's visibility nor
    // the traffic car's delay has changed.
    EXPECT_EQ(helis[0].visibilityCommand, 0);
    EXPECT_EQ(traffic.DestructionDelay, 0.0f);
    system.SetVehicleLists({});
}

TEST_F(VehicleMethodsTest, TrafficTrainsAndHelicopters) {
    std::array<TrafficCar, 2> traffic;
    // Values unlike the list positions 0 and 1, so Index() can be seen to return the car's own
    // field.
    traffic[0].Index = 4;
    traffic[1].Index = 7;
    TrafficCar* const list[] = {&traffic[0], &traffic[1]};
    // A locomotive with two wagons, then a single locomotive.
    std::array<Train, 4> trains;
    // Scripts see one entry per locomotive, the element without a prev. Trains[0] is therefore
    // trains[0], Trains[1] is trains[3], and Trains[2] is nil.
    trains[0].next = &trains[1];
    trains[1].prev = &trains[0];
    trains[1].next = &trains[2];
    trains[2].prev = &trains[1];
    std::array<Heli, 2> helis;
    system.SetVehicleLists({list, trains, helis});
    PublishRaceObjects(system);
    ASSERT_TRUE(
        Run("t = #TrafficCars .. ' ' .. TrafficCars[0]:Index() .. ' ' .. TrafficCars[1]:Index()\n"
            "r = tostring(Trains[2]) .. ' ' .. Trains[0]:Index() .. ' ' .. Trains[1]:Index()\n"
            "h = Helis[1]:Index() .. Helis[0]:Type() .. Trains[0]:Type() .. TrafficCars[0]:Type()\n"
            "TrafficCars[0]:Explode()\nTrafficCars[1]:Explode(2)\n"
            "Trains[1]:SetSpeed(100, 5)\nTrains[0]:SetSpeed(100)\n"
            "Helis[0]:SetSpeed(36, 2)\nHelis[1]:SetVisible(false)\nHelis[0]:SetVisible(1)"))
        << log.Text();
    EXPECT_EQ(Global("t"), "1 4 7");  // "#" counts from key 1
    EXPECT_EQ(Global("r"), "nil 0 1");
    EXPECT_EQ(Global("h"), "1HeliTrainTrafficCar");
    // Without an argument the delay is 0.001 and not 0, which is also the value of a car that was
    // never told to explode.
    EXPECT_FLOAT_EQ(traffic[0].DestructionDelay, 0.001f);
    EXPECT_FLOAT_EQ(traffic[1].DestructionDelay, 2.0f);
    // Speeds are given in km/h and stored in m/s: 100 / 3.6 = 27.78, and 36 / 3.6 = 10 for the
    // helicopter.
    EXPECT_FLOAT_EQ(trains[3].targetSpeed, 27.777779f);
    EXPECT_FLOAT_EQ(trains[3].accel, 5.0f);
    // SetSpeed without the second number is ignored: the target stays 0.
    EXPECT_FLOAT_EQ(trains[0].targetSpeed, 0.0f);
    EXPECT_FLOAT_EQ(trains[0].accel, 9.81f);
    EXPECT_FLOAT_EQ(helis[0].targetSpeed, 10.0f);
    EXPECT_FLOAT_EQ(helis[0].accel, 2.0f);
    EXPECT_EQ(helis[1].visibilityCommand, -1);
    // SetVisible(1) leaves the command at 0, because a number does not count as a boolean.
    EXPECT_EQ(helis[0].visibilityCommand, 0);
    system.SetVehicleLists({});
}

}  // namespace
}  // namespace bm
