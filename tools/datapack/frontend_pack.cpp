#include "tools/datapack/frontend_pack.h"

#include <freetype/freetype.h>
#include <ft2build.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "hud/core/vector_font.h"
#include "tests/support/setup_texts.h"
#include "tests/support/ui_writers.h"
#include "tests/support/vtf_writer.h"
#include "tests/support/wav_writer.h"
#include "tools/datapack/pack_fonts.h"
#include "tools/datapack/scenery_icons.h"

namespace bm::datapack {

namespace {

constexpr int kPixelsPerEm = 48;
constexpr uint16_t kPageSize = 512;

// A type face opened with FreeType, closed with the object.
class Face {
public:
    Face() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        if (FT_New_Face(library_, kFrontEndFontFace, 0, &face_) != 0) face_ = nullptr;
        if (face_ != nullptr && FT_Set_Pixel_Sizes(face_, 0, kPixelsPerEm) != 0) {
            FT_Done_Face(face_);
            face_ = nullptr;
        }
    }
    ~Face() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face get() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Lays rendered glyphs out on pages, row by row.
struct PagePacker {
    int pageCount = 0;
    int x = 1, y = 1, rowHeight = 0;
    std::vector<std::vector<uint8_t>> pages;
    int bytesPerPixel = 1;

    // The page and corner of a w x h cell (with a pixel of space around it).
    void Place(int w, int h, int* page, int* px, int* py) {
        if (pages.empty()) NewPage();
        if (x + w + 1 > kPageSize) {
            x = 1;
            y += rowHeight + 2;
            rowHeight = 0;
        }
        if (y + h + 1 > kPageSize) NewPage();
        *page = static_cast<int>(pages.size()) - 1;
        *px = x;
        *py = y;
        x += w + 2;
        rowHeight = std::max(rowHeight, h);
    }
    void NewPage() {
        pages.emplace_back(static_cast<size_t>(kPageSize) * kPageSize * static_cast<size_t>(bytesPerPixel),
                           0);
        x = 1;
        y = 1;
        rowHeight = 0;
    }
};

// The font block: nominal size 1, ascent, descent and line gap of the face.
void FaceMetrics(FT_Face face, test::BitmapFontWriter& w) {
    const float em = static_cast<float>(face->units_per_EM);
    const float ascent = static_cast<float>(face->ascender) / em;
    const float descent = static_cast<float>(-face->descender) / em;
    const float gap = std::max(0.0f, static_cast<float>(face->height) / em - ascent - descent);
    w.Metrics(1.0f, ascent, descent, gap);
}

// Renders one character into the packer; its glyph record (without code).
bool RenderGlyph(FT_Face face, uint32_t codePoint, PagePacker& packer, test::BtfGlyph* glyph) {
    if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);
    glyph->advance = static_cast<float>(slot->advance.x) / 64.0f / kPixelsPerEm;
    if (w == 0 || h == 0) {
        glyph->page = -1;  // a blank: an advance only
        return true;
    }
    int page = 0, px = 0, py = 0;
    packer.Place(w, h, &page, &px, &py);
    std::vector<uint8_t>& bytes = packer.pages[static_cast<size_t>(page)];
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            bytes[static_cast<size_t>((py + r) * kPageSize + px + c)] = bitmap.buffer[r * bitmap.pitch + c];
    glyph->page = static_cast<int16_t>(page);
    glyph->boxLeft = static_cast<int16_t>(slot->bitmap_left);
    glyph->boxTop = static_cast<int16_t>(slot->bitmap_top);
    glyph->boxRight = static_cast<int16_t>(slot->bitmap_left + w - 1);
    glyph->boxBottom = static_cast<int16_t>(slot->bitmap_top - h + 1);
    glyph->texLeft = static_cast<uint16_t>(px);
    glyph->texTop = static_cast<uint16_t>(py);
    glyph->texRight = static_cast<uint16_t>(px + w - 1);
    glyph->texBottom = static_cast<uint16_t>(py + h - 1);
    return true;
}

// "Fonts\BmpFont.btf": every Windows-1252 character the face has, the
// default glyph (a question mark) first.
std::vector<uint8_t> BitmapFont(FT_Face face) {
    test::BitmapFontWriter w;
    w.Pages(0x10008, kPageSize, kPageSize).Scale(kPixelsPerEm).DefaultGlyph(0);
    FaceMetrics(face, w);
    PagePacker packer;
    test::BtfGlyph fallback;
    if (RenderGlyph(face, '?', packer, &fallback)) w.Glyph(fallback);
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        const uint32_t cp = kWindows1252ToUnicode[byte];
        if (cp == 0xFFFF || cp == 0x7F) continue;
        if (FT_Get_Char_Index(face, cp) == 0) continue;
        test::BtfGlyph g;
        if (!RenderGlyph(face, cp, packer, &g)) continue;
        g.codePoint = static_cast<int32_t>(cp);
        w.Glyph(g);
    }
    for (std::vector<uint8_t>& page : packer.pages)
        w.Page(std::move(page));
    return w.Build();
}

