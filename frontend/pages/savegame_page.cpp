/*
 * Lists the savegames, shows the completion of the focused one and carries out loading, copying
 * and deleting through a chain of questions. OnKey either loads at once or opens
 * SavegameChoiceAction, which can lead on to SaveAsRequest, OverwriteCopyAction or
 * DeleteSavegameAction. Loading goes through LoadFromPage, which works on the front end's one
 * current career. A copy is made by loading the old savegame, renaming the current career and
 * letting the saving box write it. Paths that leave the page create the next page under the root
 * first and destroy this one last.
 */
#include "frontend/pages/savegame_page.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/apply_options.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/page_operations.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/save_files.h"
#include "frontend/savegame.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

constexpr uint32_t kItemColour = 0xFFC7A76Cu;

// Supplies the rows of the name list. Row index i becomes a widget for names[i]; the ids start at
// 1, so the page reads a focused id n as names[n - 1].
class SavegameItemSource final : public FrameBoxItemSource {
public:
    // The names are held by reference and must outlive this source; the current name is copied.
    SavegameItemSource(const std::vector<std::string>& names, bool manage, const std::string& current)
        : names_(names), manage_(manage), current_(current) {
        itemCount = static_cast<int32_t>(names.size());
        visibleRows = 10;
        // OnFocusGained and OnKey both rely on this: an id below 1 is not a row of the list.
        firstId = 1;
        initialSelection = 0;
        itemWidth = 500.0f;
        rowHeight = 36.0f;
        intro = true;
        corners = false;
    }
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override {
        const std::string& name = names_[static_cast<size_t>(index)];
        std::string text = name;
        // The tick goes into the shown text alone. The page takes the savegame's name from its
        // names vector, so the mark never becomes part of a file name.
        if (manage_ && name == current_) text += " ${FChen}";
        TextLabel* item =
            CreateTextLabel(box, x, y, width, height, "Fonts\\VecFontNu_B.vtf", "", kItemColour);
        if (item == nullptr) return nullptr;
        // The name is the player's own text, never a "[n]" reference.
        item->text = text;
        item->highlightColour = 0xFFFFFFFFu;
        // The size is a scale relative to the font's nominal size: 42 units high with a nominal
        // size of 21 gives 2.0. Without a font, 10 stands in, so there is no division by a missing
        // value.
        item->textSize = 42.0f / (item->font != nullptr ? item->font->NominalSize() : 10.0f);
        item->textFlags = 0x22;
        // Without these flags the row could not take part in selection and navigation, on which
        // the page's focus handling depends.
        item->flags |= widget_flag::kSelectable | widget_flag::kNavigable | widget_flag::kHighlightOnFocus;
        return item;
    }

private:
    const std::vector<std::string>& names_;
    bool manage_;
    std::string current_;
};

// Loads a savegame from this page; in manage mode a savegame that cannot be
// read gives the current career back (the saving box wrote it when the page
// opened), so that no later save overwrites it with an empty career.
bool LoadFromPage(FrontEnd& frontEnd, Widget* page, const std::string& name, bool manage) {
    // A copy taken before the attempt, because the recovery below needs the name that was current
    // until now, whatever the load does to SaveGame.
    const std::string previous = frontEnd.SaveGame.Name;
    if (LoadCareerOrTell(frontEnd, page, name)) return true;
    if (manage) {
        // The state is reset under the previous name first, so that the load that follows fills a
        // clean career and finds that savegame by its name.
        ResetGameState(frontEnd, previous.c_str());
        if (!LoadSavegame(frontEnd.Saves, frontEnd.SaveGame, frontEnd)) {
            // Nothing to give back: the career stays reset, and it is not
            // saved until the player saves it again.
            frontEnd.SaveGame.AutosaveAllowed = false;
        }
    }
    return false;
}

