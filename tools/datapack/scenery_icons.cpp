/*
 * Draws the two icon pictures by formula, one pixel at a time, and returns them as TGA bytes.
 * IconPicture turns each pixel into a grid cell and a place inside it, and asks the picture's
 * lambda which piece covers that place. A piece measures its shapes with Inside and its box and
 * disc forms, then stacks them with Over, so within a piece later calls cover earlier ones. ToArgb
 * packs the finished Paint. Nothing is kept between pixels, so equal inputs give equal pictures.
 */
#include "tools/datapack/scenery_icons.h"

#include <algorithm>
#include <cmath>

#include "tests/support/ui_writers.h"

namespace bm::datapack {

namespace {

// Channels are meant to lie in 0 ... 1; the pieces need not clamp them, since ToArgb does.
struct Rgb {
    float r, g, b;
};

// A colour with its coverage (0 ... 1).
struct Paint {
    // The default is fully transparent, which makes an empty Paint the base to draw on. The colour
    // is not premultiplied by alpha.
    float alpha = 0.0f;
    Rgb colour{0.0f, 0.0f, 0.0f};
};

// Rounds to the nearest step, so 0.5 becomes 128. Without coverage the whole word is 0, leaving no
// stray colour in empty pixels.
uint32_t ToArgb(const Paint& p) {
    const auto c = [](float v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    if (p.alpha <= 0.0f) return 0;
    return (c(p.alpha) << 24) | (c(p.colour.r) << 16) | (c(p.colour.g) << 8) | c(p.colour.b);
}

// Coverage of a point d inside an edge (d > 0 inside), smoothed over about
// one pixel of a 64-pixel cell.
float Inside(float d) {
    // An edge at d = 0 gives 0.5; half a pixel (1/128) further in gives 1, and half a pixel out
    // gives 0.
    return std::clamp(d * 64.0f + 0.5f, 0.0f, 1.0f);
}

// The least covered of the four edges decides, so x0 < x1 and y0 < y1 are needed for anything
// solid to appear.
float BoxCoverage(float x, float y, float x0, float y0, float x1, float y1) {
    return std::min(std::min(Inside(x - x0), Inside(x1 - x)), std::min(Inside(y - y0), Inside(y1 - y)));
}

float DiscCoverage(float x, float y, float cx, float cy, float r) {
    return Inside(r - std::hypot(x - cx, y - cy));
}

// p laid over base.
Paint Over(const Paint& base, float alpha, Rgb colour) {
    // Leaving early also keeps the division below sound: past this line alpha is positive, and so
    // is out. Half coverage over an empty base gives out = 0.5 and the top colour unchanged; over
    // a solid base it gives 1 and an even mix.
    if (alpha <= 0.0f) return base;
    const float out = alpha + base.alpha * (1.0f - alpha);
    const auto mix = [&](float top, float under) {
        return (top * alpha + under * base.alpha * (1.0f - alpha)) / out;
    };
    return {out, {mix(colour.r, base.colour.r), mix(colour.g, base.colour.g), mix(colour.b, base.colour.b)}};
}

// ---- Pieces, in a cell's own coordinates (0 ... 1, y down) ----------------------------

Paint Sun(float x, float y) {
    // The cosine passes the threshold eight times round the circle, giving eight rays between
    // radius 0.33 and 0.45. The disc ends at 0.28, which leaves a clear ring. Only the rays' inner
    // and outer ends are smoothed; their sides are hard.
    const float r = std::hypot(x - 0.5f, y - 0.5f);
    const float angle = std::atan2(y - 0.5f, x - 0.5f);
    const float ray = std::cos(angle * 8.0f) > 0.35f ? std::min(Inside(r - 0.33f), Inside(0.45f - r)) : 0.0f;
    Paint p = Over({}, ray, {1.0f, 0.72f, 0.2f});
    return Over(p, DiscCoverage(x, y, 0.5f, 0.5f, 0.28f), {1.0f, 0.9f - 0.25f * (y - 0.22f), 0.3f});
}

Paint Moon(float x, float y) {
    // One disc minus a second one shifted up and right: taking the minimum with the second's
    // inverse coverage cuts it out. Two small dots follow on the open side.
    const float crescent =
        std::min(DiscCoverage(x, y, 0.45f, 0.5f, 0.34f), 1.0f - DiscCoverage(x, y, 0.6f, 0.4f, 0.29f));
    Paint p = Over({}, crescent, {0.92f, 0.92f, 0.78f});
    p = Over(p, DiscCoverage(x, y, 0.78f, 0.72f, 0.035f), {1.0f, 1.0f, 0.9f});
    return Over(p, DiscCoverage(x, y, 0.84f, 0.2f, 0.03f), {1.0f, 1.0f, 0.9f});
}

// A car seen from the side, facing right.
Paint Car(float x, float y, Rgb body) {
    Paint p;
    // The cabin narrows towards the roof.
    const float lean = (0.5f - y) * 0.35f;
    // At y = 0.5 lean is 0 and the cabin spans 0.26 to 0.72; at the roof, y = 0.2, it is 0.105 and
    // the span is 0.365 to 0.615. The window uses the same lean to stay parallel.
    const float cabin = std::min(BoxCoverage(x, y, 0.26f + lean, 0.2f, 0.72f - lean, 0.5f), Inside(y - 0.2f));
    p = Over(p, cabin, {body.r * 0.85f, body.g * 0.85f, body.b * 0.85f});
    const float window = BoxCoverage(x, y, 0.31f + lean, 0.26f, 0.67f - lean, 0.46f);
    const float pillar = std::fabs(x - 0.49f) < 0.025f ? 1.0f : 0.0f;
    p = Over(p, window * (1.0f - pillar), {0.6f, 0.8f, 0.95f});
    // The body starts at 0.46, above the cabin's foot at 0.5, so the overlap hides the seam. The
    // wheels come last because they must cover the body's lower edge.
    p = Over(p, BoxCoverage(x, y, 0.06f, 0.46f, 0.94f, 0.78f), body);
    p = Over(p, BoxCoverage(x, y, 0.86f, 0.52f, 0.93f, 0.6f), {1.0f, 0.95f, 0.6f});  // the headlight
    for (const float cx : {0.27f, 0.73f}) {
        p = Over(p, DiscCoverage(x, y, cx, 0.78f, 0.13f), {0.08f, 0.08f, 0.09f});
        p = Over(p, DiscCoverage(x, y, cx, 0.78f, 0.05f), {0.7f, 0.7f, 0.72f});
    }
    return p;
}

Paint Hill(float x, float y, Rgb grass, float height) {
    // The outline is half an ellipse standing on y = 0.95; height 0.6 puts its peak at 0.35. The
    // max keeps the root's argument from going negative beyond the flanks.
    const float dx = (x - 0.5f) / 0.46f;
    const float top = 0.95f - height * std::sqrt(std::max(0.0f, 1.0f - dx * dx));
    const float cover =
        std::min(Inside(y - top), std::min(Inside(0.95f - y), Inside(0.46f - std::fabs(x - 0.5f))));
    // Brightness falls from 1 at the surface to 0.65 at the base. The lower bound of 0.01 avoids
    // dividing by zero at the flanks, where top meets 0.95.
    const float light = 1.0f - 0.35f * (y - top) / std::max(0.95f - top, 0.01f);
    return Over({}, cover, {grass.r * light, grass.g * light, grass.b * light});
}

Paint Pine(float x, float y) {
    Paint p = Over({}, BoxCoverage(x, y, 0.45f, 0.74f, 0.55f, 0.95f), {0.42f, 0.27f, 0.14f});
    // The half width grows from 0 at the tip, y = 0.06, to 0.38 at y = 0.78. The crown is laid
    // over the trunk and hides its upper end.
    const float half = 0.38f * (y - 0.06f) / 0.72f;
    const float crown =
        std::min(Inside(half - std::fabs(x - 0.5f)), std::min(Inside(y - 0.06f), Inside(0.8f - y)));
    return Over(p, crown, {0.1f, 0.42f + 0.15f * (0.8f - y), 0.18f});
}

Paint RoundTree(float x, float y, float size) {
    Paint p = Over({}, BoxCoverage(x, y, 0.44f, 0.55f, 0.56f, 0.95f), {0.42f, 0.27f, 0.14f});
    // Placing the centre at size + 0.06 keeps the crown's top at 0.06 for any size. Its bottom is
    // 2 * size + 0.06, so a size below about 0.245 would leave a gap above the trunk, which starts
    // at 0.55.
    return Over(p, DiscCoverage(x, y, 0.5f, size + 0.06f, size), {0.2f, 0.55f, 0.22f});
}

// A house front: its wall, a flat or pointed roof, and a grid of windows,
// some lit.
Paint House(float x, float y, Rgb wall, int columns, int floors, bool pointed, int seed) {
    const float top = pointed ? 0.26f : 0.06f;
    Paint p;
    if (pointed) {
        const float roof =
            std::min(Inside((y - 0.05f) - std::fabs(x - 0.5f) * 0.45f), Inside(top + 0.02f - y));
        // The roof reaches 0.46 to each side and the wall only 0.42, which makes the eaves. The
        // roof also runs 0.02 below the wall's top, so no gap shows between them.
        p = Over(p, roof * Inside(0.46f - std::fabs(x - 0.5f)), {0.55f, 0.2f, 0.15f});
    }
    p = Over(p, BoxCoverage(x, y, 0.08f, top, 0.92f, 0.96f), wall);
    const float cellW = 0.84f / static_cast<float>(columns);
    const float cellH = (0.9f - top) / static_cast<float>(floors);
    const int column = static_cast<int>((x - 0.08f) / cellW);
    const int floor = static_cast<int>((y - top - 0.03f) / cellH);
    // The casts cut towards zero, so a point just left of or above the window area would also
    // count as column or floor 0; the lower bounds keep it out.
    if (x > 0.08f && column < columns && y > top + 0.03f && floor < floors) {
        const float wx0 = 0.08f + static_cast<float>(column) * cellW;
        const float wy0 = top + 0.03f + static_cast<float>(floor) * cellH;
        const float window = BoxCoverage(x, y, wx0 + cellW * 0.25f, wy0 + cellH * 0.2f, wx0 + cellW * 0.75f,
                                         wy0 + cellH * 0.8f);
        // A fixed pattern, not a random one. With seed 0, column 0 of floor 0 gives 0 and is lit,
        // while column 1 gives 7 % 5 = 2 and is dark. The seed must not be negative, or negative
        // remainders would count as lit.
        const bool lit = ((column * 7 + floor * 3 + seed) % 5) < 2;
        p = Over(p, window, lit ? Rgb{1.0f, 0.86f, 0.4f} : Rgb{0.12f, 0.16f, 0.3f});
    }
    return p;
}

// A road across a whole band, lying along x; the ends fade out.
Paint Road(float x, float y, Rgb verge, Rgb surface, Rgb lines) {
    // Here x runs 0 ... 1 over two cells. The boxes below reach from -1 to 2, so this factor alone
    // shapes the ends.
    const float ends = std::min(Inside(x - 0.01f), Inside(0.99f - x));
    Paint p = Over({}, BoxCoverage(x, y, -1.0f, 0.1f, 2.0f, 0.2f) * ends, verge);
    p = Over(p, BoxCoverage(x, y, -1.0f, 0.19f, 2.0f, 0.92f) * ends, surface);
    const auto line = [&](float centre, float width) {
        return std::min(Inside(width - std::fabs(y - centre)), ends);
    };
    p = Over(p, line(0.25f, 0.012f), lines);
    p = Over(p, line(0.86f, 0.012f), lines);
    // Seven dashes, each filling 0.55 of its period: x = 0.05 gives 0.35 and is painted, x = 0.1
    // gives 0.7 and is not.
    const float dash = std::fmod(x * 7.0f, 1.0f) < 0.55f ? 1.0f : 0.0f;
    return Over(p, line(0.55f, 0.014f) * dash, lines);
}

// The motorway's sign gantry, in the picture's coordinates: a green board
// on a pole in the right column (texture rectangle 0.752, 0.055 to 0.962,
// 0.475).
Paint SignGantry(float px, float py) {
    // Rescales the sign's rectangle to 0 ... 1. It is not 64 pixels wide or high, hence the
    // separate edge function with its own slope.
    const float x = (px - 0.752f) / 0.21f;
    const float y = (py - 0.055f) / 0.42f;
    const auto in = [](float d) { return std::clamp(d * 40.0f + 0.5f, 0.0f, 1.0f); };
    const auto box = [&](float x0, float y0, float x1, float y1) {
        return std::min(std::min(in(x - x0), in(x1 - x)), std::min(in(y - y0), in(y1 - y)));
    };
    Paint p = Over({}, box(0.44f, 0.36f, 0.56f, 0.98f), {0.6f, 0.62f, 0.66f});
    p = Over(p, box(0.06f, 0.03f, 0.94f, 0.42f), {0.95f, 0.95f, 0.95f});
    p = Over(p, box(0.1f, 0.05f, 0.9f, 0.4f), {0.05f, 0.42f, 0.22f});
    for (const float line : {0.12f, 0.21f})
        p = Over(p, box(0.2f, line, 0.8f, line + 0.035f), {0.95f, 0.95f, 0.95f});
    // An arrow pointing up.
    p = Over(p, box(0.46f, 0.3f, 0.54f, 0.37f), {0.95f, 0.95f, 0.95f});
    const float head = std::min(in(0.09f - std::fabs(x - 0.5f) - (0.3f - y) * 0.9f),
                                std::min(in(y - 0.26f), in(0.305f - y)));
    return Over(p, head, {0.95f, 0.95f, 0.95f});
}

template <typename Fn>
std::vector<uint8_t> IconPicture(Fn&& cell) {
    constexpr int kSize = kSceneryIconSize;
    std::vector<uint32_t> argb(static_cast<size_t>(kSize) * kSize);
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            // Samples at pixel centres. Pixel 100 gives u = 0.3926, so u * 4 = 1.570: column 1, x
            // = 0.570.
            const float u = (static_cast<float>(px) + 0.5f) / kSize;
            const float v = (static_cast<float>(py) + 0.5f) / kSize;
            const int column = std::min(static_cast<int>(u * 4.0f), 3);
            const int row = std::min(static_cast<int>(v * 4.0f), 3);
            const float x = u * 4.0f - static_cast<float>(column);
            const float y = v * 4.0f - static_cast<float>(row);
            argb[static_cast<size_t>(py * kSize + px)] = ToArgb(cell(column, row, x, y, u, v));
        }
    }
    return test::WriteTgaArgb(kSize, kSize, argb);
}

constexpr Rgb kGrass{0.3f, 0.62f, 0.25f};

}  // namespace

