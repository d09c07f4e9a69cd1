// The pages around a race: the front end's events and where a race leads
// after it ends, the loading page that starts a race, the failed-load and
// game-goal pages, the pause menu over a race and the career menu.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "control/leave_race.h"
#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/front_end_events.h"
#include "frontend/game_options.h"
#include "frontend/intro_video_page.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/engine_menu_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/pages/race_results_page.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/pages/video_pages.h"
#include "frontend/race_start.h"
#include "frontend/savegame.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_root.h"
#include "platform/config.h"
#include "platform/window/window_state.h"
#include "race/race_info.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "tests/frontend/pages/page_fixture.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"
#include "world/scenario.h"

namespace bm {
namespace {

// A widget with the loading page's id that closes as the page does.
class LoadingProbe final : public Widget {
public:
    explicit LoadingProbe(Widget* owner) : Widget(owner->root, owner) { id = kLoadingPageId; }
    void OnNotify(int32_t) override { Widget::Destroy(this); }
};

class RacePagesTest : public test::PageTest {
protected:
    void SetUp() override {
        // Races load here at once (and fail: the folder holds no scenario).
        OpenFrontEnd(test::CareerTables().Build(), true);
    }
    void TearDown() override {
        UnloadRace(SessionOf(*frontEnd_), false);
        CloseLoaderHandle();
        PageTest::TearDown();
    }
    static MessageBox* BoxOver(Widget* w) {
        for (Widget* c = w->firstChild; c != nullptr; c = c->nextSibling)
            if (auto* box = dynamic_cast<MessageBox*>(c)) return box;
        return nullptr;
    }
    // Moves the current item of a page to the entry with the id.
    static void Select(MenuPage* page, uint32_t id) {
        for (int i = 0; i < 12 && page->currentItem != nullptr && page->currentItem->id != id; ++i)
            page->OnKey(ui_key::kDown, 0);
        ASSERT_NE(page->currentItem, nullptr);
        ASSERT_EQ(page->currentItem->id, id);
    }
    static std::vector<uint32_t> Ids(const MenuPage* page) {
        std::vector<uint32_t> ids;
        for (const Widget* item : page->items)
            ids.push_back(item->id);
        return ids;
    }
};

// Where a race leads: a case the free drive started wins over the mode; its
// record becomes current and the pending start is cleared.
TEST_F(RacePagesTest, TheRaceLeadsToThePageTheCareerAndTheModeChoose) {
    MissionsCasesData& career = *frontEnd_->Career;
    ASSERT_EQ(career.Cases.size(), 3u);
    struct Case {
        int32_t pending;  // index of a case record, -1 none
        bool noMissions;
        int32_t mode;
        AfterRace expected;
    };
    const Case cases[] = {
        {-1, false, 1, AfterRace::CareerHub},  {-1, false, 4, AfterRace::GameGoal},
        {-1, false, 0, AfterRace::Results},    {-1, false, 2, AfterRace::Results},
        {1, true, 4, AfterRace::CareerHub},    {0, false, 4, AfterRace::PostRaceTransition},
        {2, false, 1, AfterRace::LoadingPage},
    };
    for (const Case& c : cases) {
        career.Reset();
        career.CurrentCaseIndex = 0;
        if (c.noMissions && c.pending >= 0) career.Cases[static_cast<size_t>(c.pending)].Missions.clear();
        if (c.pending >= 0) career.Cases[static_cast<size_t>(c.pending)].CurrentMission = 1;
        career.PendingCase = c.pending;
        frontEnd_->Setup.Mode = c.mode;
        EXPECT_EQ(ChooseAfterRace(*frontEnd_), c.expected) << "pending " << c.pending << " mode " << c.mode;
        EXPECT_EQ(career.PendingCase, -1);
        if (c.pending >= 0) {
            EXPECT_EQ(career.CurrentCaseIndex, c.pending);
            if (!c.noMissions) {
                EXPECT_EQ(career.Cases[static_cast<size_t>(c.pending)].CurrentMission, 0);
                EXPECT_EQ(frontEnd_->Setup.Mode, c.pending == 0 ? 1 : 0) << "case 1's missions run in mode 1";
            }
        }
    }
}

// "QuitRace" after a free race: the results open; their confirm leads to
// the career menu, which unloads the race.
TEST_F(RacePagesTest, QuittingAFreeRaceShowsTheResultsThenTheCareerMenu) {
    frontEnd_->Setup.Mode = 2;
    frontEnd_->FrontEndMode = 3;
    PostFrontEndEvent("QuitRace", 0);
    frontEnd_->DrainEvents();
    RaceResultsPage* results = Last<RaceResultsPage>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(Count<CareerMenuPage>(), 0);
    results->OnKey(ui_key::kConfirm, results->focusSlot);
    EXPECT_EQ(Count<RaceResultsPage>(), 0);
    EXPECT_EQ(Count<CareerMenuPage>(), 1);
    EXPECT_NE(RaceUnloaded.load(), 0);
}

// The race for several players (the career menu's class race entry, the
// front end's mode 5): its results and the pause menu's quit lead back to
// its race options; another race outside the career to the career menu.
// The results save the career on the way, the pause menu does not.
TEST_F(RacePagesTest, ARaceForSeveralPlayersLeadsBackToItsOptions) {
    CareerMenuPage* menu = CreateCareerMenuPage(frontEnd_->Root, *frontEnd_);
    Select(menu, career_menu::kClassRace);
    menu->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(frontEnd_->Setup.Mode, 3);
    EXPECT_EQ(frontEnd_->FrontEndMode, 5);
    ASSERT_NE(Last<SettingsList>(), nullptr);
    Widget::Destroy(Last<SettingsList>());
    for (const bool pause : {false, true}) {
        for (const int32_t mode : {5, 3}) {
            SCOPED_TRACE(testing::Message() << (pause ? "pause menu" : "results") << ", mode " << mode);
            frontEnd_->Setup.Mode = mode == 5 ? 3 : 2;
            frontEnd_->FrontEndMode = mode;
            if (pause) {
                CreateEngineMenuPage(frontEnd_->Root, *frontEnd_, true)->LeaveRace();
                EXPECT_EQ(Count<EngineMenuPage>(), 0);
            } else {
                RaceResultsPage* results = CreateResultsPage(frontEnd_->Root, *frontEnd_);
                results->OnKey(ui_key::kConfirm, results->focusSlot);
                EXPECT_EQ(Count<RaceResultsPage>(), 0);
            }
            SettingsList* list = Last<SettingsList>();
            CareerMenuPage* careerMenu = Last<CareerMenuPage>();
            Widget* next = mode == 5 ? static_cast<Widget*>(list) : careerMenu;
            ASSERT_NE(next, nullptr);
            if (mode == 5) {
                EXPECT_STREQ(list->title, "[457]");
                EXPECT_EQ(careerMenu, nullptr);
            } else {
                EXPECT_EQ(list, nullptr);
            }
            EXPECT_EQ(next->FindById(SavingBox::kId, next->firstChild) != nullptr, !pause);
            Widget::Destroy(next);
        }
    }
}

// The loading page starts the race as it opens, pulses its title and shows
// one hint after another; "LoadReadyRace" closes it.
TEST_F(RacePagesTest, TheLoadingPageStartsTheRaceAndTurnsItsHints) {
    EXPECT_EQ(LoadingTitleColour(0.0f), 0xFFFFFFFFu);
    EXPECT_EQ(LoadingTitleColour(0.5f), 0xFFF2DAA8u);
    EXPECT_EQ(LoadingTitleColour(1.0f), 0xFFFFFFFFu);
    frontEnd_->Setup.Scenario = "Nowhere";
    frontEnd_->Setup.CarCount = 1;
    LoadingPage* page = CreateLoadingPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->id, kLoadingPageId);
    EXPECT_STREQ(RaceInfo.ScenarioName, "Nowhere") << "the race block was filled";
    ASSERT_NE(page->hint, nullptr) << "a full load shows hints";
    // 60 frames a second: the first hint rests 7 s, then leaves; the next
    // enters from the right between 7.5 s and 8 s.
    const float dt = 1.0f / 60.0f;
    int frame = 0;
    for (; frame < 60 * 7 - 1; ++frame)
        page->Update(dt);
    EXPECT_GT(page->hintTime, 6.9f);
    EXPECT_FALSE(page->slideIn);
    for (; frame < 60 * 7 + 45; ++frame)
        page->Update(dt);
    EXPECT_TRUE(page->slideIn) << "the next hint is coming in";
    EXPECT_FLOAT_EQ(page->hint->layout.x, 400.0f);
    for (; frame < 60 * 8 + 30; ++frame)
        page->Update(dt);
    EXPECT_FALSE(page->slideIn);
    EXPECT_GE(page->hintTime, 0.0f) << "at rest";
    PostFrontEndEvent("LoadReadyRace", 0);
    frontEnd_->DrainEvents();
    EXPECT_EQ(Count<LoadingPage>(), 0);
}

// A race the front end can start by swapping the cars: the same scenario
// at the same time of day; 18 is still day, 19 night.
TEST_F(RacePagesTest, OnlyTheSameScenarioAtTheSameTimeOfDayStartsQuickly) {
    std::snprintf(Scenario.ScenarioName, sizeof Scenario.ScenarioName, "%s", "Demo");
    Scenario.ScenarioLoaded = true;
    Scenario.ScenarioVariant = 1;
    frontEnd_->Setup.Scenario = "Demo";
    frontEnd_->Setup.CarCount = 1;
    struct Case {
        int32_t hour;
        bool quick;
    };
    for (const Case c : {Case{18, true}, Case{19, false}, Case{8, true}, Case{7, false}}) {
        frontEnd_->Setup.DayTime = c.hour;
        CopyRaceSetupToRaceInfo(*frontEnd_);
        EXPECT_EQ(QuickStartPossible(), c.quick) << c.hour;
    }
    frontEnd_->Setup.DayTime = 12;
    frontEnd_->Setup.Scenario = "Town";
    CopyRaceSetupToRaceInfo(*frontEnd_);
    EXPECT_FALSE(QuickStartPossible());
    Scenario.ScenarioLoaded = false;
    std::snprintf(Scenario.ScenarioName, sizeof Scenario.ScenarioName, "%s", kNoScenarioName);
}

// Every race start takes the next sky, whether the load is whole or only
// swaps the cars: 0, 1, 2 and 0 again.
TEST_F(RacePagesTest, EachRaceStartTakesTheNextSky) {
    Scenario.SkyVariant = -1;
    frontEnd_->Setup.Scenario = "Nowhere";
    frontEnd_->Setup.CarCount = 1;
    std::vector<int32_t> skies;
    for (int i = 0; i < 4; ++i) {
        static_cast<void>(StartRace(*frontEnd_));
        skies.push_back(Scenario.SkyVariant);
    }
    EXPECT_EQ(skies, (std::vector<int32_t>{0, 1, 2, 0}));
    Scenario.SkyVariant = -1;
}

// A failed load: the failed-load page replaces the loading page, and
// confirm leads to the career menu.
TEST_F(RacePagesTest, AFailedLoadClosesTheLoadingPage) {
    new LoadingProbe(frontEnd_->Root);
    ASSERT_NE(frontEnd_->Root->FindById(kLoadingPageId, frontEnd_->Root), nullptr);
    PostFrontEndEvent("BadDisc", 0);
    frontEnd_->DrainEvents();
    EXPECT_EQ(frontEnd_->Root->FindById(kLoadingPageId, frontEnd_->Root), nullptr);
    LoadFailedPage* page = Last<LoadFailedPage>();
    ASSERT_NE(page, nullptr);
    page->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(Count<LoadFailedPage>(), 1) << "only confirm leaves";
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<LoadFailedPage>(), 0);
    EXPECT_EQ(Count<CareerMenuPage>(), 1);
}

