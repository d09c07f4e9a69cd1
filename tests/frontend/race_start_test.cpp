/*
 * Tests how a race setup and the game options are turned into the global RaceInfo block. The
 * fixture prepares a three-car setup; a test changes a few fields, calls FillRaceInfo and reads
 * the result from RaceInfo and, where it matters, from the race state, the car list or the sound
 * volumes. A fill also writes back into the setup and keeps copies of the block before and after,
 * so the order of fills within a test matters. The tests at the end cover the free race options
 * and the queueing of race events.
 */
#include "frontend/race_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/front_end.h"
#include "frontend/front_end_events.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_loader.h"
#include "race/race_state.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"

namespace bm {
namespace {

class FillRaceInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConfigForTesting();
        ClearRaceInfo(RaceInfo);
        setup_.Scenario = "Demo";
        setup_.Track = 2;
        setup_.CarCount = 3;
        setup_.PlayerSlot = 1;
        setup_.Laps = 4;
        setup_.DayTime = 12;
        setup_.OppStrength = 75;
        setup_.Arcade = 50;
        setup_.Traffic = 40;
        // The values differ from slot to slot, for example drivers 10, 11, 12 and start positions
        // 3, 2, 1, so a record copied from the wrong slot shows up.
        for (int32_t i = 0; i < 3; ++i) {
            setup_.Slots[i].Driver = 10 + i;
            setup_.Slots[i].Car = 20 + i;
            setup_.Slots[i].Color = i;
            setup_.Slots[i].Model = 1;
            setup_.Slots[i].StartPos = 3 - i;
            setup_.Slots[i].Waypoint = -1;
            setup_.Slots[i].Mode = 2;
        }
    }
    // The fills and tests change globals that outlive the fixture. A RaceReady left at 1 would
    // make the next test's fill skip the sound volumes.
    void TearDown() override {
        ResetConfigForTesting();
        RaceReady.store(0);
        Cars().ResetAll();
    }

    test::ScopedDataHome dataHome_;
    test::TempDir workFolder_;
    // Declared after workFolder_ because it is built from that folder's path. Members are
    // destroyed in reverse, so the current folder is restored before the temporary one goes.
    test::ScopedCurrentDir inWorkFolder_{workFolder_.path()};
    TextDatabase db_;
    // Built from db_, which must therefore stay declared above it.
    RaceSetup setup_{db_};
    GameOptions options_;
};

TEST_F(FillRaceInfoTest, TheParticipantsRecords) {
    setup_.Slots[2].Car = 0;
    setup_.Slots[1].Name = "Ada";
    FillRaceInfo(setup_, options_);
    const RaceInfoBlock& r = RaceInfo;
    EXPECT_EQ(r.CarCount, 3);
    EXPECT_EQ(r.PlayerCar, 1);
    EXPECT_EQ(r.TotalLaps, 4);
    EXPECT_STREQ(r.ScenarioName, "Demo");
    EXPECT_EQ(r.Track, 2);
    for (int32_t i = 0; i < 3; ++i) {
        const CarSetup& car = r.Cars[i];
        EXPECT_EQ(car.DriverId, 10 + i);
        EXPECT_EQ(car.Colour, i);
        EXPECT_EQ(car.Model, 1);
        EXPECT_EQ(car.SecondModel, 0);
        EXPECT_EQ(car.GridPos, 3 - i);
        // The slots' waypoint of -1 arrives in the block as -2.
        EXPECT_EQ(car.StartWaypoint, -2);
        EXPECT_STREQ(car.PlateText, "LQ-ZR4820");
        EXPECT_STREQ(car.VinylName, "none");
        EXPECT_STREQ(car.RimName, "none");
        // All three slots were given mode 2, the player's included, so the normal mode here comes
        // from the fill and not from the setup.
        EXPECT_EQ(car.Mode, i == 1 ? kCarModeNormal : kCarModeIdle) << "the player's car is normal";
    }
    EXPECT_EQ(r.Cars[0].CarId, 20);
    EXPECT_EQ(r.Cars[2].CarId, 1) << "car 0 is loaded as car 1";
    EXPECT_STREQ(r.Cars[1].DriverName, "Ada");
    EXPECT_EQ(r.Cars[3].CarId, 0) << "no record beyond the participants";
}