// "Fonts\Glyphs.btf": the controller buttons A, B, X and Y (named
// "AButton" ...), coloured discs with their letter cut out, an em high, and
// the menus' marks "FChen", "Pin" and "Tastchen".
std::vector<uint8_t> GlyphFont(FT_Face face) {
    test::BitmapFontWriter w;
    constexpr int kCell = 48;
    constexpr int kPageWidth = 512;
    w.Pages(0x48888, kPageWidth, 64).Scale(kCell).DefaultGlyph(0);
    FaceMetrics(face, w);
    std::vector<uint8_t> page(kPageWidth * 64 * 4, 0);
    // The escapes find their glyphs by name in a sorted table: the glyphs
    // are handed to the writer in the order of their names.
    std::vector<test::BtfGlyph> glyphs;
    const struct {
        const char* name;
        char letter;
        uint32_t colour;
    } buttons[] = {{"AButton", 'A', 0x3CB043},
                   {"BButton", 'B', 0xD83A2E},
                   {"XButton", 'X', 0x2E6FD8},
                   {"YButton", 'Y', 0xE8C21E}};
    FT_Set_Pixel_Sizes(face, 0, 30);
    for (int i = 0; i < 4; ++i) {
        const int x0 = i * 64 + 8;
        const int y0 = 8;
        const float centre = (kCell - 1) * 0.5f;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                const float d = std::hypot(static_cast<float>(x) - centre, static_cast<float>(y) - centre);
                const float cover = std::clamp(kCell * 0.5f - d, 0.0f, 1.0f);
                const float shade = 0.75f + 0.25f * (1.0f - static_cast<float>(y) / kCell);
                uint8_t* p = &page[static_cast<size_t>(((y0 + y) * kPageWidth + x0 + x) * 4)];
                p[0] = static_cast<uint8_t>((buttons[i].colour & 0xFF) * shade);
                p[1] = static_cast<uint8_t>(((buttons[i].colour >> 8) & 0xFF) * shade);
                p[2] = static_cast<uint8_t>(((buttons[i].colour >> 16) & 0xFF) * shade);
                p[3] = static_cast<uint8_t>(cover * 255.0f);
            }
        }
        if (FT_Load_Char(face, static_cast<FT_ULong>(buttons[i].letter), FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& b = face->glyph->bitmap;
            const int ox = x0 + (kCell - static_cast<int>(b.width)) / 2;
            const int oy = y0 + (kCell - static_cast<int>(b.rows)) / 2;
            for (int r = 0; r < static_cast<int>(b.rows); ++r) {
                for (int c = 0; c < static_cast<int>(b.width); ++c) {
                    const float a = b.buffer[r * b.pitch + c] / 255.0f;
                    uint8_t* p = &page[static_cast<size_t>(((oy + r) * kPageWidth + ox + c) * 4)];
                    for (int k = 0; k < 3; ++k)
                        p[k] = static_cast<uint8_t>(p[k] + (255 - p[k]) * a);
                }
            }
        }
        test::BtfGlyph g;
        g.name = buttons[i].name;
        g.boxLeft = 0;
        g.boxTop = 40;
        g.boxRight = kCell - 1;
        g.boxBottom = 40 - kCell + 1;
        g.texLeft = static_cast<uint16_t>(x0);
        g.texTop = static_cast<uint16_t>(y0);
        g.texRight = static_cast<uint16_t>(x0 + kCell - 1);
        g.texBottom = static_cast<uint16_t>(y0 + kCell - 1);
        g.advance = 1.1f;
        glyphs.push_back(g);
    }
    // The marks the menus put behind a text: the tick of a chosen value
    // ("FChen"), the pin of the selected controller ("Pin") and the small
    // keyboard of a key binding ("Tastchen"), drawn as shapes of coverage.
    const struct {
        const char* name;
        uint32_t colour;
        float (*cover)(float x, float y);
    } marks[] = {
        {"FChen", 0xF2DAA8,
         [](float x, float y) {
             const auto segment = [](float px, float py, float ax, float ay, float bx, float by) {
                 const float dx = bx - ax;
                 const float dy = by - ay;
                 const float t =
                     std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                 return std::hypot(px - ax - t * dx, py - ay - t * dy);
             };
             const float d = std::min(segment(x, y, 10.0f, 26.0f, 19.0f, 36.0f),
                                      segment(x, y, 19.0f, 36.0f, 38.0f, 12.0f));
             return std::clamp(3.5f - d, 0.0f, 1.0f);
         }},
        {"Pin", 0x80FF80,
         [](float x, float y) {
             const float head = std::clamp(9.0f - std::hypot(x - 24.0f, y - 16.0f), 0.0f, 1.0f);
             const float stem = (std::fabs(x - 24.0f) < 2.0f && y > 16.0f && y < 40.0f) ? 1.0f : 0.0f;
             return std::max(head, stem);
         }},
        {"Tastchen", 0xC8C8C8,
         [](float x, float y) {
             const bool inside = x > 4.0f && x < 44.0f && y > 12.0f && y < 36.0f;
             const bool rim = inside && (x < 7.0f || x > 41.0f || y < 15.0f || y > 33.0f);
             const bool key = inside && std::fmod(x - 9.0f, 8.0f) < 5.0f && x > 9.0f && x < 40.0f &&
                              std::fmod(y - 18.0f, 7.0f) < 4.0f && y > 18.0f && y < 32.0f;
             return rim || key ? 1.0f : 0.0f;
         }},
    };
    for (int i = 0; i < 3; ++i) {
        const int x0 = (4 + i) * 64 + 8;
        const int y0 = 8;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                const float cover = marks[i].cover(static_cast<float>(x), static_cast<float>(y));
                uint8_t* p = &page[static_cast<size_t>(((y0 + y) * kPageWidth + x0 + x) * 4)];
                p[0] = static_cast<uint8_t>(marks[i].colour & 0xFF);
                p[1] = static_cast<uint8_t>((marks[i].colour >> 8) & 0xFF);
                p[2] = static_cast<uint8_t>((marks[i].colour >> 16) & 0xFF);
                p[3] = static_cast<uint8_t>(cover * 255.0f);
            }
        }
        test::BtfGlyph g;
        g.name = marks[i].name;
        g.boxLeft = 0;
        g.boxTop = 40;
        g.boxRight = kCell - 1;
        g.boxBottom = 40 - kCell + 1;
        g.texLeft = static_cast<uint16_t>(x0);
        g.texTop = static_cast<uint16_t>(y0);
        g.texRight = static_cast<uint16_t>(x0 + kCell - 1);
        g.texBottom = static_cast<uint16_t>(y0 + kCell - 1);
        g.advance = 1.0f;
        glyphs.push_back(g);
    }
    std::sort(glyphs.begin(), glyphs.end(),
              [](const test::BtfGlyph& a, const test::BtfGlyph& b) { return a.name < b.name; });
    for (const test::BtfGlyph& g : glyphs)
        w.Glyph(g);
    FT_Set_Pixel_Sizes(face, 0, kPixelsPerEm);
    w.Page(std::move(page));
    return w.Build();
}

