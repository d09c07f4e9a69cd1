/*
 * Turns a string into positioned glyphs line by line, without storing the lines. The constructor
 * measures or scans the first line and places the pen; for a multi-line block that is centred or
 * at the bottom it also counts the lines. FetchGlyphs then walks the text again and measures each
 * further line when it gets there. Its cursor has to land exactly on the stop position found
 * beforehand, so both walks must step over escapes, carriage returns and characters alike.
 * MeasureText and FontHasGlyph run a short-lived layout for its sizes or its first glyph.
 */
#include "frontend/ui/text_layout.h"

#include <algorithm>
#include <cstring>

#include "frontend/ui/resources.h"
#include "hud/core/vector_font.h"

namespace bm {

namespace {

// Indexed by byte - 0x80, so byte 0x80 reads entry 0 and byte 0xFF entry 127; an entry added or
// dropped would shift all that follow.
constexpr uint32_t kWindows1250High[128] = {
    0x20AC, 0xFFFF, 0x201A, 0xFFFF, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFF, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFF, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr uint32_t kWindows1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFF, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kCarriageReturn = 13;
constexpr uint32_t kBlank = 32;
// A name of exactly 32 units still counts as an escape; a longer one leaves the "$" as ordinary
// text.
constexpr uint32_t kMaxEscapeName = 32;

}  // namespace

// The code pages differ only from 0x80 up, so lower bytes share the 1252 table, as does a byte
// under any other encoding number.
uint32_t CodePageToUnicode(int32_t encoding, uint8_t byte) {
    if (encoding == text_encoding::kWindows1250 && byte >= 0x80) return kWindows1250High[byte - 0x80];
    if (encoding == text_encoding::kWindows1251 && byte >= 0x80) return kWindows1251High[byte - 0x80];
    return kWindows1252ToUnicode[byte];
}

// Keeps the pointers to the text and both fonts, so these must outlive the layout; the rectangle
// is copied. An encoding outside 1 to 5 becomes Windows-1252, and a glyph font of kind 0 is
// dropped, which turns escapes off.
TextLayout::TextLayout(const RscFont* font, const RscFont* glyphFont, float size, uint32_t colour,
                       uint32_t flags, int32_t encoding, const void* text, const float rect[4])
    : font_(font),
      glyphFont_(glyphFont != nullptr && glyphFont->fontKind != 0 ? glyphFont : nullptr),
      text_(static_cast<const uint8_t*>(text)),
      size_(size),
      colour_(colour),
      flags_(flags),
      encoding_(encoding >= 1 && encoding <= 5 ? encoding : text_encoding::kWindows1252) {
    unitBytes_ = encoding_ == text_encoding::kUtf16 ? 2 : 1;
    std::memcpy(rect_, rect, sizeof rect_);
    const uint32_t align = flags & text_flag::kAlignMask;
    // The fixed x that LineStart places every line against: the middle, the right edge or the left
    // edge of the rectangle.
    anchorX = align == text_flag::kCentre  ? (rect[0] + rect[2]) * 0.5f
              : align == text_flag::kRight ? rect[2]
                                           : rect[0];
    penX = rect[0];
    penY = rect[1];
    const uint32_t vertical = flags & text_flag::kVerticalMask;
    // These heights last only when there is nothing to lay out; with a usable font each vertical
    // mode sets penY again below.
    if (vertical == text_flag::kVerticalCentre) penY = (rect[1] + rect[3]) * 0.5f;
    if (vertical == text_flag::kBottom) penY = rect[3];
    active_ = font != nullptr && font->fontKind != 0 && text_ != nullptr;
    // Leaving here keeps lineWidth and textHeight at 0, and nothing below may touch the font or
    // the text.
    if (!active_) return;

    const bool multiLine = (flags & text_flag::kMultiLine) != 0;
    const bool wrap =
        (flags & (text_flag::kMultiLine | text_flag::kWrap)) == (text_flag::kMultiLine | text_flag::kWrap);
    const bool alignedLine = align == text_flag::kCentre || align == text_flag::kRight;
    if (alignedLine) {
        // An aligned line can't be placed before its width is known. A left-aligned line starts at
        // the rectangle's edge, so the other branches only look for its end and leave lineWidth at
        // 0.
        const Measured first = MeasureLine(0);
        lineEnd_ = first.stop;
        lineWidth = first.width;
        penX = LineStart(first.width);
    } else if (wrap) {
        lineEnd_ = MeasureLine(0).stop;
    } else {
        // The first line feed with multi-line text, else the end.
        uint32_t pos = 0;
        while (Unit(pos) != 0 && !(multiLine && Unit(pos) == kLineFeed))
            pos += unitBytes_;
        lineEnd_ = pos;
    }

    const float nominal = font->NominalSize();
    const float lineHeight = (nominal + font->LineGap()) * size;
    // Without a vertical mode the first baseline is y0 itself and no height is computed.
    if (vertical == 0) return;
    if (vertical == text_flag::kTop) {
        penY = rect[1] + font->Ascent() * size;
        return;
    }
    const float centre = (rect[1] + rect[3]) * 0.5f;
    if (!multiLine) {
        textHeight = lineHeight;
        if (vertical == text_flag::kVerticalCentre) penY = centre + size * 0.5f;
        if (vertical == text_flag::kBottom) penY = rect[3] - lineHeight;
        return;
    }
    // The first line's stop character is not skipped here: a line feed that
    // ends it counts as one more (empty) line.
    const uint32_t lines = (alignedLine ? 1u : 0u) + CountLines(alignedLine ? lineEnd_ : 0);
    // The first line of an aligned block was measured above, so counting went on from its stop and
    // that line was added by hand.
    const auto count = static_cast<float>(lines);
    textHeight = count * lineHeight;
    if (vertical == text_flag::kVerticalCentre) {
        penY = centre - count * lineHeight * 0.5f;
        // An odd count moves down by half a line and half the size. With lines of 20 at size 1,
        // two lines start at centre - 20 and three at centre - 30 + 10.5 = centre - 19.5.
        if ((lines & 1u) != 0) penY += (nominal + font->LineGap() + 1.0f) * size * 0.5f;
    } else {
        // The block's top is count lines above y1 and the baseline one ascent below that: y1 =
        // 100, three lines of 20 and an ascent of 15 give 55.
        penY = rect[3] + font->Ascent() * size - count * lineHeight;
    }
}

// Positions are byte offsets, also for UTF-16; the copy lets 16-bit units sit at an odd address.
uint32_t TextLayout::Unit(uint32_t pos) const {
    if (unitBytes_ == 2) {
        uint16_t u;
        std::memcpy(&u, text_ + pos, 2);
        return u;
    }
    return text_[pos];
}

uint32_t TextLayout::Decode(uint32_t pos, uint32_t* next) const {
    const uint32_t unit = Unit(pos);
    *next = pos + unitBytes_;
    switch (encoding_) {
        case text_encoding::kUtf8: {
            uint64_t cp = unit;
            if (unit >= 0x80) {
                // The mask follows the lead byte's length bits: each round shifts the value up by
                // six bits and moves on to the next length bit, hence times 32. For C3 A9 the
                // value becomes 0x30E9 and the mask 0x800; that bit is clear, so the loop ends,
                // and masking with 0x7FF leaves 0xE9.
                uint64_t mask = 0x40;
                // Continuation bytes as they come (never past the terminator).
                for (int i = 0; i < 6 && (cp & mask) != 0 && text_[*next] != 0; ++i) {
                    cp = cp * 64 + (text_[*next] & 0x3Fu);
                    ++*next;
                    mask *= 32;
                }
                cp &= mask - 1;
            }
            // Anything above the last code point becomes 0x110000 before the cast, as cutting a
            // long value to 32 bits could yield a valid character.
            return font_->GlyphOf(cp > 0x10FFFF ? 0x110000u : static_cast<uint32_t>(cp));
        }
        case text_encoding::kUtf16:
            return font_->GlyphOfFirstPlane(unit);
        default:
            return font_->GlyphOfFirstPlane(CodePageToUnicode(encoding_, static_cast<uint8_t>(unit)));
    }
}

// On -1 the caller treats the "$" as a plain character and next is left alone. That happens
// without a glyph font, without a closing "}", and for an overlong or unknown name. Looking one
// unit past the "$" stays inside the text, since the terminator is there at the latest.
int32_t TextLayout::Escape(uint32_t pos, uint32_t* next) const {
    if (glyphFont_ == nullptr || Unit(pos) != '$' || Unit(pos + unitBytes_) != '{') return -1;
    char name[kMaxEscapeName + 1];
    uint32_t length = 0;
    uint32_t at = pos + 2 * unitBytes_;
    for (;; at += unitBytes_) {
        const uint32_t u = Unit(at);
        if (u == 0) return -1;
        if (u == '}') break;
        if (length == kMaxEscapeName) return -1;
        name[length++] = static_cast<char>(u & 0xFFu);
    }
    const int32_t glyph = glyphFont_->FindGlyphName(std::string_view(name, length));
    if (glyph < 0) return -1;
    *next = at + unitBytes_;
    return glyph;
}

// Adds up advances at size 1 and scales only the result, so the wrap width is divided by the size
// first. The stop is the line feed, the blank to wrap at or the terminator; the caller has to step
// over it.
TextLayout::Measured TextLayout::MeasureLine(uint32_t pos) const {
    const bool wrap =
        (flags_ & (text_flag::kMultiLine | text_flag::kWrap)) == (text_flag::kMultiLine | text_flag::kWrap);
    const float wrapWidth = size_ != 0.0f ? (rect_[2] - rect_[0]) / size_ : 0.0f;
    float w = 0.0f;
    bool haveBlank = false;
    uint32_t lastBlank = 0;
    float widthAtBlank = 0.0f;
    uint32_t previous = 0xFFFF;
    while (Unit(pos) != 0) {
        const uint32_t u = Unit(pos);
        if (u == kLineFeed && (flags_ & text_flag::kMultiLine) != 0) break;
        if (u == kCarriageReturn) {
            pos += unitBytes_;
            continue;
        }
        if (u == kBlank) {
            haveBlank = true;
            lastBlank = pos;
            // Taken before the blank's own advance is added, so a wrapped line's width leaves out
            // the blank it ends at.
            widthAtBlank = w;
        }
        uint32_t next = 0;
        const int32_t escape = Escape(pos, &next);
        if (escape >= 0) {
            w += glyphFont_->glyphs[static_cast<size_t>(escape)].advance;
            // 0xFFFF stands for no previous glyph: a picture from the other font has no kerning
            // class in this one.
            previous = 0xFFFF;
        } else {
            const uint32_t g = Decode(pos, &next);
            const FontGlyphMetrics& m = font_->glyphs[g];
            w += font_->Kerning(previous, m.kerningClass) + m.advance;
            previous = m.kerningClass;
        }
        pos = next;
        // With every advance 1, no kerning and a width of 10, "aaaa bbbbbbb" passes the limit at
        // its twelfth unit and returns width 4, stop 4. A word with no blank before it runs past
        // the edge instead.
        if (wrap && w > wrapWidth && haveBlank) return {widthAtBlank * size_, lastBlank};
    }
    return {w * size_, pos};
}

// Also raises lineWidth to the widest line met. Stepping over the stop character keeps the loop
// moving on empty lines; a line feed at the very end adds no line, so "A\n" counted from 0 gives
// 1.
uint32_t TextLayout::CountLines(uint32_t pos) {
    const bool wrap =
        (flags_ & (text_flag::kMultiLine | text_flag::kWrap)) == (text_flag::kMultiLine | text_flag::kWrap);
    uint32_t lines = 0;
    while (Unit(pos) != 0) {
        const Measured m = MeasureLine(pos);
        lineWidth = std::max(lineWidth, m.width);
        pos = m.stop;
        const uint32_t u = Unit(pos);
        if (u == kLineFeed || (wrap && u == kBlank)) pos += unitBytes_;
        ++lines;
    }
    return lines;
}

float TextLayout::LineStart(float width) const {
    const uint32_t align = flags_ & text_flag::kAlignMask;
    if (align == text_flag::kCentre) return anchorX - width * 0.5f;
    if (align == text_flag::kRight) return anchorX - width;
    return anchorX;
}

uint32_t TextLayout::FetchGlyphs(LaidOutGlyph* out, uint32_t capacity) {
    if (!active_) return 0;
    const float lineHeight = (font_->NominalSize() + font_->LineGap()) * size_;
    uint32_t count = 0;
    while (count < capacity && Unit(cursor_) != 0) {
        if (Unit(cursor_) == kCarriageReturn) {
            cursor_ += unitBytes_;
            continue;
        }
        // The stop character is skipped without a glyph, and the next line is measured from just
        // behind it. At the end of the text the loop condition ends the walk before this test.
        if (cursor_ == lineEnd_) {
            cursor_ += unitBytes_;
            const Measured m = MeasureLine(cursor_);
            lineEnd_ = m.stop;
            penX = LineStart(m.width);
            penY += lineHeight;
            previousClass_ = 0xFFFF;
            continue;
        }
        uint32_t next = 0;
        const int32_t escape = Escape(cursor_, &next);
        if (escape >= 0) {
            const FontGlyphMetrics& m = glyphFont_->glyphs[static_cast<size_t>(escape)];
            out[count++] = {kGlyphFontCode + static_cast<uint32_t>(escape), penX, penY, size_, colour_};
            penX += m.advance * size_;
            penY -= m.verticalAdvance * size_;
            previousClass_ = 0xFFFF;
        } else {
            const uint32_t g = Decode(cursor_, &next);
            const FontGlyphMetrics& m = font_->glyphs[g];
            // Kerning moves the pen before the glyph is stored, the advance after it, in step with
            // the sum in MeasureLine.
            penX += font_->Kerning(previousClass_, m.kerningClass) * size_;
            out[count++] = {g, penX, penY, size_, colour_};
            penX += m.advance * size_;
            penY -= m.verticalAdvance * size_;
            previousClass_ = m.kerningClass;
        }
        cursor_ = next;
    }
    return count;
}

TextExtent MeasureText(const RscFont* font, const RscFont* glyphFont, const char* text, float size,
                       bool multiLine, float wrapWidth) {
    const float width = std::max(wrapWidth, 0.0f);
    // Centring both ways is what makes the constructor fill in the width and the height;
    // left-aligned text without a vertical mode would report 0 for both.
    uint32_t flags = text_flag::kCentre | text_flag::kVerticalCentre;
    if (multiLine) flags |= text_flag::kMultiLine;
    if (width > 0.0f) flags |= text_flag::kWrap;
    const float rect[4] = {0.0f, 0.0f, width, 0.0f};
    const TextLayout layout(font, glyphFont, size, 0xFFFFFFFFu, flags, text_encoding::kWindows1252, text,
                            rect);
    return {layout.lineWidth, layout.textHeight};
}

// A carriage return yields no glyph in a layout, so 13 gives false whatever the font holds.
bool FontHasGlyph(const RscFont* font, uint8_t character) {
    if (font == nullptr || character == 0) return false;
    const char text[2] = {static_cast<char>(character), 0};
    const float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    TextLayout layout(font, nullptr, 1.0f, 0xFFFFFFFFu, 0, text_encoding::kWindows1252, text, rect);
    LaidOutGlyph glyph;
    return layout.FetchGlyphs(&glyph, 1) == 1 && glyph.code != static_cast<uint32_t>(font->DefaultGlyph());
}

}  // namespace bm
