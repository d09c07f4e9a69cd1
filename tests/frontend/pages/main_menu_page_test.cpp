// The main menu: its column with and without savegames, continuing the one
// savegame (a damaged one named in a message), a new career under a typed
// name with the overwrite question, the quit question and the default
// player name.

#include "frontend/pages/main_menu_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/savegame_page.h"
#include "frontend/savegame.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "platform/window/window_state.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("FrontEnd2/FrontEnd.ds", test::CareerTables().Build());
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", test::HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", test::HalfEmFont());
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Saves = SaveFolder{dir_.path()};
        QuitRequested = false;
    }
    void TearDown() override {
        frontEnd_.reset();
        cwd_.reset();
        QuitRequested = false;
    }
    MainMenuPage* Open() { return CreateMainMenuPage(frontEnd_->Root, *frontEnd_); }
    // A new career of the name saved with a number of laps.
    void Save(const char* name, int32_t laps = 5) {
        ResetGameState(*frontEnd_, name);
        frontEnd_->Options->RaceOptions[kRaceOptLaps] = laps;
        ASSERT_TRUE(SaveSavegame(frontEnd_->Saves, frontEnd_->SaveGame, *frontEnd_));
    }
    // The message box over a widget, or null.
    static MessageBox* BoxOver(Widget* w) {
        for (Widget* c = w->firstChild; c != nullptr; c = c->nextSibling)
            if (auto* box = dynamic_cast<MessageBox*>(c)) return box;
        return nullptr;
    }
    void Confirm(MainMenuPage* page) { page->OnKey(ui_key::kConfirm, 0); }
    int MainMenus() const {
        int n = 0;
        for (Widget* c = frontEnd_->Root->firstChild; c != nullptr; c = c->nextSibling)
            n += dynamic_cast<MainMenuPage*>(c) != nullptr ? 1 : 0;
        return n;
    }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

TEST_F(MainMenuTest, WithoutASavegameContinueIsDimmedAndTheColumnStartsAtNewCareer) {
    MainMenuPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->savegames, 0);
    ASSERT_EQ(page->items.size(), 7u);
    EXPECT_FALSE(page->items[0]->Has(widget_flag::kSelectable));
    ASSERT_NE(page->currentItem, nullptr);
    EXPECT_EQ(page->currentItem->id, main_menu::kNewCareer);
    float at[2];
    page->bar->GetPartPosition(at, 1);
    EXPECT_FLOAT_EQ(at[1], 217.0f) << "the title bar stands at the new career entry";
    EXPECT_EQ(frontEnd_->FrontEndMode, 2);
    // Down moves the current entry and sends the bar after it.
    page->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(page->currentItem->id, main_menu::kCredits);
    frontEnd_->StepWidgets(0.5f);
    page->bar->GetPartPosition(at, 1);
    EXPECT_GT(at[1], 217.0f);
    Confirm(page);  // credits: without their file nothing rolls, the page stays
    EXPECT_EQ(frontEnd_->Root->lastChild, page);
}

TEST_F(MainMenuTest, ContinueLoadsTheOneSavegameAndNamesADamagedOne) {
    Save("Zone", 17);
    frontEnd_->Options->RaceOptions[kRaceOptLaps] = 3;
    MainMenuPage* page = Open();
    EXPECT_EQ(page->savegames, 1);
    ASSERT_EQ(page->currentItem->id, main_menu::kContinue);
    Confirm(page);
    EXPECT_EQ(frontEnd_->Options->RaceOptions[kRaceOptLaps], 17);
    EXPECT_EQ(frontEnd_->SaveGame.Name, "Zone");
    // The career menu replaces the main menu.
    ASSERT_NE(dynamic_cast<CareerMenuPage*>(frontEnd_->Root->lastChild), nullptr);
    EXPECT_EQ(MainMenus(), 0) << "the main menu is gone";
    Widget::Destroy(frontEnd_->Root->lastChild);

    // The file cut short: a message names it and the menu stays.
    const std::string path = BuildSavePath(frontEnd_->Saves, "Zone");
    const std::string bytes = test::ReadFileText(path);
    dir_.Write(path.substr(dir_.path().size() + 1), bytes.substr(0, bytes.size() / 2));
    page = Open();
    Confirm(page);
    MessageBox* box = BoxOver(page);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->message->text.find(path), std::string::npos) << box->message->text;
    EXPECT_EQ(frontEnd_->Root->lastChild, page);
}