// ---- Pictures --------------------------------------------------------------------

uint32_t Argb(float a, float r, float g, float b) {
    const auto c = [](float v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// The title logo: "BRINDLE" over "MARCH" in gold with a dark shadow, in the
// left part of a wide picture (the pages lay it 957 x 326 behind the menu's
// column, partly off the screen's left edge), the right part clear.
std::vector<uint8_t> Logo(FT_Face face) {
    constexpr int kW = 512;
    constexpr int kH = 174;
    std::vector<float> cover(static_cast<size_t>(kW) * kH, 0.0f);
    std::vector<float> shadow(cover.size(), 0.0f);
    FT_Set_Pixel_Sizes(face, 0, 58);
    const struct {
        const char* text;
        int baseline;
    } lines[] = {{"BRINDLE", 78}, {"MARCH", 140}};
    for (const auto& line : lines) {
        int pen = 0;
        for (const char* c = line.text; *c != '\0'; ++c) {
            if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_DEFAULT) == 0)
                pen += static_cast<int>(face->glyph->advance.x / 64);
        }
        pen = 62 + (250 - pen) / 2;  // centred on x 187
        for (const char* c = line.text; *c != '\0'; ++c) {
            if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            for (int r = 0; r < static_cast<int>(g->bitmap.rows); ++r) {
                for (int col = 0; col < static_cast<int>(g->bitmap.width); ++col) {
                    const float a = g->bitmap.buffer[r * g->bitmap.pitch + col] / 255.0f;
                    const int x = pen + g->bitmap_left + col;
                    const int y = line.baseline - g->bitmap_top + r;
                    for (int d = 0; d <= 4; ++d) {  // the shadow, drawn thick down and right
                        const int sx = x + d;
                        const int sy = y + d;
                        if (sx >= 0 && sx < kW && sy >= 0 && sy < kH) {
                            float& s = shadow[static_cast<size_t>(sy * kW + sx)];
                            s = std::max(s, a);
                        }
                    }
                    if (x >= 0 && x < kW && y >= 0 && y < kH) {
                        float& v = cover[static_cast<size_t>(y * kW + x)];
                        v = std::max(v, a);
                    }
                }
            }
            pen += static_cast<int>(g->advance.x / 64);
        }
    }
    FT_Set_Pixel_Sizes(face, 0, kPixelsPerEm);
    std::vector<uint32_t> argb(cover.size());
    for (int y = 0; y < kH; ++y) {
        const float t = static_cast<float>(y % 62) / 62.0f;  // the gold darkens down each line
        for (int x = 0; x < kW; ++x) {
            const size_t i = static_cast<size_t>(y * kW + x);
            const float a = cover[i];
            const float s = shadow[i] * 0.75f;
            const float alpha = a + s * (1.0f - a);
            if (alpha <= 0.0f) {
                argb[i] = 0;
                continue;
            }
            const float k = a / alpha;  // the share of the gold in the mix
            argb[i] = Argb(alpha, k * (1.0f - 0.1f * t), k * (0.86f - 0.3f * t), k * (0.45f - 0.3f * t));
        }
    }
    return test::WriteTgaArgb(kW, kH, argb);
}

