/*
 * Builds modal boxes out of image and label widgets and turns keys or elapsed time into their end.
 * A message box lays out its text and answers in its constructor, then waits for a key; Close
 * destroys the box and hands the answer to its copy of the action. The saving box is a small state
 * machine driven by Update, and on a failed save it opens a message box whose action destroys the
 * saving box in turn. The dialog text box just counts down. All three remember the last widget
 * focused inside them and pass the focus back to it through ReturnFocus.
 */
#include "frontend/ui/message_box.h"

#include <algorithm>
#include <cstdio>

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

constexpr uint32_t kMessageColour = 0xFFC8C8C8u;

void TakeFocus(Widget* w, int32_t slot) {
    if (w->root != nullptr && w->root->input != nullptr) w->root->input->SetFocus(slot, w);
}

// Hands a focus that reached the box back to the widget that had it.
void ReturnFocus(Widget* box, Widget*& remembered, Widget* now, int32_t slot) {
    // The reference is the box's own member, so storing here updates the pointer that its
    // OnChildRemoved later clears.
    if (now != box) {
        remembered = now;
        return;
    }
    // Reached when the box itself got the focus. With nothing remembered the focus is not passed
    // on; any negative slot is sent as -1.
    if (remembered != nullptr && box->root != nullptr && box->root->input != nullptr)
        box->root->input->SetFocus(slot >= 0 ? slot : -1, remembered);
}

ImageWidget* CentredPanel(Widget* box) {
    ImageWidget* panel = CreateImageWidget(box, 0.0f, 0.0f, 910.0f, 700.0f, "BGrounds\\Fleck.tga");
    // No null check is needed for a missing parent: the box passed in is the widget being
    // constructed.
    panel->CenterOnScreen();
    return panel;
}

// A saving box's failure message: answering it ends the saving box.
class SaveFailedAction final : public MenuAction {
public:
    // The owner is the saving box, because SavingBox::Update passes itself as the message box's
    // parent.
    void Run(int32_t /*answer*/, Widget* owner) override { Widget::Destroy(owner); }
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<SaveFailedAction>(*this); }
};

}  // namespace

// ---- Message box ----------------------------------------------------------------

