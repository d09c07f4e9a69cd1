// The savegame page: the tick of the current savegame only in manage mode,
// the completion under the focus, loading (a damaged savegame named in a
// message), save-as beside the chosen savegame, and where a deletion leads.

#include "frontend/pages/savegame_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/page_operations.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/savegame.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Each test builds real savegame files in a temporary folder, opens the page on them and drives it
// as a player would: focus an item, send a key to the page, answer the boxes that appear over it.
// Outcomes are read from three places: the newest widget under the root, the loaded options and
// the files on disk. The lap count marks each savegame, so a test can tell which one was loaded.
class SavegamePageTest : public ::testing::Test {
protected:
    // The tables and fonts are written and the current directory is switched before the front end
    // is created, because their paths are relative to that directory.
    void SetUp() override {
        dir_.Write("FrontEnd2/FrontEnd.ds", test::CareerTables().Build());
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", test::HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", test::HalfEmFont());
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Saves = SaveFolder{dir_.path()};
    }
    // The front end goes first, while the temporary folder is still the current directory; only
    // then is the previous directory restored.
    void TearDown() override {
        frontEnd_.reset();
        cwd_.reset();
    }
    // Starts a fresh career under the name, so the name saved last is also the current savegame. A
    // failed assertion here leaves only this helper, not the calling test.
    void Save(const char* name, int32_t laps) {
        ResetGameState(*frontEnd_, name);
        frontEnd_->Options->RaceOptions[kRaceOptLaps] = laps;
        ASSERT_TRUE(SaveSavegame(frontEnd_->Saves, frontEnd_->SaveGame, *frontEnd_));
    }
    bool Exists(const char* name) const {
        return access(BuildSavePath(frontEnd_->Saves, name).c_str(), F_OK) == 0;
    }
    // Looks at direct children only and returns the first box, or null when none is open.
    static MessageBox* BoxOver(Widget* w) {
        for (Widget* c = w->firstChild; c != nullptr; c = c->nextSibling)
            if (auto* box = dynamic_cast<MessageBox*>(c)) return box;
        return nullptr;
    }
    static TextEntryDialog* DialogOver(Widget* w) {
        for (Widget* c = w->firstChild; c != nullptr; c = c->nextSibling)
            if (auto* d = dynamic_cast<TextEntryDialog*>(c)) return d;
        return nullptr;
    }
    // The item of a name in the page's list.
    static TextLabel* ItemOf(SavegamePage* page, const std::string& name) {
        // The page's names and list items run in parallel. The search uses names because an item's
        // text can carry the tick glyph after the name.
        for (size_t i = 0; i < page->names.size(); ++i)
            if (page->names[i] == name) return dynamic_cast<TextLabel*>(page->list->items[i]);
        return nullptr;
    }
    // Focuses a name's item and confirms it.
    void ConfirmName(SavegamePage* page, const std::string& name) {
        TextLabel* item = ItemOf(page, name);
        ASSERT_NE(item, nullptr);
        frontEnd_->Input->SetFocus(0, item);
        page->OnKey(ui_key::kConfirm, 0);
    }
    // Answers count from 1, as the index below shows; 0 would wrap round and read outside the
    // list.
    void Answer(MessageBox* box, size_t answer) {
        frontEnd_->Input->SetFocus(0, box->answers[answer - 1]);
        box->OnKey(ui_key::kConfirm, 0);
    }

    // Members are destroyed in reverse order, so the folder outlives both the directory switch and
    // the front end, and the window system outlives the front end that was built on it.
    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

TEST_F(SavegamePageTest, TheTickOnlyInManageModeAndTheCompletionUnderTheFocus) {
    Save("One", 3);
    Save("Two", 4);
    ASSERT_EQ(frontEnd_->SaveGame.Name, "Two");
    // "One" is no chunked file any more: its completion cannot be read.
    const std::string path = BuildSavePath(frontEnd_->Saves, "One");
    // Write takes a path relative to the folder, so the folder's path and the separator after it
    // are cut off.
    dir_.Write(path.substr(dir_.path().size() + 1), "no savegame");
    for (const bool manage : {false, true}) {
        SavegamePage* page = CreateSavegamePage(frontEnd_->Root, *frontEnd_, manage, true);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->names.size(), 2u);
        EXPECT_EQ(ItemOf(page, "One")->text, "One");
        EXPECT_EQ(ItemOf(page, "Two")->text, manage ? "Two ${FChen}" : "Two");
        frontEnd_->Input->SetFocus(0, ItemOf(page, "One"));
        EXPECT_EQ(page->percentLabel->text, "NA");
        frontEnd_->Input->SetFocus(0, ItemOf(page, "Two"));
        EXPECT_EQ(page->percentLabel->text, "0%") << "a fresh career";
        Widget::Destroy(page);
    }
    // The second argument decides the spacing: 4 puts a space before the percent sign, 2 does not.
    EXPECT_EQ(SavegamePage::PercentText(33, 4), "33 %");
    EXPECT_EQ(SavegamePage::PercentText(33, 2), "33%");
}

