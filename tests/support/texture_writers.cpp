/*
 * Builds texture files in memory, so that tests can feed readers PTX, TGA and cube map DDS bytes
 * whose content they know. Data comes from two sources: cheap patterns that encode where a value
 * belongs, and real pictures that pass through a mip chain and a small DXT encoder. The PTX routes
 * all end in one writer, which puts a four-word header before the levels. Pixels are 32-bit words
 * with alpha in the top byte and blue in the lowest. The writers store header values as given and
 * don't check them against the data, so a caller can also produce a file that contradicts itself.
 */
#include "tests/support/texture_writers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tests/support/byte_writer.h"

namespace bm::test {

// Each level is preceded by its own two words: the true byte count, then altSize as the caller set
// it. The level count in levelWord is independent of levels.size().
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

// Sides are halved per level but never drop below 1, and compressed sides round up to whole 4x4
// blocks. A 10x6 level at 24 bits compressed takes 3 * 2 blocks of 8 bytes, 48 in all; at level 3
// it is 1x1 and still takes one block. The level must stay below 32, the width of the shift.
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

// Fills each level to its exact size with bytes that depend on level and offset, so a reader that
// mixes up levels or positions yields different bytes. altSize keeps its default.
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
    // The level count sits in the low byte and headerValue starts at bit 8: 3 levels with
    // headerValue 10 give 0xA03. The top eight bits of headerValue are shifted out.
    return WritePtx(PtxFormatWord(bitsPerPixel, compressed), width, height,
                    (headerValue << 8) | (levels & 0xFF),
                    MakePtxLevels(bitsPerPixel, compressed, width, height, levels));
}

namespace {

// sRGB byte to linear light and back, through tables (every run the same).
struct SrgbTables {
    // Rises strictly with the index, which the binary search in ToByte depends on.
    std::array<float, 256> toLinear{};
    SrgbTables() {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            toLinear[static_cast<size_t>(i)] =
                static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
    }
    uint8_t ToByte(float linear) const {
        // The largest byte whose light does not exceed the value's midpoint
        // with the next: the nearest byte in linear light.
        const auto upper = std::upper_bound(toLinear.begin(), toLinear.end(), linear);
        // Past these two exits, upper is the first entry above the value and has a neighbour below
        // it, so index - 1 is valid.
        if (upper == toLinear.begin()) return 0;
        if (upper == toLinear.end()) return 255;
        const auto index = static_cast<size_t>(upper - toLinear.begin());
        // A tie goes to the lower byte. For 0.5 the neighbours are 187 (about 0.4969) and 188
        // (about 0.5029), so the result is 188.
        return linear - toLinear[index - 1] <= toLinear[index] - linear ? static_cast<uint8_t>(index - 1)
                                                                        : static_cast<uint8_t>(index);
    }
};

// The table is built on the first call and shared by all later ones.
const SrgbTables& Srgb() {
    static const SrgbTables tables;
    return tables;
}

// c counts from the lowest byte: 0 is blue, 1 green, 2 red. The encoder asks for 2 - c to get red
// first.
uint32_t Channel(uint32_t argb, int c) {
    return (argb >> (8 * c)) & 0xFFu;
}

// Clamping comes first because endpoints extrapolated along the colour axis can leave 0 to 255.
// Grey 128 becomes 16, 32, 16, packed as 0x8410.
uint16_t To565(const float rgb[3]) {
    const auto q = [](float v, int levels) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f) * levels / 255.0f));
    };
    return static_cast<uint16_t>(q(rgb[0], 31) << 11 | q(rgb[1], 63) << 5 | q(rgb[2], 31));
}

