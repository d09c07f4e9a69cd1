// The career's pages: the hub (its column, ratings and the damage total's
// release), the start of a case's mission, the case overview (days, the
// continue question), the unlocks page, the race results (standings,
// buttons and where they lead), the transition before the next mission and
// the bonus page.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/objectives.h"
#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/car_class_page.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/case_overview_page.h"
#include "frontend/pages/garage_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/pages/race_results_page.h"
#include "frontend/pages/scenery_selection_page.h"
#include "frontend/save_files.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "race/race_info.h"
#include "race/race_loader.h"
#include "race/race_state.h"
#include "tests/frontend/pages/page_lookup.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

class CareerPagesTest : public ::testing::Test {
protected:
    // Extra cells of the database before the front end reads it.
    virtual void Dress(test::DsWriter&) {}
    void SetUp() override {
        test::DsWriter ds = test::CareerTables();
        // Cases 4 and 5 exist, not released; case 5's release opens the garage.
        for (size_t c = 4; c <= 5; ++c) {
            ds.Set(18, 1, c, test::DsCell::Int(1));
            ds.Set(18, 3, c, test::DsCell::Int(static_cast<int32_t>(c)));
            ds.Set(18, 4, c, test::DsCell::Int(0));
            ds.Set(18, 6, c, test::DsCell::Int(1));
        }
        for (size_t c = 1; c <= 5; ++c) {
            ds.Set(18, 15, c, test::DsCell::Int(1));
            ds.Set(18, 20, c, test::DsCell::Int(0));
            ds.Set(18, 25, c, test::DsCell::Int(0));
        }
        Dress(ds);
        dir_.Write("FrontEnd2/FrontEnd.ds", ds.Build());
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", test::HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", test::HalfEmFont());
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Saves = SaveFolder{dir_.path()};
        frontEnd_->LoadRacesNow = true;
        CurrentFrontEnd = frontEnd_.get();
        ResetGameState(*frontEnd_, "Tester");
        DeleteAllObjectives();
        CurrentRaceState().PlayerWrecked = 0;
    }
    void TearDown() override {
        DeleteAllObjectives();
        UnloadRace(SessionOf(*frontEnd_), false);
        CloseLoaderHandle();
        CurrentFrontEnd = nullptr;
        frontEnd_.reset();
        cwd_.reset();
    }
    template <typename Page>
    int Count() const {
        return test::CountPages<Page>(*frontEnd_->Root);
    }
    template <typename Page>
    Page* Last() const {
        return test::LastPage<Page>(*frontEnd_->Root);
    }
    // The texts of every label under a widget, depth first.
    static void Texts(const Widget* w, std::vector<std::string>& out) {
        for (const Widget* c = w->firstChild; c != nullptr; c = c->nextSibling) {
            if (const auto* label = dynamic_cast<const TextLabel*>(c)) out.push_back(label->text);
            Texts(c, out);
        }
    }
    static const TextLabel* LabelAt(const Widget* w, float x, float y) {
        for (const Widget* c = w->firstChild; c != nullptr; c = c->nextSibling) {
            const auto* label = dynamic_cast<const TextLabel*>(c);
            if (label != nullptr && label->layout.x == x && label->layout.y == y) return label;
            if (const TextLabel* inner = LabelAt(c, x, y)) return inner;
        }
        return nullptr;
    }
    MissionsCasesData& Career() { return *frontEnd_->Career; }
    CaseRecord& Case(int32_t id) { return Career().Cases[static_cast<size_t>(Career().FindCaseIndex(id))]; }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

// ---- The hub

TEST(CareerRatings, SharesRoundAndNeverDivideByZero) {
    EXPECT_EQ(ShareRating(7, 10), 7);
    EXPECT_EQ(ShareRating(3, 10), 3);
    EXPECT_EQ(ShareRating(1, 3), 3) << "10 / 3 rounded";
    EXPECT_EQ(ShareRating(5, 0), 0);
    EXPECT_EQ(ShareRating(5, -2), 0);
    GameOptions options;
    EXPECT_EQ(GetStatsRating(options), 0);
    options.PlayerStatsFloat[3] = 3.0f;
    options.PlayerStats64[kPlayerStat64DamageCaused] = 100;
    EXPECT_EQ(GetStatsRating(options), 3) << "30 over a tenth of 100";
    options.PlayerStats64[kPlayerStat64DamageCaused] = 0;
    EXPECT_EQ(GetStatsRating(options), 10) << "a divisor below 1 counts as 1; above 10 is 10";
    // A difference beyond 64 bits wraps (no overflow for the sanitizer):
    // -1, a divisor below 1.
    options.PlayerStats64[kPlayerStat64DamageCaused] = INT64_MAX;
    options.PlayerStats64[kPlayerStat64DamageCausedMission] = INT64_MIN;
    EXPECT_EQ(GetStatsRating(options), 10);
}

