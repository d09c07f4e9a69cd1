#include "tests/support/texture_writers.h"

#include <algorithm>

#include "tests/support/byte_writer.h"

namespace bm::test {

std::vector<uint8_t> WritePtx(uint32_t formatWord, uint32_t width, uint32_t height, uint32_t levelWord,
                              const std::vector<PtxLevelData>& levels) {
    ByteWriter w;
    w.U32(formatWord).U32(width).U32(height).U32(levelWord);
    for (const PtxLevelData& level : levels) {
        w.U32(static_cast<uint32_t>(level.bytes.size())).U32(level.altSize);
        w.Raw(level.bytes.data(), level.bytes.size());
    }
    return w.bytes();
}

uint32_t PtxLevelBytes(uint32_t bitsPerPixel, bool compressed, uint32_t width, uint32_t height,
                       uint32_t level) {
    const uint32_t w = std::max(1u, width >> level);
    const uint32_t h = std::max(1u, height >> level);
    if (compressed) {
        const uint32_t block = bitsPerPixel == 32 ? 16 : 8;
        return ((w + 3) / 4) * ((h + 3) / 4) * block;
    }
    return w * h * (bitsPerPixel == 16 ? 2 : 4);
}

std::vector<PtxLevelData> MakePtxLevels(uint32_t bitsPerPixel, bool compressed, uint32_t width,
                                        uint32_t height, uint32_t levels) {
    std::vector<PtxLevelData> out(levels);
    for (uint32_t l = 0; l < levels; ++l) {
        out[l].bytes.resize(PtxLevelBytes(bitsPerPixel, compressed, width, height, l));
        for (uint32_t i = 0; i < out[l].bytes.size(); ++i)
            out[l].bytes[i] = PtxPatternByte(l, i);
    }
    return out;
}

std::vector<uint8_t> MakePtx(uint32_t bitsPerPixel, bool compressed, uint32_t width, uint32_t height,
                             uint32_t levels, uint32_t headerValue) {
    return WritePtx(PtxFormatWord(bitsPerPixel, compressed), width, height,
                    (headerValue << 8) | (levels & 0xFF),
                    MakePtxLevels(bitsPerPixel, compressed, width, height, levels));
}

std::vector<uint8_t> WriteTga32(int16_t width, int16_t height, const std::vector<uint32_t>& topDownPixels,
                                uint8_t imageType, uint8_t bitsPerPixel) {
    ByteWriter w;
    w.U8(0).U8(0).U8(imageType).Zeros(9);
    w.U16(static_cast<uint16_t>(width)).U16(static_cast<uint16_t>(height)).U8(bitsPerPixel).U8(0);
    const int32_t rows = height;
    const int32_t columns = width;
    for (int32_t y = rows - 1; y >= 0; --y)
        for (int32_t x = 0; x < columns; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x);
            w.U32(i < topDownPixels.size() ? topDownPixels[i] : 0);
        }
    return w.bytes();
}

std::vector<uint32_t> MakeCrossImage(uint32_t edge,
                                     const std::function<uint32_t(int, uint32_t, uint32_t)>& facePixel) {
    static constexpr int kCell[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}};
    const uint32_t width = edge * 3;
    std::vector<uint32_t> image(static_cast<size_t>(width) * edge * 4, 0);
    for (int face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < edge; ++y)
            for (uint32_t x = 0; x < edge; ++x) {
                const bool turned = face == 5;
                const uint32_t ix =
                    static_cast<uint32_t>(kCell[face][0]) * edge + (turned ? edge - 1 - x : x);
                const uint32_t iy =
                    static_cast<uint32_t>(kCell[face][1]) * edge + (turned ? edge - 1 - y : y);
                image[static_cast<size_t>(iy) * width + ix] = facePixel(face, x, y);
            }
    return image;
}

std::array<uint32_t, 32> DdsCubeHeader(uint32_t edge, uint32_t mipCount) {
    std::array<uint32_t, 32> h{};
    h[0] = 0x20534444;  // "DDS "
    h[1] = 124;
    h[2] = 0x1007 | (mipCount > 1 ? 0x20000u : 0u);
    h[3] = edge;
    h[4] = edge;
    h[7] = mipCount;
    h[19] = 32;
    h[20] = 0x4;  // FourCC
    h[21] = 113;  // A16B16G16R16F
    h[27] = 0x1008 | (mipCount > 1 ? 0x400000u : 0u);
    h[28] = 0xFE00;
    return h;
}

std::vector<uint16_t> MakeDdsCubeData(uint32_t edge, uint32_t mipCount) {
    std::vector<uint16_t> data;
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < mipCount; ++level) {
            const uint32_t e = edge >> level;
            for (uint32_t i = 0; i < e * e * 4; ++i)
                data.push_back(static_cast<uint16_t>((face << 13) | (level << 9) | (i & 0x1FF)));
        }
    return data;
}

std::vector<uint8_t> WriteDds(const std::array<uint32_t, 32>& header, const std::vector<uint16_t>& data,
                              bool swapped) {
    ByteWriter w;
    for (uint32_t word : header)
        w.U32(swapped ? __builtin_bswap32(word) : word);
    for (uint16_t half : data)
        w.U16(swapped ? __builtin_bswap16(half) : half);
    return w.bytes();
}

}  // namespace bm::test
