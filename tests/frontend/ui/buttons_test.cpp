// Menu buttons and the text entry dialog: the described buttons' expansion
// that pushes the column down, disabled buttons, and the dialog's request
// (fresh text, empty Enter, Escape, and a request that ends the owner).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/ui/buttons.h"
#include "frontend/ui/menu_page.h"
#include "tests/frontend/ui/widget_kit.h"

namespace bm {
namespace {

using ButtonsTest = test::WidgetKitTest;

// Title labels are placed relative to their own button, so an untouched button reads y = 0 and a
// pushed one reads the shift. An open description adds 42, the spacing of this column, to each
// button below the current one and to none above it.
TEST_F(ButtonsTest, ADescribedButtonPushesTheButtonsBelowItDownWhileItIsCurrent) {
    auto* page = new MenuPage(top_);
    DescribedButton* first = CreateDescribedButton(page, 1, "One", "the first", 1110, 200);
    DescribedButton* second = CreateDescribedButton(page, 2, "Two", "the second", 1110, 242);
    DescribedButton* third = CreateDescribedButton(page, 3, "Three", "the third", 1110, 284);
    // The label's x is minus the width of its text: "One" measures 63 units, so it starts at -63
    // and ends at the button's own x.
    EXPECT_FLOAT_EQ(first->titleLabel()->layout.x, -63.0f) << "right-aligned: the text ends at the button";
    EXPECT_FLOAT_EQ(third->titleLabel()->layout.y, 0.0f);
    input_.SetFocus(0, page);  // the first button becomes current
    EXPECT_TRUE(first->expanded);
    EXPECT_FLOAT_EQ(second->titleLabel()->layout.y, 42.0f);
    EXPECT_FLOAT_EQ(third->titleLabel()->layout.y, 42.0f);
    EXPECT_FLOAT_EQ(first->GetHeight(), 71.0f);
    page->OnKey(ui_key::kDown, 0);
    EXPECT_FALSE(first->expanded);
    EXPECT_TRUE(second->expanded);
    EXPECT_TRUE(second->description->Has(widget_flag::kVisible));
    EXPECT_FLOAT_EQ(second->titleLabel()->layout.y, 0.0f) << "the first closed, the second opened";
    // The third button lies below both described buttons, so its shift is 42 from the first, minus
    // 42 as that closes, plus 42 from the second: still 42, not 84.
    EXPECT_FLOAT_EQ(third->titleLabel()->layout.y, 42.0f);
    page->OnKey(ui_key::kDown, 0);
    EXPECT_FALSE(second->expanded);
    EXPECT_FALSE(second->description->Has(widget_flag::kVisible));
    EXPECT_FLOAT_EQ(third->titleLabel()->layout.y, 0.0f) << "pulled back up by 42";
    EXPECT_TRUE(third->titleLabel()->Has(widget_flag::kFocused));
}

// The disabled button stands between two enabled ones, so a single Down has to pass over it from
// the first to the third.
TEST_F(ButtonsTest, ADisabledButtonIsDimmedAndNeverCurrent) {
    auto* page = new MenuPage(top_);
    TextButton* a = CreateTextButton(page, 1, "Continue", 1110, 200);
    TextButton* b = CreateTextButton(page, 2, "New", 1110, 250);
    TextButton* c = CreateTextButton(page, 3, "Quit", 1110, 300);
    b->Disable();
    EXPECT_EQ(b->label()->colour, 0xFF726856u);
    input_.SetFocus(0, page);
    EXPECT_EQ(page->currentItem, a);
    page->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(page->currentItem, c);
    // The lit colour is read only after 0.2 s of stepping, whereas the dimmed colour was already
    // there right after Disable(). The same step must not change the disabled button.
    Step(0.2f);
    EXPECT_EQ(c->label()->colour, 0xFFFFFFFFu) << "lit";
    EXPECT_EQ(b->label()->colour, 0xFF726856u);
    float at[2];
    c->GetPosition(at);
    EXPECT_FLOAT_EQ(at[1], 300.0f);
    EXPECT_FLOAT_EQ(c->GetHeight(), 42.0f);
}

// A request that records its answers; it may end its owner.
class NameRequest final : public TextEntryRequest {
public:
    NameRequest(std::vector<std::string>* log, bool closes, bool endsOwner)
        : log_(log), closes_(closes), endsOwner_(endsOwner) {}
    // A true answer closes the dialog and a false one leaves it open. The text is logged before
    // the owner can be destroyed, so the log holds the answer in both cases.
    bool Accept(Widget* owner, const char* text) override {
        log_->push_back(std::string("accept ") + text);
        if (endsOwner_) {
            // Destroying the owner takes its child dialog along, so the next line returns a
            // constant and closes_ is not consulted, even when it is true.
            Widget::Destroy(owner);
            return false;  // the dialog went with its owner
        }
        return closes_;
    }
    bool Cancel(Widget*) override {
        log_->push_back("cancel");
        return true;
    }
    // The copy takes the log pointer with it, so answers given by a clone land in the same vector
    // that the test reads.
    std::unique_ptr<TextEntryRequest> Clone() const override { return std::make_unique<NameRequest>(*this); }

private:
    // Not owned: the test's vector has to outlive the request and its clones.
    std::vector<std::string>* log_;
    bool closes_;
    bool endsOwner_;
};

TEST_F(ButtonsTest, AFreshRequestReplacesItsTextAndEnterOnAnEmptyFieldAcceptsNothing) {
    std::vector<std::string> log;
    NameRequest request(&log, false, false);
    // A number in brackets stands for an entry of the text table, which is why the prompt is
    // expected to read "o'clock" and not "[428]".
    request.prompt = "[428]";
    request.initialText = "Player";
    TextEntryDialog* dialog = CreateTextEntryDialog(top_, request);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->prompt->text, "o'clock");
    EXPECT_EQ(input_.focus[0], dialog->field);
    Step(0.016f, 3);
    // This character takes the whole way through the input queue to the focused field; the later
    // ones call OnChar directly. As the request is left fresh, "K" replaces "Player" instead of
    // being appended.
    ASSERT_TRUE(input_.QueueTypedChar('K'));
    input_.Update(0.0f);
    EXPECT_EQ(dialog->field->text, "K");
    // Character 8 is Backspace and 13 is Enter: the field is emptied first, so this Enter must not
    // reach Accept at all.
    dialog->field->OnChar(8);
    dialog->field->OnChar(13);
    EXPECT_TRUE(log.empty());
    dialog->field->OnChar('Z');
    dialog->field->OnChar(13);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "accept Z");
    EXPECT_EQ(top_->lastChild, dialog) << "refused: the dialog stays with the text as typed";
    // Character 27 is Escape. Cancel answers true whatever closes_ holds, so the dialog goes and
    // its pointer must not be used from here on.
    dialog->field->OnChar(27);
    EXPECT_EQ(top_->firstChild, nullptr) << "cancel answered true: closed";
}

