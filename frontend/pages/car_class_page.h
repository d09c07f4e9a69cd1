#pragma once
// The car page: the player picks the car for the next race. The cars the
// race allows are grouped in classes; the page shows one class at a time as
// a title between two arrows (Left and Right step the class), its cars in a
// scrolling frame box (locked cars with a lock glyph), the turning preview
// of the focused car, four value bars of that car and, when the race allows
// it, the paint swatches (Page Up and Page Down). Confirm on a released car
// starts the free race or the career's mission behind the loading page;
// Cancel goes back to the page the player came from.
//
// Thread rule: main thread only. Confirm and Cancel wait for a running
// preview load first, so that the race never loads beside it.

#include <array>
#include <cstdint>
#include <memory>

#include "frontend/data_lists.h"
#include "frontend/pages/selection_rows.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class CarListWidget;
class CarPreviewWidget;
class FrontEnd;
class ImageGroupWidget;
class ImageWidget;
class TextLabel;
struct IdFilter;

// The car id of the current class's selected car; 0 without classes.
int32_t SelectedCar(const CarClassList& list);

// The four value bars of a car (car table, the car's column): top speed
// (row 10), 1 / row 56, grip (row 20 - 0.1 row 28 - 0.1 row 43, 0 ... 2.2)
// and class value (row 4).
std::array<float, 4> CarStatValues(const TextDatabase& database, int32_t car);

class CarClassPage;

// The rows of the car box: one label per car of the current class.
class CarItemSource final : public FrameBoxItemSource {
public:
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override;
    CarClassPage* page = nullptr;
};

class CarClassPage final : public PlainPage {
public:
    static constexpr int32_t kLockedCar = 49;  // shown for every locked car

    CarClassPage(Widget* parent, FrontEnd& frontEnd, const IdFilter* filter, bool paintSelector);
    // Recomputes the career's car availability.
    ~CarClassPage() override;
    CarClassPage(const CarClassPage&) = delete;
    CarClassPage& operator=(const CarClassPage&) = delete;

    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    // The box of the current class's cars, focused at the class's selection.
    void RebuildCarBox();
    [[nodiscard]] bool CarReleased(const CarListEntry& entry) const;

    FrontEnd& frontEnd;
    BackgroundWidget* background = nullptr;
    CarPreviewWidget* preview = nullptr;
    TextLabel* title = nullptr;
    FrameBox* carBox = nullptr;
    ImageWidget* leftArrow = nullptr;
    ImageWidget* rightArrow = nullptr;
    int32_t selectedCar = 0;
    CarClassList cars;
    CarListWidget* paintSelector = nullptr;
    int32_t paintIndex = -1;
    ImageGroupWidget* buttonHint = nullptr;
    CarValueBars bars;  // the focused car's values

private:
    void Start();
    void Back();
    [[nodiscard]] int32_t ModelColumn(int32_t car) const;
    CarItemSource source_;
    bool firstBox_ = true;
};

// Null without a parent. The filter (may be null: every car) is copied into
// the class list as it is built.
CarClassPage* CreateCarClassPage(Widget* parent, FrontEnd& frontEnd, const IdFilter* filter,
                                 bool paintSelector);

// The free race of the menus from the race setup's chosen track, car and
// colour and the game options' race options; false (and a log line) when the
// game folder holds no data pack or no script system exists.
[[nodiscard]] bool PrepareMenuFreeRace(FrontEnd& frontEnd);

}  // namespace bm
