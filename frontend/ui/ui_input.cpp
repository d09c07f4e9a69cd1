#include "frontend/ui/ui_input.h"

namespace bm {

bool UiInput::QueueTypedChar(uint8_t c) {
    if (typedCount_ >= kTypedCapacity) return false;
    typed_[typedWriteIndex_] = c;
    typedWriteIndex_ = (typedWriteIndex_ + 1) % kTypedCapacity;
    ++typedCount_;
    return true;
}

bool UiInput::TakeTypedChar(uint8_t* c) {
    if (typedCount_ <= 0) return false;
    // The oldest character sits count places behind the write position.
    const int32_t index = (typedWriteIndex_ - typedCount_ + kTypedCapacity) % kTypedCapacity;
    *c = typed_[index];
    --typedCount_;
    return true;
}

}  // namespace bm
