// The input device page and the controls page over the fake input devices:
// the slot a controller's key selects, the greyed rows of the keyboard and
// of a pad without force feedback, the dead zone's stops, a captured key
// that another action had (the notice names it), a capture the closing
// window ends, and the slot saved to "CtrlMappings.ini" and read back.

#include "frontend/pages/controls_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/input_device_page.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "platform/input/input_names.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/platform/input/input_fixture.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"

namespace bm {
namespace {

class ControlsPageTest : public test::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        dir_.Write("game/FrontEnd2/FrontEnd.ds", test::CareerTables().Build());
        dir_.Write("game/FrontEnd2/Fonts/VecFontNu.vtf", test::HalfEmFont());
        dir_.Write("game/FrontEnd2/Fonts/VecFontNu_B.vtf", test::HalfEmFont());
        fake_->AddKeyboard();
        pad_ = fake_->AddJoystick(ListedPad());  // no force feedback
        wheel_ = fake_->AddJoystick(Wheel(kDrivingSubtypeDualPedals, 0x07));
        Start();
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
    }
    void TearDown() override {
        frontEnd_.reset();
        InputTest::TearDown();
    }
    // Runs a script on the polls of a capture (step(n) before the n-th
    // poll's devices are read).
    void Script(std::function<void(int)> step) {
        const int base = fake_->UpdateCount();
        fake_->onUpdate = [base, step](int update) { step(update - base); };
    }
    void Focus(Widget* page, uint32_t id) {
        Widget* w = page->FindById(id, page->firstChild);
        ASSERT_NE(w, nullptr) << id;
        frontEnd_->Input->SetFocus(0, w);
    }
    template <typename T>
    T* Top() const {
        return dynamic_cast<T*>(frontEnd_->Root->lastChild);
    }
    static PressKeyPrompt* PromptOf(ControlsPage* page) {
        for (Widget* c = page->firstChild; c != nullptr; c = c->nextSibling)
            if (auto* p = dynamic_cast<PressKeyPrompt*>(c)) return p;
        return nullptr;
    }
    static std::string BindingShown(ControlsPage* page, int32_t row) {
        Widget* item = page->FindById(kFirstActionRowId + static_cast<uint32_t>(row), page->firstChild);
        if (item == nullptr || item->firstChild == nullptr) return "?";
        auto* label = dynamic_cast<TextLabel*>(item->firstChild->nextSibling);
        return label != nullptr ? label->text : "?";
    }

    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
    int pad_ = -1;
    int wheel_ = -1;
};

TEST_F(ControlsPageTest, AKeyOfTheThirdControllerSelectsSlotTwo) {
    frontEnd_->Options->RaceOptions[kRaceOptInputSlot] = 1;
    frontEnd_->Input->currentSource = 2;
    InputDevicePage* page = CreateInputDevicePage(frontEnd_->Root, *frontEnd_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(frontEnd_->Options->RaceOptions[kRaceOptInputSlot], 2);
    EXPECT_EQ(page->numberLabels[2]->text, "${Pin}3.");
    EXPECT_EQ(page->numberLabels[1]->text, "2.");
    EXPECT_EQ(frontEnd_->Input->focus[page->nameLabels[2]->focusSlot], page->nameLabels[2]);
    EXPECT_FALSE(page->slotPresent[3]);
    EXPECT_EQ(page->nameLabels[3]->text, "...");
    EXPECT_FALSE(page->nameLabels[3]->Has(widget_flag::kSelectable));
    Widget::Destroy(page);
    // The first controller keeps the selection.
    frontEnd_->Input->currentSource = 0;
    frontEnd_->Options->RaceOptions[kRaceOptInputSlot] = 1;
    page = CreateInputDevicePage(frontEnd_->Root, *frontEnd_);
    EXPECT_EQ(frontEnd_->Options->RaceOptions[kRaceOptInputSlot], 1);
    // Confirm opens the slot's controls page; back from it returns here,
    // back from here to the career menu.
    Focus(page, 2);
    page->OnKey(ui_key::kConfirm, 0);
    ControlsPage* controls = Top<ControlsPage>();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->slot, 1);
    controls->OnKey(ui_key::kCancel, 0);
    InputDevicePage* again = Top<InputDevicePage>();
    ASSERT_NE(again, nullptr);
    again->OnKey(ui_key::kCancel, 1);  // a source's own copy: not answered
    EXPECT_EQ(Top<InputDevicePage>(), again);
    again->OnKey(ui_key::kCancel, 0);
    EXPECT_NE(Top<CareerMenuPage>(), nullptr);
}

