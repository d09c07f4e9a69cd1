#pragma once
// Writers of the texture files: PTX textures, 32-bit TGA images (the
// environment cube's vertical cross) and DDS half-float cube maps.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace bm::test {

// --- PTX ------------------------------------------------------------------

inline uint32_t PtxFormatWord(uint32_t bitsPerPixel, bool compressed) {
    return (bitsPerPixel << 8) | (compressed ? 1u : 0u);
}

struct PtxLevelData {
    std::vector<uint8_t> bytes;
    uint32_t altSize = 0;  // the second size of the level header (0 for plain data)
};

// A PTX file from its header words and levels.
std::vector<uint8_t> WritePtx(uint32_t formatWord, uint32_t width, uint32_t height, uint32_t levelWord,
                              const std::vector<PtxLevelData>& levels);

// Bytes of level `level` as the device lays it out: 2 or 4 bytes per pixel
// (24-bit pixels take 4), or 8 (DXT1) or 16 (DXT5) bytes per 4x4 block.
uint32_t PtxLevelBytes(uint32_t bitsPerPixel, bool compressed, uint32_t width, uint32_t height,
                       uint32_t level);

// The byte at index i of level l in the files of MakePtxLevels.
inline uint8_t PtxPatternByte(uint32_t level, uint32_t i) {
    return static_cast<uint8_t>(level * 37 + i * 7 + (i >> 8));
}

// A whole mip chain with PtxPatternByte contents.
std::vector<PtxLevelData> MakePtxLevels(uint32_t bitsPerPixel, bool compressed, uint32_t width,
                                        uint32_t height, uint32_t levels);

// A complete PTX file with a pattern mip chain.
std::vector<uint8_t> MakePtx(uint32_t bitsPerPixel, bool compressed, uint32_t width, uint32_t height,
                             uint32_t levels, uint32_t headerValue = 0);

// How a picture is stored in a PTX file.
enum class PtxStorage {
    Argb32,  // A8R8G8B8, 4 bytes a pixel
    Dxt1,    // opaque DXT1 blocks (the file says 24 bits per pixel, compressed)
    Dxt5,    // DXT5 blocks with their alpha
};

// The mip chain of a picture of 0xAARRGGBB pixels (rows from the top), the
// picture itself first, down to 1 x 1: each level the 2 x 2 box average of
// the one above, colours averaged as light (sRGB decoded, averaged and
// encoded again), alpha as it is. Odd edges keep their last row or column.
std::vector<std::vector<uint32_t>> MakeMipChain(const std::vector<uint32_t>& argb, uint32_t width,
                                                uint32_t height);

// The blocks of one level in DXT1 (8 bytes a block, four colours, no
// transparency) or DXT5 (16 bytes: eight alpha levels, then the colours):
// rows of ceil(width / 4) blocks from the top. Each block's colour endpoints
// are the extremes of its pixels along their principal axis, each pixel
// takes the nearest of the block's colours; every run gives the same bytes.
std::vector<uint8_t> EncodeDxtLevel(const uint32_t* argb, uint32_t width, uint32_t height, bool dxt5);

// A complete PTX file of a picture with its whole mip chain.
std::vector<uint8_t> WritePtxPicture(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height,
                                     PtxStorage storage);

// --- TGA ------------------------------------------------------------------

// An uncompressed TGA of A8R8G8B8 pixels given top row first (stored bottom
// row first, as the cross reader expects). Type and depth may be changed to
// make refused files.
std::vector<uint8_t> WriteTga32(int16_t width, int16_t height, const std::vector<uint32_t>& topDownPixels,
                                uint8_t imageType = 2, uint8_t bitsPerPixel = 32);

// A pixel value that tells face, column and row apart (a cube face filler
// for MakeCrossImage).
inline uint32_t CubeFacePixel(int face, uint32_t x, uint32_t y) {
    return 0xFF000000u | (static_cast<uint32_t>(face) << 16) | (y << 8) | x;
}

// A vertical-cross image (3 x 4 faces of edge pixels, top row first) whose
// face f holds facePixel(f, x, y) at column x, row y of the face; -Z is put
// into the cross turned by 180 degrees, as the cube files store it.
std::vector<uint32_t> MakeCrossImage(uint32_t edge,
                                     const std::function<uint32_t(int, uint32_t, uint32_t)>& facePixel);

// --- DDS ------------------------------------------------------------------

// The 32 header words (magic first) of a half-float cube map with all faces.
std::array<uint32_t, 32> DdsCubeHeader(uint32_t edge, uint32_t mipCount);

// Pixel data for a cube (6 faces, each with its mip chain, 8 bytes per
// pixel): 16-bit words whose value encodes face, level and position.
std::vector<uint16_t> MakeDdsCubeData(uint32_t edge, uint32_t mipCount);

// A DDS file from its header and 16-bit data words; swapped writes it as a
// big-endian machine would (each header word and each 16-bit word reversed).
std::vector<uint8_t> WriteDds(const std::array<uint32_t, 32>& header, const std::vector<uint16_t>& data,
                              bool swapped = false);

}  // namespace bm::test
