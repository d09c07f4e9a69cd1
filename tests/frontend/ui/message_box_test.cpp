// Message, saving and dialog text boxes: a plain message's text and its
// two answers, the answers laid out in a row or a column, the first answer
// lit by the variant, the box gone before its action runs, the saving
// box's timing and its failure message (a failing writer keeps the old
// savegame), and the dialog text's place by display aspect.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/savegame.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "race/race_setup.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/faulty_write_steps.h"

namespace bm {
namespace {

using MessageBoxTest = test::WidgetKitTest;

// Records its answer and whether the box was still in the tree then.
class RecordingAction final : public MenuAction {
public:
    // The log is held by pointer, so clones write to the same vector, which must outlive the boxes
    // made with them.
    explicit RecordingAction(std::vector<std::string>* log) : log_(log) {}
    void Run(int32_t answer, Widget* owner) override {
        bool boxInTree = false;
        // Looks at the owner's direct children only. If a box is still among them, the entry reads
        // "1 box still there" instead of "1", and the comparisons in the tests fail.
        for (Widget* w = owner->firstChild; w != nullptr; w = w->nextSibling)
            boxInTree = boxInTree || dynamic_cast<MessageBox*>(w) != nullptr;
        log_->push_back(std::to_string(answer) + (boxInTree ? " box still there" : ""));
        // The action may open the next page at once.
        new Widget(owner->root, owner);
    }
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<RecordingAction>(*this); }

private:
    std::vector<std::string>* log_;
};

RecordingAction Question(std::vector<std::string>* log, std::vector<std::string> lines, int32_t variant) {
    RecordingAction action(log);
    // Taken before the lines are moved into the action, because the size of a moved-from vector
    // cannot be relied on. Three lines give 2.
    action.lastLine = static_cast<int32_t>(lines.size()) - 1;
    action.lines = std::move(lines);
    action.variant = variant;
    return action;
}

TEST_F(MessageBoxTest, APlainMessageReadsTheFirstTextAnEmptyLineAndTheOthersAndConfirmGivesOne) {
    std::vector<std::string> log;
    const RecordingAction action = Question(&log, {"[714]", "[718]", "[719]"}, 0);
    // The box's parent is also the owner handed to Run, so the action sees whether the box has
    // left this page.
    auto* page = new Widget(root_.get(), top_);
    MessageBox* box = CreateMessageBox(page, &action);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message->text, "First\n\nSecond\nThird");
    EXPECT_EQ(box->message->textFlags, 0x321u);
    EXPECT_TRUE(box->answers.empty());
    EXPECT_EQ(input_.focus[0], box);
    // Only the top byte changes as the veil darkens, from 0x01 here to 0xB0 after two steps of 0.4
    // seconds.
    EXPECT_EQ(box->veil->colour, 0x01FFFFFFu);
    Step(0.4f, 2);
    EXPECT_EQ(box->veil->colour, 0xB0FFFFFFu) << "the screen darkened behind the box";
    Press(ui_key::kConfirm);
    EXPECT_EQ(log, (std::vector<std::string>{"1"})) << "the box left the tree before its action";
    EXPECT_EQ(CreateMessageBox(page, nullptr), nullptr);
    // The first box is gone after the confirm key and its pointer must not be used again, so
    // cancelling needs a new box. It answers 2 where confirming answers 1.
    MessageBox* again = CreateMessageBox(page, &action);
    again->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(log.back(), "2");
}

TEST_F(MessageBoxTest, TwoAnswersStandSideBySideAndLeftAndRightMoveBetweenThem) {
    std::vector<std::string> log;
    const RecordingAction action = Question(&log, {"[496]", "[134]", "[135]"}, 1);
    auto* page = new Widget(root_.get(), top_);
    MessageBox* box = CreateMessageBox(page, &action);
    ASSERT_EQ(box->answers.size(), 2u);
    // Centred labels: their centres are the places.
    const TextLabel* on = box->answers[0];
    const TextLabel* off = box->answers[1];
    // A label's x is its left edge, so half the width is added to get the centre. The two centres
    // lie 127.5 units either side of 455, the centre line of the column layout.
    EXPECT_FLOAT_EQ(on->layout.x + on->layout.width / 2, 327.5f);
    EXPECT_FLOAT_EQ(off->layout.x + off->layout.width / 2, 582.5f);
    EXPECT_FLOAT_EQ(on->layout.y, 400.0f);
    EXPECT_EQ(input_.focus[0], on);
    Press(ui_key::kRight);
    EXPECT_EQ(input_.focus[0], off);
    // A question has to be answered: Cancel neither runs the action nor closes the box, so the
    // confirm key below still finds the second answer lit.
    Press(ui_key::kCancel);
    EXPECT_TRUE(log.empty()) << "a question is not cancelled";
    Press(ui_key::kConfirm);
    EXPECT_EQ(log, (std::vector<std::string>{"2"}));
}

