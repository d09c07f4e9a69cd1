/*
 * Builds menu entries out of text labels and runs the panel that asks for a typed answer. A
 * button's visible parts are child labels; focus changes switch a flag on the title, and a
 * described button also shows its second label and shifts the siblings after it. The dialog
 * creates a text field, makes itself the field's listener and owns a clone of the request. Accept
 * and cancel both go through RunRequest, which has to cope with the dialog being destroyed during
 * the call.
 */
#include "frontend/ui/buttons.h"

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/menu_page.h"
#include "frontend/ui/text_layout.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"

namespace bm {

namespace {

void MoveButtonTo(Widget* w, float x, float y) {
    w->layout.x = w->drawn.x = x;
    w->layout.y = w->drawn.y = y;
}

void SetFocusedFlag(Widget* w, bool on) {
    if (w == nullptr) return;
    if (on) {
        w->flags |= widget_flag::kFocused;
    } else {
        w->flags &= ~widget_flag::kFocused;
    }
}

// Reaches only the widgets after this one in the sibling chain, so a page has to chain its buttons
// from top to bottom for the gap to open in the right place.
void MoveFollowingSiblings(Widget* w, float dy) {
    for (Widget* s = w->nextSibling; s != nullptr; s = s->nextSibling)
        s->Move(0.0f, dy);
}

}  // namespace

// ---- Menu buttons ---------------------------------------------------------------

MenuButton::MenuButton(Widget* parentIn) : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn) {
    flags |= widget_flag::kSelectable;
}

// The button's own layout is left alone; the labels carry the shift. Title and description move by
// the same amount, so the distance between them, which DescribedButton::GetHeight uses, stays the
// same.
void MenuButton::Move(float x, float y) {
    for (Widget* part : parts) {
        part->layout.x += x;
        part->layout.y += y;
        part->drawn.x += x;
        part->drawn.y += y;
    }
}

void MenuButton::GetPosition(float out[2]) const {
    out[0] = 0.0f;
    out[1] = 0.0f;
}

void MenuButton::Disable() {
    flags &= ~widget_flag::kSelectable;
    if (title != nullptr) title->SetColour(kDimmedItemColour);
}

// Adds the label to parts, so that Move carries it, and keeps it in title for the focus and
// Disable code. Meant for one call per button: a second would replace title but leave the first
// label in parts.
TextLabel* MenuButton::MakeTitle(const char* text) {
    TextLabel* label = CreateTextLabel(this, 0.0f, 0.0f, 0.0f, 42.0f, kMenuBoldFont, text, kMenuItemColour);
    label->textFlags = 0x22;
    FitLabelToText(label);
    label->flags |= widget_flag::kSelectable;
    label->AddAnimator(new ButtonHighlightAnimator);
    parts.push_back(label);
    title = label;
    return label;
}

TextButton::TextButton(Widget* parentIn, uint32_t idIn, const char* text, float x, float y)
    : MenuButton(parentIn) {
    id = idIn;
    MoveButtonTo(this, x, y);
    MakeTitle(text);
}

void TextButton::OnFocusGained(Widget* /*old*/, Widget* now, int32_t /*slot*/) {
    if (now == this) SetFocusedFlag(title, true);
}

void TextButton::OnFocusLost(Widget* old, Widget* /*now*/, int32_t /*slot*/) {
    if (old == this) SetFocusedFlag(title, false);
}

float TextButton::GetHeight() const {
    return title != nullptr ? title->layout.height : 0.0f;
}

void TextButton::GetPosition(float out[2]) const {
    out[0] = layout.x;
    out[1] = layout.y;
}

// Replaces the title's flags outright, including the 0x22 from MakeTitle. Bit 0x200 brings 0x100
// with it: 0x222 is stored as 0x322, while 0x22 stays as it is.
void TextButton::SetLabelFlags(uint32_t value) {
    if (title == nullptr) return;
    title->textFlags = (value & 0x200) != 0 ? value | 0x100 : value;
}

DescribedButton::DescribedButton(Widget* parentIn, uint32_t idIn, const char* titleText,
                                 const char* descriptionText, float x, float y)
    : MenuButton(parentIn) {
    id = idIn;
    MoveButtonTo(this, x, y);
    MakeTitle(titleText);
    description =
        CreateTextLabel(this, 40.0f, 35.0f, 0.0f, 30.0f, kMenuBoldFont, descriptionText, 0xFFF2DAA8u);
    description->textFlags = 0x22;
    FitLabelToText(description);
    SetWidgetVisible(description, false);
    parts.push_back(description);
}

// Collapsed, this is the title's height alone. Expanded, it is the distance from title to
// description plus the mean of their heights: 35 apart with heights 42 and 30 gives 35 + 36 = 71.
float DescribedButton::GetHeight() const {
    if (title == nullptr) return 0.0f;
    if (!expanded || description == nullptr) return title->layout.height;
    return (description->layout.y - title->layout.y) +
           (description->layout.height + title->layout.height) / 2.0f;
}

void DescribedButton::OnFocusGained(Widget* /*old*/, Widget* now, int32_t /*slot*/) {
    // Without the expanded test a repeated notice would push the siblings down a second time.
    if (now != this || expanded) return;
    SetFocusedFlag(title, true);
    SetWidgetVisible(description, true);
    expanded = true;
    // Must come after expanded is set, since GetHeight reads it. With heights 42 and 30 the shift
    // is 71 - 29 = 42, the same as the title height that OnFocusLost takes off again.
    MoveFollowingSiblings(this, GetHeight() - 29.0f);
}

