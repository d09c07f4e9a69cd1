#pragma once
// Format codes of the device layer. A format code is a 32-bit value whose low
// 16 bits select one of the 19 formats below; bit 16 asks for sRGB reading or
// writing of the resource; bit 17 carries no meaning and is cleared by the
// texture creators. The byte layout of every format is the one the game's
// files and code produce (little-endian, A8R8G8B8 stored as B, G, R, A).

#include <cstdint>

namespace bm {

// The pixel formats the backends know, in the order of the format codes, so
// that a code's low 16 bits are its format (LookupD3DFormat is a range
// check); Unknown stands for "no format".
enum class D3DFormat : uint32_t {
    Unknown = 0,
    A8R8G8B8,
    X8R8G8B8,
    A2B10G10R10,
    R5G6B5,
    A1R5G5B5,
    X1R5G5B5,
    L16,
    A8,
    L8,
    Dxt1,
    Dxt5,
    D24X8,
    D24S8,
    A16B16G16R16F,
    A32B32G32R32F,
    G16R16F,
    R16F,
    R32F,
};

// The format code of a format, without flags.
constexpr uint32_t FormatCode(D3DFormat format) {
    return static_cast<uint32_t>(format);
}

constexpr uint32_t kFormatNone = FormatCode(D3DFormat::Unknown);
constexpr uint32_t kFormatA8R8G8B8 = FormatCode(D3DFormat::A8R8G8B8);
constexpr uint32_t kFormatX8R8G8B8 = FormatCode(D3DFormat::X8R8G8B8);
constexpr uint32_t kFormatA2B10G10R10 = FormatCode(D3DFormat::A2B10G10R10);
constexpr uint32_t kFormatR5G6B5 = FormatCode(D3DFormat::R5G6B5);
constexpr uint32_t kFormatA1R5G5B5 = FormatCode(D3DFormat::A1R5G5B5);
constexpr uint32_t kFormatX1R5G5B5 = FormatCode(D3DFormat::X1R5G5B5);
constexpr uint32_t kFormatL16 = FormatCode(D3DFormat::L16);
constexpr uint32_t kFormatA8 = FormatCode(D3DFormat::A8);
constexpr uint32_t kFormatL8 = FormatCode(D3DFormat::L8);
constexpr uint32_t kFormatDxt1 = FormatCode(D3DFormat::Dxt1);
constexpr uint32_t kFormatDxt5 = FormatCode(D3DFormat::Dxt5);
constexpr uint32_t kFormatD24X8 = FormatCode(D3DFormat::D24X8);
constexpr uint32_t kFormatD24S8 = FormatCode(D3DFormat::D24S8);
constexpr uint32_t kFormatA16B16G16R16F = FormatCode(D3DFormat::A16B16G16R16F);
constexpr uint32_t kFormatA32B32G32R32F = FormatCode(D3DFormat::A32B32G32R32F);
constexpr uint32_t kFormatG16R16F = FormatCode(D3DFormat::G16R16F);
constexpr uint32_t kFormatR16F = FormatCode(D3DFormat::R16F);
constexpr uint32_t kFormatR32F = FormatCode(D3DFormat::R32F);
constexpr uint32_t kFormatCount = kFormatR32F + 1;

constexpr uint32_t kFormatSrgbBit = 0x10000;
constexpr uint32_t kFormatIgnoredBit = 0x20000;

// The format of a code, by its low 16 bits; Unknown outside the table.
D3DFormat LookupD3DFormat(uint32_t code);

// Bytes per element (a pixel, or a 4x4 block for DXT1 and DXT5); 0 outside
// the table.
uint32_t BytesPerElement(uint32_t code);
uint32_t BytesPerElement(D3DFormat format);

bool IsBlockFormat(D3DFormat format);
bool IsDepthFormat(D3DFormat format);
const char* FormatName(D3DFormat format);

// The stored layout of one mip level: its size in pixels, the number of
// element columns and rows (blocks for DXT, rounded up), the tight row pitch
// and the byte size.
struct LevelLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t pitch = 0;
    uint64_t size = 0;
};
LevelLayout ComputeLevelLayout(D3DFormat format, uint32_t width, uint32_t height, uint32_t level);

// Number of levels of a full mip chain for the given size.
uint32_t FullLevelCount(uint32_t width, uint32_t height);

// Multisample table: index 0..4 to a sample count (0 none, 2, 4, 6, 8); an
// index outside the table gives 0.
constexpr uint32_t kMultisampleIndexCount = 5;
uint32_t MultisampleSamples(uint32_t index);

// Capability bits of RenderDevice::FormatCaps.
constexpr uint32_t kCapsTexture = 0x1;
constexpr uint32_t kCapsFilter = 0x2;
constexpr uint32_t kCapsRenderTarget = 0x4;
constexpr uint32_t kCapsBlend = 0x8;
constexpr uint32_t kCapsSamples2 = 0x10;
constexpr uint32_t kCapsSamples4 = 0x20;
constexpr uint32_t kCapsSamples6 = 0x40;
constexpr uint32_t kCapsSamples8 = 0x80;

}  // namespace bm
