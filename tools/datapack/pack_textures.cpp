/*
 * Paints the pack's textures from formulas, so no picture files are needed. Most functions hand
 * PaintPicture a size and a function that gives the colour at a point (u, v), with v running
 * downwards, and pass the result to Store, which returns the bytes in the chosen format. The
 * plants and the leaves are drawn shape by shape into a pixel array instead. Variation comes from
 * noise with fixed seeds, a different one for each layer of a picture so that the layers do not
 * follow each other. Opaque pictures use Dxt1; those that need graded alpha use Dxt5 or Argb32.
 */
#include "tools/datapack/pack_textures.h"

#include <algorithm>
#include <cmath>

#include "tests/support/texture_writers.h"
#include "tools/datapack/pack_noise.h"
#include "tools/datapack/pack_paint.h"

namespace bm::datapack {
namespace {

using test::PtxStorage;

// A float literal, so that the sines and cosines below are worked out in float like the
// coordinates they are given.
constexpr float kPi = 3.14159265f;

}  // namespace

// Three layers of noise: broad patches between two greens, a finer grain stretched along v for the
// blades, and a grain at the scale of single pixels.
std::vector<uint8_t> GrassTexture() {
    const Rgb dark = MakeRgb(0x355221), light = MakeRgb(0x6B8A38), straw = MakeRgb(0x9C9A58);
    return Store(PaintPicture(256, 256,
                              [&](float u, float v) {
                                  const float body = TileFbm(u, v, 6, 5, 11);
                                  const float blades = TileNoise(u * 128.0f, v * 64.0f, 128, 12);
                                  const float fine = TileNoise(u * 256.0f, v * 256.0f, 256, 13);
                                  // The blend stays between 0.3 and 0.7, so neither green appears
                                  // pure and the patches remain soft when the texture is repeated
                                  // over a large meadow.
                                  Rgb c = Mix(dark, light, 0.3f + 0.4f * SmoothStep(0.2f, 0.8f, body));
                                  c = Scale(c, 0.8f + 0.35f * blades + 0.15f * fine);
                                  // Straw shows only where this separate noise rises above 0.62,
                                  // and at most at 0.35 strength. Multiplying by the fine grain
                                  // breaks the dry patches up into single stalks.
                                  const float dry = SmoothStep(0.62f, 0.8f, TileFbm(u, v, 4, 3, 14));
                                  return Argb(Mix(c, straw, 0.35f * dry * fine));
                              }),
                 PtxStorage::Dxt1);
}

// Earth with scattered pebbles. The cells of a cellular noise supply the pebbles' places, and each
// cell's id supplies what is constant over one pebble.
std::vector<uint8_t> DirtTexture() {
    const Rgb earth = MakeRgb(0x5E4A32), sand = MakeRgb(0x8C7556), pebble = MakeRgb(0x9A8F80);
    return Store(PaintPicture(256, 256,
                              [&](float u, float v) {
                                  const float body = TileFbm(u, v, 8, 5, 31);
                                  Rgb c = Mix(earth, sand, SmoothStep(0.3f, 0.7f, body));
                                  const Cellular cell = TileCells(u, v, 28, 32);
                                  // A pebble is the area near its cell's point: solid up to a
                                  // distance of 0.18, gone at 0.26 and half blended at 0.22, which
                                  // gives it a soft rim.
                                  const float stone = 1.0f - SmoothStep(0.18f, 0.26f, cell.f1);
                                  const Rgb tone = Scale(pebble, 0.75f + 0.4f * Unit(cell.id));
                                  // Only the cells whose number falls below 0.45 carry a pebble,
                                  // so bare earth stays between them. The id is multiplied by 7
                                  // first, to keep this choice apart from the pebble's brightness,
                                  // which uses the id itself.
                                  c = Mix(c, tone, stone * (Unit(cell.id * 7u) < 0.45f ? 1.0f : 0.0f));
                                  const float fine = TileNoise(u * 256.0f, v * 256.0f, 256, 33);
                                  return Argb(Scale(c, 0.85f + 0.3f * fine));
                              }),
                 PtxStorage::Dxt1);
}

// Stones packed without gaps: each cell of the cellular noise is one stone with a grey of its own,
// from 110 to 190.
std::vector<uint8_t> GravelTexture() {
    return Store(PaintPicture(256, 256,
                              [&](float u, float v) {
                                  const Cellular cell = TileCells(u, v, 40, 41);
                                  const float grey = 110.0f + 80.0f * Unit(cell.id);
                                  const float warm = 8.0f * Unit(cell.id * 3u);
                                  // The distances to the nearest and the second nearest point are
                                  // equal on the border between two cells, so their difference is
                                  // 0 there. The joint is darkest on that line, at 0.45 of the
                                  // stone's brightness, and has ended where the difference reaches
                                  // 0.12.
                                  const float joint = SmoothStep(0.0f, 0.12f, cell.f2 - cell.f1);
                                  const float round = 1.0f - 0.35f * cell.f1;
                                  const float fine = TileNoise(u * 256.0f, v * 256.0f, 256, 42);
                                  const float k = (0.45f + 0.55f * joint) * round * (0.9f + 0.2f * fine);
                                  // The warm share goes fully to red, by 0.6 to green and not at
                                  // all to blue. With grey 150, warm 8 and k 1 the colour is 158,
                                  // 154.8, 150, a faint brown tint.
                                  return Argb(Rgb{(grey + warm) * k, (grey + warm * 0.6f) * k, grey * k});
                              }),
                 PtxStorage::Dxt1);
}

// The road's surface with u across the road and v along it. The layers build on each other: tar,
// wheel tracks, worn edges and the markings last, so that the paint is not darkened by the tracks
// and cracks beneath it.
std::vector<uint8_t> AsphaltTexture() {
    const Rgb tar = MakeRgb(0x5A5A5D), worn = MakeRgb(0x7A7974), paint = MakeRgb(0xE8E8E0);
    return Store(
        PaintPicture(
            512, 512,
            [&](float u, float v) {
                const float body = TileFbm(u, v, 16, 4, 51);
                // The picture is 512 pixels wide and high, so the whole numbers from u * 512 and v
                // * 512 change with each pixel and every pixel gets a grain of its own. Another
                // picture size needs these factors changed with it.
                const float grain =
                    Unit(Hash(static_cast<int32_t>(u * 512.0f), static_cast<int32_t>(v * 512.0f), 0, 52));
                Rgb c = Scale(tar, 0.88f + 0.2f * body + 0.22f * (grain - 0.5f));
                // The wheels' tracks: smoother and darker.
                const float tracks = Band(u, 0.17f, 0.31f, 0.04f) + Band(u, 0.69f, 0.83f, 0.04f);
                // The two tracks mirror each other about the middle, 0.17 to 0.31 and 0.69 to
                // 0.83, and take a tenth of the brightness away.
                c = Scale(c, 1.0f - 0.1f * tracks);
                // Worn, cracked edges.
                const float edge = 1.0f - SmoothStep(0.0f, 0.035f, std::min(u, 1.0f - u));
                // The cracks run along the borders of the cells, where the two distances are
                // equal. They are multiplied by the edge factor below, which ends 0.035 from
                // either side, about 18 pixels, so the middle of the road has none.
                const Cellular crack = TileCells(u, v, 24, 53);
                c = Mix(c, worn, 0.6f * edge * TileFbm(u, v, 32, 3, 54));
                c = Scale(c, 1.0f - 0.45f * edge * (1.0f - SmoothStep(0.0f, 0.04f, crack.f2 - crack.f1)));
                // The markings, a little worn.
                const float px = 1.0f / 512.0f;
                // The side lines start at 0.045, just inside the worn strip that ends at 0.035.
                // Each is 0.019 wide, nearly 10 pixels, the same as the centre line.
                float line = Band(u, 0.045f, 0.064f, px) + Band(u, 0.936f, 0.955f, px);
                // The centre line is painted for the first half of v and left out for the second,
                // which makes one dash and one gap for each repeat. The band from 1.0 to 1.5 is
                // the same dash one repeat further on, there so that its soft start can reach back
                // over the picture's lower border.
                line += Band(u, 0.4905f, 0.5095f, px) * Band(v, 0.0f, 0.5f, px) +
                        Band(u, 0.4905f, 0.5095f, px) * Band(v, 1.0f, 1.5f, px);
                // Paint is missing where this noise lies below 0.25 and complete above 0.45, so
                // the lines look chipped and not evenly faded.
                const float wear = SmoothStep(0.25f, 0.45f, TileFbm(u, v, 48, 3, 55));
                c = Mix(c, Scale(paint, 0.92f + 0.1f * grain), std::min(line, 1.0f) * wear);
                return Argb(c);
            }),
        PtxStorage::Dxt1);
}

// A neutral grey detail picture. Both noises are taken around their middle, so they move the grey
// by at most 7 and 8 to either side, from 173 to 203, without shifting its average and with it the
// brightness of the road.
std::vector<uint8_t> AsphaltGrainTexture() {
    return Store(PaintPicture(256, 256,
                              [&](float u, float v) {
                                  const float fine = TileNoise(u * 128.0f, v * 128.0f, 128, 61);
                                  const float grain = Unit(Hash(static_cast<int32_t>(u * 256.0f),
                                                                static_cast<int32_t>(v * 256.0f), 0, 62));
                                  // About 188, half the light: the level program
                                  // doubles the grain it multiplies over the asphalt.
                                  const float g = 188.0f + 14.0f * (fine - 0.5f) + 16.0f * (grain - 0.5f);
                                  return Argb(Rgb{g, g, g});
                              }),
                 PtxStorage::Dxt1);
}

// Red and white blocks along v, one of each for a repeat. As in the asphalt's centre line, the
// second band continues the red one past the lower border.
std::vector<uint8_t> KerbTexture() {
    const Rgb red = MakeRgb(0xB0302A), white = MakeRgb(0xE2E2DC);
    return Store(PaintPicture(128, 256,
                              [&](float u, float v) {
                                  const float px = 1.0f / 256.0f;
                                  const float stripe = Band(v, 0.0f, 0.5f, px) + Band(v, 1.0f, 1.5f, px);
                                  Rgb c = Mix(white, red, std::min(stripe, 1.0f));
                                  const float grime = TileFbm(u, v, 8, 3, 71);
                                  // The sine is 0 at both sides and 1 in the middle, so the kerb
                                  // darkens from full brightness to 0.8 towards its edges and
                                  // looks slightly rounded.
                                  const float rim = 0.8f + 0.2f * std::sin(u * kPi);
                                  return Argb(Scale(c, rim * (0.85f + 0.2f * grime)));
                              }),
                 PtxStorage::Dxt1);
}

// Rail and post are cut out by alpha: each point belongs to the rail, to the post below it, or to
// the empty rest, and the first test that fits returns the colour.
std::vector<uint8_t> GuardRailTexture() {
    return Store(PaintPicture(256, 128,
                              [&](float u, float v) {
                                  const float fine = TileNoise(u * 64.0f, v * 32.0f, 64, 81);
                                  // The rail: a W profile, lit from above.
                                  if (v >= 0.06f && v <= 0.46f) {
                                      const float t = (v - 0.06f) / 0.4f;
                                      // Two full waves over the rail's height make the W: bright
                                      // at t = 0, 0.5 and 1, dark at 0.25 and 0.75. At v = 0.16, t
                                      // is 0.25 and the shade 0.72 - 0.28 = 0.44; at v = 0.26, t
                                      // is 0.5 and the shade 1.
                                      const float shade = 0.72f + 0.28f * std::cos(t * 4.0f * kPi);
                                      const float g = 175.0f * shade * (0.92f + 0.12f * fine);
                                      return Argb(Rgb{g, g * 1.01f, g * 1.04f});
                                  }
                                  // The post, every 2 m.
                                  if (v > 0.46f && std::fabs(u - 0.5f) < 0.035f) {
                                      // Across the post the cosine runs from 0 at one side over 1
                                      // in the middle to 0 at the other, so its edges have 0.75 of
                                      // the brightness and it looks round.
                                      const float side =
                                          0.75f + 0.25f * std::cos((u - 0.5f) / 0.035f * kPi * 0.5f);
                                      const float g = 120.0f * side * (0.9f + 0.15f * fine);
                                      return Argb(Rgb{g, g, g * 1.03f});
                                  }
                                  // Fully transparent, yet grey and not black: filtering mixes the
                                  // colours of neighbouring pixels, and a black one would leave a
                                  // dark fringe round the rail and the post.
                                  return 0x00808080u;
                              }),
                 PtxStorage::Argb32);
}

// A plastered wall with one window of two panes. The alpha is a mask for the glow, 0 on the
// plaster, so it must not be read as transparency. Dxt5 stores it apart from the colour; the
// transparent pixels of Dxt1 would lose theirs and turn black.
std::vector<uint8_t> WallTexture() {
    const Rgb plaster = MakeRgb(0xD6CBB0), plinth = MakeRgb(0x8A857C), frame = MakeRgb(0xF0EEE6),
              curtain = MakeRgb(0xE0B870);
    return Store(PaintPicture(256, 256,
                              [&](float u, float v) {
                                  const float px = 1.0f / 256.0f;
                                  const float noise = TileFbm(u, v, 3, 3, 91);
                                  Rgb c = Scale(plaster, 0.9f + 0.12f * noise);
                                  // The band ends at 1.2, beyond the picture, so that its soft
                                  // lower edge falls outside and the plinth is solid down to the
                                  // border.
                                  c = Mix(c, Scale(plinth, 0.9f + 0.2f * noise), Band(v, 0.93f, 1.2f, px));
                                  const float outer = Band(u, 0.3f, 0.7f, px) * Band(v, 0.22f, 0.72f, px);
                                  // The panes lie 0.02 inside the frame's outline and 0.02 apart,
                                  // about 5 pixels, and what they leave uncovered stays visible as
                                  // the frame and the bar in the middle.
                                  const float pane = (Band(u, 0.32f, 0.49f, px) + Band(u, 0.51f, 0.68f, px)) *
                                                     Band(v, 0.24f, 0.70f, px);
                                  c = Mix(c, frame, outer);
                                  // The panes: a warm curtain behind the glass that the
                                  // alpha lets glow at night.
                                  const float folds = 0.85f + 0.15f * std::sin(u * 90.0f);
                                  c = Mix(c, Scale(curtain, folds), pane);
                                  return Argb(c, 255.0f * pane);
                              }),
                 PtxStorage::Dxt5);
}

// Eight rows of eight tiles. The row and the tile's number are worked out first, then the
// brightness is multiplied up from the tile's own shade, the shadow, the joints and some dirt.
std::vector<uint8_t> RoofTexture() {
    const Rgb tile = MakeRgb(0x8E3E2A);
    return Store(
        PaintPicture(256, 256,
                     [&](float u, float v) {
                         const float rows = 8.0f;
                         const float row = std::floor(v * rows);
                         const float t = v * rows - row;
                         // Every second row is moved by half a tile, 0.0625 of the width, so that
                         // joints do not stand above each other.
                         const float shift = std::fmod(row, 2.0f) * 0.5f / 8.0f;
                         const float joint = PeriodicDistance(u + shift, 1.0f / 8.0f) * 8.0f;
                         // The remainder by 8 joins the tile that the shift cuts at the picture's
                         // side. In row 1, u = 0.97 gives (0.97 + 0.0625) * 8 = 8.26 and so tile
                         // 0, and u = 0.03 gives 0.74, tile 0 as well, so both halves get the same
                         // shade.
                         const uint32_t id = Hash(static_cast<int32_t>(row),
                                                  static_cast<int32_t>((u + shift) * 8.0f) % 8, 0, 101);
                         float k = 0.8f + 0.25f * Unit(id);
                         k *= 0.55f + 0.45f * SmoothStep(0.0f, 0.25f, 1.0f - t);  // the lower edge's shadow
                         k *= 0.7f + 0.3f * SmoothStep(0.0f, 0.08f, joint);
                         k *= 0.9f + 0.15f * TileFbm(u, v, 8, 3, 102);
                         return Argb(Scale(tile, k));
                     }),
        PtxStorage::Dxt1);
}

std::vector<uint8_t> ConcreteTexture() {
    const Rgb concrete = MakeRgb(0x9A9892);
    return Store(PaintPicture(128, 128,
                              [&](float u, float v) {
                                  const float body = TileFbm(u, v, 4, 5, 111);
                                  const float fine = TileNoise(u * 128.0f, v * 128.0f, 128, 112);
                                  return Argb(Scale(concrete, 0.85f + 0.2f * body + 0.08f * fine));
                              }),
                 PtxStorage::Dxt1);
}

// A round pool of light whose colour is the same everywhere; only the alpha gives it its shape.
// Argb32 keeps the long, faint ramp free of the steps that block compression would bring.
std::vector<uint8_t> LightPoolTexture() {
    return Store(PaintPicture(128, 128,
                              [&](float u, float v) {
                                  // Doubled, the distance is 0 in the middle and 1 at the middle
                                  // of each side. The alpha has fallen to 0 there, so the square
                                  // that carries the texture does not show.
                                  const float r =
                                      std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f;
                                  const float k = 1.0f - SmoothStep(0.0f, 1.0f, r);
                                  // Squaring makes the light fall off faster and end more softly.
                                  // At u = 0.75, v = 0.5 the radius is 0.5, k is 0.5 and the alpha
                                  // about 64 of 255.
                                  return Argb(Rgb{190.0f, 190.0f, 190.0f}, 255.0f * k * k);
                              }),
                 PtxStorage::Argb32);
}

// A tuft on the left half and flowers on the right, drawn over a transparent background. That
// background is green, so that filtering does not give the thin blades a fringe of another colour.
std::vector<uint8_t> PlantTexture() {
    constexpr uint32_t kWidth = 256, kHeight = 128;
    Picture p{kWidth, kHeight, std::vector<uint32_t>(kWidth * kHeight, 0x00507028u)};
    // Points outside the picture are dropped, which the drawing below relies on: a flower whose
    // head stands low has leaves that reach past the bottom row.
    auto put = [&](int x, int y, uint32_t argb) {
        if (x >= 0 && y >= 0 && x < static_cast<int>(kWidth) && y < static_cast<int>(kHeight))
            p.pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = argb;
    };
    // A tuft of blades on the left half, fanning out from the bottom middle.
    for (int blade = 0; blade < 46; ++blade) {
        // One hash gives all the properties of a blade; multiplying it by 3, 5, 7 and 11 yields a
        // different number for each, so that height, lean and colour do not go together.
        const uint32_t h = Hash(blade, 0, 0, 121);
        const float foot = 64.0f + 44.0f * (Unit(h) - 0.5f);
        const float height = 60.0f + 64.0f * Unit(h * 3u);
        // Blades lean away from the middle, more so the further out they stand. The foot lies
        // within 22 pixels of 64 and the lean within about 35, so the tips stay between 7 and 121,
        // inside the left half.
        const float lean = (foot - 64.0f) * 0.9f + 30.0f * (Unit(h * 5u) - 0.5f);
        const Rgb base = Mix(MakeRgb(0x26401A), MakeRgb(0x52742E), Unit(h * 7u));
        const Rgb tip = Mix(base, MakeRgb(0x8E9450), 0.3f * Unit(h * 11u));
        for (int step = 0; step < static_cast<int>(height); ++step) {
            const float t = static_cast<float>(step) / height;
            // The square of t keeps a blade upright at its foot and bends it towards the tip:
            // halfway up it has gone only a quarter of its lean.
            const float x = foot + lean * t * t;
            const float width = 2.6f * (1.0f - t) + 0.6f;
            const Rgb c = Mix(base, tip, t);
            for (int w = 0; w < static_cast<int>(std::ceil(width)); ++w)
                put(static_cast<int>(x) + w, static_cast<int>(kHeight) - 1 - step, Argb(c));
        }
    }
    // Flowers on the right half: stems with white, yellow and violet heads.
    const uint32_t heads[3] = {0xF4F2EA, 0xF2CC30, 0xA070C8};
    for (int flower = 0; flower < 7; ++flower) {
        const uint32_t h = Hash(flower, 1, 0, 122);
        const int cx = 140 + flower * 16 + static_cast<int>(6.0f * (Unit(h) - 0.5f));
        const int top = 24 + static_cast<int>(60.0f * Unit(h * 3u));
        for (int y = top; y < static_cast<int>(kHeight); ++y) {
            put(cx, y, 0xFF2E6A22u);
            put(cx + 1, y, 0xFF3A7A28u);
        }
        // Two leaves on the stem.
        for (int k = 0; k < 10; ++k) {
            // The leaves hang at fixed distances below the head. With the head at 80 the right one
            // starts in row 120 and the left one would start in row 134, below the picture, so it
            // is not drawn.
            put(cx + 2 + k, top + 40 + k / 2, 0xFF3E7E2Au);
            put(cx - 1 - k, top + 54 + k / 2, 0xFF3E7E2Au);
        }
        const Rgb petal = MakeRgb(heads[flower % 3]);
        for (int dy = -7; dy <= 7; ++dy) {
            for (int dx = -7; dx <= 7; ++dx) {
                const int r2 = dx * dx + dy * dy;
                // Keeps the head to a disc of radius 7. The squared distance saves the root and
                // also serves the shading and the yellow middle below.
                if (r2 > 49) continue;
                const float shade = 0.8f + 0.2f * (1.0f - static_cast<float>(r2) / 49.0f);
                put(cx + dx, top + dy, r2 <= 6 ? 0xFFE8B020u : Argb(Scale(petal, shade)));
            }
        }
    }
    return Store(p, PtxStorage::Argb32);
}

// One section of the sky's clouds, by day or by night. The shape decides the alpha, and a second
// noise decides how much of the lit colour shows.
std::vector<uint8_t> CloudTexture(bool night, int section) {
    // Sections lie 10 apart and the night adds 5, so each picture has its own pair, seed and seed
    // + 1: section 0 uses 131 and 132 by day, 136 and 137 by night.
    const auto seed = static_cast<uint32_t>(131 + 10 * section + (night ? 5 : 0));
    const Rgb top = night ? MakeRgb(0x3A4050) : MakeRgb(0xF6F6FA);
    const Rgb under = night ? MakeRgb(0x1C2030) : MakeRgb(0xA8ADB8);
    return Store(
        PaintPicture(512, 256,
                     [&](float u, float v) {
                         // Squeezed towards the horizon (v 0.8), as the sky ball
                         // maps the picture.
                         const float height = std::max(0.0f, 0.8f - v) / 0.8f;
                         // Half of v goes with the picture's proportions: 12 noise cells over 512
                         // pixels and 6 over 256 are equally large, so the clouds are not
                         // stretched in the picture.
                         const float shape = TileFbm(u, v * 0.5f, 12, 5, seed);
                         const float cover = SmoothStep(0.52f, 0.66f, shape);
                         // The clouds dissolve towards the horizon. Height 0.22 corresponds to v =
                         // 0.624, so they are complete above that and gone at 0.8.
                         const float fade = SmoothStep(0.0f, 0.22f, height) * (v < 0.8f ? 1.0f : 0.0f);
                         const float lit = SmoothStep(0.45f, 0.8f, TileFbm(u, v * 0.5f, 12, 4, seed + 1u));
                         const Rgb c = Mix(under, top, 0.35f + 0.65f * lit);
                         return Argb(c, 255.0f * cover * fade * (night ? 0.6f : 0.95f));
                     }),
        PtxStorage::Dxt5);
}

std::vector<uint8_t> BarkTexture() {
    const Rgb dark = MakeRgb(0x3A3026), light = MakeRgb(0x7A6C5A);
    return Store(PaintPicture(128, 256,
                              [&](float u, float v) {
                                  // Sixteen cells across and three down on a picture of 128 by 256
                                  // make each about 8 pixels wide and 85 high, which gives the
                                  // long upright ridges.
                                  const float ridges = TileNoise(u * 16.0f, v * 3.0f, 16, 141);
                                  const float furrow = SmoothStep(0.3f, 0.7f, ridges);
                                  const float fine = TileNoise(u * 64.0f, v * 32.0f, 64, 142);
                                  return Argb(Scale(Mix(dark, light, furrow), 0.8f + 0.3f * fine));
                              }),
                 PtxStorage::Dxt1);
}

// Leaves are drawn one after the other, later ones over earlier ones, and dealt out in turn to the
// quarters, 130 to each.
std::vector<uint8_t> LeafTexture() {
    constexpr uint32_t kSize = 256;
    Picture p{kSize, kSize, std::vector<uint32_t>(kSize * kSize, 0x00365A22u)};
    // Four round clumps of leaves, one in each quarter (each leaf card shows
    // one), of small pointed leaves with gaps between them.
    for (int leaf = 0; leaf < 520; ++leaf) {
        const uint32_t h = Hash(leaf, 0, 0, 151);
        const int quarter = leaf % 4;
        // A place in the clump's disc, denser towards its middle.
        const float a = 2.0f * kPi * Unit(h * 13u);
        // The square root spreads the leaves evenly over the disc's area: a quarter of them falls
        // within 26 pixels of the middle, which is a quarter of the area. The radius alone would
        // crowd them in the middle.
        const float r = 52.0f * std::sqrt(Unit(h * 17u));
        const float cx = 64.0f + 128.0f * static_cast<float>(quarter & 1) + r * std::cos(a);
        const float cy = 64.0f + 128.0f * static_cast<float>(quarter >> 1) + r * std::sin(a);
        const float angle = 2.0f * kPi * Unit(h * 5u);
        const float length = 8.0f + 6.0f * Unit(h * 7u);
        const float width = length * 0.45f;
        // Leaves on the clump's lit top are lighter.
        const float light =
            0.75f + 0.35f * (0.5f - (cy - 64.0f - 128.0f * static_cast<float>(quarter >> 1)) / 128.0f);
        const Rgb colour = Scale(Mix(MakeRgb(0x2C5018), MakeRgb(0x6A9A34), Unit(h * 11u)), light);
        const float ca = std::cos(angle), sa = std::sin(angle);
        for (int dy = -14; dy <= 14; ++dy) {
            for (int dx = -14; dx <= 14; ++dx) {
                const float along = (static_cast<float>(dx) * ca + static_cast<float>(dy) * sa) / length;
                const float across = (-static_cast<float>(dx) * sa + static_cast<float>(dy) * ca) / width;
                // An ellipse that narrows towards both ends. At along = 0.8 a plain ellipse would
                // reach across to 0.6; the added factor 1.8 brings that down to about 0.45, which
                // makes the leaf pointed.
                if (along * along + across * across * (1.0f + std::fabs(along)) > 1.0f) continue;
                const int x = static_cast<int>(cx) + dx, y = static_cast<int>(cy) + dy;
                // Each clump stays inside its quarter.
                const int qx = 128 * (quarter & 1), qy = 128 * (quarter >> 1);
                // The test also keeps the index below within the array, since a leaf near the
                // disc's rim can reach past the picture. The margin of two pixels keeps filtering
                // from drawing in the neighbouring clump.
                if (x < qx + 2 || y < qy + 2 || x >= qx + 126 || y >= qy + 126) continue;
                const float vein = std::fabs(across) < 0.12f ? 0.85f : 1.0f;
                const float shade = 0.85f + 0.3f * (0.5f - along * 0.5f);
                p.pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] =
                    Argb(Scale(colour, shade * vein));
            }
        }
    }
    return Store(p, PtxStorage::Argb32);
}

