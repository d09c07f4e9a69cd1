/*
 * Runs mission scripts against a small generated career database and checks what reaches the race
 * setup, the career, the options and the front end's boxes. Load writes a script to a temporary
 * folder and hands it to LoadMission, which fills the RaceSetup from StartParams and leaves a Lua
 * state in the trigger system. Run and Number execute statements in that state, so they need a
 * Load before them, and a further Load replaces it. Other tests call the start-position placement,
 * the car matching and the scripted finish directly, without a script.
 */
#include "frontend/mission_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "frontend/career_script.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"
#include "script/trigger_system.h"
#include "tests/support/ds_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::DsCell;
using test::DsWriter;

// One case with mission 1; four drivers; cars 1 ... 3 whose default colours
// are 11, 12, 13 (through the colour table).
std::vector<uint8_t> MissionDatabase() {
    DsWriter ds;
    ds.Set(kCareerCaseTable, 1, 1, DsCell::Int(1));
    ds.Set(kCareerCaseTable, 4, 1, DsCell::Int(0));
    ds.Set(kCareerCaseTable, 6, 1, DsCell::Int(1));
    ds.Set(kCareerCaseTable, 14, 1, DsCell::Text("0"));
    ds.Set(kCareerMissionTable, kMissionCaseRow, 1, DsCell::Int(1));
    for (int d = 1; d <= 4; ++d) {
        ds.Set(9, 2, static_cast<size_t>(d), DsCell::Text("Driver " + std::to_string(d)));
        ds.Set(9, 3, static_cast<size_t>(d), DsCell::Int(d));
    }
    for (int car = 1; car <= 3; ++car) {
        ds.Set(kCareerCarTable, 1, static_cast<size_t>(car), DsCell::Int(1));
        ds.Set(kCareerCarTable, 2, static_cast<size_t>(car), DsCell::Int(car));
        ds.Set(30, 80, static_cast<size_t>(car), DsCell::Int(10 + car));
    }
    return ds.Build();
}

// The front end's boxes as the career scripts show them.
class RecordingUi : public CareerUi {
public:
    void ShowDialogText(const char* text, int32_t n, int32_t m) override {
        shown.push_back(std::string("dialog ") + text + " " + std::to_string(n) + " " + std::to_string(m));
    }
    void ShowRequester(const std::vector<std::string>& texts, int32_t lastText, int32_t number, bool small,
                       RequesterAnswer a) override {
        std::string line = small ? "small" : "requester";
        for (const std::string& t : texts)
            line += " " + t;
        shown.push_back(line + " last " + std::to_string(lastText) + " number " + std::to_string(number));
        answer = a;
    }
    void StoreCarPlacements() override { shown.push_back("store placements"); }
    std::vector<std::string> shown;
    RequesterAnswer answer;
};

class MissionLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.Read(MissionDatabase()));
        // The database is read before the career is built on it: tests use career->Cases with no
        // further build step. db is declared before both objects and so outlives them.
        career = std::make_unique<MissionsCasesData>(db, &options);
        setup = std::make_unique<RaceSetup>(db);
        dir.Write("Missions/GlobalFunctions.lc", "Shared = 1\n");
    }

    // Runs the loader on a mission script.
    void Load(const std::string& mission, bool carryOver = false) {
        dir.Write("Missions/m01.lc", mission);
        // The loader finds its scripts under a relative Missions folder, so the current directory
        // is the temporary one during the call and is put back on return.
        test::ScopedCurrentDir cwd(dir.path());
        LoadMission(MissionContext{*career, *setup, options, triggers, 3, &ui}, carryOver);
    }

    // Runs the statement in the mission's state; true when it ran.
    bool Run(const char* source) {
        return triggers.RunChunkImage(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(source), std::strlen(source)), "t");
    }
    // The value of an expression in the mission's state (0 when it fails).
    int32_t Number(const std::string& expression) {
        // The result goes through the global v, which a mission script used here should therefore
        // leave alone. A failed statement also gives 0, so a check against 0 cannot tell the two
        // apart.
        if (!Run(("v = " + expression).c_str())) return 0;
        lua_getglobal(triggers.state(), "v");
        const int32_t value = static_cast<int32_t>(lua_tointeger(triggers.state(), -1));
        lua_pop(triggers.state(), 1);
        return value;
    }

    test::LogCapture log;
    test::TempDir dir;
    RecordingUi ui;
    TextDatabase db;
    GameOptions options;
    std::unique_ptr<MissionsCasesData> career;
    std::unique_ptr<RaceSetup> setup;
    TriggerSystem triggers;
};