void DescribedButton::OnFocusLost(Widget* old, Widget* /*now*/, int32_t /*slot*/) {
    if (old != this || !expanded) return;
    SetFocusedFlag(title, false);
    SetWidgetVisible(description, false);
    expanded = false;
    // With expanded already cleared, GetHeight gives the title's height only.
    MoveFollowingSiblings(this, -GetHeight());
}

TextButton* CreateTextButton(Widget* parent, uint32_t id, const char* text, float x, float y) {
    if (parent == nullptr) return nullptr;
    return new TextButton(parent, id, text, x, y);
}

DescribedButton* CreateDescribedButton(Widget* parent, uint32_t id, const char* title,
                                       const char* description, float x, float y) {
    if (parent == nullptr) return nullptr;
    return new DescribedButton(parent, id, title, description, x, y);
}

// ---- Text entry -----------------------------------------------------------------

TextEntryDialog::TextEntryDialog(Widget* parentIn, const TextEntryRequest& requestIn)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn), owner(parentIn) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    ImageWidget* panel = CreateImageWidget(this, 0.0f, 0.0f, 783.0f, 577.0f, "BGrounds\\Fleck02.tga");
    panel->CenterOnScreen();
    ImageWidget* stripe =
        CreateImageWidget(panel, 262.5f, 301.0f, 256.0f, 64.0f, "BGrounds\\Warnbalken_tile.tga");
    auto* scroll = new TitleScrollAnimator;
    scroll->rate = 0.15f;
    stripe->AddAnimator(scroll);
    prompt = CreateTextLabel(panel, 140.0f, 210.0f, 503.0f, 42.0f, "Fonts\\VecFontNu.vtf",
                             requestIn.prompt.c_str(), 0xFFC8C8C8u);
    prompt->textFlags = 0x321;
    FitLabelToText(prompt);
    field = CreateTextField(panel, 210.0f, 332.0f, 363.0f, 42.0f, requestIn.initialText.c_str());
    field->textFlags = 0x301;
    field->fresh = requestIn.fresh;
    // Text that is to be kept is edited from its end.
    if (!field->fresh) field->caret = static_cast<int32_t>(field->text.size());
    // Fitted as a label: the width stays, the height follows the text (a
    // line's height while it is empty).
    const TextExtent extent =
        MeasureText(field->font, field->glyphFont, field->text.empty() ? "M" : field->text.c_str(),
                    field->textSize, true, field->layout.width);
    if (extent.height > 0.0f) field->layout.height = field->drawn.height = extent.height;
    field->listener = this;
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(-1, field);
    // The dialog keeps its own copy, so the caller's request need not outlive this constructor.
    // Until this line request is null and RunRequest does nothing.
    request = requestIn.Clone();
}

TextEntryDialog::~TextEntryDialog() {
    *alive_ = false;
    // A field that is still there must not keep a pointer to a listener that is going away.
    // OnChildRemoved has cleared the member if the field went first.
    if (field != nullptr) field->listener = nullptr;
}

void TextEntryDialog::OnChildRemoved(Widget* child) {
    if (child == rememberedFocus) rememberedFocus = nullptr;
    if (child == field) field = nullptr;
}

// Focus landing on another widget is remembered; focus landing on the dialog itself is handed on
// to that widget, because the dialog ignores keys. Any negative slot is passed as -1.
void TextEntryDialog::OnFocusGained(Widget* /*old*/, Widget* now, int32_t slot) {
    if (now != this) {
        rememberedFocus = now;
        return;
    }
    if (rememberedFocus != nullptr && root != nullptr && root->input != nullptr)
        root->input->SetFocus(slot >= 0 ? slot : -1, rememberedFocus);
}

void TextEntryDialog::RunRequest(bool accept, const char* text) {
    if (request == nullptr) return;
    // The request may destroy the owner and this dialog with it: it runs
    // held here, and nothing of the dialog is touched once it is gone.
    const std::shared_ptr<bool> stillThere = alive_;
    // Moving the request out leaves the member null, so an accept or cancel arriving during the
    // call returns at once.
    std::unique_ptr<TextEntryRequest> running = std::move(request);
    Widget* const ownerWidget = owner;
    // Copied because the text may belong to the field, which can go during the call.
    const std::string typed = text != nullptr ? text : "";
    const bool close = accept ? running->Accept(ownerWidget, typed.c_str()) : running->Cancel(ownerWidget);
    // From here on the members are gone; the request is freed with the local pointer and its
    // answer is dropped.
    if (!*stillThere) return;
    // Put back so that a dialog that stays open can be answered again.
    request = std::move(running);
    if (close) Widget::Destroy(this);
}

void TextEntryDialog::OnAccept(const char* text) {
    RunRequest(true, text);
}

void TextEntryDialog::OnCancel() {
    RunRequest(false, nullptr);
}

TextEntryDialog* CreateTextEntryDialog(Widget* parent, const TextEntryRequest& request) {
    if (parent == nullptr) return nullptr;
    return new TextEntryDialog(parent, request);
}

}  // namespace bm