// The career menu under the root page with the saving box over it.
void OpenCareerMenuSaving(FrontEnd& frontEnd, Widget* page) {
    // The saving box is a child of the new menu, not of the page destroyed below. Callers must
    // have put the wanted name into SaveGame before this call.
    CareerMenuPage* menu = CreateCareerMenuPage(frontEnd.Root, frontEnd);
    if (menu != nullptr) CreateSavingBox(menu, MakeCareerSaver(frontEnd));
    Widget::Destroy(page);
}

class DeleteSavegameAction final : public MenuAction {
public:
    DeleteSavegameAction(FrontEnd& frontEnd, std::string name) : frontEnd_(frontEnd), name_(std::move(name)) {
        lines = {InsertTextValue(frontEnd.Database.GetUiText(490), name_), "[16]", "[17]"};
        lastLine = 2;
        variant = 2;
    }
    void Run(int32_t answer, Widget* page) override {
        // A null page leaves the savegame untouched, even if the answer was yes.
        if (page == nullptr) return;
        if (answer != 1) {
            page->PlaySound(2);
            return;
        }
        page->PlaySound(0);
        DeleteSavegame(frontEnd_.Saves, name_.c_str());
        // Deleting the current savegame leaves the career in memory without its file, so the way
        // leads to the main menu and not back to managing it.
        if (name_ == frontEnd_.SaveGame.Name) {
            CreateMainMenuPage(frontEnd_.Root, frontEnd_);
        } else {
            // The list is rebuilt by a fresh page, which reads the savegames again. The saving box
            // is skipped: the current career was not touched by deleting another one.
            CreateSavegamePage(frontEnd_.Root, frontEnd_, true, true);
        }
        Widget::Destroy(page);
    }
    std::unique_ptr<MenuAction> Clone() const override {
        return std::make_unique<DeleteSavegameAction>(*this);
    }

private:
    FrontEnd& frontEnd_;
    std::string name_;
};

// Asks before a copy replaces an existing savegame. It carries both names, since the old one is
// loaded after the answer, not before.
class OverwriteCopyAction final : public MenuAction {
public:
    OverwriteCopyAction(FrontEnd& frontEnd, std::string oldName, std::string newName)
        : frontEnd_(frontEnd), oldName_(std::move(oldName)), newName_(std::move(newName)) {
        lines = {InsertTextValue(frontEnd.Database.GetUiText(831), newName_), "[16]", "[17]"};
        lastLine = 2;
        variant = 2;
    }
    void Run(int32_t answer, Widget* page) override {
        if (page == nullptr) return;
        if (answer != 1) {
            page->PlaySound(2);
            return;
        }
        page->PlaySound(0);
        // On failure the page stays open and the file under the new name has not been written.
        if (!LoadFromPage(frontEnd_, page, oldName_, true)) return;
        // Renaming must come after the load, which works by the old name, and before the saver is
        // made, so that the career is written under the new one. The old savegame stays.
        frontEnd_.SaveGame.Name = newName_;
        OpenCareerMenuSaving(frontEnd_, page);
    }
    std::unique_ptr<MenuAction> Clone() const override {
        return std::make_unique<OverwriteCopyAction>(*this);
    }

private:
    FrontEnd& frontEnd_;
    std::string oldName_;
    std::string newName_;
};

