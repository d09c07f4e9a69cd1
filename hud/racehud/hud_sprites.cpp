/*
 * Turns HUD items into quads and meshes for the HUD batch. A HudPixelScale moves positions about
 * its origin and stretches sizes by the same factors, so an item centred on the origin stays
 * centred at any view height. Sprites take their alpha from HudSpriteColour, which follows the
 * fade colour that StepHudFadeIn raises frame by frame; the view fill and the ring do not take
 * that fade.
 */
#include "hud/racehud/hud_sprites.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "camera/hud_screen.h"
#include "gfx/textures.h"

namespace bm {
namespace {

constexpr float kReferenceHeight = 600.0f;
constexpr float kRingRadius = 26.4f;
constexpr uint32_t kRingColour = 0xFFAA0000u;
constexpr uint32_t kRingFringe = 0x00AA0000u;
constexpr int32_t kRingSlices = 36;
constexpr float kSliceDegree = 3.14159265358979f / 180.0f;

float ScaledX(const HudPixelScale& s, float x) {
    return s.scaled ? (x - s.originX) * s.scaleX + s.originX : x;
}
float ScaledY(const HudPixelScale& s, float y) {
    return s.scaled ? (y - s.originY) * s.scaleY + s.originY : y;
}

}  // namespace

HudPixelScale ViewPixelScale(float viewHeight, float originX, float originY) {
    HudPixelScale s;
    s.scaled = true;
    s.scaleX = viewHeight / kReferenceHeight;
    s.scaleY = s.scaleX;
    s.originX = originX;
    s.originY = originY;
    return s;
}

uint32_t HudSpriteColour(uint32_t colour, uint32_t fadeColour) {
    const uint64_t f = fadeColour >> 24;
    // The factor 65793 / 2^24 lies a hair below 1 / 255, so the cut to an integer can lose a step:
    // alpha 255 under fade 128 gives 127. At fade 255 the formula would turn 255 into 254, hence
    // the early return.
    if (f >= 255) return colour;
    const uint64_t a = colour >> 24;
    const auto faded = static_cast<uint32_t>(a * f * 65793u / 16777216u);
    return (faded << 24) | (colour & 0x00FFFFFFu);
}

void DrawHudSprite(const HudScreen& screen, const HudPixelScale& scale, uint32_t fadeColour, uint32_t colour,
                   float x, float y, float width, float height, float left, float top, float right,
                   float bottom, bool mirror, TextureBase* texture) {
    float x0 = x;
    float y0 = y;
    float w = width;
    float h = height;
    if (scale.scaled) {
        x0 = ScaledX(scale, x);
        y0 = ScaledY(scale, y);
        w *= scale.scaleX;
        h *= scale.scaleY;
    }
    // A missing texture or a size of 0 divides by 1, which keeps the texture coordinates finite.
    const float tw = texture != nullptr && texture->width() > 0 ? static_cast<float>(texture->width()) : 1.0f;
    const float th =
        texture != nullptr && texture->height() > 0 ? static_cast<float>(texture->height()) : 1.0f;
    float u0 = left / tw;
    float u1 = right / tw;
    if (mirror) std::swap(u0, u1);
    SetHudMaterialPixels(screen);
    DrawHudQuad(texture, HudSpriteColour(colour, fadeColour), x0, y0, x0 + w, y0 + h, u0, top / th, u1,
                bottom / th, true);
}

void FillView(const HudScreen& screen, uint32_t colour) {
    SetHudMaterialPixels(screen);
    DrawHudRoundedRect(0.0f, 0.0f, screen.viewWidth, screen.viewHeight, 0, 0.0f, 0.0f, 0, colour, false);
}

bool BuildTimerRing(const HudPixelScale& scale, float x, float y, float fraction, TimerRingMesh& mesh) {
    mesh.vertexCount = 0;
    mesh.indexCount = 0;
    // Rounds to the nearest slice: fraction 0.75 gives 9 slices, a quarter of the disc.
    const auto n =
        static_cast<int32_t>(std::floor((1.0f - fraction) * static_cast<float>(kRingSlices) + 0.5f));
    if (!(n >= 1)) return false;
    // A fraction below 0 would ask for more than 36 slices and overrun the mesh, whose 75 vertices
    // and 324 indices just hold a full ring.
    const int32_t slices = std::min(n, kRingSlices);
    const float cx = ScaledX(scale, x);
    const float cy = ScaledY(scale, y);
    const float rx = kRingRadius * scale.scaleX;
    const float ry = kRingRadius * scale.scaleY;
    HudVertex* v = mesh.vertices;
    v[0] = HudVertex{cx, cy, 0.0f, kRingColour, 0.0f, 0.0f, 0.0f, 0.0f};
    // One more angle than slices: a full ring repeats its top point, so the indices need no wrap.
    for (int32_t k = 0; k <= slices; ++k) {
        const float a = static_cast<float>(k * 10) * kSliceDegree;
        const float s = std::sin(a);
        const float c = std::cos(a);
        const float px = cx - s * rx;
        const float py = cy - c * ry;
        // Both rim vertices share one position; the opaque one carries a half-unit direction
        // inwards, the transparent one outwards, and the soft edge lies between them.
        v[2 * k + 1] = HudVertex{px, py, 0.0f, kRingColour, 0.0f, 0.0f, s * 0.5f, c * 0.5f};
        v[2 * k + 2] = HudVertex{px, py, 0.0f, kRingFringe, 0.0f, 0.0f, -s * 0.5f, -c * 0.5f};
    }
    mesh.vertexCount = static_cast<uint32_t>(2 * slices + 3);
    uint16_t* i = mesh.indices;
    for (int32_t s = 0; s < slices; ++s) {
        const auto a = static_cast<uint16_t>(2 * s + 1);
        const auto b = static_cast<uint16_t>(2 * s + 2);
        const auto c = static_cast<uint16_t>(2 * s + 3);
        const auto d = static_cast<uint16_t>(2 * s + 4);
        // One triangle of the disc, then two of its fringe: slice 0 gives 0 3 1, 3 2 1 and 3 4 2.
        // The highest index, in slice 35, is 74.
        const uint16_t triangles[9] = {0, c, a, c, b, a, c, d, b};
        std::copy(std::begin(triangles), std::end(triangles), i + 9 * s);
    }
    mesh.indexCount = static_cast<uint32_t>(9 * slices);
    return true;
}

void DrawTimerRing(const HudPixelScale& scale, float x, float y, float fraction) {
    TimerRingMesh mesh;
    if (!BuildTimerRing(scale, x, y, fraction, mesh)) return;
    DrawHudMesh(nullptr, std::span<const uint16_t>(mesh.indices, mesh.indexCount),
                std::span<const HudVertex>(mesh.vertices, mesh.vertexCount), true);
}

void StepHudFadeIn(float& fade, uint32_t& fadeColour, float frameTime) {
    if (!(fade < 1.0f)) return;
    fade = std::min(fade + frameTime, 1.0f);
    // Rounded to nearest: fade 0.5 gives alpha 128, and fade 1 gives 255, where HudSpriteColour
    // leaves colours alone.
    fadeColour = static_cast<uint32_t>(std::floor(fade * 255.0f + 0.5f)) << 24;
}

}  // namespace bm
