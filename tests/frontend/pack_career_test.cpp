// The data pack's career: its cases and missions, the free-drive mission
// loaded from the pack's scripts, and the Demo's trigger file.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/game_options.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"
#include "script/trigger_set.h"
#include "script/trigger_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(PackCareer, FreeDriveMissionAndTheDemoTriggers) {
    test::LogCapture log;
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    test::ScopedCurrentDir cwd(dir.path());
    TextDatabase db;
    ASSERT_TRUE(db.Load("FrontEnd2\\FrontEnd.ds"));
    GameOptions options;
    MissionsCasesData career(db, &options);
    ASSERT_EQ(career.Cases.size(), 2u);
    EXPECT_EQ(career.Cases[0].Id, 1);
    ASSERT_EQ(career.Cases[0].MissionCount(), 2);
    EXPECT_EQ(career.Cases[0].Missions[0].Number, 1);
    EXPECT_EQ(career.Cases[0].Missions[1].Number, 3);
    EXPECT_TRUE(career.IsCaseReleased(1));
    EXPECT_FALSE(career.IsCaseReleased(2));
    career.CurrentLocation = 1;
    career.BuildLocationList();
    EXPECT_STREQ(career.ScenarioName, "Demo");
    EXPECT_EQ(career.Locations.size(), 2u);

    RaceSetup setup(db);
    TriggerSystem triggers;
    LoadMission(MissionContext{career, setup, options, triggers, 3}, false);
    EXPECT_EQ(career.Mission, 1);
    EXPECT_EQ(setup.RaceMode, kModeFreeMode);
    EXPECT_EQ(setup.Scenario, "Demo");
    EXPECT_EQ(setup.CarCount, 1);
    EXPECT_EQ(setup.GoalSet[kGoalMaxCarDamage], 1);

    ASSERT_TRUE(LoadTriggerFile(triggers, "Scenarios\\Demo\\V1\\Demo.trg", true)) << log.Text();
    const TriggerSet& set = triggers.triggers();
    ASSERT_EQ(set.Count(), 5u);
    EXPECT_EQ(set.At(1).Group, 0);
    EXPECT_EQ(set.At(0).SceneryGroup, 1);
    EXPECT_EQ(set.markers.size(), 1u);
    EXPECT_EQ(set.obstacles.size(), 1u);
    EXPECT_EQ(set.At(4).StopLine, 1);
}

}  // namespace
}  // namespace bm
