#pragma once
// The objectives' panels in the info box of the first race screen
// (race/objective_panels.h): the box is looked up in every call.
//
// Main thread.

#include "race/objective_panels.h"

namespace bm {

class HudInfoBox;
class HudInfoPanel;
class OpponentComboPanel;
struct HudScreen;

class GameObjectivePanels final : public ObjectivePanels {
public:
    // The screen whose box the objectives use.
    explicit GameObjectivePanels(HudScreen* screen) : screen_(screen) {}

    bool ShowComboMode(int32_t car, ComboMode mode, int32_t target, bool stars) override;
    void HideComboMode(int32_t car, ComboMode mode) override;
    void SetComboStars(int32_t car, ComboMode mode, int32_t count) override;
    int32_t AddOwnPanel(OwnPanel kind, int32_t car, bool stars) override;
    int32_t UseStandardPanel(int32_t id) override;
    void SetPanelStars(int32_t id, int32_t count) override;
    void SetPanelValue(int32_t id, float value) override;
    void SetDistanceLimits(int32_t id, float minimum, float maximum) override;
    bool CloseInfoPanel(int32_t id) override;

private:
    HudInfoBox* Box() const;
    HudInfoPanel* Find(int32_t id) const;
    OpponentComboPanel* Combo(int32_t car) const;

    HudScreen* screen_;
};

}  // namespace bm