MessageBox::MessageBox(Widget* parentIn, const MenuAction& given)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn), owner(parentIn) {
    PlaceWidget(this, 0.0f, 0.0f, 1280.0f, 720.0f);
    const float aspect = root != nullptr ? root->screenAspect : kDesignAspect;
    float veilRect[4] = {0.0f, 0.0f, 1280.0f, 720.0f};
    // The layout is 1280 by 720, so on a screen of another shape the veil is enlarged along one
    // axis and centred to reach the edges. At aspect 2.0 the width becomes 2.0 * 0.5625 * 1280 =
    // 1440 and the left edge (1280 - 1440) / 2 = -80.
    if (aspect < kDesignAspect) {
        veilRect[3] = kDesignAspect / aspect * 720.0f;
        veilRect[1] = (720.0f - veilRect[3]) / 2.0f;
    } else if (aspect > kDesignAspect) {
        veilRect[2] = aspect * 0.5625f * 1280.0f;
        veilRect[0] = (1280.0f - veilRect[2]) / 2.0f;
    }
    veil = CreateImageWidget(this, veilRect[0], veilRect[1], veilRect[2], veilRect[3],
                             "BGrounds\\1pixelblack.tga");
    veil->SetColour(0x01FFFFFFu);
    veil->AddAnimator(CreateColourFadeAnimator(0xB0FFFFFFu, 0.8f));
    panel = CentredPanel(this);
    if (given.inputSource > 0) focusSlot = given.inputSource;

    const FrontEndTextDatabase* texts = root != nullptr ? root->textDb : nullptr;
    const char* messageFont = given.alternativeFont ? "Fonts\\BmpFont.btf" : "Fonts\\VecFontNu.vtf";
    const float messageHeight = given.alternativeFont ? 30.0f : 42.0f;
    // Flag 0x200 brings 0x100 with it, so 0x210 becomes 0x310. A result of 0 lets each branch
    // below choose its own default.
    const uint32_t messageFlags =
        given.layoutFlags != 0
            ? ((given.layoutFlags & 0x200) != 0 ? given.layoutFlags | 0x100 : given.layoutFlags)
            : 0u;
    const int32_t answerCount =
        std::clamp(given.lastLine, 0, std::max(static_cast<int32_t>(given.lines.size()) - 1, 0));
    auto lookup = [texts](const std::string& line) {
        return std::string(texts != nullptr ? texts->LookupText(line.c_str()) : line.c_str());
    };

    if (given.variant == 0) {
        // A plain message shows its further lines as text, not as choices: a blank line follows
        // the message, then one line each. No answer labels are made, which is what later makes
        // OnKey accept both Confirm and Cancel.
        std::string joined = given.lines.empty() ? std::string() : lookup(given.lines[0]);
        for (int32_t i = 1; i <= answerCount; ++i)
            joined += (i == 1 ? "\n\n" : "\n") + lookup(given.lines[static_cast<size_t>(i)]);
        message =
            CreateTextLabel(panel, 200.0f, 360.0f, 510.0f, messageHeight, messageFont, "", kMessageColour);
        // Set separately because the factory expands the text it is given, and this one has
        // already been looked up.
        SetLabelText(message, joined.c_str());
        message->textFlags = messageFlags != 0 ? messageFlags : 0x321u;
        FitLabelToText(message);
        if (answerCount == 0 && given.inputSource > 0) {
            // The longest name has 12 characters, 10 digits and a 4-character extension, 27 bytes
            // with the terminator, so it fits.
            char icon[32];
            std::snprintf(icon, sizeof icon, "Icons\\Player%d.tga", given.inputSource);
            CreateImageWidget(panel, 439.0f, 200.0f, 32.0f, 32.0f, icon);
        }
        TakeFocus(this, -1);
    } else {
        const std::string first =
            given.lines.empty() ? std::string()
                                : (texts != nullptr ? texts->ExpandText(given.lines[0]) : given.lines[0]);
        message =
            CreateTextLabel(panel, 200.0f, 180.0f, 510.0f, messageHeight, messageFont, "", kMessageColour);
        SetLabelText(message, first.c_str());
        message->textFlags = messageFlags != 0 ? messageFlags : 0x311u;
        FitLabelToText(message);
        const int32_t n = answerCount;
        // Uses the fitted height, so FitLabelToText must run first. A long message pushes the
        // answers down from their usual place instead of being overlapped.
        const float messageBottom = message->layout.y + message->layout.height + 21.0f;
        // One or two answers share the 510 width side by side: for two, spacing is 255 and x is
        // 327.5 and 582.5. Three or more form a column centred on y 400: four at spacing 36 start
        // at 400 - 72 = 328, unless the message reaches lower. The check for n above 0 avoids
        // dividing by zero.
        const bool row = n < 3;
        const float spacing =
            row ? (n > 0 ? 510.0f / static_cast<float>(n) : 510.0f) : (n >= 6 ? 26.0f : 36.0f);
        const float firstY =
            std::max(row ? 400.0f : 400.0f - static_cast<float>(n) * spacing / 2.0f, messageBottom);
        const bool small = n >= 6 || given.alternativeFont;
        uint32_t number = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const std::string& line = given.lines[static_cast<size_t>(i)];
            const std::string text = texts != nullptr ? texts->ExpandText(line) : line;
            if (text.empty()) continue;  // keeps its place, gets no label
            const float x = row ? 200.0f + spacing / 2.0f + static_cast<float>(i - 1) * spacing : 455.0f;
            const float y = row ? firstY : firstY + static_cast<float>(i - 1) * spacing;
            TextLabel* answer =
                CreateTextLabel(panel, x, y, 0.0f, small ? 30.0f : 42.0f,
                                small ? "Fonts\\BmpFont.btf" : "Fonts\\VecFontNu_B.vtf", "", 0xFFC7A76Cu);
            SetLabelText(answer, text.c_str());
            answer->textFlags = 0x21;
            FitLabelToText(answer);
            answer->flags |=
                widget_flag::kSelectable | widget_flag::kNavigable | widget_flag::kHighlightOnFocus;
            if (row) answer->flags |= widget_flag::kHorizontal;
            // Numbers count only the labels made, not the lines: if the second of three answers is
            // empty, the third gets number 2 but keeps the third position. Actions must interpret
            // the answer accordingly.
            answer->id = ++number;
            answer->AddAnimator(new FocusHighlightAnimator);
            answers.push_back(answer);
        }
        // The variant is matched against these numbers. If no answer has it, the box takes the
        // focus itself.
        Widget* focused = FindById(static_cast<uint32_t>(given.variant), firstChild);
        TakeFocus(focused != nullptr ? focused : this, -1);
    }
    // The box keeps its own copy of the action, without the texts.
    action = given.Clone();
    // Clone may return null; Close then only removes the box.
    if (action != nullptr) action->lines.clear();
}

