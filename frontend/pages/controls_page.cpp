/*
 * Edits one controller slot's settings and key bindings in place, in PlayerControlSlots. The page
 * stacks four setting rows above a scrolling list of action rows, and OnOtherKey moves the focus
 * between the two by widget id. Setting values go straight into the slot, while a new binding
 * travels from the prompt's capture through editBindings to the live set in RefreshBindings, which
 * also updates the list's labels. The modified flag decides whether leaving by key saves the slot.
 * On either way out, closing must be set first so that focus callbacks stop touching widgets, and
 * the device page then takes over.
 */
#include "frontend/pages/controls_page.h"

#include <algorithm>
#include <string>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/input_device_page.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/input/control_bindings.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/text/text_database.h"

namespace bm {

// A row's position is not its action number, because the actions jump from 14 to 18: row 15 has id
// 115 and stands for action 18. Code that goes from a row to an action must therefore read this
// table.
const BindableAction kBindableActionTable[kBindableActionCount] = {
    {0, 839},   {1, 840},   {2, 222},   {3, 233},  {4, 399},  {5, 400},  {6, 401},   {7, 402},   {8, 22},
    {9, 238},   {10, 239},  {11, 235},  {12, 236}, {13, 241}, {14, 242}, {18, 1060}, {19, 1165}, {20, 1166},
    {21, 1167}, {22, 1168}, {23, 1169}, {24, 599}, {25, 765}, {26, 600}, {27, 602},  {28, 396},
};

namespace {

// Indexed by the stored useMode, so the order of the entries is fixed by the values 0 to 2.
const char* const kUseModeNames[] = {"[827]", "[828]", "[244]"};
const char* const kOnOffNames[] = {"[134]", "[135]"};

// The first number of a row is the one GetValue and SetValue switch on, and the row's widget id is
// that number plus 1. A new or moved row has to be changed in all of these places.
const SettingRow kControlsSettingTable[4] = {
    {0, 835, kUseModeNames, 0, 2, false, nullptr},
    {1, 367, kOnOffNames, 0, 1, false, nullptr},
    {2, 843, kOnOffNames, 0, 1, false, nullptr},
    {3, 853, nullptr, 0, 50, true, nullptr},
};

// Scale that brings the font's nominal size to 42: a nominal size of 21 gives 2.0. A missing font
// or a size of zero or less counts as 10, which gives 4.2 and avoids the division by zero.
float TextSizeOf(const TextLabel* label) {
    const float nominal = label->font != nullptr ? label->font->NominalSize() : 0.0f;
    return 42.0f / (nominal > 0.0f ? nominal : 10.0f);
}

// One action row: a container with the name right of the middle's left and
// the binding left of its right.
class KeyBindingItemSource final : public FrameBoxItemSource {
public:
    explicit KeyBindingItemSource(ControlsPage& page, const TextDatabase& texts)
        : page_(page), texts_(texts) {
        itemCount = kBindableActionCount;
        visibleRows = 9;
        firstId = kFirstActionRowId;
        initialSelection = 0;
        itemWidth = 880.0f;
        rowHeight = 36.0f;
        intro = false;
        corners = false;
    }
    // Builds the name before the binding, and RefreshBindings counts on that order when it takes
    // the second child as the binding. The index goes into the action table unchecked, so it must
    // lie in 0 to 25.
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override {
        TextLabel* row = CreateTextLabel(box, x, y, width, height, kMenuBoldFont, "", kMenuItemColour);
        if (row == nullptr) return nullptr;
        // The row takes the focus, not its labels; the page's focus callbacks pass the focused
        // flag on to both labels so that they highlight together.
        row->flags |= widget_flag::kSelectable | widget_flag::kNavigable;
        const BindableAction& entry = kBindableActionTable[index];
        // With the width of 880 the name covers 0 to 430 and the binding 450 to 880, leaving a gap
        // of 20 around the middle.
        TextLabel* name = CreateTextLabel(row, 0.0f, 0.0f, width * 0.5f - 10.0f, height, kMenuBoldFont, "",
                                          kMenuItemColour);
        if (name != nullptr) {
            name->text = texts_.GetUiText(entry.nameText);
            name->textFlags = 0x22;
            name->highlightColour = 0xFFFFFFFFu;
            name->textSize = TextSizeOf(name);
            name->flags |= widget_flag::kHighlightOnFocus;
            FitLabelToText(name);
            name->AddAnimator(new FocusHighlightAnimator);
        }
        TextLabel* binding = CreateTextLabel(row, width * 0.5f + 10.0f, 0.0f, width * 0.5f - 10.0f, height,
                                             kMenuBoldFont, "", kMenuItemColour);
        if (binding != nullptr) {
            binding->text = page_.BindingText(entry.action);
            binding->textFlags = 0x20;
            binding->highlightColour = 0xFFFFFFFFu;
            binding->textSize = TextSizeOf(binding);
            binding->flags |= widget_flag::kHighlightOnFocus;
            FitLabelToText(binding);
            binding->AddAnimator(new FocusHighlightAnimator);
        }
        return row;
    }

private:
    ControlsPage& page_;
    const TextDatabase& texts_;
};

void SetFocusedFlag(Widget* w, bool on) {
    if (w == nullptr) return;
    if (on) {
        w->flags |= widget_flag::kFocused;
    } else {
        w->flags &= ~widget_flag::kFocused;
    }
}

}  // namespace

// The clamp keeps each later index into PlayerControlSlots in range. The options are dereferenced
// here unchecked, so CreateControlsPage tests them first.
ControlsPage::ControlsPage(Widget* parentIn, FrontEnd& frontEnd, int32_t slotIn)
    : SettingsList(parentIn, {4, 4, kControlsSettingTable, "[137]"}, *frontEnd.Options),
      slot(std::clamp(slotIn, 0, kControllerSlots - 1)),
      frontEnd_(frontEnd) {
    PlayerControls& pc = PlayerControlSlots[slot];
    const bool keyboard = pc.kind == kSlotKeyboard;
    // The panel of the bindings goes into the background before the rows,
    // so that the rows stay in front of it.
    background = CreateBackground(this, {title, false}, true);
    Widget* under = background != nullptr ? static_cast<Widget*>(background) : this;
    CreateImageWidget(under, 122.0f, 286.0f, 1080.0f, 364.0f, "BGrounds\\ControlsConfigArea.tga");
    // Called from this constructor's body, where slot is already set and virtual calls reach this
    // class. A keyboard passes 1 instead of 0 because row 0 is disabled for it just below.
    Build(310.0f, 152.0f, keyboard ? 1 : 0);
    SetRowEnabled(0, pc.kind == kSlotGameController);
    SetRowEnabled(2, pc.ffCapable != 0);
    TextLabel* device = CreateTextLabel(under, 640.0f, 110.0f, 0.0f, 42.0f, kMenuBoldFont, "", 0xFFC8C8C8u);
    if (device != nullptr) {
        device->text = pc.instance.instanceName;
        device->textFlags = 0x21;
        FitLabelToText(device);
    }
    // Starts the edit set from the live one. Without this, the first RefreshBindings would
    // overwrite the live bindings with whatever the edit set held before.
    std::copy(std::begin(pc.bindings), std::end(pc.bindings), std::begin(pc.editBindings));
    KeyBindingItemSource source(*this, frontEnd_.Database);
    keyList = CreateFrameBox(under, source);
    // The setting rows start at 152 and take four steps, so the list begins 8 below them.
    if (keyList != nullptr)
        PlaceWidget(keyList, 200.0f, 152.0f + 4.0f * kRowStep + 8.0f, keyList->layout.width,
                    keyList->layout.height);
}

// Searches by action because the numbers have gaps: 18 finds text 1060, while 15 has no row.
std::string ControlsPage::ActionName(int32_t action, const TextDatabase& texts) {
    for (const BindableAction& entry : kBindableActionTable)
        if (entry.action == action) return texts.GetUiText(entry.nameText);
    return "Error";
}

// Reads the live set, so a captured binding shows up only after it has been copied there. A
// negative type gets its text without the glyph, whatever its device.
std::string ControlsPage::BindingText(int32_t action) const {
    const ActionBinding& b = PlayerControlSlots[slot].bindings[action];
    std::string text = b.text;
    if (b.type >= 0 && b.device == kBindingKeyboard && slot != 0) text = "${Tastchen} " + text;
    return text;
}

int32_t ControlsPage::GetValue(int32_t row) {
    const PlayerControls& pc = PlayerControlSlots[slot];
    switch (row) {
        case 0:
            return pc.useMode;
        case 1:
            return pc.autoRueck;
        case 2:
            return pc.useFF;
        case 3:
            return pc.deadZone;
        default:
            return 0;
    }
}

// Writes to the live slot at once, and no old value is kept to go back to.
void ControlsPage::SetValue(int32_t row, int32_t value) {
    PlayerControls& pc = PlayerControlSlots[slot];
    switch (row) {
        case 0:
            pc.useMode = value;
            break;
        case 1:
            pc.autoRueck = value;
            break;
        case 2:
            pc.useFF = value;
            break;
        case 3:
            pc.deadZone = value;
            break;
        default:
            break;
    }
}

// Nothing is compared, so a value changed and then set back still leads to a save.
void ControlsPage::OnValueChanged(int32_t, int32_t) {
    modified = true;
}

// While the page is closing its widgets are going away, so the event is ignored. Ids 1 to 4 map to
// value labels 0 to 3; an action row clears the flag on both of its labels.
void ControlsPage::OnFocusLost(Widget* widget, Widget*, int32_t) {
    if (closing || widget == nullptr) return;
    if (widget->id >= 1 && widget->id <= 4) {
        SetFocusedFlag(ValueLabel(static_cast<int32_t>(widget->id) - 1), false);
    } else if (widget->id >= kFirstActionRowId && widget->id < kFirstActionRowId + kBindableActionCount) {
        for (Widget* c = widget->firstChild; c != nullptr; c = c->nextSibling)
            SetFocusedFlag(c, false);
    }
}

// Marks an action row's labels, then hands the event to SettingsList whichever row got the focus.
void ControlsPage::OnFocusGained(Widget* old, Widget* now, int32_t slotIndex) {
    if (closing) return;
    if (now != nullptr && now->id >= kFirstActionRowId &&
        now->id < kFirstActionRowId + kBindableActionCount) {
        for (Widget* c = now->firstChild; c != nullptr; c = c->nextSibling)
            SetFocusedFlag(c, true);
    }
    SettingsList::OnFocusGained(old, now, slotIndex);
}

void ControlsPage::OnOtherKey(int32_t key, int32_t slotIndex) {
    UiInput* input = root != nullptr ? root->input : nullptr;
    Widget* focused = input != nullptr && slotIndex >= 0 && slotIndex < UiInput::kSources
                          ? input->focus[slotIndex]
                          : nullptr;
    // Id 0 stands for no focus, no input or a slot out of range; it matches none of the row tests
    // below, so only the leaving keys still work.
    const uint32_t focusedId = focused != nullptr ? focused->id : 0;
    // Row id 4 is the last setting and 100 the first action, so these two cases join the lists in
    // both directions. The constructor never disables row 4, which keeps it a valid target for Up.
    if (key == ui_key::kDown && focusedId == 4) {
        Widget* first = FindById(kFirstActionRowId, firstChild);
        if (first != nullptr && input != nullptr) {
            PlaySound(1);
            input->SetFocus(slotIndex, first);
        }
        return;
    }
    if (key == ui_key::kUp && focusedId == kFirstActionRowId) {
        Widget* last = FindById(4, firstChild);
        if (last != nullptr && input != nullptr) {
            PlaySound(1);
            input->SetFocus(slotIndex, last);
        }
        return;
    }
    // Focus on id 115 gives table row 15 and so action 18. The page counts as modified as soon as
    // the prompt opens, even if the capture changes nothing.
    if (key == ui_key::kConfirm && focusedId >= kFirstActionRowId &&
        focusedId < kFirstActionRowId + kBindableActionCount) {
        PlaySound(0);
        CreatePressKeyPrompt(*this, slot, kBindableActionTable[focusedId - kFirstActionRowId].action);
        modified = true;
        return;
    }
    // Confirm gets here only when no action row has the focus, and then it acts like Cancel: both
    // save a modified slot. The save has to come before Leave, which destroys the page.
    if (key == ui_key::kConfirm || key == ui_key::kCancel) {
        PlaySound(2);
        if (modified) SaveControlMappings(slot);
        Leave();
    }
}

// The closing flag goes up before anything else because creating the next page and destroying this
// one can move the focus. No member may be used after the call.
void ControlsPage::Leave() {
    closing = true;
    CreateInputDevicePage(frontEnd_.Root, frontEnd_);
    Widget::Destroy(this);
}

bool ControlsPage::Update(float) {
    if (PlayerControlSlots[slot].device != nullptr) return true;
    // The device is gone: back to the device list without saving.
    closing = true;
    // Unlike Leave, this does not destroy the page itself; the false result tells the caller that
    // the page is finished.
    CreateInputDevicePage(frontEnd_.Root, frontEnd_);
    return false;
}

// Goes through all rows because one capture can change two actions, the new owner of a control and
// the one that lost it. Actions without a row, such as 15 to 17, keep their live binding.
void ControlsPage::RefreshBindings() {
    PlayerControls& pc = PlayerControlSlots[slot];
    for (int32_t row = 0; row < kBindableActionCount; ++row) {
        const int32_t action = kBindableActionTable[row].action;
        // Copied before the widget lookup, so a missing row loses only its display and not its
        // binding; BindingText below then reads the new value.
        pc.bindings[action] = pc.editBindings[action];
        Widget* item = FindById(kFirstActionRowId + static_cast<uint32_t>(row), firstChild);
        if (item == nullptr || item->firstChild == nullptr) continue;
        auto* binding = dynamic_cast<TextLabel*>(item->firstChild->nextSibling);
        if (binding != nullptr) binding->text = BindingText(action);
    }
}

// ---- The prompt -----------------------------------------------------------------------

PressKeyPrompt::PressKeyPrompt(ControlsPage& pageIn, int32_t slotIn, int32_t actionIn)
    : PlainPage(&pageIn), slot(slotIn), action(actionIn), page(pageIn) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    ImageWidget* panel = CreateImageWidget(this, 0.0f, 0.0f, 783.0f, 577.0f, "BGrounds\\Fleck02.tga");
    if (panel != nullptr) panel->CenterOnScreen();
    messageLabel = CreateTextLabel(panel != nullptr ? static_cast<Widget*>(panel) : this, 135.0f, 220.0f,
                                   540.0f, 60.0f, "Fonts\\VecFontNu.vtf", "[855]", 0xFFC8C8C8u);
    if (messageLabel != nullptr) messageLabel->textFlags = 0x311;
    // With the focus here, keys go to the prompt's empty OnKey instead of operating the page
    // underneath.
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);
}

