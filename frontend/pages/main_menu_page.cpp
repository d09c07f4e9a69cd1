/*
 * Builds the main menu and turns the confirmed entry into another page, a box over the menu or a
 * direct call. A new career runs from the name entry through ResetGameState, and through the
 * overwrite question if its file exists, to StartCareer. Continuing lists the savegames and either
 * loads the single one through LoadCareerOrTell or leaves the choice to the savegame page. The
 * actions and requests behind the boxes are filled in as locals and can copy themselves through
 * Clone. A page that gives way to another creates its successor first and then destroys itself.
 */
#include "frontend/pages/main_menu_page.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/apply_options.h"
#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/page_operations.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/credits_roll.h"
#include "frontend/pages/music_manager_page.h"
#include "frontend/pages/options_page.h"
#include "frontend/pages/savegame_page.h"
#include "frontend/save_files.h"
#include "frontend/savegame.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/message_box.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/log.h"
#include "platform/text/text_database.h"
#include "platform/window/window_state.h"

namespace bm {

namespace {

// Counted in bytes, as size() and resize() do.
constexpr size_t kNameLimit = 12;

// The quit question: the first answer ends the program after this frame.
class QuitAction final : public MenuAction {
public:
    void Run(int32_t answer, Widget*) override {
        // Another answer leaves the flag alone and the menu goes on.
        if (answer == 1) QuitRequested = true;
    }
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<QuitAction>(*this); }
};

// Starts the career of the name the game state was reset for: the career
// menu opens with the saving box over it, which writes the savegame, and
// the main menu goes.
void StartCareer(FrontEnd& frontEnd, Widget* page) {
    if (page == nullptr) return;
    // The career menu hangs under the page's parent and not under the page, which is destroyed
    // below. The saving box is laid over the new menu for the same reason, so the menu has to
    // exist first.
    CareerMenuPage* menu = CreateCareerMenuPage(page->parent, frontEnd);
    CreateSavingBox(menu, MakeCareerSaver(frontEnd));
    Widget::Destroy(page);
}

// The overwrite question of a name whose savegame exists.
class OverwriteSaveAction final : public MenuAction {
public:
    explicit OverwriteSaveAction(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    // Accept has already reset the game state for the typed name when this runs. A refusal does
    // not put the old state back; Accept and LoadCareerOrTell both reset it again before they use
    // it.
    void Run(int32_t answer, Widget* owner) override {
        if (owner == nullptr) return;
        if (answer == 1) {
            owner->PlaySound(0);
            StartCareer(frontEnd_, owner);
        } else {
            owner->PlaySound(2);
        }
    }
    std::unique_ptr<MenuAction> Clone() const override {
        return std::make_unique<OverwriteSaveAction>(*this);
    }

private:
    FrontEnd& frontEnd_;
};

// The new career's name entry.
class NewCareerNameRequest final : public TextEntryRequest {
public:
    explicit NewCareerNameRequest(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    bool Accept(Widget* owner, const char* name) override {
        if (owner == nullptr) return true;
        owner->PlaySound(0);
        // The reset comes before the file check, so StartCareer finds the state ready whether it
        // is called at once or only after the question is answered.
        ResetGameState(frontEnd_, name);
        const std::string path = BuildSavePath(frontEnd_.Saves, name);
        // F_OK asks only whether the file exists, so a savegame that can no longer be loaded leads
        // to the question too.
        if (access(path.c_str(), F_OK) == 0) {
            OverwriteSaveAction question(frontEnd_);
            const std::string text = frontEnd_.Database.GetUiText(831);
            question.lines = {text, "[16]", "[17]"};
            // The index of the last entry in lines: 2 for a question with two answers, 1 for the
            // one-answer message in LoadCareerOrTell.
            question.lastLine = 2;
            question.variant = 2;
            CreateMessageBox(owner, &question);
            return true;
        }
        StartCareer(frontEnd_, owner);
        return true;
    }
    bool Cancel(Widget* owner) override {
        if (owner != nullptr) owner->PlaySound(2);
        return true;
    }
    std::unique_ptr<TextEntryRequest> Clone() const override {
        return std::make_unique<NewCareerNameRequest>(*this);
    }

private:
    FrontEnd& frontEnd_;
};

// A savegame that could not be loaded: the message names its file.
class DamagedSaveAction final : public MenuAction {
public:
    void Run(int32_t, Widget* owner) override {
        if (owner != nullptr) owner->PlaySound(2);
    }
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<DamagedSaveAction>(*this); }
};

// The ids decide what OnKey does and need not follow the order on screen: kOptions is 7 but stands
// fifth in the table.
struct MainMenuEntry {
    uint32_t id;
    const char* title;
    const char* description;  // null: a text button
    float y;
};

// Saves the career when the saving box asks.
class CareerSaver final : public GameSaver {
public:
    explicit CareerSaver(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    // Read each time it is asked, so a change of AutosaveAllowed after the saver was made still
    // counts. The saver holds a reference, and the front end must outlive it.
    bool SavingEnabled() const override { return frontEnd_.SaveGame.AutosaveAllowed; }
    bool Save() override { return SaveSavegame(frontEnd_.Saves, frontEnd_.SaveGame, frontEnd_); }

private:
    FrontEnd& frontEnd_;
};

}  // namespace

std::unique_ptr<GameSaver> MakeCareerSaver(FrontEnd& frontEnd) {
    return std::make_unique<CareerSaver>(frontEnd);
}

bool LoadCareerOrTell(FrontEnd& frontEnd, Widget* owner, const std::string& name) {
    // The reset is not undone when the load fails, so the career held in memory before the call is
    // gone in either case.
    ResetGameState(frontEnd, name.c_str());
    std::string damaged;
    if (LoadSavegame(frontEnd.Saves, frontEnd.SaveGame, frontEnd, &damaged)) return true;
    DamagedSaveAction message;
    // The loader may report which file was damaged; if it leaves the string empty, the path is
    // built from the career's name instead.
    message.lines = {std::string(frontEnd.Database.GetUiText(496)) + "\n" +
                         (damaged.empty() ? BuildSavePath(frontEnd.Saves, name.c_str()) : damaged),
                     "[28]"};
    message.lastLine = 1;
    message.variant = 1;
    CreateMessageBox(owner, &message);
    return false;
}

std::string DefaultPlayerNameOf(const char* user, const char* host, const TextDatabase& texts) {
    std::string name;
    // Null and empty both count as not available and pass on to the next choice.
    if (user != nullptr && user[0] != '\0') {
        name = user;
    } else if (host != nullptr && host[0] != '\0') {
        name = host;
    } else {
        name = texts.GetUiText(25);
    }
    // The cut applies to all three sources, the UI text included: "workstation-07" becomes
    // "workstation-".
    if (name.size() > kNameLimit) name.resize(kNameLimit);
    return name;
}

std::string GetDefaultPlayerName(const TextDatabase& texts) {
    const char* user = std::getenv("USER");
    // Declared outside the test because user may point into it until DefaultPlayerNameOf has
    // copied the text.
    char login[64] = {};
    if ((user == nullptr || user[0] == '\0') && getlogin_r(login, sizeof login) == 0) user = login;
    char host[256] = {};
    // A host name that was cut short need not be terminated. The call is told of one byte less
    // than the zeroed array holds, so the last byte stays zero.
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return DefaultPlayerNameOf(user, host, texts);
}

MainMenuPage::MainMenuPage(Widget* parentIn, FrontEnd& frontEnd) : MenuPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    FormatFrontEndStat(frontEnd_, 2);
    FormatFrontEndStat(frontEnd_, 1);
    BackgroundWidget* background = CreateBackground(this, {}, true);
    if (frontEnd_.Language == 2) {
        CreateImageWidget(background, 132.0f, 339.0f, 957.0f, 326.0f, "Logos\\Logo.tga");
    } else {
        CreateImageWidget(background, -95.0f, 156.0f, 957.0f, 326.0f, "Logos\\Logo_Brakka3.tga");
    }
    savegames = CountSavegames(frontEnd_.Saves);
    // The bar starts on the first usable entry: Continue at 180, or New career at 216 when there
    // is no savegame and Continue is disabled below.
    bar = CreateTitleBar(this, 1110.0f, savegames > 0 ? 180.0f : 216.0f);
    auto* scroll = new TitleScrollAnimator;
    scroll->rate = 0.15f;
    // A null result means the bar did not take the animator, so it still has to be freed here.
    if (bar->AddPartAnimator(scroll, 0) == nullptr) delete scroll;
    titleBar = bar;
    // Held in a local because the New career row only points at its characters; it must live until
    // the loop below is done.
    const std::string player = GetDefaultPlayerName(frontEnd_.Database);
    const MainMenuEntry entries[] = {
        {main_menu::kContinue, "[94]", "[420]", 180.0f},
        {main_menu::kNewCareer, "[95]", player.c_str(), 216.0f},
        {main_menu::kCredits, "[494]", "[421]", 276.0f},
        {main_menu::kLanguage, "[847]", "[1048]", 312.0f},
        {main_menu::kOptions, "[390]", "[390]", 348.0f},
        {main_menu::kMusic, "[780]", "[422]", 384.0f},
        {main_menu::kQuit, "[845]", nullptr, 444.0f},
    };
    for (const MainMenuEntry& e : entries) {
        MenuButton* button = AddMenuEntry(*this, e.id, e.title, e.description, 1110.0f, e.y);
        if (e.id == main_menu::kContinue && savegames == 0 && button != nullptr) button->Disable();
    }
    // The page itself takes the focus, not one of its buttons; currentItem tells OnKey which entry
    // is meant.
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);
    TextLabel* version = CreateTextLabel(background, 248.0f, 654.0f, 160.0f, 30.0f, kMenuBoldFont,
                                         "v3.1.1.lmrk 27.Okt.2009", 0xFFF2DAA8u);
    (void)version;
    frontEnd_.FrontEndMode = 2;
}