template <typename Fn>
std::vector<uint8_t> Picture(uint16_t size, Fn&& pixel) {
    std::vector<uint32_t> argb(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
            argb[static_cast<size_t>(y * size + x)] = pixel(u, v);
        }
    }
    return test::WriteTgaArgb(size, size, argb);
}

constexpr float kPiF = 3.14159265f;

// A ring of twelve segments with gaps (the spinning element of the page
// backgrounds).
uint32_t RingPixel(float u, float v) {
    const float r = std::hypot(u, v);
    const float a = std::atan2(v, u);
    const float segment = std::fmod(a + kPiF * 2.0f, kPiF / 6.0f) / (kPiF / 6.0f);
    const float edge =
        std::min(std::clamp((r - 0.62f) * 40.0f, 0.0f, 1.0f), std::clamp((0.92f - r) * 40.0f, 0.0f, 1.0f));
    const float gap = std::clamp(std::min(segment, 1.0f - segment) * 30.0f, 0.0f, 1.0f);
    return Argb(edge * gap * 0.9f, 0.55f + 0.4f * (1.0f - r), 0.75f, 1.0f);
}

// Three arc pieces at different radii.
uint32_t ArcsPixel(float u, float v) {
    const float r = std::hypot(u, v);
    const float a = std::atan2(v, u) + kPiF;
    float alpha = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float centre = 0.4f + 0.2f * static_cast<float>(k);
        const float start = 0.9f * static_cast<float>(k + 1);
        const bool onArc = a > start && a < start + 2.2f;
        if (onArc) alpha = std::max(alpha, std::clamp(1.0f - std::fabs(r - centre) * 30.0f, 0.0f, 1.0f));
    }
    return Argb(alpha, 1.0f, 0.8f, 0.35f);
}

// A shield with a chevron.
uint32_t ShieldPixel(float u, float v) {
    const float width = v < 0.2f ? 0.8f : 0.8f * (1.0f - (v - 0.2f) / 0.85f);
    const bool inside = v > -0.85f && std::fabs(u) < width;
    const bool chevron = std::fabs(v + 0.1f - std::fabs(u) * 0.8f) < 0.12f;
    if (!inside) return 0;
    return chevron ? Argb(1.0f, 1.0f, 0.85f, 0.2f) : Argb(1.0f, 0.12f + 0.1f * (1.0f - v), 0.25f, 0.55f);
}

// A dark blotch with soft edges and a faint rim of light: the panel the
// message and saving boxes write on (light text stays legible on it).
uint32_t SpotPixel(float u, float v) {
    const float r = std::max(std::fabs(u), std::fabs(v)) * 0.7f + std::hypot(u, v) * 0.3f;
    const float body = std::clamp((0.97f - r) * 12.0f, 0.0f, 1.0f);
    const float rim = std::clamp(1.0f - std::fabs(r - 0.9f) * 25.0f, 0.0f, 1.0f);
    return Argb(body, 0.06f + 0.35f * rim, 0.08f + 0.4f * rim, 0.14f + 0.45f * rim);
}

