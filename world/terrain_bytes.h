#pragma once
// Little-endian fields of the binary scenario files, and block reads of any
// 64-bit size from a ByteSource. Shared by the readers of the terrain
// geometry, the terrain tables and the static shadow.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "world/byte_source.h"

namespace bm {

inline uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline int16_t LoadI16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int32_t LoadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline float LoadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// A text field of a fixed width that may lack its terminator: the bytes up
// to the first zero or the end of the field.
inline std::string LoadFixedString(const uint8_t* p, size_t width) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, width));
    return std::string(reinterpret_cast<const char*>(p),
                       end != nullptr ? static_cast<size_t>(end - p) : width);
}

// Whether count records of size bytes fit in what the source has left
// (computed without overflow).
inline bool RecordsFit(const ByteSource& source, uint64_t count, uint64_t size) {
    return size == 0 || count <= source.Remaining() / size;
}

// Exactly bytes bytes into dest, in pieces that the 32-bit reads can carry.
inline bool ReadBlock(ByteSource& source, void* dest, uint64_t bytes) {
    auto* out = static_cast<uint8_t*>(dest);
    constexpr uint64_t kPiece = uint64_t{1} << 30;
    while (bytes > 0) {
        const auto n = static_cast<uint32_t>(std::min(bytes, kPiece));
        if (!source.ReadExact(out, n)) return false;
        out += n;
        bytes -= n;
    }
    return true;
}

// Skips exactly bytes bytes; false when the source ends first.
inline bool SkipBlock(ByteSource& source, uint64_t bytes) {
    if (bytes > source.Remaining()) {
        source.Skip(static_cast<uint32_t>(std::min<uint64_t>(source.Remaining(), UINT32_MAX)));
        return false;
    }
    constexpr uint64_t kPiece = uint64_t{1} << 30;
    while (bytes > 0) {
        const auto n = static_cast<uint32_t>(std::min(bytes, kPiece));
        source.Skip(n);
        bytes -= n;
    }
    return true;
}

// Reads count records of size bytes through one scratch buffer of about
// 64 KB and hands each to fn(record, index). False (after the records that
// were complete) when the source ends first.
template <typename Fn>
bool ReadRecords(ByteSource& source, uint64_t count, uint32_t size, Fn&& fn) {
    if (count == 0 || size == 0) return true;
    if (!RecordsFit(source, count, size)) return false;
    const uint64_t perPiece = std::max<uint64_t>(1, 65536 / size);
    std::vector<uint8_t> scratch(static_cast<size_t>(std::min(count, perPiece) * size));
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(count - done, perPiece);
        if (!source.ReadExact(scratch.data(), static_cast<uint32_t>(n * size))) return false;
        for (uint64_t i = 0; i < n; ++i)
            fn(scratch.data() + i * size, done + i);
        done += n;
    }
    return true;
}

}  // namespace bm
