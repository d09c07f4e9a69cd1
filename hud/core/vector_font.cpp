/*
 * Reads vector fonts into memory, checks them, and answers glyph lookups and width measurements
 * from the result. LoadVecFont opens a file and hands it to ReadVecFont, which reads the header,
 * lets ReadSections fill the arrays and builds the plane table last. CheckSections compares the
 * sections once all are read, and a failure at any stage leaves the font cleared. The lookups
 * index the arrays on the strength of those checks, so code that changes a loaded font must keep
 * the ranges valid. Text bytes are mapped through one shared code page.
 */
#include "hud/core/vector_font.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/byte_source.h"
#include "platform/log.h"

namespace bm {
namespace {

// Copying the bytes works at any alignment, where a pointer cast would need an aligned address.
// The bytes are taken in the machine's order, so this matches the file on a little-endian machine.
uint32_t U32At(const uint8_t* p, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, p + offset, 4);
    return v;
}
uint16_t U16At(const uint8_t* p, size_t offset) {
    uint16_t v = 0;
    std::memcpy(&v, p + offset, 2);
    return v;
}
float F32At(const uint8_t* p, size_t offset) {
    float v = 0.0f;
    std::memcpy(&v, p + offset, 4);
    return v;
}

// The section sizes from the header. The two name counts stay 0 for version 0x10000, which makes
// the name data 0 bytes long.
struct VecFontCounts {
    uint32_t pages = 0;
    uint32_t blocks = 0;
    uint32_t glyphs = 0;
    uint32_t nameBytes = 0;
    uint32_t names = 0;
    uint32_t pairs = 0;
    uint32_t vertices = 0;
    uint32_t indices = 0;
};

// Returns false so that a caller can log and fail in one statement. The name is printed with its
// length because a string_view need not end in a zero.
bool Refuse(std::string_view name, const char* why) {
    LogLine("Vector font %.*s refused: %s\n", static_cast<int>(name.size()), name.data(), why);
    return false;
}

// The checks of the sections against each other, after they were read. Null
// when the font holds together, else what is wrong.
const char* CheckSections(const VectorFont& font) {
    // The sizes and sums are 64-bit so that a range cannot wrap: in 32 bits a first index of
    // 0xFFFFFFFF plus 3 would give 2 and pass.
    const uint64_t glyphCount = font.glyphs.size();
    const uint64_t blockCount = font.blocks.size();
    const uint64_t vertexCount = font.vertices.size();
    const uint64_t indexCount = font.indices.size();
    // The lookups fall back on this glyph without a further test, so it must exist.
    if (font.defaultGlyph >= glyphCount) return "default glyph outside the glyphs";
    for (const VecFontGlyph& g : font.glyphs) {
        if (uint64_t{g.firstIndex} + g.indexCount > indexCount)
            return "glyph indices outside the index section";
        if (uint64_t{g.firstVertex} + g.vertexCount > vertexCount)
            return "glyph vertices outside the vertex section";
        if (g.indexCount % 3 != 0) return "glyph index count not whole triangles";
        // This loop reads the index section and relies on the range test above. Indices are
        // relative to the glyph, so the limit is its own vertex count, not the size of the vertex
        // section.
        for (uint32_t i = 0; i < g.indexCount; ++i) {
            if (font.indices[g.firstIndex + i] >= g.vertexCount) return "glyph index outside its vertices";
        }
    }
    for (const VecFontBlock& b : font.blocks) {
        for (int8_t offset : b.glyphOffset) {
            // The marker -1 is tested before the addition. Other negative offsets are legal: first
            // glyph 100 with offset -5 is glyph 95.
            if (offset == -1) continue;
            const int64_t glyph = int64_t{b.firstGlyph} + offset;
            if (glyph < 0 || static_cast<uint64_t>(glyph) >= glyphCount)
                return "glyph offset outside the glyphs";
        }
    }
    for (const VecFontPage& p : font.pages) {
        for (int16_t offset : p.blockOffset) {
            if (offset == -1) continue;
            // The sum is checked, not the offset alone, because FindVecFontGlyph adds firstBlock
            // in the same way.
            const int64_t block = int64_t{p.firstBlock} + offset;
            if (block < 0 || static_cast<uint64_t>(block) >= blockCount)
                return "block offset outside the blocks";
        }
    }
    return nullptr;
}

bool ReadSections(ByteSource& source, std::string_view name, const VecFontCounts& n, VectorFont& font) {
    uint8_t block[kVecFontBlockSize];
    if (!source.ReadExact(block, sizeof(block))) return Refuse(name, "font block cut short");
    // The whole block is kept, while the fields below are picked out at fixed byte offsets that
    // are not all adjacent.
    std::memcpy(font.fontBlock, block, sizeof(block));
    font.height = F32At(block, 0);
    font.ascent = F32At(block, 4);
    font.descent = F32At(block, 8);
    font.lineGap = F32At(block, 16);
    font.defaultGlyph = U32At(block, 40);

    // Every section must fit in what is left before anything is allocated.
    const uint64_t nameBytes =
        (n.nameBytes != 0 && n.names != 0) ? uint64_t{n.nameBytes} + uint64_t{n.names} * kVecFontNameSize : 0;
    // Each product is formed in 64 bits, so a damaged count gives a large total instead of a small
    // wrapped one. Ten million glyphs alone ask for 240,000,000 bytes. Bytes left over after the
    // last section are accepted.
    const uint64_t needed =
        uint64_t{n.pages} * kVecFontPageSize + uint64_t{n.blocks} * kVecFontCharBlockSize +
        uint64_t{n.glyphs} * kVecFontGlyphSize + nameBytes + uint64_t{n.pairs} * kVecFontPairSize +
        uint64_t{n.vertices} * kVecFontVertexSize + uint64_t{n.indices} * 2;
    if (needed > source.Remaining()) return Refuse(name, "sections larger than the file");

    font.pages.resize(n.pages);
    // The sections are read in file order. After a failure the short-circuit on ok skips the
    // remaining reads, while the resizes still run, with counts that the size test has already
    // limited.
    bool ok = ReadRecords(source, n.pages, kVecFontPageSize, [&](const uint8_t* p, uint64_t i) {
        VecFontPage& page = font.pages[i];
        page.plane = U32At(p, 0);
        page.firstBlock = U32At(p, 4);
        std::memcpy(page.blockOffset, p + 8, sizeof(page.blockOffset));
    });
    font.blocks.resize(n.blocks);
    ok = ok && ReadRecords(source, n.blocks, kVecFontCharBlockSize, [&](const uint8_t* p, uint64_t i) {
             VecFontBlock& b = font.blocks[i];
             b.firstGlyph = U32At(p, 0);
             std::memcpy(b.glyphOffset, p + 4, sizeof(b.glyphOffset));
         });
    font.glyphs.resize(n.glyphs);
    ok = ok && ReadRecords(source, n.glyphs, kVecFontGlyphSize, [&](const uint8_t* p, uint64_t i) {
             VecFontGlyph& g = font.glyphs[i];
             g.firstIndex = U32At(p, 0);
             g.indexCount = U32At(p, 4);
             g.firstVertex = U32At(p, 8);
             g.vertexCount = U16At(p, 12);
             g.spare = U16At(p, 14);
             g.advanceX = F32At(p, 16);
             g.advanceY = F32At(p, 20);
         });
    // The names are not used, but their bytes must be passed over or the pairs would be read from
    // the wrong place.
    ok = ok && source.SkipExact(nameBytes);
    font.pairs.resize(n.pairs);
    ok = ok && ReadRecords(source, n.pairs, kVecFontPairSize,
                           [&](const uint8_t* p, uint64_t i) { std::memcpy(&font.pairs[i], p, 8); });
    font.vertices.resize(n.vertices);
    ok = ok && ReadRecords(source, n.vertices, kVecFontVertexSize, [&](const uint8_t* p, uint64_t i) {
             VecFontVertex& v = font.vertices[i];
             v.x = F32At(p, 0);
             v.y = F32At(p, 4);
             // The raw values are kept for the fringe test below. Zero is stored as 0x8000, since
             // 32768 / 1024 - 32 = 0, and 0x8400 decodes to 1. One of the two being non-zero is
             // enough to make a fringe vertex.
             const uint16_t c = U16At(p, 12);
             const uint16_t d = U16At(p, 14);
             v.a = DecodeVecFontFixed(U16At(p, 8));
             v.b = DecodeVecFontFixed(U16At(p, 10));
             v.c = DecodeVecFontFixed(c);
             v.d = DecodeVecFontFixed(d);
             v.fringe = !(c == kVecFontFixedZero && d == kVecFontFixedZero);
         });
    font.indices.resize(n.indices);
    ok = ok && ReadRecords(source, n.indices, 2,
                           [&](const uint8_t* p, uint64_t i) { font.indices[i] = U16At(p, 0); });
    if (!ok) return Refuse(name, "a section cut short");
    // This comes last because it compares sections with each other and needs all of them in
    // memory.
    if (const char* why = CheckSections(font)) return Refuse(name, why);
    return true;
}

}  // namespace