TEST_F(CareerPagesTest, TheHubsColumnGrowsWithTheGarageAndItsRatingsAreTheCareers) {
    struct Layout {
        bool garage;
        std::vector<uint32_t> ids;
        std::vector<float> ys;
    };
    const Layout layouts[] = {{false, {1, 2, 7, 4, 5}, {180, 216, 288, 324, 396}},
                              {true, {1, 2, 33, 7, 4, 5}, {180, 216, 252, 324, 360, 432}}};
    // Ratings 2 (one case entry of one point), 3 (R 3 of S 10), 3 (F 1 of
    // R 3), 3 (the statistics) and their mean 3.
    Case(1).Statistics[0] = 1;
    Case(1).Statistics[1] = 1;
    GameOptions& options = *frontEnd_->Options;
    options.PlayerStats[kPlayerStatRaces] = 3;
    options.PlayerStats[kPlayerStatCaseOneRaces] = 1;
    options.PlayerStats[0] = 10;
    options.PlayerStatsFloat[3] = 3.0f;
    options.PlayerStats64[kPlayerStat64DamageCaused] = 100;
    for (const Layout& l : layouts) {
        frontEnd_->Database.GetCell(18, 4, 5).SetInt(l.garage ? 1 : 0);
        frontEnd_->Setup.Mode = 3;
        CareerHubPage* hub = CreateCareerHubPage(frontEnd_->Root, *frontEnd_);
        ASSERT_NE(hub, nullptr);
        EXPECT_EQ(frontEnd_->Setup.Mode, 0);
        EXPECT_EQ(frontEnd_->FrontEndMode, 4);
        std::vector<uint32_t> ids;
        std::vector<float> ys;
        for (const Widget* item : hub->items) {
            ids.push_back(item->id);
            ys.push_back(item->layout.y);
        }
        EXPECT_EQ(ids, l.ids);
        EXPECT_EQ(ys, l.ys);
        EXPECT_EQ(std::vector<int32_t>(std::begin(hub->ratings), std::end(hub->ratings)),
                  (std::vector<int32_t>{2, 3, 3, 3, 3}));
        Widget::Destroy(hub);
    }
}

// A damage total of a million releases what names the event 888, once
// per visit while case 41 is not released; 999999 releases nothing.
class HubReleaseTest : public CareerPagesTest {
    void Dress(test::DsWriter& ds) override {
        ds.Set(18, 14, 4, test::DsCell::Text("888"));
        ds.Set(18, 14, 5, test::DsCell::Text("1"));
        for (size_t c = 1; c <= 3; ++c)
            ds.Set(18, 14, c, test::DsCell::Text("0"));
    }
};

TEST_F(HubReleaseTest, AMillionOfDamageReleasesTheEvent888) {
    for (const int64_t total : {int64_t{999999}, int64_t{1000000}}) {
        RunningTotal(*frontEnd_->Options) = total;
        Widget::Destroy(CreateCareerHubPage(frontEnd_->Root, *frontEnd_));
        EXPECT_EQ(Career().IsCaseReleased(4), total >= 1000000) << total;
        EXPECT_FALSE(Career().IsCaseReleased(5));
    }
}

// Confirm on the back entry and the back key both lead to the career menu.
TEST_F(CareerPagesTest, TheHubsWayBackIsTheCareerMenu) {
    for (const bool key : {false, true}) {
        CareerHubPage* hub = CreateCareerHubPage(frontEnd_->Root, *frontEnd_);
        if (key) {
            hub->OnKey(ui_key::kCancel, 0);
        } else {
            for (int i = 0; i < 8 && hub->currentItem->id != career_hub::kCareerMenu; ++i)
                hub->OnKey(ui_key::kDown, 0);
            ASSERT_EQ(hub->currentItem->id, career_hub::kCareerMenu);
            hub->OnKey(ui_key::kConfirm, 0);
        }
        EXPECT_EQ(Count<CareerHubPage>(), 0);
        EXPECT_EQ(Count<CareerMenuPage>(), 1);
        Widget::Destroy(Last<CareerMenuPage>());
    }
}