// The name entry's panel: the blotch in a warmer shade.
uint32_t EntryPanelPixel(float u, float v) {
    const float r = std::max(std::fabs(u), std::fabs(v)) * 0.7f + std::hypot(u, v) * 0.3f;
    const float body = std::clamp((0.97f - r) * 12.0f, 0.0f, 1.0f);
    const float rim = std::clamp(1.0f - std::fabs(r - 0.9f) * 25.0f, 0.0f, 1.0f);
    return Argb(body, 0.12f + 0.5f * rim, 0.09f + 0.4f * rim, 0.07f + 0.2f * rim);
}

// The framed area of the options and music pages: a dark, slightly
// translucent panel with a thin amber rim.
uint32_t SettingsAreaPixel(float u, float v) {
    const float edge = std::max(std::fabs(u), std::fabs(v));
    const float rim = std::clamp(1.0f - std::fabs(edge - 0.97f) * 60.0f, 0.0f, 1.0f);
    return Argb(0.72f + 0.28f * rim, 0.04f + 0.6f * rim, 0.05f + 0.45f * rim, 0.09f + 0.2f * rim);
}

// The page backdrop: deep blue, lighter towards the top, darker edges.
uint32_t BackdropPixel(float u, float v) {
    const float vignette = 1.0f - 0.35f * (u * u + v * v) / 2.0f;
    const float light = (0.55f - 0.25f * v) * vignette;
    return Argb(1.0f, 0.05f * light, 0.16f * light, 0.34f * light + 0.05f);
}

// Warning stripes running diagonally, dark amber on black, so that a text
// laid over them stays legible (tiled sideways).
uint32_t WarningStripePixel(float u, float v) {
    const float band = std::fmod(u - v + 4.0f, 1.0f);
    const float edge = std::clamp((0.8f - std::fabs(v)) * 20.0f, 0.0f, 1.0f);
    return band < 0.5f ? Argb(edge * 0.9f, 0.42f, 0.31f, 0.05f) : Argb(edge * 0.9f, 0.05f, 0.05f, 0.05f);
}

// An arrow head pointing right (beside the page titles).
uint32_t ArrowElementPixel(float u, float v) {
    const float d = std::fabs(v) * 0.9f + u * 0.55f;
    const float alpha =
        std::clamp((0.55f - d) * 12.0f, 0.0f, 1.0f) * std::clamp((u + 0.8f) * 10.0f, 0.0f, 1.0f);
    return Argb(alpha, 0.95f, 0.75f, 0.1f);
}

// A frame corner bracket: an L of light whose corner lies just outside the
// picture's centre (the box's corner) and whose arms run inwards along the
// box's edges (sx, sy: -1 for a left or top corner, 1 for a right or
// bottom one).
uint32_t CornerPixel(float u, float v, float sx, float sy) {
    const float x = u * sx;  // above 0: outside the box
    const float y = v * sy;
    const bool down = x > 0.0f && x < 0.22f && y > -0.9f && y < 0.22f;
    const bool across = y > 0.0f && y < 0.22f && x > -0.9f && x < 0.22f;
    return down || across ? Argb(1.0f, 0.85f, 0.85f, 0.85f) : 0u;
}

// One arrow in a quarter of "Icons\Arrows.tga": `along` runs from -0.5 at
// the apex to 0.5 at the base, `across` from -0.5 to 0.5.
uint32_t ArrowPixel(float along, float across) {
    const float halfWidth = (along + 0.35f) * 0.75f;  // the apex at along -0.35
    const float side = std::clamp((halfWidth - std::fabs(across)) * 40.0f, 0.0f, 1.0f);
    const float base = std::clamp((0.3f - along) * 40.0f, 0.0f, 1.0f);
    return Argb(side * base, 1.0f, 0.9f, 0.6f);
}

// The arrows: the upper left quarter points left and the upper right one
// right (the pages' pulsing arrows beside a heading or a folder name); the
// lower left quarter points up and the lower right one down (the scroll
// arrows).
uint32_t ArrowsPixel(float u, float v) {
    const float cu = u < 0.0f ? u + 0.5f : u - 0.5f;  // -0.5 ... 0.5 across the quarter
    if (v < 0.0f) {
        const float cv = v + 0.5f;
        return ArrowPixel(u < 0.0f ? cu : -cu, cv);  // the right arrow is the left one turned over
    }
    const float cv = v - 0.5f;                   // -0.5 at the quarter's top
    return ArrowPixel(u < 0.0f ? cv : -cv, cu);  // the down arrow is the up arrow turned over
}