void VectorFont::Clear() {
    height = ascent = descent = lineGap = 0.0f;
    defaultGlyph = 0;
    std::memset(fontBlock, 0, sizeof(fontBlock));
    pages = {};
    // The empty mark is -1, as 0 would name the first page and send FindVecFontGlyph into an empty
    // array.
    std::fill(std::begin(planeTable), std::end(planeTable), -1);
    blocks = {};
    glyphs = {};
    pairs = {};
    vertices = {};
    indices = {};
}

bool ReadVecFont(ByteSource& source, std::string_view name, VectorFont& font) {
    // Clearing first means that the early returns below leave an empty font, whatever it held
    // before.
    font.Clear();
    uint8_t header[kVecFontHeaderSize];
    if (!source.ReadExact(header, sizeof(header))) return Refuse(name, "header cut short");
    if (U32At(header, 0) != kVecFontMagic) return Refuse(name, "not a vector font");
    const uint32_t version = U32At(header, 4);
    VecFontCounts n;
    n.pages = U32At(header, 8);
    n.blocks = U32At(header, 12);
    n.glyphs = U32At(header, 16);
    // This version puts the two name counts at 20 and 24, which moves the pair, vertex and index
    // counts 8 bytes further than in the other version.
    if (version == kVecFontVersion2) {
        n.nameBytes = U32At(header, 20);
        n.names = U32At(header, 24);
        n.pairs = U32At(header, 28);
        n.vertices = U32At(header, 32);
        n.indices = U32At(header, 36);
    } else if (version == kVecFontVersion1) {
        n.pairs = U32At(header, 20);
        n.vertices = U32At(header, 24);
        n.indices = U32At(header, 28);
    } else {
        return Refuse(name, "unknown version");
    }
    // Both counts may be zero together. Such a font reads successfully but has no pages, so
    // Empty() is true and it draws nothing.
    if ((n.pages == 0) != (n.blocks == 0))
        return Refuse(name, "pages without blocks or blocks without pages");
    if (n.glyphs == 0 || n.vertices == 0 || n.indices == 0)
        return Refuse(name, "no glyphs, vertices or indices");
    if (!ReadSections(source, name, n, font)) {
        // The arrays may be partly filled or inconsistent here; Empty() looks only at the pages,
        // so everything goes.
        font.Clear();
        return false;
    }
    // Pages of planes the table does not have are ignored; of two pages of
    // one plane the later one counts.
    for (size_t i = 0; i < font.pages.size(); ++i) {
        const uint32_t plane = font.pages[i].plane;
        if (plane < kVecFontPlaneCount) font.planeTable[plane] = static_cast<int32_t>(i);
    }
    return true;
}

