/*
 * Builds the shared widgets of the selection pages and keeps them in step with the heading and the
 * focused entry. A page makes its heading first, then the arrows, whose place is worked out from
 * the heading's layout, and moves them again after the heading has been refitted. The list is
 * built from a caller's item source, whose display settings are filled in here before the box is
 * made. Makers hand back null when their widget cannot be made, and the movers accept null
 * widgets.
 */
#include "frontend/pages/selection_rows.h"

#include <chrono>
#include <thread>

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "race/race_loader.h"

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
    // The size is a scale on the font's nominal size: a nominal 21 gives 42 / 21 = 2. Without a
    // font, or with a nominal size of 0, the fixed 10 avoids a division by zero.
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

void CreateHeadingArrows(Widget* holder, const TextLabel* heading, ImageWidget*& left, ImageWidget*& right) {
    if (heading == nullptr) return;
    // Centres the 40 unit arrow on the heading and lowers it by 2: a heading at y 110 with height
    // 50 gives 110 + 5 + 2 = 117.
    const float y = heading->layout.y + (heading->layout.height - 40.0f) / 2.0f + 2.0f;
    // 72 is the arrow's own width of 40 plus a gap of 32, so both arrows stand 32 units clear of
    // the heading.
    left = CreateSelectionArrow(holder, heading->layout.x - 72.0f, y, false);
    right = CreateSelectionArrow(holder, heading->layout.x + heading->layout.width + 32.0f, y, true);
}

void MoveHeadingArrows(const TextLabel* heading, ImageWidget* left, ImageWidget* right) {
    if (heading == nullptr) return;
    MoveWidgetX(left, heading->layout.x - 72.0f);
    MoveWidgetX(right, heading->layout.x + heading->layout.width + 32.0f);
}

FrameBox* CreateSelectionList(Widget* holder, FrameBoxItemSource& source, int32_t itemCount,
                              int32_t initialSelection, bool intro) {
    // These settings must be in the source before CreateFrameBox reads them; a source reused for
    // another list has its old ones overwritten here.
    source.itemCount = itemCount;
    source.visibleRows = 10;
    source.firstId = 1;
    source.initialSelection = initialSelection;
    source.itemWidth = 500.0f;
    source.rowHeight = 36.0f;
    source.intro = intro;
    source.corners = false;
    FrameBox* list = CreateFrameBox(holder, source);
    if (list == nullptr) return nullptr;
    PlaceWidget(list, 609.0f, 200.0f, list->layout.width, list->layout.height);
    if (list->root != nullptr && list->root->input != nullptr) list->root->input->SetFocus(-1, list);
    return list;
}

void CarValueBars::Show(Widget* page, const std::array<float, 4>& values) {
    for (size_t k = 0; k < 4; ++k) {
        for (Widget* w : {static_cast<Widget*>(labels[k]), static_cast<Widget*>(frames[k]),
                          static_cast<Widget*>(fills[k])}) {
            if (w != nullptr) Widget::Destroy(w);
        }
        // Cleared after the destruction, so that a second Show, or one without a page, does not
        // destroy the same widgets again.
        labels[k] = nullptr;
        frames[k] = nullptr;
        fills[k] = nullptr;
    }
    if (line != nullptr) Widget::Destroy(line);
    line = nullptr;
    if (page == nullptr) return;
    for (size_t k = 0; k < 4; ++k) {
        // The tops are 459, 502, 545 and 603. The extra 15 before the last bar leaves room for the
        // white line at 592, since the third frame ends at 545 + 27 + 14 = 586.
        const float y = 459.0f + 43.0f * static_cast<float>(k) + (k == 3 ? 15.0f : 0.0f);
        labels[k] =
            CreateTextLabel(page, 121.0f, y, 240.0f, 30.0f, "Fonts\\VecFontNu.vtf", kLabels[k], 0xFFFFFFFFu);
        frames[k] = CreateBoxWidget(page);
        PlaceWidget(frames[k], 119.0f, y + 27.0f, 244.0f, 14.0f);
        if (frames[k] != nullptr) frames[k]->SetColour(0x80000000u);
        fills[k] = CreateBoxWidget(page);
        // The fill starts 2 units inside the frame: 176 of a maximum of 352 gives 120 units, and
        // the full 240 leaves 2 units of frame on each side.
        PlaceWidget(fills[k], 121.0f, y + 29.0f, values[k] / kMaxima[k] * 240.0f, 10.0f);
        if (fills[k] != nullptr) fills[k]->SetColour(0xFFF2DAA8u);
    }
    line = CreateImageWidget(page, 120.0f, 592.0f, 247.5f, 3.75f, "BGrounds\\WhiteLine.tga");
}

void WaitForLoaderThread() {
    // Blocks the calling thread. The acquire load lets it see what the loader wrote before a
    // release store of 0.
    while (LoaderBusy.load(std::memory_order_acquire) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void MoveWidgetX(Widget* widget, float x) {
    if (widget == nullptr) return;
    widget->layout.x = x;
    widget->drawn.x = x;
}

}  // namespace bm