TEST_F(FillRaceInfoTest, NightLightsOutsideTheHours8To18) {
    struct Case {
        int32_t hour;
        uint8_t night;
    };
    // Both ends of the range count as day: 8 and 18 have no night lights, while 7 and 19 do. Hour
    // 24 is accepted as it is and counts as night.
    for (const Case c : {Case{7, 1}, Case{8, 0}, Case{18, 0}, Case{19, 1}, Case{24, 1}}) {
        setup_.DayTime = c.hour;
        FillRaceInfo(setup_, options_);
        EXPECT_EQ(RaceInfo.NightLights, c.night) << c.hour;
        EXPECT_EQ(RaceInfo.DayTime, c.hour);
    }
}

TEST_F(FillRaceInfoTest, NoRaceRunsInTheModes19And21) {
    struct Case {
        int32_t mode;
        int32_t raceMode;
        uint8_t split;
        uint8_t waypointsFree;
    };
    const Case cases[] = {{kModeSplitRace, kModeSingleRace, 1, 0},
                          {kModeWayPointFree, kModeWaypoint, 0, 1},
                          {kModeStop, kModeStop, 0, 0}};
    for (const Case& c : cases) {
        // The mode has to be set again for each case, because the fill replaces it in the setup:
        // the split race becomes a single race plus a flag, and the free waypoint mode becomes the
        // waypoint mode plus a flag.
        setup_.RaceMode = c.mode;
        FillRaceInfo(setup_, options_);
        EXPECT_EQ(RaceInfo.RaceMode, c.raceMode) << c.mode;
        EXPECT_EQ(setup_.RaceMode, c.raceMode) << "the setup is rewritten too";
        EXPECT_EQ(RaceInfo.SplitScreen, c.split);
        EXPECT_EQ(RaceInfo.WaypointsFree, c.waypointsFree);
        EXPECT_EQ(CurrentRaceState().RaceMode, c.raceMode) << "the race mode word";
    }
}

TEST_F(FillRaceInfoTest, WhoSteersWhichCar) {
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(RaceInfo.Controller[0], -1);
    // The slot drivers are 10 to 12 here. Outside split screen they have no say: PlayerSlot 1 gets
    // controller 0 and the other cars get -1.
    EXPECT_EQ(RaceInfo.Controller[1], 0) << "the player, whatever the slots' drivers";
    EXPECT_EQ(RaceInfo.Controller[2], -1);
    EXPECT_EQ(Cars().PlayerCar, 1);

    // Split screen: every car by its own controller (driver = controller + 1).
    setup_.RaceMode = kModeSplitRace;
    setup_.Slots[0].Driver = 1;
    setup_.Slots[1].Driver = 2;
    setup_.Slots[2].Driver = 3;
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(RaceInfo.Controller[0], 1);
    EXPECT_EQ(RaceInfo.Controller[1], 2);
    EXPECT_EQ(RaceInfo.Controller[2], 3);
}

TEST_F(FillRaceInfoTest, TheOptionsAndStrengths) {
    // Set in the options and not in the setup, so finding it in both the setup and the block shows
    // the way it travels.
    options_.GameValues[kGameOptIdealLine] = 1;
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(setup_.IdealLine, 1) << "the ideal-line option goes through the setup";
    EXPECT_EQ(RaceInfo.IdealLine, 1);
    EXPECT_EQ(RaceInfo.Arcade, 50);
    EXPECT_EQ(RaceInfo.TrafficDensity, 40);
    // The single strength of the setup feeds three fields of the block.
    EXPECT_EQ(RaceInfo.OpponentStrength, 75);
    EXPECT_EQ(RaceInfo.CurrentOppStrength, 75);
    EXPECT_EQ(RaceInfo.PresetOppStrength, 75);
}

TEST_F(FillRaceInfoTest, TheRaceValuesOfEveryFill) {
    // One setup value fills two fields, the amount itself and the on flag, which is 1 for an
    // amount of 0.5.
    setup_.Nitro = 0.5f;
    setup_.LocationState = 1;
    // The block holds this flag the other way round, so 0 here becomes a NoFlyingFinish of 1.
    setup_.FlyingFinish = 0;
    FillRaceInfo(setup_, options_);
    const RaceInfoBlock& r = RaceInfo;
    EXPECT_EQ(r.LapRecordTime, 0.0f);
    EXPECT_EQ(r.LapRecordHolder, -1);
    EXPECT_EQ(r.LapRecordColumn, 1);
    EXPECT_EQ(r.ScenarioVariant, -1);
    EXPECT_EQ(r.LapWord, 2);
    EXPECT_EQ(r.ScoringFlag, 1);
    EXPECT_EQ(r.DroneAllowed, 1);
    EXPECT_EQ(r.DestroyDamageThreshold, 100.0f);
    EXPECT_EQ(r.NitroOn, 1);
    EXPECT_EQ(r.Nitro, 0.5f);
    EXPECT_EQ(r.LocationsMode, 1);
    EXPECT_EQ(r.NoFlyingFinish, 1);
    EXPECT_EQ(r.EnvironmentMode, 0);
    EXPECT_EQ(r.Checkpoints.records[0].segment, 0) << "zero after the fill";
}

