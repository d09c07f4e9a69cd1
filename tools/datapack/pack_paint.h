#pragma once
// Painting the pack's textures: a picture painted pixel by pixel from a
// function of (u, v), stored as a PTX file with its mips, and the soft bands
// and tiling stripes the painters draw with.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/texture_writers.h"
#include "tools/datapack/pack_noise.h"

namespace bm::datapack {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
};

// A picture whose pixel (x, y) is paint(u, v) with u and v the pixel's
// centre in [0, 1).
template <typename Paint>
Picture PaintPicture(uint32_t width, uint32_t height, Paint&& paint) {
    Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
            p.pixels[static_cast<size_t>(y) * width + x] = paint(u, v);
        }
    }
    return p;
}

inline std::vector<uint8_t> Store(const Picture& p, test::PtxStorage storage) {
    return test::WritePtxPicture(p.pixels, p.width, p.height, storage);
}

// A share of coverage of a band [low, high] at t, soft over `edge`.
inline float Band(float t, float low, float high, float edge) {
    return SmoothStep(low - edge, low + edge, t) * (1.0f - SmoothStep(high - edge, high + edge, t));
}

// Distance of t from the nearest multiple of `period` (tiling stripes).
inline float PeriodicDistance(float t, float period) {
    const float f = t / period - std::floor(t / period);
    return std::min(f, 1.0f - f) * period;
}

}  // namespace bm::datapack
