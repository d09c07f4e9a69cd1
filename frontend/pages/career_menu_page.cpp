/*
 * Runs two menu pages: the career menu, entered from the main menu side or on leaving the hub, and
 * the language choice. Opening the career menu unloads a race left behind and restores the volumes
 * before the page is built; its OnKey sets the setup's mode where a race follows, opens the chosen
 * page and destroys itself. ContinueCareer either loads the mission of case 3 directly or falls
 * back to the hub. The language page writes its choice to the shared FrontEnd, stores it and
 * returns to the main menu.
 */
#include "frontend/pages/career_menu_page.h"

#include <memory>

#include "control/race_load.h"
#include "frontend/apply_options.h"
#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "frontend/page_operations.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/input_device_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/pages/savegame_page.h"
#include "frontend/pages/statistics_page.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/race_launch.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/file_utils.h"
#include "platform/log.h"
#include "render/std_textures.h"

namespace bm {

namespace {

// Back from the game options: the career menu again.
class CareerMenuReturn final : public PageReturn {
public:
    explicit CareerMenuReturn(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    // Uses the FrontEnd's root, since the career menu that opened the list is gone by the time
    // this runs.
    void Run(Widget*, bool) override { CreateCareerMenuPage(frontEnd_.Root, frontEnd_); }

private:
    FrontEnd& frontEnd_;
};

struct CareerMenuEntry {
    uint32_t id;
    const char* title;
    const char* description;  // null: a text button
    float y;
    bool built;  // false: the page it leads to does not exist yet
};

// The constructor adds the entries in this order. A new row also needs a branch in
// CareerMenuPage::OnKey, otherwise confirming it only plays the sound.
constexpr CareerMenuEntry kCareerMenuEntries[] = {
    {career_menu::kContinue, "[9]", "[425]", 180.0f, true},
    {career_menu::kRace, "[57]", "[430]", 216.0f, true},
    {career_menu::kClassRace, "[457]", "[430]", 252.0f, true},
    {career_menu::kStatistics, "[133]", "[431]", 312.0f, true},
    {career_menu::kOptions, "[5]", "[433]", 348.0f, true},
    {career_menu::kInputDevices, "[137]", "[436]", 384.0f, true},
    {career_menu::kSavegames, "[460]", "[434]", 420.0f, true},
    {career_menu::kMainMenu, "[370]", nullptr, 506.0f, true},
};

constexpr int32_t kCareerMenuStats[] = {3, 4, 6, 5, 7, 8, 9, 10, 11, 14, 1, 16, 20};

}  // namespace

// Unloading comes first, so nothing of an old race remains loaded while the menu is built.
// FrontEndMode is set to 3 here, which replaces the 4 of the hub when the player comes back from
// it.
CareerMenuPage::CareerMenuPage(Widget* parentIn, FrontEnd& frontEnd)
    : MenuPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    // A race left behind goes; the volumes back to full level.
    UnloadRace(SessionOf(frontEnd_), false);
    if (frontEnd_.Options != nullptr) ApplyVolumeOptions(*frontEnd_.Options, -1.0f);
    BackgroundDesc desc;
    desc.title = "[4]";
    BackgroundWidget* background = CreateBackground(this, desc, true);
    // Language 2 is the first entry of the language page, whose ids are stored plus 1; it has its
    // own logo at its own position.
    if (frontEnd_.Language == 2) {
        CreateImageWidget(background, 132.0f, 339.0f, 957.0f, 326.0f, "Logos\\Logo.tga");
    } else {
        CreateImageWidget(background, -95.0f, 156.0f, 957.0f, 326.0f, "Logos\\Logo_Brakka3.tga");
    }
    if (frontEnd_.Career != nullptr) frontEnd_.Career->UpdateClock(0);
    bar = CreateTitleBar(this, 1110.0f, 180.0f);
    auto* scroll = new TitleScrollAnimator;
    scroll->rate = 0.15f;
    // Null means the bar did not take the animator, so it is freed here.
    if (bar->AddPartAnimator(scroll, 0) == nullptr) delete scroll;
    titleBar = bar;
    for (const int32_t statistic : kCareerMenuStats)
        FormatFrontEndStat(frontEnd_, statistic);
    for (const CareerMenuEntry& e : kCareerMenuEntries) {
        MenuButton* button = AddMenuEntry(*this, e.id, e.title, e.description, 1110.0f, e.y);
        if (!e.built && button != nullptr) button->Disable();
    }
    // Without a root or its input the page is still built but does not take the focus.
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);
    frontEnd_.FrontEndMode = 3;
    updates = 0;
}

