#pragma once
// Noise and colour helpers of the generated data pack: tiling value noise,
// its sums over octaves, cellular (stone) noise and colour mixing. Every
// function depends only on its arguments: the same seed gives the same
// values on every run.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bm::datapack {

// A 32-bit hash of three integers and a seed (every bit of the inputs moves
// about half of the output bits).
inline uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B9u;
    for (const int32_t v : {x, y, z}) {
        h ^= static_cast<uint32_t>(v) + 0x7F4A7C15u + (h << 6) + (h >> 2);
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
    }
    return h;
}

// A hash as a number in [0, 1).
inline float Unit(uint32_t h) {
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

inline float Smooth(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

inline float SmoothStep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline int32_t Wrap(int32_t v, int32_t period) {
    const int32_t r = v % period;
    return r < 0 ? r + period : r;
}

// Value noise in [0, 1] on a lattice of unit cells that repeats every
// `period` cells in x and y.
inline float TileNoise(float x, float y, int32_t period, uint32_t seed) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx);
    const auto iy = static_cast<int32_t>(fy);
    const float tx = Smooth(x - fx);
    const float ty = Smooth(y - fy);
    auto at = [&](int32_t dx, int32_t dy) {
        return Unit(Hash(Wrap(ix + dx, period), Wrap(iy + dy, period), 0, seed));
    };
    const float a = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    const float b = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return a + (b - a) * ty;
}

// Octaves of tiling noise: u and v in [0, 1) over the tile, `cells` lattice
// cells across the tile at the first octave, each further octave twice as
// fine and half as strong; the result in [0, 1].
inline float TileFbm(float u, float v, int32_t cells, int octaves, uint32_t seed) {
    float sum = 0.0f;
    float weight = 0.5f;
    float total = 0.0f;
    int32_t period = cells;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * TileNoise(u * static_cast<float>(period), v * static_cast<float>(period), period,
                                  seed + static_cast<uint32_t>(o) * 131u);
        total += weight;
        weight *= 0.5f;
        period *= 2;
    }
    return sum / total;
}

// Cellular noise on a tile of `cells` x `cells` cells, one jittered point a
// cell: the distance to the nearest point (F1) and to the second nearest
// (F2), in cell units, and the hash of the nearest point's cell.
struct Cellular {
    float f1 = 0.0f;
    float f2 = 0.0f;
    uint32_t id = 0;
};

inline Cellular TileCells(float u, float v, int32_t cells, uint32_t seed) {
    const float x = u * static_cast<float>(cells);
    const float y = v * static_cast<float>(cells);
    const auto cx = static_cast<int32_t>(std::floor(x));
    const auto cy = static_cast<int32_t>(std::floor(y));
    Cellular out;
    out.f1 = out.f2 = 1e9f;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t gx = cx + dx;
            const int32_t gy = cy + dy;
            const uint32_t h = Hash(Wrap(gx, cells), Wrap(gy, cells), 1, seed);
            const float px = static_cast<float>(gx) + 0.15f + 0.7f * Unit(h);
            const float py =
                static_cast<float>(gy) + 0.15f + 0.7f * Unit(Hash(Wrap(gx, cells), Wrap(gy, cells), 2, seed));
            const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < out.f1) {
                out.f2 = out.f1;
                out.f1 = d;
                out.id = h;
            } else if (d < out.f2) {
                out.f2 = d;
            }
        }
    }
    return out;
}

// A colour as three floats 0 ... 255.
struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

inline Rgb MakeRgb(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
            static_cast<float>(rgb & 0xFF)};
}

inline Rgb Mix(const Rgb& a, const Rgb& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline Rgb Scale(const Rgb& a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}

inline uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

// 0xAARRGGBB of a colour and an alpha 0 ... 255.
inline uint32_t Argb(const Rgb& c, float alpha = 255.0f) {
    return static_cast<uint32_t>(ToByte(alpha)) << 24 | static_cast<uint32_t>(ToByte(c.r)) << 16 |
           static_cast<uint32_t>(ToByte(c.g)) << 8 | ToByte(c.b);
}

}  // namespace bm::datapack
