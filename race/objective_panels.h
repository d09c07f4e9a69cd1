#pragma once
// The info box of the first race screen as the mission objectives use it:
// an objective shows its progress on a panel of the box. Panels are named
// by an id: an opponent's shared combo panel by the car + 8, the player's
// damage panel by 5, the damage-caused panel by 28, and every other
// objective's own panel by a number from 1000 on that the box hands out.
// Without a box (no HUD, split screen) nothing is shown and the calls
// answer -1 or false; calls about an id without a panel do nothing.
//
// Main thread.

#include <cstdint>

namespace bm {

// The modes of the combo panel, one per objective kind that concerns one
// opponent.
enum class ComboMode : int32_t { Hits = 0, Destroy = 1, Stop = 2, Bombs = 3, Shots = 4 };

// The kinds of panel an objective makes for itself.
enum class OwnPanel : int32_t { Contact, OppDamage, FrightMeter, CarDistance, Time };

inline constexpr int32_t kPanelDamage = 5;
inline constexpr int32_t kPanelDamageCaused = 28;

class ObjectivePanels {
public:
    virtual ~ObjectivePanels() = default;
    // The car's combo panel (made when there is none) with the mode
    // switched on; a target of 0 or more is the count the mode aims at.
    // False without a box.
    virtual bool ShowComboMode(int32_t car, ComboMode mode, int32_t target, bool stars) = 0;
    // The mode switched off; the panel closes when no mode is left.
    virtual void HideComboMode(int32_t car, ComboMode mode) = 0;
    virtual void SetComboStars(int32_t car, ComboMode mode, int32_t count) = 0;
    // A panel of the objective's own for the car (its colour; a car outside
    // 0 ... 15 gets none): its id, -1 without a box.
    virtual int32_t AddOwnPanel(OwnPanel kind, int32_t car, bool stars) = 0;
    // The first open damage (5) or damage-caused (28) panel, made when
    // there is none, with five stars shown: its id, -1 without a box.
    virtual int32_t UseStandardPanel(int32_t id) = 0;
    // The stars earned (0 ... 5, shown); a negative count hides them.
    virtual void SetPanelStars(int32_t id, int32_t count) = 0;
    // A fright meter's fright (0 ... 100) or a time panel's time left.
    virtual void SetPanelValue(int32_t id, float value) = 0;
    // A car distance panel's limits (0: none).
    virtual void SetDistanceLimits(int32_t id, float minimum, float maximum) = 0;
    // The panel fades out and goes; false when there is none.
    virtual bool CloseInfoPanel(int32_t id) = 0;
};

}  // namespace bm
