#pragma once
// The minimap's layout table "stdstuff\map.lua" (as Lua source, run from its
// "lc" file) and its two pictures "map.tga" (road strips in full-height
// columns on the left, since strips run along the texture's v; symbols and
// arrows in 32 x 32 cells on the right) and "map2.tga" (the mask, the
// background disc, the rim overlay and the info plate) of "stdstuff", for
// the data pack and the HUD tests; and the map view's icons "mapinfos.tga"
// and keys "mapbuttons_en.tga" (the same caps for every language). The table's texture rectangles match the
// pictures' pieces.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hud_layout_writers.h"
#include "tests/support/texture_writers.h"

namespace bm::test {

// ---- "map.tga": 256 x 256.
// Strip columns (pixels): street 0-15, ring road 16-31, rail 32-47, track
// marker 48-63, route 64-79, water 80-95; each the same from top to bottom.
// Symbol cells of 32 x 32 from x = 96: row 0 car, big car, lorry, trailer,
// start and finish; row 1 waypoint marker, objective marker, navigation
// target, rim arrow, helicopter; row 2 train car. Symbols point up (their
// front at the top) and are white, so that the table's colours tint them.
inline HudCanvas MapSymbolsPicture() {
    HudCanvas c(256, 256);
    auto column = [&](int x0, int width, uint32_t edge, uint32_t fill, int edgeWidth) {
        c.Fill(edge, x0, 0, x0 + width, 256, [](double, double) { return -1.0; });
        c.Fill(fill, x0 + edgeWidth, 0, x0 + width - edgeWidth, 256, [](double, double) { return -1.0; });
    };
    column(0, 16, 0xFF606870u, 0xFFD8DCE0u, 2);   // street
    column(16, 16, 0xFF806020u, 0xFFF0D070u, 2);  // ring road
    column(32, 16, 0xFF303030u, 0xFF909090u, 5);  // rail: a dark bed, a grey track
    column(48, 16, 0x00000000u, 0xC0FF6020u, 3);  // track marker: orange, soft edges
    column(64, 16, 0x00000000u, 0xE040C0FFu, 4);  // route: light blue
    column(80, 16, 0xFF2040A0u, 0xFF4070D0u, 2);  // water
    const uint32_t w = 0xFFFFFFFFu;
    auto cell = [](int col, int row, double& x, double& y) {
        x = 96.0 + col * 32.0;
        y = row * 32.0;
    };
    double x = 0, y = 0;
    // Car: a rounded body, narrower at the front.
    cell(0, 0, x, y);
    c.RoundedBox(x + 10, y + 4, x + 22, y + 28, 4, w);
    c.RoundedBox(x + 12, y + 9, x + 20, y + 14, 1.5, 0xFF404040u);
    // Big car.
    cell(1, 0, x, y);
    c.RoundedBox(x + 8, y + 3, x + 24, y + 29, 3, w);
    c.RoundedBox(x + 10, y + 7, x + 22, y + 12, 1.5, 0xFF404040u);
    // Lorry: cab and box.
    cell(2, 0, x, y);
    c.RoundedBox(x + 9, y + 2, x + 23, y + 9, 2, w);
    c.RoundedBox(x + 8, y + 11, x + 24, y + 30, 1, w);
    // Trailer.
    cell(3, 0, x, y);
    c.RoundedBox(x + 8, y + 2, x + 24, y + 30, 1, w);
    c.Capsule(x + 16, y + 1, x + 16, y + 4, 1.5, w);
    // Start and finish: a chequered bar across the road.
    cell(4, 0, x, y);
    c.RoundedBox(x + 1, y + 10, x + 31, y + 22, 1, w);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j)
            if ((i + j) % 2 == 0)
                c.RoundedBox(x + 1 + i * 6, y + 10 + j * 6, x + 7 + i * 6, y + 16 + j * 6, 0.5, 0xFF202020u);
    // Waypoint marker: a ring with a dot.
    cell(0, 1, x, y);
    c.Ring(x + 16, y + 16, 11, 2.5, w);
    c.Disc(x + 16, y + 16, 4, w);
    // Objective marker: a diamond.
    cell(1, 1, x, y);
    c.Fill(w, static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + 32, static_cast<int>(y) + 32,
           [&](double px, double py) {
               return (std::fabs(px - x - 16) + std::fabs(py - y - 16) - 13) * 0.7071;
           });
    // Navigation target: a flag on a pole.
    cell(2, 1, x, y);
    c.Capsule(x + 10, y + 4, x + 10, y + 29, 1.8, w);
    c.RoundedBox(x + 11, y + 4, x + 26, y + 15, 1, w);
    // Rim arrow: a broad head pointing up.
    cell(3, 1, x, y);
    c.Fill(w, static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + 32, static_cast<int>(y) + 32,
           [&](double px, double py) {
               const double lx = std::fabs(px - x - 16), ly = py - y;
               // Inside the triangle (16, 3) - (3, 28) - (29, 28).
               const double edge = (lx * 25.0 + (ly - 3.0) * 13.0 - 13.0 * 25.0) / std::hypot(25.0, 13.0);
               return std::max(edge, std::max(3.0 - ly, ly - 28.0));
           });
    // Helicopter: rotor cross and body.
    cell(4, 1, x, y);
    c.Capsule(x + 4, y + 4, x + 28, y + 28, 1.5, w);
    c.Capsule(x + 28, y + 4, x + 4, y + 28, 1.5, w);
    c.RoundedBox(x + 12, y + 8, x + 20, y + 26, 4, w);
    // Train car.
    cell(0, 2, x, y);
    c.RoundedBox(x + 9, y + 1, x + 23, y + 31, 2, w);
    return c;
}