TEST_F(MissionLoaderTest, StartParamsTable) {
    // A row sets one or two fields and shows the defaults for the rest: single race, one car, slot
    // 0, nitro 1.0 and contact size 1.2. Mode names ignore case, an unknown name means a single
    // race, and a number is taken as it is. Cars are counted from index 0 up to the first gap, so
    // 0, 1 and 3 make two. A PlayerSlot outside the count becomes 0.
    const struct {
        const char* params;
        int32_t mode;
        int32_t cars;
        int32_t playerSlot;
        float nitro;
        float contact;
    } cases[] = {
        {"RaceMode = 'freemode'", kModeFreeMode, 1, 0, 1.0f, 1.2f},
        {"RaceMode = 'FREEMODE'", kModeFreeMode, 1, 0, 1.0f, 1.2f},
        {"RaceMode = 'Nonsense'", kModeSingleRace, 1, 0, 1.0f, 1.2f},
        {"RaceMode = 7", 7, 1, 0, 1.0f, 1.2f},
        {"Cars = {[0] = {}, [1] = {}, [3] = {}}", kModeSingleRace, 2, 0, 1.0f, 1.2f},
        {"Cars = {[0] = {}, {}, {}}, PlayerSlot = 5", kModeSingleRace, 3, 0, 1.0f, 1.2f},
        {"Cars = {[0] = {}, {}, {}}, PlayerSlot = 2", kModeSingleRace, 3, 2, 1.0f, 1.2f},
        {"Nitro = 50", kModeSingleRace, 1, 0, 0.5f, 1.2f},
        {"Nitro = true", kModeSingleRace, 1, 0, 1.0f, 1.2f},
        {"Nitro = false", kModeSingleRace, 1, 0, 0.0f, 1.2f},
        {"Nitro = 250", kModeSingleRace, 1, 0, 1.0f, 1.2f},
        {"Nitro = 'lots'", kModeSingleRace, 1, 0, 1.0f, 1.2f},
        {"ContactSize = 150", kModeSingleRace, 1, 0, 1.0f, 1.5f},
    };
    for (const auto& c : cases) {
        // All rows share one setup, so a load must first put the defaults back: the row after
        // RaceMode = 7 expects a single race again.
        Load(std::string("StartParams = {") + c.params + "}");
        EXPECT_EQ(setup->RaceMode, c.mode) << c.params;
        EXPECT_EQ(setup->CarCount, c.cars) << c.params;
        EXPECT_EQ(setup->PlayerSlot, c.playerSlot) << c.params;
        // Nitro and ContactSize are percentages: 50 becomes 0.5 and 150 becomes 1.5, while a nitro
        // of 250 is held at 1.0. For nitro, true and false mean 1.0 and 0.0, and a text leaves the
        // default.
        EXPECT_FLOAT_EQ(setup->Nitro, c.nitro) << c.params;
        EXPECT_FLOAT_EQ(setup->ContactSize, c.contact) << c.params;
        EXPECT_EQ(setup->MissionID, 1) << c.params;
    }
}

TEST_F(MissionLoaderTest, CarsTheirColoursAndGrid) {
    Load(
        "StartParams = {Scenario = 'Demo', Track = 2, Laps = 0, Traffic = 300, OppStrength = -4,\n"
        "  Goals = {MinPlacement = 3, ObjectiveWayPoint = 4, ObjectiveWaypoint = '6', Other = 1},\n"
        "  Cars = {[0] = {Car = 2, StartPos = 3, Name = 'Me'},\n"
        "          [1] = {Car = 3, StartPos = 3, Color = 7, Mode = 'Idle', Driver = 4}}}");
    EXPECT_EQ(setup->Scenario, "Demo");
    EXPECT_EQ(setup->Track, 2);
    EXPECT_EQ(setup->Laps, 1);
    EXPECT_EQ(setup->Traffic, 100);
    EXPECT_EQ(setup->OppStrength, 0);
    ASSERT_EQ(setup->CarCount, 2);
    EXPECT_EQ(setup->Slots[0].Name, "Me");
    EXPECT_EQ(setup->Slots[0].Color, 12);  // the car's default colour
    EXPECT_EQ(setup->Slots[1].Color, 7);
    EXPECT_EQ(setup->Slots[1].Mode, 2);
    EXPECT_EQ(setup->Slots[1].Driver, 4);
    // Both asked for 3: 3 and 4 in slot order, renumbered 1 and 2.
    EXPECT_EQ(setup->Slots[0].StartPos, 1);
    EXPECT_EQ(setup->Slots[1].StartPos, 2);
    EXPECT_EQ(setup->GoalSet[kGoalMinPlacement], 1);
    EXPECT_EQ(setup->GoalValues[kGoalMinPlacement], 3);
    // The script gives two spellings; the value under ObjectiveWaypoint is kept, and its text '6'
    // is read as a number.
    EXPECT_EQ(setup->GoalValues[kGoalObjectiveWaypoint], 6);
    EXPECT_EQ(setup->GoalSet[kGoalMaxCarDamage], 0);
}