// Four upright planks. Each has its own tone, and its grain is moved along v by 1.7 for each
// plank, so that the grain does not run on across a joint.
std::vector<uint8_t> WoodTexture() {
    const Rgb dark = MakeRgb(0x6A4C30), light = MakeRgb(0xA07A50);
    return Store(PaintPicture(128, 128,
                              [&](float u, float v) {
                                  const float plank = std::floor(u * 4.0f);
                                  const float grain = TileNoise(u * 32.0f, v * 4.0f + plank * 1.7f, 32, 161);
                                  const float joint = SmoothStep(0.0f, 0.03f, PeriodicDistance(u, 0.25f));
                                  const float tone =
                                      0.85f + 0.2f * Unit(Hash(static_cast<int32_t>(plank), 0, 0, 162));
                                  return Argb(Scale(Mix(dark, light, grain), tone * (0.55f + 0.45f * joint)));
                              }),
                 PtxStorage::Dxt1);
}

// Horizontal slats with a frame around them. The frame is mixed in last and so covers the ends of
// the dark gaps at v = 0.25, 0.5 and 0.75.
std::vector<uint8_t> CrateTexture() {
    const Rgb dark = MakeRgb(0x6E5234), light = MakeRgb(0xB08A5A);
    return Store(PaintPicture(128, 128,
                              [&](float u, float v) {
                                  const float grain = TileNoise(u * 24.0f, v * 3.0f, 24, 171);
                                  const float frame =
                                      1.0f - Band(u, 0.12f, 0.88f, 0.01f) * Band(v, 0.12f, 0.88f, 0.01f);
                                  const float slats = SmoothStep(0.0f, 0.02f, PeriodicDistance(v, 0.25f));
                                  Rgb c = Scale(Mix(dark, light, grain), 0.6f + 0.4f * slats);
                                  c = Mix(c, Scale(dark, 0.9f + 0.2f * grain), frame);
                                  return Argb(c);
                              }),
                 PtxStorage::Dxt1);
}