TEST_F(MainMenuTest, WithTwoSavegamesContinueLeavesTheChoiceToTheSavegamePage) {
    Save("One");
    Save("Two");
    frontEnd_->Options->RaceOptions[kRaceOptLaps] = 9;
    MainMenuPage* page = Open();
    EXPECT_EQ(page->savegames, 2);
    Confirm(page);
    EXPECT_EQ(frontEnd_->Options->RaceOptions[kRaceOptLaps], 9) << "nothing loaded";
    // The savegame page in load mode replaces the main menu.
    auto* savegames = dynamic_cast<SavegamePage*>(frontEnd_->Root->lastChild);
    ASSERT_NE(savegames, nullptr);
    EXPECT_FALSE(savegames->manage);
    EXPECT_EQ(savegames->names.size(), 2u);
    EXPECT_EQ(MainMenus(), 0);
}

TEST_F(MainMenuTest, ANewCareerUnderAUsedNameAsksBeforeTheSavingBoxOverwritesIt) {
    Save("Zone");
    MainMenuPage* page = Open();
    page->OnKey(ui_key::kDown, 0);
    ASSERT_EQ(page->currentItem->id, main_menu::kNewCareer);
    // Confirm on the entry, then the name typed over the default one.
    auto typeName = [&](const std::string& name) {
        page->OnKey(ui_key::kConfirm, 0);
        TextEntryDialog* dialog = nullptr;
        for (Widget* c = page->firstChild; c != nullptr; c = c->nextSibling)
            if (auto* d = dynamic_cast<TextEntryDialog*>(c)) dialog = d;
        if (dialog == nullptr) return;
        EXPECT_TRUE(dialog->field->fresh);
        EXPECT_LE(dialog->field->text.size(), 12u);
        for (int frame = 0; frame < 3; ++frame)
            frontEnd_->StepWidgets(0.016f);
        for (const char c : name)
            dialog->field->OnChar(static_cast<uint8_t>(c));
        dialog->field->OnChar(13);
    };
    typeName("Zone");
    MessageBox* question = BoxOver(page);
    ASSERT_NE(question, nullptr) << "the name's savegame exists";
    ASSERT_EQ(question->answers.size(), 2u);
    question->OnKey(ui_key::kConfirm, 0);  // the second answer is lit: no
    EXPECT_EQ(frontEnd_->Root->FindById(SavingBox::kId), nullptr);
    typeName("Zone");
    question = BoxOver(page);
    ASSERT_NE(question, nullptr);
    frontEnd_->Input->SetFocus(0, question->answers[0]);
    question->OnKey(ui_key::kConfirm, 0);
    // Yes: the career menu replaces the main menu, with the saving box over
    // it that writes the savegame.
    auto* careerMenu = dynamic_cast<CareerMenuPage*>(frontEnd_->Root->lastChild);
    ASSERT_NE(careerMenu, nullptr);
    EXPECT_EQ(MainMenus(), 0) << "the main menu is gone";
    EXPECT_NE(careerMenu->FindById(SavingBox::kId, careerMenu->firstChild), nullptr);
    EXPECT_EQ(frontEnd_->SaveGame.Name, "Zone");
}

TEST_F(MainMenuTest, TheQuitQuestionEndsTheProgramOnlyOnItsFirstAnswer) {
    MainMenuPage* page = Open();
    for (int i = 0; i < 6; ++i)
        page->OnKey(ui_key::kDown, 0);
    ASSERT_EQ(page->currentItem->id, main_menu::kQuit);
    Confirm(page);
    MessageBox* box = BoxOver(page);
    ASSERT_NE(box, nullptr);
    box->OnKey(ui_key::kConfirm, 0);  // "no" is lit first
    EXPECT_FALSE(QuitRequested);
    Confirm(page);
    box = BoxOver(page);
    ASSERT_NE(box, nullptr);
    frontEnd_->Input->SetFocus(0, box->answers[0]);
    box->OnKey(ui_key::kConfirm, 0);
    EXPECT_TRUE(QuitRequested);
}

TEST(DefaultPlayerName, TheUserElseTheHostElseTheTextCutToTwelve) {
    TextDatabase texts;
    EXPECT_EQ(DefaultPlayerNameOf("maximilianofthemarch", "host", texts), "maximilianof");
    EXPECT_EQ(DefaultPlayerNameOf("", "workshop-pc-number-7", texts), "workshop-pc-");
    EXPECT_EQ(DefaultPlayerNameOf(nullptr, nullptr, texts), texts.GetUiText(25));
    EXPECT_LE(GetDefaultPlayerName(texts).size(), 12u);
}

}  // namespace
}  // namespace bm
