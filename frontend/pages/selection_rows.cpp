#include "frontend/pages/selection_rows.h"

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/resources.h"

namespace bm {

namespace {

constexpr uint32_t kLockedRowColour = 0xFF726856u;
constexpr uint32_t kLockedRowHighlight = 0xFFA69575u;

}  // namespace

TextLabel* CreateSelectionRow(FrameBox* box, float x, float y, float width, float height, std::string text,
                              bool released) {
    if (!released) text += " ${Schloss}";
    TextLabel* label = CreateTextLabel(box, x, y, width, height, kMenuBoldFont, text.c_str(),
                                       released ? kSelectionRowColour : kLockedRowColour);
    if (label == nullptr) return nullptr;
    label->highlightColour = released ? 0xFFFFFFFFu : kLockedRowHighlight;
    label->textFlags = 0x22;
    const float nominal = label->font != nullptr ? label->font->NominalSize() : 0.0f;
    label->textSize = nominal > 0.0f ? 42.0f / nominal : 10.0f;
    return label;
}

ImageWidget* CreateSelectionArrow(Widget* parent, float x, float y, bool right) {
    ImageWidget* arrow = CreateImageWidget(parent, x, y, 40.0f, 40.0f, "Icons\\Arrows.tga");
    if (arrow == nullptr) return nullptr;
    const float rect[4] = {right ? 0.5f : 0.0f, 0.0f, right ? 1.0f : 0.5f, 0.5f};
    arrow->SetTextureRect(rect);
    auto* pulse = new PulseAnimator;
    pulse->on = true;
    arrow->AddAnimator(pulse);
    return arrow;
}

void MoveWidgetX(Widget* widget, float x) {
    if (widget == nullptr) return;
    widget->layout.x = x;
    widget->drawn.x = x;
}

}  // namespace bm
