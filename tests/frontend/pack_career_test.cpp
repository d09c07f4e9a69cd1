// The data pack's career: its cases and missions, the free-drive mission
// loaded from the pack's scripts, and the Demo's trigger file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
    // The pack is copied into a temporary directory that then becomes the current one, because the
    // paths below are relative. Locals are destroyed in reverse order, so cwd ends before the
    // directory it points into.
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    test::ScopedCurrentDir cwd(dir.path());
    TextDatabase db;
    ASSERT_TRUE(db.Load("FrontEnd2\\FrontEnd.ds"));
    GameOptions options;
    MissionsCasesData career(db, &options);
    ASSERT_EQ(career.Cases.size(), 3u);
    EXPECT_EQ(career.Cases[0].Id, 1);
    ASSERT_EQ(career.Cases[0].MissionCount(), 2);
    EXPECT_EQ(career.Cases[0].Missions[0].Number, 1);
    // Number is the mission's number in the tables, not its place in the case: the second mission
    // of case 1 is number 3.
    EXPECT_EQ(career.Cases[0].Missions[1].Number, 3);
    EXPECT_TRUE(career.IsCaseReleased(1));
    EXPECT_FALSE(career.IsCaseReleased(2));
    career.CurrentLocation = 1;
    career.BuildLocationList();
    EXPECT_STREQ(career.ScenarioName, "Demo");
    EXPECT_EQ(career.Locations.size(), 2u);

    RaceSetup setup(db);
    TriggerSystem triggers;
    // No case was chosen beforehand, so the load starts from the career's initial position, the
    // first mission of case 1. LoadMission reports through the objects in the context: the mission
    // number in career, and the mode, scenario, cars and goals in setup.
    LoadMission(MissionContext{career, setup, options, triggers, 3}, false);
    EXPECT_EQ(career.Mission, 1);
    EXPECT_EQ(setup.RaceMode, kModeFreeMode);
    EXPECT_EQ(setup.Scenario, "Demo");
    EXPECT_EQ(setup.CarCount, 1);
    EXPECT_EQ(setup.GoalSet[kGoalMaxCarDamage], 1);

    ASSERT_TRUE(LoadTriggerFile(triggers, "Scenarios\\Demo\\V1\\Demo.trg", true)) << log.Text();
    const TriggerSet& set = triggers.triggers();
    // The count is asserted because At(4) below needs five triggers. Markers and obstacles are
    // held in lists of their own.
    ASSERT_EQ(set.Count(), 5u);
    EXPECT_EQ(set.At(1).Group, 0);
    EXPECT_EQ(set.At(0).SceneryGroup, 1);
    EXPECT_EQ(set.markers.size(), 1u);
    EXPECT_EQ(set.obstacles.size(), 1u);
    EXPECT_EQ(set.At(4).StopLine, 1);
}

// The career's first case: four missions that load from the pack's
// scripts (the drive through the gate, a race against two computer drivers
// on the Demo, a checkpoint run and a chase through the Town), named in every language; solving it
// releases case 2, whose teaser the unlocks page shows.
TEST(PackCareer, TheFirstCasesFourMissionsLoadAndItsEndReleasesTheNext) {
    test::LogCapture log;
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    test::ScopedCurrentDir cwd(dir.path());
    FrontEndTextDatabase db;
    ASSERT_TRUE(db.Load("FrontEnd2\\FrontEnd.ds"));
    GameOptions options;
    MissionsCasesData career(db, &options);
    const int32_t index = career.FindCaseIndex(3);
    // A missing case would give a negative index, which the casts to size_t below would turn into
    // a huge one, so the test stops here.
    ASSERT_GE(index, 0);
    EXPECT_TRUE(career.IsCaseReleased(3));
    ASSERT_EQ(career.Cases[static_cast<size_t>(index)].MissionCount(), 4);
    struct Expected {
        int32_t mission;
        int32_t mode;
        const char* scenario;
        int32_t cars;
    };
    // The rows stand in play order, which is not the order of the mission numbers: 7 comes first,
    // then 4, 5 and 6.
    const Expected missions[] = {{7, kModeFreeMode, "Demo", 1},
                                 {4, kModeSingleRace, "Demo", 3},
                                 {5, kModeCheckpoint, "Demo", 1},
                                 {6, kModeFreeMode, "Town", 2}};
    for (int32_t m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        // The current case and its CurrentMission together select what LoadMission loads, so both
        // are set before each call. The setup and the trigger system are new in each round, so
        // nothing left by the previous mission can satisfy the checks.
        career.CurrentCaseIndex = index;
        career.Cases[static_cast<size_t>(index)].CurrentMission = m;
        RaceSetup setup(db);
        TriggerSystem triggers;
        LoadMission(MissionContext{career, setup, options, triggers, 3}, false);
        EXPECT_EQ(career.Mission, missions[m].mission) << log.Text();
        EXPECT_EQ(setup.RaceMode, missions[m].mode);
        EXPECT_EQ(setup.Scenario, missions[m].scenario);
        EXPECT_EQ(setup.CarCount, missions[m].cars);
        EXPECT_NE(setup.Mission, 0);
    }
    for (const int32_t language : {2, 3, 4}) {
        // The language has to be selected before the lookup, since the texts are resolved in the
        // selected language.
        db.SelectLanguage(language);
        for (int32_t mission = 4; mission <= 7; ++mission) {
            const std::string name = db.ResolveText(50, 2, mission);
            EXPECT_FALSE(name.empty());
            // A "<<" that remains after ExpandText means part of the name was left unexpanded.
            EXPECT_EQ(db.ExpandText(name).find("<<"), std::string::npos) << name;
        }
    }
    // Loading all four missions has not released case 2; that takes the done state of case 3
    // followed by UpdateReleases with its id.
    EXPECT_FALSE(career.IsCaseReleased(2));
    career.Cases[static_cast<size_t>(index)].DoneState = 0;
    career.UpdateReleases(3);
    EXPECT_TRUE(career.IsCaseReleased(2));
    EXPECT_EQ(career.Unlocked, std::vector<uint32_t>{kUnlockCase << 16 | 2u});
    // The loop above left language 4 selected, while the expected sentence is the one of language
    // 3.
    db.SelectLanguage(3);
    EXPECT_EQ(db.ExpandText(db.GetCell(18, 10, 2).GetText()), "A new case waits on the second day.");
}

}  // namespace
}  // namespace bm
