#pragma once
// The frame box: the scrolling list container of the menus - a column of
// items that the page makes on request, a window of visible rows that
// follows the selection, a scroll bar with two pulsing arrows and four
// decorated corners that may fly in. And the title bar: the warning stripe
// and the arrow element beside a page title.

#include <cstdint>
#include <vector>

#include "frontend/ui/widget.h"

namespace bm {

class BoxWidget;
class FrameBox;
class ImageWidget;
class PulseAnimator;

// A list's scroll bar, all children of one parent: two pulsing arrows (up
// while rows hide above the window, down while rows hide below it), a
// track and a thumb whose place and height show the window.
struct ScrollBar {
    // The arrows' pulses start on or off.
    void Create(Widget* parent, bool upOn, bool downOn);
    bool Exists() const { return track != nullptr; }
    // The arrows at x, the up one's top at upY and the down one's at downY;
    // the track at (trackX, trackY), trackHeight high; the thumb for the
    // window of `rows` rows from `first` over `count`.
    void Layout(float arrowX, float upY, float downY, float trackX, float trackY, float trackHeight,
                int32_t rows, int32_t count, int32_t first);

    ImageWidget* upArrow = nullptr;
    ImageWidget* downArrow = nullptr;
    PulseAnimator* upPulse = nullptr;
    PulseAnimator* downPulse = nullptr;
    BoxWidget* track = nullptr;
    BoxWidget* thumb = nullptr;
};

// What a page hands to CreateFrameBox: the list's shape and the factory of
// its items.
class FrameBoxItemSource {
public:
    virtual ~FrameBoxItemSource() = default;
    // Item index, made as a child of the box at the position and size; null
    // leaves that row empty.
    virtual Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) = 0;

    int32_t itemCount = 0;
    int32_t visibleRows = 1;
    uint32_t firstId = 0;  // item i gets the id firstId + i
    int32_t initialSelection = 0;
    float itemWidth = 100.0f;
    float rowHeight = 40.0f;
    bool intro = false;    // the corners fly in
    bool corners = false;  // the box has decorated corners
};

class FrameBox : public Widget {
public:
    FrameBox(Widget* parent, FrameBoxItemSource& source);
    // Up and down move the selection and scroll the window; any other key,
    // and up or down at an end, may move the focus off the box or goes to
    // the parent.
    void OnKey(int32_t key, int32_t slot) override;
    // The focus given to the box goes on to the selected item.
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;
    bool HasScrollBar() const { return scrollBar.Exists(); }

    uint32_t firstId;
    int32_t selection = -1;
    int32_t firstVisible = 0;
    int32_t itemCount;
    int32_t visibleRows;
    float rowHeight;
    float itemWidth;
    float listHeight;
    std::vector<Widget*> items;  // children of the box; null where the source made none
    ScrollBar scrollBar;         // none when every item fits

private:
    void LayoutScrollBar();
    void PlaceVisibleItems();
    void SetRowShown(int32_t index, bool shown);
};

// Null without a parent. The box is item width by (rows x row height); the
// caller places it.
FrameBox* CreateFrameBox(Widget* parent, FrameBoxItemSource& source);

// The layout of a scroll thumb in a track: height and y for the rows shown
// of a count from a first visible row.
struct ThumbPlace {
    float y;
    float height;
};
ThumbPlace PlaceScrollThumb(float trackY, float trackHeight, int32_t rows, int32_t count,
                            int32_t firstVisible);

class TitleBar : public Widget {
public:
    // The stripe and the arrow are made under the parent (siblings of the
    // bar) at their offsets from the position.
    TitleBar(Widget* parent, float x, float y);
    // The layout position of part index ((0, 0) outside the parts).
    void GetPartPosition(float out[2], int32_t index) const;
    // -1: the bar itself, 0 the stripe, 1 the arrow; another index attaches
    // nothing and gives null.
    Animator* AddPartAnimator(Animator* animator, int32_t index);

    std::vector<Widget*> parts;  // not owned: children of the bar's parent
};

TitleBar* CreateTitleBar(Widget* parent, float x, float y);

}  // namespace bm
