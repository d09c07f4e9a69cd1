#pragma once
// The race's effect and marker models of "stdstuff", our own simple shapes:
// the exhaust flame ("flame.mox": part 0 the nitro flame, part 1 the
// backfire flash, each a pair of crossed tapering quads one unit long along
// +z), the muzzle fire ("fire.mox": crossed quads ahead of the muzzle along
// +z), the direction arrow ("Leuchtpfeil.mox": a flat arrow 20 units long
// pointing along +z, its first part all of it) and the car marker icon ("ident_pf.mox": an
// arrow pointing down), with their material files and the flame texture;
// the split-screen picture ("MultiDummy.tga"), the water's bump map
// ("wasserbump.tga"), the cancel hint's key ("Escape.tga"), the headlights'
// pool on the road ("LightCone.tga"), the shared ground shadow of the cars
// ("carshdw.tga"), the beam patterns of the followed car's headlights
// ("ScheinWerf.tga" dipped, "ScheinWerf2.tga" full beam);
// and the markers of routes, checkpoints and career locations
// (RaceMarkerModels: gates 41 units wide and 20 high for the checkpoints,
// which a checkpoint race stretches across the road, posts, pads and
// arrows for the markers drawn at scale 10).
// Header-only, for the tests and the data-pack tool.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/model_writers.h"
#include "tests/support/texture_writers.h"

namespace bm::test {

namespace race_model_detail {

// One A8R8G8B8 level of width x height texels from a pixel function
// (0xAARRGGBB), rows from the top.
template <typename Pixel>
PtxLevelData ArgbLevel(uint32_t width, uint32_t height, Pixel&& pixel) {
    PtxLevelData level;
    level.bytes.reserve(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = pixel(x, y);
            for (int k = 0; k < 4; ++k)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * k)));
        }
    return level;
}

// Quads added to the model as one part from the first of them.
inline void MergeParts(MoxData& mox, size_t first) {
    MoxPartData merged = mox.parts[first];
    merged.triangleCount = 0;
    for (size_t k = first; k < mox.parts.size(); ++k)
        merged.triangleCount += mox.parts[k].triangleCount;
    merged.lastVertex = mox.parts.back().lastVertex;
    mox.parts.resize(first);
    mox.parts.push_back(merged);
}

// Two crossed quads from half width a at z0 to half width b at z1, both
// sides of each.
inline void AddCrossedQuads(MoxData& mox, float a, float b, float z0, float z1, uint32_t material) {
    const size_t first = mox.parts.size();
    const float flat[4][3] = {{-a, 0.0f, z0}, {a, 0.0f, z0}, {b, 0.0f, z1}, {-b, 0.0f, z1}};
    const float upright[4][3] = {{0.0f, -a, z0}, {0.0f, a, z0}, {0.0f, b, z1}, {0.0f, -b, z1}};
    for (const auto* q : {flat, upright}) {
        mox.AddQuad(q, material);
        const float back[4][3] = {{q[1][0], q[1][1], q[1][2]},
                                  {q[0][0], q[0][1], q[0][2]},
                                  {q[3][0], q[3][1], q[3][2]},
                                  {q[2][0], q[2][1], q[2][2]}};
        mox.AddQuad(back, material);
    }
    MergeParts(mox, first);
}

}  // namespace race_model_detail

inline MoxData FlameModel() {
    MoxData mox;
    race_model_detail::AddCrossedQuads(mox, 0.5f, 0.1f, 0.0f, 1.0f, 0);   // the nitro flame
    race_model_detail::AddCrossedQuads(mox, 0.5f, 0.35f, 0.0f, 1.0f, 0);  // the flash
    mox.materialIds = {1};
    return mox;
}

inline MoxData FireModel() {
    MoxData mox;
    race_model_detail::AddCrossedQuads(mox, 1.5f, 4.0f, 0.0f, 8.0f, 0);
    mox.materialIds = {1};
    return mox;
}

// The flame and the fire: additive, with the flame texture.
inline std::string FlameMtl() {
    return MtlText(
        {"; flame", "#1", "MatClass 0 0 3 0", "Diffuse 0xFFFFFF", "Ambient 0xFFFFFF", "Tex1Name flame.tga"});
}

