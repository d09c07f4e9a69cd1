// The mission scripts' boxes in the front end: a requester pauses the race
// under a message box on the root page, stores the race's view into the
// game options, and its answer resumes it; dialog
// texts show in dialog text boxes and the scripts' cancel closes them.

#include "frontend/career_requesters.h"

#include <gtest/gtest.h>

#include "camera/render_view.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "platform/config.h"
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

// A requester over the race stores the race's view back into the game
// options, as the race's own pause does: the camera mode the player chose,
// the mirror as its option stands (the race's mirror key switches it; a
// mission script's own request for the mirror stays the script's), and the
// minimap.
TEST(CareerRequesters, ARequesterStoresTheRacesViewIntoTheGameOptions) {
    test::TempDir dir;
    test::ScopedCurrentDir here(dir.path());
    test::FakeWindowSystem windows;
    FrontEnd frontEnd(windows);
    ASSERT_NE(frontEnd.Options, nullptr);
    const OptionSwitches savedSwitches = Switches;
    const int32_t savedCamera = CameraSetting[0];
    const struct {
        int32_t camera;
        bool mirrorOption;
        uint8_t scriptMirror;
        bool minimap;
        int32_t viewMode, mirror, minimapOption;
    } cases[] = {
        {3, false, 1, false, 3, 0, 0},
        {0, true, 0, true, 0, 1, 1},
        {4, false, 0, true, 4, 0, 1},
        {2, true, 1, false, 2, 1, 0},
    };
    for (const auto& c : cases) {
        frontEnd.Options->GameValues[kGameOptViewMode] = 1;
        frontEnd.Options->GameValues[kGameOptMirror] = c.mirror != 0 ? 0 : 1;
        frontEnd.Options->GameValues[kGameOptMinimap] = c.minimapOption != 0 ? 0 : 1;
        CameraSetting[0] = c.camera;
        Switches.MirrorEnabled = c.mirrorOption;
        Switches.MinimapEnabled = c.minimap;
        frontEnd.RaceMenu.Display.MirrorShown = c.scriptMirror;
        frontEnd.ScriptUi->ShowRequester({"Go on?"}, 0, 0, false, RequesterAnswer());
        EXPECT_EQ(frontEnd.Options->GameValues[kGameOptViewMode], c.viewMode) << c.camera;
        EXPECT_EQ(frontEnd.Options->GameValues[kGameOptMirror], c.mirror) << c.camera;
        EXPECT_EQ(frontEnd.Options->GameValues[kGameOptMinimap], c.minimapOption) << c.camera;
        while (MessageBox* box = FindMessageBox(frontEnd.Root))
            Widget::Destroy(box);
    }
    Switches = savedSwitches;
    CameraSetting[0] = savedCamera;
    frontEnd.RaceMenu.Display = RaceDisplaySettings{};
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
