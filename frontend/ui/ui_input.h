#pragma once
// The input state of the front end's widget system. For now it holds the ring
// of typed characters that the window procedure fills and the text widgets
// read.

#include <cstdint>

namespace bm {

class UiInput {
public:
    static constexpr int32_t kTypedCapacity = 32;

    UiInput() = default;
    virtual ~UiInput() = default;

    // Appends a typed character while fewer than 32 are queued; the 33rd and
    // later are dropped. True when the character was queued.
    [[nodiscard]] bool QueueTypedChar(uint8_t c);

    // Takes the oldest queued character; false when none is queued.
    [[nodiscard]] bool TakeTypedChar(uint8_t* c);

    int32_t TypedCount() const { return typedCount_; }

private:
    uint8_t typed_[kTypedCapacity] = {};
    int32_t typedCount_ = 0;       // queued characters, at most 32
    int32_t typedWriteIndex_ = 0;  // where the next character goes, 0 to 31
};

}  // namespace bm
