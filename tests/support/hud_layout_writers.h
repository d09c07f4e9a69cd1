/*
 * Draws the HUD's pictures in memory and returns the Lua tables that cut them into pieces and say
 * where the pieces go. A Picture function paints shapes onto a HudCanvas, where later shapes blend
 * over earlier ones, and the matching Texture function hands the finished pixels to
 * WritePtxPicture. The Script functions are fixed text that nothing ties to the drawing code:
 * their texture coordinates are the pixel positions divided by the picture's size. A shape moved
 * in a picture therefore needs the same move in its table, and a new picture size changes each
 * fraction. No state is kept between calls.
 */
#pragma once
// The HUD's layout tables and pictures of the data pack and of the HUD
// tests: "stdstuff\event.lua", "stdstuff\combi2.lua" and
// "stdstuff\HUDInfos.lua" (as Lua source, run from their "lc" files), the
// pictures "event.tga", "combi2.tga", "Action.tga" and "HUDInfos.tga" of
// "stdstuff" as PTX files, drawn from shapes with soft edges (the info
// panels' timer tick is the race's "Sounds\ticktick.wav", the messages'
// five sounds are "Sounds\msg_*.wav"). The tables'
// coordinates match the pictures' pieces; their colours are tables {r, g,
// b, a} (a number above 2^24 loses its low bits to the scripts' float
// numbers, and one below 2^24 reads as opaque).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/texture_writers.h"

namespace bm::test {

// ---- A small canvas of 0xAARRGGBB pixels with anti-aliased shapes.
class HudCanvas {
public:
    // Starts with every pixel at zero, which is fully transparent black, so whatever no shape
    // covers stays see-through. Pixels are stored row by row from the top, width entries to a row.
    HudCanvas(uint32_t width, uint32_t height) : width_(width), height_(height), argb_(width * height, 0u) {}
    // Returns the canvas's own storage, not a copy, so the reference is good only while the canvas
    // lives.
    const std::vector<uint32_t>& pixels() const { return argb_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // Covers every pixel whose centre lies at signed distance d (negative
    // inside) by clamp(0.5 - d), blended over what is there.
    template <typename Distance>
    void Fill(uint32_t colour, int x0, int y0, int x1, int y1, Distance distance) {
        // Clips the box to the canvas so that a shape may reach over the edge without writing
        // outside the array. The lower bounds are inclusive and the upper ones exclusive. A flame
        // of the cluster picture asks for rows up to 258 on a canvas of 256 and is cut at 256. A
        // box wholly outside leaves an empty loop.
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, static_cast<int>(width_));
        y1 = std::min(y1, static_cast<int>(height_));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Samples at the pixel's centre, hence the half: pixel 0 spans 0 to 1 and is
                // measured at 0.5. Shape coordinates therefore name pixel edges, and a box from 0
                // to 64 fills exactly 64 columns.
                const double d = distance(x + 0.5, y + 0.5);
                // Makes an edge one pixel wide in softness: at d = -0.5 the pixel is covered in
                // full, at d = 0 by half and from d = 0.5 on not at all. This needs distances
                // measured in pixels; a scaled distance function would give edges that are too
                // sharp or too blurred.
                const double cover = std::clamp(0.5 - d, 0.0, 1.0);
                // The row is widened to size_t before the multiplication so that the index is not
                // computed in int. Pixels without cover are skipped and keep their exact value.
                if (cover > 0.0) Blend(argb_[static_cast<size_t>(y) * width_ + x], colour, cover);
            }
    }
    // A thick line with round ends: the points within r of the segment from a to b. The box given
    // to Fill is r plus 2 pixels larger than the segment, because the soft edge reaches half a
    // pixel past r and the casts drop fractions.
    void Capsule(double ax, double ay, double bx, double by, double r, uint32_t colour) {
        Fill(colour, static_cast<int>(std::min(ax, bx) - r - 2), static_cast<int>(std::min(ay, by) - r - 2),
             static_cast<int>(std::max(ax, bx) + r + 2), static_cast<int>(std::max(ay, by) + r + 2),
             [&](double x, double y) {
                 const double dx = bx - ax, dy = by - ay;
                 const double len2 = dx * dx + dy * dy;
                 // Finds the nearest point of the segment by projecting onto it and clamping to
                 // its ends, which is what rounds them. For the segment (32, 16)-(32, 36) and the
                 // point (34.5, 40), t is 24 * 20 / 400 = 1.2, clamped to 1, so the distance is
                 // taken from the end (32, 36). A segment of no length takes t = 0, which avoids
                 // dividing by zero and is the case Disc relies on.
                 const double t =
                     len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
                 return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) - r;
             });
    }
    // A capsule whose two ends coincide, so the distance is simply that to the centre.
    void Disc(double cx, double cy, double r, uint32_t colour) { Capsule(cx, cy, cx, cy, r, colour); }
    // Here r is the radius of the band's middle line and half is half its thickness: r = 24 with
    // half = 5 covers the radii 19 to 29.
    void Ring(double cx, double cy, double r, double half, uint32_t colour) {
        Fill(colour, static_cast<int>(cx - r - half - 2), static_cast<int>(cy - r - half - 2),
             static_cast<int>(cx + r + half + 2), static_cast<int>(cy + r + half + 2),
             [&](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - half; });
    }
    // The radius must be at most half the shorter side, or the inner box that the distance is
    // measured from would have a negative size.
    void RoundedBox(double x0, double y0, double x1, double y1, double radius, uint32_t colour) {
        Fill(colour, static_cast<int>(x0) - 1, static_cast<int>(y0) - 1, static_cast<int>(x1) + 2,
             static_cast<int>(y1) + 2, [&](double x, double y) {
                 const double cx = (x0 + x1) * 0.5, cy = (y0 + y1) * 0.5;
                 // Half the size of the inner box, which is the outer one shrunk by the radius.
                 // The distance to this inner box less the radius gives the rounded outline.
                 const double hx = (x1 - x0) * 0.5 - radius, hy = (y1 - y0) * 0.5 - radius;
                 const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
                 // The first term is the distance outside the inner box, the second the negative
                 // depth inside it, and one of the two is zero. For the box (2, 4)-(254, 60) with
                 // radius 14, the point (254, 32) has qx = 126 - 112 = 14 and qy = -14, so the
                 // result is 14 + 0 - 14 = 0: on the edge.
                 return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
                        radius;
             });
    }
    // A point on a dial: angle in degrees clockwise from straight up.
    static void DialPoint(double cx, double cy, double r, double degrees, double& x, double& y) {
        // Rows count downwards, so the cosine is subtracted to make 0 degrees point up. 90 degrees
        // then lies to the right of the centre, and -135 at the lower left, where the rev scale
        // starts.
        const double a = degrees * 3.14159265358979 / 180.0;
        x = cx + std::sin(a) * r;
        y = cy - std::cos(a) * r;
    }
    // A seven-segment character in the cell (x, y, w, h): segments a to g
    // as bits 0 to 6.
    void Segments(double x, double y, double w, double h, uint32_t bits, double r, uint32_t colour) {
        // The strokes' centre lines sit r + 1 inside the cell, so the round ends stay clear of the
        // neighbouring character. For the cell (0, 176, 20, 32) with r = 2 they run at x 3 and 17
        // and at y 179, 192 and 205, and the ink spans x 1 to 19.
        const double l = x + r + 1, rt = x + w - r - 1, t = y + r + 1, m = y + h * 0.5, b = y + h - r - 1;
        // The order is the bit order: top, upper right, lower right, bottom, lower left, upper
        // left, middle. Reordering the rows would garble every character, since the bit patterns
        // below depend on it.
        const double seg[7][4] = {{l, t, rt, t}, {rt, t, rt, m}, {rt, m, rt, b}, {l, b, rt, b},
                                  {l, m, l, b},  {l, t, l, m},   {l, m, rt, m}};
        // For example 0x5B has bits 0, 1, 3, 4 and 6 set, which draws top, upper right, bottom,
        // lower left and middle: a 2.
        for (int s = 0; s < 7; ++s)
            if ((bits >> s) & 1u) Capsule(seg[s][0], seg[s][1], seg[s][2], seg[s][3], r, colour);
    }
    // Text of a 5 x 7 dot font (the letters the labels need) at (x, y) with
    // dots of `dot` pixels.
    void DotText(const char* text, double x, double y, double dot, uint32_t colour);