// Whenever the race hands control back (it is left, opens the in-race menu
// or the engine menu, or loses a controller), the view the player left it
// with goes into the game options before the page that answers opens: the
// camera the race's camera key chose and the mirror as the race's mirror key
// left it. A failed load and a race that runs on store nothing.
TEST_F(RacePagesTest, TheRacesViewGoesIntoTheOptionsWheneverTheRaceHandsOver) {
    FrontEndEventSink sink;
    const RaceLeaveLinks links{&sink, nullptr};
    const OptionSwitches savedSwitches = Switches;
    const int32_t savedCamera = CameraSetting[0];
    GameOptions& options = *frontEnd_->Options;
    struct Case {
        const char* what;
        std::function<void()> handOver;
        int32_t camera;
        bool mirror;
        bool stored;
    };
    const Case cases[] = {
        {"leave", [&] { LeaveRace(links, Cars()); }, 3, true, true},
        {"in-race menu", [&] { OpenInRaceMenu(links); }, 0, true, true},
        {"engine menu", [&] { OpenEngineMenu(links, 0); }, 4, false, true},
        {"default port", [&] { LeaveLostDefaultPort(links); }, 2, true, true},
        {"port 2", [&] { LeaveLostPort(links, 2); }, 0, false, true},
        {"bad disc", [&] { ReportBadDisc(links); }, 3, true, false},
        {"racing on", [] {}, 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurrentRaceState().LeaveRequest = 0;
        frontEnd_->Setup.Mode = 2;
        options.GameValues[kGameOptViewMode] = 1;
        options.GameValues[kGameOptMirror] = c.mirror ? 0 : 1;
        options.GameValues[kGameOptMinimap] = 1;
        Switches.MinimapEnabled = true;
        // The race's camera and mirror keys moved the view.
        CameraSetting[0] = c.camera;
        Switches.MirrorEnabled = c.mirror;
        CurrentRaceMenuState().Display.MirrorShown = c.mirror ? 0 : 1;  // the script's own request
        c.handOver();
        EXPECT_EQ(options.GameValues[kGameOptViewMode], 1) << "nothing before the front end's frame";
        frontEnd_->DrainEvents();
        EXPECT_EQ(options.GameValues[kGameOptViewMode], c.stored ? c.camera : 1);
        EXPECT_EQ(options.GameValues[kGameOptMirror], c.stored == c.mirror ? 1 : 0);
        EXPECT_EQ(options.GameValues[kGameOptMinimap], 1);
        EXPECT_EQ(CurrentRaceMenuState().DisplayStored, 0);
        // Taken once: a camera moved later stays out until the next hand-over.
        CameraSetting[0] = 1;
        frontEnd_->DrainEvents();
        EXPECT_EQ(options.GameValues[kGameOptViewMode], c.stored ? c.camera : 1);
        while (frontEnd_->Root->firstChild != nullptr)
            Widget::Destroy(frontEnd_->Root->firstChild);
    }
    Switches = savedSwitches;
    CameraSetting[0] = savedCamera;
    CurrentRaceMenuState() = RaceMenuState{};
    CurrentRaceState().LeaveRequest = 0;
}

// A camera the player chose in a race survives the pause, starts the next
// race, and after a save a new run of the game starts its races with it.
TEST_F(RacePagesTest, TheRacesCameraSurvivesThePauseTheNextRaceAndARestart) {
    FrontEndEventSink sink;
    const RaceLeaveLinks links{&sink, nullptr};
    const int32_t savedCamera = CameraSetting[0];
    frontEnd_->Setup.Mode = 2;
    frontEnd_->Setup.Scenario = "Nowhere";
    frontEnd_->Setup.CarCount = 1;
    ASSERT_EQ(frontEnd_->Options->GameValues[kGameOptViewMode], 1);
    CreateLoadingPage(frontEnd_->Root, *frontEnd_);
    ASSERT_EQ(CameraSetting[0], 1) << "the race starts with the option's camera";
    frontEnd_->Events.clear();  // the failed load's event
    while (frontEnd_->Root->firstChild != nullptr)
        Widget::Destroy(frontEnd_->Root->firstChild);

    CameraSetting[0] = 3;  // the camera key
    OpenEngineMenu(links, 0);
    frontEnd_->DrainEvents();
    EngineMenuPage* pause = Last<EngineMenuPage>();
    ASSERT_NE(pause, nullptr);
    pause->OnKey(ui_key::kConfirm, 0);  // continue
    EXPECT_EQ(frontEnd_->ResumeAction, 1);
    EXPECT_EQ(CameraSetting[0], 3) << "the race goes on with its camera";
    LeaveRace(links, Cars());
    frontEnd_->DrainEvents();
    EXPECT_EQ(frontEnd_->Options->GameValues[kGameOptViewMode], 3);
    while (frontEnd_->Root->firstChild != nullptr)
        Widget::Destroy(frontEnd_->Root->firstChild);

    // The next race.
    CameraSetting[0] = 0;
    CreateLoadingPage(frontEnd_->Root, *frontEnd_);
    EXPECT_EQ(CameraSetting[0], 3);
    ASSERT_TRUE(SaveSavegame(frontEnd_->Saves, frontEnd_->SaveGame, *frontEnd_));
    UnloadRace(SessionOf(*frontEnd_), false);
    CloseLoaderHandle();

    // A new run of the game loads the savegame.
    CurrentFrontEnd = nullptr;
    frontEnd_.reset();
    CurrentRaceState().LeaveRequest = 0;
    CameraSetting[0] = 1;
    frontEnd_ = std::make_unique<FrontEnd>(windows_);
    frontEnd_->Saves = SaveFolder{dir_.path()};
    frontEnd_->LoadRacesNow = true;
    CurrentFrontEnd = frontEnd_.get();
    ResetGameState(*frontEnd_, "Tester");
    ASSERT_EQ(frontEnd_->Options->GameValues[kGameOptViewMode], 1);
    ASSERT_TRUE(LoadSavegame(frontEnd_->Saves, frontEnd_->SaveGame, *frontEnd_));
    EXPECT_EQ(frontEnd_->Options->GameValues[kGameOptViewMode], 3);
    frontEnd_->Setup.Scenario = "Nowhere";
    frontEnd_->Setup.CarCount = 1;
    CreateLoadingPage(frontEnd_->Root, *frontEnd_);
    EXPECT_EQ(CameraSetting[0], 3);
    CameraSetting[0] = savedCamera;
    CurrentRaceMenuState() = RaceMenuState{};
    CurrentRaceState().LeaveRequest = 0;
}

// The pause menu's entries by the race's mode.
TEST_F(RacePagesTest, ThePauseMenuOffersWhatTheRaceModeAllows) {
    using namespace engine_menu;
    struct Case {
        int32_t mode;
        std::vector<uint32_t> ids;
        float top;
    };
    const Case cases[] = {
        {1, {kContinue, kMapView, kOptions, kPictureSettings, kQuit}, 440.0f},
        {4, {kContinue}, 440.0f},
        {2, {kContinue, kMapView, kOptions, kPictureSettings, kQuit, kRestart}, 404.0f},
    };
    for (const Case& c : cases) {
        frontEnd_->Setup.Mode = c.mode;
        EngineMenuPage* page = CreateEngineMenuPage(frontEnd_->Root, *frontEnd_, true);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Ids(page), c.ids) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(page->items[0]->layout.y, c.top);
        ASSERT_NE(page->currentItem, nullptr);
        EXPECT_EQ(page->currentItem->id, kContinue);
        Widget::Destroy(page);
    }
    // In the introductory race both cancel and confirm continue.
    for (const int32_t key : {ui_key::kCancel, ui_key::kConfirm}) {
        frontEnd_->Setup.Mode = 4;
        frontEnd_->ResumeAction = 7;
        EngineMenuPage* page = CreateEngineMenuPage(frontEnd_->Root, *frontEnd_, true);
        EXPECT_EQ(frontEnd_->ResumeAction, 0) << "the race waits for the menu";
        page->OnKey(key, 0);
        EXPECT_EQ(frontEnd_->ResumeAction, 1);
        EXPECT_EQ(Count<EngineMenuPage>(), 0);
    }
}

