#pragma once
// Little-endian byte writer: the base of the fixture writers of every binary
// file format (databases, textures, models, tracks, sounds).

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace bm::test {

static_assert(std::endian::native == std::endian::little, "the fixture writers assume a little-endian host");

class ByteWriter {
public:
    ByteWriter& U8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    ByteWriter& U16(uint16_t v) { return Raw(&v, 2); }
    ByteWriter& U32(uint32_t v) { return Raw(&v, 4); }
    ByteWriter& I32(int32_t v) { return Raw(&v, 4); }
    ByteWriter& U64(uint64_t v) { return Raw(&v, 8); }
    ByteWriter& F32(float v) { return Raw(&v, 4); }
    // Four ASCII bytes, such as a magic or a field tag.
    ByteWriter& Tag(std::string_view tag) {
        for (size_t i = 0; i < 4; ++i)
            bytes_.push_back(i < tag.size() ? static_cast<uint8_t>(tag[i]) : 0);
        return *this;
    }
    ByteWriter& Bytes(std::string_view text) { return Raw(text.data(), text.size()); }
    ByteWriter& Zeros(size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    ByteWriter& Raw(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
        return *this;
    }
    // Overwrites 4 bytes at an earlier offset (sizes known only later).
    void PatchU32(size_t offset, uint32_t v) { std::memcpy(bytes_.data() + offset, &v, 4); }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace bm::test