private:
    // Lays src over dst with plain, not premultiplied, colours. The cover scales the source's
    // alpha, so a half covered pixel behaves like a half transparent one.
    static void Blend(uint32_t& dst, uint32_t src, double cover) {
        const double sa = ((src >> 24) & 0xFF) / 255.0 * cover;
        const double da = ((dst >> 24) & 0xFF) / 255.0;
        const double oa = sa + da * (1.0 - sa);
        uint32_t out = static_cast<uint32_t>(std::lround(oa * 255.0)) << 24;
        for (int shift = 0; shift < 24; shift += 8) {
            const double sc = ((src >> shift) & 0xFF), dc = ((dst >> shift) & 0xFF);
            // The colours are weighted by their alphas and divided by the resulting alpha. Opaque
            // white at half cover over an empty pixel gives alpha 128 but still colour 255, so
            // soft edges get no dark fringe from the black beneath. The test guards the division
            // when both alphas are zero.
            const double c = oa > 0 ? (sc * sa + dc * da * (1.0 - sa)) / oa : 0.0;
            // The clamp keeps a rounding error from carrying into the next channel's byte.
            out |= static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 255.0))) << shift;
        }
        // Stored only after the loop, because each channel is still blended from the old pixel.
        dst = out;
    }
    uint32_t width_, height_;
    // Holds width_ * height_ pixels from construction on and is not resized, which Fill's index
    // relies on.
    std::vector<uint32_t> argb_;
};

inline void HudCanvas::DotText(const char* text, double x, double y, double dot, uint32_t colour) {
    struct Glyph {
        char c;
        // The rows run from top to bottom, each a string of five characters in which '1' sets a
        // dot.
        const char* rows[7];
    };
    // Covers just the letters of "km/h" and "mph". A new label needs its missing glyphs added here
    // first.
    static const Glyph kGlyphs[] = {
        {'k', {"10000", "10000", "10010", "10100", "11000", "10100", "10010"}},
        {'m', {"00000", "00000", "11010", "10101", "10101", "10101", "10101"}},
        {'h', {"10000", "10000", "10110", "11001", "10001", "10001", "10001"}},
        {'p', {"00000", "00000", "11110", "10001", "11110", "10000", "10000"}},
        {'/', {"00001", "00010", "00010", "00100", "01000", "01000", "10000"}},
    };
    for (const char* p = text; *p != '\0'; ++p) {
        // A character without a glyph matches nothing here and draws nothing, but still advances
        // x, so it shows as a gap and not as an error.
        for (const Glyph& g : kGlyphs) {
            if (g.c != *p) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[row][col] == '1')
                        Disc(x + (col + 0.5) * dot, y + (row + 0.5) * dot, dot * 0.55, colour);
        }
        // Five columns and one empty one between letters. At 2 pixels a dot a letter takes 12
        // pixels, so "km/h" from x 4 advances to 52, inside its 64 pixel piece, and the seven rows
        // fill its 14 pixels of height.
        x += 6 * dot;
    }
}

// The seven-segment bits of the digits 0 ... 9, "n" and "r".
inline constexpr uint32_t kSegmentDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// Lower right, lower left and middle (bits 2, 4 and 6), which reads as a small n.
inline constexpr uint32_t kSegmentN = 0x54;
// Lower left and middle (bits 4 and 6), which reads as a small r.
inline constexpr uint32_t kSegmentR = 0x50;

