/*
 * Feeds the scenario readers either from an open InputFile, to which calls are passed on, or from
 * a memory span walked by a position. A null file acts as an empty input.
 */
#include "world/byte_source.h"

#include <algorithm>
#include <cstring>

#include "platform/input_file.h"

namespace bm {

uint64_t InputFileSource::Size() const {
    return file_ != nullptr ? file_->size : 0;
}

uint64_t InputFileSource::Remaining() const {
    return file_ != nullptr ? file_->remaining : 0;
}

uint32_t InputFileSource::Read(void* dest, uint32_t count) {
    if (file_ == nullptr || count == 0) return 0;
    return ReadInputFile(file_, dest, count);
}

void InputFileSource::Skip(uint32_t count) {
    if (file_ != nullptr) SkipInputFile(file_, count);
}

uint32_t MemorySource::Read(void* dest, uint32_t count) {
    // The position stays within the span, so the subtraction cannot wrap. Asking for 5 bytes at
    // position 8 of 10 copies 2.
    const size_t n = std::min<size_t>(count, bytes_.size() - position_);
    if (n != 0) std::memcpy(dest, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<uint32_t>(n);
}

void MemorySource::Skip(uint32_t count) {
    position_ += std::min<size_t>(count, bytes_.size() - position_);
}

}  // namespace bm
