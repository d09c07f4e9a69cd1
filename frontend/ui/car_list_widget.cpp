#include "frontend/ui/car_list_widget.h"

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"

namespace bm {

CarListWidget::CarListWidget(Widget* parentIn) : ColourCycleWidget(parentIn) {
    float y = kFirstRowY;
    const float border = (kFrameSize - kSwatchSize) / 2.0f;
    for (int32_t i = 0; i < paletteCount; ++i) {
        BoxWidget* frame = CreateBoxWidget(this);
        PlaceWidget(frame, kColumnX - border, y - border, kFrameSize, kFrameSize);
        frame->SetColour(kFrameColour);
        frame->AddAnimator(new FocusHighlightAnimator);
        BoxWidget* swatch = CreateBoxWidget(this);
        PlaceWidget(swatch, kColumnX, y, kSwatchSize, kSwatchSize);
        swatch->SetColour(palette[i]);
        swatch->AddAnimator(new FocusHighlightAnimator);
        items[static_cast<size_t>(2 * i)] = frame;
        items[static_cast<size_t>(2 * i + 1)] = swatch;
        y += kRowSpacing;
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

}  // namespace bm