// A boarded wall with a sign across its top. The layers are mixed from the back to the front:
// boards, sign, trim and letters. The sign's band starts at -0.1, so its soft upper edge lies
// outside the picture.
std::vector<uint8_t> KioskTexture() {
    const Rgb panel = MakeRgb(0x2E6E4A), trim = MakeRgb(0xE8E2D0), sign = MakeRgb(0xC0302A);
    return Store(
        PaintPicture(256, 256,
                     [&](float u, float v) {
                         const float px = 1.0f / 256.0f;
                         const float noise = TileFbm(u, v, 8, 3, 181);
                         Rgb c = Scale(panel, 0.9f + 0.15f * noise);
                         // Vertical boards.
                         c = Scale(c, 0.75f + 0.25f * SmoothStep(0.0f, 0.015f, PeriodicDistance(u, 0.125f)));
                         // The sign band on top and a light trim under it.
                         c = Mix(c, sign, Band(v, -0.1f, 0.16f, px));
                         c = Mix(c, trim, Band(v, 0.16f, 0.2f, px));
                         // Light letters on the sign: blocks of a word.
                         const float letters = Band(v, 0.04f, 0.12f, px) *
                                               Band(PeriodicDistance(u, 0.12f), 0.015f, 0.06f, px) *
                                               Band(u, 0.2f, 0.8f, px);
                         return Argb(Mix(c, trim, letters));
                     }),
        PtxStorage::Dxt1);
}