// "flame.tga": white-yellow at the base (v 0) through orange to nothing at
// the tip, fading towards the sides.
inline uint32_t FlamePixel(uint32_t x, uint32_t y, uint32_t size) {
    const double u = (static_cast<double>(x) + 0.5) / size;
    const double v = (static_cast<double>(y) + 0.5) / size;
    const double side = 1.0 - std::fabs(u * 2.0 - 1.0);
    const double a = std::clamp(side * 1.5, 0.0, 1.0) * (1.0 - v);
    const auto r = static_cast<uint32_t>(255.0);
    const auto g = static_cast<uint32_t>(std::lround(230.0 - 150.0 * v));
    const auto b = static_cast<uint32_t>(std::lround(160.0 * (1.0 - v) * (1.0 - v)));
    const auto alpha = static_cast<uint32_t>(std::lround(a * 255.0));
    return alpha << 24 | r << 16 | g << 8 | b;
}

inline std::vector<uint8_t> FlameTexture(uint32_t size = 32) {
    const PtxLevelData level = race_model_detail::ArgbLevel(
        size, size, [size](uint32_t x, uint32_t y) { return FlamePixel(x, y, size); });
    return WritePtx(PtxFormatWord(32, false), size, size, 1, {level});
}

// "MultiDummy.tga", the picture in the empty quarter of a three-view race:
// 128 x 96 texels (4:3), opaque; a dark slate ground darkening downwards, a
// chequered band of 8-texel squares across its middle (rows 36 to 59)
// between two orange lines (rows 33 and 34, 61 and 62).
inline constexpr uint32_t kSplitPictureWidth = 128;
inline constexpr uint32_t kSplitPictureHeight = 96;
inline uint32_t SplitPicturePixel(uint32_t x, uint32_t y) {
    if (y >= 36 && y < 60) return ((x / 8 + (y - 36) / 8) % 2 == 0) ? 0xFFE0E0E0u : 0xFF202020u;
    if (y == 33 || y == 34 || y == 61 || y == 62) return 0xFFE08020u;
    const auto fade = [y](uint32_t top, uint32_t bottom) {
        return static_cast<uint32_t>(top - (top - bottom) * y / (kSplitPictureHeight - 1));
    };
    return 0xFF000000u | fade(0x30, 0x10) << 16 | fade(0x38, 0x14) << 8 | fade(0x48, 0x1C);
}

inline std::vector<uint8_t> SplitPictureTexture() {
    const PtxLevelData level =
        race_model_detail::ArgbLevel(kSplitPictureWidth, kSplitPictureHeight, SplitPicturePixel);
    return WritePtx(PtxFormatWord(32, false), kSplitPictureWidth, kSplitPictureHeight, 1, {level});
}

