#pragma once
// The garage of the career: the cars the player has collected, one row per
// filled garage slot (a slot still locked shows a lock glyph), the focused
// slot's car turning in the preview and four bars of its driving values. A
// viewing page: the list moves the focus, Cancel goes back to the career
// hub.
//
// Thread rule: main thread only; Cancel waits for a running preview load.

#include <cstdint>
#include <vector>

#include "frontend/pages/selection_rows.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class CarPreviewWidget;
class FrontEnd;
class GaragePage;
struct GameOptions;

// The filled garage slots in slot order (a slot whose car is above 0).
std::vector<int32_t> FilledGarageSlots(const GameOptions& options);

// The rows of the garage list: the car's name, a lock glyph for a locked
// slot.
class GarageItemSource final : public FrameBoxItemSource {
public:
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override;
    GaragePage* page = nullptr;
};

class GaragePage final : public PlainPage {
public:
    static constexpr int32_t kLockedCar = 49;  // shown for a locked slot's unreleased car

    GaragePage(Widget* parent, FrontEnd& frontEnd);
    // Recomputes the career's case cars.
    ~GaragePage() override;
    GaragePage(const GaragePage&) = delete;
    GaragePage& operator=(const GaragePage&) = delete;

    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    // The list of the filled slots, focused on the first.
    void RebuildGarageList();
    // The car of garage slot (-1 outside the slots) and whether the slot is
    // unlocked.
    [[nodiscard]] int32_t SlotCar(int32_t slot) const;
    [[nodiscard]] bool SlotUnlocked(int32_t slot) const;
    // The car the preview shows for a slot: its own car when the career has
    // released it or the slot is unlocked, else the stand-in car.
    [[nodiscard]] int32_t PreviewCarOf(int32_t slot) const;

    FrontEnd& frontEnd;
    BackgroundWidget* background = nullptr;
    CarPreviewWidget* preview = nullptr;
    FrameBox* garageList = nullptr;
    CarValueBars bars;           // the focused car's values
    std::vector<int32_t> slots;  // the listed slots, one per row

private:
    GarageItemSource source_;
};

// Null without a parent.
GaragePage* CreateGaragePage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
