#pragma once
// The map view's legends: the button legend (tag 'lgnd', bottom-right) that
// explains the map's controls, collapsed to its title row or open, and the
// symbol legend (tag 'icon', top-left) that explains the map's icons and
// comes in while the button legend is open. The map's legend key toggles
// both. Main thread.

#include <cstdint>
#include <string>

#include "hud/core/hud.h"

namespace bm {

struct HudElementData;

class HudButtonLegend final : public HudElement {
public:
    // withTarget: the map lets the player set a navigation target ("Set
    // Target" row).
    HudButtonLegend(const HudElementData* data, bool withTarget);
    void Update(float dt) override;
    void Draw() override;
    int32_t RowCount() const { return withTarget_ ? 7 : 6; }

    bool toggledThisFrame = false;
    bool expanded = false;
    float expansion = 0.0f;

private:
    const HudElementData* data_;
    bool withTarget_;
};

class HudSymbolLegend final : public HudElement {
public:
    explicit HudSymbolLegend(const HudElementData* data);
    void Update(float dt) override;
    void Draw() override;

    bool open = false;
    float expansion = 0.0f;

private:
    const HudElementData* data_;
};

// The legend key: toggles the button legend (once a frame) and brings the
// symbol legend with it.
void ToggleMapLegends(HudButtonLegend* buttons, HudSymbolLegend* symbols);
// The slide of a legend's point away from the screen's centre while it
// fades in (x and y in place).
void SlideLegendPoint(const HudScreen& screen, float alpha, float& x, float& y);
// expansion after dt seconds towards open (1) or closed (0).
float StepLegendExpansion(float expansion, bool open, float dt);

}  // namespace bm
