// The race's objects in the script state: the published globals, the
// fields of the race block and the cars, and the checks of SetObjective.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/objectives.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "script/race_objects.h"
#include "tests/script/script_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

class RaceObjectsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Cars().ResetAll();
        // Three cars make 0 to 2 the valid indices; the tests use 3 and above as cars outside the
        // race.
        Cars().NumCars = 3;
        for (int32_t i = 0; i < 3; ++i)
            Cars()[i].AssignSlot(i);
        ClearRaceInfo(RaceInfo);
        CurrentRaceState().RaceMode = 1;
        DeleteAllObjectives();
        system.SetHost(&host);
        PublishRaceObjects(system);
    }
    void TearDown() override {
        DeleteAllObjectives();
        // The host is a member of this class and is destroyed before the base's system, so the
        // system must let go of the pointer here.
        system.SetHost(nullptr);
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState().RaceMode = 0;
    }

    struct Host final : NullScriptHost {
        // Flattens an objective into one line: name, kind, car, low and high, then the optional
        // words and the text. The casts drop fractions, so a low of 1.7 is recorded as 1.
        void SetObjective(const ScriptObjective& o) override {
            objectives.push_back(std::string(o.name) + " " + o.kind + " " + std::to_string(o.car) + " " +
                                 std::to_string(static_cast<int>(o.low)) + " " +
                                 std::to_string(static_cast<int>(o.high)) + (o.flag ? " flag" : "") +
                                 (o.listed ? " listed" : "") +
                                 (o.text != nullptr ? std::string(" ") + o.text : ""));
        }
        std::vector<std::string> objectives;
    } host;
};

TEST_F(RaceObjectsTest, TheGlobalsOfTheRace) {
    // The pieces are joined into single strings to check several globals at once. TrafficCars is
    // an empty table, so its type and length give "table0", and the two other tables follow.
    ASSERT_TRUE(
        Run("c0 = Cars[0]:Index(); c2 = Cars[2]:Index(); c3 = Cars[3]\n"
            "t = type(TrafficCars) .. #TrafficCars .. type(Trains) .. type(Helis)\n"
            "ty = RaceInfos:Type() .. Cars[1]:Type()\n"
            "PlayerStats.SetRedHerringFlag(true); h = PlayerStats.GetRedHerringFlag()"))
        << log.Text();
    EXPECT_EQ(Global("c0"), "0");
    EXPECT_EQ(Global("c2"), "2");
    EXPECT_EQ(Global("c3"), "nil");
    EXPECT_EQ(Global("t"), "table0tabletable");
    EXPECT_EQ(Global("ty"), "RaceInfoCar");
    EXPECT_EQ(Global("h"), "true");
}

TEST_F(RaceObjectsTest, FieldsOfTheRaceBlockAndTheCars) {
    Cars()[1].Position = 3;
    ASSERT_TRUE(Run("RaceInfos.TankBooms = 4\np = Cars[1].Position\nCars[1].NitroAllowed = 0"));
    // TankBooms has no field of its own name here: the write lands in the goal progress array.
    EXPECT_EQ(RaceInfo.GoalProgress[kGoalMinTankBooms], 4);
    EXPECT_EQ(Global("p"), "3");
    // The script assigned the number 0, which is true in Lua, and the field reads 1.
    EXPECT_EQ(Cars()[1].NitroAllowed, 1);
    EXPECT_FALSE(Run("RaceInfos.TotalLaps = 3"));
    EXPECT_NE(log.lines().back().find("Key 'TotalLaps' is not writable!"), std::string::npos);
    // Position already is 3, so the refusal depends on the key and not on whether the value would
    // change.
    EXPECT_FALSE(Run("Cars[1].Position = 3"));
    EXPECT_NE(log.lines().back().find("Key 'Position' is not writable!"), std::string::npos);
}