// The letterbox shown before the first pause menu is shown again on
// continue, also after a visit to the map view in between.
TEST_F(RacePagesTest, TheLetterboxComesBackAfterAMapViewRoundTrip) {
    frontEnd_->Setup.Mode = 2;
    UiRoot* ui = frontEnd_->Ui.get();
    ShowLetterbox(ui, true);
    ASSERT_TRUE(ui->letterboxShown);
    PostFrontEndEvent("EngineMenu", 0);
    frontEnd_->DrainEvents();
    EngineMenuPage* page = Last<EngineMenuPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(ui->letterboxShown) << "the menu hides the letterbox";
    Select(page, engine_menu::kMapView);
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(frontEnd_->ResumeAction, 3);
    EXPECT_TRUE(frontEnd_->FromMapView);
    EXPECT_EQ(Count<EngineMenuPage>(), 0);
    // Back from the map view: the race posts "EngineMenu" again.
    PostFrontEndEvent("EngineMenu", 0);
    frontEnd_->DrainEvents();
    EXPECT_FALSE(frontEnd_->FromMapView);
    page = Last<EngineMenuPage>();
    ASSERT_NE(page, nullptr);
    page->OnKey(ui_key::kConfirm, 0);  // continue
    EXPECT_EQ(frontEnd_->ResumeAction, 1);
    EXPECT_TRUE(ui->letterboxShown) << "as it was before the first menu";
}