// "Escape.tga", the key the cancel hint shows: 128 x 64 texels with mip
// levels, two key caps of 64 x 64 side by side (the hint uses the left one;
// the right one is the same key pressed, darker and lower). Each is a rounded
// light grey cap with a dark rim and "ESC" in dark 5 x 7 letters drawn twice
// as large, on a transparent ground with soft edges.
inline constexpr uint32_t kEscapeKeyWidth = 128;
inline constexpr uint32_t kEscapeKeyHeight = 64;
inline uint32_t EscapeKeyPixel(uint32_t x, uint32_t y) {
    static constexpr const char* kGlyphs[3][7] = {
        {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},
        {".####", "#....", "#....", ".###.", "....#", "....#", "####."},
        {".####", "#....", "#....", "#....", "#....", "#....", ".####"},
    };
    const bool pressed = x >= 64;
    const double cx = (x % 64) + 0.5, cy = y + 0.5 - (pressed ? 2.0 : 0.0);
    // The signed distance from the cap's rounded outline (negative inside).
    const double half = 27.0, radius = 9.0;
    const double qx = std::max(std::abs(cx - 32.0) - (half - radius), 0.0);
    const double qy = std::max(std::abs(cy - 32.0) - (half - radius), 0.0);
    const double distance = std::sqrt(qx * qx + qy * qy) - radius;
    const double alpha = std::clamp(0.5 - distance, 0.0, 1.0);
    if (alpha <= 0.0) return 0x00000000u;
    double grey = distance > -3.0 ? 0.19 : 0.91 - 0.2 * (cy - 5.0) / 54.0;
    // The letters: 34 texels wide, 14 high, in the middle of the cap.
    const auto gx = static_cast<int32_t>(std::floor(cx)) - 15;
    const auto gy = static_cast<int32_t>(std::floor(cy)) - 25;
    if (gx >= 0 && gx < 34 && gy >= 0 && gy < 14) {
        const int32_t glyph = gx / 12, column = (gx % 12) / 2;
        if (column < 5 && kGlyphs[glyph][gy / 2][column] == '#') grey = 0.13;
    }
    if (pressed) grey *= 0.8;
    const auto channel = [](double v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    const uint32_t g = channel(grey);
    return channel(alpha) << 24 | g << 16 | g << 8 | g;
}

inline std::vector<uint8_t> EscapeKeyTexture() {
    std::vector<uint32_t> argb;
    argb.reserve(kEscapeKeyWidth * kEscapeKeyHeight);
    for (uint32_t y = 0; y < kEscapeKeyHeight; ++y)
        for (uint32_t x = 0; x < kEscapeKeyWidth; ++x)
            argb.push_back(EscapeKeyPixel(x, y));
    return WritePtxPicture(argb, kEscapeKeyWidth, kEscapeKeyHeight, PtxStorage::Argb32);
}

// "LightCone.tga", the pool of a car's headlights on the road, laid on the
// fan a car draws on the ground ahead of it: u runs across the fan, v from
// its far end (0) to the lamps (1). 64 x 64 texels with mip levels, warm
// white; the alpha carries the light: it rises over the first sixth from the
// lamps to its brightest (kLightConePeak) a little ahead of the car, fades
// towards the far end and softly to both sides, and is 0 at the far end and
// at the sides, so the fan shows no edge.
inline constexpr uint32_t kLightConeSize = 64;
inline constexpr double kLightConePeak = 0.35;
inline constexpr uint32_t kLightConeColour = 0xFFF4DC;
inline double LightConeLevel(double u, double v) {
    const double along = 1.0 - v;                   // 0 at the lamps, 1 at the far end
    const double across = std::abs(u * 2.0 - 1.0);  // 0 on the centre line, 1 at the sides
    const auto smooth = [](double a, double b, double t) {
        const double x = std::clamp((t - a) / (b - a), 0.0, 1.0);
        return x * x * (3.0 - 2.0 * x);
    };
    const double rise = smooth(0.0, 0.15, along);
    const double fall = std::pow(1.0 - along, 1.6);
    const double sides = 1.0 - smooth(0.3, 1.0, across);
    return rise * fall * sides;
}
inline uint32_t LightConePixel(uint32_t x, uint32_t y) {
    const double level = LightConeLevel((x + 0.5) / kLightConeSize, (y + 0.5) / kLightConeSize);
    const auto alpha =
        static_cast<uint32_t>(std::lround(std::clamp(level, 0.0, 1.0) * kLightConePeak * 255.0));
    return alpha << 24 | kLightConeColour;
}

inline std::vector<uint8_t> LightConeTexture() {
    std::vector<uint32_t> argb;
    argb.reserve(kLightConeSize * kLightConeSize);
    for (uint32_t y = 0; y < kLightConeSize; ++y)
        for (uint32_t x = 0; x < kLightConeSize; ++x)
            argb.push_back(LightConePixel(x, y));
    return WritePtxPicture(argb, kLightConeSize, kLightConeSize, PtxStorage::Argb32);
}

// "carshdw.tga", the ground shadow of a car without a shadow of its own (the
// traffic's, and every car's whose folder brings none), laid on the quad
// over the body's extents: 64 x 64 texels with mip levels, black, the alpha
// a soft ellipse filling the quad, dense (kCarShadowCore) over its middle
// and fading to nothing at the quad's edges, so no corner or side shows.
inline constexpr uint32_t kCarShadowSize = 64;
inline constexpr double kCarShadowCore = 0.7;
inline double CarShadowLevel(double u, double v) {
    const double x = u * 2.0 - 1.0, y = v * 2.0 - 1.0;  // -1 .. 1 across and along the quad
    const double r = std::sqrt(x * x + y * y);
    const double t = std::clamp((r - 0.45) / (0.97 - 0.45), 0.0, 1.0);
    return 1.0 - t * t * (3.0 - 2.0 * t);
}
inline uint32_t CarShadowPixel(uint32_t x, uint32_t y) {
    const double level = CarShadowLevel((x + 0.5) / kCarShadowSize, (y + 0.5) / kCarShadowSize);
    return static_cast<uint32_t>(std::lround(level * kCarShadowCore * 255.0)) << 24;
}

inline std::vector<uint8_t> CarShadowTexture() {
    std::vector<uint32_t> argb;
    argb.reserve(kCarShadowSize * kCarShadowSize);
    for (uint32_t y = 0; y < kCarShadowSize; ++y)
        for (uint32_t x = 0; x < kCarShadowSize; ++x)
            argb.push_back(CarShadowPixel(x, y));
    return WritePtxPicture(argb, kCarShadowSize, kCarShadowSize, PtxStorage::Argb32);
}

// The beam of the followed car's headlights as seen from the lamps: the world
// lighting reads the red channel at u = 0.5 + 0.5 x (right of the lamps) and
// v = 0.5 - 0.5 x (up), both scaled down with the distance ahead, so the row
// v = 0.5 is the horizon and the road ahead lies below it, nearer the lamps
// lower down. 128 x 128 texels with mip levels, grey, opaque, sRGB.
// The dipped beam ("ScheinWerf.tga") is cut off sharply just below the
// horizon, the cut-off stepping up on the right to light the kerb side
// further; under it lie a wide even spread and a bright spot a little right
// of the centre just below the cut-off, much dimmer towards the road right
// in front of the car, which lies close to the lamps. The full beam ("ScheinWerf2.tga") has no cut-off: a
// bright spot on the horizon in a wide glow that reaches well above it.
// Both fade to nothing at the picture's edges.
inline constexpr uint32_t kHeadlightPatternSize = 128;
inline double HeadlightPatternLevel(double u, double v, bool fullBeam) {
    const auto smooth = [](double a, double b, double t) {
        const double x = std::clamp((t - a) / (b - a), 0.0, 1.0);
        return x * x * (3.0 - 2.0 * x);
    };
    const auto spot = [](double du, double dv) { return std::exp(-(du * du + dv * dv)); };
    const double x = u - 0.5;  // right of the lamps
    const double edges =
        (1.0 - smooth(0.38, 0.49, std::abs(x))) * (1.0 - smooth(0.38, 0.49, std::abs(v - 0.5)));
    if (fullBeam) {
        const double glow = 0.45 * (1.0 - smooth(0.0, 0.45, std::hypot(x, (v - 0.52) * 1.6)));
        return std::clamp(glow + 0.6 * spot(x / 0.1, (v - 0.5) / 0.07), 0.0, 1.0) * edges;
    }
    // The cut-off: level on the left, rising on the right at 15 degrees for
    // the width of the step, then level again higher up.
    const double cut = 0.525 - std::clamp(x, 0.0, 0.1) * std::tan(0.2618);
    const double below = smooth(cut - 0.008, cut + 0.008, v);
    const double spread =
        0.25 * (1.0 - smooth(0.15, 0.45, std::abs(x))) * (1.0 - 0.75 * smooth(0.58, 0.85, v));
    const double hot = 0.75 * spot((x - 0.05) / 0.12, (v - 0.55) / 0.035);
    return std::clamp((spread + hot) * below, 0.0, 1.0) * edges;
}
inline uint32_t HeadlightPatternPixel(uint32_t x, uint32_t y, bool fullBeam) {
    const double linear =
        HeadlightPatternLevel((x + 0.5) / kHeadlightPatternSize, (y + 0.5) / kHeadlightPatternSize, fullBeam);
    const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    const auto g = static_cast<uint32_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
    return 0xFF000000u | g << 16 | g << 8 | g;
}

inline std::vector<uint8_t> HeadlightPatternTexture(bool fullBeam) {
    std::vector<uint32_t> argb;
    argb.reserve(kHeadlightPatternSize * kHeadlightPatternSize);
    for (uint32_t y = 0; y < kHeadlightPatternSize; ++y)
        for (uint32_t x = 0; x < kHeadlightPatternSize; ++x)
            argb.push_back(HeadlightPatternPixel(x, y, fullBeam));
    return WritePtxPicture(argb, kHeadlightPatternSize, kHeadlightPatternSize, PtxStorage::Argb32);
}

// "stdstuff\wasserbump.tga", the water's bump map: 64 x 64 texels that tile,
// read linearly; red and green carry the slope of a rippled surface along u
// and v (0.5 + 0.5 x the normal's x and y), blue its height component, alpha
// 255. The ripples are eight sine waves whose whole numbers of crests across
// the tile keep it seamless; each mip level keeps only the waves it can
// still show (at most a quarter as many crests as it has texels across), so
// the water calms with distance instead of shimmering. Levels down to 1 x 1.
inline constexpr uint32_t kWaterBumpSize = 64;
struct WaterWave {
    int32_t crestsU, crestsV;  // whole crests across the tile along u and v
    double slope;              // the steepest slope of the wave
    double phase;
};
inline constexpr WaterWave kWaterWaves[] = {
    {1, 2, 0.10, 0.3}, {3, -1, 0.12, 1.9}, {2, 5, 0.10, 4.1}, {-4, 3, 0.09, 2.6},
    {6, 1, 0.08, 5.2}, {5, -7, 0.07, 0.8}, {9, 4, 0.06, 3.7}, {-8, 11, 0.05, 1.1},
};
// The normal of the ripples at (u, v) in tile units, of the waves a level of
// `size` texels across can show.
inline uint32_t WaterBumpPixel(double u, double v, uint32_t size) {
    constexpr double kTwoPi = 6.283185307179586;
    double du = 0.0, dv = 0.0;
    for (const WaterWave& w : kWaterWaves) {
        if (4 * std::max(std::abs(w.crestsU), std::abs(w.crestsV)) > static_cast<int32_t>(size)) continue;
        const double length = std::sqrt(static_cast<double>(w.crestsU * w.crestsU + w.crestsV * w.crestsV));
        const double c = w.slope * std::cos(kTwoPi * (w.crestsU * u + w.crestsV * v) + w.phase) / length;
        du += c * w.crestsU;
        dv += c * w.crestsV;
    }
    const double n = 1.0 / std::sqrt(du * du + dv * dv + 1.0);
    const auto byte = [](double value) { return static_cast<uint32_t>(std::lround(127.5 + 127.5 * value)); };
    return 0xFF000000u | byte(-du * n) << 16 | byte(-dv * n) << 8 | byte(n);
}

inline std::vector<uint8_t> WaterBumpTexture() {
    std::vector<PtxLevelData> levels;
    for (uint32_t size = kWaterBumpSize; size >= 1; size /= 2)
        levels.push_back(race_model_detail::ArgbLevel(size, size, [size](uint32_t x, uint32_t y) {
            return WaterBumpPixel((x + 0.5) / size, (y + 0.5) / size, size);
        }));
    return WritePtx(PtxFormatWord(32, false), kWaterBumpSize, kWaterBumpSize,
                    static_cast<uint32_t>(levels.size()), levels);
}

// A flat arrow in the x-z plane pointing along +z (both faces), one part.
inline MoxData DirectionArrowModel() {
    MoxData mox;
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    const float shaft[4][3] = {
        {-3.0f, 0.0f, -10.0f}, {-3.0f, 0.0f, 2.0f}, {3.0f, 0.0f, 2.0f}, {3.0f, 0.0f, -10.0f}};
    const float head[4][3] = {
        {-8.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 10.0f}, {8.0f, 0.0f, 2.0f}};
    const float shaftBack[4][3] = {
        {3.0f, 0.0f, -10.0f}, {3.0f, 0.0f, 2.0f}, {-3.0f, 0.0f, 2.0f}, {-3.0f, 0.0f, -10.0f}};
    const float headBack[4][3] = {
        {8.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 10.0f}, {-8.0f, 0.0f, 2.0f}};
    mox.AddQuad(shaft, 0, up);
    mox.AddQuad(head, 0, up);
    mox.AddQuad(shaftBack, 0, down);
    mox.AddQuad(headBack, 0, down);
    race_model_detail::MergeParts(mox, 0);
    mox.materialIds = {1};
    return mox;
}

inline std::string DirectionArrowMtl() {
    return MtlText({"; direction arrow", "#1", "MatClass 0 0 0 0", "Diffuse 0xFFFFFF", "Ambient 0xFFFFFF"});
}

// The marker icon: a box with an arrow head pointing down under it, about
// two units across (drawn at scale 5).
inline MoxData MarkerIconModel() {
    MoxData mox;
    const float lo[3] = {-0.6f, 0.5f, -0.6f}, hi[3] = {0.6f, 2.5f, 0.6f};
    mox.AddBox(lo, hi, 0, true);
    const size_t first = mox.parts.size();
    const float tip[3] = {0.0f, -1.0f, 0.0f};
    const float corners[4][3] = {
        {-1.4f, 0.5f, -1.4f}, {1.4f, 0.5f, -1.4f}, {1.4f, 0.5f, 1.4f}, {-1.4f, 0.5f, 1.4f}};
    for (int k = 0; k < 4; ++k) {
        const float* a = corners[k];
        const float* b = corners[(k + 1) % 4];
        const float face[4][3] = {
            {b[0], b[1], b[2]}, {tip[0], tip[1], tip[2]}, {tip[0], tip[1], tip[2]}, {a[0], a[1], a[2]}};
        const float n[3] = {(a[0] + b[0]) * 0.5f, -0.6f, (a[2] + b[2]) * 0.5f};
        mox.AddQuad(face, 0, n);
    }
    const float top[4][3] = {
        {-1.4f, 0.5f, -1.4f}, {-1.4f, 0.5f, 1.4f}, {1.4f, 0.5f, 1.4f}, {1.4f, 0.5f, -1.4f}};
    const float upward[3] = {0.0f, 1.0f, 0.0f};
    mox.AddQuad(top, 0, upward);
    race_model_detail::MergeParts(mox, first);
    mox.materialIds = {1};
    return mox;
}

inline std::string MarkerIconMtl() {
    return MtlText({"; marker icon", "#1", "MatClass 0 0 0 0", "Diffuse 0xFFD020", "Ambient 0xFFD020"});
}

namespace race_model_detail {

// An eight-faced diamond around (0, y, 0): half width w, half height h.
inline void AddDiamond(MoxData& mox, float y, float w, float h, uint32_t material) {
    const size_t first = mox.parts.size();
    const float ring[4][3] = {{w, y, 0.0f}, {0.0f, y, w}, {-w, y, 0.0f}, {0.0f, y, -w}};
    for (const float tipY : {y + h, y - h}) {
        for (int k = 0; k < 4; ++k) {
            const float* a = ring[k];
            const float* b = ring[(k + 1) % 4];
            const bool top = tipY > y;
            const float* p = top ? a : b;
            const float* q = top ? b : a;
            const float face[4][3] = {
                {p[0], p[1], p[2]}, {0.0f, tipY, 0.0f}, {0.0f, tipY, 0.0f}, {q[0], q[1], q[2]}};
            const float n[3] = {(a[0] + b[0]) * 0.5f, top ? w * 0.5f : -w * 0.5f, (a[2] + b[2]) * 0.5f};
            mox.AddQuad(face, material, n);
        }
    }
    MergeParts(mox, first);
}

// An arrow pointing down: a square shaft of half width s from y0 up to y1
// over a four-sided head of half width w from y0 down to its tip at 0.
inline void AddDownArrow(MoxData& mox, float s, float y0, float y1, float w, uint32_t material) {
    const float lo[3] = {-s, y0, -s};
    const float hi[3] = {s, y1, s};
    mox.AddBox(lo, hi, material, true);
    const size_t first = mox.parts.size();
    const float corners[4][3] = {{-w, y0, -w}, {w, y0, -w}, {w, y0, w}, {-w, y0, w}};
    for (int k = 0; k < 4; ++k) {
        const float* a = corners[k];
        const float* b = corners[(k + 1) % 4];
        const float face[4][3] = {
            {b[0], b[1], b[2]}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {a[0], a[1], a[2]}};
        const float n[3] = {(a[0] + b[0]) * 0.5f, -0.6f * w, (a[2] + b[2]) * 0.5f};
        mox.AddQuad(face, material, n);
    }
    const float top[4][3] = {{-w, y0, -w}, {-w, y0, w}, {w, y0, w}, {w, y0, -w}};
    const float upward[3] = {0.0f, 1.0f, 0.0f};
    mox.AddQuad(top, material, upward);
    MergeParts(mox, first);
}

inline void AddLitBox(MoxData& mox, float x0, float y0, float z0, float x1, float y1, float z1,
                      uint32_t material) {
    const float lo[3] = {x0, y0, z0};
    const float hi[3] = {x1, y1, z1};
    mox.AddBox(lo, hi, material, true);
}

// A gate 41 units wide and 20 high: two posts and the bar over them.
inline MoxData GateModel() {
    MoxData mox;
    AddLitBox(mox, -20.5f, 0.0f, -0.5f, -19.5f, 20.0f, 0.5f, 0);
    AddLitBox(mox, 19.5f, 0.0f, -0.5f, 20.5f, 20.0f, 0.5f, 0);
    AddLitBox(mox, -19.5f, 18.0f, -0.5f, 19.5f, 20.0f, 0.5f, 0);
    mox.materialIds = {1};
    return mox;
}

// A frame around a box 41 wide, 10 high and 10 long: four posts and the
// four bars over them.
inline MoxData BoxFrameModel() {
    MoxData mox;
    for (const float x : {-20.0f, 20.0f})
        for (const float z : {-4.5f, 4.5f})
            AddLitBox(mox, x - 0.5f, 0.0f, z - 0.5f, x + 0.5f, 10.0f, z + 0.5f, 0);
    for (const float z : {-4.5f, 4.5f})
        AddLitBox(mox, -19.5f, 9.0f, z - 0.5f, 19.5f, 10.0f, z + 0.5f, 0);
    for (const float x : {-20.0f, 20.0f})
        AddLitBox(mox, x - 0.5f, 9.0f, -4.0f, x + 0.5f, 10.0f, 4.0f, 0);
    mox.materialIds = {1};
    return mox;
}

// A pad on the ground, 6 units across, with a symbol of the second material.
inline MoxData PadModel(int symbol) {
    MoxData mox;
    AddLitBox(mox, -3.0f, 0.0f, -3.0f, 3.0f, 0.2f, 3.0f, 0);
    switch (symbol) {
        case 0:  // a column
            AddLitBox(mox, -0.5f, 0.2f, -0.5f, 0.5f, 3.0f, 0.5f, 1);
            break;
        case 1:  // a cross
            AddLitBox(mox, -2.0f, 0.2f, -0.5f, 2.0f, 0.6f, 0.5f, 1);
            AddLitBox(mox, -0.5f, 0.2f, -2.0f, 0.5f, 0.6f, 2.0f, 1);
            break;
        default:  // two posts
            AddLitBox(mox, -2.0f, 0.2f, -0.4f, -1.2f, 2.0f, 0.4f, 1);
            AddLitBox(mox, 1.2f, 0.2f, -0.4f, 2.0f, 2.0f, 0.4f, 1);
            break;
    }
    mox.materialIds = {1, 2};
    return mox;
}

inline std::string MarkerMtl(const char* name, const char* colour, const char* second = nullptr) {
    const std::string diffuse = std::string("Diffuse ") + colour;
    const std::string ambient = std::string("Ambient ") + colour;
    if (second == nullptr) return MtlText({name, "#1", "MatClass 0 0 0 0", diffuse, ambient});
    const std::string diffuse2 = std::string("Diffuse ") + second;
    const std::string ambient2 = std::string("Ambient ") + second;
    return MtlText(
        {name, "#1", "MatClass 0 0 0 0", diffuse, ambient, "#2", "MatClass 0 0 0 0", diffuse2, ambient2});
}

}  // namespace race_model_detail

// One marker model of "stdstuff": its file name (without ".mox"), the
// model and its material file.
struct RaceMarkerModel {
    const char* name;
    MoxData mox;
    std::string mtl;
};

inline std::vector<RaceMarkerModel> RaceMarkerModels() {
    using namespace race_model_detail;
    std::vector<RaceMarkerModel> models;
    // The checkpoints: gates (the box a frame), the box object and the
    // bomb case.
    models.push_back({"checkpoint_start", GateModel(), MarkerMtl("; start", "0x30C040")});
    models.push_back({"checkpoint_finish", GateModel(), MarkerMtl("; finish", "0xF0F0F0")});
    models.push_back({"checkpoint1", GateModel(), MarkerMtl("; checkpoint", "0xF0C020")});
    models.push_back({"checkpoint_box", BoxFrameModel(), MarkerMtl("; checkpoint box", "0x3080F0")});
    models.push_back({"boxobject", BoxFrameModel(), MarkerMtl("; box object", "0xF08020")});
    MoxData bomb;
    AddLitBox(bomb, -1.5f, 0.0f, -0.8f, 1.5f, 2.0f, 0.8f, 0);
    bomb.materialIds = {1};
    models.push_back({"bomkoff", bomb, MarkerMtl("; bomb case", "0x303030")});
    // The route's posts (under the arrow drawn 75 to 80 units above a
    // point at scale 10), the stop post; the arrow, 5 long along +z.
    MoxData post;
    AddLitBox(post, -0.25f, 0.0f, -0.25f, 0.25f, 5.0f, 0.25f, 0);
    AddLitBox(post, -0.5f, 5.0f, -0.5f, 0.5f, 5.5f, 0.5f, 0);
    post.materialIds = {1};
    models.push_back({"waypoint1", post, MarkerMtl("; waypoint", "0xF0D020")});
    MoxData stop;
    AddLitBox(stop, -0.25f, 0.0f, -0.25f, 0.25f, 6.0f, 0.25f, 0);
    AddLitBox(stop, -1.5f, 6.0f, -0.1f, 1.5f, 9.0f, 0.1f, 0);
    stop.materialIds = {1};
    models.push_back({"waypoint2", stop, MarkerMtl("; stop", "0xE02020")});
    MoxData arrow;
    AddLitBox(arrow, -0.3f, -0.3f, -2.5f, 0.3f, 0.3f, 0.5f, 0);
    {
        const size_t first = arrow.parts.size();
        const float head[4][3] = {
            {-1.2f, 0.0f, 0.5f}, {0.0f, 0.0f, 2.5f}, {0.0f, 0.0f, 2.5f}, {1.2f, 0.0f, 0.5f}};
        const float headBack[4][3] = {
            {1.2f, 0.0f, 0.5f}, {0.0f, 0.0f, 2.5f}, {0.0f, 0.0f, 2.5f}, {-1.2f, 0.0f, 0.5f}};
        const float upright[4][3] = {
            {0.0f, -1.2f, 0.5f}, {0.0f, 0.0f, 2.5f}, {0.0f, 0.0f, 2.5f}, {0.0f, 1.2f, 0.5f}};
        const float uprightBack[4][3] = {
            {0.0f, 1.2f, 0.5f}, {0.0f, 0.0f, 2.5f}, {0.0f, 0.0f, 2.5f}, {0.0f, -1.2f, 0.5f}};
        const float up[3] = {0.0f, 1.0f, 0.0f};
        const float down[3] = {0.0f, -1.0f, 0.0f};
        const float right[3] = {1.0f, 0.0f, 0.0f};
        const float left[3] = {-1.0f, 0.0f, 0.0f};
        arrow.AddQuad(head, 0, up);
        arrow.AddQuad(headBack, 0, down);
        arrow.AddQuad(upright, 0, left);
        arrow.AddQuad(uprightBack, 0, right);
        MergeParts(arrow, first);
    }
    arrow.materialIds = {1};
    models.push_back({"waypoint1_pf", arrow, MarkerMtl("; waypoint arrow", "0xF07010")});
    // The navigation marker and the collectable: diamonds.
    MoxData navi;
    AddDiamond(navi, 4.0f, 1.2f, 2.0f, 0);
    navi.materialIds = {1};
    models.push_back({"navipoint", navi, MarkerMtl("; navigation", "0x20D0F0")});
    MoxData collectable;
    AddDiamond(collectable, 2.0f, 1.0f, 1.0f, 0);
    collectable.materialIds = {1};
    models.push_back({"WP_Collectable", collectable, MarkerMtl("; collectable", "0x30E050")});
    // The career's locations: pads.
    models.push_back({"WP_Location", PadModel(0), MarkerMtl("; location", "0x404040", "0xF0C020")});
    models.push_back({"WP_Repair", PadModel(1), MarkerMtl("; repair", "0x404040", "0x3070F0")});
    models.push_back({"WP_Wexel", PadModel(2), MarkerMtl("; change point", "0x404040", "0xC040E0")});
    // The arrow hovering over a location or the next checkpoint.
    MoxData hover;
    AddDownArrow(hover, 1.5f, 5.0f, 12.0f, 4.0f, 0);
    hover.materialIds = {1};
    models.push_back({"Pfeil2", hover, MarkerMtl("; hovering arrow", "0xF03020")});
    // The HUD's waypoint arrow, floating in front of the camera at scale
    // 0.005: 120 units along +z, a shaft and a flat head with both faces.
    MoxData floating;
    AddLitBox(floating, -7.0f, -4.0f, -60.0f, 7.0f, 4.0f, 10.0f, 0);
    {
        const size_t first = floating.parts.size();
        const float head[4][3] = {
            {-25.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 60.0f}, {0.0f, 0.0f, 60.0f}, {25.0f, 0.0f, 10.0f}};
        const float headBack[4][3] = {
            {25.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 60.0f}, {0.0f, 0.0f, 60.0f}, {-25.0f, 0.0f, 10.0f}};
        const float up[3] = {0.0f, 1.0f, 0.0f};
        const float down[3] = {0.0f, -1.0f, 0.0f};
        floating.AddQuad(head, 0, up);
        floating.AddQuad(headBack, 0, down);
        MergeParts(floating, first);
    }
    floating.materialIds = {1};
    models.push_back({"Pfeil1", floating, MarkerMtl("; waypoint arrow of the HUD", "0xF0A020")});
    return models;
}

}  // namespace bm::test
