// The mission scripts' boxes in the front end: a requester pauses the race
// under a message box on the root page and its answer resumes it; dialog
// texts show in dialog text boxes and the scripts' cancel closes them.

#include "frontend/career_requesters.h"

#include <gtest/gtest.h>

#include "frontend/front_end.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

MessageBox* FindMessageBox(Widget* page) {
    for (Widget* w = page->firstChild; w != nullptr; w = w->nextSibling)
        if (auto* box = dynamic_cast<MessageBox*>(w)) return box;
    return nullptr;
}

TEST(CareerRequesters, ARequesterHoldsTheRaceUntilItIsAnswered) {
    test::TempDir dir;
    test::ScopedCurrentDir here(dir.path());
    test::FakeWindowSystem windows;
    FrontEnd frontEnd(windows);
    ASSERT_NE(frontEnd.Root, nullptr);
    ASSERT_NE(frontEnd.ScriptUi, nullptr);
    frontEnd.ResumeAction = 3;
    frontEnd.ScriptUi->ShowRequester({"Go on?", "Yes", "No"}, 2, 2, true, RequesterAnswer());
    EXPECT_EQ(frontEnd.ResumeAction, 0);
    EXPECT_TRUE(frontEnd.RaceHalted);
    MessageBox* box = FindMessageBox(frontEnd.Root);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->answers.size(), 2u);
    EXPECT_EQ(frontEnd.Input->focus[0], box->answers[1]) << "the script's number lights its answer";
    box->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(FindMessageBox(frontEnd.Root), nullptr);
    EXPECT_EQ(frontEnd.ResumeAction, 1);
}

TEST(CareerRequesters, DialogTextsShowForTheirTimeAndTheScriptsCancelClosesThem) {
    test::TempDir dir;
    test::ScopedCurrentDir here(dir.path());
    test::FakeWindowSystem windows;
    FrontEnd frontEnd(windows);
    frontEnd.ScriptUi->ShowDialogText("", 0, 3);
    EXPECT_EQ(frontEnd.Ui->topWidget->FindById(DialogTextBox::kId), nullptr);
    frontEnd.ScriptUi->ShowDialogText("Left here.", 0, 3);
    frontEnd.ScriptUi->ShowDialogText("Then right.", 1, 3);
    EXPECT_NE(frontEnd.Ui->topWidget->FindById(DialogTextBox::kId), nullptr);
    frontEnd.StepWidgets(1.0f);
    EXPECT_NE(frontEnd.Ui->topWidget->FindById(DialogTextBox::kId), nullptr);
    EXPECT_EQ(CloseDialogTextBoxes(frontEnd.Ui.get()), 2);
}

}  // namespace
}  // namespace bm