std::vector<uint8_t> MotorwayIconPicture() {
    return IconPicture([](int column, int row, float x, float y, float u, float v) -> Paint {
        // Tested first and given picture coordinates, because the sign spans two cells and x, y
        // would restart at the second.
        if (column == 3 && row <= 1) return SignGantry(u, v);
        if (row == 2 && column <= 1)
            return Road(u * 2.0f, y, kGrass, {0.28f, 0.29f, 0.32f}, {0.95f, 0.95f, 0.95f});
        if (row == 0 && column == 0) return Hill(x, y, kGrass, 0.6f);
        if (row == 0 && column == 1) return Pine(x, y);
        if (row == 0 && column == 2) return Hill(x, y, {0.22f, 0.5f, 0.2f}, 0.85f);
        if (row == 2 && column == 2) return Car(x, y, {0.8f, 0.12f, 0.1f});
        if (row == 2 && column == 3) return Car(x, y, {0.15f, 0.3f, 0.8f});
        if (row == 3 && column == 0) return Sun(x, y);
        if (row == 3 && column == 1) return Moon(x, y);
        // Cells without a piece stay transparent: the first three of row 1 and the last two of row
        // 3.
        return {};
    });
}

std::vector<uint8_t> CityIconPicture() {
    return IconPicture([](int column, int row, float x, float y, float u, float) -> Paint {
        if (row == 2 && column <= 1)
            return Road(u * 2.0f, y, {0.7f, 0.7f, 0.68f}, {0.3f, 0.3f, 0.33f}, {0.9f, 0.9f, 0.85f});
        if (row == 0) {
            const Rgb walls[4] = {
                {0.75f, 0.55f, 0.4f}, {0.55f, 0.6f, 0.7f}, {0.8f, 0.75f, 0.6f}, {0.45f, 0.5f, 0.6f}};
            const int columns[4] = {2, 3, 2, 3};
            const int floors[4] = {4, 7, 5, 8};
            // Only the first house has a pointed roof. The column doubles as seed, so the lit
            // windows differ from house to house.
            return House(x, y, walls[column], columns[column], floors[column], column == 0, column);
        }
        if (row == 1 && column == 0) return House(x, y, {0.7f, 0.45f, 0.4f}, 2, 3, true, 4);
        // Column 0 was taken by the line above, so this draws three trees, the middle one larger.
        if (row == 1) return RoundTree(x, y, column == 2 ? 0.3f : 0.26f);
        if (row == 2 && column == 2) return Car(x, y, {0.8f, 0.12f, 0.1f});
        if (row == 2 && column == 3) return Car(x, y, {0.15f, 0.3f, 0.8f});
        if (row == 3 && column == 2) return Car(x, y, {0.95f, 0.75f, 0.1f});
        if (row == 3 && column == 0) return Sun(x, y);
        if (row == 3 && column == 1) return Moon(x, y);
        return {};
    });
}

}  // namespace bm::datapack