// Repeating the top bits in the low ones maps the ends exactly: 31 becomes 248 | 7 = 255, and 0
// stays 0.
void From565(uint16_t c, int out[3]) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// The colour half of a block: endpoints, then 2-bit indices.
void EncodeColourBlock(const uint32_t pixels[16], uint8_t out[8]) {
    float mean[3] = {};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            mean[c] += static_cast<float>(Channel(pixels[i], 2 - c)) / 16.0f;
    // The covariance matrix is symmetric, so only its upper triangle is kept, in the order rr, rg,
    // rb, gg, gb, bb.
    float cov[6] = {};
    for (int i = 0; i < 16; ++i) {
        float d[3];
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<float>(Channel(pixels[i], 2 - c)) - mean[c];
        cov[0] += d[0] * d[0];
        cov[1] += d[0] * d[1];
        cov[2] += d[0] * d[2];
        cov[3] += d[1] * d[1];
        cov[4] += d[1] * d[2];
        cov[5] += d[2] * d[2];
    }
    // The principal axis by a few rounds of power iteration.
    float axis[3] = {1.0f, 1.0f, 1.0f};
    for (int round = 0; round < 8; ++round) {
        const float next[3] = {cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2],
                               cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2],
                               cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2]};
        const float length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
        // A block of one colour has zero covariance. Leaving here avoids dividing by zero and
        // keeps the starting axis, along which every projection is then 0.
        if (!(length > 1e-6f)) break;
        for (int c = 0; c < 3; ++c)
            axis[c] = next[c] / length;
    }
    // Projections are measured from the mean, so they lie on both sides of 0 and starting at 0
    // loses no extreme.
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < 16; ++i) {
        float t = 0.0f;
        for (int c = 0; c < 3; ++c)
            t += (static_cast<float>(Channel(pixels[i], 2 - c)) - mean[c]) * axis[c];
        low = std::min(low, t);
        high = std::max(high, t);
    }
    float a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = mean[c] + axis[c] * high;
        b[c] = mean[c] + axis[c] * low;
    }
    uint16_t c0 = To565(a), c1 = To565(b);
    // In DXT1 the order of the endpoints selects the mode: c0 above c1 means four colours,
    // otherwise three plus black or transparent. The swap must come before the palette is built,
    // as the indices refer to this order.
    if (c0 < c1) std::swap(c0, c1);
    int palette[4][3];
    From565(c0, palette[0]);
    From565(c1, palette[1]);
    for (int c = 0; c < 3; ++c) {
        // The two colours between the endpoints, by integer division: 255 and 0 give 170 and 85.
        palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
        palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
    }
    uint32_t indices = 0;
    // With equal endpoints all indices stay 0, which means c0 in either mode; index 3 would read
    // as black or transparent in DXT1.
    if (c0 != c1) {
        for (int i = 0; i < 16; ++i) {
            int best = 0;
            int bestError = 1 << 30;
            for (int k = 0; k < 4; ++k) {
                int error = 0;
                for (int c = 0; c < 3; ++c) {
                    const int d = static_cast<int>(Channel(pixels[i], 2 - c)) - palette[k][c];
                    error += d * d;
                }
                // The strict comparison gives ties to the lowest index.
                if (error < bestError) {
                    bestError = error;
                    best = k;
                }
            }
            // Pixel 0 takes the lowest two bits, and the bytes are written lowest first below.
            indices |= static_cast<uint32_t>(best) << (2 * i);
        }
    }
    out[0] = static_cast<uint8_t>(c0);
    out[1] = static_cast<uint8_t>(c0 >> 8);
    out[2] = static_cast<uint8_t>(c1);
    out[3] = static_cast<uint8_t>(c1 >> 8);
    for (int k = 0; k < 4; ++k)
        out[4 + k] = static_cast<uint8_t>(indices >> (8 * k));
}

// The alpha half of a DXT5 block: the two extremes and eight levels.
void EncodeAlphaBlock(const uint32_t pixels[16], uint8_t out[8]) {
    // Starting from the opposite limits lets the first pixel set both values.
    uint32_t a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
        a0 = std::max(a0, pixels[i] >> 24);
        a1 = std::min(a1, pixels[i] >> 24);
    }
    out[0] = static_cast<uint8_t>(a0);
    out[1] = static_cast<uint8_t>(a1);
    uint64_t bits = 0;
    // a0 above a1 selects the eight-level mode. If all alphas are equal, the zero indices already
    // mean a0 for each pixel.
    if (a0 > a1) {
        uint32_t levels[8] = {a0, a1};
        // Levels 2 to 7 step from a0 down towards a1: for 255 and 0 they run from 218 to 36.
        for (uint32_t i = 1; i < 7; ++i)
            levels[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        for (int i = 0; i < 16; ++i) {
            const uint32_t a = pixels[i] >> 24;
            uint32_t best = 0;
            uint32_t bestError = 1024;
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t error = a > levels[k] ? a - levels[k] : levels[k] - a;
                if (error < bestError) {
                    bestError = error;
                    best = k;
                }
            }
            // Sixteen indices of three bits fill 48 bits, the six bytes written after the
            // extremes.
            bits |= static_cast<uint64_t>(best) << (3 * i);
        }
    }
    for (int k = 0; k < 6; ++k)
        out[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
}

}  // namespace

