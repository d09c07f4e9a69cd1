#pragma once
// Where every binary reader takes its bytes from: a game file read through
// the sequential file reader (FileSource), or a span of memory
// (MemorySource: fuzz targets, tests, benchmarks that keep the file apart
// from the parse, file images already in memory).
//
// No read goes past the bytes present: Read and Skip hand out at most what
// is left. A reader checks every count and size against Remaining() in 64
// bits before it allocates or reads (RecordsFit), so a short or damaged
// input is refused instead of being read past its end or making the reader
// allocate what the input cannot hold.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

struct InputFile;

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Bytes the input holds in all, and those not read yet.
    virtual uint64_t Size() const = 0;
    virtual uint64_t Remaining() const = 0;

    // Copies up to count bytes; returns the number copied (fewer only at the
    // end of the input or after a failed disk read).
    [[nodiscard]] virtual uint32_t Read(void* dest, uint32_t count) = 0;

    // Drops up to count bytes; returns the number dropped (fewer only at the
    // end of the input or after a failed disk read).
    virtual uint64_t Skip(uint64_t count) = 0;

    // Exactly count bytes of any 64-bit size (read in pieces the 32-bit
    // reads carry), or false (what was there is read all the same).
    [[nodiscard]] bool ReadExact(void* dest, uint64_t count);

    // Drops exactly count bytes, or false (having dropped what was left).
    [[nodiscard]] bool SkipExact(uint64_t count) { return Skip(count) == count; }
};

// A game file (a game path, see platform/paths.h), opened on construction
// and closed on destruction. A thread's file reader holds one file at a
// time: once the thread opens another file, this source reads as ended (and
// leaves the other file open). A source is read on the thread that made it.
class FileSource final : public ByteSource {
public:
    explicit FileSource(std::string_view path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // False when the file does not exist or cannot be opened; the source
    // then holds no bytes.
    bool IsOpen() const { return file_ != nullptr; }

    uint64_t Size() const override;
    uint64_t Remaining() const override;
    uint32_t Read(void* dest, uint32_t count) override;
    uint64_t Skip(uint64_t count) override;

private:
    // Whether the reader still holds this source's file (no other file was
    // opened since).
    bool Current() const;

    InputFile* file_;
    uint64_t opening_ = 0;
};

// The bytes of a span the caller keeps alive.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    uint64_t Remaining() const override { return bytes_.size() - position_; }
    uint32_t Read(void* dest, uint32_t count) override;
    uint64_t Skip(uint64_t count) override;

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Everything the source has left into bytes. False, with bytes empty, when
// a read fails on the way or the rest does not fit in memory.
[[nodiscard]] bool ReadRemaining(ByteSource& source, std::vector<uint8_t>* bytes);

// Whether count records of size bytes fit in what the source has left
// (computed without overflow).
inline bool RecordsFit(const ByteSource& source, uint64_t count, uint64_t size) {
    return size == 0 || count <= source.Remaining() / size;
}

// Reads count records of size bytes through one scratch buffer of about
// 64 KB and hands each to fn(record, index). False (after the records that
// were complete) when the source ends first; nothing is read when the
// records cannot all fit.
template <typename Fn>
[[nodiscard]] bool ReadRecords(ByteSource& source, uint64_t count, uint32_t size, Fn&& fn) {
    if (count == 0 || size == 0) return true;
    if (!RecordsFit(source, count, size)) return false;
    const uint64_t perPiece = std::max<uint64_t>(1, 65536 / size);
    std::vector<uint8_t> scratch(static_cast<size_t>(std::min(count, perPiece) * size));
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(count - done, perPiece);
        if (!source.ReadExact(scratch.data(), n * size)) return false;
        for (uint64_t i = 0; i < n; ++i)
            fn(scratch.data() + i * size, done + i);
        done += n;
    }
    return true;
}

// Little-endian fields of a record in memory.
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

}  // namespace bm
