/*
 * Reads cube maps from two file forms into memory: a 32-bit TGA holding the faces as a vertical
 * cross, and a DDS file with half-float faces and mip levels. The path overloads open a FileSource
 * and hand it to the ByteSource overloads, which do the work. For DDS, ReadDdsHeader must run
 * first, as it puts the header in host byte order and reports whether the pixels need swapping
 * too; ReadDdsCubeData then checks the header and reads on from the same source. The output image
 * is cleared at the start and filled only after the last check, so a refused file leaves it empty.
 */
#include "gfx/cube_map_files.h"

#include <cstring>
#include <new>
#include <utility>

#include "gfx/ptx_file.h"
#include "platform/byte_source.h"

namespace bm {
namespace {

// TGA header fields used.
constexpr uint32_t kTgaHeaderSize = 18;
constexpr uint8_t kTgaTrueColor = 2;

// Grid cell (column, row from the top) of each face in the cross.
constexpr int kCrossCell[6][2] = {
    {2, 1},  // +X
    {0, 1},  // -X
    {1, 0},  // +Y
    {1, 2},  // -Y
    {1, 1},  // +Z
    {1, 3},  // -Z (turned)
};
constexpr int kFaceNegativeZ = 5;

// DDS header words (index = byte offset / 4, the magic at 0).
enum DdsWord : size_t {
    kDdsWordMagic = 0,
    kDdsWordSize = 1,
    kDdsWordFlags = 2,
    kDdsWordHeight = 3,
    kDdsWordWidth = 4,
    kDdsWordMipCount = 7,
    // Byte offset 80, the flags inside the pixel format block; they are separate from the header
    // flags in word 2.
    kDdsWordPixelFlags = 20,
    kDdsWordFourCc = 21,
    kDdsWordCaps = 27,
    kDdsWordCaps2 = 28,
};
// The size the header states for itself, which leaves out the four bytes of the magic.
constexpr uint32_t kDdsHeaderSize = 124;
constexpr uint32_t kDdsRequiredFlags = 0x1007;  // caps, height, width, pixel format
constexpr uint32_t kDdsFlagMipCount = 0x20000;
constexpr uint32_t kDdsPixelFourCc = 0x4;
constexpr uint32_t kDdsCapsComplex = 0x8;
constexpr uint32_t kDdsCapsTexture = 0x1000;
constexpr uint32_t kDdsCapsMipmap = 0x400000;
constexpr uint32_t kDdsCaps2CubeMap = 0x200;
// Six bits, one for each face.
constexpr uint32_t kDdsCaps2AllFaces = 0xFC00;
constexpr uint32_t kDdsCaps2Volume = 0x200000;
// Four channels of two bytes each.
constexpr uint32_t kHalfFloatPixelBytes = 8;

// Swaps in place, pair by pair: the big-endian half float 1.0, bytes 3C 00, becomes 00 3C. With an
// odd size the last byte is left alone.
void SwapBytes16(uint8_t* data, uint64_t size) {
    for (uint64_t i = 0; i + 1 < size; i += 2)
        std::swap(data[i], data[i + 1]);
}

}  // namespace

void SwapBytes32(uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
}

bool ReadCrossCubeImage(std::string_view path, CrossCubeImage* image) {
    *image = CrossCubeImage{};
    FileSource source(path);
    return source.IsOpen() && ReadCrossCubeImage(source, image);
}

bool ReadCrossCubeImage(ByteSource& source, CrossCubeImage* image) {
    *image = CrossCubeImage{};
    uint8_t header[kTgaHeaderSize];
    if (!source.ReadExact(header, kTgaHeaderSize)) return false;
    int16_t width = 0;
    int16_t height = 0;
    // memcpy avoids a misaligned read and takes the bytes in host order, which suits TGA's
    // low-byte-first fields on a little-endian host.
    std::memcpy(&width, header + 12, 2);
    std::memcpy(&height, header + 14, 2);
    // Both sizes are three square cells wide and four high: 192 / 3 and 256 / 4 are 64, 384 / 3
    // and 512 / 4 are 128. The edge computed below relies on this.
    const bool sizeOk = (width == 192 && height == 256) || (width == 384 && height == 512);
    if (header[2] != kTgaTrueColor || header[16] != 32 || !sizeOk) return false;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    std::vector<uint8_t> filePixels(static_cast<size_t>(w) * h * 4);
    if (!source.ReadExact(filePixels.data(), filePixels.size())) return false;

    // File rows run bottom to top: image row y is file row h - 1 - y.
    const uint32_t edge = w / 3;
    image->edge = edge;
    image->pixels.resize(static_cast<size_t>(6) * edge * edge * 4);
    for (int face = 0; face < 6; ++face) {
        const uint32_t column = static_cast<uint32_t>(kCrossCell[face][0]);
        const uint32_t row = static_cast<uint32_t>(kCrossCell[face][1]);
        // Faces are packed one after another in the order of kCrossCell; with an edge of 64 each
        // takes 16384 bytes, so +Y starts at byte 32768.
        uint8_t* out = image->pixels.data() + static_cast<size_t>(face) * edge * edge * 4;
        for (uint32_t j = 0; j < edge; ++j) {
            for (uint32_t i = 0; i < edge; ++i) {
                // -Z is stored upside down in the cross: turn it by 180 degrees.
                const bool turned = face == kFaceNegativeZ;
                // For -Z with an edge of 64, output pixel (0, 0) comes from x = 64 + 63 = 127 and
                // y = 192 + 63 = 255, the last pixel of its cell.
                const uint32_t x = column * edge + (turned ? edge - 1 - i : i);
                const uint32_t y = row * edge + (turned ? edge - 1 - j : j);
                // In the 192 by 256 image, that pixel lies in file row 0 at byte 508, while the
                // first pixel of +Y, x = 64 and y = 0, lies in file row 255 at byte 196096.
                const size_t from = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
                std::memcpy(out + (static_cast<size_t>(j) * edge + i) * 4, filePixels.data() + from, 4);
            }
        }
    }
    return true;
}

// Expects the header in host byte order and does not look at the magic. The mip count flag and the
// mipmap caps bit must agree: both set takes the count from the header, both clear means one
// level, and just one set is refused. The count's range is left to ReadDdsCubeData.
bool CheckDdsCubeHeader(const uint32_t* header, uint32_t* levelCount) {
    *levelCount = 0;
    if (header[kDdsWordSize] != kDdsHeaderSize) return false;
    const uint32_t flags = header[kDdsWordFlags];
    if ((flags & kDdsRequiredFlags) != kDdsRequiredFlags) return false;
    const bool mipmapCaps = (header[kDdsWordCaps] & kDdsCapsMipmap) != 0;
    uint32_t count = 1;
    if ((flags & kDdsFlagMipCount) != 0) {
        if (!mipmapCaps) return false;
        count = header[kDdsWordMipCount];
    } else if (mipmapCaps) {
        return false;
    }
    const uint32_t caps2 = header[kDdsWordCaps2];
    if ((caps2 & kDdsCaps2Volume) != 0) return false;
    if ((caps2 & kDdsCaps2CubeMap) == 0) return false;  // plain 2D files are not supported
    *levelCount = count;
    return true;
}

bool ReadDdsCubeData(const uint32_t* header, ByteSource& source, bool swapped, DdsCubeImage* image) {
    *image = DdsCubeImage{};
    uint32_t levels = 0;
    if (!CheckDdsCubeHeader(header, &levels)) return false;
    const uint32_t caps = kDdsCapsComplex | kDdsCapsTexture;
    if ((header[kDdsWordCaps] & caps) != caps) return false;
    // All six faces must be present, because the size and the level pointers below are worked out
    // for six.
    if ((header[kDdsWordCaps2] & (kDdsCaps2CubeMap | kDdsCaps2AllFaces)) !=
        (kDdsCaps2CubeMap | kDdsCaps2AllFaces))
        return false;
    const uint32_t edge = header[kDdsWordWidth];
    // A power of two shares no bits with the number below it: 64 & 63 is 0, but 96 & 95 is 64.
    // Zero would pass that test and so has its own.
    if (edge != header[kDdsWordHeight] || edge == 0 || (edge & (edge - 1)) != 0 || edge > kMaxTextureEdge)
        return false;
    // The count may not exceed the halvings of the edge (checked before the
    // shift, which is undefined from 32 on).
    if (levels == 0 || levels > 32 || (edge >> (levels - 1)) == 0) return false;
    if ((header[kDdsWordPixelFlags] & kDdsPixelFourCc) == 0 ||
        header[kDdsWordFourCc] != kDdsFourCcA16B16G16R16F)
        return false;

    // An edge of 4 with three levels gives (16 + 4 + 1) * 8 = 168 bytes a face and 1008 for the
    // cube.
    uint64_t faceBytes = 0;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint64_t e = edge >> l;
        faceBytes += e * e * kHalfFloatPixelBytes;
    }
    const uint64_t size = faceBytes * 6;
    // Checked before allocating, so a header that promises more than the source holds costs no
    // memory. Bytes left over after the last face are accepted.
    if (size > source.Remaining()) return false;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (!data) return false;
    if (!source.ReadExact(data.get(), size)) return false;
    // The pixels are 16-bit values, so they are swapped in pairs, unlike the 32-bit header words.
    if (swapped) SwapBytes16(data.get(), size);