// Noise cells 16 pixels wide and one high, which gives the fine horizontal lines of brushed metal.
std::vector<uint8_t> MetalTexture() {
    const Rgb metal = MakeRgb(0x8C9094);
    return Store(PaintPicture(64, 64,
                              [&](float u, float v) {
                                  const float brushed = TileNoise(u * 4.0f, v * 64.0f, 64, 191);
                                  return Argb(Scale(metal, 0.85f + 0.25f * brushed));
                              }),
                 PtxStorage::Dxt1);
}

// Tinted glass with an even alpha of 110, about 43 percent. Adding v to the first noise coordinate
// slants the streaks.
std::vector<uint8_t> GlassTexture() {
    return Store(PaintPicture(64, 64,
                              [&](float u, float v) {
                                  const float streak = TileNoise(u * 8.0f + v * 8.0f, v * 2.0f, 8, 201);
                                  return Argb(Scale(MakeRgb(0xA8C0C8), 0.9f + 0.2f * streak), 110.0f);
                              }),
                 PtxStorage::Argb32);
}

// Plain warm white without any shading, which keeps the lamp evenly bright over its whole face.
// Its alpha is FF, so PlainTexture stores it as Dxt1.
std::vector<uint8_t> LampTexture() {
    return PlainTexture(0xFFFFF0D0u);
}

