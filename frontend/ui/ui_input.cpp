/*
 * Turns the button words of each source into key events for the focused widgets and queues typed
 * characters in a ring. Update finds edges and repeats for all sources first, then delivers them,
 * since a key handler may move the focus through SetFocus.
 */
#include "frontend/ui/ui_input.h"

#include "frontend/ui/widget.h"

namespace bm {

namespace {
// The keys that repeat while held: the four directions and Delete.
constexpr int32_t kRepeatingKeys[] = {ui_key::kLeft, ui_key::kRight, ui_key::kUp, ui_key::kDown,
                                      ui_key::kDelete};
}  // namespace

UiInput::UiInput() {
    for (auto& source : repeatTimers)
        for (float& t : source)
            t = kRepeatDelay;
}

// The count tells a full ring from an empty one, as the write position alone can't.
bool UiInput::QueueTypedChar(uint8_t c) {
    if (typedCount_ >= kTypedCapacity) return false;
    typed_[typedWriteIndex_] = c;
    typedWriteIndex_ = (typedWriteIndex_ + 1) % kTypedCapacity;
    ++typedCount_;
    return true;
}

// Adding the capacity keeps the index from going negative: write position 2 with 5 queued gives
// 29.
bool UiInput::TakeTypedChar(uint8_t* c) {
    if (typedCount_ <= 0) return false;
    // The oldest character sits count places behind the write position.
    const int32_t index = (typedWriteIndex_ - typedCount_ + kTypedCapacity) % kTypedCapacity;
    *c = typed_[index];
    --typedCount_;
    return true;
}

void UiInput::Update(float dt) {
    // Source 0 has no buttons of its own; slot 0 is fed by the others.
    buttons[0] = 0;
    for (int32_t s = 0; s < kSources; ++s) {
        events[s] = buttons[s] ^ previousButtons[s];
        previousButtons[s] = buttons[s];
        for (const int32_t key : kRepeatingKeys) {
            float& timer = repeatTimers[s][key];
            if ((buttons[s] & (1u << key)) == 0) {
                timer = kRepeatDelay;
                continue;
            }
            timer -= dt;
            if (timer <= 0.0f) {
                // The first repeat comes after 0.4 s, later ones 0.1 s apart, at most one a frame.
                timer = kRepeatInterval;
                events[s] |= 1u << key;
            }
        }
    }
    for (int32_t n = 1; n < kSources; ++n) {
        // The edges include releases; the held bits filter those out.
        const uint32_t deliver = events[n] & buttons[n];
        for (int32_t key = 0; key < ui_key::kCount; ++key) {
            if ((deliver & (1u << key)) == 0) continue;
            // With no owner, a mask of 5 lets sources 1 and 3 drive slot 0.
            const bool shared = (ownerSource == 0 && (sourceMask & (1u << (n - 1))) != 0) || ownerSource == n;
            if (shared && focus[0] != nullptr) {
                Widget* holder = focus[0];
                currentSource = n - 1;
                holder->OnKey(key, 0);
                // Once the focus has moved, this source's remaining keys are dropped for the
                // frame, so the new holder doesn't act on them.
                if (focus[0] != holder) break;
            }
            if (focus[n] != nullptr) {
                Widget* holder = focus[n];
                currentSource = n - 1;
                holder->OnKey(key, n);
                if (focus[n] != holder) break;
            }
        }
    }
    uint8_t c = 0;
    // The holder is read again for each character, as OnChar may move the focus; without one the
    // characters stay queued.
    while (focus[0] != nullptr && TakeTypedChar(&c))
        focus[0]->OnChar(c);
}

void UiInput::SetFocus(int32_t slot, Widget* widget) {
    if (root == nullptr || widget == nullptr) return;
    if (slot < 0) slot = widget->focusSlot;
    if (slot >= kSources) return;
    Widget* old = focus[slot];
    if (old != nullptr) {
        old->flags &= ~widget_flag::kFocused;
        // The old holder is told while the slot still points to it.
        old->OnFocusLost(old, widget, slot);
    }
    focus[slot] = widget;
    widget->flags |= widget_flag::kFocused;
    widget->OnFocusGained(old, widget, slot);
}

void UiInput::DropFocus(Widget* widget) {
    for (int32_t slot = 0; slot < kSources; ++slot) {
        if (focus[slot] != widget) continue;
        if (widget->parent != nullptr) {
            SetFocus(slot, widget->parent);
        } else {
            focus[slot] = nullptr;
        }
    }
}

void UiInput::ClearFocus() {
    for (Widget*& w : focus)
        w = nullptr;
}

}  // namespace bm
