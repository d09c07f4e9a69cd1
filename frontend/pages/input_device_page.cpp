/*
 * Builds one row per controller slot, a number label and a name label, and turns the confirmed row
 * into the RaceOptions entry kRaceOptInputSlot. The constructor settles the selected slot first,
 * because the number's mark and colour and the initial focus depend on it. It also loads the
 * bindings of the occupied slots before a controls page can be opened. OnKey works from the
 * focused label's id, and both ways out create the next page before destroying this one.
 */
#include "frontend/pages/input_device_page.h"

#include <cstdio>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/controls_page.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/input/control_bindings.h"
#include "platform/input/input.h"
#include "platform/log.h"

namespace bm {

InputDevicePage::InputDevicePage(Widget* parentIn, FrontEnd& frontEnd)
    : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    BackgroundDesc desc;
    desc.title = "[137]";
    background = CreateBackground(this, desc, true);
    Widget* under = background != nullptr ? static_cast<Widget*>(background) : this;
    int32_t selected = 0;
    if (frontEnd_.Options != nullptr) {
        // A reference, so the corrections below are stored in the race options and do not just
        // serve this page.
        int32_t& option = frontEnd_.Options->RaceOptions[kRaceOptInputSlot];
        // A key of the second, third or fourth controller selects its own slot.
        const int32_t source = root != nullptr && root->input != nullptr ? root->input->currentSource : 0;
        // Source 0 overrides nothing, so the stored slot stands when the page was opened from
        // there.
        if (source > 0 && source < kControllerSlots) option = source;
        // The range tests guard the array index and must come first. Slot 0 is the fallback even
        // when it has no device itself, which is why the focus step at the end checks slotPresent
        // again.
        if (option < 0 || option >= kControllerSlots || !PlayerControlSlots[option].device) option = 0;
        selected = option;
    }
    for (int32_t n = 0; n < kControllerSlots; ++n) {
        const float y = 206.0f + 60.0f * static_cast<float>(n);
        PlayerControls& pc = PlayerControlSlots[n];
        slotPresent[n] = pc.device != nullptr;
        TextLabel* name = CreateTextLabel(under, 356.0f, y, 320.0f, 42.0f, kMenuBoldFont, "", 0xFF726856u);
        nameLabels[n] = name;
        if (name != nullptr) {
            // The device's own name is shown as it is, never looked up.
            name->text = slotPresent[n] ? pc.instance.instanceName : "...";
            name->textFlags = 0x20;
            // The id is the slot index plus one, which OnKey undoes: slot 2 carries id 3.
            name->id = static_cast<uint32_t>(n + 1);
            if (slotPresent[n]) {
                name->flags |= widget_flag::kSelectable | widget_flag::kNavigable;
                name->SetColour(kMenuItemColour);
            }
            name->AddAnimator(new FocusHighlightAnimator);
        }
        // The controls page starts from the stored bindings.
        if (slotPresent[n] && !LoadControlMappings(n))
            LogLine("Controls: slot %d keeps its default bindings\n", n + 1);
        char number[32];
        // The mark is set only here; it need not follow a later choice, because choosing a slot
        // leaves the page.
        std::snprintf(number, sizeof number, n == selected ? "${Pin}%i." : "%i.", n + 1);
        TextLabel* label = CreateTextLabel(under, 308.0f, y, 32.0f, 42.0f, kMenuBoldFont, number,
                                           n == selected ? 0xFF80FF80u : 0xFFC8C8C8u);
        numberLabels[n] = label;
        if (label != nullptr) label->textFlags = 0x22;
    }
    TextLabel* focus = nameLabels[selected];
    if (focus != nullptr && slotPresent[selected] && root != nullptr && root->input != nullptr)
        root->input->SetFocus(focus->focusSlot, focus);
}

void InputDevicePage::OnKey(int32_t key, int32_t slot) {
    Widget* focused = nullptr;
    if (root != nullptr && root->input != nullptr && slot >= 0 && slot < UiInput::kSources)
        focused = root->input->focus[slot];
    if (key == ui_key::kConfirm && focused != nullptr && focused->id > 0 && focused->id <= 4) {
        PlaySound(0);
        const auto chosen = static_cast<int32_t>(focused->id) - 1;
        if (frontEnd_.Options != nullptr) frontEnd_.Options->RaceOptions[kRaceOptInputSlot] = chosen;
        // The controls page counts slots from one, while the option just stored counts from zero.
        CreateControlsPage(chosen + 1, frontEnd_.Root, frontEnd_);
        Widget::Destroy(this);
        return;
    }
    // Back through the shared slot only (the copies to the sources' own
    // slots are not answered).
    if (key == ui_key::kCancel && slot == 0) {
        PlaySound(2);
        CreateCareerMenuPage(frontEnd_.Root, frontEnd_);
        Widget::Destroy(this);
    }
}

InputDevicePage* CreateInputDevicePage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new InputDevicePage(parent, frontEnd);
}

}  // namespace bm
