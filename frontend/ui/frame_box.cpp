/*
 * Builds and drives a scrolling list whose rows are all requested at construction; scrolling only
 * changes which of them are shown and where they stand. The constructor gives each item an id and
 * hides those outside the window. From then on OnKey moves the selection, shifts the first visible
 * row when the selection leaves the window, hands on the focus and lays out the scroll bar again.
 * The title bar is separate and groups two sibling images so that they can be animated by number.
 */
#include "frontend/ui/frame_box.h"

#include <algorithm>

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"

namespace bm {

namespace {

constexpr uint32_t kFrameRowFlags =
    widget_flag::kVisible | widget_flag::kSelectable | widget_flag::kHighlightOnFocus;

PulseAnimator* AddPulse(Widget* w, bool on) {
    auto* pulse = new PulseAnimator;
    pulse->on = on;
    w->AddAnimator(pulse);
    return pulse;
}

}  // namespace

void ScrollBar::Create(Widget* parent, bool upOn, bool downOn) {
    upArrow = CreateImageWidget(parent, 0, 0, 32, 32, "Icons\\Arrows.tga");
    SetScrollArrowCorners(upArrow, false);
    upPulse = AddPulse(upArrow, upOn);
    downArrow = CreateImageWidget(parent, 0, 0, 32, 32, "Icons\\Arrows.tga");
    SetScrollArrowCorners(downArrow, true);
    downPulse = AddPulse(downArrow, downOn);
    track = CreateBoxWidget(parent);
    track->colour = 0x80403020u;
    thumb = CreateBoxWidget(parent);
    thumb->colour = 0xC0C0C0C0u;
}

void ScrollBar::Layout(float arrowX, float upY, float downY, float trackX, float trackY, float trackHeight,
                       int32_t rows, int32_t count, int32_t first) {
    if (!Exists()) return;
    PlaceWidget(upArrow, arrowX, upY, 32.0f, 32.0f);
    PlaceWidget(downArrow, arrowX, downY, 32.0f, 32.0f);
    // With 5 rows of 12 and first at 7, rows 7 to 11 show: 7 + 5 is not below 12, so only the up
    // arrow pulses.
    upPulse->on = first > 0;
    downPulse->on = first + rows < count;
    PlaceWidget(track, trackX, trackY, 18.0f, trackHeight);
    const ThumbPlace place = PlaceScrollThumb(trackY, trackHeight, rows, count, first);
    PlaceWidget(thumb, trackX + 3.0f, place.y, 12.0f, place.height);
}

ThumbPlace PlaceScrollThumb(float trackY, float trackHeight, int32_t rows, int32_t count,
                            int32_t firstVisible) {
    const int32_t shown = std::min(rows, count);
    // At least 1, so that a list that fits does not divide by zero below.
    const int32_t hidden = std::max(count - shown, 1);
    // A margin of 3 stays free at each end. For a track at 36, 128 high, with 5 of 10 rows from
    // row 5, inner is 122, the height 61 and y 36 + 3 + 61 = 100, so the thumb ends at 161, 3
    // above the track's end at 164.
    const float inner = trackHeight - 6.0f;
    const float height = count > 0 ? static_cast<float>(shown) * inner / static_cast<float>(count) : inner;
    const float y =
        trackY + 3.0f + (inner - height) * static_cast<float>(firstVisible) / static_cast<float>(hidden);
    return {y, height};
}

// ---- Frame box ------------------------------------------------------------------

FrameBox::FrameBox(Widget* parentIn, FrameBoxItemSource& source)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn),
      firstId(source.firstId),
      itemCount(std::max(source.itemCount, 0)),
      visibleRows(std::max(source.visibleRows, 1)),
      rowHeight(source.rowHeight),
      itemWidth(source.itemWidth),
      listHeight(static_cast<float>(std::max(source.visibleRows, 1)) * source.rowHeight) {
    layout.width = drawn.width = itemWidth;
    layout.height = drawn.height = listHeight;
    // An empty list has selection -1, which OnKey and OnFocusGained test before they use it.
    selection = itemCount > 0 ? std::clamp(source.initialSelection, 0, itemCount - 1) : -1;
    // A selection beyond the first window starts on the last visible row: selection 7 with 5 rows
    // gives 3, so rows 3 to 7 show.
    firstVisible = selection >= visibleRows ? selection - visibleRows + 1 : 0;
    items.assign(static_cast<size_t>(itemCount), nullptr);

    const bool scrolls = itemCount > visibleRows;
    if (scrolls) scrollBar.Create(this, firstVisible > 0, firstVisible + visibleRows < itemCount);
    if (source.corners) {
        const float w = itemWidth + (scrolls ? 18.0f : 0.0f);
        const float h = listHeight;
        const char* names[4] = {"BGrounds\\Ecke_LO.tga", "BGrounds\\Ecke_RO.tga", "BGrounds\\Ecke_RU.tga",
                                "BGrounds\\Ecke_LU.tga"};
        const float at[4][2] = {
            {-35.0f, -35.0f}, {w - 35.0f, -35.0f}, {w - 35.0f, h - 35.0f}, {-35.0f, h - 35.0f}};
        const float out[4][2] = {{-100.0f, -100.0f}, {100.0f, -100.0f}, {100.0f, 100.0f}, {-100.0f, 100.0f}};
        // The first pass makes dark copies moved by (8, 6), which serve as shadows of the light
        // corners made in the second. Each picture is 70 by 70, so the offset of -35 centres it on
        // a corner of the box.
        for (int pass = 0; pass < 2; ++pass) {
            const float shift[2] = {pass == 0 ? 8.0f : 0.0f, pass == 0 ? 6.0f : 0.0f};
            for (int i = 0; i < 4; ++i) {
                ImageWidget* corner =
                    CreateImageWidget(this, at[i][0] + shift[0], at[i][1] + shift[1], 70.0f, 70.0f, names[i]);
                corner->colour = pass == 0 ? 0xC0000000u : 0xFFC0C0C0u;
                if (source.intro) {
                    auto* intro = new FrameBoxIntroAnimator;
                    intro->start[0] = corner->layout.x + out[i][0];
                    intro->start[1] = corner->layout.y + out[i][1];
                    corner->AddAnimator(intro);
                }
            }
        }
    }
    float y = 0.0f;
    for (int32_t i = 0; i < itemCount; ++i) {
        Widget* item = source.CreateItem(this, 0.0f, y, itemWidth, rowHeight, i);
        // y grows only inside the window and stops at its last row. With first 3, 5 rows and a
        // height of 40, items 0 to 3 are made at 0, and item 7 and later ones at 160;
        // PlaceVisibleItems corrects hidden items when they scroll in. It advances before the null
        // test, so an empty row keeps its space.
        if (i >= firstVisible && i < firstVisible + visibleRows - 1) y += rowHeight;
        // A source that made no item leaves the row empty.
        if (item == nullptr) continue;
        const bool inside = i >= firstVisible && i < firstVisible + visibleRows;
        if (inside) {
            item->flags |= widget_flag::kSelectable;
        } else {
            item->flags &= ~widget_flag::kVisible;
        }
        item->id = firstId + static_cast<uint32_t>(i);
        item->AddAnimator(new FocusHighlightAnimator);
        items[static_cast<size_t>(i)] = item;
    }
    LayoutScrollBar();
}

