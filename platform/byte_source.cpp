/*
 * Feeds bytes from a file or a span of memory through the same Read and Skip, with the exact-size
 * helpers built on top. A file source borrows the thread's reader and compares opening numbers
 * before using it, so a source whose file was replaced yields 0 bytes.
 */
#include "platform/byte_source.h"

#include <limits>
#include <new>

#include "platform/input_file.h"

namespace bm {

bool ByteSource::ReadExact(void* dest, uint64_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    // Each piece of 2^30 bytes fits the 32-bit count of Read; 5 GiB takes five reads.
    constexpr uint64_t kPiece = uint64_t{1} << 30;
    while (count > 0) {
        const auto n = static_cast<uint32_t>(std::min(count, kPiece));
        if (Read(out, n) != n) return false;
        out += n;
        count -= n;
    }
    return true;
}

FileSource::FileSource(std::string_view path) : file_(OpenInputFile(path)) {
    if (file_ != nullptr) opening_ = file_->opening;
}

FileSource::~FileSource() {
    // Closing without this check would close the file that another source has opened since.
    if (Current()) CloseInputFile(file_);
}

bool FileSource::Current() const {
    return file_ != nullptr && file_->opening == opening_;
}

uint64_t FileSource::Size() const {
    return Current() ? file_->size : 0;
}

uint64_t FileSource::Remaining() const {
    return Current() ? file_->remaining : 0;
}

uint32_t FileSource::Read(void* dest, uint32_t count) {
    if (!Current() || count == 0) return 0;
    return ReadInputFile(file_, dest, count);
}

uint64_t FileSource::Skip(uint64_t count) {
    if (!Current()) return 0;
    const uint64_t before = file_->remaining;
    uint64_t left = std::min(count, before);
    while (left > 0) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(left, std::numeric_limits<uint32_t>::max()));
        SkipInputFile(file_, n);
        if (file_->failed) break;
        left -= n;
    }
    // A failed disk read drops nothing more: what was handed out counts.
    return file_->failed ? 0 : before - file_->remaining;
}

uint32_t MemorySource::Read(void* dest, uint32_t count) {
    // position_ never passes the size, so the subtraction cannot wrap.
    const size_t n = std::min<size_t>(count, bytes_.size() - position_);
    if (n != 0) std::memcpy(dest, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<uint32_t>(n);
}

uint64_t MemorySource::Skip(uint64_t count) {
    const uint64_t n = std::min<uint64_t>(count, bytes_.size() - position_);
    position_ += static_cast<size_t>(n);
    return n;
}

bool ReadRemaining(ByteSource& source, std::vector<uint8_t>* bytes) {
    bytes->clear();
    const uint64_t size = source.Remaining();
    // resize would throw length_error beyond max_size, which the bad_alloc handler below does not
    // catch.
    if (size > bytes->max_size()) return false;
    try {
        bytes->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!source.ReadExact(bytes->data(), size)) {
        bytes->clear();
        return false;
    }
    return true;
}

}  // namespace bm