// ---- "event.tga": 512 x 128. The plate at (0, 0)-(256, 64); the wheel
// icon's four frames (a wheel turning by 22.5 degrees) at y 64 ... 128, x 0
// ... 256; the star at (256, 0)-(320, 64).
inline HudCanvas EventPicture() {
    HudCanvas c(512, 128);
    c.RoundedBox(2, 4, 254, 60, 14, 0xB0101820u);
    // Draws a border line along the inside of the plate. The distance is that of the rounded box
    // above, with half sizes 126 and 28 and radius 14, so these numbers must follow the plate's.
    c.Fill(0xFFE0A020u, 2, 4, 254, 60, [](double x, double y) {
        const double cx = 128, cy = 32, hx = 126 - 14, hy = 28 - 14;
        const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        const double d =
            std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - 14;
        // Turns the filled shape into a line: the result is negative where d lies between -2.5 and
        // -0.5, a band 2 pixels wide. Its soft edge ends at d = 0, so the border does not spill
        // over the plate's outline.
        return std::fabs(d + 1.5) - 1.0;
    });
    // Each frame turns the five spokes by 18 degrees. Spokes stand 72 degrees apart and 4 * 18 =
    // 72, so the step from the last frame back to the first is the same as the others and the loop
    // runs without a jump. Another number of spokes or frames needs another angle.
    for (int f = 0; f < 4; ++f) {
        const double cx = f * 64 + 32, cy = 96;
        // The dark ring covers the radii 19 to 29; the lighter one is laid over its middle from 22
        // to 26, so it has to come second.
        c.Ring(cx, cy, 24, 5, 0xFF202020u);
        c.Ring(cx, cy, 24, 2, 0xFF606060u);
        c.Disc(cx, cy, 6, 0xFFC0C0C0u);
        for (int s = 0; s < 5; ++s) {
            double x = 0, y = 0;
            HudCanvas::DialPoint(cx, cy, 19, f * 18.0 + s * 72.0, x, y);
            c.Capsule(cx, cy, x, y, 2.2, 0xFFC0C0C0u);
        }
    }
    // The star is painted twice from a disc and five thick rays: first dark and larger, then
    // bright and smaller, which leaves a dark rim. The dark rays reach 27 + 5.5 = 32.5 pixels from
    // the centre, so the upper tip ends at y 0.5, just inside the piece.
    c.Disc(288, 33, 12, 0xFF806010u);
    for (int k = 0; k < 5; ++k) {
        double x = 0, y = 0;
        HudCanvas::DialPoint(288, 33, 27, k * 72.0, x, y);
        c.Capsule(288, 33, x, y, 5.5, 0xFF806010u);
    }
    c.Disc(288, 33, 10, 0xFFFFD040u);
    for (int k = 0; k < 5; ++k) {
        double x = 0, y = 0;
        HudCanvas::DialPoint(288, 33, 25, k * 72.0, x, y);
        c.Capsule(288, 33, x, y, 4.0, 0xFFFFD040u);
    }
    return c;
}
inline std::vector<uint8_t> EventTexture() {
    // The canvas is kept in a local because the pixels are passed by reference into it and must
    // match the width and height passed with them.
    const HudCanvas c = EventPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

// The Coords values are fractions of the 512 x 128 picture: {0, 0, 0.5, 0.5} is the plate (0,
// 0)-(256, 64), and a wheel frame is 0.125 * 512 = 64 pixels wide. The four star entries show the
// same piece and differ only in their second number.
inline std::string EventLayoutScript() {
    // A raw string, so the double backslashes in the sound paths reach Lua as written and become
    // single ones there. The text must not contain a closing bracket followed by a quote, which
    // would end the literal.
    return R"(-- The event messages: a plate across the upper middle of the view.
ReferenceRect = {0, 0, 400, 100}
ElementWidth = 400
ElementPosRel = { {0.5, 0.3}, {0.5, 0.3}, {0.5, 0.3}, {0.5, 0.25} }
DefaultHoldTime = 3
OnChangeHoldTime = 2
MinimumHoldTime = 0.5
BlendOutStartNext = 0.2
Background = {
  BgCoords = {0, 0, 0.5, 0.5},
  BgPosition = {0, 10, 400, 90},
  BgBlendInPos = {200, 50, 200, 50}, BgBlendInStart = 0, BgBlendInTime = 0.25,
  BgBlendOutPos = {200, 50, 200, 50}, BgBlendOutStart = 0.15, BgBlendOutTime = 0.25,
}
WheelIcon = {
  IconData = {
    { {0, 0.5, 0.125, 1}, 1, 0.08 }, { {0.125, 0.5, 0.25, 1}, 1 },
    { {0.25, 0.5, 0.375, 1}, 1 }, { {0.375, 0.5, 0.5, 1}, 1 },
  },
  IconPosition = {12, 22, 68, 78},
  IconLoopAnimation = true,
  IconBlendInPos = {40, 50, 40, 50}, IconBlendInStart = 0.1, IconBlendInTime = 0.2,
  IconBlendOutPos = {40, 50, 40, 50}, IconBlendOutStart = 0, IconBlendOutTime = 0.2,
}
StarIcon = {
  IconData = {
    { {0.5, 0, 0.625, 0.5}, 1 }, { {0.5, 0, 0.625, 0.5}, 1.15 },
    { {0.5, 0, 0.625, 0.5}, 1 }, { {0.5, 0, 0.625, 0.5}, 0.9 },
  },
  IconAniCycleLength = 0.8,
  IconPosition = {12, 22, 68, 78},
  IconLoopAnimation = true,
  IconBlendInPos = {40, 50, 40, 50}, IconBlendInStart = 0.1, IconBlendInTime = 0.2,
  IconBlendOutPos = {40, 50, 40, 50}, IconBlendOutStart = 0, IconBlendOutTime = 0.2,
}
SingleText = {
  TextPosition = {234, 62}, TextAlign = "center", TextSize = 30, TextColor = 0xFFFFFFFF,
  TextBlendInPos = {234, 62}, TextBlendInSize = 10, TextBlendInColor = {255, 255, 255, 0},
  TextBlendInStart = 0.1, TextBlendInTime = 0.2,
  TextBlendOutPos = {234, 62}, TextBlendOutSize = 40, TextBlendOutColor = {255, 255, 255, 0},
  TextBlendOutStart = 0, TextBlendOutTime = 0.25,
}
TitleAndValue = {
  TextPosition = {234, 44}, TextAlign = "center", TextSize = 22, TextColor = {255, 224, 160, 255},
  TextBlendInPos = {234, 44}, TextBlendInSize = 8, TextBlendInColor = {255, 224, 160, 0},
  TextBlendInStart = 0.1, TextBlendInTime = 0.2,
  TextBlendOutPos = {234, 44}, TextBlendOutSize = 30, TextBlendOutColor = {255, 224, 160, 0},
  TextBlendOutStart = 0, TextBlendOutTime = 0.25,
  UnitPosition = {250, 80}, UnitAlign = "center", UnitSize = 18, UnitColor = 0xFFFFFFFF,
  ValueBlendTime = 0.5, ValueOffset = {-8, 2},
  ValueSize1 = 28, ValueSize2 = 40, ValueSize3 = 40,
  ValueColor1 = 0xFFFFFFFF, ValueColor2 = {112, 255, 112, 255}, ValueColor3 = {255, 80, 80, 255},
  UnitBlendInPos = {250, 80}, UnitBlendInSize = 6, UnitBlendInColor = {255, 255, 255, 0},
  UnitBlendInStart = 0.15, UnitBlendInTime = 0.2,
  UnitBlendOutPos = {250, 80}, UnitBlendOutSize = 24, UnitBlendOutColor = {255, 255, 255, 0},
  UnitBlendOutStart = 0, UnitBlendOutTime = 0.25,
  TextBlendOutObjPos = {234, 0}, TextBlendOutObjSize = 10,
  UnitBlendOutObjPos = {250, 0}, UnitBlendOutObjSize = 8,
  ValueColor1In = {255, 255, 255, 0}, ValueColor2In = {112, 255, 112, 0}, ValueColor3In = {255, 80, 80, 0},
  ValueColor1Out = {255, 255, 255, 0}, ValueColor2Out = {112, 255, 112, 0}, ValueColor3Out = {255, 80, 80, 0},
}
Sounds = {
  SoundBlendIn = "Sounds\\msg_in.wav", SoundBlendOut = "Sounds\\msg_out.wav",
  SoundCountUp = "Sounds\\msg_count.wav",
  SoundSuccess = "Sounds\\msg_success.wav", SoundFailure = "Sounds\\msg_failure.wav",
  SoundBlendInStart = 0, SoundBlendOutStart = 0,
  CountUpMinDiff = 10, CountUpMinDiffTime = 0.25, CountUpMaxDiff = 1000, CountUpMaxDiffTime = 0.05,
}
)";
}