// Takes the new name for a copy. It keeps a plain pointer to the page, so it must not be used once
// the page is gone.
class SaveAsRequest final : public TextEntryRequest {
public:
    SaveAsRequest(FrontEnd& frontEnd, SavegamePage* page, std::string name)
        : frontEnd_(frontEnd), page_(page), name_(std::move(name)) {
        prompt = "[484]";
        initialText = name_;
        fresh = false;
    }
    // The result is false on the one path that destroys the page and with it the dialog; on the
    // other paths the page still exists and the result is true.
    bool Accept(Widget* owner, const char* text) override {
        const std::string newName = text != nullptr ? text : "";
        const std::string path = BuildSavePath(frontEnd_.Saves, newName.c_str());
        page_->PlaySound(0);
        // An existing file leads to the overwrite question. The entry starts with the old name, so
        // confirming it unchanged ends up here too, as that savegame exists.
        if (access(path.c_str(), F_OK) == 0) {
            OverwriteCopyAction question(frontEnd_, name_, newName);
            CreateMessageBox(page_, &question);
            return true;
        }
        // A failed load ends the entry but keeps the page, with the earlier career given back
        // where possible.
        if (!LoadFromPage(frontEnd_, page_, name_, true)) return true;
        frontEnd_.SaveGame.Name = newName;
        CareerMenuPage* menu = CreateCareerMenuPage(frontEnd_.Root, frontEnd_);
        if (menu != nullptr) CreateSavingBox(menu, MakeCareerSaver(frontEnd_));
        // The dialog is the page's child: the page takes it along.
        (void)owner;
        Widget::Destroy(page_);
        return false;
    }
    bool Cancel(Widget*) override {
        page_->PlaySound(2);
        return true;
    }
    std::unique_ptr<TextEntryRequest> Clone() const override {
        return std::make_unique<SaveAsRequest>(*this);
    }

private:
    FrontEnd& frontEnd_;
    SavegamePage* page_;
    std::string name_;
};

class SavegameChoiceAction final : public MenuAction {
public:
    SavegameChoiceAction(FrontEnd& frontEnd, std::string name) : frontEnd_(frontEnd), name_(std::move(name)) {
        lines = {InsertTextValue(frontEnd.Database.GetUiText(493), name_), "[486]", "[830]", "[492]", "[3]"};
        lastLine = 4;
        variant = 1;
    }
    void Run(int32_t answer, Widget* widget) override {
        // The save-as request needs the page's own type; another widget, or null, ends the action
        // here.
        auto* page = dynamic_cast<SavegamePage*>(widget);
        if (page == nullptr) return;
        switch (answer) {
            case 1:
                page->PlaySound(0);
                // The volumes that were set stay.
                if (!LoadFromPage(frontEnd_, page, name_, true)) return;
                CreateCareerMenuPage(frontEnd_.Root, frontEnd_);
                Widget::Destroy(page);
                break;
            case 2: {
                page->PlaySound(0);
                // Nothing is loaded yet. The current career stays as it is until a name has been
                // accepted.
                SaveAsRequest request(frontEnd_, page, name_);
                CreateTextEntryDialog(page, request);
                break;
            }
            case 3: {
                page->PlaySound(0);
                DeleteSavegameAction question(frontEnd_, name_);
                CreateMessageBox(page, &question);
                break;
            }
            default:
                page->PlaySound(2);
                break;
        }
    }
    std::unique_ptr<MenuAction> Clone() const override {
        return std::make_unique<SavegameChoiceAction>(*this);
    }

private:
    FrontEnd& frontEnd_;
    std::string name_;
};

}  // namespace

// Builds the page from back to front. The names and the percent label must exist before BuildList,
// because giving the list the focus can call OnFocusGained, which reads both.
SavegamePage::SavegamePage(Widget* parentIn, FrontEnd& frontEnd, bool manageIn, bool skipSavingBox)
    : PlainPage(parentIn), manage(manageIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    ListSavegames(frontEnd_.Saves, names);
    BackgroundDesc desc;
    desc.title = manage ? "[460]" : "[94]";
    background = CreateBackground(this, desc, true);
    // If the background could not be created, the page itself carries the labels.
    Widget* under = background != nullptr ? static_cast<Widget*>(background) : this;
    TextLabel* caption =
        CreateTextLabel(under, 550.0f, 610.0f, 160.0f, 30.0f, "Fonts\\VecFontNu.vtf", "[739]", 0xFFFFFFFFu);
    if (caption != nullptr) {
        caption->textFlags = 0x12;
        FitLabelToText(caption);
    }
    // The text is a placeholder until a row gains the focus.
    percentLabel =
        CreateTextLabel(under, 715.0f, 610.0f, 160.0f, 30.0f, "Fonts\\VecFontNu.vtf", "xxx", 0xFFFFFFFFu);
    if (percentLabel != nullptr) {
        percentLabel->textFlags = 0x10;
        FitLabelToText(percentLabel);
    }
    BuildList();
    frontEnd_.FrontEndMode = 2;
    // Comes last, so that the box lies over the finished page. Load mode never writes the career
    // here, whatever skipSavingBox says.
    if (manage && !skipSavingBox) CreateSavingBox(this, MakeCareerSaver(frontEnd_));
}

