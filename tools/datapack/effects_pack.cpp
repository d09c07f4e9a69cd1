#include "tools/datapack/effects_pack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/texture_writers.h"
#include "tests/support/wav_writer.h"

namespace bm::datapack {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A one-level A8R8G8B8 PTX texture of edge `size` from a pixel function
// (0xAARRGGBB).
template <typename Pixel>
std::vector<uint8_t> Texture(uint32_t size, Pixel pixel) {
    test::PtxLevelData level;
    level.bytes.reserve(size * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t argb = pixel(x, y);
            for (int b = 0; b < 4; ++b)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
        }
    return test::WritePtx(test::PtxFormatWord(32, false), size, size, 1, {level});
}

// The distance of a texel's centre from the middle, 0 there, 1 at the edge
// of the inscribed circle.
double Radius(uint32_t x, uint32_t y, uint32_t size) {
    const double h = size * 0.5;
    const double dx = (x + 0.5 - h) / h, dy = (y + 0.5 - h) / h;
    return std::sqrt(dx * dx + dy * dy);
}

uint32_t Channel(double v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

uint32_t Argb(double a, double r, double g, double b) {
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

// A fixed lumpiness of the puff: a few low waves around and across it.
double Lumps(uint32_t x, uint32_t y, uint32_t size) {
    const double u = (x + 0.5) / size * 2.0 * kPi, v = (y + 0.5) / size * 2.0 * kPi;
    return 0.5 + 0.25 * std::sin(3.0 * u + 1.3) * std::cos(2.0 * v + 0.4) +
           0.25 * std::sin(5.0 * v + 2.0 * u);
}

// The smoke puff: white, its alpha falling softly to 0 at the circle, with
// a lumpy inside.
uint32_t PuffPixel(uint32_t x, uint32_t y) {
    constexpr uint32_t kSize = 64;
    const double r = Radius(x, y, kSize);
    const double edge = std::clamp(1.0 - r, 0.0, 1.0);
    const double alpha = edge * edge * (3.0 - 2.0 * edge) * (0.7 + 0.3 * Lumps(x, y, kSize));
    const double shade = 0.85 + 0.15 * Lumps(y, x, kSize);
    return Argb(alpha, shade, shade, shade);
}

// The puff's normal map: a half sphere facing the viewer (x right, y up,
// z out of the picture), packed as 0.5 + 0.5 n; opaque.
uint32_t PuffNormalPixel(uint32_t x, uint32_t y) {
    constexpr uint32_t kSize = 64;
    const double h = kSize * 0.5;
    double nx = (x + 0.5 - h) / h, ny = (h - y - 0.5) / h;
    const double r2 = nx * nx + ny * ny;
    if (r2 > 1.0) {
        const double r = std::sqrt(r2);
        nx /= r;
        ny /= r;
    }
    const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
    return Argb(1.0, 0.5 + 0.5 * nx, 0.5 + 0.5 * ny, 0.5 + 0.5 * nz);
}

// A spark: a white-hot core fading through yellow to a transparent rim.
uint32_t SparkPixel(uint32_t x, uint32_t y) {
    const double r = Radius(x, y, 16);
    const double a = std::clamp(1.0 - r, 0.0, 1.0);
    return Argb(a * a, 1.0, 0.75 + 0.25 * a, 0.35 + 0.65 * a * a);
}

// A water drop: pale blue, brighter towards its upper left.
uint32_t DropPixel(uint32_t x, uint32_t y) {
    const double r = Radius(x, y, 16);
    const double a = std::clamp((1.0 - r) * 3.0, 0.0, 1.0);
    const double light = std::clamp(1.0 - Radius(x + 3, y + 3, 16), 0.0, 1.0);
    return Argb(0.8 * a, 0.7 + 0.3 * light, 0.82 + 0.18 * light, 0.95);
}

// A stone: a grey-brown pebble, hard-edged, darker at the rim.
uint32_t StonePixel(uint32_t x, uint32_t y) {
    const double r =
        Radius(x, y, 16) * (0.9 + 0.1 * std::sin(3.0 * std::atan2(y + 0.5 - 8.0, x + 0.5 - 8.0)));
    const double a = r < 0.85 ? 1.0 : 0.0;
    const double shade = 0.55 - 0.25 * r + (((x * 7 + y * 13) % 5) - 2) * 0.02;
    return Argb(a, shade, shade * 0.92, shade * 0.8);
}

// An explosion: a burst of noise with a falling low rumble under it, fading
// away; a water explosion hisses longer and rumbles less.
std::vector<uint8_t> ExplosionSound(uint32_t seed, double seconds, double rumbleHz, double noise,
                                    double rumble) {
    constexpr uint32_t kRate = 22050;
    std::vector<int16_t> pcm(static_cast<size_t>(seconds * kRate));
    uint32_t state = seed;
    double low = 0.0, phase = 0.0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        state = state * 52137u + 1u;
        const double white = static_cast<double>((state >> 8) & 0xFFFF) / 32768.0 - 1.0;
        low += 0.08 * (white - low);  // a darker noise for the body of the blast
        phase += 2.0 * kPi * rumbleHz * (1.0 - 0.5 * t / seconds) / kRate;
        const double attack = std::min(1.0, t / 0.005);
        const double decay = std::exp(-4.0 * t / seconds);
        const double v =
            attack * decay * (noise * (0.35 * white + 0.65 * low * 4.0) + rumble * std::sin(phase));
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 26000.0));
    }
    return test::MonoWav16(pcm, kRate);
}

}  // namespace

void AddEffectFiles(std::vector<PackFile>& files) {
    files.push_back({"stdstuff/particle3.PTX", Texture(64, PuffPixel)});
    files.push_back({"stdstuff/particle3n.PTX", Texture(64, PuffNormalPixel)});
    files.push_back({"stdstuff/spark.PTX", Texture(16, SparkPixel)});
    files.push_back({"stdstuff/wdrop.PTX", Texture(16, DropPixel)});
    files.push_back({"stdstuff/stone.PTX", Texture(16, StonePixel)});
    files.push_back({"Sounds/expl_1.wav", ExplosionSound(11, 1.6, 48.0, 0.8, 0.5)});
    files.push_back({"Sounds/expl_2.wav", ExplosionSound(23, 2.0, 40.0, 0.75, 0.6)});
    files.push_back({"Sounds/expl_3.wav", ExplosionSound(37, 2.4, 34.0, 0.7, 0.7)});
    files.push_back({"Sounds/expl_w.wav", ExplosionSound(53, 2.2, 60.0, 0.9, 0.25)});
}

}  // namespace bm::datapack