// ---- "combi2.tga": 256 x 256. The panel (0, 0)-(256, 160) with the rev
// dial about (72, 80) and the nitro arc about (156, 148); the speed digits
// 0 ... 9 (20 x 32 each) at y 176 ... 208 from x 0, "n" at x 200 and "r" at
// x 220; the needle (8 x 64, its inner end at the bottom) at (244, 160);
// "km/h" at (0, 208)-(64, 222), "mph" at (64, 208)-(128, 222); the shift
// hint on at (128, 212)-(152, 236) and off at (152, 212)-(176, 236); four
// flame frames of 32 x 32 at y 224 ... 256 from x 0.
inline HudCanvas ClusterPicture() {
    HudCanvas c(256, 256);
    c.RoundedBox(2, 2, 254, 158, 20, 0xA0101418u);
    c.Ring(72, 80, 64, 2, 0xFFB0B8C0u);
    // Thirteen marks of 22.5 degrees run from -135 to 135, the MinAngle and MaxAngle of the
    // table's Touring part. The needle would point beside the marks if one changed without the
    // other.
    for (int k = 0; k <= 12; ++k) {
        const double deg = -135.0 + k * 22.5;
        // The mark at exactly 90 degrees (k = 10) stays light, and the last two, at 112.5 and 135,
        // are red. Steps of 22.5 are exact in binary, so the comparison is reliable.
        const uint32_t colour = deg > 90.0 ? 0xFFFF3030u : 0xFFE8E8E8u;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        HudCanvas::DialPoint(72, 80, 60, deg, x0, y0);
        HudCanvas::DialPoint(72, 80, k % 2 == 0 ? 49 : 54, deg, x1, y1);
        c.Capsule(x0, y0, x1, y1, k % 2 == 0 ? 1.8 : 1.1, colour);
    }
    // The red zone from the red line (90 degrees) to the end of the scale.
    for (double deg = 90.0; deg < 135.0; deg += 2.5) {
        // The arc is built of 18 short chords of 2.5 degrees. They are drawn after the marks and
        // so lie over the outer part of the last ones, between the radii 54 and 60.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        HudCanvas::DialPoint(72, 80, 57, deg, x0, y0);
        HudCanvas::DialPoint(72, 80, 57, deg + 2.5, x1, y1);
        c.Capsule(x0, y0, x1, y1, 3.0, 0xC0FF2020u);
    }
    // Five marks at -70, -35, 0, 35 and 70 degrees, matching the centre and the angles of the
    // table's Nitro part.
    for (int k = 0; k <= 4; ++k) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        HudCanvas::DialPoint(156, 148, 28, -70.0 + k * 35.0, x0, y0);
        HudCanvas::DialPoint(156, 148, 22, -70.0 + k * 35.0, x1, y1);
        c.Capsule(x0, y0, x1, y1, 1.2, 0xFF40A0FFu);
    }
    c.Disc(72, 80, 6, 0xFF606870u);
    c.Disc(156, 148, 4, 0xFF606870u);
    for (int d = 0; d < 10; ++d)
        c.Segments(d * 20.0, 176, 20, 32, kSegmentDigits[d], 2.0, 0xFFFFFFFFu);
    // The letters continue the row of digit cells: x 200 / 256 = 0.78125 is the left edge of
    // Char_N_Coords, and 220 / 256 = 0.859375 that of Char_R_Coords.
    c.Segments(200, 176, 20, 32, kSegmentN, 2.0, 0xFFFFFFFFu);
    c.Segments(220, 176, 20, 32, kSegmentR, 2.0, 0xFFFFFFFFu);
    // The needle points up, with its free end at the top. Both dials take their needle from this
    // one piece, so a change here shows on the rev dial and on the nitro arc.
    c.Capsule(248, 166, 248, 218, 2.2, 0xFFFFFFFFu);
    // Recolours the outer end. It has the same width and starting point as the white stroke, so it
    // must be drawn after it.
    c.Capsule(248, 166, 248, 176, 2.2, 0xFFFF6020u);
    c.DotText("km/h", 4, 208, 2, 0xFFD0D0D0u);
    c.DotText("mph", 70, 208, 2, 0xFFD0D0D0u);
    // Draws the same arrow twice, 24 pixels apart: green for the lit hint and faint white for the
    // unlit one. Equal shapes in equal cells keep the arrow in place when the hint switches.
    for (int i = 0; i < 2; ++i) {
        const double x = 140 + i * 24;
        const uint32_t colour = i == 0 ? 0xFF40FF60u : 0x50FFFFFFu;
        c.Capsule(x, 216, x, 232, 2.2, colour);
        c.Capsule(x, 216, x - 7, 223, 2.2, colour);
        c.Capsule(x, 216, x + 7, 223, 2.2, colour);
    }
    for (int f = 0; f < 4; ++f) {
        // The flame leans left and right by turns. Together with the heights, where the outer tip
        // alternates between 236 and 233 and the inner one goes 242, 241, 240, 242, this makes all
        // four frames differ.
        const double cx = f * 32 + 16, lean = (f % 2 == 0 ? -1.5 : 1.5);
        // The round foot reaches 250 + 6.5 = 256.5, so the canvas's edge trims it slightly.
        c.Capsule(cx, 250, cx + lean, 236 - f % 2 * 3, 6.5, 0xD0FF7010u);
        c.Capsule(cx, 250, cx - lean * 0.5, 242 - f % 3, 3.5, 0xF0FFE060u);
    }
    return c;
}
inline std::vector<uint8_t> ClusterTexture() {
    const HudCanvas c = ClusterPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

// The panel's piece is 256 x 160 pixels (0.625 * 256 = 160), the same size as ReferenceRect, so
// positions in this table equal pixels of the picture: the rev dial's centre is {72, 80} in both.
// The digit cells are listed twice, under Speed and under Gear, and both lists must follow the
// picture.
inline std::string CombiLayoutScript() {
    return R"(-- The instrument cluster: rev dial on the left, speed and gear on the right.
ReferenceRect = {0, 0, 256, 160}
ElementWidth = 224
BgCoords = {0, 0, 1, 0.625}
Speed = {
  TextPosition = {244, 66}, TextAlign = "right", TextSize = 40, TextSpacing = 3, TextColor = 0xFFFFFFFF,
  KmhCoords = {0, 0.8125, 0.25, 0.8671875}, KmhPosition = {196, 72, 244, 84},
  MphCoords = {0.25, 0.8125, 0.5, 0.8671875}, MphPosition = {196, 72, 244, 84},
  DigitsCoords = {
    {0, 0.6875, 0.078125, 0.8125}, {0.078125, 0.6875, 0.15625, 0.8125},
    {0.15625, 0.6875, 0.234375, 0.8125}, {0.234375, 0.6875, 0.3125, 0.8125},
    {0.3125, 0.6875, 0.390625, 0.8125}, {0.390625, 0.6875, 0.46875, 0.8125},
    {0.46875, 0.6875, 0.546875, 0.8125}, {0.546875, 0.6875, 0.625, 0.8125},
    {0.625, 0.6875, 0.703125, 0.8125}, {0.703125, 0.6875, 0.78125, 0.8125},
  },
}
Nitro = {
  CenterPosition = {156, 148}, ErrorMul = 0.1, MinAngle = -70, MaxAngle = 70,
  NeedleOuterRadius = 25, NeedleInnerRadius = 2,
  NeedleCoords = {0.953125, 0.625, 0.984375, 0.875},
}
NitroFlame = {
  FlameCoords = { {0, 0.875, 0.125, 1}, {0.125, 0.875, 0.25, 1}, {0.25, 0.875, 0.375, 1}, {0.375, 0.875, 0.5, 1} },
  FlamePosition = {140, 100, 172, 132},
  FlameAniCycleLength = 0.4, FlameBlendInTime = 0.2, FlameBlendOutTime = 0.4,
}
Touring = {
  CenterPosition = {72, 80}, ErrorMul = 0.001, MinAngle = -135, MaxAngle = 135, RedLineAngle = 90,
  NeedleOuterRadius = 56, NeedleInnerRadius = -8,
  NeedleCoords = {0.953125, 0.625, 0.984375, 0.875},
}
Gear = {
  TextPosition = {212, 144}, TextAlign = "center", TextSize = 40, TextSpacing = 0, TextColor = {255, 192, 64, 255},
  HintOnCoords = {0.5, 0.828125, 0.59375, 0.921875}, HintOnPosition = {228, 100, 252, 124},
  HintOffCoords = {0.59375, 0.828125, 0.6875, 0.921875}, HintOffPosition = {228, 100, 252, 124},
  DigitsCoords = {
    {0, 0.6875, 0.078125, 0.8125}, {0.078125, 0.6875, 0.15625, 0.8125},
    {0.15625, 0.6875, 0.234375, 0.8125}, {0.234375, 0.6875, 0.3125, 0.8125},
    {0.3125, 0.6875, 0.390625, 0.8125}, {0.390625, 0.6875, 0.46875, 0.8125},
    {0.46875, 0.6875, 0.546875, 0.8125}, {0.546875, 0.6875, 0.625, 0.8125},
    {0.625, 0.6875, 0.703125, 0.8125}, {0.703125, 0.6875, 0.78125, 0.8125},
  },
  Char_N_Coords = {0.78125, 0.6875, 0.859375, 0.8125},
  Char_R_Coords = {0.859375, 0.6875, 0.9375, 0.8125},
}
)";
}