// The free ride makes case 1 current at difficulty 1 and opens the scenery
// page in mode 1 with case 1's chosen car; a case 1 without missions keeps
// the hub (the case is current all the same). The garage entry, there once
// case 5 is released, opens the garage.
TEST_F(CareerPagesTest, TheHubsFreeRideAndGarageOpenTheirPages) {
    for (const bool missions : {true, false}) {
        SCOPED_TRACE(missions);
        if (!missions) Case(1).Missions.clear();
        Career().CurrentCaseIndex = Career().FindCaseIndex(2);
        Career().Difficulty = 0;
        Case(1).ChosenCar = 2;
        frontEnd_->Setup.ChosenCar = 0;
        CareerHubPage* hub = CreateCareerHubPage(frontEnd_->Root, *frontEnd_);
        ASSERT_NE(hub->currentItem, nullptr);
        ASSERT_EQ(hub->currentItem->id, career_hub::kFreeRide) << "the first entry is lit";
        hub->OnKey(ui_key::kConfirm, 0);
        EXPECT_EQ(Career().CurrentCase()->Id, 1);
        EXPECT_EQ(Career().Difficulty, 1);
        EXPECT_EQ(Count<ScenerySelectionPage>(), missions ? 1 : 0);
        EXPECT_EQ(Count<CareerHubPage>(), missions ? 0 : 1);
        EXPECT_EQ(frontEnd_->Setup.Mode, missions ? 1 : 0);
        EXPECT_EQ(frontEnd_->Setup.ChosenCar, missions ? 2 : 0);
        if (ScenerySelectionPage* scenery = Last<ScenerySelectionPage>()) Widget::Destroy(scenery);
        if (CareerHubPage* left = Last<CareerHubPage>()) Widget::Destroy(left);
    }
    frontEnd_->Database.GetCell(18, 4, 5).SetInt(1);
    CareerHubPage* hub = CreateCareerHubPage(frontEnd_->Root, *frontEnd_);
    for (int i = 0; i < 8 && hub->currentItem->id != career_hub::kGarage; ++i)
        hub->OnKey(ui_key::kDown, 0);
    ASSERT_EQ(hub->currentItem->id, career_hub::kGarage);
    hub->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<CareerHubPage>(), 0);
    EXPECT_EQ(Count<GaragePage>(), 1);
}

// A case never solved at its first mission begins with the drive to its
// start location: row 20, or 31 on a scenario-2 case and 32 otherwise;
// case 1 becomes current in mode 1 and the chosen car is taken. Without
// missions the hub opens.
TEST_F(CareerPagesTest, StartingACaseDrivesToItsStartLocationFirst) {
    struct Row {
        int32_t location, scenario, expected;
    };
    for (const Row& r : {Row{0, 2, 31}, Row{0, 1, 32}, Row{5, 2, 5}}) {
        frontEnd_->Database.GetCell(18, 20, 2).SetInt(r.location);
        frontEnd_->Database.GetCell(18, 15, 2).SetInt(r.scenario);
        Career().CurrentCaseIndex = Career().FindCaseIndex(2);
        Case(2).ChosenCar = 3;
        Widget* asking = CreateCareerHubPage(frontEnd_->Root, *frontEnd_);
        StartCurrentMission(asking, *frontEnd_);
        EXPECT_EQ(Career().CurrentLocation, r.expected);
        EXPECT_EQ(Career().CurrentCase()->Id, 1);
        EXPECT_EQ(frontEnd_->Setup.ChosenCar, 3);
        EXPECT_EQ(Career().StartCarIndex, 3);
        EXPECT_EQ(Count<CareerHubPage>(), 1) << "no trigger system here: nothing loads, the hub again";
        Widget::Destroy(Last<CareerHubPage>());
    }
    Case(2).Missions.clear();
    Career().CurrentCaseIndex = Career().FindCaseIndex(2);
    Career().CurrentLocation = 7;
    Widget* asking = CreateCareerHubPage(frontEnd_->Root, *frontEnd_);
    StartCurrentMission(asking, *frontEnd_);
    EXPECT_EQ(Career().CurrentLocation, 7) << "a case without missions goes nowhere";
    EXPECT_EQ(Count<CareerHubPage>(), 1);
}

