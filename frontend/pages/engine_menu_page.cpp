/*
 * Offers the pause menu's entries according to Setup.Mode and turns the chosen one into either a
 * ResumeAction value or another page. The constructor clears ResumeAction and, on a first opening,
 * stores the letterbox and HUD state in the front end's Paused data; Resume() puts that state
 * back. Because the settings pages replace this page, the state has to live in the front end, and
 * EngineMenuReturn builds a fresh menu without overwriting it. Quit and restart questions come
 * back through their action objects, which act on the page that asked.
 */
#include "frontend/pages/engine_menu_page.h"

#include <memory>

#include "frontend/front_end.h"
#include "frontend/missions_cases_data.h"
#include "frontend/page_operations.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/results_table.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/config.h"
#include "platform/file_utils.h"
#include "race/race_interfaces.h"

namespace bm {

namespace {

// Back from the game options or the picture settings: a new pause menu
// that does not remember the letterbox and HUD state again.
class EngineMenuReturn final : public PageReturn {
public:
    explicit EngineMenuReturn(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    // Saving again here would record the letterbox already hidden and the HUD already switched on,
    // and Resume() would then restore the wrong state.
    void Run(Widget*, bool) override { CreateEngineMenuPage(frontEnd_.Root, frontEnd_, false); }

private:
    FrontEnd& frontEnd_;
};

// The id is what OnKey() switches on once the entry is the current item.
struct PauseEntry {
    uint32_t id;
    const char* title;
};

}  // namespace

EngineMenuPage::EngineMenuPage(Widget* parentIn, FrontEnd& frontEnd, bool saveState)
    : MenuPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    // The race waits for this menu's answer.
    frontEnd_.ResumeAction = 0;
    RaceHud* hud = frontEnd_.Race.Hud;
    if (saveState) {
        // Both states must be read before the calls that change them. Without a root or a HUD they
        // are recorded as not shown and not off.
        frontEnd_.Paused.letterbox = root != nullptr && root->letterboxShown;
        ShowLetterbox(root, false);
        frontEnd_.Paused.hudOff = hud != nullptr && hud->HudOff();
        if (hud != nullptr) hud->EnableHud(true);
    }
    BackgroundDesc desc;
    desc.title = "[22]";
    BackgroundWidget* background = CreateBackground(this, desc, true);
    const int32_t mode = frontEnd_.Setup.Mode;
    // Entries are 36 units apart and the last one keeps its place: five entries from 440 and six
    // from 404 both end at 584. In mode 4 the single entry stands at 440.
    const float y = mode == 1 || mode == 4 ? 440.0f : 404.0f;
    bar = CreateTitleBar(this, 1110.0f, y);
    auto* scroll = new TitleScrollAnimator;
    scroll->rate = 0.15f;
    // A null result means the bar did not take the animator, so it is freed here.
    if (bar->AddPartAnimator(scroll, 0) == nullptr) delete scroll;
    titleBar = bar;
    std::vector<PauseEntry> entries = {{engine_menu::kContinue, "[28]"}};
    if (mode != 4) {
        entries.push_back({engine_menu::kMapView, "[396]"});
        entries.push_back({engine_menu::kOptions, "[5]"});
        entries.push_back({engine_menu::kPictureSettings, "[413]"});
        entries.push_back({engine_menu::kQuit, mode == 1 ? "[262]" : "[21]"});
        if (mode != 1) entries.push_back({engine_menu::kRestart, "[20]"});
    }
    for (size_t k = 0; k < entries.size(); ++k)
        AddMenuEntry(*this, entries[k].id, entries[k].title, nullptr, 1110.0f,
                     y + 36.0f * static_cast<float>(k));
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);
    // The mission's objectives as they stand, without a verdict.
    if (mode != 4) BuildMissionResultsTable(background, frontEnd_, false);
    LogMemoryUsage();
}

// Undoes the constructor's changes from the Paused data, which may have been saved by an earlier
// menu of the same pause. The answer is written before the page destroys itself, and no member is
// used after that.
void EngineMenuPage::Resume() {
    if (frontEnd_.Paused.letterbox) ShowLetterbox(root, true);
    if (frontEnd_.Race.Hud != nullptr) frontEnd_.Race.Hud->EnableHud(!frontEnd_.Paused.hudOff);
    frontEnd_.ResumeAction = 1;
    Widget::Destroy(this);
}

