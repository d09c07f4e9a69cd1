/*
 * Checks how a career's options start, how a reset puts a used game back to them, how the career
 * clock moves, and how the state comes through a save and a load. A reset works on a FrontEnd
 * whose Database has already read the career tables: it rewrites the options, some table cells and
 * the save name, and leaves a Career to work with. The order is therefore read, reset, then save
 * or load.
 */
#include "frontend/game_options.h"

#include <gtest/gtest.h>

#include <set>

#include "frontend/front_end.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "frontend/savegame.h"
#include "platform/text/text_database.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(GameOptionsTest, NewCareerDefaults) {
    const GameOptions o;
    EXPECT_EQ(o.RaceOptions[kRaceOptLaps], 3);
    EXPECT_EQ(o.RaceOptions[kRaceOptOpponents], 5);
    EXPECT_EQ(o.RaceOptions[kRaceOptTraffic], 2);
    EXPECT_EQ(o.RaceOptions[kRaceOptOppStrength], 1);
    // The start hour is kept as an offset from 9 o'clock: 4 gives (4 + 9) * 100 = 1300, the clock
    // start that a reset is checked against below.
    EXPECT_EQ((o.RaceOptions[kRaceOptStartHour] + 9) * 100, 1300);
    EXPECT_EQ(o.RaceOptions[kRaceOptRacesWon], 1);
    EXPECT_EQ(o.RaceOptions[kRaceOptNitro], 1);
    EXPECT_EQ(o.RaceOptions[kRaceOptDamage], 1);
    EXPECT_EQ(o.RaceOptions[kRaceOptOpponentCars], 1);
    EXPECT_EQ(o.RaceOptions[kRaceOptPicture0 + 3], 0);
    EXPECT_EQ(o.GameValues[kGameOptEffectsVolume], 60);
    EXPECT_EQ(o.GameValues[kGameOptEngineVolume], 20);
    EXPECT_EQ(o.GameValues[kGameOptSpeakerVolume], 100);
    EXPECT_EQ(o.GameValues[kGameOptMusicVolume], 50);
    EXPECT_EQ(o.GameValues[kGameOptViewMode], 1);
    EXPECT_EQ(o.GameValues[kGameOptIdealLine], 1);
    EXPECT_EQ(o.GameValues[kGameOptArrow], 1) << "the arrows start shown";
    EXPECT_EQ(o.PlayerStats[kPlayerStatWaypointRecord], 24);
    EXPECT_EQ(o.PlayerStats[0], 0);
    for (int slot = 0; slot < kControllerSlotCount; ++slot)
        EXPECT_EQ(o.SplitSels[slot], 2);
    for (int i = 0; i < kGarageSlotCount; ++i) {
        EXPECT_EQ(o.CarsToSteal[i], 0);
        EXPECT_EQ(o.StolenCars[i], 0);
    }
}

// Each counter has an entry of its own: two counters in one entry would
// add one into the other.
TEST(GameOptionsTest, EveryPlayerStatisticHasAnEntryOfItsOwn) {
    // The list is kept by hand: a new statistic is checked for a clash once it is added here. The
    // range check matters because the entries index PlayerStats.
    const int entries[] = {kPlayerStatMissionStarts,  kPlayerStatRedHerring,        kPlayerStatRaces,
                           kPlayerStatCaseOneRaces,   kPlayerStatDecidedObjectives, kPlayerStatResultPoints,
                           kPlayerStatWaypointRecord, kPlayerStatOpponentsWrecked,  kPlayerStatTrafficHit,
                           kPlayerStatRamps,          kPlayerStatAirborne,          kPlayerStatShotsFired,
                           kPlayerStatKnockedObjects};
    std::set<int> seen;
    for (const int entry : entries) {
        EXPECT_GE(entry, 0);
        EXPECT_LT(entry, kPlayerStatCount);
        EXPECT_TRUE(seen.insert(entry).second) << "entry " << entry << " counts twice";
    }
}

// A front end over the career tables, as the game starts it.
class ResetGameStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(frontEnd.Database.Read(test::CareerTables().Build())); }
    int32_t Cell(int32_t table, int32_t row, int32_t column) {
        return frontEnd.Database.GetCell(table, row, column).GetInt();
    }

    // windows stands before frontEnd because frontEnd is built from it; members are destroyed in
    // reverse order, so it also outlives frontEnd.
    test::FakeWindowSystem windows;
    FrontEnd frontEnd{windows};
};