// White with a black band near the top and an orange field within it. The orange has to be mixed
// after the black, which would otherwise cover it.
std::vector<uint8_t> PostTexture() {
    const Rgb white = MakeRgb(0xE8E8E4), black = MakeRgb(0x202020), orange = MakeRgb(0xF08A18);
    return Store(
        PaintPicture(64, 128,
                     [&](float u, float v) {
                         const float px = 1.0f / 128.0f;
                         Rgb c = white;
                         c = Mix(c, black, Band(v, 0.08f, 0.3f, px));
                         c = Mix(c, orange, Band(v, 0.12f, 0.24f, px) * Band(u, 0.35f, 0.65f, px));
                         return Argb(Scale(c, 0.92f + 0.1f * TileNoise(u * 8.0f, v * 16.0f, 8, 211)));
                     }),
        PtxStorage::Dxt1);
}

// Sixteen gores in four colours that repeat four times round. The last one has colour 3 and the
// first colour 0, so the order also holds where the picture's two sides meet.
std::vector<uint8_t> BalloonTexture() {
    const uint32_t gores[4] = {0xD83028, 0xF2C020, 0x2858B8, 0xF0EEE8};
    return Store(PaintPicture(256, 128,
                              [&](float u, float v) {
                                  const auto gore = static_cast<int>(u * 16.0f) % 4;
                                  const float seam =
                                      SmoothStep(0.0f, 0.01f, PeriodicDistance(u, 1.0f / 16.0f));
                                  const float band = 1.0f - 0.25f * Band(v, 0.46f, 0.54f, 0.005f);
                                  return Argb(Scale(MakeRgb(gores[gore]), (0.7f + 0.3f * seam) * band));
                              }),
                 PtxStorage::Dxt1);
}

// The product of two sines makes a chequered pattern of raised and sunken strands, with a
// brightness from 0.4 to 1. Eight whole waves fit each way, so the weave continues across the
// borders.
std::vector<uint8_t> BasketTexture() {
    const Rgb wicker = MakeRgb(0x9A7440);
    return Store(PaintPicture(64, 64,
                              [&](float u, float v) {
                                  const float a =
                                      std::sin(u * 2.0f * kPi * 8.0f) * std::sin(v * 2.0f * kPi * 8.0f);
                                  return Argb(Scale(wicker, 0.7f + 0.3f * a));
                              }),
                 PtxStorage::Dxt1);
}

// The same picture as the planks, so a change to WoodTexture also changes the splinters.
std::vector<uint8_t> SplinterTexture() {
    return WoodTexture();
}

// A single colour, stored by its alpha: FF goes to the smaller Dxt1, and anything less needs
// Argb32 to keep its exact alpha.
std::vector<uint8_t> PlainTexture(uint32_t argb) {
    const bool opaque = (argb >> 24) == 0xFF;
    return Store(PaintPicture(16, 16, [&](float, float) { return argb; }),
                 opaque ? PtxStorage::Dxt1 : PtxStorage::Argb32);
}

}  // namespace bm::datapack