TEST_F(ButtonsTest, WithoutTheFreshFlagTheCaretStandsAfterTheText) {
    std::vector<std::string> log;
    NameRequest request(&log, true, false);
    request.initialText = "Ann";
    request.fresh = false;
    TextEntryDialog* dialog = CreateTextEntryDialog(top_, request);
    // The caret is a character index: 3 is the length of "Ann", so the typed "a" is appended and
    // gives "Anna".
    EXPECT_EQ(dialog->field->caret, 3);
    Step(0.016f, 3);
    dialog->field->OnChar('a');
    dialog->field->OnChar(13);
    EXPECT_EQ(log, (std::vector<std::string>{"accept Anna"}));
    EXPECT_EQ(top_->firstChild, nullptr);
}

TEST_F(ButtonsTest, AnAcceptThatEndsTheOwnerTouchesNothingAfter) {
    std::vector<std::string> log;
    NameRequest request(&log, true, true);
    auto* owner = new Widget(root_.get(), top_);
    TextEntryDialog* dialog = CreateTextEntryDialog(owner, request);
    Step(0.016f, 3);
    dialog->field->OnChar('Q');
    // Enter is queued so that the dialog is freed while Update is still delivering the key, with
    // the input code and the field's handler both on the call stack.
    ASSERT_TRUE(input_.QueueTypedChar(13));
    input_.Update(0.0f);  // under ASan: nothing of the freed dialog is read
    EXPECT_EQ(log, (std::vector<std::string>{"accept Q"}));
    EXPECT_EQ(top_->firstChild, nullptr);
    // Focus was inside the destroyed branch and has to move to the owner's surviving parent, not
    // stay on a freed widget.
    EXPECT_EQ(input_.focus[0], top_);
}

}  // namespace
}  // namespace bm
