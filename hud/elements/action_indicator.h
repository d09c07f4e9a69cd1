#pragma once
// The action indicator ('aind'): a small icon with a short text at the
// top-right corner of the safe area of the first race view, which mission
// scripts switch on and off (Engine.SetActionIndicator) to tell the player
// an action is available. It pops up when it changes, fades in and out, may
// hide itself after a show time, and slides outwards while fading.
//
// Main thread.

#include <cstdint>
#include <string>

#include "hud/core/hud.h"

namespace bm {

// The grid of 64 x 64-pixel icon cells of a texture; none (0 columns or
// rows) for a texture smaller than one cell.
struct ActionIconGrid {
    int32_t cols = 0;
    int32_t rows = 0;
    bool valid() const { return cols > 0 && rows > 0; }
    // The texture rectangle of an icon: wraps around the grid.
    void Cell(int32_t icon, float out[4]) const;
};
ActionIconGrid ActionIconGridOf(int32_t textureWidth, int32_t textureHeight);

class HudActionIndicator final : public HudElement {
public:
    HudActionIndicator() { tag = kHudTagActionIndicator; }

    void Reset() override;
    void Update(float dt) override;
    void Draw() override;

    // At most 255 characters; pops while the screen is shown.
    void SetText(const char* newText);
    void SetActive(bool on);
    // A text (or number's text), icon and show time, switched on.
    void Show(const std::string& newText, int32_t newIcon, float newShowTime);

    char text[256] = {};
    int32_t icon = 0;
    float pop = 0.0f;
    float showTime = 0.0f;  // seconds; 0 or less: until switched off
    float shownFor = 0.0f;
    bool active = false;

private:
    bool ScreenShown() const;
};

}  // namespace bm