TEST_F(ControlsPageTest, DisabledRowsForTheKeyboardAndAPadWithoutForceFeedback) {
    ControlsPage* keyboard = CreateControlsPage(1, frontEnd_->Root, *frontEnd_);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_FALSE(keyboard->NameLabel(0)->Has(widget_flag::kSelectable)) << "use mode: controllers only";
    EXPECT_TRUE(keyboard->NameLabel(1)->Has(widget_flag::kSelectable));
    EXPECT_EQ(frontEnd_->Input->focus[keyboard->NameLabel(1)->focusSlot], keyboard->NameLabel(1))
        << "the focus starts on the automatic reverse";
    Widget::Destroy(keyboard);
    ControlsPage* pad = CreateControlsPage(2, frontEnd_->Root, *frontEnd_);
    EXPECT_TRUE(pad->NameLabel(0)->Has(widget_flag::kSelectable));
    EXPECT_FALSE(pad->NameLabel(2)->Has(widget_flag::kSelectable)) << "no force feedback";
    EXPECT_EQ(frontEnd_->Input->focus[pad->NameLabel(0)->focusSlot], pad->NameLabel(0));
    Widget::Destroy(pad);
    ControlsPage* wheel = CreateControlsPage(3, frontEnd_->Root, *frontEnd_);
    EXPECT_TRUE(wheel->NameLabel(2)->Has(widget_flag::kSelectable));
    // 26 action rows below the settings; keyboard bindings of slot 2 carry
    // the keyboard glyph.
    ASSERT_NE(wheel->keyList, nullptr);
    EXPECT_EQ(wheel->keyList->itemCount, kBindableActionCount);
    EXPECT_FLOAT_EQ(wheel->keyList->layout.y, 304.0f);
    EXPECT_EQ(ControlsPage::ActionName(15, frontEnd_->Database), "Error");
}

TEST_F(ControlsPageTest, TheDeadZoneStopsAndMarksTheSlotForSaving) {
    ControlsPage* page = CreateControlsPage(2, frontEnd_->Root, *frontEnd_);
    PlayerControls& pc = PlayerControlSlots[1];
    pc.deadZone = 0;
    Focus(page, 4);
    page->OnKey(ui_key::kLeft, 0);
    EXPECT_EQ(pc.deadZone, 0);
    EXPECT_TRUE(page->modified) << "a step at the end still counts";
    for (int i = 0; i < 60; ++i)
        page->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(pc.deadZone, 50);
    // The automatic reverse wraps around.
    Focus(page, 2);
    pc.autoRueck = 1;
    page->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(pc.autoRueck, 0);
    // Down from the last setting reaches the first action row.
    Focus(page, 4);
    page->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(frontEnd_->Input->focus[0]->id, kFirstActionRowId);
    // Leaving saves the slot; the file gives it back.
    page->OnKey(ui_key::kCancel, 0);
    ASSERT_NE(Top<InputDevicePage>(), nullptr);
    pc.deadZone = 7;
    ASSERT_TRUE(LoadControlMappings(1));
    EXPECT_EQ(pc.deadZone, 50);
}

TEST_F(ControlsPageTest, ACapturedKeyMovesFromItsActionAndTheNoticeNamesIt) {
    ControlsPage* page = CreateControlsPage(1, frontEnd_->Root, *frontEnd_);
    ASSERT_EQ(PlayerControlSlots[0].bindings[11].index, kScanX);
    Focus(page, kFirstActionRowId + 2);  // action 2
    page->OnKey(ui_key::kConfirm, 0);
    PressKeyPrompt* prompt = PromptOf(page);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(page->modified);
    Script([this](int n) { fake_->SetKey(kScanX, n >= 2 && n < 4); });
    frontEnd_->StepWidgets(0.016f);  // the capture blocks until X went down and up
    ASSERT_EQ(PromptOf(page), prompt) << "the notice stays";
    const std::string expected =
        std::string(frontEnd_->Database.GetUiText(856)) + "\n" + frontEnd_->Database.GetUiText(235);
    EXPECT_EQ(prompt->messageLabel->text, expected);
    EXPECT_EQ(PlayerControlSlots[0].bindings[2].index, kScanX);
    EXPECT_EQ(PlayerControlSlots[0].bindings[11].type, kBindingNone);
    EXPECT_EQ(BindingShown(page, 11), "---");
    EXPECT_EQ(BindingShown(page, 2), "X");
    for (int i = 0; i < 3; ++i)
        frontEnd_->StepWidgets(0.75f);
    EXPECT_EQ(PromptOf(page), nullptr) << "gone after two seconds";
    fake_->onUpdate = nullptr;
}

TEST_F(ControlsPageTest, ClosingTheWindowEndsACapture) {
    ControlsPage* page = CreateControlsPage(3, frontEnd_->Root, *frontEnd_);
    Focus(page, kFirstActionRowId + 5);
    page->OnKey(ui_key::kConfirm, 0);
    ASSERT_NE(PromptOf(page), nullptr);
    const int polls = fake_->UpdateCount();
    // The window's close arrives through the polls the capture keeps making.
    Script([](int n) { QuitRequested = n >= 3; });
    frontEnd_->StepWidgets(0.016f);
    EXPECT_GE(fake_->UpdateCount() - polls, 3);
    EXPECT_EQ(PromptOf(page), nullptr);
    EXPECT_EQ(Top<ControlsPage>(), page);
    fake_->onUpdate = nullptr;
    QuitRequested = false;
}

}  // namespace
}  // namespace bm