inline std::vector<uint8_t> MapSymbolsTexture() {
    const HudCanvas c = MapSymbolsPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

// ---- "map2.tga": 256 x 256. The mask (a white disc, 0-128 x 0-128), the
// background (a dark disc with a light rim, 128-256 x 0-128), the overlay
// (a thin rim with marks at the four quarters, 0-128 x 128-256) and the
// info plate (128-256 x 128-176).
inline HudCanvas MapFramePicture() {
    HudCanvas c(256, 256);
    c.Disc(64, 64, 61, 0xFFFFFFFFu);
    c.Disc(192, 64, 63, 0xC0101410u);
    c.Ring(192, 64, 61, 2, 0xFFC8D0C8u);
    c.Ring(64, 192, 61, 1.5, 0xFFE8ECE8u);
    for (int k = 0; k < 4; ++k) {
        double px = 0, py = 0, qx = 0, qy = 0;
        HudCanvas::DialPoint(64, 192, 61, k * 90.0, px, py);
        HudCanvas::DialPoint(64, 192, 55, k * 90.0, qx, qy);
        c.Capsule(px, py, qx, qy, 1.5, 0xFFE8ECE8u);
    }
    c.RoundedBox(130, 130, 254, 174, 10, 0xC0101410u);
    return c;
}

inline std::vector<uint8_t> MapFrameTexture() {
    const HudCanvas c = MapFramePicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

inline std::string MapLayoutScript() {
    return R"(-- The minimap: a round map, the car near the middle and heading up.
ReferenceRect = {0, 0, 200, 200}
ElementWidth = 170
BgCoords = {0.5, 0, 1, 0.5}
BgPosition = {0, 0, 200, 200}

local function uv(x0, y0, x1, y1) return {x0 / 256, y0 / 256, x1 / 256, y1 / 256} end
local function cell(col, row) local x, y = 96 + col * 32, row * 32 return uv(x, y, x + 32, y + 32) end
local function strip(x0, x1, width) return {(x0 + 0.5) / 256, (x1 - 0.5) / 256, width} end

RenderMap = {
  BgColor = {46, 58, 46, 230},
  ViewAngle = 0,
  MinZoom = 160, MaxZoom = 320,
  MinZoomSpeed = 30, MaxZoomSpeed = 150,
  ZoomErrMul = 0.3, AngleErrMul = 0.02,
  CarPosInMap = {0.5, 0.6},
  ArrowRadius = 0.47, ArrowAtRadius = 0.47,
  DrawMargin = 20,
  Segments = 12,
  RoadFadeIn = 60, RoadDrawBehind = 40, RoadDrawDist = 250, RoadFadeOut = 120,
  TrackMarker = strip(48, 64, 7),
  PathHint = strip(64, 80, 6),
  SplineDefs = {
    Street = { strip(0, 16, 9), strip(16, 32, 12) },
    Rail = strip(32, 48, 6),
    River = strip(80, 96, 20),
  },
  Items = {
    PlayerCar = {1.8, 2.6, {255, 214, 40, 255}, true, 6, cell(0, 0)},
    PlayerBigCar = {1.8, 2.6, {255, 214, 40, 255}, true, 7, cell(1, 0)},
    PlayerDrone = {1.8, 2.6, {255, 214, 40, 255}, true, 4, cell(0, 0)},
    PlayerTruck2 = {1.8, 2.6, {255, 214, 40, 255}, true, 9, cell(2, 0)},
    PlayerTrailer = {1.8, 2.6, {255, 214, 40, 255}, true, 9, cell(3, 0)},
    OpponentCar = {1.6, 2.4, {230, 60, 50, 255}, true, 6, cell(0, 0)},
    OpponentBigCar = {1.6, 2.4, {230, 60, 50, 255}, true, 7, cell(1, 0)},
    OpponentDrone = {1.6, 2.4, {230, 60, 50, 255}, true, 4, cell(0, 0)},
    OpponentTruck2 = {1.6, 2.4, {230, 60, 50, 255}, true, 9, cell(2, 0)},
    OpponentTrailer = {1.6, 2.4, {230, 60, 50, 255}, true, 9, cell(3, 0)},
    TrafficCar = {1.4, 2.0, {200, 210, 220, 255}, true, 5, cell(0, 0)},
    TrafficBigCar = {1.4, 2.0, {200, 210, 220, 255}, true, 6, cell(1, 0)},
    TrafficTruck1 = {1.4, 2.0, {200, 210, 220, 255}, true, 10, cell(2, 0)},
    TrafficTruck2 = {1.4, 2.0, {200, 210, 220, 255}, true, 8, cell(2, 0)},
    TrafficTrailer = {1.4, 2.0, {200, 210, 220, 255}, true, 9, cell(3, 0)},
    TrainStart = {1.2, 1.6, {150, 150, 170, 255}, true, 20, cell(0, 2)},
    TrainMiddle = {1.2, 1.6, {150, 150, 170, 255}, true, 20, cell(0, 2)},
    TrainEnd = {1.2, 1.6, {150, 150, 170, 255}, true, 20, cell(0, 2)},
    Helicopter = {1.4, 2.0, {120, 200, 255, 255}, true, 12, cell(4, 1)},
    NaviTarget = {1.5, 2.5, {90, 230, 110, 255}, false, 10, cell(2, 1)},
    WaypointMarker = {1.5, 2.5, {255, 230, 60, 255}, false, 10, cell(0, 1)},
    ObjectiveMarker = {1.5, 2.5, {240, 120, 255, 255}, false, 10, cell(1, 1)},
    StartFinish = {1.0, 1.5, {255, 255, 255, 255}, true, 14, cell(4, 0)},
  },
  Arrows = {
    NaviArrow = {0.09, {90, 230, 110, 255}, cell(3, 1)},
    WaypointArrow = {0.09, {255, 230, 60, 255}, cell(3, 1)},
    ObjectiveArrow = {0.09, {240, 120, 255, 255}, cell(3, 1)},
  },
}

DrawMap = {
  MaskCoords = uv(3, 3, 125, 125),
  MaskPosition = {8, 8, 192, 192},
  OverlayCoords = uv(0, 128, 128, 256),
  OverlayPosition = {4, 4, 196, 196},
}

InfoMap = {
  BgCoords = uv(130, 130, 254, 174),
  BgPosition = {128, -34, 204, 2},
  TextPosition = {136, -21}, TextAlign = "left", TextSize = 11, TextColor = {200, 210, 200, 255},
  PercentPosition = {198, -8}, PercentAlign = "right", PercentSize = 18, PercentColor = {255, 255, 255, 255},
  LapCountPosition = {180, -8}, LapCountAlign = "left", LapCountSize = 14,
  LapCountColor = {200, 210, 200, 255},
  LapBlendTime = 1.0, LapOffset = {-8, -4}, LapSize1 = 20, LapSize2 = 34,
  LapColor1 = {255, 255, 255, 255}, LapColor2 = {255, 214, 40, 255},
}
)";
}

// ---- "mapinfos.tga": 256 x 64, the map view's icons in cells of 32 x 32
// (u in eighths, v in halves) and its two bands in full-height columns: the
// track band (0-24) and the route band (24-32).
inline HudCanvas MapInfosPicture() {
    HudCanvas c(256, 64);
    c.Fill(0xC0F08020u, 2, 0, 22, 64, [](double, double) { return -1.0; });
    c.Fill(0xE040C0FFu, 26, 0, 31, 64, [](double, double) { return -1.0; });
    auto arrow = [&](double x, double y, uint32_t colour) {
        c.Fill(colour, static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + 32,
               static_cast<int>(y) + 32, [&](double px, double py) {
                   const double lx = std::fabs(px - x - 16), ly = py - y;
                   const double edge = (lx * 24.0 + (ly - 4.0) * 11.0 - 11.0 * 24.0) / std::hypot(24.0, 11.0);
                   return std::max(edge, std::max(4.0 - ly, ly - 28.0));
               });
    };
    arrow(32, 32, 0xFFFFD628u);                 // Player
    arrow(32, 0, 0xFFE63C32u);                  // Opponent
    arrow(192, 0, 0xFF4060FFu);                 // Police Car
    c.Disc(64 + 16, 32 + 16, 11, 0xFFFF9020u);  // Changepoint
    c.Ring(64 + 16, 32 + 16, 7, 2, 0xFFFFFFFFu);
    c.Disc(96 + 16, 32 + 16, 12, 0xFF30C0FFu);  // Mission Location
    c.Disc(96 + 16, 32 + 16, 4, 0xFFFFFFFFu);
    c.RoundedBox(128 + 5, 32 + 5, 128 + 27, 32 + 27, 4, 0xFF30B040u);  // Repairpoint
    c.Capsule(128 + 10, 32 + 16, 128 + 22, 32 + 16, 2.5, 0xFFFFFFFFu);
    c.Capsule(128 + 16, 32 + 10, 128 + 16, 32 + 22, 2.5, 0xFFFFFFFFu);
    c.Fill(0xFFC080FFu, 128, 0, 160, 32, [](double px, double py) {  // location kind 2
        return (std::fabs(px - 144) + std::fabs(py - 16) - 12) * 0.7071;
    });
    c.Ring(96 + 16, 16, 10, 3, 0xFF50E060u);  // Waypoint (Drive)
    c.Disc(64 + 16, 16, 12, 0xFFE03030u);     // Waypoint (Stop)
    c.Capsule(64 + 10, 16, 64 + 22, 16, 2.5, 0xFFFFFFFFu);
    c.Capsule(160 + 10, 4, 160 + 10, 29, 1.8, 0xFFFFFFFFu);  // Navigation Target
    c.RoundedBox(160 + 11, 4, 160 + 26, 15, 1, 0xFF5AE66Eu);
    c.Ring(160 + 16, 32 + 16, 10, 2, 0xFFFFFFFFu);  // map target
    c.Capsule(160 + 16, 32 + 2, 160 + 16, 32 + 30, 1.2, 0xFFFFFFFFu);
    c.Capsule(160 + 2, 32 + 16, 160 + 30, 32 + 16, 1.2, 0xFFFFFFFFu);
    return c;
}

inline std::vector<uint8_t> MapInfosTexture() {
    const HudCanvas c = MapInfosPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

// ---- "mapbuttons_en.tga" (and _de, _fr): 128 x 64, the map view's keys as
// light caps in cells of 32 x 32: pan, zoom out, zoom in, set target in the
// top row, the legend, toggle infos and centre car below.
inline HudCanvas MapButtonsPicture() {
    HudCanvas c(128, 64);
    const uint32_t cap = 0xFFC8D0D8u, mark = 0xFF202830u;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            c.RoundedBox(col * 32 + 2, row * 32 + 2, col * 32 + 30, row * 32 + 30, 6, cap);
    // Pan: a cross of arrows.
    c.Capsule(9, 16, 23, 16, 1.6, mark);
    c.Capsule(16, 9, 16, 23, 1.6, mark);
    // Zoom out and in: minus and plus.
    c.Capsule(32 + 9, 16, 32 + 23, 16, 2, mark);
    c.Capsule(64 + 9, 16, 64 + 23, 16, 2, mark);
    c.Capsule(64 + 16, 9, 64 + 16, 23, 2, mark);
    // Set target: a dot in a ring.
    c.Ring(96 + 16, 16, 7, 1.5, mark);
    c.Disc(96 + 16, 16, 2.5, mark);
    // Legend: three lines.
    for (int i = 0; i < 3; ++i)
        c.Capsule(9, 32 + 10 + i * 6, 23, 32 + 10 + i * 6, 1.2, mark);
    // Toggle infos: an "i".
    c.Disc(32 + 16, 32 + 9, 1.8, mark);
    c.Capsule(32 + 16, 32 + 14, 32 + 16, 32 + 24, 1.6, mark);
    // Centre car: a car in a ring.
    c.Ring(64 + 16, 32 + 16, 9, 1.2, mark);
    c.RoundedBox(64 + 13, 32 + 10, 64 + 19, 32 + 22, 2, mark);
    return c;
}

inline std::vector<uint8_t> MapButtonsTexture() {
    const HudCanvas c = MapButtonsPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

}  // namespace bm::test