TEST_F(MessageBoxTest, FourAnswersStandInAColumn36UnitsApartFrom328) {
    std::vector<std::string> log;
    const RecordingAction action = Question(&log, {"[134]", "[606]", "[607]", "[608]", "[28]"}, 1);
    MessageBox* box = CreateMessageBox(top_, &action);
    ASSERT_EQ(box->answers.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const TextLabel* a = box->answers[i];
        EXPECT_FLOAT_EQ(a->layout.x + a->layout.width / 2, 455.0f);
        // The tops are 328, 364, 400 and 436.
        EXPECT_FLOAT_EQ(a->layout.y, 328.0f + 36.0f * static_cast<float>(i)) << i;
    }
    // Two steps down from the first answer, which variant 1 lights, reach the third; answers are
    // numbered from 1.
    Press(ui_key::kDown);
    Press(ui_key::kDown);
    Press(ui_key::kConfirm);
    EXPECT_EQ(log, (std::vector<std::string>{"3"}));
}

TEST_F(MessageBoxTest, TheVariantLightsItsAnswerAndAnEmptyAnswerTakesNoNumber) {
    std::vector<std::string> log;
    const RecordingAction lit = Question(&log, {"[496]", "[606]", "[607]", "[608]"}, 2);
    MessageBox* box = CreateMessageBox(top_, &lit);
    // The variant counts from 1 and the vector from 0, so variant 2 lights answers[1].
    EXPECT_EQ(input_.focus[0], box->answers[1]);
    Widget::Destroy(box);
    const RecordingAction gap = Question(&log, {"[496]", "[606]", "", "[608]"}, 2);
    box = CreateMessageBox(top_, &gap);
    ASSERT_EQ(box->answers.size(), 2u);
    EXPECT_EQ(box->answers[1]->text, "Hard");
    // The text from the third place is the second answer made, so it gets number 2, and variant 2
    // lights it. Three places start at 346 and lie 36 apart, so its top stays at 346 + 2 x 36 =
    // 418.
    EXPECT_EQ(box->answers[1]->id, 2u);
    EXPECT_EQ(input_.focus[0], box->answers[1]);
    EXPECT_FLOAT_EQ(box->answers[1]->layout.y, 346.0f + 72.0f) << "the empty answer keeps its place";
    Press(ui_key::kConfirm);
    EXPECT_EQ(log, (std::vector<std::string>{"2"}));
}

// A savegame written for real over the fixture tables, through write steps
// a test can make fail.
struct CareerSaver final : GameSaver {
    // The folder and the targets are kept by reference, so they must outlive the box that owns
    // this saver. The counter may be null.
    CareerSaver(SaveFolder& f, SaveTargets& t, bool enabled, int* counter = nullptr)
        : folder(f), targets(t), on(enabled), saves(counter) {}
    bool SavingEnabled() const override { return on; }
    bool Save() override {
        // Counted before the save is tried, so a failed attempt counts too.
        if (saves != nullptr) ++*saves;
        return SaveSavegame(folder, SaveName{0, "Zone", true}, targets);
    }
    SaveFolder& folder;
    SaveTargets& targets;
    bool on;
    int* saves;  // counts the saves; outlives the box
};

struct Career {
    Career() {
        EXPECT_TRUE(Database.Read(test::CareerTables().Build()));
        // Made only after Read has filled the database, which is why it is a pointer and not a
        // plain member. Setup is created earlier, from the still empty database.
        Data = std::make_unique<MissionsCasesData>(Database, &Options);
    }
    TextDatabase Database;
    GameOptions Options{};
    RaceSetup Setup{Database};
    std::unique_ptr<MissionsCasesData> Data;
};

TEST_F(MessageBoxTest, TheSavingBoxSavesAfterHalfASecondAndGoesAfterASecond) {
    Career career;
    SaveTargets targets{career.Options, career.Database, *career.Data, career.Setup};
    SaveFolder folder{dir_.path()};
    int saves = 0;
    CreateSavingBox(top_, std::make_unique<CareerSaver>(folder, targets, true, &saves));
    // Two steps reach 0.5 seconds, which is not yet enough; the next one, to 0.6, saves. At 0.9
    // the box is still there, and at 1.1 it is gone.
    Step(0.25f, 2);
    EXPECT_EQ(saves, 0);
    Step(0.1f);
    EXPECT_EQ(saves, 1);
    Step(0.1f, 3);
    ASSERT_NE(top_->FindById(SavingBox::kId), nullptr);
    Step(0.2f);
    EXPECT_EQ(top_->FindById(SavingBox::kId), nullptr);

    // With saving off a box is still returned, but it is invisible and leaves the tree in its
    // first frame without calling Save.
    SavingBox* hidden = CreateSavingBox(top_, std::make_unique<CareerSaver>(folder, targets, false, &saves));
    EXPECT_FALSE(hidden->Has(widget_flag::kVisible));
    Step(0.016f);
    EXPECT_EQ(top_->FindById(SavingBox::kId), nullptr);
    EXPECT_EQ(saves, 1) << "saving switched off: nothing saved";
}