void FrameBox::LayoutScrollBar() {
    // The track lies between the arrows with a gap of 4 at both ends. The arrows, 32 wide, and the
    // track, 18 wide, share one centre line, 24 to the right of the items.
    scrollBar.Layout(itemWidth + 8.0f, 0.0f, listHeight - 32.0f, itemWidth + 15.0f, 36.0f, listHeight - 72.0f,
                     visibleRows, itemCount, firstVisible);
}

void FrameBox::SetRowShown(int32_t index, bool shown) {
    if (index < 0 || index >= itemCount) return;
    Widget* item = items[static_cast<size_t>(index)];
    if (item == nullptr) return;
    if (shown) {
        item->flags |= kFrameRowFlags;
    } else {
        item->flags &= ~kFrameRowFlags;
    }
}

void FrameBox::PlaceVisibleItems() {
    for (int32_t row = 0; row < visibleRows; ++row) {
        const int32_t i = firstVisible + row;
        if (i >= itemCount) break;
        Widget* item = items[static_cast<size_t>(i)];
        if (item == nullptr) continue;
        item->layout.y = item->drawn.y = static_cast<float>(row) * rowHeight;
    }
}

void FrameBox::OnKey(int32_t key, int32_t slot) {
    const bool up = key == ui_key::kUp && selection > 0;
    const bool down = key == ui_key::kDown && selection >= 0 && selection < itemCount - 1;
    if (up || down) {
        PlaySound(1);
        const int32_t oldFirst = firstVisible;
        selection += up ? -1 : 1;
        Widget* item = items[static_cast<size_t>(selection)];
        // With the selection inside the window, a step scrolls by one row at most, so one row is
        // shown and one hidden. Going down from 4 to 5 with 5 rows from 0 makes the first row 1,
        // shows row 5 and hides row 0.
        if (up && selection < firstVisible) {
            firstVisible = selection;
            SetRowShown(selection, true);
            SetRowShown(firstVisible + visibleRows, false);
        } else if (down && selection >= firstVisible + visibleRows) {
            firstVisible = selection - visibleRows + 1;
            SetRowShown(firstVisible + visibleRows - 1, true);
            SetRowShown(firstVisible - 1, false);
        }
        // Comes after the new row was made visible and selectable. For an empty row the selection
        // still moves, but no focus is set.
        if (item != nullptr && root != nullptr && root->input != nullptr) root->input->SetFocus(-1, item);
        LayoutScrollBar();
        if (firstVisible != oldFirst) PlaceVisibleItems();
        return;
    }
    if (FocusMove(key)) return;
    if (parent != nullptr) parent->OnKey(key, slot);
}