// Quitting: in the career at once, otherwise after the question; the
// menu the race came from opens. Restart outside the career asks too.
TEST_F(RacePagesTest, QuitAndRestartAskOutsideTheCareer) {
    frontEnd_->Setup.Mode = 2;
    EngineMenuPage* page = CreateEngineMenuPage(frontEnd_->Root, *frontEnd_, true);
    Select(page, engine_menu::kRestart);
    page->OnKey(ui_key::kConfirm, 0);
    MessageBox* box = BoxOver(page);
    ASSERT_NE(box, nullptr);
    box->OnKey(ui_key::kConfirm, 0);  // "no" is lit first
    EXPECT_EQ(Count<EngineMenuPage>(), 1);
    page->OnKey(ui_key::kUp, 0);
    ASSERT_EQ(page->currentItem->id, engine_menu::kQuit);
    page->OnKey(ui_key::kConfirm, 0);
    box = BoxOver(page);
    ASSERT_NE(box, nullptr);
    frontEnd_->Input->SetFocus(0, box->answers[0]);
    box->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<EngineMenuPage>(), 0);
    EXPECT_EQ(Count<CareerMenuPage>(), 1);

    // The career's race: quit leaves at once, without a restart entry.
    frontEnd_->Setup.Mode = 1;
    frontEnd_->FrontEndMode = 4;
    page = CreateEngineMenuPage(frontEnd_->Root, *frontEnd_, true);
    Select(page, engine_menu::kQuit);
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<EngineMenuPage>(), 0);
    EXPECT_EQ(Count<CareerHubPage>(), 1) << "the career's hub (case 3 is not the current case)";
}

