#pragma once
// Text layout: a string in one of five encodings turned into positioned
// glyphs of one font - kerning, line feeds, word wrap to a rectangle,
// horizontal alignment of each line and vertical placement of the block,
// and "${Name}" escapes drawn with a glyph of a second font (button and
// symbol pictures). The painter draws what it yields; widgets measure with
// it. Nothing is allocated: the state lives with the caller, and glyphs
// are fetched into the caller's buffer in groups.

#include <cstdint>

namespace bm {

class RscFont;

// Encodings (0 counts as 1).
namespace text_encoding {
constexpr int32_t kWindows1252 = 1;
constexpr int32_t kWindows1250 = 2;
constexpr int32_t kWindows1251 = 3;
constexpr int32_t kUtf8 = 4;
constexpr int32_t kUtf16 = 5;  // 16-bit units, each a code point
}  // namespace text_encoding

// Layout flags.
namespace text_flag {
constexpr uint32_t kAlignMask = 0x3;  // 0 left, 1 centre, 2 right
constexpr uint32_t kCentre = 0x1;
constexpr uint32_t kRight = 0x2;
constexpr uint32_t kVerticalMask = 0x30;
constexpr uint32_t kTop = 0x10;             // first baseline at y0 + ascent
constexpr uint32_t kVerticalCentre = 0x20;  // the block centred on the rectangle
constexpr uint32_t kBottom = 0x30;          // the block ending at y1
constexpr uint32_t kMultiLine = 0x100;      // a line feed ends a line
constexpr uint32_t kWrap = 0x200;           // with kMultiLine: wrap at blanks
}  // namespace text_flag

// Glyph codes at or above this are glyphs of the glyph font (escapes).
inline constexpr uint32_t kGlyphFontCode = 0x110000;

struct LaidOutGlyph {
    uint32_t code = 0;               // glyph index, or kGlyphFontCode + glyph index of the glyph font
    float penX = 0.0f, penY = 0.0f;  // the baseline point
    float size = 0.0f;
    uint32_t colour = 0;
};

// The code point of a byte in a code page (1252, 1250 or 1251 by encoding);
// 0xFFFF for the bytes a code page leaves undefined.
uint32_t CodePageToUnicode(int32_t encoding, uint8_t byte);

class TextLayout {
public:
    // Starts the layout of a zero-terminated text (16-bit units for UTF-16)
    // in the rectangle (x0, y0, x1, y1) and places the first line. Without a
    // font (or of kind 0) nothing is yielded.
    TextLayout(const RscFont* font, const RscFont* glyphFont, float size, uint32_t colour, uint32_t flags,
               int32_t encoding, const void* text, const float rect[4]);

    // Up to capacity glyphs, going on where the last call stopped; 0 at the
    // end of the text.
    uint32_t FetchGlyphs(LaidOutGlyph* out, uint32_t capacity);

    // The measured width of the first line (raised to the widest line when
    // lines were counted) and the block's height (lines x line height; 0
    // when it was not computed).
    float lineWidth = 0.0f;
    float textHeight = 0.0f;
    float penX = 0.0f, penY = 0.0f;
    float anchorX = 0.0f;

private:
    struct Measured {
        float width;
        uint32_t stop;
    };
    uint32_t Unit(uint32_t pos) const;
    // The glyph of the character at pos and the position after it.
    uint32_t Decode(uint32_t pos, uint32_t* next) const;
    // The glyph-font glyph of an escape at pos (and the position after its
    // "}"), or -1.
    int32_t Escape(uint32_t pos, uint32_t* next) const;
    Measured MeasureLine(uint32_t pos) const;
    uint32_t CountLines(uint32_t pos);
    float LineStart(float width) const;

    const RscFont* font_;
    const RscFont* glyphFont_;
    const uint8_t* text_;
    uint32_t unitBytes_;
    bool active_ = false;  // false: nothing to lay out
    uint32_t cursor_ = 0;  // byte offset of the next character
    uint32_t lineEnd_ = 0;
    float rect_[4] = {};
    float size_;
    uint32_t colour_;
    uint32_t flags_;
    int32_t encoding_;
    uint32_t previousClass_ = 0xFFFF;
};

struct TextExtent {
    float width = 0.0f;
    float height = 0.0f;
};

// The width of the widest line and the height of a text at a size
// (Windows-1252), on one line or in lines (wrapped at wrapWidth when it is
// above 0).
TextExtent MeasureText(const RscFont* font, const RscFont* glyphFont, const char* text, float size,
                       bool multiLine, float wrapWidth);

// Whether the font has a glyph of its own for a Windows-1252 character (not
// the default glyph); false for 0.
bool FontHasGlyph(const RscFont* font, uint8_t character);

}  // namespace bm