    image->edge = edge;
    image->levelCount = levels;
    image->size = size;
    image->levels.reserve(static_cast<size_t>(6) * levels);
    const uint8_t* p = data.get();
    // Levels are listed face by face, largest first, so level l of a face is at face * levels + l:
    // with three levels, level 1 of face 2 is entry 7. The second member is the row length in
    // bytes, 32 for an edge of 4.
    for (int face = 0; face < 6; ++face) {
        for (uint32_t l = 0; l < levels; ++l) {
            const uint32_t e = edge >> l;
            image->levels.push_back({p, static_cast<int32_t>(e * kHalfFloatPixelBytes)});
            p += static_cast<uint64_t>(e) * e * kHalfFloatPixelBytes;
        }
    }
    // Moving the unique_ptr hands over the block without relocating it, so the level pointers
    // taken above stay valid as long as the image keeps its data.
    image->data = std::move(data);
    return true;
}

bool ReadDdsHeader(ByteSource& source, uint32_t* header, bool* swapped) {
    *swapped = false;
    if (!source.ReadExact(header, kDdsHeaderWords * 4)) return false;
    // A magic that reads reversed marks a file of the other byte order. After the swap the test
    // below serves both orders, and any other magic fails it.
    if (header[kDdsWordMagic] == __builtin_bswap32(kDdsMagic)) {
        *swapped = true;
        SwapBytes32(header, kDdsHeaderWords);
    }
    return header[kDdsWordMagic] == kDdsMagic;
}

bool ReadDdsCubeFile(std::string_view path, DdsCubeImage* image) {
    *image = DdsCubeImage{};
    FileSource source(path);
    return source.IsOpen() && ReadDdsCubeFile(source, image);
}

bool ReadDdsCubeFile(ByteSource& source, DdsCubeImage* image) {
    *image = DdsCubeImage{};
    uint32_t header[kDdsHeaderWords];
    bool swapped = false;
    return ReadDdsHeader(source, header, &swapped) && ReadDdsCubeData(header, source, swapped, image);
}

}  // namespace bm
