/*
 * Tests the steps that lead from a command line or menu choice to a prepared race: finding a car
 * by folder name, refusing to start, and turning the traffic option into a setup value. The launch
 * code looks for its stamp file relative to the current folder, so those tests work inside a
 * temporary one. A refused start is judged by the globals RaceInfo, LoaderBusy and RaceReady,
 * which must stay as they were. A prepared race is read from the front end's Setup.
 */
#include "frontend/race_launch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_loader.h"
#include "tests/support/car_writers.h"
#include "tests/support/ds_writer.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(RaceLaunch, TheCarIsFoundByTheFolderOfItsBodyModel) {
    test::DsWriter ds;
    test::CarTableValues first;
    first.carId = 1;
    first.modelId = 4;
    first.modelName = "Kestrel";
    test::AddCarTableRows(ds, first);
    // The copy differs in ids and name, and its name begins with the first one's. A match on the
    // beginning alone would mix the two up; the lookups below also show that case is ignored and
    // that 0 means not found.
    test::CarTableValues second = first;
    second.carId = 3;
    second.modelId = 7;
    second.modelName = "Kestrel6";
    test::AddCarTableRows(ds, second);
    const std::vector<uint8_t> bytes = ds.Build();
    TextDatabase database;
    ASSERT_TRUE(database.Read(bytes));
    EXPECT_EQ(FindCarByFolder(database, "Kestrel"), 1);
    EXPECT_EQ(FindCarByFolder(database, "kestrel6"), 3);
    EXPECT_EQ(FindCarByFolder(database, "Kestrel7"), 0);
    EXPECT_EQ(FindCarByFolder(database, ""), 0);
}

// Without the data pack's stamp in the game folder, or with the race
// switched off, nothing starts and the race block is left alone.
TEST(RaceLaunch, NoRaceStartsWithoutTheDataPackOrWhenSwitchedOff) {
    test::TempDir dir;
    dir.MakeDir("stdstuff");
    test::ScopedCurrentDir inFolder(dir.path());
    test::FakeWindowSystem windows;
    FrontEnd frontEnd(windows);
    NullMissionScript script;
    frontEnd.Race.Script = &script;
    ClearRaceInfo(RaceInfo);
    // The 9 is a marker: a start that got as far as filling the block would overwrite it.
    RaceInfo.CarCount = 9;
    test::LogCapture log;
    RaceLaunchOptions options;
    EXPECT_FALSE(options.Enabled) << "without a race option the menu opens";
    options.Enabled = true;
    EXPECT_FALSE(StartCommandLineRace(frontEnd, options));
    EXPECT_NE(log.Text().find("no data pack"), std::string::npos) << log.Text();
    // With the stamp in place the first refusal no longer applies, so the next two come from the
    // switch and from the unknown car folder.
    dir.Write("stdstuff/DataPack.txt", "16\n");
    options.Enabled = false;
    EXPECT_FALSE(StartCommandLineRace(frontEnd, options));
    // A car folder the tables do not name starts nothing either.
    options.Enabled = true;
    options.CarFolder = "Nowhere";
    EXPECT_FALSE(StartCommandLineRace(frontEnd, options));
    EXPECT_NE(log.Text().find("\"Nowhere\""), std::string::npos) << log.Text();
    EXPECT_EQ(RaceInfo.CarCount, 9);
    EXPECT_EQ(LoaderBusy.load(), 0);
    EXPECT_EQ(RaceReady.load(), 0);
}

// A free race started from the command line or the menus takes the traffic
// of the race options: none, 40, 70 or 100 percent of the scenario's
// traffic cars.
TEST(RaceLaunch, AFreeRaceTakesTheTrafficOfTheRaceOptions) {
    test::TempDir dir;
    dir.Write("stdstuff/DataPack.txt", "16\n");
    test::ScopedCurrentDir inFolder(dir.path());
    test::FakeWindowSystem windows;
    FrontEnd frontEnd(windows);
    NullMissionScript script;
    frontEnd.Race.Script = &script;
    frontEnd.Options = std::make_unique<GameOptions>();
    // Captured so that a failed preparation can print its reason in the assertion below.
    test::LogCapture log;
    struct Case {
        int32_t option;
        int32_t percent;
    };
    for (const Case c : {Case{0, 0}, Case{1, 40}, Case{2, 70}, Case{3, 100}}) {
        frontEnd.Options->RaceOptions[kRaceOptTraffic] = c.option;
        RaceLaunchOptions options = MenuRaceOptions(frontEnd);
        options.Scenario = "Town";
        ASSERT_TRUE(PrepareLaunchRace(frontEnd, options)) << log.Text();
        EXPECT_EQ(frontEnd.Setup.Traffic, c.percent) << "option " << c.option;
        EXPECT_EQ(frontEnd.Setup.Scenario, "Town");
    }
}

}  // namespace
}  // namespace bm