// A case that lets the player choose the car (its row 25) opens the car
// page instead of loading the mission; without that row the mission loads
// (here, without a trigger system, the hub opens again).
TEST_F(CareerPagesTest, ACaseWithACarChoiceOpensTheCarPageFirst) {
    for (const int32_t choice : {1, 0}) {
        SCOPED_TRACE(choice);
        frontEnd_->Database.GetCell(18, 25, 2).SetInt(choice);
        Career().CurrentCaseIndex = Career().FindCaseIndex(2);
        Case(2).CurrentMission = 1;
        Widget* asking = CreateCareerHubPage(frontEnd_->Root, *frontEnd_);
        StartCurrentMission(asking, *frontEnd_);
        EXPECT_EQ(Count<CarClassPage>(), choice);
        EXPECT_EQ(Count<CareerHubPage>(), 1 - choice);
        EXPECT_EQ(Career().CurrentCase()->Id, 2);
        if (CarClassPage* cars = Last<CarClassPage>()) Widget::Destroy(cars);
        if (CareerHubPage* hub = Last<CareerHubPage>()) Widget::Destroy(hub);
    }
}

// ---- The language page

// English (the second entry) switches the texts to language 3 and rewrites
// the global options; back keeps the language and still writes it; both
// return to the main menu.
TEST_F(CareerPagesTest, TheLanguagePageSwitchesTheTextsAndStoresTheChoice) {
    frontEnd_->Language = 2;
    frontEnd_->Database.SelectLanguage(2);
    LanguagePage* page = CreateLanguagePage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    page->OnKey(ui_key::kDown, 0);
    ASSERT_EQ(page->currentItem->id, 2u);
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(frontEnd_->Language, 3);
    EXPECT_EQ(frontEnd_->Database.languageRow(), &frontEnd_->Database.GetTable(0).GetRow(3));
    int32_t stored = 0;
    ASSERT_TRUE(LoadGlobalOptions(frontEnd_->Saves, stored));
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(Count<LanguagePage>(), 0);
    EXPECT_EQ(Count<MainMenuPage>(), 1);
    ASSERT_TRUE(SaveGlobalOptions(frontEnd_->Saves, 4));
    page = CreateLanguagePage(frontEnd_->Root, *frontEnd_);
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(frontEnd_->Language, 3);
    ASSERT_TRUE(LoadGlobalOptions(frontEnd_->Saves, stored));
    EXPECT_EQ(stored, 3) << "back writes the language kept";
}

// ---- The case overview

TEST(CaseDays, DaysWrapAndTheHeadingFitsItsBuffer) {
    EXPECT_EQ(StepCaseDay(1, -1, 4), 4);
    EXPECT_EQ(StepCaseDay(4, 1, 4), 1);
    EXPECT_EQ(StepCaseDay(2, 1, 4), 3);
    EXPECT_EQ(StepCaseDay(1, 1, 1), 1);
    char text[8];
    FormatCaseDay(text, 3);
    EXPECT_STREQ(text, "Tag 3");
    FormatCaseDay(text, 65535);
    EXPECT_STREQ(text, "Tag 655") << "cut, never past the buffer";
}

// Released cases on days 1, 2 and 4: the last day is 4, left from day 1
// shows day 4, day 3 is empty; a case under way asks first with "go on"
// focused, a case at its first mission starts at once.
TEST_F(CareerPagesTest, TheOverviewPagesThroughTheDaysAndAsksBeforeGoingOn) {
    Case(2).Day = 2;
    Case(3).Day = 4;
    CaseOverviewPage* page = CreateCaseOverviewPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lastDay, 4);
    EXPECT_NE(page->leftArrow, nullptr);
    EXPECT_EQ(page->dayCases, std::vector<int32_t>{Career().FindCaseIndex(1)});
    page->OnKey(ui_key::kLeft, 0);
    EXPECT_EQ(page->day, 4);
    EXPECT_STREQ(page->dayText, "Tag 4");
    EXPECT_EQ(page->dayCases, std::vector<int32_t>{Career().FindCaseIndex(3)});
    page->OnKey(ui_key::kLeft, 0);
    EXPECT_TRUE(page->dayCases.empty()) << "day 3";
    page->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(page->day, 4);
    // Case 3 one mission in: the question, "[28]" (go on) focused.
    Case(3).CurrentMission = 1;
    page->selectedCase = Career().FindCaseIndex(3);
    page->OnKey(ui_key::kConfirm, 0);
    MessageBox* box = nullptr;
    for (Widget* c = page->firstChild; c != nullptr; c = c->nextSibling)
        box = box != nullptr ? box : dynamic_cast<MessageBox*>(c);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->answers.size(), 3u) << "restart, go on, back";
    ASSERT_NE(box->action, nullptr);
    EXPECT_EQ(box->action->variant, 2) << "go on is focused first";
    // Restart: the case from its start, which first drives there.
    const std::unique_ptr<MenuAction> restart = box->action->Clone();
    restart->Run(1, page);
    EXPECT_EQ(Case(3).CurrentMission, 0);
    EXPECT_EQ(Count<CaseOverviewPage>(), 0);
    // At the first mission confirm starts at once.
    page = CreateCaseOverviewPage(frontEnd_->Root, *frontEnd_);
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<CaseOverviewPage>(), 0);
}