TEST_F(MissionLoaderTest, AFailingScriptKeepsTheDefaults) {
    // Values from an earlier mission must not survive a broken script. The error comes before
    // StartParams is assigned, so the setup ends with the defaults and not with mode 3 and two
    // cars.
    setup->RaceMode = 9;
    setup->CarCount = 5;
    Load("error('broken')\nStartParams = {RaceMode = 3, Cars = {[0] = {}, {}}}");
    EXPECT_EQ(setup->RaceMode, kModeSingleRace);
    EXPECT_EQ(setup->CarCount, 1);
    EXPECT_EQ(setup->Track, 1);
    EXPECT_NE(log.Text().find("broken"), std::string::npos);
    // The shared functions ran, and the career is published read-only.
    EXPECT_EQ(Number("MissionData.Mission"), 1);
    EXPECT_EQ(Number("MissionData.Language"), 3);
    EXPECT_EQ(Number("Shared"), 1);
    EXPECT_FALSE(Run("MissionData.Mission = 5"));
    EXPECT_EQ(career->Mission, 1);
    EXPECT_EQ(career->Language, 3);
}

// Sixteen cars asking for the last position take 16 ... 31 before the grid
// is renumbered 1 ... 16 in slot order.
TEST(PlaceStartPositions, CrowdedRequests) {
    TextDatabase db;
    RaceSetup setup(db);
    // Requests are served first, in slot order, moving up to the next free position; slots with 0
    // then fill the lowest free ones. In {2, 2, 0, 0} slot 0 takes 2, slot 1 moves on to 3, slot 2
    // gets 1 and slot 3 gets 4. In {3, 0, 1} the last slot keeps 1 because the 0 waits. A request
    // of 99 ends like one of 16.
    const struct {
        int32_t count;
        int32_t requested[16];
        int32_t placed[16];
    } cases[] = {
        {16,
         {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {16,
         {99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {3, {0, 2, 0}, {1, 2, 3}},
        {3, {3, 0, 1}, {3, 2, 1}},
        {4, {2, 2, 0, 0}, {2, 3, 1, 4}},
    };
    for (const auto& c : cases) {
        setup.CarCount = c.count;
        for (int32_t i = 0; i < c.count; ++i)
            setup.Slots[i].StartPos = c.requested[i];
        PlaceStartPositions(setup);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(setup.Slots[i].StartPos, c.placed[i]) << c.count << " slot " << i;
    }
}

TEST_F(MissionLoaderTest, CarryOverTakesTheStoredCars) {
    for (int i = 0; i < 3; ++i) {
        setup->StartPoses[i].CarId = 20 + i;
        setup->StartPoses[i].Colour = 30 + i;
        setup->StartPoses[i].Model = 40 + i;
    }
    const std::string cars = "Cars = {[0] = {Car = 1}, [1] = {Car = 1}, [2] = {Car = 1}}";
    // Without "PreMissionUse" the player's slot takes the viewed car.
    setup->RaceMode = kModeFreeMode;
    setup->Scenario = "Demo";
    // The scenario of the stored cars matches "Demo" although upper and lower case differ.
    setup->StartPoseScenario = "DEMO";
    setup->CarriedPose = 2;
    Load("StartParams = {Scenario = 'Demo', PlayerSlot = 1, " + cars + "}", true);
    // CarriedPose 2 gives the player's slot 1 the car 22 and colour 32, while slot 0 keeps the
    // script's car 1.
    EXPECT_EQ(setup->Slots[1].Car, 22);
    EXPECT_EQ(setup->Slots[1].Color, 32);
    EXPECT_EQ(setup->Slots[0].Car, 1);
    // The mark goes to the placement with the slot's number, 1, and not to the viewed placement 2
    // that supplied the car.
    EXPECT_EQ(setup->StartPoses[1].Carried, 1);
    EXPECT_EQ(setup->StartPoses[2].Carried, 0);
    EXPECT_EQ(career->FindCase(1)->ChosenCar, 22);
    // The script's car table shows the placement's car at its index.
    EXPECT_EQ(Number("StartParams.Cars[1].Car"), 21);
    EXPECT_EQ(Number("StartParams.Cars[1].Color"), 31);
    EXPECT_EQ(Number("StartParams.Cars[0].Car"), 1);

    // With "PreMissionUse" the marked slots take their own placements.
    setup->RaceMode = kModeFreeMode;
    // The load before wrote its own mode into the setup, so the race just left is described again
    // to give the carry-over something to match.
    setup->Scenario = "Demo";
    // The values of PreMissionUse name the slots, not its keys: [1] = 2 marks slot 2, which takes
    // placement 2, and slot 1 keeps the script's car.
    Load("StartParams = {Scenario = 'Demo', PreMissionUse = {[0] = 0, [1] = 2}, " + cars + "}", true);
    EXPECT_EQ(setup->Slots[0].Car, 20);
    EXPECT_EQ(setup->Slots[2].Car, 22);
    EXPECT_EQ(setup->Slots[2].Model, 42);
    EXPECT_EQ(setup->Slots[1].Car, 1);
    EXPECT_EQ(setup->StartPoses[0].Carried, 1);
    EXPECT_EQ(setup->StartPoses[1].Carried, 0);

    // Another scenario drops the carry-over.
    setup->RaceMode = kModeFreeMode;
    setup->Scenario = "Demo";
    setup->StartPoseScenario = "City";
    Load("StartParams = {Scenario = 'Demo', " + cars + "}", true);
    EXPECT_EQ(setup->Slots[0].Car, 1);
    EXPECT_EQ(setup->StartPoses[0].Carried, 0);
}

TEST_F(MissionLoaderTest, MissionDataFunctionsCheckTheirCalls) {
    Load("");
    // Wrong calls give nil and raise no error, so the rows compare the result as text. A colon
    // passes MissionData itself as the first argument: GetStolenCar must be called without it,
    // IsCaseOpen with it. Car numbers run from 1 to 42; 0 and 43 give nil.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"MissionData:GetStolenCar(5)", "nil"},  // method form: two arguments
        {"MissionData.GetStolenCar(43)", "nil"},
        {"MissionData.GetStolenCar(0)", "nil"},
        {"MissionData.GetStolenCar(5)", "false"},
        {"MissionData.GetStolenCarListLength()", "42"},
        {"MissionData.GetCar2Steal(42)", "0"},
        {"MissionData.GetCar2Steal(43)", "nil"},
        {"MissionData.GetWaypointRecord()", "24"},
        {"MissionData:IsCaseOpen(1)", "true"},
        {"MissionData:IsCaseOpen(2)", "false"},
        {"MissionData:IsCaseDone(1)", "false"},
        {"MissionData.IsCaseOpen(1)", "nil"},  // function form: one argument short
        {"MissionData.GetNextMissionCarSlot(1)", "nil"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(("v = tostring(" + std::string(c.expression) + ")").c_str())) << c.expression;
        lua_getglobal(triggers.state(), "v");
        EXPECT_STREQ(lua_tostring(triggers.state(), -1), c.value) << c.expression;
        lua_pop(triggers.state(), 1);
    }
    // Slot 0 changes no flag but marks the list changed.
    ASSERT_TRUE(Run("MissionData.SetStolenCar(0, true)"));
    EXPECT_EQ(setup->StolenListChanged, 1);
    for (const int32_t flag : options.StolenCars)
        EXPECT_EQ(flag, 0);
    ASSERT_TRUE(Run("MissionData.SetStolenCar(42, true); MissionData.SetWaypointRecord(31.7)"));
    EXPECT_EQ(options.StolenCars[41], 1);
    EXPECT_EQ(Number("MissionData.GetWaypointRecord()"), 31);
    // Two bonuses of 2e9 make 4e9, which the 64-bit statistic holds; the race's own 32-bit sum
    // stops at INT32_MAX and does not wrap.
    ASSERT_TRUE(Run("MissionData.AddDamageBonus(2e9); MissionData.AddDamageBonus(2e9)"));
    EXPECT_EQ(options.PlayerStats64[kPlayerStat64DamageBonus], int64_t{4000000000});
    EXPECT_EQ(setup->DamageBonus, INT32_MAX);
}

TEST_F(MissionLoaderTest, CasesLocationsAndDialogs) {
    Load("");
    career->SelectedLocation = 4;
    ASSERT_TRUE(Run("MissionData:StartCase(1, 7, true)"));
    // Outside locations mode only the selection is cleared.
    EXPECT_EQ(career->SelectedLocation, -1);
    EXPECT_EQ(career->PendingCase, -1);
    // In locations mode the request is noted in the Pending fields: case 1 becomes index 0,
    // difficulty 7 becomes 2 and true becomes a carry-over of 1.
    setup->LocationState = 1;
    ASSERT_TRUE(Run("MissionData:StartCase(1, 7, true)"));
    EXPECT_EQ(career->PendingCase, 0);
    EXPECT_EQ(career->PendingDifficulty, 2);
    EXPECT_EQ(career->CarryOver, 1);
    ASSERT_TRUE(Run("MissionData:StartCase(1, 1)"));  // one argument short
    EXPECT_EQ(career->PendingDifficulty, 2);

    ASSERT_TRUE(Run("MissionData:DialogText('Hello', 3, 7); MissionData:DialogText('', 1, 1)"));
    // The option is read at the call: with 0 the third text is not shown. Of the two before it the
    // empty one is dropped too, and the first number of 'Hello' arrives one lower, 2 for 3.
    options.GameValues[kGameOptDialogText] = 0;
    ASSERT_TRUE(Run("MissionData:DialogText('Hidden', 1, 1)"));
    const std::vector<std::string> expected = {"store placements", "dialog Hello 2 7"};
    EXPECT_EQ(ui.shown, expected);
}

TEST_F(MissionLoaderTest, RequesterAnswersReachOnlyTheirOwnState) {
    Load("Picked = -1\nfunction OnPick(i) Picked = i end");
    // A number in the list is shown as text, but a table ends it. Five entries give the last index
    // 4, while {'x', {}, 'z'} stops at the table and shows x with the last index 0.
    ASSERT_TRUE(Run("MissionData:Requester({'a', 'b', 'c', 4, 'e'}, 2, OnPick)"));
    ASSERT_TRUE(Run("MissionData:RequesterSmall({'x', {}, 'z'}, 0, OnPick)"));
    ASSERT_TRUE(Run("MissionData:Requester({'x'}, 0)"));  // no callback: nothing
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0], "requester a b c 4 e last 4 number 2");
    EXPECT_EQ(ui.shown[1], "small x last 0 number 0");
    RequesterAnswer kept = ui.answer;
    ui.answer.Pick(1);
    EXPECT_EQ(Number("Picked"), 1);
    ui.answer.Pick(2);  // once only
    EXPECT_EQ(Number("Picked"), 1);
    // An answer after the next mission replaced the state does nothing.
    ASSERT_TRUE(Run("MissionData:Requester({'a'}, 0, OnPick)"));
    kept = ui.answer;
    // The new script defines OnPick again, so a late answer that reached the new state would
    // change Picked and be noticed.
    Load("Picked = -1\nfunction OnPick(i) Picked = i end");
    kept.Pick(0);
    EXPECT_EQ(Number("Picked"), -1);
}

// Cars 1 ... 4 of classes 1, 1, 2, 1; car 4 may not be matched.
TEST(CareerScript, MatchingCars) {
    DsWriter ds;
    const int32_t classes[] = {1, 1, 2, 1};
    for (int car = 1; car <= 4; ++car) {
        const auto column = static_cast<size_t>(car);
        ds.Set(kCareerCarTable, 1, column, DsCell::Int(1));
        ds.Set(kCareerCarTable, 4, column, DsCell::Int(classes[car - 1]));
        ds.Set(kCareerCarTable, 7, column, DsCell::Int(1));
        ds.Set(kCareerCarTable, 59, column, DsCell::Int(car == 4 ? 0 : 1));
    }
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    GameOptions options;
    MissionsCasesData career(db, &options);
    RaceSetup setup(db);
    CareerScript script(career, setup, options, nullptr);
    // The calls are repeated because a match may be drawn from several cars and must hold in each
    // round. For car 1 just car 2 is left: car 4 has the class but is barred, and car 3 has class
    // 2. Car 3 is alone in its class, so it gets -1; the arguments 1, 1 lead from car 1 to the
    // class above, which holds car 3.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(script.CarMatchingPlayerCar(1, 0, 0), 2);
        EXPECT_EQ(script.CarMatchingPlayerCar(3, 0, 0), -1);
        const int32_t up = script.CarMatchingPlayerCar(1, 1, 1);
        EXPECT_EQ(up, 3);
    }
    // Fewer than two car columns: nothing to draw from.
    TextDatabase none;
    DsWriter one;
    one.Set(kCareerCarTable, 1, 0, DsCell::Text("Cars"));
    ASSERT_TRUE(none.Read(one.Build()));
    MissionsCasesData empty(none, &options);
    CareerScript noCars(empty, setup, options, nullptr);
    EXPECT_EQ(noCars.CarMatchingPlayerCar(1, 0, 0), -1);
    TextDatabase nothing;
    MissionsCasesData bare(nothing, &options);
    CareerScript bareScript(bare, setup, options, nullptr);
    EXPECT_EQ(bareScript.CarMatchingPlayerCar(0, 0, 0), -1);
}