void MessageBox::OnChildRemoved(Widget* child) {
    if (child == rememberedFocus) rememberedFocus = nullptr;
}

void MessageBox::OnFocusGained(Widget* /*old*/, Widget* now, int32_t slot) {
    ReturnFocus(this, rememberedFocus, now, slot);
}

void MessageBox::OnKey(int32_t key, int32_t slot) {
    if (answers.empty()) {
        if (key == ui_key::kConfirm) Close(1);
        if (key == ui_key::kCancel) Close(2);
        return;
    }
    if (key != ui_key::kConfirm) return;
    // The slot indexes the focus array, so it is range-checked first; a slot outside it selects
    // nothing.
    const Widget* chosen = root != nullptr && root->input != nullptr && slot >= 0 && slot < UiInput::kSources
                               ? root->input->focus[slot]
                               : nullptr;
    // Only a label from the answers list counts, since its id is the answer's number. Cancel is
    // ignored while there are answers.
    if (chosen == nullptr || std::find(answers.begin(), answers.end(), chosen) == answers.end()) return;
    Close(static_cast<int32_t>(chosen->id));
}

void MessageBox::Close(int32_t answer) {
    // The box leaves the tree before the action runs: the action may open
    // pages, or end the owner.
    std::unique_ptr<MenuAction> running = std::move(action);
    // Copied to a local, like the action, because no member may be read once the box is destroyed.
    // Callers must likewise leave the box alone after Close.
    Widget* const ownerWidget = owner;
    Widget::Destroy(this);
    if (running != nullptr) running->Run(answer, ownerWidget);
}

MessageBox* CreateMessageBox(Widget* parent, const MenuAction* action) {
    if (parent == nullptr || action == nullptr) return nullptr;
    return new MessageBox(parent, *action);
}

// ---- Saving box -----------------------------------------------------------------

SavingBox::SavingBox(Widget* parentIn, std::unique_ptr<GameSaver> saverIn)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn), saver(std::move(saverIn)) {
    PlaceWidget(this, 0.0f, 0.0f, 1280.0f, 720.0f);
    ImageWidget* panel = CentredPanel(this);
    TextLabel* label = CreateTextLabel(panel, 185.0f, 200.0f, 540.0f, 80.0f, "Fonts\\VecFontNu.vtf", "[761]",
                                       kMessageColour);
    label->textFlags = 0x311;
    TakeFocus(this, -1);
    id = kId;
    // Without a usable saver the box is hidden and the timer starts at its limit, so the first
    // Update with a dt of 0 or more returns false and Save is never called. This also means the
    // waiting state can rely on a non-null saver.
    if (saver == nullptr || !saver->SavingEnabled()) {
        SetWidgetVisible(this, false);
        state = kClosing;
        timer = 1.0f;
    }
}