bool LoadVecFont(std::string_view path, VectorFont& font) {
    FileSource file(path);
    // A file that does not open clears the font and returns without the log line that a refused
    // one gets.
    if (!file.IsOpen()) {
        font.Clear();
        return false;
    }
    return ReadVecFont(file, path, font);
}

// Splits the code into plane, block and character. For 0x20AC that is plane 0, block entry 65
// (8364 / 128) and character 44 (8364 - 8320).
uint32_t FindVecFontGlyph(const VectorFont& font, uint32_t code) {
    const uint32_t plane = code >> 16;
    if (plane >= kVecFontPlaneCount || font.planeTable[plane] < 0) return font.defaultGlyph;
    const VecFontPage& page = font.pages[static_cast<size_t>(font.planeTable[plane])];
    const int16_t blockOffset = page.blockOffset[(code >> 7) & 511];
    if (blockOffset == -1) return font.defaultGlyph;
    // A negative offset works through unsigned wrap-around: first block 5 with offset -2 gives 3.
    // CheckSections has already made sure that the sum is in range.
    const VecFontBlock& block = font.blocks[page.firstBlock + static_cast<uint32_t>(blockOffset)];
    const int8_t glyphOffset = block.glyphOffset[code & 127];
    if (glyphOffset == -1) return font.defaultGlyph;
    return static_cast<uint32_t>(static_cast<int64_t>(block.firstGlyph) + glyphOffset);
}