// A player's icon: a disc in the player's colour with a light rim.
uint32_t PlayerIconPixel(float u, float v, uint32_t rgb) {
    const float r = std::hypot(u, v);
    const float alpha = std::clamp((0.95f - r) * 20.0f, 0.0f, 1.0f);
    const float rim = std::clamp(1.0f - std::fabs(r - 0.8f) * 12.0f, 0.0f, 1.0f);
    const auto c = [&](int shift) {
        return static_cast<float>((rgb >> shift) & 0xFFu) / 255.0f * (1.0f - rim) + rim;
    };
    return Argb(alpha, c(16), c(8), c(0));
}

// Diagonal light stripes that fade toward the edges (laid over backgrounds).
uint32_t OverlayPixel(float u, float v) {
    const float stripe = 0.5f + 0.5f * std::sin((u + v) * 9.0f);
    const float fade = std::clamp(1.2f - std::max(std::fabs(u), std::fabs(v)), 0.0f, 1.0f);
    return Argb(stripe * fade * 0.35f, 0.7f, 0.85f, 1.0f);
}

// A box corner: a quarter of a rounded frame in the picture's lower corner.
uint32_t BoxCornerPixel(float u, float v, bool left) {
    const float x = left ? u : -u;
    const float d = std::hypot(std::max(0.0f - x, 0.0f), std::max(v - 0.0f, 0.0f));
    const float inBox = x > -1.0f && v < 1.0f ? 1.0f : 0.0f;
    const float frame = std::clamp(1.0f - std::fabs(d - 0.5f) * 12.0f, 0.0f, 1.0f);
    return Argb(inBox * std::max(frame, 0.25f), 0.3f + 0.5f * frame, 0.45f + 0.4f * frame, 0.75f);
}

// A five-pointed star pointing up. Full: gold with a darker rim; empty:
// a dim grey star; half: the left half full, the right half empty.
uint32_t StarPixel(float u, float v, float fill) {
    const float r = std::hypot(u, v);
    const float sector = 2.0f * kPiF / 5.0f;
    float phi = std::atan2(u, -v);
    phi = std::fmod(phi + sector * 10.5f, sector) - sector * 0.5f;  // -36 ... 36 degrees from a point
    const float px = r * std::cos(phi);
    const float py = r * std::fabs(std::sin(phi));
    // The edge from the outer point (0.95, 0) to the inner corner at 36 degrees.
    const float ax = 0.95f, bx = 0.4f * std::cos(sector * 0.5f), by = 0.4f * std::sin(sector * 0.5f);
    const float ex = bx - ax, ey = by;
    const float inside = (py * ex - (px - ax) * ey) / std::hypot(ex, ey);  // > 0 inside
    const float alpha = std::clamp(inside * 30.0f + 0.5f, 0.0f, 1.0f);
    if (alpha <= 0.0f) return 0;
    const bool lit = u < fill;
    const float rim = std::clamp(1.0f - inside * 12.0f, 0.0f, 1.0f);
    if (!lit) return Argb(alpha * 0.8f, 0.32f + 0.2f * rim, 0.32f + 0.2f * rim, 0.34f + 0.2f * rim);
    const float shade = 1.0f - 0.25f * (v + 1.0f) * 0.5f;
    return Argb(alpha, shade * (1.0f - 0.3f * rim), shade * (0.82f - 0.35f * rim),
                shade * (0.25f - 0.2f * rim));
}

// Distance from a point to the segment a-b.
float SegmentDistance(float u, float v, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(u - (ax + t * dx), v - (ay + t * dy));
}

// A thick green tick (an objective met) or a red cross (missed).
uint32_t CheckMarkPixel(float u, float v, bool met) {
    const float d = met ? std::min(SegmentDistance(u, v, -0.6f, 0.0f, -0.2f, 0.45f),
                                   SegmentDistance(u, v, -0.2f, 0.45f, 0.65f, -0.6f))
                        : std::min(SegmentDistance(u, v, -0.55f, -0.55f, 0.55f, 0.55f),
                                   SegmentDistance(u, v, -0.55f, 0.55f, 0.55f, -0.55f));
    const float alpha = std::clamp((0.16f - d) * 30.0f, 0.0f, 1.0f);
    const float light = std::clamp((0.16f - d) * 8.0f, 0.0f, 1.0f);
    return met ? Argb(alpha, 0.2f + 0.3f * light, 0.75f + 0.2f * light, 0.25f + 0.2f * light)
               : Argb(alpha, 0.85f + 0.15f * light, 0.2f + 0.2f * light, 0.15f + 0.1f * light);
}