// ---- The unlocks page

// Solving case 1 releases cars 2 and 4 and track 2 and a hidden location:
// a car heading with two lines, a track heading with one, nothing for the
// location; the case is recorded as solved with its best points.
class UnlocksTest : public CareerPagesTest {
    void Dress(test::DsWriter& ds) override {
        for (size_t c = 1; c <= 4; ++c)
            ds.Set(23, 6, c, test::DsCell::Text(c % 2 == 0 ? "1" : "0"));
        ds.Set(23, 52, 4, test::DsCell::Text("CAR 4"));  // the same name but for letter case
        for (size_t t = 1; t <= 3; ++t) {
            ds.Set(13, 14, t, test::DsCell::Text(t == 2 ? "1" : "0"));
            ds.Set(13, 4, t, test::DsCell::Text("Track " + std::to_string(t)));
        }
        for (size_t l = 1; l <= 2; ++l) {
            ds.Set(113, 14, l, test::DsCell::Text(l == 2 ? "1" : "0"));
            ds.Set(113, 28, l, test::DsCell::Int(l == 2 ? 3 : 0));
            ds.Set(113, 4, l, test::DsCell::Text("Place"));
        }
        for (size_t c = 1; c <= 5; ++c)
            ds.Set(18, 14, c, test::DsCell::Text("0"));
    }
};

TEST_F(UnlocksTest, TheListShowsWhatTheCaseReleasedUnderItsHeadings) {
    Career().CurrentCaseIndex = Career().FindCaseIndex(1);
    Career().Difficulty = 1;
    Case(1).CurrentMission = 1;
    Case(1).Statistics[0] = 7;
    Case(1).Statistics[1] = 2;
    UnlocksPage* page = CreateUnlocksPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Case(1).DoneState, 1);
    EXPECT_EQ(Case(1).CurrentMission, 0);
    EXPECT_EQ(Case(1).Statistics[2], 7);
    EXPECT_EQ(Case(1).Statistics[3], 2);
    EXPECT_EQ(page->listed, (std::vector<std::string>{"Make 2 - Car 2", "Car 4", "Track 2"}));
    std::vector<std::string> texts;
    Texts(page, texts);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("Place")), 0);
    EXPECT_FALSE(page->finale);
    EXPECT_NE(page->FindById(SavingBox::kId, page->firstChild), nullptr) << "the game is saved";
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<CareerHubPage>(), 1);
}

// Case 40 closes with the finale once: the first visit marks the case
// solved in the options, and its confirm begins case 2 again from its
// start with car 1; a later visit is a plain one, and case 2 keeps its
// progress.
class FinaleTest : public CareerPagesTest {
    void Dress(test::DsWriter& ds) override {
        ds.Set(18, 1, 40, test::DsCell::Int(1));
        ds.Set(18, 3, 40, test::DsCell::Int(40));
        ds.Set(18, 4, 40, test::DsCell::Int(1));
        ds.Set(18, 6, 40, test::DsCell::Int(1));
        ds.Set(18, 14, 40, test::DsCell::Text("0"));
        ds.Set(18, 15, 40, test::DsCell::Int(1));
        ds.Set(18, 20, 40, test::DsCell::Int(0));
        ds.Set(18, 25, 40, test::DsCell::Int(0));
    }
};