bool CareerMenuPage::Update(float) {
    // Logs the memory use once, on the second update: the counter goes 0, 1, 2 and then stays,
    // because the first test fails before the increment.
    if (updates < 2 && ++updates == 2) LogMemoryUsage();
    return true;
}

// Cancel and the main menu entry share one way out, handled before the switch; that is why
// kMainMenu has no case there. For the other entries the sound plays before the checks, so it is
// heard even when missing options keep the menu open.
void CareerMenuPage::OnKey(int32_t key, int32_t slot) {
    StepMenuWithTitleBar(*this, bar, key, slot);
    const bool leave = key == ui_key::kCancel || (key == ui_key::kConfirm && currentItem != nullptr &&
                                                  currentItem->id == career_menu::kMainMenu);
    if (leave) {
        // The main menu with the saving box over it, which saves the career.
        PlaySound(2);
        FrontEnd& frontEnd = frontEnd_;
        // The main menu has to exist before the box, which is created as its child. The parent is
        // read while this page still lives, and the saver gets the local reference because the
        // page is destroyed by then.
        MainMenuPage* menu = CreateMainMenuPage(parent, frontEnd);
        Widget::Destroy(this);
        CreateSavingBox(menu, MakeCareerSaver(frontEnd));
        return;
    }
    if (key != ui_key::kConfirm || currentItem == nullptr) return;
    PlaySound(0);
    switch (currentItem->id) {
        case career_menu::kContinue:
            ContinueCareer();
            break;
        case career_menu::kRace:
            if (frontEnd_.Options == nullptr) return;
            // The mode is what tells the two race entries apart afterwards, as both return through
            // the same kind of object: 2 here, 3 for the class race.
            frontEnd_.Setup.Mode = 2;
            CreateRaceOptionsList(parent, *frontEnd_.Options, MakeTrackOptionsReturn(frontEnd_));
            Widget::Destroy(this);
            break;
        case career_menu::kClassRace:
            if (frontEnd_.Options == nullptr) return;
            frontEnd_.Setup.Mode = 3;
            frontEnd_.FrontEndMode = 5;
            CreateClassCarOptionsList(parent, *frontEnd_.Options, MakeTrackOptionsReturn(frontEnd_));
            Widget::Destroy(this);
            break;
        case career_menu::kOptions:
            if (frontEnd_.Options == nullptr) return;
            CreateGameOptionsList(parent, *frontEnd_.Options, std::make_unique<CareerMenuReturn>(frontEnd_));
            Widget::Destroy(this);
            break;
        case career_menu::kInputDevices:
            CreateInputDevicePage(parent, frontEnd_);
            Widget::Destroy(this);
            break;
        case career_menu::kSavegames:
            CreateSavegamePage(parent, frontEnd_, true, false);
            Widget::Destroy(this);
            break;
        case career_menu::kStatistics:
            CreateStatisticsPage(parent, frontEnd_);
            Widget::Destroy(this);
            break;
        default:
            break;
    }
}