// The career menu: back and its last entry open the main menu with the
// saving box over it; the race entry opens the race options, whose cancel
// comes back.
TEST_F(RacePagesTest, TheCareerMenuLeadsToTheRaceOptionsAndBackToTheMainMenu) {
    CareerMenuPage* page = CreateCareerMenuPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(frontEnd_->FrontEndMode, 3);
    ASSERT_NE(page->currentItem, nullptr);
    EXPECT_EQ(page->currentItem->id, career_menu::kContinue);
    Select(page, career_menu::kRace);
    page->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(Count<CareerMenuPage>(), 0);
    EXPECT_EQ(frontEnd_->Setup.Mode, 2);
    SettingsList* list = Last<SettingsList>();
    ASSERT_NE(list, nullptr);
    list->OnKey(ui_key::kCancel, 0);
    page = Last<CareerMenuPage>();
    ASSERT_NE(page, nullptr);
    for (const int32_t key : {ui_key::kCancel, ui_key::kConfirm}) {
        if (key == ui_key::kConfirm) {
            page = CreateCareerMenuPage(frontEnd_->Root, *frontEnd_);
            Select(page, career_menu::kMainMenu);
        }
        page->OnKey(key, 0);
        EXPECT_EQ(Count<CareerMenuPage>(), 0);
        MainMenuPage* menu = Last<MainMenuPage>();
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(menu->FindById(SavingBox::kId, menu->firstChild), nullptr) << "the career is saved";
        Widget::Destroy(menu);
    }
}