// Returns the picture itself as level 0, then halves it, rounding down, until both sides are 1:
// 5x3 gives 2x1, then 1x1. argb must hold width * height pixels, and both sides must be at least
// 1.
std::vector<std::vector<uint32_t>> MakeMipChain(const std::vector<uint32_t>& argb, uint32_t width,
                                                uint32_t height) {
    std::vector<std::vector<uint32_t>> chain{argb};
    const SrgbTables& srgb = Srgb();
    uint32_t w = width, h = height;
    while (w > 1 || h > 1) {
        // This reference points into chain, so the push_back below, which may move the elements,
        // has to come after the last read through it.
        const std::vector<uint32_t>& up = chain.back();
        const uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        std::vector<uint32_t> next(static_cast<size_t>(nw) * nh);
        for (uint32_t y = 0; y < nh; ++y) {
            for (uint32_t x = 0; x < nw; ++x) {
                float light[3] = {};
                uint32_t alpha = 0;
                for (uint32_t k = 0; k < 4; ++k) {
                    // The clamp matters when a side is already 1: the same row or column is then
                    // read twice. With an odd side above 1, the last row or column isn't sampled.
                    const uint32_t sx = std::min(w - 1, 2 * x + (k & 1));
                    const uint32_t sy = std::min(h - 1, 2 * y + (k >> 1));
                    const uint32_t p = up[static_cast<size_t>(sy) * w + sx];
                    for (int c = 0; c < 3; ++c)
                        light[c] += srgb.toLinear[Channel(p, c)];
                    alpha += p >> 24;
                }
                // Alpha is averaged as plain numbers, rounded to nearest, while colour is averaged
                // as light: two black and two white pixels give 188, not 128. Colour isn't
                // weighted by alpha.
                uint32_t out = ((alpha + 2) / 4) << 24;
                for (int c = 0; c < 3; ++c)
                    out |= static_cast<uint32_t>(srgb.ToByte(light[c] * 0.25f)) << (8 * c);
                next[static_cast<size_t>(y) * nw + x] = out;
            }
        }
        chain.push_back(std::move(next));
        w = nw;
        h = nh;
    }
    return chain;
}

// Encodes blocks row by row, 8 bytes each, or 16 with alpha. Without dxt5 the alpha of the pixels
// is dropped.
std::vector<uint8_t> EncodeDxtLevel(const uint32_t* argb, uint32_t width, uint32_t height, bool dxt5) {
    const uint32_t columns = (width + 3) / 4;
    const uint32_t rows = (height + 3) / 4;
    std::vector<uint8_t> out(static_cast<size_t>(columns) * rows * (dxt5 ? 16 : 8));
    uint8_t* block = out.data();
    for (uint32_t by = 0; by < rows; ++by) {
        for (uint32_t bx = 0; bx < columns; ++bx) {
            uint32_t pixels[16];
            for (uint32_t i = 0; i < 16; ++i) {
                // Blocks that reach past the picture repeat its last column and row, so a 2x2
                // level still fills one block without reading outside argb.
                const uint32_t x = std::min(width - 1, bx * 4 + (i & 3));
                const uint32_t y = std::min(height - 1, by * 4 + (i >> 2));
                pixels[i] = argb[static_cast<size_t>(y) * width + x];
            }
            if (dxt5) {
                // DXT5 stores the alpha half before the colour half.
                EncodeAlphaBlock(pixels, block);
                block += 8;
            }
            EncodeColourBlock(pixels, block);
            block += 8;
        }
    }
    return out;
}