void EngineMenuPage::OnKey(int32_t key, int32_t slot) {
    // Moves the selection first, so the tests below see the item that is current after this key.
    StepMenuWithTitleBar(*this, bar, key, slot);
    if (key == ui_key::kCancel) {
        Resume();
        return;
    }
    if (key != ui_key::kConfirm || currentItem == nullptr) return;
    const bool career = frontEnd_.Setup.Mode == 1;
    switch (currentItem->id) {
        case engine_menu::kContinue:
            PlaySound(0);
            Resume();
            break;
        case engine_menu::kMapView:
            PlaySound(0);
            // Unlike Resume(), this leaves the letterbox and HUD as the menu set them.
            frontEnd_.ResumeAction = 3;
            frontEnd_.FromMapView = true;
            Widget::Destroy(this);
            break;
        case engine_menu::kOptions:
            // Without options the key has no effect and the menu stays open.
            if (frontEnd_.Options == nullptr) return;
            PlaySound(0);
            // The list is created on the parent, not on this page, because the page is destroyed
            // right after. The return object brings a new menu when the list closes.
            CreateGameOptionsList(parent, *frontEnd_.Options, std::make_unique<EngineMenuReturn>(frontEnd_));
            Widget::Destroy(this);
            break;
        case engine_menu::kPictureSettings:
            if (frontEnd_.Options == nullptr) return;
            CreateInRaceSettingsList(parent, *frontEnd_.Options,
                                     std::make_unique<EngineMenuReturn>(frontEnd_));
            Widget::Destroy(this);
            break;
        case engine_menu::kQuit: {
            PlaySound(2);
            // The career leaves at once; the other modes ask first.
            if (career) {
                LeaveRace();
                return;
            }
            // The action is a local that ends with this block; its Clone() is the means of keeping
            // a copy for a later answer.
            QuitRaceAction question(this);
            question.lines = {"[1174]", "[16]", "[17]"};
            question.lastLine = 2;
            question.variant = 2;
            CreateMessageBox(this, &question);
            break;
        }
        case engine_menu::kRestart: {
            PlaySound(0);
            if (career) {
                frontEnd_.ResumeAction = 2;
                Widget::Destroy(this);
                return;
            }
            RestartRaceAction question(this, frontEnd_);
            question.lines = {"[1175]", "[16]", "[17]"};
            question.lastLine = 2;
            question.variant = 2;
            CreateMessageBox(this, &question);
            break;
        }
        default:
            break;
    }
}

// Picks the next page by FrontEndMode, creates it on the parent and then destroys this one.
// ResumeAction is not set here, so it keeps the 0 from the constructor and the race gets no order
// to go on.
void EngineMenuPage::LeaveRace() {
    MissionsCasesData* career = frontEnd_.Career.get();
    if (frontEnd_.FrontEndMode == 4 && career != nullptr) {
        const CaseRecord* record = career->CurrentCase();
        // Only an unfinished case 3 leads to the career menu; any other case, or no current case,
        // leads to the hub.
        if (record != nullptr && record->Id == 3 && !record->Done()) {
            CreateCareerMenuPage(parent, frontEnd_);
        } else {
            CreateCareerHubPage(parent, frontEnd_);
        }
    } else if (frontEnd_.FrontEndMode == 5 && frontEnd_.Options != nullptr) {
        // The race for several players: its options again.
        CreateClassCarOptionsList(parent, *frontEnd_.Options, MakeTrackOptionsReturn(frontEnd_));
    } else {
        // Also reached in mode 4 without career data and in mode 5 without options.
        CreateCareerMenuPage(parent, frontEnd_);
    }
    if (frontEnd_.Options != nullptr)
        SoundLevels.WorldSoundLevel.store(
            static_cast<float>(frontEnd_.Options->GameValues[kGameOptEngineVolume]) * 0.01f);
    Widget::Destroy(this);
}

// Answer 1 quits; any other answer only plays a sound and leaves the pause menu open. The page is
// held by a plain pointer and must still exist when the answer arrives.
void QuitRaceAction::Run(int32_t answer, Widget* owner) {
    if (answer == 1) {
        // The sound comes first because LeaveRace() destroys the page on which the box was
        // created.
        if (owner != nullptr) owner->PlaySound(0);
        page_->LeaveRace();
        return;
    }
    if (owner != nullptr) owner->PlaySound(2);
}

void RestartRaceAction::Run(int32_t answer, Widget* owner) {
    if (answer == 1) {
        if (owner != nullptr) owner->PlaySound(0);
        // Set through the action's own front end pointer before the page goes; the saved letterbox
        // and HUD state is not applied on a restart.
        frontEnd_->ResumeAction = 2;
        Widget::Destroy(page_);
        return;
    }
    if (owner != nullptr) owner->PlaySound(2);
}

EngineMenuPage* CreateEngineMenuPage(Widget* parent, FrontEnd& frontEnd, bool saveState) {
    if (parent == nullptr) return nullptr;
    return new EngineMenuPage(parent, frontEnd, saveState);
}

}  // namespace bm