// Without a list the page still works, but then no row has the focus and just Cancel has an
// effect.
void SavegamePage::BuildList() {
    Widget* under = background != nullptr ? static_cast<Widget*>(background) : this;
    SavegameItemSource source(names, manage, frontEnd_.SaveGame.Name);
    list = CreateFrameBox(under, source);
    if (list == nullptr) return;
    // The box has worked out its own size from the rows; only its position is set here.
    PlaceWidget(list, 609.0f, 200.0f, list->layout.width, list->layout.height);
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(list->focusSlot, list);
}

std::string SavegamePage::PercentText(uint64_t percent, int32_t language) {
    char text[40];
    // 57 gives "57 %" for language 4 and "57%" otherwise. The longest 64-bit number has 20 digits,
    // so the 40 bytes always suffice.
    std::snprintf(text, sizeof text, language == 4 ? "%" PRIu64 " %%" : "%" PRIu64 "%%", percent);
    return text;
}

// Reads the preview anew at each focus change. Widgets outside the list leave the percentage as it
// was, and the base class is told in every case.
void SavegamePage::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    if (now != nullptr && now->id >= 1 && now->id <= names.size() && percentLabel != nullptr) {
        std::vector<uint64_t> values;
        const bool read =
            ReadSavePreview(frontEnd_.Saves, names[now->id - 1].c_str(), values) && !values.empty();
        // The first preview value is the completion. An unreadable or empty preview shows "NA"
        // instead of the last savegame's number.
        percentLabel->text = read ? PercentText(values[0], frontEnd_.Language) : "NA";
        FitLabelToText(percentLabel);
    }
    PlainPage::OnFocusGained(old, now, slot);
}

void SavegamePage::OnKey(int32_t key, int32_t slot) {
    Widget* focused = nullptr;
    // The slot indexes the focus array, so it is checked against both ends first.
    if (root != nullptr && root->input != nullptr && slot >= 0 && slot < UiInput::kSources)
        focused = root->input->focus[slot];
    if (key == ui_key::kConfirm) {
        if (focused == nullptr || focused->id < 1 || focused->id > names.size()) return;
        // A copy, so that the name does not depend on the page, which may be destroyed before this
        // function ends.
        const std::string name = names[focused->id - 1];
        PlaySound(0);
        if (!manage) {
            if (!LoadFromPage(frontEnd_, this, name, false)) return;
            // After a load from the main menu the volumes follow the options now in force; this
            // must wait until the load has succeeded.
            if (frontEnd_.Options != nullptr) ApplyVolumeOptions(*frontEnd_.Options, -1.0f);
            CreateCareerMenuPage(frontEnd_.Root, frontEnd_);
            Widget::Destroy(this);
            return;
        }
        SavegameChoiceAction choice(frontEnd_, name);
        CreateMessageBox(this, &choice);
        return;
    }
    if (key == ui_key::kCancel) {
        PlaySound(2);
        if (manage) {
            CreateCareerMenuPage(frontEnd_.Root, frontEnd_);
        } else {
            CreateMainMenuPage(frontEnd_.Root, frontEnd_);
        }
        Widget::Destroy(this);
    }
}

SavegamePage* CreateSavegamePage(Widget* parent, FrontEnd& frontEnd, bool manage, bool skipSavingBox) {
    if (parent == nullptr) return nullptr;
    return new SavegamePage(parent, frontEnd, manage, skipSavingBox);
}

}  // namespace bm