TEST_F(FinaleTest, TheFinaleComesOnlyTheFirstTimeTheLastCaseIsSolved) {
    ASSERT_GE(Career().FindCaseIndex(40), 0);
    ASSERT_GE(Career().FindCaseIndex(2), 0);
    for (const int visit : {1, 2}) {
        Case(2).CurrentMission = Case(2).MissionCount() > 1 ? 1 : 0;
        Case(2).ChosenCar = 3;
        Case(2).DoneState = 1;
        Career().CurrentCaseIndex = Career().FindCaseIndex(40);
        const int hubs = Count<CareerHubPage>();
        UnlocksPage* page = CreateUnlocksPage(frontEnd_->Root, *frontEnd_);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->finale, visit == 1) << visit;
        EXPECT_EQ(frontEnd_->Options->RaceOptions[kRaceOptCase40Solved], 1) << visit;
        EXPECT_TRUE(Case(40).Done()) << visit;
        page->OnKey(ui_key::kConfirm, 0);
        EXPECT_EQ(Count<UnlocksPage>(), 0) << visit;
        // Case 2 has no mission script here: its start finds nothing to
        // load, and the hub opens after the finale too.
        EXPECT_EQ(Count<CareerHubPage>(), hubs + 1) << visit;
        if (visit == 1) {
            EXPECT_EQ(Career().CurrentCaseIndex, Career().FindCaseIndex(2));
            EXPECT_EQ(Case(2).ChosenCar, 1);
            EXPECT_EQ(Case(2).CurrentMission, 0);
            EXPECT_FALSE(Case(2).Done());
        } else {
            EXPECT_EQ(Case(2).ChosenCar, 3) << "no second finale";
            EXPECT_TRUE(Case(2).Done());
        }
    }
}

// ---- The results

TEST(ResultsNumbers, GroupsOfThreeWithoutSign) {
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1000), "1.000");
    EXPECT_EQ(GroupedNumber(1234567), "1.234.567");
    EXPECT_EQ(GroupedNumber(-45678), "45.678");
    EXPECT_EQ(GroupedNumber(INT32_MIN), "2.147.483.648");
}

// A free race of four: the rows stand by finishing position, the player's
// winning row says so, the races won rise; one best lap is green.
TEST_F(CareerPagesTest, AFreeRacesStandingsFollowThePositions) {
    RaceSetup& setup = frontEnd_->Setup;
    setup.Mission = 0;
    setup.Mode = 2;
    setup.CarCount = 4;
    setup.PlayerSlot = 0;
    // The race's positions: the player first, the others 3, 4 and 2.
    CurrentRaceState().RaceMode = kModeSingleRace;
    RaceInfo.CarCount = 4;
    const int32_t positions[4] = {1, 3, 4, 2};
    for (int32_t i = 0; i < 4; ++i)
        RaceInfo.Cars[i].RacePosition = positions[i];
    const int32_t before = frontEnd_->Options->RaceOptions[kRaceOptRacesWon];
    RaceResultsPage* page = CreateResultsPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    int green = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t position = setup.Slots[i].GridKey;
        const float y = static_cast<float>(position - 1) * 50.0f + 180.0f;
        const TextLabel* place = LabelAt(page, 120.0f, y);
        ASSERT_NE(place, nullptr) << "slot " << i;
        const TextLabel* lap = LabelAt(page, 824.0f, y);
        ASSERT_NE(lap, nullptr);
        green += lap->colour == 0xFF40FF40u ? 1 : 0;
        EXPECT_EQ(position, positions[i]);
        EXPECT_EQ(place->text, (i == 0 ? ">" : "") + std::to_string(position) + ".");
    }
    EXPECT_EQ(green, 1);
    EXPECT_EQ(frontEnd_->Options->RaceOptions[kRaceOptRacesWon], before + 1);
    RaceInfo.CarCount = 0;
    // Outside the career: the menu the race came from, with the saving box.
    frontEnd_->FrontEndMode = 3;
    EXPECT_EQ(page->RouteFor(race_results::kBack), ResultsRoute::CareerMenu);
}