// A thin white line that fades out at both ends (under a table).
std::vector<uint8_t> WhiteLine() {
    constexpr uint16_t kW = 64;
    constexpr uint16_t kH = 4;
    std::vector<uint32_t> argb(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float edge = std::min(static_cast<float>(x) + 0.5f, kW - static_cast<float>(x) - 0.5f);
            argb[static_cast<size_t>(y * kW + x)] =
                Argb(std::clamp(edge / 10.0f, 0.0f, 1.0f), 1.0f, 1.0f, 1.0f);
        }
    }
    return test::WriteTgaArgb(kW, kH, argb);
}

// ---- Sounds ----------------------------------------------------------------------

constexpr uint32_t kRate = 22050;

// A short tone gliding from one frequency to another with a fast decay.
std::vector<uint8_t> Blip(float seconds, float fromHz, float toHz, float decay, float amplitude) {
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> pcm(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float hz = fromHz + (toHz - fromHz) * t / seconds;
        phase += 2.0 * 3.14159265358979 * static_cast<double>(hz) / kRate;
        const float envelope = std::exp(-t * decay) * std::min(1.0f, t * 2000.0f);
        pcm[i] =
            static_cast<int16_t>(std::lround(static_cast<double>(amplitude * envelope) * std::sin(phase)));
    }
    return test::MonoWav16(pcm, kRate);
}

}  // namespace