bool SavingBox::Update(float dt) {
    switch (state) {
        case kWaiting:
            timer += dt;
            if (timer > 0.5f) {
                if (saver->Save()) {
                    // The timer is not reset, so a save at 0.6 seconds leaves 0.4 for the closing
                    // state.
                    state = kClosing;
                } else {
                    // A local is enough here, as the message box clones it during construction.
                    // One line after the message and variant 1 make a question with a single
                    // answer, focused from the start.
                    SaveFailedAction failed;
                    failed.lines = {"[496]", "[28]"};
                    failed.lastLine = 1;
                    failed.variant = 1;
                    CreateMessageBox(this, &failed);
                    state = kAsking;
                }
            }
            return true;
        case kAsking:
            // No time limit applies here; the box stays until the failure action destroys it.
            return true;
        default:
            timer += dt;
            return timer < 1.0f;
    }
}

void SavingBox::OnChildRemoved(Widget* child) {
    if (child == rememberedFocus) rememberedFocus = nullptr;
}

void SavingBox::OnFocusGained(Widget* /*old*/, Widget* now, int32_t slot) {
    ReturnFocus(this, rememberedFocus, now, slot);
}

SavingBox* CreateSavingBox(Widget* parent, std::unique_ptr<GameSaver> saver) {
    if (parent == nullptr) return nullptr;
    return new SavingBox(parent, std::move(saver));
}

// ---- Dialog text box ------------------------------------------------------------

DialogTextBox::DialogTextBox(Widget* parentIn, const DialogTextDesc& desc)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn), remaining(desc.seconds) {
    PlaceWidget(this, 0.0f, 0.0f, 1280.0f, 720.0f);
    const float a = root != nullptr ? root->screenAspect : kDesignAspect;
    // Text position follows the screen's aspect: at 2.0, x0 is 460.8 - 226 = 234.8, y0 is 1058.5 -
    // 452 = 606.5 and the width 810.4. A wider screen moves the text outwards and up.
    const float x0 = 460.8f - 113.0f * a;
    const float y0 = 1058.5f - 226.0f * a;
    const float width = 1280.0f - 2.0f * x0;
    const bool left = desc.side % 2 == 0;
    // The speaker picture sticks out past the text on its side, by 20 on the left. On the right it
    // ends at 793 - x0 + 512 = 1305 - x0, which is 25 beyond the text's edge at 1280 - x0.
    CreateImageWidget(this, left ? x0 - 20.0f : 793.0f - x0, y0 - 78.0f, 512.0f, 128.0f,
                      left ? "BGrounds\\BoxLeftBott.tga" : "BGrounds\\BoxRightBott.tga");
    text = CreateTextLabel(this, x0, y0, width, 30.0f, "Fonts\\BmpFont.btf", desc.text.c_str(), 0xFFFFFFFFu);
    text->flags |= widget_flag::kDropShadow;
    text->textFlags = left ? 0x330u : 0x332u;
    TakeFocus(this, -1);
    id = kId;
}

bool DialogTextBox::Update(float dt) {
    // A box given 0.05 seconds at dt 0.02 goes to 0.03, 0.01 and -0.01, so the third call returns
    // false.
    remaining -= dt;
    return remaining >= 0.0f;
}

void DialogTextBox::OnChildRemoved(Widget* child) {
    if (child == rememberedFocus) rememberedFocus = nullptr;
}

void DialogTextBox::OnFocusGained(Widget* /*old*/, Widget* now, int32_t slot) {
    ReturnFocus(this, rememberedFocus, now, slot);
}

DialogTextBox* CreateDialogTextBox(Widget* parent, const DialogTextDesc& desc) {
    if (parent == nullptr || desc.text.empty()) return nullptr;
    return new DialogTextBox(parent, desc);
}

int32_t CloseDialogTextBoxes(UiRoot* root) {
    if (root == nullptr || root->topWidget == nullptr) return 0;
    int32_t closed = 0;
    // Searches again from the top after each Destroy, as the found pointer is no longer usable.
    // The loop ends only because a destroyed box has left the tree.
    while (Widget* box = root->topWidget->FindById(DialogTextBox::kId)) {
        Widget::Destroy(box);
        ++closed;
    }
    return closed;
}

}  // namespace bm
