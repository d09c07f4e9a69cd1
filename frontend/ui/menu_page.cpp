/*
 * Keeps one chosen child per page and moves or restores the focus on it. MenuPage marks its
 * current item with the focus flag, shifting that mark along the sibling list on direction keys,
 * or picking a first item when the page gains the focus. PlainPage sets no flags: it stores the
 * last widget focused and gives it the slot back through the root's input. Both clear their
 * pointer when that child is removed.
 */
#include "frontend/ui/menu_page.h"

#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"

namespace bm {

MenuPage::MenuPage(Widget* parentIn) : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn) {}

MenuPage::~MenuPage() = default;

PlainPage::PlainPage(Widget* parentIn) : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn) {}

void PlainPage::OnChildRemoved(Widget* child) {
    if (child == remembered) remembered = nullptr;
}

void PlainPage::OnFocusGained(Widget*, Widget* now, int32_t slot) {
    if (now != this) {
        remembered = now;
        return;
    }
    if (remembered != nullptr && root != nullptr && root->input != nullptr)
        root->input->SetFocus(slot, remembered);
}

void MenuPage::OnChildRemoved(Widget* child) {
    if (child == currentItem) currentItem = nullptr;
}

void MenuPage::OnKey(int32_t key, int32_t slot) {
    if (!AcceptsInput() || currentItem == nullptr) return;
    const bool horizontal = currentItem->Has(widget_flag::kHorizontal);
    bool forward;
    if (key == ui_key::kDown || (key == ui_key::kRight && horizontal)) {
        forward = true;
    } else if (key == ui_key::kUp || (key == ui_key::kLeft && horizontal)) {
        forward = false;
    } else {
        return;
    }
    Widget* found = nullptr;
    // The walk steps over items without the selectable flag. It does not wrap, so at either end
    // the key does nothing and makes no sound.
    for (Widget* w = forward ? currentItem->nextSibling : currentItem->previousSibling; w != nullptr;
         w = forward ? w->nextSibling : w->previousSibling) {
        // A widget that is no menu item ends the walk.
        if (!w->CanSelect()) break;
        if (w->Has(widget_flag::kSelectable)) {
            found = w;
            break;
        }
    }
    if (found == nullptr) return;
    PlaySound(0);
    // Current item and flags are all changed before either callback runs, so the handlers see the
    // finished move.
    Widget* old = currentItem;
    old->flags &= ~widget_flag::kFocused;
    currentItem = found;
    found->flags |= widget_flag::kFocused;
    lastNavigationKey = key;
    found->OnFocusGained(old, found, slot);
    old->OnFocusLost(old, found, slot);
}

void MenuPage::OnFocusGained(Widget* /*old*/, Widget* now, int32_t slot) {
    if (now != this && now != nullptr && now->CanSelect()) {
        currentItem = now;
        return;
    }
    if (!AcceptsInput()) return;
    if (currentItem != nullptr) {
        // An item that already carries the flag is not told again.
        if (!currentItem->Has(widget_flag::kFocused)) currentItem->OnFocusGained(nullptr, currentItem, slot);
        return;
    }
    for (Widget* w = firstChild; w != nullptr; w = w->nextSibling) {
        if (w->CanSelect() && w->Has(widget_flag::kSelectable)) {
            w->flags |= widget_flag::kFocused;
            currentItem = w;
            w->OnFocusGained(nullptr, w, slot);
            return;
        }
    }
}

void TitleScrollAnimator::Update(float dt) {
    // With rate 0.15 and dt 0.02 the texture moves by -0.003 of its width.
    if (target != nullptr) target->ScrollTexture(-(rate * dt));
}

}  // namespace bm