TEST_F(FillRaceInfoTest, TheFlyingStartOfTheWaypointModesIsThePlayers) {
    struct Case {
        int32_t mode;
        uint8_t all;
        uint8_t player;
    };
    // The choice goes by the mode as it was set, before the fill rewrites it. The free waypoint
    // mode ends up as the waypoint mode in the block, yet its flying start still goes to all cars.
    const Case cases[] = {
        {kModeSingleRace, 1, 0}, {kModeWaypoint, 0, 1}, {kModeFreeMode, 0, 1}, {kModeWayPointFree, 1, 0}};
    setup_.FlyingStart = 1;
    for (const Case& c : cases) {
        setup_.RaceMode = c.mode;
        FillRaceInfo(setup_, options_);
        EXPECT_EQ(RaceInfo.FlyingStart, c.all) << c.mode;
        EXPECT_EQ(RaceInfo.FlyingStartWaypoint, c.player) << c.mode;
    }
}

TEST_F(FillRaceInfoTest, TheSpeedLimitFollowsGoal12AfterTheFillsDefault) {
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(RaceInfo.RaceSpeedLimit, 0.0f) << "no goal 12 is 0, not the fill's 80";
    setup_.GoalSet[kGoalRaceSpeedLimit] = 1;
    // The goal is switched on with the value 0, which gives the same limit of 0 as no goal at all;
    // a limit needs both the switch and a value, as with the 90 below.
    setup_.GoalValues[kGoalRaceSpeedLimit] = 0;
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(RaceInfo.RaceSpeedLimit, 0.0f);
    setup_.GoalValues[kGoalRaceSpeedLimit] = 90;
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(RaceInfo.RaceSpeedLimit, 90.0f);
    // The speed goals in the display unit.
    options_.GameValues[kGameOptSpeedUnit] = 1;
    setup_.GoalSet[kGoalAverageSpeed] = 1;
    // Speed unit 1 turns kilometres into miles: 161 / 1.609 is about 100.06, which arrives as 100.
    setup_.GoalValues[kGoalAverageSpeed] = 161;
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(RaceInfo.AverageSpeedTarget, 100);
}