// Runs in two phases. The first call captures; without a conflict it returns false and the prompt
// ends. With one, holdTime becomes 2 and later calls only count down: at a dt of 0.5 the fourth of
// them reaches 0 and returns false, so no second capture starts.
bool PressKeyPrompt::Update(float dt) {
    if (holdTime > 0.0f) {
        holdTime -= dt;
        return holdTime > 0.0f;
    }
    const CaptureResult result = CaptureBinding(slot, action);
    if (result.clearedAction >= 0) {
        PlaySound(0);
        if (messageLabel != nullptr && root != nullptr) {
            const TextDatabase* texts = root->textDb;
            std::string message = texts != nullptr ? texts->GetUiText(856) : "";
            message += "\n";
            message += texts != nullptr ? ControlsPage::ActionName(result.clearedAction, *texts) : "Error";
            messageLabel->text = message;
        }
        holdTime = 2.0f;
    }
    // Needed on each outcome, so it stands before the result is judged. A quit request ends the
    // prompt at once, even with a notice set.
    page.RefreshBindings();
    return result.clearedAction >= 0 && !result.quit;
}

// Ids are one-based: 4 gives slot 3, and both 1 and 0 give slot 0. Missing options also return
// null.
ControlsPage* CreateControlsPage(int32_t controllerId, Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr || frontEnd.Options == nullptr) return nullptr;
    return new ControlsPage(parent, frontEnd, std::max(controllerId - 1, 0));
}

// The prompt becomes a child of the page and keeps a reference to it, so it must not outlive the
// page.
PressKeyPrompt* CreatePressKeyPrompt(ControlsPage& page, int32_t slot, int32_t action) {
    return new PressKeyPrompt(page, slot, action);
}

}  // namespace bm
