#pragma once
// Colour arithmetic of the HUD elements on 0xAARRGGBB values.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bm {

// Channel by channel (A, R, G, B) from a to b: floor(a (1 - t) + b t + 0.5),
// t held to 0 ... 1.
inline uint32_t LerpArgb(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto ca = static_cast<float>((a >> shift) & 0xFFu);
        const auto cb = static_cast<float>((b >> shift) & 0xFFu);
        const auto c =
            static_cast<uint32_t>(std::clamp(std::floor(ca * (1.0f - t) + cb * t + 0.5f), 0.0f, 255.0f));
        out |= c << shift;
    }
    return out;
}

// A text colour under an element's opacity m (0 ... 256): its alpha byte
// becomes the top byte of (colour >> 8) x m, red, green and blue stay.
inline uint32_t ScaleTextAlpha(uint32_t colour, uint32_t m) {
    const uint64_t scaled = static_cast<uint64_t>(colour >> 8) * std::min(m, 256u);
    return ((static_cast<uint32_t>(scaled >> 24) & 0xFFu) << 24) | (colour & 0x00FFFFFFu);
}

// The opacity byte of an alpha 0 ... 1: floor(alpha x 255 + 0.5).
inline uint32_t AlphaByte(float alpha) {
    return static_cast<uint32_t>(std::clamp(std::floor(alpha * 255.0f + 0.5f), 0.0f, 255.0f));
}

}  // namespace bm
