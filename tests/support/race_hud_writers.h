#pragma once
// The race HUD pass's pictures of "stdstuff" for the data pack and the HUD
// tests: "Elemente.tga" (the gun's crosshair and the time display's clock)
// and "Pfeile.tga" (the turn signs), as PTX files drawn from shapes with
// soft edges. The pieces lie where the pass takes them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/hud_layout_writers.h"
#include "tests/support/texture_writers.h"

namespace bm::test {

// ---- "Elemente.tga": 512 x 512. The crosshair in texels (406, 275) to
// (509, 378): a white ring with four ticks and a dot over a dark outline;
// the clock in (428, 401) to (511, 510): a stopwatch with its crown, a
// light face and a red hand.
inline HudCanvas ElementsPicture() {
    HudCanvas c(512, 512);
    const double cx = 457.5, cy = 326.5;
    const uint32_t outline = 0xA0000000u, white = 0xFFFFFFFFu;
    c.Ring(cx, cy, 34, 4.5, outline);
    c.Ring(cx, cy, 34, 2.2, white);
    for (int k = 0; k < 4; ++k) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        HudCanvas::DialPoint(cx, cy, 22, k * 90.0, x0, y0);
        HudCanvas::DialPoint(cx, cy, 48, k * 90.0, x1, y1);
        c.Capsule(x0, y0, x1, y1, 4.0, outline);
        c.Capsule(x0, y0, x1, y1, 1.8, white);
    }
    c.Disc(cx, cy, 4.0, outline);
    c.Disc(cx, cy, 2.2, white);
    // The stopwatch: crown and buttons above a round case.
    const double kx = 469.5, ky = 466.0;
    c.RoundedBox(kx - 7, 403, kx + 7, 414, 2, 0xFF303840u);
    c.Capsule(kx, 414, kx, 422, 3, 0xFF303840u);
    c.Capsule(kx + 26, 424, kx + 32, 418, 3, 0xFF303840u);
    c.Disc(kx, ky, 40, 0xFF303840u);
    c.Disc(kx, ky, 34, 0xFFF4F0E4u);
    for (int k = 0; k < 12; ++k) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        HudCanvas::DialPoint(kx, ky, k % 3 == 0 ? 24 : 28, k * 30.0, x0, y0);
        HudCanvas::DialPoint(kx, ky, 31, k * 30.0, x1, y1);
        c.Capsule(x0, y0, x1, y1, k % 3 == 0 ? 1.6 : 1.0, 0xFF303840u);
    }
    double hx = 0, hy = 0;
    HudCanvas::DialPoint(kx, ky, 26, 60.0, hx, hy);
    c.Capsule(kx, ky, hx, hy, 2.0, 0xFFD02020u);
    c.Disc(kx, ky, 3.5, 0xFF303840u);
    return c;
}

