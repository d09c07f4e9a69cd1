#pragma once
// The input state of the front end's widget system: the button words of
// the input sources, turned into key events (presses and the repeats of
// held direction keys) for the widgets holding the focus slots, and the
// ring of typed characters that the window procedure fills.
//
// Sources 1 to 4 are the controller slots (1 the keyboard's); the input
// poll writes their button words (bit n = key code n) before each update.
// Focus slot 0 is shared, slots 1 to 4 belong to their sources.

#include <cstdint>

namespace bm {

class UiRoot;
class Widget;

class UiInput {
public:
    static constexpr int32_t kTypedCapacity = 32;
    static constexpr int32_t kSources = 5;
    static constexpr float kRepeatDelay = 0.4f;
    static constexpr float kRepeatInterval = 0.1f;

    UiInput();
    virtual ~UiInput() = default;
    UiInput(const UiInput&) = delete;
    UiInput& operator=(const UiInput&) = delete;

    // Appends a typed character while fewer than 32 are queued; the 33rd and
    // later are dropped. True when the character was queued.
    [[nodiscard]] bool QueueTypedChar(uint8_t c);
    // Takes the oldest queued character; false when none is queued.
    [[nodiscard]] bool TakeTypedChar(uint8_t* c);
    int32_t TypedCount() const { return typedCount_; }

    // One frame: the edges and repeats of every source, delivered to the
    // focus slots, then the typed characters to slot 0's widget.
    void Update(float dt);
    // Gives a slot (below 0: the widget's own) to a widget; the old holder
    // loses the focus and is told, then the new one is. Nothing without a
    // root or a widget.
    void SetFocus(int32_t slot, Widget* widget);
    // Every slot the widget holds passes to its parent (or is cleared).
    void DropFocus(Widget* widget);
    // Empties all five slots (no one is told).
    void ClearFocus();

    UiRoot* root = nullptr;
    // 0: every source whose mask bit is set drives slot 0; n: only source n.
    int32_t ownerSource = 0;
    // The source (number - 1) whose key is being delivered.
    int32_t currentSource = 0;
    uint32_t sourceMask = 15;  // bit n - 1 for source n
    float repeatTimers[kSources][14] = {};
    uint32_t buttons[kSources] = {};
    uint32_t previousButtons[kSources] = {};
    uint32_t events[kSources] = {};
    Widget* focus[kSources] = {};
    // The look input's sideways value of sources 1 to 4 (-1 ... 1), written
    // by the input poll beside the button words; it turns the car preview.
    float look[kSources] = {};

private:
    uint8_t typed_[kTypedCapacity] = {};
    int32_t typedCount_ = 0;       // queued characters, at most 32
    int32_t typedWriteIndex_ = 0;  // where the next character goes, 0 to 31
};

}  // namespace bm