// ---- "Action.tga": 128 x 64, two icons of 64 x 64: 0 a yellow sign with
// an exclamation mark, 1 a blue sign with an arrow up.
inline HudCanvas ActionPicture() {
    HudCanvas c(128, 64);
    // A dark disc of radius 28 under a coloured one of 25 leaves a rim of 3 pixels, and 4 pixels
    // stay free on each side so that the two icons do not run into each other.
    c.Disc(32, 32, 28, 0xFF202020u);
    c.Disc(32, 32, 25, 0xFFFFC820u);
    c.Capsule(32, 16, 32, 36, 3.5, 0xFF202020u);
    c.Disc(32, 46, 3.8, 0xFF202020u);
    c.Disc(96, 32, 28, 0xFF202020u);
    c.Disc(96, 32, 25, 0xFF2070E0u);
    c.Capsule(96, 18, 96, 46, 3.5, 0xFFFFFFFFu);
    c.Capsule(96, 18, 86, 28, 3.5, 0xFFFFFFFFu);
    c.Capsule(96, 18, 106, 28, 3.5, 0xFFFFFFFFu);
    return c;
}
inline std::vector<uint8_t> ActionTexture() {
    const HudCanvas c = ActionPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

// ---- "HUDInfos.tga": 256 x 256. The panel plate (white, tinted by the
// tables' colours) at (0, 0)-(256, 64); icons of 32 x 32 in rows at y 64,
// 96 and 128: row 0 position, laps, lap time, distance, damage, waypoint,
// ramp, time; row 1 damage caused, opponent damage, contact, fright,
// distance, and the combo modes hits, destroy, stop; row 2 the combo modes
// bombs and shots, the full and the empty star, the slider knob (16 x 32 at
// x 128), the stop overlay (64 x 32 at x 160) and the contact overlay (32 x
// 32 at x 224).
inline void HudInfoStar(HudCanvas& c, double cx, double cy, double r, bool filled, uint32_t colour) {
    // The corners go clockwise from the top in steps of 36 degrees, tips at the even numbers and
    // notches at the odd ones. With r = 14 the notches lie at 14 * 0.45 = 6.3.
    double px[10], py[10];
    for (int i = 0; i < 10; ++i) {
        const double a = i * 3.14159265358979 / 5.0;
        const double rr = i % 2 == 0 ? r : r * 0.45;
        px[i] = cx + std::sin(a) * rr;
        py[i] = cy - std::cos(a) * rr;
    }
    if (!filled) {
        // The modulo joins the last corner to the first and closes the outline. The strokes are
        // centred on the edges, so the star reaches 1.3 pixels past r at its tips.
        for (int i = 0; i < 10; ++i)
            c.Capsule(px[i], py[i], px[(i + 1) % 10], py[(i + 1) % 10], 1.3, colour);
        return;
    }
    c.Fill(colour, static_cast<int>(cx - r - 2), static_cast<int>(cy - r - 2), static_cast<int>(cx + r + 2),
           static_cast<int>(cy + r + 2), [&](double x, double y) {
               bool inside = false;
               double best = 1e9;
               // j trails i by one and starts at 9, so the loop visits each edge once, beginning
               // with the closing one. It gathers two things on the way: the inside test and the
               // distance to the nearest edge.
               for (int i = 0, j = 9; i < 10; j = i++) {
                   // Counts the edges crossed by a ray to the right; an odd count means inside,
                   // which also holds in the star's notches. The first comparison is false for a
                   // level edge, so the division by the height difference is never reached with
                   // zero.
                   if (((py[i] > y) != (py[j] > y)) &&
                       (x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]))
                       inside = !inside;
                   const double dx = px[j] - px[i], dy = py[j] - py[i];
                   const double len2 = dx * dx + dy * dy;
                   const double t =
                       len2 > 0 ? std::clamp(((x - px[i]) * dx + (y - py[i]) * dy) / len2, 0.0, 1.0) : 0.0;
                   best = std::min(best, std::hypot(x - (px[i] + t * dx), y - (py[i] + t * dy)));
               }
               // Fill expects negative distances inside, so the sign comes from the crossing
               // count.
               return inside ? -best : best;
           });
}

