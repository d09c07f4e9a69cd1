#include "tools/datapack/town_textures.h"

#include <algorithm>
#include <cmath>

#include "tools/datapack/pack_noise.h"
#include "tools/datapack/pack_paint.h"

namespace bm::datapack {
namespace {

using test::PtxStorage;

// The asphalt's body at (u, v): tar with grain and cracks, the wheels'
// tracks darker where `tracks` says.
Rgb AsphaltBody(float u, float v, float tracks, uint32_t seed) {
    const Rgb tar = MakeRgb(0x58585B);
    const float body = TileFbm(u, v, 16, 4, seed);
    const float grain =
        Unit(Hash(static_cast<int32_t>(u * 512.0f), static_cast<int32_t>(v * 512.0f), 0, seed + 1));
    Rgb c = Scale(tar, 0.88f + 0.2f * body + 0.22f * (grain - 0.5f));
    c = Scale(c, 1.0f - 0.1f * tracks);
    const Cellular crack = TileCells(u, v, 24, seed + 2);
    c = Scale(c, 1.0f - 0.3f * (1.0f - SmoothStep(0.0f, 0.03f, crack.f2 - crack.f1)) *
                            TileFbm(u, v, 8, 2, seed + 3));
    return c;
}

// Paint over the asphalt, a little worn.
Rgb Marking(const Rgb& c, float u, float v, float line, uint32_t seed) {
    const Rgb paint = MakeRgb(0xE8E8E0);
    const float wear = SmoothStep(0.25f, 0.45f, TileFbm(u, v, 48, 3, seed));
    return Mix(c, Scale(paint, 0.95f), std::min(line, 1.0f) * wear);
}

}  // namespace

std::vector<uint8_t> RingAsphaltTexture() {
    return Store(PaintPicture(512, 512,
                              [&](float u, float v) {
                                  // Three lanes: the tracks of each.
                                  float tracks = 0.0f;
                                  for (int lane = 0; lane < 3; ++lane) {
                                      const float l = static_cast<float>(lane) / 3.0f;
                                      tracks += Band(u, l + 0.06f, l + 0.11f, 0.02f) +
                                                Band(u, l + 0.22f, l + 0.27f, 0.02f);
                                  }
                                  Rgb c = AsphaltBody(u, v, tracks, 1201);
                                  const float px = 1.0f / 512.0f;
                                  // Solid lines 15 cm wide 30 cm from the edges, dashes of
                                  // 4 m between the lanes.
                                  float line = Band(u, 0.028f, 0.042f, px) + Band(u, 0.958f, 0.972f, px);
                                  for (const float at : {1.0f / 3.0f, 2.0f / 3.0f})
                                      line += Band(u, at - 0.007f, at + 0.007f, px) *
                                              (Band(v, 0.0f, 0.5f, px) + Band(v, 1.0f, 1.5f, px));
                                  return Argb(Marking(c, u, v, line, 1205));
                              }),
                 PtxStorage::Dxt1);
}

std::vector<uint8_t> PlainAsphaltTexture() {
    return Store(PaintPicture(512, 512,
                              [&](float u, float v) {
                                  Rgb c = AsphaltBody(u, v, 0.0f, 1211);
                                  // Patches of newer, darker asphalt.
                                  const float patch = SmoothStep(0.62f, 0.66f, TileFbm(u, v, 3, 2, 1215));
                                  return Argb(Scale(c, 1.0f - 0.12f * patch));
                              }),
                 PtxStorage::Dxt1);
}

std::vector<uint8_t> PavementTexture() {
    const Rgb slab = MakeRgb(0xA8A49C);
    return Store(PaintPicture(256, 256,
                              [&](float u, float v) {
                                  const float su = u * 4.0f, sv = v * 4.0f;
                                  const auto row = static_cast<int32_t>(std::floor(sv));
                                  const auto col = static_cast<int32_t>(std::floor(su));
                                  const uint32_t id = Hash(col, row, 0, 1221);
                                  float k = 0.88f + 0.14f * Unit(id);
                                  k *= 0.9f + 0.12f * TileFbm(u, v, 16, 3, 1222);
                                  const float joint =
                                      std::min(PeriodicDistance(su, 1.0f), PeriodicDistance(sv, 1.0f));
                                  k *= 0.62f + 0.38f * SmoothStep(0.0f, 0.035f, joint);
                                  return Argb(Scale(slab, k));
                              }),
                 PtxStorage::Dxt1);
}

std::vector<uint8_t> KerbStoneTexture() {
    const Rgb granite = MakeRgb(0x9C9C9A);
    return Store(PaintPicture(128, 256,
                              [&](float u, float v) {
                                  const float speckle = Unit(Hash(static_cast<int32_t>(u * 128.0f),
                                                                  static_cast<int32_t>(v * 256.0f), 0, 1231));
                                  float k =
                                      0.85f + 0.12f * TileFbm(u, v, 4, 3, 1232) + 0.12f * (speckle - 0.5f);
                                  // A joint every metre.
                                  k *= 0.7f + 0.3f * SmoothStep(0.0f, 0.02f, PeriodicDistance(v, 0.5f));
                                  return Argb(Scale(granite, k));
                              }),
                 PtxStorage::Dxt1);
}

std::vector<uint8_t> RailTexture() {
    const Rgb rust = MakeRgb(0x6A4A36), steel = MakeRgb(0xC8C8CC);
    return Store(PaintPicture(64, 64,
                              [&](float u, float v) {
                                  const float shine = Band(u, 0.3f, 0.7f, 0.08f);
                                  Rgb c = Scale(rust, 0.85f + 0.2f * TileFbm(u, v, 4, 3, 1241));
                                  return Argb(Mix(c, steel, 0.85f * shine));
                              }),
                 PtxStorage::Dxt1);
}

std::vector<uint8_t> PaintTexture() {
    return Store(PaintPicture(64, 64,
                              [&](float u, float v) {
                                  const Rgb c = Marking(AsphaltBody(u, v, 0.0f, 1251), u, v, 1.0f, 1255);
                                  return Argb(c);
                              }),
                 PtxStorage::Dxt1);
}

}  // namespace bm::datapack