// The front end's part of a race a script ended: the result, when given,
// is kept against the results' own verdict; the locations mode is left and
// counted as a race start.
TEST(CareerScript, AScriptedFinishSetsTheResultAndLeavesTheLocationsMode) {
    struct Case {
        ScriptRaceResult result;
        int32_t locationState;
        uint8_t passed;  // MissionPassed after (it was 1 before)
        uint8_t fixed;
        int32_t locationAfter;
        int32_t starts;  // the race-start counter after (0 before)
    };
    // A row with None keeps MissionPassed at 1 but still clears the fixed mark of the earlier
    // call; Success and Failure write both. LocationState 1 goes to 0 and counts one mission
    // start, while 2 stays as it is and counts none.
    const Case cases[] = {
        {ScriptRaceResult::None, 0, 1, 0, 0, 0},    {ScriptRaceResult::Success, 0, 1, 1, 0, 0},
        {ScriptRaceResult::Failure, 0, 0, 1, 0, 0}, {ScriptRaceResult::None, 1, 1, 0, 0, 1},
        {ScriptRaceResult::Failure, 1, 0, 1, 0, 1}, {ScriptRaceResult::Success, 2, 1, 1, 2, 0},
    };
    const TextDatabase db;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result) * 10 + c.locationState);
        GameOptions options;
        RaceSetup setup(db);
        setup.MissionPassed = 1;
        setup.MissionPassedFixed = 1;  // a result of an earlier call
        setup.LocationState = c.locationState;
        ApplyScriptedFinish(setup, options, c.result);
        EXPECT_EQ(setup.MissionPassed, c.passed);
        EXPECT_EQ(setup.MissionPassedFixed, c.fixed);
        EXPECT_EQ(setup.LocationState, c.locationAfter);
        EXPECT_EQ(options.PlayerStats[kPlayerStatMissionStarts], c.starts);
    }
}

TEST_F(MissionLoaderTest, TheFirstCaseStartsInLocationsMode) {
    // The script is written directly and Load is not used, as StartFirstCase has to load the
    // mission itself. The current directory stays on the temporary folder up to the end of the
    // test.
    dir.Write("Missions/m01.lc", "StartParams = {RaceMode = 'FreeMode', Track = 1}");
    test::ScopedCurrentDir cwd(dir.path());
    career->Cases[0].CurrentMission = 0;
    StartFirstCase(MissionContext{*career, *setup, options, triggers, 3, &ui});
    EXPECT_EQ(career->Cases[0].StartMarker, 1);
    EXPECT_EQ(career->Cases[0].Started, 1);
    EXPECT_EQ(career->Cases[0].ChosenCar, 1);  // no car released: the first column
    EXPECT_EQ(setup->RaceMode, kModeFreeMode);
    EXPECT_EQ(setup->LocationState, 1);
    EXPECT_EQ(career->Mission, 1);
}

}  // namespace
}  // namespace bm