TEST_F(MessageBoxTest, AFailedSaveIsReportedAndTheOldSavegameIsKept) {
    Career career;
    SaveTargets targets{career.Options, career.Database, *career.Data, career.Setup};
    SaveFolder good{dir_.path()};
    // Writes the old savegame under the same folder and name that CareerSaver uses, so the failing
    // save below aims at this very file.
    ASSERT_TRUE(SaveSavegame(good, SaveName{0, "Zone", true}, targets));
    const std::string path = BuildSavePath(good, "Zone");
    const std::string before = test::ReadFileText(path);
    career.Options.RaceOptions[kRaceOptLaps] = 29;  // a change the failed save must not half-write
    // The folder below keeps a pointer to these steps, so they are declared first and outlive it.
    test::FaultyWriteSteps failing(2, test::FaultyWriteSteps::Mode::Fail);
    SaveFolder folder{dir_.path(), &failing};
    CreateSavingBox(top_, std::make_unique<CareerSaver>(folder, targets, true));
    // 0.6 seconds pass the half-second mark, so the save has been tried and has failed by now.
    Step(0.3f, 2);
    auto* saving = dynamic_cast<SavingBox*>(top_->FindById(SavingBox::kId));
    ASSERT_NE(saving, nullptr);
    EXPECT_EQ(saving->state, SavingBox::kAsking);
    MessageBox* message = nullptr;
    // The failure message is a child of the saving box, so it is found by its type among the
    // children.
    for (Widget* w = saving->firstChild; w != nullptr; w = w->nextSibling)
        if (auto* m = dynamic_cast<MessageBox*>(w)) message = m;
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message->text, "Could not save");
    ASSERT_EQ(message->answers.size(), 1u);
    EXPECT_EQ(message->answers[0]->text, "OK");
    EXPECT_EQ(test::ReadFileText(path), before) << "the old savegame is whole";
    // Far beyond the one second after which a successful box goes: in the asking state time no
    // longer closes it.
    Step(5.0f);
    EXPECT_NE(top_->FindById(SavingBox::kId), nullptr) << "it waits for the answer";
    // The one answer closes the message and the saving box together.
    Press(ui_key::kConfirm);
    EXPECT_EQ(top_->FindById(SavingBox::kId), nullptr);
}

struct DialogPlace {
    float aspect;
    float x, y, width;
};

TEST_F(MessageBoxTest, TheDialogTextStandsAboveTheBottomOfTheVirtualScreen) {
    // Both places are centred on about x = 640: 259.9 + 760.2 / 2 = 640.0 and 310.1 + 659.7 / 2 =
    // 639.95. The table is rounded to one decimal, hence the tolerance of 0.05 below.
    const DialogPlace places[] = {{16.0f / 9.0f, 259.9f, 656.7f, 760.2f},
                                  {4.0f / 3.0f, 310.1f, 757.2f, 659.7f}};
    for (const DialogPlace& p : places) {
        // Set before the box is created, since its text is placed at creation and is checked
        // without a frame in between.
        root_->screenAspect = p.aspect;
        DialogTextBox* box = CreateDialogTextBox(top_, {"Hello", 1, 2.0f});
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->text->layout.x, p.x, 0.05f);
        EXPECT_NEAR(box->text->layout.y, p.y, 0.05f);
        EXPECT_NEAR(box->text->layout.width, p.width, 0.05f);
        EXPECT_EQ(box->text->textFlags, 0x332u) << "the right speaker";
        EXPECT_EQ(box->id, DialogTextBox::kId);
        Widget::Destroy(box);
    }
    EXPECT_EQ(CreateDialogTextBox(top_, {"", 0, 2.0f}), nullptr);
    // The last value is the time on screen in seconds: at 0.3 the box is still there, at 0.6 it
    // has gone by itself.
    CreateDialogTextBox(top_, {"Bye", 0, 0.5f});
    Step(0.3f);
    EXPECT_NE(top_->FindById(DialogTextBox::kId), nullptr);
    Step(0.3f);
    EXPECT_EQ(top_->FindById(DialogTextBox::kId), nullptr);
    CreateDialogTextBox(top_, {"One", 0, 5.0f});
    CreateDialogTextBox(top_, {"Two", 1, 5.0f});
    // A second text does not replace the first, so both are open and both are counted; the one
    // that ran out is not.
    EXPECT_EQ(CloseDialogTextBoxes(root_.get()), 2);
}

}  // namespace
}  // namespace bm
