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

// A one-level A8R8G8B8 PTX texture from a pixel function (0xAARRGGBB).
template <typename Pixel>
std::vector<uint8_t> Texture(uint32_t width, uint32_t height, Pixel pixel) {
    test::PtxLevelData level;
    level.bytes.reserve(width * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = pixel(x, y);
            for (int b = 0; b < 4; ++b)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
        }
    return test::WritePtx(test::PtxFormatWord(32, false), width, height, 1, {level});
}
template <typename Pixel>
std::vector<uint8_t> Texture(uint32_t size, Pixel pixel) {
    return Texture(size, size, pixel);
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

// The smoke puff of a cell of edge `size`: white, its alpha falling softly
// to 0 at the circle, with a lumpy inside.
uint32_t PuffPixel(uint32_t x, uint32_t y, uint32_t size) {
    const double r = Radius(x, y, size);
    const double edge = std::clamp(1.0 - r, 0.0, 1.0);
    const double alpha = edge * edge * (3.0 - 2.0 * edge) * (0.7 + 0.3 * Lumps(x, y, size));
    const double shade = 0.85 + 0.15 * Lumps(y, x, size);
    return Argb(alpha, shade, shade, shade);
}

// A fireball of a cell: a hot, nearly white core through yellow to a soft
// orange rim; `lumps` sets how ragged it is.
uint32_t FirePixel(uint32_t x, uint32_t y, uint32_t size, double lumps) {
    const double r = Radius(x, y, size) * (1.0 - lumps * 0.35 * (Lumps(x, y, size) - 0.5));
    const double edge = std::clamp(1.0 - r, 0.0, 1.0);
    const double alpha = edge * edge * (3.0 - 2.0 * edge);
    const double heat = std::clamp(1.2 - r, 0.0, 1.0);
    return Argb(alpha, 1.0, 0.55 + 0.45 * heat, 0.2 + 0.8 * heat * heat);
}

// Glowing embers: a dozen small hot dots scattered over the cell.
uint32_t EmbersPixel(uint32_t x, uint32_t y, uint32_t size) {
    double a = 0.0;
    for (int k = 0; k < 12; ++k) {
        const double angle = k * 2.39996;  // the golden angle
        const double d = 0.12 + 0.3 * std::sqrt((k + 0.5) / 12.0);
        const double cx = size * (0.5 + d * std::cos(angle)), cy = size * (0.5 + d * std::sin(angle));
        const double dx = (x + 0.5 - cx) / (size * 0.05), dy = (y + 0.5 - cy) / (size * 0.05);
        a = std::max(a, 1.0 - std::sqrt(dx * dx + dy * dy));
    }
    return Argb(std::clamp(a, 0.0, 1.0), 1.0, 0.7, 0.3);
}

// Frame `frame` (0 ... 15) of a burning part: a flame tongue licking up
// from the bottom of the cell, swaying and flickering from frame to frame.
uint32_t FlamePixel(uint32_t x, uint32_t y, uint32_t size, int frame) {
    const double phase = frame * 2.0 * kPi / 16.0;
    const double u = (x + 0.5) / size - 0.5, v = 1.0 - (y + 0.5) / size;  // v 0 at the bottom
    const double height = 0.8 + 0.12 * std::sin(3.0 * phase);
    const double sway = 0.08 * std::sin(phase + 4.0 * v) * v;
    const double width = 0.38 * (1.0 - v / height) * (1.0 + 0.2 * std::sin(2.0 * phase + 9.0 * v));
    if (v >= height || width <= 0.0) return 0;
    const double across = std::fabs(u - sway) / width;
    const double a = std::clamp(1.0 - across, 0.0, 1.0) * std::clamp(v * 8.0, 0.0, 1.0);
    const double heat = std::clamp(1.0 - across - 0.6 * v, 0.0, 1.0);
    return Argb(a, 1.0, 0.5 + 0.5 * heat, 0.15 + 0.7 * heat * heat);
}

// The clouds' texture: an atlas of 256 x 128 texels. The top half holds the
// sixteen frames of a burning part in two rows of eight cells of 32; below
// them the fire (x 0 to 63), the large fire (64 to 127), the embers (128 to
// 191) in cells of 64 and the smoke puff (x 224 to 255, y 64 to 95), which
// the smokes, the spray and the drops share. The rest is clear.
constexpr uint32_t kCloudAtlasWidth = 256;
constexpr uint32_t kCloudAtlasHeight = 128;

uint32_t CloudAtlasPixel(uint32_t x, uint32_t y) {
    if (y < 64) return FlamePixel(x % 32, y % 32, 32, static_cast<int>((y / 32) * 8 + x / 32));
    if (x < 64) return FirePixel(x, y - 64, 64, 0.3);
    if (x < 128) return FirePixel(x - 64, y - 64, 64, 1.0);
    if (x < 192) return EmbersPixel(x - 128, y - 64, 64);
    if (x >= 224 && y < 96) return PuffPixel(x - 224, y - 64, 32);
    return 0;
}

// A half sphere facing the viewer in a cell of edge `size` (x right, y up,
// z out of the picture), packed as 0.5 + 0.5 n; opaque.
uint32_t SphereNormalPixel(uint32_t x, uint32_t y, uint32_t size) {
    const double h = size * 0.5;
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

// The atlas's normal map: a half sphere in every cell.
uint32_t CloudAtlasNormalPixel(uint32_t x, uint32_t y) {
    if (y < 64) return SphereNormalPixel(x % 32, y % 32, 32);
    if (x < 192) return SphereNormalPixel(x % 64, y - 64, 64);
    return SphereNormalPixel(x % 32, y % 32, 32);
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

// A lamp's flare: a white glow falling off from a bright core, with a faint
// four-pointed star.
uint32_t LensFlarePixel(uint32_t x, uint32_t y) {
    constexpr double kHalf = 32.0;
    const double dx = (x + 0.5 - kHalf) / kHalf, dy = (y + 0.5 - kHalf) / kHalf;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double glow = std::clamp(1.0 - r, 0.0, 1.0);
    const double star = std::clamp(1.0 - 12.0 * std::min(std::fabs(dx), std::fabs(dy)), 0.0, 1.0) * glow;
    const double a = std::clamp(glow * glow * glow + 0.35 * star, 0.0, 1.0);
    return Argb(a, 1.0, 1.0, 1.0);
}

// The skid mark's tread, read across the mark (u; v is always 0): grey,
// soft at both edges, with four grooves.
uint32_t SkidPixel(uint32_t x, uint32_t) {
    const double u = (x + 0.5) / 32.0;
    const double edge = std::clamp(std::min(u, 1.0 - u) * 8.0, 0.0, 1.0);
    const double groove = std::fmod(u * 5.0, 1.0) < 0.18 ? 0.55 : 1.0;
    return Argb(edge * groove, 0.5, 0.5, 0.5);
}

// The driving line, read across the ribbon (u; v is always 0): white (the
// vertices give the colour), a solid middle and soft edges.
uint32_t DrivingLinePixel(uint32_t x, uint32_t) {
    const double u = (x + 0.5) / 32.0;
    const double edge = std::clamp(std::min(u, 1.0 - u) * 5.0, 0.0, 1.0);
    return Argb(0.85 * edge, 1.0, 1.0, 1.0);
}

// The finish banner: a chequered band, two by two squares per repeat, light
// grey and near black; opaque. The banner is not lit, so its light squares
// stay well below white to keep it from glowing at night.
uint32_t FinishBannerPixel(uint32_t x, uint32_t y) {
    const bool light = ((x / 16) + (y / 16)) % 2 == 0;
    return light ? Argb(1.0, 0.55, 0.55, 0.52) : Argb(1.0, 0.05, 0.05, 0.06);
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
    files.push_back(
        {"stdstuff/particle3.PTX", Texture(kCloudAtlasWidth, kCloudAtlasHeight, CloudAtlasPixel)});
    files.push_back(
        {"stdstuff/particle3n.PTX", Texture(kCloudAtlasWidth, kCloudAtlasHeight, CloudAtlasNormalPixel)});
    files.push_back({"stdstuff/lensflare.PTX", Texture(64, LensFlarePixel)});
    files.push_back({"stdstuff/skid1.PTX", Texture(32, SkidPixel)});
    files.push_back({"stdstuff/DrivingLine.PTX", Texture(32, DrivingLinePixel)});
    files.push_back({"stdstuff/Ziel.PTX", Texture(32, FinishBannerPixel)});
    files.push_back({"stdstuff/spark.PTX", Texture(16, SparkPixel)});
    files.push_back({"stdstuff/wdrop.PTX", Texture(16, DropPixel)});
    files.push_back({"stdstuff/stone.PTX", Texture(16, StonePixel)});
    files.push_back({"Sounds/expl_1.wav", ExplosionSound(11, 1.6, 48.0, 0.8, 0.5)});
    files.push_back({"Sounds/expl_2.wav", ExplosionSound(23, 2.0, 40.0, 0.75, 0.6)});
    files.push_back({"Sounds/expl_3.wav", ExplosionSound(37, 2.4, 34.0, 0.7, 0.7)});
    files.push_back({"Sounds/expl_w.wav", ExplosionSound(53, 2.2, 60.0, 0.9, 0.25)});
}

}  // namespace bm::datapack