// Closing a settings list opens the page it belongs to: the free race's
// race options lead on to the track page and back to the career menu; the
// hub's settings and the game options opened from the hub lead back to
// the hub, by either key.
TEST_F(RacePagesTest, TheSettingsListsCloseIntoTheirPages) {
    enum class Next { Track, CareerMenu, Hub };
    const struct {
        bool fromHub;
        uint32_t entry;
        int32_t key;
        Next next;
    } cases[] = {
        {false, career_menu::kRace, ui_key::kConfirm, Next::Track},
        {false, career_menu::kRace, ui_key::kCancel, Next::CareerMenu},
        {true, career_hub::kSettings, ui_key::kConfirm, Next::Hub},
        {true, career_hub::kSettings, ui_key::kCancel, Next::Hub},
        {true, career_hub::kOptions, ui_key::kConfirm, Next::Hub},
        {true, career_hub::kOptions, ui_key::kCancel, Next::Hub},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.entry << " key " << c.key);
        MenuPage* page = c.fromHub ? static_cast<MenuPage*>(CreateCareerHubPage(frontEnd_->Root, *frontEnd_))
                                   : CreateCareerMenuPage(frontEnd_->Root, *frontEnd_);
        ASSERT_NE(page, nullptr);
        Select(page, c.entry);
        ASSERT_EQ(page->currentItem->id, c.entry);
        page->OnKey(ui_key::kConfirm, 0);
        SettingsList* list = Last<SettingsList>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Count<CareerHubPage>() + Count<CareerMenuPage>(), 0) << "the list replaced its page";
        list->OnKey(c.key, 0);
        EXPECT_EQ(Count<SettingsList>(), 0);
        EXPECT_EQ(Count<TrackSelectionPage>(), c.next == Next::Track ? 1 : 0);
        EXPECT_EQ(Count<CareerMenuPage>(), c.next == Next::CareerMenu ? 1 : 0);
        EXPECT_EQ(Count<CareerHubPage>(), c.next == Next::Hub ? 1 : 0);
        if (auto* track = Last<TrackSelectionPage>()) Widget::Destroy(track);
        if (auto* menu = Last<CareerMenuPage>()) Widget::Destroy(menu);
        if (auto* hub = Last<CareerHubPage>()) Widget::Destroy(hub);
    }
}

// The intro page lives for one update and opens the main menu.
TEST_F(RacePagesTest, TheIntroPageOpensTheMainMenu) {
    IntroVideosPending = false;
    IntroVideoPage* page = CreateIntroVideoPage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    frontEnd_->StepWidgets(0.01f);
    EXPECT_EQ(Count<IntroVideoPage>(), 0);
    EXPECT_EQ(Count<MainMenuPage>(), 1);
}

}  // namespace
}  // namespace bm
