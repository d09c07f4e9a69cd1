#pragma once
// PTX texture files: the program's own 2D texture format, a 16-byte header
// and the mip levels, largest first, ready for the device.
//
//   offset 0   format word: bit 0 DXT-compressed, bits 8..31 bits per pixel
//              (16, 24 or 32)
//   offset 4   width of the largest level
//   offset 8   height of the largest level
//   offset 12  level word: bits 0..7 the number of levels, bits 8..31 a value
//              handed to callers that ask for it
//   offset 16  per level: the byte size of its data, a second size (0 for
//              plain data; a level with a second size cannot be loaded, but
//              can be skipped, taking that many bytes), then the data.
//
// This file holds the parsing into CPU-side level data; the texture loaders
// hand the levels to the render device.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class ByteSource;

// The largest edge a texture file may give; larger values are refused as
// damaged (no device takes them, and they would overflow the row pitches).
inline constexpr uint32_t kMaxTextureEdge = 16384;

// The device format of a PTX file: 16-bit A1R5G5B5, 24-bit X8R8G8B8 (stored
// with 4 bytes per pixel), 32-bit A8R8G8B8; compressed 16 or 24 bits DXT1,
// 32 bits DXT5. All but 16-bit uncompressed take the sRGB flag when asked.
// *unit receives the bytes per pixel unit of the row pitch: 2 for 16-bit and
// DXT1, 4 otherwise. Other bit depths give 0 (no format) and a unit of 0.
// The codes are those of the device layer (gfx/formats.h).
uint32_t PtxTextureFormat(uint32_t bitsPerPixel, bool compressed, bool srgb, uint32_t* unit);

// The row pitch of level `level` in a PTX file: (width x unit) >> level, the
// pitch halving with every level, but never less than one row of the level
// (one block of a block format, one pixel otherwise).
uint64_t PtxLevelRowPitch(uint32_t formatCode, uint32_t unit, uint32_t width, uint32_t height,
                          uint32_t level);

// The number of bytes level `level` of a texture of the given format and
// largest-level size must hold: a whole level as the device lays it out, and
// at least every row of the level read with the loader's row pitch
// (PtxLevelRowPitch). Computed in 64 bits.
uint64_t RequiredTextureLevelBytes(uint32_t formatCode, uint32_t unit, uint32_t width, uint32_t height,
                                   uint32_t level);

struct PtxLevel {
    std::unique_ptr<uint8_t[]> pixels;
    uint32_t size = 0;     // bytes of pixel data (as stored in the file)
    int32_t rowPitch = 0;  // bytes from one row (of pixels or blocks) to the next
};

// A PTX file read into memory, after its largest levels were dropped for the
// size limit.
struct PtxImage {
    uint32_t width = 0;  // of the first kept level
    uint32_t height = 0;
    uint32_t formatCode = 0;  // device format code, with the sRGB flag when asked for
    uint32_t unit = 0;
    uint32_t headerValue = 0;  // level word >> 8
    uint32_t droppedLevels = 0;
    std::vector<PtxLevel> levels;  // kept levels, largest first
};

// Reads a PTX file. With widthLimit > 0, while the width exceeds the limit and at least two
// levels remain, the largest level is dropped (skipped in the file without
// being read). False for a missing or damaged file: a short header, a width
// or height of 0 or above kMaxTextureEdge, no levels or more than the size
// allows, an unknown bit depth, a kept level with a second size, a level
// smaller than its format needs, or data beyond the end of the file.
[[nodiscard]] bool ReadPtxImage(ByteSource& source, bool srgb, uint32_t widthLimit, PtxImage* image);

// The same for a game path (see platform/paths.h) read through the file
// reader; false also when the file cannot be opened.
[[nodiscard]] bool ReadPtxImage(std::string_view path, bool srgb, uint32_t widthLimit, PtxImage* image);

// Reads only the header: the width and height of the largest level. False
// (and 0 x 0) when the file is missing or shorter than its header.
[[nodiscard]] bool ReadPtxSize(ByteSource& source, uint32_t* width, uint32_t* height);
[[nodiscard]] bool ReadPtxSize(std::string_view path, uint32_t* width, uint32_t* height);

// ReadPtxSize of "__mirror.tga" in a textures folder (or without a folder),
// with the extension replaced by "PTX".
[[nodiscard]] bool GetMirrorTextureSize(const char* folder, uint32_t* width, uint32_t* height);

// "%s\%s" of folder and name (the name alone without a folder), with the
// extension replaced by "PTX": the file a texture name is loaded from.
std::string PtxPathOf(const char* folder, std::string_view name);

// The ".tpo" files of cars, trailers, traffic vehicles and scenarios are only
// opened, named to the log sink and closed again; no object is made from
// them and callers go on without one.
void LoadTpo(std::string_view path);

}  // namespace bm
