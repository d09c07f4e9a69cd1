#pragma once
// Where the scenario readers take their bytes from: an open InputFile (the
// game) or a span of memory (fuzz targets, replays of damaged files, and
// benchmarks that keep the file apart from the parse). A reader checks every
// count against Remaining() before it reads, so a short or damaged input is
// refused instead of being read past its end.

#include <cstdint>
#include <span>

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
    virtual uint32_t Read(void* dest, uint32_t count) = 0;

    // Reads and drops up to count bytes.
    virtual void Skip(uint32_t count) = 0;

    // Exactly count bytes, or false.
    bool ReadExact(void* dest, uint32_t count) { return Read(dest, count) == count; }
};

// The bytes of an open InputFile; the caller opens and closes the file.
class InputFileSource final : public ByteSource {
public:
    explicit InputFileSource(InputFile* file) : file_(file) {}
    uint64_t Size() const override;
    uint64_t Remaining() const override;
    uint32_t Read(void* dest, uint32_t count) override;
    void Skip(uint32_t count) override;

private:
    InputFile* file_;
};

// The bytes of a span the caller keeps alive.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    uint64_t Remaining() const override { return bytes_.size() - position_; }
    uint32_t Read(void* dest, uint32_t count) override;
    void Skip(uint32_t count) override;

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

}  // namespace bm