void MainMenuPage::OnKey(int32_t key, int32_t slot) {
    // The step comes before the confirm test, so the switch works on currentItem as the step
    // leaves it.
    StepMenuWithTitleBar(*this, bar, key, slot);
    if (key != ui_key::kConfirm || currentItem == nullptr) return;
    switch (currentItem->id) {
        case main_menu::kContinue:
            PlaySound(0);
            Continue();
            break;
        case main_menu::kNewCareer: {
            PlaySound(0);
            // The typed name does not come back to this function: the request's Accept carries the
            // new career on, or its Cancel ends it.
            NewCareerNameRequest request(frontEnd_);
            request.prompt = "[483]";
            request.initialText = GetDefaultPlayerName(frontEnd_.Database);
            request.fresh = true;
            CreateTextEntryDialog(this, request);
            break;
        }
        case main_menu::kQuit: {
            PlaySound(2);
            QuitAction quit;
            quit.lines = {"[15]", "[16]", "[17]"};
            quit.lastLine = 2;
            quit.variant = 2;
            CreateMessageBox(this, &quit);
            break;
        }
        case main_menu::kCredits:
            // The roll runs in a loop of its own; the menu goes on after it.
            PlaySound(0);
            if (!RunCreditsRoll(frontEnd_)) LogLine("Credits: skipped or not shown\n");
            break;
        case main_menu::kMusic:
            PlaySound(0);
            CreateMusicManagerPage(parent, frontEnd_);
            Widget::Destroy(this);
            break;
        case main_menu::kOptions:
            PlaySound(0);
            CreateOptionsPage(parent, frontEnd_);
            Widget::Destroy(this);
            break;
        case main_menu::kLanguage: {
            PlaySound(0);
            FrontEnd& frontEnd = frontEnd_;
            CreateLanguagePage(frontEnd.Root, frontEnd);
            Widget::Destroy(this);
            break;
        }
        default:
            PlaySound(0);
            break;
    }
}

void MainMenuPage::Continue() {
    std::vector<std::string> names;
    // Lists the files anew and does not trust the count taken when the page was built. If none is
    // left by now, nothing happens.
    ListSavegames(frontEnd_.Saves, names);
    if (names.empty()) return;
    if (names.size() > 1) {
        // Several: the savegame page chooses.
        CreateSavegamePage(parent, frontEnd_, false, true);
        Widget::Destroy(this);
        return;
    }
    // On failure LoadCareerOrTell has opened its message over this page, so the page must not be
    // destroyed.
    if (!LoadCareerOrTell(frontEnd_, this, names[0])) return;  // the menu stays
    // Runs after the load, so the volumes follow the options as they stand then.
    ApplyVolumeOptions(*frontEnd_.Options, -1.0f);
    CreateCareerMenuPage(parent, frontEnd_);
    Widget::Destroy(this);
}

MainMenuPage* CreateMainMenuPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    // The callers in this code ignore the result: the page hangs under its parent and ends itself
    // through Widget::Destroy.
    return new MainMenuPage(parent, frontEnd);
}

}  // namespace bm
