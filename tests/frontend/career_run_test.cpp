// The pack's career played through its pages: a new career continues from
// the career menu into the first case, whose four missions follow one
// another (the first goes straight on, the others through their results),
// the career saved before each next mission; the last won mission closes
// the case with its unlocks and the hub. Each race's end is the race's own
// "QuitRace" with the mission won (the races are not driven here); the
// savegames written on the way are read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/case_overview_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/race_results_page.h"
#include "frontend/savegame.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "race/race_loader.h"
#include "script/trigger_system.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

class CareerRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::CopyDataPack(dir_.path()));
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        frontEnd_ = MakeFrontEnd();
        CurrentFrontEnd = frontEnd_.get();
    }
    void TearDown() override {
        UnloadRace(SessionOf(*frontEnd_), false);
        CloseLoaderHandle();
        CurrentFrontEnd = nullptr;
        frontEnd_.reset();
        cwd_.reset();
    }
    std::unique_ptr<FrontEnd> MakeFrontEnd() {
        auto frontEnd = std::make_unique<FrontEnd>(windows_);
        frontEnd->Saves = SaveFolder{dir_.path()};
        frontEnd->LoadRacesNow = true;
        frontEnd->Triggers = &triggers_;
        frontEnd->Language = 3;
        frontEnd->Database.SelectLanguage(3);
        ResetGameState(*frontEnd, "Runner");
        return frontEnd;
    }
    template <typename Page>
    Page* Last() const {
        for (Widget* c = frontEnd_->Root->lastChild; c != nullptr; c = c->previousSibling)
            if (auto* page = dynamic_cast<Page*>(c)) return page;
        return nullptr;
    }
    // The race that the loading page started ends won: whatever the load
    // posted is dropped, the race posts "QuitRace".
    void WinTheRace() {
        ASSERT_NE(Last<LoadingPage>(), nullptr) << "a race was started";
        Widget::Destroy(Last<LoadingPage>());
        frontEnd_->Events.clear();
        frontEnd_->Setup.MissionPassed = 1;
        frontEnd_->Setup.MissionPassedFixed = 1;
        PostFrontEndEvent("QuitRace", 0);
        frontEnd_->DrainEvents();
    }
    // Frames until the loading page of the next mission is there.
    void StepToTheLoadingPage() {
        for (int frame = 0; frame < 300 && Last<LoadingPage>() == nullptr; ++frame)
            frontEnd_->StepWidgets(1.0f / 30.0f);
        ASSERT_NE(Last<LoadingPage>(), nullptr);
        EXPECT_EQ(Last<PostRaceTransitionPage>(), nullptr);
    }
    // The career as the savegame holds it.
    const CaseRecord& SavedCase(int32_t id) {
        saved_ = MakeFrontEnd();
        EXPECT_TRUE(LoadSavegame(saved_->Saves, frontEnd_->SaveGame, *saved_));
        return saved_->Career->Cases[static_cast<size_t>(saved_->Career->FindCaseIndex(id))];
    }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    test::FakeWindowSystem windows_;
    TriggerSystem triggers_;
    std::unique_ptr<FrontEnd> frontEnd_;
    std::unique_ptr<FrontEnd> saved_;
};

TEST_F(CareerRunTest, TheFirstCaseIsPlayedFromTheCareerMenuToItsUnlocks) {
    MissionsCasesData& career = *frontEnd_->Career;
    CareerMenuPage* menu = CreateCareerMenuPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->currentItem->id, career_menu::kContinue);
    menu->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(career.CurrentCase()->Id, 3);
    EXPECT_EQ(career.Mission, 7) << "the drive through the gate";
    EXPECT_EQ(frontEnd_->Setup.Mode, 5);

    // The first mission's results are passed over: the next one loads
    // behind the saving stop.
    WinTheRace();
    RaceResultsPage* results = Last<RaceResultsPage>();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->skip);
    frontEnd_->StepWidgets(1.0f / 30.0f);
    EXPECT_EQ(Last<RaceResultsPage>(), nullptr);
    ASSERT_NE(Last<PostRaceTransitionPage>(), nullptr);
    EXPECT_EQ(career.Mission, 4) << "the race against the computer drivers";
    StepToTheLoadingPage();
    EXPECT_EQ(SavedCase(3).CurrentMission, 1) << "saved before the second mission";

    // The second and the third: their results offer the next mission.
    const struct { int32_t next, saved; } steps[] = {{5, 2}, {6, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.next);
        WinTheRace();
        results = Last<RaceResultsPage>();
        ASSERT_NE(results, nullptr);
        EXPECT_TRUE(results->nextMission);
        results->OnKey(ui_key::kConfirm, results->focusSlot);
        EXPECT_EQ(career.Mission, step.next);
        StepToTheLoadingPage();
        EXPECT_EQ(SavedCase(3).CurrentMission, step.saved);
    }

    // The fourth, the case's last: its results close the case.
    WinTheRace();
    results = Last<RaceResultsPage>();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(results->nextMission);
    results->OnKey(ui_key::kConfirm, results->focusSlot);
    UnlocksPage* unlocks = Last<UnlocksPage>();
    ASSERT_NE(unlocks, nullptr);
    EXPECT_TRUE(career.CurrentCase()->Done());
    EXPECT_TRUE(career.IsCaseReleased(2));
    EXPECT_EQ(unlocks->listed, std::vector<std::string>{"The first case"});
    for (int frame = 0; frame < 90; ++frame)
        frontEnd_->StepWidgets(1.0f / 30.0f);
    const CaseRecord& solved = SavedCase(3);
    EXPECT_TRUE(solved.Done()) << "the case's close was saved";
    EXPECT_EQ(solved.CurrentMission, 0);
    unlocks->OnKey(ui_key::kConfirm, 0);
    EXPECT_NE(Last<CareerHubPage>(), nullptr);
}

}  // namespace
}  // namespace bm
