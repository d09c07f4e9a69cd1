#pragma once
// Screen rectangles: left, top, right, bottom, x to the right and y downwards.

#include <cstdint>

namespace bm {

// A rectangle in whole pixels.
struct IntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A rectangle in pixels or layout units.
struct FloatRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

}  // namespace bm
