#pragma once
// The input device page: the four controller slots of the input layer with
// their devices' names; choosing one makes it the selected slot and opens
// its controls page, back returns to the career menu.
//
// Thread rule: main thread only.

#include <cstdint>

#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;
class TextLabel;

class InputDevicePage final : public PlainPage {
public:
    InputDevicePage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

    BackgroundWidget* background = nullptr;
    bool slotPresent[4] = {};
    TextLabel* nameLabels[4] = {};
    TextLabel* numberLabels[4] = {};

private:
    FrontEnd& frontEnd_;
};

// Null without a parent.
InputDevicePage* CreateInputDevicePage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