inline HudCanvas HudInfosPicture() {
    HudCanvas c(256, 256);
    // The plate: white, its edge a little brighter than its middle.
    c.RoundedBox(1, 1, 255, 63, 12, 0xFFFFFFFFu);
    // Lays black of alpha 48 over the white, which leaves the middle at 255 - 48 = 207 and still
    // opaque. The brighter edge is the 3 pixels of white around it.
    c.RoundedBox(4, 4, 252, 60, 9, 0x30000000u);
    const uint32_t w = 0xFFF0F0F0u;
    // Gives the upper left corner of an icon's cell: column 5 of row 1 is at (160, 96). The
    // table's own icon function uses the same sum, 64 + row * 32, and the two must stay alike.
    auto cell = [](int col, int row, double& x, double& y) {
        x = col * 32.0;
        y = 64.0 + row * 32.0;
    };
    // Shared by the icons that follow: each cell call overwrites them, so it must come before the
    // shapes of its icon. Offsets from 0 to 32 stay inside the cell.
    double x = 0, y = 0;
    // Row 0: position (a podium).
    cell(0, 0, x, y);
    c.RoundedBox(x + 11, y + 8, x + 21, y + 27, 1.5, 0xFFFFD040u);
    c.RoundedBox(x + 3, y + 14, x + 11, y + 27, 1.5, 0xFFC0C8D0u);
    c.RoundedBox(x + 21, y + 18, x + 29, y + 27, 1.5, 0xFFD08040u);
    // Laps: a ring with an arrow head.
    cell(1, 0, x, y);
    c.Ring(x + 16, y + 16, 10, 2.2, w);
    c.Capsule(x + 26, y + 16, x + 22, y + 11, 2.0, w);
    c.Capsule(x + 26, y + 16, x + 30, y + 11, 2.0, w);
    // Lap time: a stopwatch.
    cell(2, 0, x, y);
    c.Ring(x + 16, y + 18, 10, 2.0, w);
    c.Capsule(x + 16, y + 18, x + 16, y + 11, 1.6, w);
    c.Capsule(x + 16, y + 18, x + 21, y + 20, 1.6, w);
    c.Capsule(x + 13, y + 4, x + 19, y + 4, 1.8, w);
    // Distance: a chequered flag on its pole.
    cell(3, 0, x, y);
    c.Capsule(x + 7, y + 4, x + 7, y + 29, 1.6, w);
    // Six squares of 6 pixels, three across and two down; the parity of i + j picks light or dark,
    // so neighbours always differ.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            c.RoundedBox(x + 8 + i * 6, y + 5 + j * 6, x + 14 + i * 6, y + 11 + j * 6, 0.2,
                         (i + j) % 2 == 0 ? w : 0xFF303030u);
    // Damage: a wrench.
    cell(4, 0, x, y);
    c.Capsule(x + 9, y + 24, x + 20, y + 12, 2.6, w);
    c.Ring(x + 22, y + 10, 5, 2.2, w);
    c.Disc(x + 26, y + 6, 3.0, 0x00000000u);
    // Waypoint: a pin.
    cell(5, 0, x, y);
    c.Capsule(x + 16, y + 14, x + 16, y + 28, 2.2, 0xFFFF5040u);
    // The pin's head goes over the top of its stem, and the light dot after it over the head.
    c.Disc(x + 16, y + 11, 7, 0xFFFF5040u);
    c.Disc(x + 16, y + 11, 3, w);
    // Ramp.
    cell(6, 0, x, y);
    c.Capsule(x + 4, y + 26, x + 28, y + 26, 1.8, w);
    c.Capsule(x + 4, y + 26, x + 28, y + 10, 1.8, w);
    c.Capsule(x + 28, y + 10, x + 28, y + 26, 1.8, w);
    // Time: an hourglass.
    cell(7, 0, x, y);
    c.Capsule(x + 8, y + 5, x + 24, y + 5, 1.8, w);
    c.Capsule(x + 8, y + 27, x + 24, y + 27, 1.8, w);
    c.Capsule(x + 9, y + 6, x + 23, y + 26, 1.6, w);
    c.Capsule(x + 23, y + 6, x + 9, y + 26, 1.6, w);
    // Row 1: damage caused (a traffic cone).
    cell(0, 1, x, y);
    c.Capsule(x + 16, y + 5, x + 10, y + 25, 2.0, 0xFFFF8020u);
    c.Capsule(x + 16, y + 5, x + 22, y + 25, 2.0, 0xFFFF8020u);
    c.Capsule(x + 12, y + 17, x + 20, y + 17, 2.0, w);
    c.Capsule(x + 6, y + 27, x + 26, y + 27, 2.0, 0xFFFF8020u);
    // Opponent damage: a car.
    cell(1, 1, x, y);
    c.RoundedBox(x + 3, y + 14, x + 29, y + 23, 3, w);
    c.RoundedBox(x + 9, y + 8, x + 23, y + 16, 3, w);
    c.Disc(x + 9, y + 24, 3.5, 0xFF303030u);
    c.Disc(x + 23, y + 24, 3.5, 0xFF303030u);
    // Contact: two links.
    cell(2, 1, x, y);
    c.Ring(x + 11, y + 16, 6, 2.0, w);
    c.Ring(x + 21, y + 16, 6, 2.0, w);
    // Fright: an eye.
    cell(3, 1, x, y);
    c.Capsule(x + 4, y + 16, x + 16, y + 8, 1.6, w);
    c.Capsule(x + 16, y + 8, x + 28, y + 16, 1.6, w);
    c.Capsule(x + 4, y + 16, x + 16, y + 24, 1.6, w);
    c.Capsule(x + 16, y + 24, x + 28, y + 16, 1.6, w);
    c.Disc(x + 16, y + 16, 4.5, w);
    // Distance between cars: a double arrow.
    cell(4, 1, x, y);
    c.Capsule(x + 4, y + 16, x + 28, y + 16, 1.8, w);
    c.Capsule(x + 4, y + 16, x + 10, y + 10, 1.8, w);
    c.Capsule(x + 4, y + 16, x + 10, y + 22, 1.8, w);
    c.Capsule(x + 28, y + 16, x + 22, y + 10, 1.8, w);
    c.Capsule(x + 28, y + 16, x + 22, y + 22, 1.8, w);
    // Combo modes (white, tinted by the table): hits, destroy, stop.
    cell(5, 1, x, y);
    c.Capsule(x + 4, y + 16, x + 14, y + 16, 2.2, w);
    c.Capsule(x + 18, y + 16, x + 28, y + 16, 2.2, w);
    c.Capsule(x + 16, y + 6, x + 16, y + 10, 1.6, w);
    c.Capsule(x + 16, y + 22, x + 16, y + 26, 1.6, w);
    cell(6, 1, x, y);
    // Eight rays 45 degrees apart start 4 pixels from the centre, long (to 13) and short (to 9) by
    // turns, which leaves a small hole in the middle of the burst.
    for (int k = 0; k < 8; ++k) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        HudCanvas::DialPoint(x + 16, y + 16, 4, k * 45.0, x0, y0);
        HudCanvas::DialPoint(x + 16, y + 16, k % 2 == 0 ? 13 : 9, k * 45.0, x1, y1);
        c.Capsule(x0, y0, x1, y1, 2.0, w);
    }
    cell(7, 1, x, y);
    c.Disc(x + 16, y + 16, 12, w);
    // Laid over the light disc in near black, so a tint that colours the disc hardly shows in the
    // bar.
    c.Capsule(x + 9, y + 16, x + 23, y + 16, 2.5, 0xFF202020u);
    // Row 2: bombs, shots.
    cell(0, 2, x, y);
    c.Disc(x + 14, y + 19, 9, w);
    c.Capsule(x + 19, y + 11, x + 25, y + 5, 1.5, w);
    cell(1, 2, x, y);
    c.Ring(x + 16, y + 16, 9, 1.6, w);
    c.Capsule(x + 16, y + 3, x + 16, y + 11, 1.5, w);
    c.Capsule(x + 16, y + 21, x + 16, y + 29, 1.5, w);
    c.Capsule(x + 3, y + 16, x + 11, y + 16, 1.5, w);
    c.Capsule(x + 21, y + 16, x + 29, y + 16, 1.5, w);
    // Stars.
    cell(2, 2, x, y);
    // The centre is a pixel below the cell's middle because a star reaches further up than down:
    // with r = 14 it goes 14 up but only about 11.3 down. Both stars share the centre, so a full
    // one can take an empty one's place without shifting.
    HudInfoStar(c, x + 16, y + 17, 14, true, 0xFFFFD040u);
    cell(3, 2, x, y);
    HudInfoStar(c, x + 16, y + 17, 13, false, 0xC0FFFFFFu);
    // The slider knob.
    c.RoundedBox(129, 129, 143, 159, 4, 0xFFFFFFFFu);
    // The grip line down the middle of the knob. The knob's box keeps one pixel free on each side
    // of its 16 x 32 piece, which holds its soft edge away from the neighbours.
    c.Capsule(136, 136, 136, 152, 1.5, 0xFF406080u);
    // The stop overlay: a red sign with a white bar; the contact overlay: a
    // green tick.
    c.RoundedBox(161, 129, 223, 159, 8, 0xE0D02020u);
    c.Capsule(172, 144, 212, 144, 3.5, 0xFFFFFFFFu);
    // The two strokes of the tick meet at (236, 154). The upper end reaches 252 + 2.5 = 254.5,
    // inside the picture's right edge.
    c.Capsule(228, 146, 236, 154, 2.5, 0xFF40E060u);
    c.Capsule(236, 154, 252, 134, 2.5, 0xFF40E060u);
    return c;
}
inline std::vector<uint8_t> HudInfosTexture() {
    const HudCanvas c = HudInfosPicture();
    return WritePtxPicture(c.pixels(), c.width(), c.height(), PtxStorage::Argb32);
}

