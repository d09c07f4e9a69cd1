#pragma once
// The replay overlay's pictures of "stdstuff" for the data pack and the
// tests, as PTX files drawn from shapes with soft edges:
// "Filmstreifen.tga" (one frame of the film strip, repeated across the
// screen), "NVX_logo.tga" (the emblem and the word "REPLAY") and
// "ReplayUI.tga" (the control panel's button atlas). The key hint's
// "Escape.tga" is the cancel hint's (race_model_writers.h).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/hud_layout_writers.h"
#include "tests/support/texture_writers.h"

namespace bm::test {

namespace replay_overlay_detail {

// A convex polygon's signed distance (negative inside), good enough for
// soft edges: the largest distance to the lines of its edges, corners
// taken clockwise on screen (y down).
template <size_t N>
double PolygonDistance(const double (&xy)[N][2], double x, double y) {
    double d = -1e9;
    for (size_t i = 0; i < N; ++i) {
        const double ax = xy[i][0], ay = xy[i][1];
        const double bx = xy[(i + 1) % N][0], by = xy[(i + 1) % N][1];
        const double ex = bx - ax, ey = by - ay;
        const double len = std::hypot(ex, ey);
        if (len <= 0.0) continue;
        // The outward normal of a clockwise edge (y down) is (ey, -ex).
        d = std::max(d, ((x - ax) * ey - (y - ay) * ex) / len);
    }
    return d;
}

template <size_t N>
void Polygon(HudCanvas& c, const double (&xy)[N][2], uint32_t colour) {
    double x0 = xy[0][0], x1 = x0, y0 = xy[0][1], y1 = y0;
    for (const auto& p : xy) {
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    }
    c.Fill(colour, static_cast<int>(x0) - 2, static_cast<int>(y0) - 2, static_cast<int>(x1) + 3,
           static_cast<int>(y1) + 3, [&](double x, double y) { return PolygonDistance(xy, x, y); });
}

// A triangle pointing right (dir 1) or left (dir -1) centred on (cx, cy).
inline void Pointer(HudCanvas& c, double cx, double cy, double half, int dir, uint32_t colour) {
    const double tip = cx + dir * half, back = cx - dir * half * 0.7;
    if (dir > 0) {
        const double corners[3][2] = {{back, cy - half}, {tip, cy}, {back, cy + half}};
        Polygon(c, corners, colour);
    } else {
        const double corners[3][2] = {{back, cy + half}, {tip, cy}, {back, cy - half}};
        Polygon(c, corners, colour);
    }
}

inline void Bar(HudCanvas& c, double x0, double y0, double x1, double y1, uint32_t colour) {
    const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Polygon(c, corners, colour);
}

}  // namespace replay_overlay_detail

// ---- "Filmstreifen.tga": 64 x 64, one frame of a strip of film that
// repeats across (its left and right edges meet). Row 0 is the screen's
// edge in both bars (the bottom bar draws it upside down): two sprocket
// holes near it, the dark film, a thin light line along the inner edge.
inline constexpr uint32_t kFilmStripSize = 64;
inline uint32_t FilmStripPixel(uint32_t x, uint32_t y) {
    const double px = x + 0.5, py = y + 0.5;
    // The film darkens slightly towards the picture.
    const double shade = 0.10 + 0.04 * (1.0 - py / kFilmStripSize);
    double alpha = 0.88;
    double grey = shade;
    // Sprocket holes: rounded, 14 x 12 texels, centred at x 16 and 48.
    for (const double hx : {16.0, 48.0}) {
        const double qx = std::max(std::abs(px - hx) - 4.0, 0.0);
        const double qy = std::max(std::abs(py - 14.0) - 3.0, 0.0);
        const double d = std::hypot(qx, qy) - 3.0;
        const double cover = std::clamp(0.5 - d, 0.0, 1.0);
        alpha *= 1.0 - 0.85 * cover;
        grey += cover * 0.5;
    }
    // Frame lines between the pictures and the light inner line.
    if (x == 0 || x == 63) grey += 0.08;
    if (y >= 57 && y <= 58) {
        grey = 0.55;
        alpha = 0.95;
    }
    if (y >= 59) alpha *= 0.6;
    const auto channel = [](double v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    const uint32_t g = channel(grey);
    return channel(alpha) << 24 | g << 16 | g << 8 | channel(grey * 0.9);
}

inline std::vector<uint8_t> FilmStripTexture() {
    std::vector<uint32_t> argb;
    argb.reserve(kFilmStripSize * kFilmStripSize);
    for (uint32_t y = 0; y < kFilmStripSize; ++y)
        for (uint32_t x = 0; x < kFilmStripSize; ++x)
            argb.push_back(FilmStripPixel(x, y));
    return WritePtxPicture(argb, kFilmStripSize, kFilmStripSize, PtxStorage::Argb32);
}

// ---- "NVX_logo.tga": 256 x 64 (drawn 80 x 20 units, the same shape):
// an amber emblem of two rings round a disc at the left, then "REPLAY" in
// white block letters with a dark outline, on a transparent ground.
inline HudCanvas ReplayLogoPicture() {
    HudCanvas c(256, 64);
    c.Disc(32, 32, 27, 0xC0000000u);
    c.Ring(32, 32, 22, 3.0, 0xFFE8A030u);
    c.Ring(32, 32, 13, 2.5, 0xFFF0C060u);
    c.Disc(32, 32, 6, 0xFFFFE0A0u);
    static constexpr const char* kLetters[6][7] = {
        {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},
        {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},
        {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},
        {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},
        {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
        {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},
    };
    // Cells of 5 x 7 blocks of 5 texels, 32 texels a letter.
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t colour = pass == 0 ? 0xC0000000u : 0xFFFFFFFFu;
        const double grow = pass == 0 ? 1.8 : 0.0;
        for (int letter = 0; letter < 6; ++letter)
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (kLetters[letter][row][col] != '#') continue;
                    const double x = 68.0 + letter * 31.0 + col * 5.0, y = 14.5 + row * 5.0;
                    replay_overlay_detail::Bar(c, x - grow, y - grow, x + 5.0 + grow, y + 5.0 + grow, colour);
                }
    }
    return c;
}

inline std::vector<uint8_t> ReplayLogoTexture() {
    const HudCanvas c = ReplayLogoPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

// ---- "ReplayUI.tga": 384 x 192, the control panel's buttons in 6 columns
// of 64 x 64: 0 to the start (bar and two pointers left), 1 back (two
// pointers left), 2 play (a pointer right; shown while paused), 3 pause (two
// bars; shown while playing), 4 forward (two pointers right), 5 to the end.
// Row 0 the plain button: a dark round plate with a light rim and a white
// sign; row 1 its highlight, drawn over it: an amber plate with a dark
// sign; row 2 its flash: a white glow round a white plate.
inline constexpr uint32_t kReplayButtonCell = 64;
inline HudCanvas ReplayButtonsPicture() {
    using replay_overlay_detail::Bar;
    using replay_overlay_detail::Pointer;
    HudCanvas c(6 * kReplayButtonCell, 3 * kReplayButtonCell);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 6; ++column) {
            const double cx = column * 64.0 + 32.0, cy = row * 64.0 + 32.0;
            uint32_t sign = 0xFFFFFFFFu;
            if (row == 0) {
                c.Disc(cx, cy, 27, 0xD0202428u);
                c.Ring(cx, cy, 26, 1.5, 0xFFB0B8C0u);
            } else if (row == 1) {
                c.Disc(cx, cy, 27.5, 0xFFF0A028u);
                c.Ring(cx, cy, 26, 1.5, 0xFFFFE0A0u);
                sign = 0xFF201810u;
            } else {
                c.Disc(cx, cy, 30, 0x60FFFFFFu);
                c.Disc(cx, cy, 27, 0xE0FFFFFFu);
                sign = 0xFFF0A028u;
            }
            switch (column) {
                case 0:
                    Bar(c, cx - 15, cy - 10, cx - 11, cy + 10, sign);
                    Pointer(c, cx - 2, cy, 10, -1, sign);
                    Pointer(c, cx + 10, cy, 10, -1, sign);
                    break;
                case 1:
                    Pointer(c, cx - 6, cy, 10, -1, sign);
                    Pointer(c, cx + 7, cy, 10, -1, sign);
                    break;
                case 2:
                    Pointer(c, cx + 2, cy, 12, 1, sign);
                    break;
                case 3:
                    Bar(c, cx - 9, cy - 11, cx - 3, cy + 11, sign);
                    Bar(c, cx + 3, cy - 11, cx + 9, cy + 11, sign);
                    break;
                case 4:
                    Pointer(c, cx - 7, cy, 10, 1, sign);
                    Pointer(c, cx + 6, cy, 10, 1, sign);
                    break;
                default:
                    Pointer(c, cx - 10, cy, 10, 1, sign);
                    Pointer(c, cx + 2, cy, 10, 1, sign);
                    Bar(c, cx + 11, cy - 10, cx + 15, cy + 10, sign);
                    break;
            }
        }
    return c;
}

inline std::vector<uint8_t> ReplayButtonsTexture() {
    const HudCanvas c = ReplayButtonsPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

}  // namespace bm::test
