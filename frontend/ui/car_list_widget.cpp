/*
 * Shows a palette as a column of boxes and keeps the frame of the chosen colour lit. The
 * constructor stores each colour's two boxes side by side, so colour i has its frame at 2 * i in
 * items. The choice itself lives in the base class: a change puts out the old frame, lets the base
 * move the index, then lights the new one.
 */
#include "frontend/ui/car_list_widget.h"

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"

namespace bm {

CarListWidget::CarListWidget(Widget* parentIn, const PaintColumnLayout& column)
    : ColourCycleWidget(parentIn) {
    float y = column.firstRowY;
    // The frame sticks out equally on each side: with 24 and 20 the border is 2, so a swatch at
    // (121, 150) gets its frame at (119, 148).
    const float border = (column.frameSize - column.swatchSize) / 2.0f;
    for (int32_t i = 0; i < paletteCount; ++i) {
        BoxWidget* frame = CreateBoxWidget(this);
        PlaceWidget(frame, column.columnX - border, y - border, column.frameSize, column.frameSize);
        frame->SetColour(kFrameColour);
        frame->AddAnimator(new FocusHighlightAnimator);
        BoxWidget* swatch = CreateBoxWidget(this);
        PlaceWidget(swatch, column.columnX, y, column.swatchSize, column.swatchSize);
        swatch->SetColour(palette[i]);
        swatch->AddAnimator(new FocusHighlightAnimator);
        // With 20 places in items, the palette must not exceed ten colours.
        items[static_cast<size_t>(2 * i)] = frame;
        items[static_cast<size_t>(2 * i + 1)] = swatch;
        y += column.rowSpacing;
    }
    Light(true);
}

void CarListWidget::Light(bool on) {
    if (index < 0 || index >= paletteCount) return;
    BoxWidget* frame = items[static_cast<size_t>(2 * index)];
    if (frame == nullptr) return;
    if (on) {
        frame->flags |= widget_flag::kFocused;
    } else {
        frame->flags &= ~widget_flag::kFocused;
    }
}

void CarListWidget::SetIndex(int32_t value) {
    // Light works on the current index, so the old frame must go dark before the base class
    // changes it. If the index stays, the same frame is lit again.
    Light(false);
    ColourCycleWidget::SetIndex(value);
    Light(true);
}

void CarListWidget::Next() {
    Light(false);
    ColourCycleWidget::Next();
    Light(true);
}

void CarListWidget::Previous() {
    Light(false);
    ColourCycleWidget::Previous();
    Light(true);
}

void CarListWidget::SetVisible(bool on) {
    if (on) {
        flags |= widget_flag::kVisible;
    } else {
        Light(false);
        flags &= ~widget_flag::kVisible;
    }
}

void CarListWidget::OnKey(int32_t key, int32_t /*slot*/) {
    if (!IsVisible()) return;
    if (key == ui_key::kPageUp) {
        Previous();
    } else if (key == ui_key::kPageDown) {
        Next();
    }
}

CarListWidget* CreateCarListWidget(Widget* parent) {
    if (parent == nullptr) return nullptr;
    return new CarListWidget(parent);
}

CarListWidget* CreatePanelPaintColumn(Widget* panel, bool leftSide) {
    if (panel == nullptr) return nullptr;
    PaintColumnLayout column;
    column.columnX = 0.0f;
    column.firstRowY = 0.0f;
    column.swatchSize = 10.0f;
    column.frameSize = 14.0f;
    column.rowSpacing = 15.0f;
    auto* widget = new CarListWidget(panel, column);
    // The height is ten row steps of 15.
    PlaceWidget(widget, leftSide ? -30.0f : 420.0f, 44.0f, 10.0f, 15.0f * 10.0f);
    return widget;
}

}  // namespace bm
