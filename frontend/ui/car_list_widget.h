#pragma once
// The column of paint swatches of the car page: one small box per palette
// colour, 30 units apart from y = 150 down, each with a frame that lights up
// for the current colour. Page Up and Page Down step the colour while the
// column is shown.

#include <array>
#include <cstdint>

#include "frontend/ui/image_widgets.h"

namespace bm {

class BoxWidget;

// Where the column's swatches lie under the widget: the first swatch's
// place, the swatch and frame edges and the step from row to row.
struct PaintColumnLayout {
    float columnX = 121.0f;
    float firstRowY = 150.0f;
    float swatchSize = 20.0f;
    float frameSize = 24.0f;
    float rowSpacing = 30.0f;
};

class CarListWidget final : public ColourCycleWidget {
public:
    explicit CarListWidget(Widget* parent, const PaintColumnLayout& layout = PaintColumnLayout{});

    // Page Up: the previous colour, Page Down: the next, only while shown;
    // every key stops here.
    void OnKey(int32_t key, int32_t slot) override;
    // The index moves only to a colour of the palette; the lit frame follows.
    void SetIndex(int32_t value) override;
    void Next() override;
    void Previous() override;
    // Hiding also puts the lit frame out.
    void SetVisible(bool on);

    static constexpr uint32_t kFrameColour = 0x80000000u;

    // Two per palette colour: its frame, then its swatch (children of this
    // widget).
    std::array<BoxWidget*, 20> items{};

private:
    void Light(bool on);
};

// A new column under the parent; null without a parent.
CarListWidget* CreateCarListWidget(Widget* parent);
// The small column of a player's panel on the class-and-car page: 10-unit
// swatches 15 units apart from the widget's corner, the widget at (-30, 44)
// of the panel on a left panel, else at (420, 44).
CarListWidget* CreatePanelPaintColumn(Widget* panel, bool leftSide);

}  // namespace bm