inline std::vector<uint8_t> ElementsTexture() {
    const HudCanvas c = ElementsPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

// ---- "Pfeile.tga": 512 x 512, the turn signs in cells of 170 x 256, three
// to a row: 1 a gentle curve, 2 a medium one, 3 a sharp one, 4 the wrong
// way (a turning arrow), 5 an S-bend, 6 a hairpin. White on a dark plate,
// curving to the right (the pass mirrors them for the left); the pass tints
// them yellow, red or by speed.
inline HudCanvas ArrowsPicture() {
    HudCanvas c(512, 512);
    const uint32_t plate = 0xB0101418u, white = 0xFFFFFFFFu;
    for (int cell = 0; cell < 6; ++cell) {
        const double x = (cell % 3) * 170.0, y = (cell / 3) * 256.0;
        c.RoundedBox(x + 10, y + 40, x + 160, y + 216, 22, plate);
        // The upper half of a ring (the turn of a U).
        auto arch = [&](double ax, double ay, double r) {
            c.Fill(white, static_cast<int>(ax - r - 12), static_cast<int>(ay - r - 12),
                   static_cast<int>(ax + r + 12), static_cast<int>(ay + 1), [&](double px, double py) {
                       return py > ay ? 1e9 : std::fabs(std::hypot(px - ax, py - ay) - r) - 9.0;
                   });
        };
        const double mx = x + 85, base = y + 196;
        // The shaft bends by the curve's sharpness, the head at its end.
        auto arrow = [&](double bend, double rise) {
            const int steps = 24;
            double px = mx, py = base;
            for (int i = 1; i <= steps; ++i) {
                const double t = static_cast<double>(i) / steps;
                const double nx = mx + bend * t * t, ny = base - rise * t;
                c.Capsule(px, py, nx, ny, 9, white);
                px = nx;
                py = ny;
            }
            return std::pair<double, double>(px, py);
        };
        double hx = 0, hy = 0, dx = 0, dy = -1;
        switch (cell) {
            case 0:
            case 1:
            case 2: {
                const double bend = 12.0 + 16.0 * cell;
                const auto [ex, ey] = arrow(bend, 110.0 - 15.0 * cell);
                hx = ex;
                hy = ey;
                dx = 2.0 * bend;
                dy = -(110.0 - 15.0 * cell);
                break;
            }
            case 3: {  // wrong way: up, round and down
                c.Capsule(mx - 30, base, mx - 30, base - 80, 9, white);
                arch(mx, base - 80, 30);
                c.Capsule(mx + 30, base - 80, mx + 30, base - 30, 9, white);
                hx = mx + 30;
                hy = base - 20;
                dx = 0;
                dy = 1;
                break;
            }
            case 4: {  // S-bend: right, then left
                c.Capsule(mx, base, mx, base - 30, 9, white);
                c.Capsule(mx, base - 30, mx + 30, base - 60, 9, white);
                c.Capsule(mx + 30, base - 60, mx, base - 100, 9, white);
                c.Capsule(mx, base - 100, mx, base - 115, 9, white);
                hx = mx;
                hy = base - 115;
                break;
            }
            default: {  // hairpin
                c.Capsule(mx - 25, base, mx - 25, base - 90, 9, white);
                arch(mx, base - 90, 25);
                c.Capsule(mx + 25, base - 90, mx + 25, base - 60, 9, white);
                hx = mx + 25;
                hy = base - 50;
                dx = 0;
                dy = 1;
                break;
            }
        }
        // The head: a filled triangle along (dx, dy).
        const double len = std::hypot(dx, dy);
        const double ux = dx / len, uy = dy / len;
        const double ax = hx + ux * 30, ay = hy + uy * 30;
        const double bx = hx - uy * 26 - ux * 4, by = hy + ux * 26 - uy * 4;
        const double ex = hx + uy * 26 - ux * 4, ey = hy - ux * 26 - uy * 4;
        const double px[3] = {ax, bx, ex}, py[3] = {ay, by, ey};
        // The larger of the distances to the three edges' lines: negative
        // inside the triangle.
        c.Fill(white, static_cast<int>(std::min({ax, bx, ex})) - 2,
               static_cast<int>(std::min({ay, by, ey})) - 2, static_cast<int>(std::max({ax, bx, ex})) + 3,
               static_cast<int>(std::max({ay, by, ey})) + 3, [&](double qx, double qy) {
                   double d = -1e9;
                   for (int k = 0; k < 3; ++k) {
                       const double x0 = px[k], y0 = py[k], x1 = px[(k + 1) % 3], y1 = py[(k + 1) % 3];
                       const double nx = y1 - y0, ny = x0 - x1, n = std::hypot(nx, ny);
                       const double side =
                           ((px[(k + 2) % 3] - x0) * nx + (py[(k + 2) % 3] - y0) * ny) > 0 ? -1.0 : 1.0;
                       d = std::max(d, side * ((qx - x0) * nx + (qy - y0) * ny) / n);
                   }
                   return d;
               });
    }
    return c;
}

inline std::vector<uint8_t> ArrowsTexture() {
    const HudCanvas c = ArrowsPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

}  // namespace bm::test