// Continues straight into case 3 while it is not done; a finished or absent case, or missing
// options or triggers, leads to the hub instead.
void CareerMenuPage::ContinueCareer() {
    MissionsCasesData* career = frontEnd_.Career.get();
    const int32_t index = career != nullptr ? career->FindCaseIndex(3) : -1;
    Widget* const rootPage = parent;
    // The index test must stay first: it is -1 without a career, and stops the line before the
    // career pointer is used.
    if (index < 0 || career->Cases[static_cast<size_t>(index)].Done() || frontEnd_.Options == nullptr ||
        frontEnd_.Triggers == nullptr) {
        CreateCareerHubPage(rootPage, frontEnd_);
        Widget::Destroy(this);
        return;
    }
    career->CurrentCaseIndex = index;
    career->Difficulty = 0;
    // Reads the case through CurrentCaseIndex and Difficulty in the career, so both are set before
    // this call.
    LoadMission(MissionContext{*career, frontEnd_.Setup, *frontEnd_.Options, *frontEnd_.Triggers,
                               frontEnd_.Language, frontEnd_.ScriptUi.get()},
                false);
    // Set after the load, which is given the setup, so that 5 stands whatever the mission wrote
    // there.
    frontEnd_.Setup.Mode = 5;
    frontEnd_.FrontEndMode = 4;
    FrontEnd& frontEnd = frontEnd_;
    // Here the page goes before its successor is made, so only the two locals may be used from
    // this point; reading parent or frontEnd_ would touch a destroyed page.
    Widget::Destroy(this);
    CreateLoadingPage(rootPage, frontEnd);
}

CareerMenuPage* CreateCareerMenuPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new CareerMenuPage(parent, frontEnd);
}

LanguagePage::LanguagePage(Widget* parentIn, FrontEnd& frontEnd) : MenuPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    BackgroundDesc desc;
    desc.title = "[847]";
    CreateBackground(this, desc, true);
    bar = CreateTitleBar(this, 1110.0f, 180.0f);
    auto* scroll = new TitleScrollAnimator;
    scroll->rate = 0.15f;
    if (bar->AddPartAnimator(scroll, 0) == nullptr) delete scroll;
    titleBar = bar;
    // The ids are not the language numbers: OnKey adds 1, so entries 1, 2 and 3 select languages
    // 2, 3 and 4.
    const struct {
        uint32_t id;
        const char* title;
        const char* description;
        float y;
    } languages[] = {
        {1, "[2319]", "[2320]", 180.0f}, {2, "[2321]", "[2322]", 216.0f}, {3, "[2323]", "[2324]", 252.0f}};
    for (const auto& l : languages)
        AddMenuEntry(*this, l.id, l.title, l.description, 1110.0f, l.y);
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);
}

// Only Confirm on an item and Cancel go past the branches; other keys, and Confirm without an
// item, return with the page still open.
void LanguagePage::OnKey(int32_t key, int32_t slot) {
    StepMenuWithTitleBar(*this, bar, key, slot);
    if (key == ui_key::kConfirm && currentItem != nullptr) {
        PlaySound(0);
        frontEnd_.Language = static_cast<int32_t>(currentItem->id) + 1;
        // The database is switched before the main menu is created below, so the new page is built
        // with the new language selected.
        frontEnd_.Database.SelectLanguage(frontEnd_.Language);
        LoadMapButtonsTexture(frontEnd_.Language);
    } else if (key == ui_key::kCancel) {
        PlaySound(2);
    } else {
        return;
    }
    // Either way the language is stored and the main menu opens again.
    stored = SaveGlobalOptions(frontEnd_.Saves, frontEnd_.Language);
    if (!stored)
        LogLine("LanguagePage: %s could not be written\n", frontEnd_.Saves.GlobalOptionsPath().c_str());
    FrontEnd& frontEnd = frontEnd_;
    CreateMainMenuPage(frontEnd.Root, frontEnd);
    Widget::Destroy(this);
}

LanguagePage* CreateLanguagePage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new LanguagePage(parent, frontEnd);
}

}  // namespace bm