TEST_F(FillRaceInfoTest, ValuesTheBlockCannotHoldAreMadeToFitAndLogged) {
    struct Case {
        int32_t cars;
        int32_t player;
        int32_t filledCars;
        int32_t filledPlayer;
        const char* logged;
    };
    // The car count is brought into 1 to 16 first and the player's slot is checked against the
    // result. With 17 cars, slot 16 would exist, but after the cut to 16 the last slot is 15, so
    // the player falls back to 0.
    const Case cases[] = {
        {0, 0, 1, 0, "0 participants"},
        {17, 16, 16, 0, "17 participants"},
        {3, 5, 3, 0, "player car 5"},
        {3, -1, 3, 0, "player car -1"},
    };
    for (const Case& c : cases) {
        setup_.CarCount = c.cars;
        setup_.PlayerSlot = c.player;
        // A new capture for each case, so that a message from an earlier case cannot satisfy the
        // search.
        test::LogCapture log;
        FillRaceInfo(setup_, options_);
        EXPECT_EQ(RaceInfo.CarCount, c.filledCars) << c.cars;
        EXPECT_EQ(RaceInfo.PlayerCar, c.filledPlayer) << c.player;
        EXPECT_EQ(RaceInfo.Controller[c.filledPlayer], 0);
        EXPECT_EQ(Cars().PlayerCar, c.filledPlayer);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
}

TEST_F(FillRaceInfoTest, LongNamesAreCutAtACharacterBoundary) {
    // 61 bytes, then a two-byte character across the 63-byte limit.
    setup_.Slots[1].Name = std::string(62, 'a') + "\xC3\xA4" + "bcdef";
    setup_.Scenario = std::string(70, 's');
    test::LogCapture log;
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(std::string(RaceInfo.Cars[1].DriverName), std::string(62, 'a'));
    EXPECT_EQ(std::string(RaceInfo.ScenarioName), std::string(63, 's'));
    EXPECT_NE(log.Text().find("driver name"), std::string::npos);
    // One letter fewer and the two-byte character ends exactly at byte 63, so it stays and the cut
    // falls right behind it.
    setup_.Slots[1].Name = std::string(61, 'a') + "\xC3\xA4" + "bcdef";
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(std::string(RaceInfo.Cars[1].DriverName), std::string(61, 'a') + "\xC3\xA4");
}

TEST_F(FillRaceInfoTest, TheCopiesBeforeAndAfterTheFill) {
    FillRaceInfo(setup_, options_);
    const RaceInfoBlock first = RaceInfo;
    // The track must differ between the fills; with equal blocks the check of PrevRaceInfo could
    // not tell the old block from the new one.
    setup_.Track = 5;
    FillRaceInfo(setup_, options_);
    EXPECT_TRUE(PrevRaceInfo == first) << "the block as it was before the fill";
    const RaceInfoBlock filled = RaceInfo;
    EXPECT_TRUE(RaceInfoAtStart == filled);
    // The race changes the live block; a restart takes the copy back.
    RaceInfo.GoalProgress[13] = 4;
    RaceInfo.DroneAllowed = 0;
    RaceInfo.Cars[0].Unfair = 9;
    // A plain assignment of the whole block restores it, so fields changed during the race need no
    // handling of their own.
    RaceInfo = RaceInfoAtStart;
    EXPECT_TRUE(RaceInfo == filled);
}

TEST_F(FillRaceInfoTest, TheSoundVolumesOnlyWhileNoRaceIsReady) {
    workFolder_.Write("SampleVolumes.ini", "[Volumes]\r\nMaster=70\r\n");
    // A ready race makes the fill leave the volumes alone: Master is still 1.0 although the file
    // says 70. Once the flag is 0 the same call reads the file and 70 percent becomes 0.7.
    RaceReady.store(1);
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(SampleVolumes.Volumes.Master, 1.0f);
    RaceReady.store(0);
    FillRaceInfo(setup_, options_);
    EXPECT_EQ(SampleVolumes.Volumes.Master, 0.7f);
}

TEST(FreeRaceOptions, TakenFromTheGameOptions) {
    GameOptions options;
    options.RaceOptions[kRaceOptOpponents] = 4;
    options.RaceOptions[kRaceOptOpponentCars] = 1;
    options.RaceOptions[kRaceOptLaps] = 7;
    options.RaceOptions[kRaceOptNitro] = 1;
    options.RaceOptions[kRaceOptOppStrength] = 2;
    options.RaceOptions[kRaceOptNight] = 1;
    options.RaceOptions[kRaceOptTraffic] = 3;
    options.GameValues[kGameOptIdealLine] = 1;
    // Switches become booleans, while difficulty and traffic stay the plain option numbers:
    // traffic is 3 here and not a percentage.
    const FreeRaceOptions o = FreeRaceOptionsOf(options);
    EXPECT_EQ(o.Opponents, 4);
    EXPECT_TRUE(o.OpponentsInOtherCars);
    EXPECT_EQ(o.Laps, 7);
    EXPECT_TRUE(o.Nitro);
    EXPECT_EQ(o.Difficulty, 2);
    EXPECT_TRUE(o.Night);
    EXPECT_EQ(o.Traffic, 3);
    EXPECT_TRUE(o.IdealLine);
    // A second reading with zeros shows that the two flags follow the options and are not simply
    // true.
    options.RaceOptions[kRaceOptOpponentCars] = 0;
    options.RaceOptions[kRaceOptNight] = 0;
    EXPECT_FALSE(FreeRaceOptionsOf(options).OpponentsInOtherCars);
    EXPECT_FALSE(FreeRaceOptionsOf(options).Night);
}

TEST(FrontEndEventSink, RaceEventsGoIntoTheFrontEndsQueue) {
    test::FakeWindowSystem windows;
    FrontEnd frontEnd(windows);
    // The sink is built without arguments and finds its queue through this global. It points at a
    // local object, so it is set back to null before that object goes out of scope.
    CurrentFrontEnd = &frontEnd;
    FrontEndEventSink sink;
    RaceEventSink& events = sink;
    events.PostEvent("LoadReadyRace", 0);
    events.PostEvent("QuitRace", 3);
    ASSERT_EQ(frontEnd.Events.size(), 2u);
    EXPECT_EQ(frontEnd.Events[0].name, "LoadReadyRace");
    EXPECT_EQ(frontEnd.Events[1].name, "QuitRace");
    EXPECT_EQ(frontEnd.Events[1].argument, 3);
    CurrentFrontEnd = nullptr;
}

}  // namespace
}  // namespace bm