TEST_F(RaceObjectsTest, SetObjectiveChecksItsArguments) {
    struct Case {
        int32_t mode;
        const char* call;    // after "RaceInfos:SetObjective("
        const char* result;  // the message, or the objective handed on
    };
    // A row whose call raises holds the message; otherwise it holds the line the host records. A
    // single number serves as both limits, so 50 gives "50 50", while {1.7, 4} gives "1 4". Kind
    // names ignore case, as 'ramps' is reported as "Ramps". Time has its flag set unless the
    // script passes false. Car limits differ by kind: Destroy refuses car 0, which DmgOpp accepts.
    const Case cases[] = {
        {1, "'a')", "Not enough Params for SetObjective()"},
        {1, "'a', 5, 'Ramps', 1)", "Incorrect Params for SetObjective()"},
        {1, "'a', F, 'Nothing', 1)", "Unknown type \"Nothing\" for SetObjective()"},
        {1, "'a', F, 'Stop', 'x')", "RaceMode must be #20 for SetObjective(\"Stop\")"},
        {20, "'a', F, 'Destroy', 0, 1, 2)", "Invalid Params for SetObjective(\"Destroy\")"},
        {20, "'a', F, 'Destroy', 1, 1, 2)", "a Destroy 1 0 0"},
        {20, "'a', F, 'Destroy', 1, 1)", "Wrong number of Params for SetObjective(\"Destroy\")"},
        {20, "'a', F, 'Destroy', 1, 'x', 2)", "Wrong Param types for SetObjective(\"Destroy\")"},
        {1, "'a', F, 'Ramps', {1, 2, 3})", "Wrong Min/Max-Param number for SetObjective(\"Ramps\")"},
        {1, "'a', F, 'ramps', 'x')", "Wrong Min/Max-Param types for SetObjective(\"Ramps\")"},
        {1, "'a', {F, true, 'Text'}, 'Ramps', {1.7, 4})", "a Ramps 0 1 4 listed Text"},
        {1, "7, F, 'DmgPlayer', 50)", "7 DmgPlayer 0 50 50"},
        {20, "'a', F, 'Time', {0, 300})", "a Time 0 0 300 flag"},
        {20, "'a', F, 'Time', 10, false)", "a Time 0 10 10"},
        {1, "'a', F, 'Observe', 3)", "Invalid Params for SetObjective(\"Observe\")"},
        {1, "'a', F, 'Follow', 2, true)", "a Follow 2 0 0 flag"},
        // The car the objective reads must be a car of the race.
        {20, "'a', F, 'DmgOpp', 3, {1, 2})", "Invalid Params for SetObjective(\"DmgOpp\")"},
        {20, "'a', F, 'DmgOpp', -1, {1, 2})", "Invalid Params for SetObjective(\"DmgOpp\")"},
        {20, "'a', F, 'DmgOpp', 0, {1, 2})", "a DmgOpp 0 1 2"},
        {20, "'a', F, 'Range', 5, 1, 2, 3, 4, true)", "Invalid Params for SetObjective(\"Range\")"},
        {20, "'a', F, 'Range', 2, 1, 2, 3, 4, true)", "a Range 2 0 0 flag"},
        {20, "'a', F, 'Waypoint', 1, 2, 3)", "Wrong number of Params for SetObjective(\"Waypoint\")"},
        {1, "'a', F, 'Fake', 'x')", "Wrong number of Params for SetObjective(\"Fake\")"},
        {1, "'a', F, 'Fake', -1)", "Invalid Params for SetObjective(\"Fake\")"},
    };
    // F stays a global of the state, so the later chunks can pass it as a real callback.
    ASSERT_TRUE(Run("function F() end"));
    for (const Case& c : cases) {
        // The mode is set per row because some kinds need mode 20. The 'Stop' row in mode 1 also
        // has bad parameters, yet the mode message is the one expected, so the mode is checked
        // first.
        CurrentRaceState().RaceMode = c.mode;
        host.objectives.clear();
        const std::string source = std::string("RaceInfos:SetObjective(") + c.call;
        if (Run(source)) {
            ASSERT_EQ(host.objectives.size(), 1u) << source;
            EXPECT_EQ(host.objectives[0], c.result) << source;
        } else {
            // A refused call must not hand anything to the host, not even a partly filled
            // objective.
            EXPECT_TRUE(host.objectives.empty()) << source;
            // The position before the message and the line break after it pin the whole text, so a
            // longer message with the same beginning would not match.
            EXPECT_NE(log.lines().back().find(std::string("Missions\\t.lua:1: ") + c.result + "\n"),
                      std::string::npos)
                << source << ": " << log.lines().back();
        }
    }
}

TEST_F(RaceObjectsTest, CarMethods) {
    // The flag marks car 2 as computer driven, which makes IsPlayer false for it, while car 0
    // stays a player.
    Cars()[2].Flags |= kCarComputerDriven;
    std::snprintf(RaceInfo.Cars[2].DriverName, sizeof RaceInfo.Cars[2].DriverName, "Ada");
    Cars()[2].Pos[0] = 30.0f;  // 3 m
    // Only car 1 gets a siren, so SetSiren returns false for car 0 and true for car 1.
    Cars()[1].HasSiren = 1;
    Cars()[1].SirenPhase = 0.5f;
    ASSERT_TRUE(
        Run("a = tostring(Cars[0]:IsPlayer()) .. tostring(Cars[2]:IsPlayer())\nn = Cars[2]:Name()\n"
            "d = Cars[0]:GetDistanceTo(Cars[2])\ns0 = Cars[0]:SetSiren(true, false)\n"
            "s1 = Cars[1]:SetSiren(false, true)\nCars[2]:SetDirt(false)\nRaceInfos:SetOppMaxSpeed(100)"))
        << log.Text();
    EXPECT_EQ(Global("a"), "truefalse");
    EXPECT_EQ(Global("n"), "Ada");
    EXPECT_EQ(Global("d"), "3");
    EXPECT_EQ(Global("s0"), "false");
    EXPECT_EQ(Global("s1"), "true");
    EXPECT_EQ(Cars()[1].SirenState, 2);
    EXPECT_EQ(Cars()[1].SirenOn, 1);
    // SetDirt(false) is recorded as -1, not as 0.
    EXPECT_EQ(Cars()[2].DirtRequest, -1);
    // The script speaks km/h and the race block holds m/s: 100 / 3.6 = 27.777779.
    EXPECT_EQ(RaceInfo.OppMaxSpeed, 27.777779f);
    EXPECT_FALSE(Run("Cars[1]:SetSiren(true)"));
    EXPECT_NE(log.lines().back().find("2 booleans expected as parameters!"), std::string::npos);
    EXPECT_FALSE(Run("Cars[1]:SetDirt(1)"));
    EXPECT_NE(log.lines().back().find("AutoStruct_SetDirt(): 1 boolean expected as parameters!"),
              std::string::npos);
    // The receiver is a proper car here; it is the argument that fails the class check.
    EXPECT_FALSE(Run("Cars[1]:GetDistanceTo(RaceInfos)"));
    EXPECT_NE(log.lines().back().find("LuaObject:Car expected"), std::string::npos);
}

