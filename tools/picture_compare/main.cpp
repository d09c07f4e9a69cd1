// bm_picture_compare: a picture the game wrote (a 24- or 32-bit bitmap)
// against its reference picture, by the rule of the tests' pictures: a
// match is 99.5 % of the pixels within 3/255 on every colour channel.
//
//   bm_picture_compare <picture.bmp> <reference.bmp> [--difference <file>]
//   bm_picture_compare <picture.bmp> <reference.bmp> --update
//
// Exit status 0 when they match (or the reference was written with
// --update), 1 when they differ (the share of matching pixels is printed
// and the difference, each channel's difference times 16, written when
// asked), 2 when a picture cannot be read or written.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A picture: B, G, R bytes, rows from the top.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgr;
};

uint32_t Get32(const std::vector<uint8_t>& file, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k)
        v |= static_cast<uint32_t>(file[at + k]) << (8 * k);
    return v;
}

// A bitmap of 24 or 32 bits a pixel, rows bottom first (the screenshots'
// and the references' form); false for anything else or too few bytes.
bool ReadBitmap(const std::string& path, Picture* p) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
    const uint32_t bits = file[28];
    if (bits != 24 && bits != 32) return false;
    const uint32_t width = Get32(file, 18);
    const uint32_t height = Get32(file, 22);
    const uint32_t offset = Get32(file, 10);
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
    const size_t pixelBytes = bits / 8;
    const size_t rowBytes = (width * pixelBytes + 3) & ~size_t{3};
    if (offset > file.size() || file.size() - offset < rowBytes * height) return false;
    p->width = static_cast<int32_t>(width);
    p->height = static_cast<int32_t>(height);
    p->bgr.assign(static_cast<size_t>(width) * height * 3, 0);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = file.data() + offset + rowBytes * (height - 1 - y);
        for (size_t x = 0; x < width; ++x)
            std::copy_n(row + x * pixelBytes, 3, p->bgr.data() + (y * width + x) * 3);
    }
    return true;
}

// Writes the picture as a 24-bit bitmap through a temporary file.
bool WriteBitmap(const std::string& path, const Picture& p) {
    const auto width = static_cast<size_t>(p.width);
    const auto height = static_cast<size_t>(p.height);
    const size_t rowBytes = (width * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> file(54 + rowBytes * height, 0);
    const auto put32 = [&](size_t at, size_t v) {
        for (size_t k = 0; k < 4; ++k)
            file[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, file.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1;
    file[28] = 24;
    put32(34, rowBytes * height);
    for (size_t y = 0; y < height; ++y)
        std::copy_n(p.bgr.data() + y * width * 3, width * 3, file.data() + 54 + rowBytes * (height - 1 - y));
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        if (!out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size())))
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The share of pixels whose three channels lie within `tolerance` of the
// reference (0 for pictures of different sizes), and the difference.
double MatchingShare(const Picture& actual, const Picture& reference, int tolerance, Picture* difference) {
    if (actual.width != reference.width || actual.height != reference.height) return 0.0;
    *difference = actual;
    size_t matching = 0;
    const size_t pixels = actual.bgr.size() / 3;
    for (size_t i = 0; i < pixels; ++i) {
        bool within = true;
        for (size_t c = i * 3; c < i * 3 + 3; ++c) {
            const int d = std::abs(int{actual.bgr[c]} - int{reference.bgr[c]});
            within = within && d <= tolerance;
            difference->bgr[c] = static_cast<uint8_t>(std::min(255, d * 16));
        }
        matching += within ? 1 : 0;
    }
    return static_cast<double>(matching) / static_cast<double>(pixels);
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: bm_picture_compare <picture.bmp> <reference.bmp> [--difference <file>] | [--update]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string actualPath = argv[1];
    const std::string referencePath = argv[2];
    std::string differencePath;
    bool update = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--update") {
            update = true;
        } else if (a == "--difference" && i + 1 < argc) {
            differencePath = argv[++i];
        } else {
            return Usage();
        }
    }
    Picture actual;
    if (!ReadBitmap(actualPath, &actual)) {
        std::fprintf(stderr, "bm_picture_compare: cannot read the picture %s\n", actualPath.c_str());
        return 2;
    }
    if (update) {
        if (WriteBitmap(referencePath, actual)) return 0;
        std::fprintf(stderr, "bm_picture_compare: cannot write %s\n", referencePath.c_str());
        return 2;
    }
    Picture reference;
    if (!ReadBitmap(referencePath, &reference)) {
        std::fprintf(stderr, "bm_picture_compare: cannot read the reference picture %s\n",
                     referencePath.c_str());
        return 2;
    }
    Picture difference;
    const double share = MatchingShare(actual, reference, 3, &difference);
    std::printf("%s: %.2f %% of the pixels match (99.5 %% needed)\n", actualPath.c_str(), share * 100.0);
    if (share >= 0.995) return 0;
    if (!differencePath.empty() && difference.width > 0 && !WriteBitmap(differencePath, difference))
        std::fprintf(stderr, "bm_picture_compare: cannot write %s\n", differencePath.c_str());
    return 1;
}
