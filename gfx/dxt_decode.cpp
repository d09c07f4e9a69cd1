/*
 * Decodes one DXT1 or DXT5 level into tightly packed pixels in B, G, R, A byte order. Each 4 x 4
 * block is expanded into a small colour palette, and for DXT5 an alpha palette too, from which
 * every pixel picks its entry by index. Nothing here checks buffer sizes: the caller must supply
 * all the blocks, partial edge blocks included, and room for width x height x 4 bytes.
 */
#include "gfx/dxt_decode.h"

#include <cstring>

namespace bm {
namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// The top bits are repeated in the low bits so that the full range is reached: red 31 becomes 248
// | 7 = 255, and 16 becomes 128 | 4 = 132.
Rgba Expand565(uint16_t c) {
    const uint32_t r = (c >> 11) & 31u;
    const uint32_t g = (c >> 5) & 63u;
    const uint32_t b = c & 31u;
    return Rgba{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

// The weights must add up to div to keep the result within a byte. Division rounds down: 255 and 0
// with weights 2 and 1 over 3 give 170.
uint8_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
    return static_cast<uint8_t>((a * wa + b * wb) / div);
}

// The four colours of a colour block; three colours and transparent black
// when the first endpoint is not above the second (only for DXT1).
void ColorPalette(const uint8_t* block, bool allowTransparent, Rgba palette[4]) {
    const uint16_t c0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
    const uint16_t c1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
    palette[0] = Expand565(c0);
    palette[1] = Expand565(c1);
    // DXT5 passes false for allowTransparent and so gets four colours whatever the endpoint order.
    // In DXT1, equal endpoints already select the transparent form.
    if (c0 > c1 || !allowTransparent) {
        palette[2] = Rgba{Mix(palette[0].r, palette[1].r, 2, 1, 3), Mix(palette[0].g, palette[1].g, 2, 1, 3),
                          Mix(palette[0].b, palette[1].b, 2, 1, 3), 255};
        palette[3] = Rgba{Mix(palette[0].r, palette[1].r, 1, 2, 3), Mix(palette[0].g, palette[1].g, 1, 2, 3),
                          Mix(palette[0].b, palette[1].b, 1, 2, 3), 255};
    } else {
        palette[2] = Rgba{Mix(palette[0].r, palette[1].r, 1, 1, 2), Mix(palette[0].g, palette[1].g, 1, 1, 2),
                          Mix(palette[0].b, palette[1].b, 1, 1, 2), 255};
        palette[3] = Rgba{0, 0, 0, 0};
    }
}

void AlphaPalette(const uint8_t* block, uint8_t alphas[8]) {
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    alphas[0] = static_cast<uint8_t>(a0);
    alphas[1] = static_cast<uint8_t>(a1);
    // A larger first endpoint gives six steps between the two: 255 and 0 start with 6 x 255 / 7 =
    // 218. Otherwise there are four steps plus fixed 0 and 255: endpoints 0 and 255 give 51, 102,
    // 153 and 204.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            alphas[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            alphas[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

}  // namespace

bool DecodeDxtLevel(D3DFormat format, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* out) {
    if (format != D3DFormat::Dxt1 && format != D3DFormat::Dxt5) return false;
    const bool dxt5 = format == D3DFormat::Dxt5;
    const uint32_t blockBytes = dxt5 ? 16 : 8;
    // Rounds up so that a partial block counts: width 5 takes 2 columns, width 1 takes 1.
    const uint32_t columns = (width + 3) / 4;
    const uint32_t rows = (height + 3) / 4;
    for (uint32_t by = 0; by < rows; ++by) {
        for (uint32_t bx = 0; bx < columns; ++bx) {
            const uint8_t* block = blocks + (static_cast<size_t>(by) * columns + bx) * blockBytes;
            uint8_t alphas[8] = {};
            uint64_t alphaBits = 0;
            if (dxt5) {
                AlphaPalette(block, alphas);
                // Gathers 16 three-bit indices into 48 bits, because an index can straddle bytes:
                // pixel 5 uses bits 15 to 17.
                for (int i = 0; i < 6; ++i)
                    alphaBits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
            }
            const uint8_t* colorBlock = dxt5 ? block + 8 : block;
            Rgba palette[4];
            ColorPalette(colorBlock, !dxt5, palette);
            uint32_t indices = 0;
            std::memcpy(&indices, colorBlock + 4, 4);
            for (uint32_t py = 0; py < 4; ++py) {
                const uint32_t y = by * 4 + py;
                // Blocks may reach past the level's edge; the surplus rows and columns are dropped
                // so that nothing is written outside the output.
                if (y >= height) break;
                for (uint32_t px = 0; px < 4; ++px) {
                    const uint32_t x = bx * 4 + px;
                    if (x >= width) continue;
                    // Pixel px 1, py 2 is number 9: its colour index sits at bit 18 and its alpha
                    // index at bit 27.
                    const uint32_t i = py * 4 + px;
                    const Rgba c = palette[(indices >> (2 * i)) & 3u];
                    uint8_t* p = out + (static_cast<size_t>(y) * width + x) * 4;
                    p[0] = c.b;
                    p[1] = c.g;
                    p[2] = c.r;
                    p[3] = dxt5 ? alphas[(alphaBits >> (3 * i)) & 7u] : c.a;
                }
            }
        }
    }
    return true;
}

}  // namespace bm