TEST_F(RaceObjectsTest, SetKiModuleHandsTheCommandToTheDriver) {
    struct Case {
        const char* call;
        float strength;
    };
    // The strength is a percentage held between 0.4 and 1: 20 is raised to 0.4 and 150 cut to 1.
    // Surplus arguments are ignored. The last two rows rely on the order, since a call without a
    // command name must leave the 0.75 of the row before.
    const Case cases[] = {
        {"Cars[2]:SetKiModule('OppStrength', 20)", 0.4f},
        {"Cars[2]:SetKiModule('OppStrength', 150)", 1.0f},
        {"Cars[2]:SetKiModule('OppStrength', 75, {1, 2}, 'x', 5)", 0.75f},
        {"Cars[2]:SetKiModule()", 0.75f},
        {"Cars[2]:SetKiModule(5, 20)", 0.75f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(c.call)) << c.call << log.Text();
        EXPECT_FLOAT_EQ(Roads().cars[2].ki.OppStrength, c.strength) << c.call;
    }
    // The dot call passes RaceInfos as the receiver, so a car's method runs on an object of
    // another class.
    EXPECT_FALSE(Run("Cars[2].SetKiModule(RaceInfos, 'OppStrength', 20)"));
    EXPECT_NE(log.lines().back().find("LuaObject:Car expected"), std::string::npos);
}

TEST_F(RaceObjectsTest, VisibilityFollowsTheScriptsTruthOfItsArgument) {
    // Only nil and false hide the car: the number 0 is true in a script.
    struct Case {
        const char* call;
        uint8_t visible;
    };
    // The nil calls between the rows put the field back to 0, so each expected 1 must come from
    // the call under test. Leaving the argument out is not the same as passing nil: it shows the
    // car.
    const Case cases[] = {
        {"Cars[2]:SetKiModule('Visibility', false)", 0}, {"Cars[2]:SetKiModule('Visibility', 0)", 1},
        {"Cars[2]:SetKiModule('Visibility', nil)", 0},   {"Cars[2]:SetKiModule('Visibility', 'no')", 1},
        {"Cars[2]:SetKiModule('Visibility', nil)", 0},   {"Cars[2]:SetKiModule('Visibility')", 1},
        {"Cars[2]:SetKiModule('Visibility', nil)", 0},   {"Cars[2]:SetKiModule('Visibility', true)", 1},
        {"Cars[2]:SetKiModule('Visibility', nil)", 0},   {"Cars[2]:SetKiModule('Visibility', {})", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(c.call)) << c.call << log.Text();
        EXPECT_EQ(Roads().cars[2].ki.KiVisible, c.visible) << c.call;
    }
}

TEST_F(RaceObjectsTest, SetRoadCostsStartsFromTheDefaults) {
    RoadCosts& costs = Roads().cars[1].roadCosts;
    // A value unlike the default of 1.5 shows that the call resets fields the table does not
    // mention.
    costs.OneWay_Might = 9.0f;
    ASSERT_TRUE(
        Run("Cars[1]:SetRoadCosts({FlagKi = false, MaxSpeed = 100, Type_Freeway = 'x', OneWay_Should = 2})"));
    // The default has the low 15 bits set, and the false entry clears just the FlagKi bit. The
    // text given for Type_Freeway is not a number, so that cost keeps its default of 1.
    EXPECT_EQ(costs.flags, 0x7FFF & ~RoadCosts::FlagKi);
    EXPECT_EQ(costs.MaxSpeed, 100.0f * 0.2777778f);
    EXPECT_EQ(costs.OneWay_Might, 1.5f);
    EXPECT_EQ(costs.OneWay_Should, 2.0f);
    EXPECT_EQ(costs.Type_Freeway, 1.0f);
    // Without a table the call restores the defaults, so neither the cleared bit nor the 2
    // survives from the call before.
    ASSERT_TRUE(Run("Cars[1]:SetRoadCosts()"));
    EXPECT_EQ(costs.flags, 0x7FFF);
    EXPECT_EQ(costs.OneWay_Should, 3.0f);
}

}  // namespace
}  // namespace bm
