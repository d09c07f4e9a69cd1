#pragma once
// The HUD part at the end of every camera view record (RenderView): the
// screen's layout geometry. The view set-up fills it through ComputeViewRect
// (platform/view_math.h).
//
// Layout units: the reference screen follows the display aspect a (screen
// width / height): 600·a × 600 units when a ≥ 4/3, else 800 × 800/a. One
// layout unit has the same pixel size in every view of the screen.
//
// The HUD's per-frame walks (hud/core/hud.h) keep the screen's fade values
// (alpha, shown, countdown hold) here.

#include <cstdint>

#include "platform/rect.h"

namespace bm {

struct HudElementList;

// The list part of a HUD element: the HUD's elements derive from it, and a
// view's element list holds them in attach order. Deleting an element
// unlinks it from its list. Main thread only, like the views.
class HudElementLink {
public:
    HudElementLink() = default;
    HudElementLink(const HudElementLink&) = delete;
    HudElementLink& operator=(const HudElementLink&) = delete;
    virtual ~HudElementLink();

    // Appends the element to a list (after unlinking it from the one it is
    // in) and copies the list's order word.
    void AttachTo(HudElementList& list);
    // Links the element (in no list) into a list directly after `after`, or
    // at the head when `after` is null, and copies the list's order word.
    // `after` must be in that list.
    void InsertAfter(HudElementList& list, HudElementLink* after);
    void Detach();
    void set_order(uint32_t order) { order_ = order; }

    HudElementList* list() const { return list_; }
    HudElementLink* next() const { return next_; }
    HudElementLink* previous() const { return previous_; }
    uint32_t order() const { return order_; }

private:
    HudElementList* list_ = nullptr;
    HudElementLink* previous_ = nullptr;
    HudElementLink* next_ = nullptr;
    uint32_t order_ = 0;
};

// The element list of a view: first and last element and the order word
// that attached elements copy. The list belongs to its view object, not to
// the view's value: a copied view starts with an empty list, and assigning
// a view keeps the target's own list.
struct HudElementList {
    HudElementLink* first = nullptr;
    HudElementLink* last = nullptr;
    uint32_t order = 0;

    HudElementList() = default;
    HudElementList(const HudElementList&) {}
    HudElementList& operator=(const HudElementList&) { return *this; }
    ~HudElementList() = default;

    // Deletes every element (each unlinks itself on deletion).
    void DeleteAll();
    int32_t Count() const;
};

struct HudScreen {
    HudElementList elements;
    float viewWidth = 0.0f;  // size of the view's viewport in pixels
    float viewHeight = 0.0f;
    float layoutWidth = 0.0f;  // size of the view in layout units
    float layoutHeight = 0.0f;
    float unitScaleX = 0.0f;  // pixels per layout unit
    float unitScaleY = 0.0f;
    float alpha = 0.0f;          // screen opacity, 0 to 1; caps every element's alpha
    bool shown = false;          // the screen is visible
    bool countdownHold = false;  // the start countdown keeps the screen hidden
    // The view inset by 4 pixels on every side and clipped to the screen area
    // of the view set-up, relative to the view's origin: in pixels and in
    // layout units.
    FloatRect innerPixels;
    FloatRect inner;
    // The view intersected with the screen's safe area, relative to the view's
    // origin: in pixels and in layout units.
    FloatRect safePixels;
    FloatRect safe;
};

}  // namespace bm