bool AddFrontEndFiles(std::vector<PackFile>& files) {
    files.push_back({"FrontEnd2/BGrounds/Kreiselement.tga", Picture(128, RingPixel)});
    files.push_back({"FrontEnd2/BGrounds/kreisstuecke.tga", Picture(128, ArcsPixel)});
    files.push_back({"FrontEnd2/BGrounds/Team_Icon.tga", Picture(128, ShieldPixel)});
    files.push_back({"FrontEnd2/BGrounds/Fleck.tga", Picture(64, SpotPixel)});
    files.push_back({"FrontEnd2/BGrounds/Overlay.tga", Picture(128, OverlayPixel)});
    files.push_back({"FrontEnd2/BGrounds/Fleck02.tga", Picture(64, EntryPanelPixel)});
    files.push_back({"FrontEnd2/BGrounds/HTG.tga", Picture(128, BackdropPixel)});
    files.push_back({"FrontEnd2/BGrounds/MusicManagerArea.tga", Picture(128, SettingsAreaPixel)});
    files.push_back({"FrontEnd2/BGrounds/ControlsConfigArea.tga", Picture(128, SettingsAreaPixel)});
    {
        // The credits roll's text with its markup (Windows-1252, LF lines).
        const std::string credits =
            "[size=48][color=f2daa8][b]Brindle March[/b]\n"
            "[size=20]\n"
            "[size=28][color=c7a76c]Programming[color=]\n"
            "[size=24]The Brindle March team\n"
            "[size=20]\n"
            "[size=28][color=c7a76c]Data pack[color=]\n"
            "[size=24]Generated by its own tools\n"
            "[size=20]\n"
            "[size=28][color=c7a76c]Thanks[color=]\n"
            "[size=24][i]to everyone who played[/i]\n";
        files.push_back({"Videos/Credits", std::vector<uint8_t>(credits.begin(), credits.end())});
    }
    {
        const std::string setup = test::SetupLanguageIni();
        files.push_back({"SetUp_Loka.ini", std::vector<uint8_t>(setup.begin(), setup.end())});
    }
    files.push_back({"FrontEnd2/BGrounds/1pixelblack.tga", test::WriteTgaArgb(1, 1, {0xFF000000u})});
    files.push_back({"FrontEnd2/BGrounds/Warnbalken_tile.tga", Picture(64, WarningStripePixel)});
    files.push_back({"FrontEnd2/BGrounds/Pfeilelement.tga", Picture(64, ArrowElementPixel)});
    const struct {
        const char* path;
        float sx, sy;
    } corners[] = {{"FrontEnd2/BGrounds/Ecke_LO.tga", -1.0f, -1.0f},
                   {"FrontEnd2/BGrounds/Ecke_RO.tga", 1.0f, -1.0f},
                   {"FrontEnd2/BGrounds/Ecke_RU.tga", 1.0f, 1.0f},
                   {"FrontEnd2/BGrounds/Ecke_LU.tga", -1.0f, 1.0f}};
    for (const auto& c : corners)
        files.push_back(
            {c.path, Picture(64, [&c](float u, float v) { return CornerPixel(u, v, c.sx, c.sy); })});
    files.push_back({"FrontEnd2/Icons/Arrows.tga", Picture(64, ArrowsPixel)});
    files.push_back({"FrontEnd2/Animations/Autobahn_Icon_rohgrafik.tga", MotorwayIconPicture()});
    files.push_back({"FrontEnd2/Animations/City_Icon_rohgrafik.tga", CityIconPicture()});
    const struct {
        const char* path;
        float fill;
    } stars[] = {{"FrontEnd2/Icons/Sternchen_an.tga", 2.0f},
                 {"FrontEnd2/Icons/Sternchen_han.tga", 0.0f},
                 {"FrontEnd2/Icons/Sternchen_aus.tga", -2.0f}};
    for (const auto& star : stars)
        files.push_back(
            {star.path, Picture(64, [&star](float u, float v) { return StarPixel(u, v, star.fill); })});
    files.push_back({"FrontEnd2/Icons/CheckMark.tga",
                     Picture(64, [](float u, float v) { return CheckMarkPixel(u, v, true); })});
    files.push_back({"FrontEnd2/Icons/CheckMarkRed.tga",
                     Picture(64, [](float u, float v) { return CheckMarkPixel(u, v, false); })});
    files.push_back({"FrontEnd2/BGrounds/WhiteLine.tga", WhiteLine()});
    const uint32_t playerColours[4] = {0xD03030u, 0x3060E0u, 0x30B040u, 0xE0C020u};
    for (int i = 0; i < 4; ++i) {
        const std::string path = "FrontEnd2/Icons/Player" + std::to_string(i + 1) + ".tga";
        const uint32_t rgb = playerColours[i];
        files.push_back({path, Picture(32, [rgb](float u, float v) { return PlayerIconPixel(u, v, rgb); })});
    }
    files.push_back({"FrontEnd2/BGrounds/BoxLeftBott.tga",
                     Picture(64, [](float u, float v) { return BoxCornerPixel(u, v, true); })});
    files.push_back({"FrontEnd2/BGrounds/BoxRightBott.tga",
                     Picture(64, [](float u, float v) { return BoxCornerPixel(u, v, false); })});
    files.push_back({"FrontEnd2/Sounds/MenuClick.wav", Blip(0.06f, 1800.0f, 1200.0f, 60.0f, 9000.0f)});
    files.push_back({"FrontEnd2/Sounds/MenuStep.wav", Blip(0.05f, 900.0f, 1000.0f, 70.0f, 6000.0f)});
    files.push_back({"FrontEnd2/Sounds/MenuCancel.wav", Blip(0.15f, 700.0f, 300.0f, 18.0f, 8000.0f)});
    files.push_back({"FrontEnd2/Sounds/MenuScroll.wav", Blip(0.03f, 2400.0f, 2400.0f, 120.0f, 5000.0f)});
    const Face face;
    if (face.get() == nullptr) {
        std::fprintf(stderr, "datapack: cannot read the type face %s; the front end's fonts are left out\n",
                     kFrontEndFontFace);
        return false;
    }
    files.push_back({"FrontEnd2/Fonts/BmpFont.btf", BitmapFont(face.get())});
    // The title logo, the same in every language.
    const std::vector<uint8_t> logo = Logo(face.get());
    files.push_back({"FrontEnd2/Logos/Logo.tga", logo});
    files.push_back({"FrontEnd2/Logos/Logo_Brakka3.tga", logo});
    // The vector fonts of the pages, from the same type face as the HUD's.
    const struct {
        const char* path;
        const char* face;
    } vectorFonts[] = {
        {"FrontEnd2/Fonts/VecFontNu.vtf", kFrontEndFontFace},
        {"FrontEnd2/Fonts/VecFontNu_B.vtf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}};
    for (const auto& v : vectorFonts) {
        test::VtfFont font;
        if (MakeVectorFont(v.face, TextFontCharacters(), &font))
            files.push_back({v.path, test::WriteVtf(font)});
    }
    files.push_back({"FrontEnd2/Fonts/Glyphs.btf", GlyphFont(face.get())});
    return true;
}

}  // namespace bm::datapack
