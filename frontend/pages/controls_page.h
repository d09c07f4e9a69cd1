#pragma once
// The controls page of one controller slot: four settings of the slot (use
// mode, automatic reverse, force feedback, dead zone) and the bindings of
// 26 actions. Choosing an action opens the key prompt, which captures the
// next control the player operates; a control that another action had
// moves to the new one, and the prompt names the action that lost it.
// Leaving the page after a change saves the slot ("CtrlMappings.ini").
//
// Thread rule: main thread only. The capture blocks the frame loop; it
// keeps polling the input, which pumps the window's messages, and ends when
// the program is asked to quit.

#include <cstdint>
#include <string>

#include "frontend/ui/menu_page.h"
#include "frontend/ui/settings_list.h"

namespace bm {

class FrameBox;
class FrontEnd;
class TextDatabase;
class TextLabel;

struct BindableAction {
    int32_t action;
    int32_t nameText;  // UI text of its name
};
inline constexpr int32_t kBindableActionCount = 26;
extern const BindableAction kBindableActionTable[kBindableActionCount];

// The ids of the action rows: 100 + row.
inline constexpr uint32_t kFirstActionRowId = 100;

class ControlsPage final : public SettingsList {
public:
    ControlsPage(Widget* parent, FrontEnd& frontEnd, int32_t slot);
    bool Update(float dt) override;
    void OnFocusLost(Widget* lost, Widget* now, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;
    int32_t GetValue(int32_t row) override;
    void SetValue(int32_t row, int32_t value) override;
    void OnOtherKey(int32_t key, int32_t slot) override;
    void OnValueChanged(int32_t row, int32_t value) override;

    // Copies the listed actions' edited bindings into the live set and
    // shows them.
    void RefreshBindings();
    // The name of an action ("Error" when no row lists it).
    static std::string ActionName(int32_t action, const TextDatabase& texts);
    // The binding text of an action of the slot (a keyboard control of
    // another slot than 0 with the keyboard glyph in front).
    std::string BindingText(int32_t action) const;

    int32_t slot = 0;
    FrameBox* keyList = nullptr;
    bool modified = false;

private:
    void Leave();
    FrontEnd& frontEnd_;
};

// The press-a-key prompt over the controls page.
class PressKeyPrompt final : public PlainPage {
public:
    PressKeyPrompt(ControlsPage& page, int32_t slot, int32_t action);
    bool Update(float dt) override;
    void OnKey(int32_t, int32_t) override {}

    int32_t slot;
    int32_t action;
    ControlsPage& page;
    TextLabel* messageLabel = nullptr;
    float holdTime = 0.0f;  // seconds the conflict notice stays; 0 while capturing
};

// Controller id 1 to 4 (slot id - 1; 0 below); null without a parent.
ControlsPage* CreateControlsPage(int32_t controllerId, Widget* parent, FrontEnd& frontEnd);
PressKeyPrompt* CreatePressKeyPrompt(ControlsPage& page, int32_t slot, int32_t action);

}  // namespace bm
