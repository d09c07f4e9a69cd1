#pragma once
// The pictures the game's scripted run writes (--screenshot): a 32-bit
// bitmap read back into a picture of the reference comparisons.

#include <cstdint>
#include <string>

#include "tests/app/game_process.h"
#include "tests/passes/gl/picture_files.h"

namespace bm::test {

// The picture of a 32-bit bitmap file (rows bottom-up, B, G, R, 0).
inline bool ReadScreenBitmap(const std::string& path, Picture* p) {
    const std::string file = ReadFileText(path);
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 32) return false;
    const int32_t width = ReadInt32(file, 18);
    const int32_t height = ReadInt32(file, 22);
    const auto offset = static_cast<size_t>(ReadInt32(file, 10));
    if (width <= 0 || height <= 0 || file.size() < offset + static_cast<size_t>(width) * height * 4)
        return false;
    p->width = width;
    p->height = height;
    p->bgra.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = offset + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                p->bgra[(static_cast<size_t>(y) * width + x) * 4 + c] =
                    static_cast<uint8_t>(file[row + static_cast<size_t>(x) * 4 + c]);
    }
    return true;
}

}  // namespace bm::test