void FrameBox::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    if (now == this) {
        if (selection >= 0) {
            // The item is found by the id the constructor gave it, so a page must not change that
            // id. An empty row yields nothing, and no focus is passed on.
            Widget* item = FindById(firstId + static_cast<uint32_t>(selection), firstChild);
            if (item != nullptr && root != nullptr && root->input != nullptr) root->input->SetFocus(-1, item);
        }
        return;
    }
    if (parent != nullptr) parent->OnFocusGained(old, now, slot);
}

FrameBox* CreateFrameBox(Widget* parent, FrameBoxItemSource& source) {
    if (parent == nullptr) return nullptr;
    return new FrameBox(parent, source);
}

// ---- Title bar ------------------------------------------------------------------

TitleBar::TitleBar(Widget* parentIn, float x, float y)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn) {
    PlaceWidget(this, x, y, layout.width, layout.height);
    if (parentIn == nullptr) return;
    // The order fixes the part numbers. The stripe ends at x + 1 and the arrow begins at x + 2, so
    // the two nearly touch at the bar's position.
    parts.push_back(
        CreateImageWidget(parentIn, x - 255.0f, y - 7.0f, 256.0f, 64.0f, "BGrounds\\Warnbalken_tile.tga"));
    parts.push_back(
        CreateImageWidget(parentIn, x + 2.0f, y + 1.0f, 41.0f, 43.0f, "BGrounds\\Pfeilelement.tga"));
}

void TitleBar::GetPartPosition(float out[2], int32_t index) const {
    out[0] = out[1] = 0.0f;
    if (index < 0 || index >= static_cast<int32_t>(parts.size())) return;
    out[0] = parts[static_cast<size_t>(index)]->layout.x;
    out[1] = parts[static_cast<size_t>(index)]->layout.y;
}

Animator* TitleBar::AddPartAnimator(Animator* animator, int32_t index) {
    if (index == -1) {
        AddAnimator(animator);
        return animator;
    }
    // On a null return the animator was not attached and remains with the caller.
    if (index < 0 || index >= static_cast<int32_t>(parts.size())) return nullptr;
    parts[static_cast<size_t>(index)]->AddAnimator(animator);
    return animator;
}

TitleBar* CreateTitleBar(Widget* parent, float x, float y) {
    if (parent == nullptr) return nullptr;
    return new TitleBar(parent, x, y);
}

}  // namespace bm
