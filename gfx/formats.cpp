/*
 * Answers questions about pixel formats from two tables indexed by format number, and derives mip
 * level sizes from them. Codes are cut to their low 16 bits before they index a table, and a
 * number past its end gives a neutral answer instead of a read beyond it. ComputeLevelLayout turns
 * the element sizes into pitch and byte size.
 */
#include "gfx/formats.h"

#include <algorithm>

namespace bm {
namespace {

// Indexed by D3DFormat, so the order must follow the enum. Entries 10 and 11 are bytes per 4x4
// block.
constexpr uint32_t kBytes[kFormatCount] = {0, 4, 4, 4, 2, 2, 2, 2, 1, 1, 8, 16, 4, 4, 8, 16, 4, 2, 4};

constexpr const char* kNames[kFormatCount] = {
    "Unknown", "A8R8G8B8", "X8R8G8B8", "A2B10G10R10", "R5G6B5", "A1R5G5B5", "X1R5G5B5",      "L16",
    "A8",      "L8",       "DXT1",     "DXT5",        "D24X8",  "D24S8",    "A16B16G16R16F", "A32B32G32R32F",
    "G16R16F", "R16F",     "R32F"};

}  // namespace

D3DFormat LookupD3DFormat(uint32_t code) {
    uint32_t row = code & 0xFFFFu;
    return row < kFormatCount ? static_cast<D3DFormat>(row) : D3DFormat::Unknown;
}

uint32_t BytesPerElement(uint32_t code) {
    uint32_t row = code & 0xFFFFu;
    return row < kFormatCount ? kBytes[row] : 0;
}

uint32_t BytesPerElement(D3DFormat format) {
    return BytesPerElement(static_cast<uint32_t>(format));
}

bool IsBlockFormat(D3DFormat format) {
    return format == D3DFormat::Dxt1 || format == D3DFormat::Dxt5;
}

bool IsDepthFormat(D3DFormat format) {
    return format == D3DFormat::D24X8 || format == D3DFormat::D24S8;
}

const char* FormatName(D3DFormat format) {
    auto row = static_cast<uint32_t>(format);
    return row < kFormatCount ? kNames[row] : "Invalid";
}

LevelLayout ComputeLevelLayout(D3DFormat format, uint32_t width, uint32_t height, uint32_t level) {
    LevelLayout layout;
    // Shifting a 32-bit value by 32 or more is undefined, so the zero layout is returned.
    if (level >= 32) return layout;
    layout.width = std::max<uint32_t>(1, width >> level);
    layout.height = std::max<uint32_t>(1, height >> level);
    if (IsBlockFormat(format)) {
        // A 10 x 6 DXT1 level has 3 columns and 2 rows: pitch 24, 48 bytes.
        layout.columns = (layout.width + 3) / 4;
        layout.rows = (layout.height + 3) / 4;
    } else {
        layout.columns = layout.width;
        layout.rows = layout.height;
    }
    layout.pitch = layout.columns * BytesPerElement(format);
    layout.size = static_cast<uint64_t>(layout.pitch) * layout.rows;
    return layout;
}

uint32_t FullLevelCount(uint32_t width, uint32_t height) {
    uint32_t edge = std::max(width, height);
    uint32_t levels = 1;
    while (edge > 1) {
        edge >>= 1;
        ++levels;
    }
    return levels;
}

uint32_t MultisampleSamples(uint32_t index) {
    constexpr uint32_t kSamples[kMultisampleIndexCount] = {0, 2, 4, 6, 8};
    return index < kMultisampleIndexCount ? kSamples[index] : 0;
}

}  // namespace bm