TEST_F(ResetGameStateTest, ANewCareer) {
    frontEnd.Options->RaceOptions[kRaceOptLaps] = 9;
    frontEnd.Options->PlayerStats[3] = 5;
    frontEnd.Database.GetCell(23, 8, 2).SetInt(1);
    frontEnd.Database.GetCell(13, 8, 1).SetInt(4);
    frontEnd.Database.GetCell(13, 6, 2).SetInt(1);  // a release stays
    frontEnd.RaceHalted = true;
    frontEnd.SpeakerCount = 2;
    frontEnd.MusicFade = 0.5f;
    ResetGameState(frontEnd, "Zone");
    const GameOptions& o = *frontEnd.Options;
    EXPECT_EQ(o.RaceOptions[kRaceOptLaps], 3);
    EXPECT_EQ(o.PlayerStats[3], 0);
    const int32_t steal[kGarageSlotCount] = {5, 0, 0, 7};  // -3 and a text leave the slot empty
    // The initialiser names four slots and leaves the rest zero, so the loop also requires the
    // later slots to be empty.
    for (int32_t slot = 0; slot < kGarageSlotCount; ++slot)
        EXPECT_EQ(o.CarsToSteal[slot], steal[slot]) << "slot " << slot;
    for (int32_t car = 1; car <= 4; ++car) {
        EXPECT_EQ(frontEnd.Database.GetCell(30, 25, car).type(), kDbCellInt);
        EXPECT_EQ(Cell(30, 25, car), car + 4) << "the default colour";
        EXPECT_EQ(Cell(23, 8, car), 0) << "not driven";
    }
    EXPECT_EQ(Cell(13, 8, 1), 0);
    EXPECT_EQ(Cell(13, 6, 2), 1) << "releases are not touched";
    EXPECT_EQ(frontEnd.SaveGame.Name, "Zone");
    ASSERT_NE(frontEnd.Career, nullptr);
    EXPECT_EQ(frontEnd.Career->StartCarIndex, 1);
    EXPECT_EQ(frontEnd.Setup.ChosenCar, 1);
    EXPECT_FALSE(frontEnd.RaceHalted);
    EXPECT_EQ(frontEnd.SpeakerCount, 0);
    EXPECT_EQ(frontEnd.MusicFade, 1.0f);
    // The first reset of a run moves the clock from 11:00 to 13:00.
    EXPECT_EQ(frontEnd.Career->ClockStart, 1300);
    EXPECT_EQ(frontEnd.Career->ClockEnd, 2300);
    EXPECT_EQ(frontEnd.Career->TimeOfDay, 1300);
    ResetGameState(frontEnd, nullptr);
    EXPECT_EQ(frontEnd.SaveGame.Name, "");
    EXPECT_EQ(frontEnd.SaveGame.NameOrNull(), nullptr);
}

// Moving the base moves the time of day by the same difference and wraps it at 2400. 2330 with the
// base going from 1100 to 1300 is 2530, so 130; 200 with the base going from 1300 to 1000 is -100,
// so 2300.
TEST(GameOptionsTest, ClockShifts) {
    const struct {
        int32_t base;
        int32_t time;
        int32_t newBase;
        int32_t shifted;
    } cases[] = {
        {1100, 2330, 1300, 130},
        {1300, 200, 1000, 2300},
        {1100, 1100, 1100, 1100},
        {1100, 0, 1900, 800},
    };
    TextDatabase db;
    ASSERT_TRUE(db.Read(test::CareerTables().Build()));
    for (const auto& c : cases) {
        // A fresh career per row keeps one row's clock out of the next; the first shift sets the
        // base from which the second one measures.
        MissionsCasesData career(db);
        career.ShiftDayTime(c.base);
        career.TimeOfDay = c.time;
        career.ShiftDayTime(c.newBase);
        EXPECT_EQ(career.TimeOfDay, c.shifted) << c.time;
        EXPECT_EQ(career.ClockStart, c.newBase);
        // The end is not wrapped: the base 1900 gives 2900, ten hours later.
        EXPECT_EQ(career.ClockEnd, c.newBase + 1000);
    }
    GameOptions options;
    const struct {
        int32_t offset;
        int32_t base;
    } bases[] = {{0, 900}, {4, 1300}, {10, 1900}, {-5, 900}, {INT32_MAX, 1900}};
    for (const auto& b : bases) {
        // The offset is limited to 0 ... 10 hours after nine: -5 gives 900 and INT32_MAX gives
        // 1900, so adding 9 must not overflow on the way.
        options.RaceOptions[kRaceOptStartHour] = b.offset;
        EXPECT_EQ(CareerDayTimeBase(options), b.base) << b.offset;
    }
}

// A career survives a save, the end of the game, a new start and a load,
// byte for byte.
TEST(GameOptionsTest, ACareerSurvivesARestartOfTheGame) {
    test::TempDir dir;
    const SaveFolder folder(dir.path());
    test::FakeWindowSystem windows;
    const std::vector<uint8_t> database = test::CareerTables().Build();
    std::string first;
    {
        FrontEnd game(windows);
        ASSERT_TRUE(game.Database.Read(database));
        ResetGameState(game, "Zone");
        // The value needs more than 32 bits, so a save that narrowed it would fail the check after
        // the load.
        game.Options->PlayerStats64[2] = 123456789012;
        game.Options->GameValues[kGameOptMusicVolume] = 80;
        game.Options->StolenCars[3] = 1;
        game.Career->FindCase(3)->DoneState = 2;
        game.Career->FindCase(3)->Statistics[0] = 12;
        game.Database.GetCell(23, 8, 3).SetInt(1);
        ASSERT_TRUE(SaveSavegame(folder, game.SaveGame, game));
        first = test::ReadFileText(BuildSavePath(folder, "Zone"));
    }
    FrontEnd game(windows);
    ASSERT_TRUE(game.Database.Read(database));
    // The reset comes before the load: it makes the Career that the load fills, and sets the name
    // "Zone" under which the file is found.
    ResetGameState(game, "Zone");
    ASSERT_TRUE(LoadSavegame(folder, game.SaveGame, game));
    EXPECT_EQ(game.Options->PlayerStats64[2], 123456789012);
    EXPECT_EQ(game.Career->FindCase(3)->Statistics[0], 12);
    // A second name sends the save to another file. The bytes can be equal only if the name is no
    // part of the contents, and saved data that the load dropped would show as a difference.
    game.SaveGame.Name = "Again";
    ASSERT_TRUE(SaveSavegame(folder, game.SaveGame, game));
    EXPECT_EQ(test::ReadFileText(BuildSavePath(folder, "Again")), first);
}

}  // namespace
}  // namespace bm
