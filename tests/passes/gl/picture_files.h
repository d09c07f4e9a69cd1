#pragma once
// Pictures of the GL tests: 24-bit Windows bitmap files (rows bottom first,
// B, G, R) written and read back, and the comparison with a reference
// picture that writes the actual picture and the difference beside the
// test when they do not match.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rect.h"

namespace bm::test {

// A picture: B, G, R, A bytes, rows from the top.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra;
};

inline bool WriteBmp(const std::string& path, const Picture& p) {
    const int32_t rowBytes = (p.width * 3 + 3) & ~3;
    const uint32_t imageBytes = static_cast<uint32_t>(rowBytes * p.height);
    std::vector<uint8_t> file(54 + imageBytes, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            file[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(p.width));
    put32(22, static_cast<uint32_t>(p.height));
    file[26] = 1;
    file[28] = 24;
    put32(34, imageBytes);
    for (int32_t y = 0; y < p.height; ++y) {
        uint8_t* row =
            file.data() + 54 + static_cast<size_t>(rowBytes) * static_cast<size_t>(p.height - 1 - y);
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* px =
                p.bgra.data() + (static_cast<size_t>(y) * static_cast<size_t>(p.width) + x) * 4;
            std::copy_n(px, 3, row + x * 3);
        }
    }
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        if (!out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size())))
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Reads a bitmap of WriteBmp's form; false for anything else.
inline bool ReadBmp(const std::string& path, Picture* p) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 24) return false;
    auto get32 = [&](size_t at) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(file[at + static_cast<size_t>(k)]) << (8 * k);
        return v;
    };
    const auto width = static_cast<int32_t>(get32(18));
    const auto height = static_cast<int32_t>(get32(22));
    const uint32_t offset = get32(10);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
    const int32_t rowBytes = (width * 3 + 3) & ~3;
    if (file.size() < offset + static_cast<size_t>(rowBytes) * static_cast<size_t>(height)) return false;
    p->width = width;
    p->height = height;
    p->bgra.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row =
            file.data() + offset + static_cast<size_t>(rowBytes) * static_cast<size_t>(height - 1 - y);
        for (int32_t x = 0; x < width; ++x)
            std::copy_n(row + x * 3, 3,
                        p->bgra.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4);
    }
    return true;
}

// The share of pixels whose three colour channels all lie within
// `tolerance` of the reference (0 for pictures of different sizes), and the
// difference picture (each channel's difference times 16).
inline double MatchingShare(const Picture& actual, const Picture& reference, int tolerance,
                            Picture* difference) {
    if (actual.width != reference.width || actual.height != reference.height) return 0.0;
    difference->width = actual.width;
    difference->height = actual.height;
    difference->bgra.assign(actual.bgra.size(), 255);
    size_t matching = 0;
    const size_t pixels = actual.bgra.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        bool within = true;
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(static_cast<int>(actual.bgra[i * 4 + c]) - reference.bgra[i * 4 + c]);
            within = within && d <= tolerance;
            difference->bgra[i * 4 + c] = static_cast<uint8_t>(std::min(255, d * 16));
        }
        matching += within ? 1 : 0;
    }
    return static_cast<double>(matching) / static_cast<double>(pixels);
}

// The pixels of the area (right and bottom excluded, clipped to the
// picture) in which two pictures of one size differ by more than 3/255 on
// some colour channel: whether an effect shows where it should.
inline int32_t ChangedPixels(const Picture& a, const Picture& b, const IntRect& area) {
    int32_t n = 0;
    for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, a.height); ++y) {
        for (int32_t x = std::max(area.left, 0); x < std::min(area.right, a.width); ++x) {
            const size_t i =
                (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int{a.bgra[i + c]} - int{b.bgra[i + c]}) > 3) {
                    ++n;
                    break;
                }
            }
        }
    }
    return n;
}

// Compares a picture with the reference picture <folder>/<name>.bmp (the
// folder under BM_SOURCE_DIR; on the Mesa driver GALLIUM_DRIVER names,
// <folder>/<name>.<driver>.bmp where that exists): a match is 99.5 % of the pixels within 3/255
// on every colour channel. A mismatch fails the test and writes
// <name>.actual.bmp and <name>.difference.bmp into the working folder. With
// BM_UPDATE_REFERENCES set the picture becomes the new reference instead,
// and the result is false: the caller skips the rest.
[[nodiscard]] inline bool CompareWithReferenceIn(const Picture& actual, const std::string& folder,
                                                 const std::string& name) {
    const char* source = std::getenv("BM_SOURCE_DIR");
    const std::string base = std::string(source != nullptr ? source : ".") + "/" + folder + "/" + name;
    std::string reference = base + ".bmp";
    // A driver whose picture differs beyond the tolerance has its own
    // reference beside the shared one (<name>.<driver>.bmp).
    const char* driver = std::getenv("GALLIUM_DRIVER");
    if (driver != nullptr && *driver != '\0') {
        const std::string own = base + "." + driver + ".bmp";
        if (std::FILE* file = std::fopen(own.c_str(), "rb")) {
            std::fclose(file);
            reference = own;
        }
    }
    if (std::getenv("BM_UPDATE_REFERENCES") != nullptr) {
        if (!WriteBmp(reference, actual)) ADD_FAILURE() << "cannot write " << reference;
        return false;
    }
    Picture expected;
    if (!ReadBmp(reference, &expected)) {
        ADD_FAILURE() << "no reference picture " << reference;
        return true;
    }
    Picture difference;
    const double share = MatchingShare(actual, expected, 3, &difference);
    if (share < 0.995) {
        WriteBmp(name + ".actual.bmp", actual);
        WriteBmp(name + ".difference.bmp", difference);
        ADD_FAILURE() << name << ": " << share * 100.0
                      << " % of the pixels match (99.5 % needed); the picture "
                      << "drawn and the difference are in " << name << ".actual.bmp and " << name
                      << ".difference.bmp of the test's working folder";
    }
    return true;
}

// The same with a reference picture of tests/passes/gl/reference/.
[[nodiscard]] inline bool CompareWithReference(const Picture& actual, const std::string& name) {
    return CompareWithReferenceIn(actual, "tests/passes/gl/reference", name);
}

}  // namespace bm::test
