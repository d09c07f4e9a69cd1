#pragma once
// Vector fonts (".vtf"): every glyph is a small triangle mesh with an
// anti-aliasing fringe, so text scales to any size without textures. The HUD
// and the front end read the same files through LoadVecFont; this header has
// no part of the HUD's drawing (hud/core/vec_text.h draws into the HUD batch).
//
// File format, little-endian, sections without gaps:
//   header      64 bytes
//   font block  112 bytes
//   pages       page count x 1,032 bytes
//   blocks      block count x 132 bytes
//   glyphs      glyph count x 24 bytes
//   name data   name byte count bytes, then name count x 8 bytes (version
//               0x10001 only, and only when both counts are non-zero)
//   pairs       pair count x 8 bytes
//   vertices    vertex count x 16 bytes
//   indices     index count x 2 bytes
// Header: magic 0x56464E54 ("TNFV"), version 0x10000 or 0x10001, then the
// page, block, glyph, [name byte, name,] pair, vertex and index counts (u32
// each); the rest is reserved. Version 0x10000 has no name counts.
//
// A character code c is found through its plane's page (c >> 16), the page's
// block offset for bits 7 to 15 (relative to the page's first block, -1 none)
// and the block's glyph offset for bits 0 to 6 (relative to the block's first
// glyph, -1 none); a character the font does not have takes the default
// glyph.
//
// Every count, offset and index is checked when the file is read: glyph
// ranges against the index and vertex sections, every index against its
// glyph's vertices, block and glyph offsets against the block and glyph
// counts, the default glyph against the glyphs. A page of a plane above 16
// is ignored. A file that fails a check is refused with a log line naming
// it, and the font stays empty.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace bm {

class ByteSource;

inline constexpr uint32_t kVecFontMagic = 0x56464E54u;
inline constexpr uint32_t kVecFontVersion1 = 0x10000u;
inline constexpr uint32_t kVecFontVersion2 = 0x10001u;
inline constexpr uint32_t kVecFontHeaderSize = 64;
inline constexpr uint32_t kVecFontBlockSize = 112;
inline constexpr uint32_t kVecFontPageSize = 1032;
inline constexpr uint32_t kVecFontCharBlockSize = 132;
inline constexpr uint32_t kVecFontGlyphSize = 24;
inline constexpr uint32_t kVecFontNameSize = 8;
inline constexpr uint32_t kVecFontPairSize = 8;
inline constexpr uint32_t kVecFontVertexSize = 16;
inline constexpr int32_t kVecFontPlaneCount = 17;

// One Unicode plane of the font: 512 runs of 128 characters.
struct VecFontPage {
    uint32_t plane = 0;
    uint32_t firstBlock = 0;
    int16_t blockOffset[512] = {};  // relative to firstBlock; -1 = no characters
};

// One run of 128 characters.
struct VecFontBlock {
    uint32_t firstGlyph = 0;
    int8_t glyphOffset[128] = {};  // relative to firstGlyph; -1 = not in the font
};

struct VecFontGlyph {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;  // a triangle list; 0 for a glyph without shape
    uint32_t firstVertex = 0;
    uint16_t vertexCount = 0;
    uint16_t spare = 0;
    float advanceX = 0.0f;  // em units
    float advanceY = 0.0f;  // em units, subtracted from the pen's y
};

// A decoded vertex: position in em units (y up from the baseline), the
// direction (a, b) in which it moves when the text is drawn bolder, and its
// fringe offset (c, d) in pixels. A fringe vertex is drawn with alpha 0.
struct VecFontVertex {
    float x = 0.0f;
    float y = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    bool fringe = false;
};

// The stored fixed-point value of a, b, c or d: stored / 1024 - 32.
inline float DecodeVecFontFixed(uint16_t stored) {
    return static_cast<float>(stored) / 1024.0f - 32.0f;
}
// The stored fringe pair of an inner vertex.
inline constexpr uint16_t kVecFontFixedZero = 0x8000;

// One loaded font. Empty (no pages) until loaded and after a failed load;
// drawing with an empty font draws nothing, measuring gives 0.
struct VectorFont {
    // The font block fields text drawing reads; the whole block is kept.
    float height = 0.0f;   // height of a line in em units
    float ascent = 0.0f;   // top of a line to the baseline
    float descent = 0.0f;  //
    float lineGap = 0.0f;  // the line advance is height + lineGap
    uint32_t defaultGlyph = 0;
    uint8_t fontBlock[kVecFontBlockSize] = {};

    std::vector<VecFontPage> pages;
    int32_t planeTable[kVecFontPlaneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<VecFontBlock> blocks;
    std::vector<VecFontGlyph> glyphs;
    std::vector<uint64_t> pairs;  // kept as read, not interpreted
    std::vector<VecFontVertex> vertices;
    std::vector<uint16_t> indices;  // relative to the glyph's first vertex

    bool Empty() const { return pages.empty(); }
    // Frees everything: the font is empty again.
    void Clear();
};

// Reads a font from its bytes; `name` names it in the log line of a refusal.
// False (and an empty font) when the bytes are not a complete, consistent
// font.
[[nodiscard]] bool ReadVecFont(ByteSource& source, std::string_view name, VectorFont& font);

// Reads a font file (a game path) through the file reader. False (and an
// empty font) when it is missing or refused.
[[nodiscard]] bool LoadVecFont(std::string_view path, VectorFont& font);

// The glyph of a character code by its plane's page, or the default glyph.
// Only for a font that is not empty.
uint32_t FindVecFontGlyph(const VectorFont& font, uint32_t code);

// The glyph of a character code as text drawing finds it: through the first
// page record, its block offset taken as a block index. The same as
// FindVecFontGlyph for a font whose first page is plane 0 with first block 0;
// a block index outside the font gives the default glyph.
uint32_t FindVecFontGlyphInFirstPage(const VectorFont& font, uint32_t code);

// ---- Character mapping

// Windows-1252 to Unicode; the five bytes that code page leaves undefined
// map to 0xFFFF.
extern const uint32_t kWindows1252ToUnicode[256];

// The table every text byte goes through before the glyph lookup. The front
// end swaps it for its credits and puts it back.
struct VecTextCodePage {
    const uint32_t* table = kWindows1252ToUnicode;
};
VecTextCodePage& CurrentVecTextCodePage();

// The width of a text: the advance x of its characters (each byte mapped
// through the code page, line feeds measured like others) times size, at
// least 0; 0 for an empty font.
float MeasureVecFontText(const VectorFont& font, std::string_view text, float size);

// Equal widths for the digits "0" to "9" (those the font has): each moves
// right by half its difference to the widest and takes its advance, so
// changing numbers do not jitter.
void EvenOutVecFontDigits(VectorFont& font);

}  // namespace bm
