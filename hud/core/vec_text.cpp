/*
 * Draws strings as triangles in the shared HUD batch and owns the one set of HUD fonts.
 * LoadHudFonts has to run before text appears, since a font that was not loaded is empty and draws
 * nothing. DrawVecFontText places the pen, maps each byte through the current code page, finds its
 * glyph in the font's first page and lets DrawGlyph append the scaled mesh. The shadowed forms run
 * it twice, shadow first, and keep the batch open in between.
 */
#include "hud/core/vec_text.h"

#include "hud/core/hud_batch.h"

namespace bm {

// The order must match HudFontId: LoadHudFonts puts file i into slot i, and HudFontOf picks the
// slot by the enum's value.
const char* const kHudFontFiles[kHudFontCount] = {
    "stdstuff\\HUDFont.vtf",    "stdstuff\\HUDFont_B.vtf",  "stdstuff\\HUDFont_I.vtf",
    "stdstuff\\HUDFont_BI.vtf", "stdstuff\\VecFont.vtf",    "stdstuff\\VecFont_B.vtf",
    "stdstuff\\VecFont_I.vtf",  "stdstuff\\VecFont_BI.vtf", "stdstuff\\Arrows.vtf",
};

HudFonts& CurrentHudFonts() {
    static HudFonts fonts;
    return fonts;
}

VectorFont& HudFontOf(HudFontId id) {
    return CurrentHudFonts()[id];
}

void LoadHudFonts() {
    HudFonts& fonts = CurrentHudFonts();
    for (int32_t i = 0; i < kHudFontCount; ++i) {
        VectorFont& font = fonts.fonts[i];
        static_cast<void>(LoadVecFont(kHudFontFiles[i], font));  // a missing font stays empty
        // Slots 0 to 3. This must follow the load, because it moves the loaded vertices; an empty
        // font returns at once.
        if (i <= static_cast<int32_t>(HudFontId::HudFontBoldItalic)) EvenOutVecFontDigits(font);
    }
}

void FreeHudFonts() {
    for (VectorFont& font : CurrentHudFonts().fonts)
        font.Clear();
}

namespace {

constexpr char kLineFeed = '\n';

// The advances of a line (up to the end, or the next line feed when lines
// break) as the drawing looks glyphs up.
float LineAdvance(const VectorFont& font, std::string_view text, bool lines) {
    // The sum is in em units, and AlignX multiplies it by size. It has to use the same lookup as
    // the drawing loop, or aligned text would be off by the difference in advances.
    const uint32_t* table = CurrentVecTextCodePage().table;
    float width = 0.0f;
    for (char ch : text) {
        if (lines && ch == kLineFeed) break;
        width += font.glyphs[FindVecFontGlyphInFirstPage(font, table[static_cast<uint8_t>(ch)])].advanceX;
    }
    return width;
}

float AlignX(const VectorFont& font, std::string_view rest, float x, float size, uint32_t flags) {
    const uint32_t horizontal = flags & 3u;
    if (horizontal == 0) return x;
    const float width = LineAdvance(font, rest, (flags & kVecTextLines) != 0) * size;
    if (horizontal == kVecTextCentre) return x - width * 0.5f;
    if (horizontal == kVecTextRight) return x - width;
    return x;
}

void DrawGlyph(const VectorFont& font, const VecFontGlyph& g, float penX, float penY, float size,
               uint32_t colour, float weight) {
    if (g.indexCount == 0 || g.vertexCount == 0) return;
    // A glyph bigger than the whole batch could not fit even after a flush, so it is left out; the
    // caller still advances the pen.
    if (g.vertexCount > kHudBatchVertices || g.indexCount > kHudBatchIndices) return;
    // Room is reserved before vertexEnd and indexEnd are read, so the positions used below are the
    // ones that hold after the reservation.
    ReserveHudBatch(g.vertexCount, g.indexCount);
    LockHudBatch();
    HudBatch& b = CurrentHudBatch();
    if (b.vertices == nullptr || b.indices == nullptr) return;
    // A fringe vertex keeps the red, green and blue and loses only the alpha, so the edge fades
    // without changing hue: 0xC0FFFFFF becomes 0x00FFFFFF.
    const uint32_t clear = colour & 0x00FFFFFFu;
    HudVertex* out = b.vertices + b.vertexEnd;
    for (uint32_t i = 0; i < g.vertexCount; ++i) {
        const VecFontVertex& v = font.vertices[g.firstVertex + i];
        HudVertex& h = out[i];
        // Font y points up and screen y down, hence the minus signs in y. With size 20 and penY
        // 100, a vertex at y = 0.7 lands at 86.
        h.x = penX + v.x * size + v.a * weight;
        h.y = penY - v.y * size - v.b * weight;
        h.z = 0.0f;
        h.colour = v.fringe ? clear : colour;
        h.u = 0.0f;
        h.v = 0.0f;
        // The offset does not scale with size. It runs half of (a, b) against the bolder
        // direction, and a fringe vertex adds (c, d), with y turned over as in the position.
        h.offsetX = -v.a * 0.5f + (v.fringe ? v.c : 0.0f);
        h.offsetY = v.b * 0.5f - (v.fringe ? v.d : 0.0f);
    }
    uint16_t* indices = b.indices + b.indexEnd;
    const uint16_t* source = font.indices.data() + g.firstIndex;
    // Glyph indices count from the glyph's own first vertex: index 2 with vertexEnd at 120 becomes
    // 122. The two ends may therefore move only after this loop.
    for (uint32_t i = 0; i < g.indexCount; ++i)
        indices[i] = static_cast<uint16_t>(source[i] + b.vertexEnd);
    b.vertexEnd += g.vertexCount;
    b.indexEnd += g.indexCount;
}

}  // namespace

void DrawVecFontText(const VectorFont& font, std::string_view text, float x, float y, float size,
                     uint32_t colour, float weight, uint32_t flags, bool keepOpen) {
    // 1.
    if (font.Empty() || !BindHudTexture(nullptr)) return;
    const bool lines = (flags & kVecTextLines) != 0;
    // 2.
    const float startX = x;
    float penX = AlignX(font, text, x, size, flags);
    // 3.
    float penY = y;
    const float lineAdvance = font.height + font.lineGap;
    // The vertical choice is a two-bit value, not separate flags: 12 is bottom, not top and middle
    // together. So it is compared for equality.
    const uint32_t vertical = flags & 12u;
    if (!lines) {
        if (vertical == kVecTextTop) penY += font.ascent * size;
        if (vertical == kVecTextMiddle) penY += size * 0.5f;
        if (vertical == kVecTextBottom) penY -= (font.lineGap + font.descent) * size;
    } else {
        // A line feed at the very end counts as one more, empty line.
        int32_t n = 1;
        for (char ch : text)
            n += ch == kLineFeed ? 1 : 0;
        if (vertical == kVecTextTop) penY += font.ascent * size;
        if (vertical == kVecTextMiddle) {
            // The line count is rounded down to an even number. With three lines the first
            // baseline goes up one line advance, then half an em down, so the second line sits
            // where a single centred line would.
            penY -= static_cast<float>(n & ~1) * lineAdvance * size * 0.5f;
            if ((n & 1) != 0) penY += size * 0.5f;
        }
        if (vertical == kVecTextBottom) penY += (font.ascent - static_cast<float>(n) * lineAdvance) * size;
    }
    // 4.
    const uint32_t* table = CurrentVecTextCodePage().table;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (lines && ch == kLineFeed) {
            penY += lineAdvance * size;
            // Each line is aligned from startX, as penX has moved by now. After a final line feed
            // the substring is empty, which is allowed and has width 0.
            penX = AlignX(font, text.substr(i + 1), startX, size, flags);
            continue;
        }
        const VecFontGlyph& g =
            font.glyphs[FindVecFontGlyphInFirstPage(font, table[static_cast<uint8_t>(ch)])];
        DrawGlyph(font, g, penX, penY, size, colour, weight);
        penX += g.advanceX * size;
        penY -= g.advanceY * size;
    }
    // 5.
    if (!keepOpen) FlushHudBatch();
}

void DrawVecFontTextShadowed(std::string_view text, float x, float y, float size, uint32_t colour) {
    const VectorFont& font = HudFontOf(HudFontId::VecFontBold);
    // Black with the text's own alpha, so the shadow fades along with the text.
    const uint32_t shadow = colour & 0xFF000000u;
    const uint32_t flags = kVecTextCentre | kVecTextMiddle;
    DrawVecFontText(font, text, x + 0.02f * size, y + 0.02f * size, size, shadow, 0.04f * size, flags, true);
    DrawVecFontText(font, text, x, y, size, colour, 0.0f, flags, false);
}

void DrawVecTextShadowed(const VectorFont& font, std::string_view text, float x, float y, float size,
                         uint32_t colour, uint32_t flags, bool keepOpen) {
    const uint32_t shadow = colour & 0xFF000000u;
    // The weight is twice the shift: at size 80 the shadow moves by 1 unit and has weight 2. It
    // stays in the open batch so that the text follows on top of it.
    DrawVecFontText(font, text, x + 0.0125f * size, y + 0.0125f * size, size, shadow, 0.025f * size, flags,
                    true);
    DrawVecFontText(font, text, x, y, size, colour, 0.0f, flags, keepOpen);
}

}  // namespace bm
