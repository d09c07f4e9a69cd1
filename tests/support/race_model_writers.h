#pragma once
// The race's effect and marker models of "stdstuff", our own simple shapes:
// the exhaust flame ("flame.mox": part 0 the nitro flame, part 1 the
// backfire flash, each a pair of crossed tapering quads one unit long along
// +z), the muzzle fire ("fire.mox": crossed quads ahead of the muzzle along
// +z), the direction arrow ("Leuchtpfeil.mox": a flat arrow 20 units long
// pointing along +z, its first part all of it) and the car marker icon ("ident_pf.mox": an
// arrow pointing down), with their material files and the flame texture.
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
    PtxLevelData level;
    level.bytes.reserve(size * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t argb = FlamePixel(x, y, size);
            for (int k = 0; k < 4; ++k)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * k)));
        }
    return WritePtx(PtxFormatWord(32, false), size, size, 1, {level});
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
            {a[0], a[1], a[2]}, {tip[0], tip[1], tip[2]}, {tip[0], tip[1], tip[2]}, {b[0], b[1], b[2]}};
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

}  // namespace bm::test