std::vector<uint8_t> WritePtxPicture(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height,
                                     PtxStorage storage) {
    const std::vector<std::vector<uint32_t>> chain = MakeMipChain(argb, width, height);
    std::vector<PtxLevelData> levels;
    // These sides follow the same halving as MakeMipChain and must stay in step with it, since the
    // encoder uses them to index each level.
    uint32_t w = width, h = height;
    for (const std::vector<uint32_t>& level : chain) {
        PtxLevelData data;
        if (storage == PtxStorage::Argb32) {
            data.bytes.reserve(level.size() * 4);
            // Lowest byte first, so a pixel is stored as blue, green, red, alpha.
            for (const uint32_t p : level)
                for (int b = 0; b < 4; ++b)
                    data.bytes.push_back(static_cast<uint8_t>(p >> (8 * b)));
        } else {
            data.bytes = EncodeDxtLevel(level.data(), w, h, storage == PtxStorage::Dxt5);
        }
        levels.push_back(std::move(data));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    const uint32_t format = storage == PtxStorage::Argb32 ? PtxFormatWord(32, false)
                            : storage == PtxStorage::Dxt1 ? PtxFormatWord(24, true)
                                                          : PtxFormatWord(32, true);
    return WritePtx(format, width, height, static_cast<uint32_t>(levels.size()), levels);
}

// imageType and bitsPerPixel change only the header; each pixel is written as four bytes. A
// negative side goes into the header as its 16-bit pattern and yields no pixels.
std::vector<uint8_t> WriteTga32(int16_t width, int16_t height, const std::vector<uint32_t>& topDownPixels,
                                uint8_t imageType, uint8_t bitsPerPixel) {
    ByteWriter w;
    // The fields add up to the 18 bytes of a TGA header.
    w.U8(0).U8(0).U8(imageType).Zeros(9);
    w.U16(static_cast<uint16_t>(width)).U16(static_cast<uint16_t>(height)).U8(bitsPerPixel).U8(0);
    const int32_t rows = height;
    const int32_t columns = width;
    // The descriptor byte of 0 puts the origin at the bottom left, so the last row goes first.
    for (int32_t y = rows - 1; y >= 0; --y)
        for (int32_t x = 0; x < columns; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x);
            // Pixels missing from a short input are written as 0.
            w.U32(i < topDownPixels.size() ? topDownPixels[i] : 0);
        }
    return w.bytes();
}

std::vector<uint32_t> MakeCrossImage(uint32_t edge,
                                     const std::function<uint32_t(int, uint32_t, uint32_t)>& facePixel) {
    // Column and row of each face in a cross three cells wide and four high. The six cells without
    // a face stay 0.
    static constexpr int kCell[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}};
    const uint32_t width = edge * 3;
    std::vector<uint32_t> image(static_cast<size_t>(width) * edge * 4, 0);
    for (int face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < edge; ++y)
            for (uint32_t x = 0; x < edge; ++x) {
                // The face in the bottom cell is turned by half a circle. With edge 4 its pixel
                // (0, 0) lands at (7, 15), the far corner of that cell.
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
    // The size in bytes of the 31 words after the magic. Words not set here stay 0.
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

// Each face comes with all its levels before the next face starts, the order DDS uses for cube
// maps.
std::vector<uint16_t> MakeDdsCubeData(uint32_t edge, uint32_t mipCount) {
    std::vector<uint16_t> data;
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < mipCount; ++level) {
            // Past the 1x1 level this becomes 0, so surplus levels add no values.
            const uint32_t e = edge >> level;
            // Four halves per pixel, each holding face, level and the low nine bits of its index:
            // face 2, level 1, index 5 gives 0x4205. The index part repeats after 128 pixels.
            for (uint32_t i = 0; i < e * e * 4; ++i)
                data.push_back(static_cast<uint16_t>((face << 13) | (level << 9) | (i & 0x1FF)));
        }
    return data;
}

std::vector<uint8_t> WriteDds(const std::array<uint32_t, 32>& header, const std::vector<uint16_t>& data,
                              bool swapped) {
    ByteWriter w;
    // Swapping goes by the width of the unit, 32 bits in the header and 16 in the data, as in a
    // file of the opposite byte order. The magic is reversed too.
    for (uint32_t word : header)
        w.U32(swapped ? __builtin_bswap32(word) : word);
    for (uint16_t half : data)
        w.U16(swapped ? __builtin_bswap16(half) : half);
    return w.bytes();
}

}  // namespace bm::test