// Here the script does its own sums: uv takes pixels and divides by 256, so its arguments can be
// compared directly with the drawing code. The helper panel fills in what the panels share and
// keeps a BgColor that the table already has; without a column it sets no icon, as for
// OpponentCombo, which brings its own IconData.
inline std::string HudInfosLayoutScript() {
    // The helpers pair and text build field names from a prefix, so one table can pass through
    // them repeatedly as long as the prefixes differ: combo takes four pairs. The fright bars are
    // computed: bar i starts at 62 + (i - 1) * 17, so the tenth spans 215 to 228, and red climbs
    // from 79 to 250 while green falls from 202 to 40. More than ten bars would push red past 255.
    return R"(-- The info box: one plate per panel, its icon on the left, its figures beside it.
Margin = {4, 4, 4, 4}
Spacing = 3
TextOutlineColor = {0, 0, 0, 200}
TextOutlineSizeRel = 0.06
Sounds = { SoundTimer = "Sounds\\ticktick.wav", TimerSoundNumSeconds = 5 }

local function uv(x0, y0, x1, y1) return {x0 / 256, y0 / 256, x1 / 256, y1 / 256} end
local function icon(col, row) local x, y = col * 32, 64 + row * 32 return uv(x, y, x + 32, y + 32) end
local White = {255, 255, 255, 255}
local Grey = {190, 200, 215, 255}
local Plate = {18, 24, 36, 200}
local Marked = {
  {150, 40, 40, 210}, {40, 90, 160, 210}, {40, 130, 60, 210}, {150, 110, 20, 210},
  {110, 50, 140, 210}, {30, 120, 130, 210}, {150, 70, 30, 210}, {90, 90, 90, 210},
}

local function panel(t, order, col, row)
  t.Order = order
  t.ReferenceRect = {0, 0, 256, 64}
  t.ElementWidth = 150
  t.BgCoords = uv(0, 0, 256, 64)
  t.BgPosition = {0, 0, 256, 64}
  t.BgColor = t.BgColor or Plate
  t.BgColorMarked = Marked
  if col then t.IconCoords = icon(col, row) t.IconPosition = {10, 10, 54, 54} end
  t.StarCoordsFull = icon(2, 2)
  t.StarCoordsEmpty = icon(3, 2)
  t.StarPosition = { {150, 4, 170, 24}, {170, 4, 190, 24}, {190, 4, 210, 24}, {210, 4, 230, 24}, {230, 4, 250, 24} }
  return t
end

-- The number and its count: the number's left edge at the count position,
-- the count 4 units after it.
local function pair(t, count, value)
  t[count .. "Position"] = {66, 50}
  t[count .. "Align"] = "left"
  t[count .. "Size"] = 28
  t[count .. "Color"] = Grey
  t[value .. "Offset"] = {-4, 0}
  t[value .. "Size"] = 44
  t[value .. "Color"] = White
  return t
end

local function text(t, prefix)
  t[prefix .. "Position"] = {66, 46}
  t[prefix .. "Align"] = "left"
  t[prefix .. "Size"] = 34
  t[prefix .. "Color"] = White
  return t
end

Position = panel(pair({
  BgColorUp = {200, 50, 40, 230}, BgColorDown = {40, 170, 70, 230}, BgBlendTime = 1.5,
}, "NumCars", "Pos"), 10, 0, 0)
LapCount = panel(pair({ BgColorNext = {60, 120, 220, 230}, BgBlendTime = 1.5 }, "LapCount", "Lap"), 20, 1, 0)
LapTime = panel(text({
  BgColorLast = {60, 90, 150, 220}, BgColorBest = {40, 150, 70, 230},
  BgBlendTime = 0.5, HoldLastTime = 4, HoldBestTime = 5, BlendInTime = 0.5,
}, "Time"), 30, 2, 0)
RaceDist = panel(text({}, "Percent"), 40, 3, 0)
Waypoints = panel(pair({ BgColorNext = {60, 120, 220, 230}, BgBlendTime = 1.5 }, "WaypointCount", "Waypoint"), 50, 5, 0)
Ramps = panel(pair({ BgColorNext = {60, 120, 220, 230}, BgBlendTime = 1.5 }, "RampCount", "Ramp"), 60, 6, 0)
Time = panel(text({
  Threshold1 = 30, BgColor1 = {150, 110, 20, 210}, BgBlendTime1 = 2,
  Threshold2 = 10, BgColor2 = {170, 35, 25, 220}, BgBlendTime2 = 1,
  Threshold3 = 5, BgColor3 = {255, 70, 50, 240}, BlinkFreq = 2,
}, "Time"), 70, 7, 0)
Damage = panel(pair(text({ BgColorFail = {170, 35, 25, 220} }, "StdDamage"), "MaxDamage", "Damage"), 80, 4, 0)
DamageCaused = panel(pair(text({ BgColorFail = {170, 35, 25, 220} }, "StdDamage"), "MaxDamage", "Damage"), 90, 0, 1)

local combo = {
  OrderBySlot = 1, BgColorNext = {230, 230, 240, 240}, BgBlendTime = 0.6,
  IconData = {
    {icon(5, 1), {6, 6, 30, 30}, {255, 255, 255, 255}, {255, 255, 255, 70}},
    {icon(6, 1), {34, 6, 58, 30}, {255, 200, 60, 255}, {255, 255, 255, 70}},
    {icon(7, 1), {6, 34, 30, 58}, {255, 80, 60, 255}, {255, 255, 255, 70}},
    {icon(0, 2), {34, 34, 58, 58}, {255, 160, 60, 255}, {255, 255, 255, 70}},
    {icon(1, 2), {62, 6, 86, 30}, {255, 255, 255, 255}, {255, 255, 255, 70}},
  },
  StopOverlayCoords = uv(160, 128, 224, 160), StopOverlayPosition = {72, 14, 136, 46},
}
pair(combo, "CollisionCount", "Collision")
pair(combo, "MaxDamage", "Damage")
pair(combo, "ExplosionCount", "Explosion")
pair(combo, "ShotCount", "Shot")
OpponentCombo = panel(combo, 100)
OppDamage = panel(pair({ OrderBySlot = 1, BgColorFail = {170, 35, 25, 220} }, "MaxDamage", "Damage"), 120, 1, 1)
Contact = panel({ OrderBySlot = 1, OverlayCoords = uv(224, 128, 256, 160), OverlayPosition = {72, 12, 112, 52} }, 130, 2, 1)

local bars = {}
for i = 1, 10 do
  local x = 62 + (i - 1) * 17
  local g = 220 - i * 18
  bars[i] = { {x, 14, x + 13, 50}, {60 + i * 19, g, 40, 255}, {255, 255, 255, 50} }
end
FrightMeter = panel({
  FrightBars = bars,
  Threshold1 = 50, BgColor1 = {150, 110, 20, 210}, BgBlendDist1 = 10,
  Threshold2 = 75, BgColor2 = {170, 35, 25, 220}, BgBlendDist2 = 10,
  Threshold3 = 90, BgColor3 = {255, 70, 50, 240}, BlinkFreq = 2,
}, 140, 3, 1)
CarDistance = panel({
  SliderRect = {60, 12, 250, 52}, TextSize = 14, TextColor = Grey, BarColor = {255, 255, 255, 70},
  BarMargin = {4, 16, 4, 16}, SliderCoords = uv(128, 128, 144, 160), SliderMargin = {0, 2, 0, 2},
  Threshold1 = 40, BgColor1 = {150, 110, 20, 210}, BgBlendDist1 = 20,
  Threshold2 = 15, BgColor2 = {170, 35, 25, 220}, BgBlendDist2 = 10,
  Threshold3 = 5, BgColor3 = {255, 70, 50, 240}, BlinkFreq = 2,
}, 150, 4, 1)
)";
}

}  // namespace bm::test
