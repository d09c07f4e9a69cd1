#pragma once
// The base of the menu pages: a full-screen widget under the root page with
// a column or row of menu items and one current item that carries the
// highlight. The direction keys move the current item among the items'
// siblings; a page's own OnKey handles Confirm, Cancel and its other keys.
// Pages replace each other: a page creates its successor under the root
// page and then destroys itself in the same handler.

#include <cstdint>
#include <vector>

#include "frontend/ui/widget.h"

namespace bm {

class MenuPage : public Widget {
public:
    explicit MenuPage(Widget* parent);
    ~MenuPage() override;

    // Clears the current item when it is the removed child; not passed on.
    void OnChildRemoved(Widget* child) override;
    // Swallowed: pointer events, messages and focus losses stay here.
    void OnPointer(int32_t, float, float, int32_t, int32_t) override {}
    void OnMessage(int32_t, int32_t) override {}
    void OnFocusLost(Widget*, Widget*, int32_t) override {}
    // Moves the current item with the direction keys.
    void OnKey(int32_t key, int32_t slot) override;
    // Takes a menu item that gained the focus as the current item, or hands
    // the focus to the current (or first selectable) item.
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;
    // Whether the page reacts to keys (pages that only show something say
    // no and never take a current item).
    virtual bool AcceptsInput() { return true; }

    Widget* reserved = nullptr;
    std::vector<Widget*> items;  // the menu entries, children of the page (not owned)
    Widget* currentItem = nullptr;
    Widget* titleBar = nullptr;
    int32_t lastNavigationKey = ui_key::kDown;
};

// A page without an item list: it swallows pointer events, messages and
// focus losses, remembers the descendant that last gained the focus and
// hands its focus slot back to it when the page itself gains the focus.
class PlainPage : public Widget {
public:
    explicit PlainPage(Widget* parent);

    void OnChildRemoved(Widget* child) override;
    void OnPointer(int32_t, float, float, int32_t, int32_t) override {}
    void OnMessage(int32_t, int32_t) override {}
    void OnFocusLost(Widget*, Widget*, int32_t) override {}
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;

    Widget* remembered = nullptr;  // not owned
};

// Scrolls the picture of a title bar: the target image's texture drifts by
// the rate (in texture widths per second) to the left.
class TitleScrollAnimator final : public Animator {
public:
    void Update(float dt) override;
    float rate = 0.15f;
};

}  // namespace bm