TEST_F(SavegamePageTest, LoadModeLoadsIntoTheCareerMenuAndNamesADamagedFile) {
    Save("One", 3);
    Save("Two", 4);
    // Neither savegame holds 9 laps, so the 3 expected below can only come from loading "One".
    frontEnd_->Options->RaceOptions[kRaceOptLaps] = 9;
    SavegamePage* page = CreateSavegamePage(frontEnd_->Root, *frontEnd_, false, true);
    ConfirmName(page, "One");
    EXPECT_EQ(frontEnd_->Options->RaceOptions[kRaceOptLaps], 3);
    EXPECT_EQ(frontEnd_->SaveGame.Name, "One");
    ASSERT_NE(dynamic_cast<CareerMenuPage*>(frontEnd_->Root->lastChild), nullptr);
    // Removes the career menu so that the later checks of the root's last child see the page
    // opened next.
    Widget::Destroy(frontEnd_->Root->lastChild);

    // "Two" cut short: the message names its file and the page stays.
    const std::string path = BuildSavePath(frontEnd_->Saves, "Two");
    const std::string bytes = test::ReadFileText(path);
    // Keeps the first half of the real bytes, so the file starts like a valid savegame and breaks
    // off midway.
    dir_.Write(path.substr(dir_.path().size() + 1), bytes.substr(0, bytes.size() / 2));
    page = CreateSavegamePage(frontEnd_->Root, *frontEnd_, false, true);
    ConfirmName(page, "Two");
    MessageBox* box = BoxOver(page);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->message->text.find(path), std::string::npos) << box->message->text;
    EXPECT_EQ(frontEnd_->Root->lastChild, page);
    // Back: the main menu.
    Answer(box, 1);
    page->OnKey(ui_key::kCancel, 0);
    EXPECT_NE(dynamic_cast<MainMenuPage*>(frontEnd_->Root->lastChild), nullptr);
}

TEST_F(SavegamePageTest, SaveAsLeavesTheChosenSavegameAndWritesTheNewOne) {
    Save("One", 3);
    Save("Two", 4);
    SavegamePage* page = CreateSavegamePage(frontEnd_->Root, *frontEnd_, true, true);
    ConfirmName(page, "One");
    MessageBox* choice = BoxOver(page);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->answers.size(), 4u);
    // Answer 2 of the four is save-as; it opens the name dialog, already filled with the chosen
    // name.
    Answer(choice, 2);
    TextEntryDialog* dialog = DialogOver(page);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field->text, "One");
    for (int frame = 0; frame < 3; ++frame)
        frontEnd_->StepWidgets(0.016f);
    // Three backspaces remove the three letters of "One" before "New" is typed; character 13, the
    // carriage return, then accepts the name.
    for (const char c : std::string("\b\b\bNew"))
        dialog->field->OnChar(static_cast<uint8_t>(c));
    dialog->field->OnChar(13);
    EXPECT_EQ(frontEnd_->SaveGame.Name, "New");
    EXPECT_EQ(frontEnd_->Options->RaceOptions[kRaceOptLaps], 3) << "the chosen career was loaded";
    auto* menu = dynamic_cast<CareerMenuPage*>(frontEnd_->Root->lastChild);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->FindById(SavingBox::kId, menu->firstChild), nullptr);
    // The file is written while frames run, not at the moment the name is accepted. The loop stops
    // once it exists and gives up after 200 steps of 0.05 s, 10 s of widget time.
    for (int frame = 0; frame < 200 && !Exists("New"); ++frame)
        frontEnd_->StepWidgets(0.05f);
    EXPECT_TRUE(Exists("New"));
    EXPECT_TRUE(Exists("One")) << "the chosen savegame stays";
}

TEST_F(SavegamePageTest, DeletingAnotherSavegameReopensThePageDeletingTheCurrentOneLeaves) {
    Save("One", 3);
    Save("Two", 4);
    ASSERT_EQ(frontEnd_->SaveGame.Name, "Two");
    SavegamePage* page = CreateSavegamePage(frontEnd_->Root, *frontEnd_, true, true);
    ConfirmName(page, "One");
    // Answer 3 is delete. It does not delete at once but asks first: there 1 means yes and 2 means
    // no.
    Answer(BoxOver(page), 3);
    MessageBox* question = BoxOver(page);
    ASSERT_NE(question, nullptr);
    Answer(question, 2);  // no: nothing goes
    EXPECT_TRUE(Exists("One"));
    ConfirmName(page, "One");
    Answer(BoxOver(page), 3);
    Answer(BoxOver(page), 1);
    EXPECT_FALSE(Exists("One"));
    // Deleting leads to a newly created page, so the pointer is fetched again instead of using the
    // old one.
    page = dynamic_cast<SavegamePage*>(frontEnd_->Root->lastChild);
    ASSERT_NE(page, nullptr) << "a fresh savegame page";
    EXPECT_TRUE(page->manage);
    EXPECT_EQ(page->FindById(SavingBox::kId, page->firstChild), nullptr) << "the career is not written again";
    ASSERT_EQ(page->names.size(), 1u);

    // "Two" is the current savegame, so the same answers now end in the main menu.
    ConfirmName(page, "Two");
    Answer(BoxOver(page), 3);
    Answer(BoxOver(page), 1);
    EXPECT_FALSE(Exists("Two"));
    EXPECT_NE(dynamic_cast<MainMenuPage*>(frontEnd_->Root->lastChild), nullptr);
}

TEST(InsertTextValue, TheFirstConversionTakesTheValueAndNoOtherIsFormatted) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // "%5.2u!" gives "12!": width and precision are dropped. In "%n%s%x" the %n is passed over and
    // stays as text, %s takes the 12 and %x is left alone. "%%" shrinks to one sign, and a lone
    // "%" at the end stays.
    const Case cases[] = {
        {"%d Tracks", "12 Tracks"}, {"Titel: %s", "Titel: 12"}, {"%i%% von %d", "12% von %d"},
        {"%n%s%x", "%n12%x"},       {"kein Wert", "kein Wert"}, {"%5.2u!", "12!"},
        {"100%", "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsertTextValue(c.text, 12), c.shown) << c.text;
    // The inserted string is not scanned again, so conversions inside a savegame's name appear as
    // plain text.
    EXPECT_EQ(InsertTextValue("\"%s\" laden?", std::string("%s%n")), "\"%s%n\" laden?");
}

}  // namespace
}  // namespace bm