// Ignores the plane of the code and the page's firstBlock, so 0x10041 finds the same glyph as
// 0x41.
uint32_t FindVecFontGlyphInFirstPage(const VectorFont& font, uint32_t code) {
    if (font.pages.empty()) return font.defaultGlyph;
    const int16_t blockIndex = font.pages[0].blockOffset[(code >> 7) & 511];
    // The range test is needed here because CheckSections tested the offset plus firstBlock, not
    // the bare offset used as an index. Negative values, -1 among them, take the default glyph.
    if (blockIndex < 0 || static_cast<size_t>(blockIndex) >= font.blocks.size()) return font.defaultGlyph;
    const VecFontBlock& block = font.blocks[static_cast<size_t>(blockIndex)];
    const int8_t glyphOffset = block.glyphOffset[code & 127];
    if (glyphOffset == -1) return font.defaultGlyph;
    return static_cast<uint32_t>(static_cast<int64_t>(block.firstGlyph) + glyphOffset);
}

// One table for all fonts, read by both measuring and drawing. Whoever swaps it must measure and
// draw a text under the same table, or the widths will not match.
VecTextCodePage& CurrentVecTextCodePage() {
    static VecTextCodePage codePage;
    return codePage;
}

float MeasureVecFontText(const VectorFont& font, std::string_view text, float size) {
    if (font.Empty()) return 0.0f;
    const uint32_t* table = CurrentVecTextCodePage().table;
    float width = 0.0f;
    for (char ch : text) {
        // The cast matters where char is signed: byte 0xE9 would otherwise be -23 and index in
        // front of the table.
        const uint32_t code = table[static_cast<uint8_t>(ch)];
        width += font.glyphs[FindVecFontGlyph(font, code)].advanceX;
    }
    return std::max(width * size, 0.0f);
}

// Works in two passes, because the widest advance must be known before a digit can move. A second
// call changes nothing, as every shift is then 0.
void EvenOutVecFontDigits(VectorFont& font) {
    if (font.Empty()) return;
    uint32_t digits[10];
    bool own[10];
    float widest = 0.0f;
    bool any = false;
    for (uint32_t d = 0; d < 10; ++d) {
        digits[d] = FindVecFontGlyphInFirstPage(font, '0' + d);
        // A digit that resolves to the default glyph counts as missing. That glyph also stands for
        // other missing characters, so it must keep its shape and advance.
        own[d] = digits[d] != font.defaultGlyph;
        if (!own[d]) continue;
        const float advance = font.glyphs[digits[d]].advanceX;
        // The first digit found sets the start value, so the result does not depend on the initial
        // 0.
        widest = any ? std::max(widest, advance) : advance;
        any = true;
    }
    for (uint32_t d = 0; d < 10; ++d) {
        if (!own[d]) continue;
        // A glyph that two digits share is evened out once.
        bool seen = false;
        for (uint32_t e = 0; e < d; ++e)
            seen = seen || (own[e] && digits[e] == digits[d]);
        if (seen) continue;
        VecFontGlyph& g = font.glyphs[digits[d]];
        // With a widest advance of 0.6, a digit of 0.4 moves right by 0.1 and gets advance 0.6,
        // which leaves it centred in the wider cell.
        const float shift = (widest - g.advanceX) * 0.5f;
        for (uint32_t v = 0; v < g.vertexCount; ++v)
            font.vertices[g.firstVertex + v].x += shift;
        g.advanceX = widest;
    }
}

}  // namespace bm
