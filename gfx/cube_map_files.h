#pragma once
// Cube map files, read into CPU-side face data for the cube-map loaders:
//  - the environment cube of a scenario: an uncompressed 32-bit TGA image
//    holding the six faces in a vertical 3 x 4 cross (192 x 256 or 384 x 512,
//    pixels bottom row first, A8R8G8B8);
//  - the showroom cube: a DDS cube map of half-float pixels (A16B16G16R16F)
//    with its mip chains; files saved byte-swapped (big-endian) are accepted.
// Faces are numbered +X, -X, +Y, -Y, +Z, -Z.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace bm {

class ByteSource;

// Reverses the byte order of each of count 32-bit words in place.
void SwapBytes32(uint32_t* words, size_t count);

// --- Vertical cross TGA --------------------------------------------------

// Six square faces of one level, A8R8G8B8, each stored top row first.
struct CrossCubeImage {
    uint32_t edge = 0;
    std::vector<uint8_t> pixels;  // face f at f x edge x edge x 4, rows of edge x 4 bytes

    const uint8_t* Face(int face) const {
        return pixels.data() + static_cast<size_t>(face) * edge * edge * 4;
    }
};

// Reads a cross-layout TGA: image type 2, 32 bits per pixel, 192 x 256 or
// 384 x 512, the pixels directly after the 18-byte header. In the image (top
// row at the top) the faces lie in a grid of edge = width / 3:
//     row 0: +Y in column 1
//     row 1: -X, +Z, +X
//     row 2: -Y in column 1
//     row 3: -Z in column 1, turned by 180 degrees
// False for another size, type or depth, or fewer pixel bytes than the size
// needs; for a game path also when the file cannot be opened.
[[nodiscard]] bool ReadCrossCubeImage(ByteSource& source, CrossCubeImage* image);
[[nodiscard]] bool ReadCrossCubeImage(std::string_view path, CrossCubeImage* image);

// --- DDS cube ------------------------------------------------------------

inline constexpr size_t kDdsHeaderWords = 32;      // 128 bytes with the magic
inline constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
inline constexpr uint32_t kDdsFourCcA16B16G16R16F = 113;

// The pixel data of a half-float cube: for each face the whole mip chain,
// largest level first, 8 bytes per pixel.
struct DdsCubeImage {
    uint32_t edge = 0;
    uint32_t levelCount = 0;
    std::unique_ptr<uint8_t[]> data;
    uint64_t size = 0;
    struct Level {
        const uint8_t* pixels;
        int32_t rowPitch;  // edge of the level x 8
    };
    std::vector<Level> levels;  // face x levelCount + level
};

// Checks the fields that a DDS file must hold to be a cube map at all (after
// byte-swapping its header when needed): header size 124, the caps, height,
// width and pixel-format flags, the mip-count flag matching the mipmap caps
// bit, no volume bit and the cube-map bit. *levelCount receives the mip
// count (1 without the mip-count flag).
[[nodiscard]] bool CheckDdsCubeHeader(const uint32_t* header, uint32_t* levelCount);

// Checks the cube-specific fields of a checked header (complex and texture
// caps, all six faces, square power-of-two edge up to kMaxTextureEdge, a mip
// count within the halvings of the edge, FourCC 113) and reads the six mip
// chains from the source in one block. For a byte-swapped file every 16-bit
// half float is swapped after reading. False on any miss, a size beyond the
// bytes left in the source or a short read.
[[nodiscard]] bool ReadDdsCubeData(const uint32_t* header, ByteSource& source, bool swapped,
                                   DdsCubeImage* image);

// Reads the 128-byte header (magic first); a magic that reads byte-swapped
// sets *swapped and every header word is swapped. False for a short read or
// another magic.
[[nodiscard]] bool ReadDdsHeader(ByteSource& source, uint32_t* header, bool* swapped);

// Reads and checks a DDS file's header (swapping it when the magic reads
// byte-swapped) and its cube data. For a game path the file is opened and
// closed again.
[[nodiscard]] bool ReadDdsCubeFile(ByteSource& source, DdsCubeImage* image);
[[nodiscard]] bool ReadDdsCubeFile(std::string_view path, DdsCubeImage* image);

}  // namespace bm