// The buttons and their ways by the mission's outcome and the career.
TEST_F(CareerPagesTest, TheResultsButtonsLeadByOutcomeCaseAndMode) {
    RaceSetup& setup = frontEnd_->Setup;
    setup.Mission = 1;
    setup.CarCount = 1;
    frontEnd_->FrontEndMode = 4;
    struct Outcome {
        int32_t caseId;
        int32_t mission;  // index in the case (two missions each)
        bool passed;
        int32_t bonus;
        std::vector<uint32_t> buttons;
        ResultsRoute first;
    };
    const Outcome cases[] = {
        {2, 0, true, 0, {1, 2}, ResultsRoute::NextMission},  // won, not the last
        {2, 1, true, 0, {1}, ResultsRoute::Unlocks},         // won the last
        {2, 1, true, 50, {1}, ResultsRoute::Bonus},          // ... with a damage bonus
        {2, 0, false, 0, {2, 3}, ResultsRoute::Restart},     // failed
        {1, 0, false, 0, {2}, ResultsRoute::HubSaving},      // case 1: only the way back
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << c.caseId << " mission " << c.mission);
        Career().CurrentCaseIndex = Career().FindCaseIndex(c.caseId);
        Case(c.caseId).CurrentMission = c.mission;
        setup.Mode = 0;
        setup.MissionPassed = c.passed ? 1 : 0;
        setup.MissionPassedFixed = 1;
        setup.DamageBonus = c.bonus;
        RaceResultsPage* page = CreateResultsPage(frontEnd_->Root, *frontEnd_);
        ASSERT_NE(page, nullptr);
        std::vector<uint32_t> buttons;
        for (const uint32_t id : {1u, 2u, 3u}) {
            if (page->FindById(id, page->firstChild) != nullptr) buttons.push_back(id);
        }
        EXPECT_EQ(buttons, c.buttons);
        const Widget* focused = frontEnd_->Ui->input->focus[page->focusSlot];
        ASSERT_NE(focused, nullptr);
        const uint32_t first = c.buttons.size() == 2 ? c.buttons.back() == 3 ? 3u : 1u : c.buttons.front();
        EXPECT_EQ(focused->id, first);
        EXPECT_EQ(page->RouteFor(first), c.first);
        if (c.buttons.size() == 2) {
            EXPECT_EQ(page->RouteFor(2), ResultsRoute::HubSaving);
        }
        Widget::Destroy(page);
    }
}

// The next mission: the saving box first; the loading page comes the frame
// after the box has gone, not before; keys do nothing meanwhile.
TEST_F(CareerPagesTest, TheLoadingPageComesTheFrameAfterTheSavingBoxHasGone) {
    PostRaceTransitionPage* page = CreatePostRaceTransitionPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    Widget* box = page->FindById(SavingBox::kId, page->firstChild);
    ASSERT_NE(box, nullptr);
    page->OnKey(ui_key::kConfirm, 0);
    page->OnKey(ui_key::kCancel, 0);
    int frames = 0;
    while (page->FindById(SavingBox::kId, page->firstChild) != nullptr && frames < 600) {
        frontEnd_->StepWidgets(1.0f / 60.0f);
        ++frames;
        if (page->FindById(SavingBox::kId, page->firstChild) != nullptr) {
            EXPECT_EQ(Count<LoadingPage>(), 0);
        }
    }
    ASSERT_LT(frames, 600);
    EXPECT_EQ(Count<LoadingPage>(), 0) << "the frame the box left in";
    frontEnd_->StepWidgets(1.0f / 60.0f);
    EXPECT_EQ(Count<LoadingPage>(), 1);
    EXPECT_EQ(Count<PostRaceTransitionPage>(), 0);
}

// ---- The bonus page

class BonusTest : public CareerPagesTest {
    void Dress(test::DsWriter& ds) override { ds.Set(23, 6, 2, test::DsCell::Text("5241")); }
};

// A reference total above the running total is lowered to it and the gain
// is 0; the bonus is shown without its sign; the one bonus car is awarded
// once.
TEST_F(BonusTest, TheReferenceIsLoweredAndTheBonusCarAwardedOnce) {
    GameOptions& options = *frontEnd_->Options;
    RunningTotal(options) = 1234567;
    ReferenceTotal(options) = 2000000;
    frontEnd_->Setup.DamageBonus = -1500;
    BonusPage* page = CreateBonusPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->values[0], "1.234.567");
    EXPECT_EQ(page->values[1], "1.500");
    EXPECT_EQ(page->values[2], "1.234.567");
    EXPECT_EQ(page->values[3], "0");
    EXPECT_EQ(ReferenceTotal(options), 1234567);
    EXPECT_EQ(page->awardedCar, 2);
    EXPECT_EQ(frontEnd_->Database.GetCell(23, 5, 2).GetInt(), 1);
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<CareerHubPage>(), 1);
    BonusPage* again = CreateBonusPage(frontEnd_->Root, *frontEnd_);
    EXPECT_EQ(again->awardedCar, -1);
}

}  // namespace
}  // namespace bm
