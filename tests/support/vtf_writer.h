#pragma once
// Writer of vector fonts (".vtf", hud/core/vector_font.h). Header-only, so
// that tests, benchmarks and the data-pack tool use it alike.
//
//   VtfFont font;
//   font.glyphs.push_back(MakeBoxGlyph(0.1f, 0.0f, 0.5f, 0.7f, 0.6f));  // the default glyph
//   AddVtfChar(font, 'A', MakeBoxGlyph(...));
//   std::vector<uint8_t> bytes = WriteVtf(font);
//
// BuildVtfImage lays a font out in its file sections (pages per plane, a
// block per run of 128 characters used); a test may damage the sections
// before WriteVtfImage writes them.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

// The Unicode character of a Windows-1252 byte; 0xFFFF for the five bytes
// the code page leaves undefined.
inline uint32_t Windows1252Code(uint8_t byte) {
    static constexpr uint16_t kHigh[32] = {0x20AC, 0xFFFF, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFF, 0x017D, 0xFFFF,
                                           0xFFFF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFF, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

// The stored form of a, b, c or d: (value + 32) x 1024, held to 0 ... 0xFFFF.
inline uint16_t VtfFixed(float value) {
    const double stored = std::floor((static_cast<double>(value) + 32.0) * 1024.0 + 0.5);
    return static_cast<uint16_t>(std::clamp(stored, 0.0, 65535.0));
}

struct VtfVertex {
    float x = 0.0f;
    float y = 0.0f;
    uint16_t a = 0x8000;
    uint16_t b = 0x8000;
    uint16_t c = 0x8000;  // c and d both 0x8000: an inner vertex
    uint16_t d = 0x8000;
};

struct VtfGlyph {
    std::vector<VtfVertex> vertices;
    std::vector<uint16_t> indices;  // relative to the glyph's first vertex
    float advanceX = 0.0f;
    float advanceY = 0.0f;
    uint16_t spare = 0;
};

struct VtfFont {
    uint32_t version = 0x10001;
    float height = 1.2f;
    float ascent = 0.9f;
    float descent = 0.3f;
    float lineGap = 0.0f;
    uint32_t defaultGlyph = 0;
    std::vector<VtfGlyph> glyphs;            // glyph 0 is usually the default glyph
    std::map<uint32_t, uint32_t> charGlyph;  // character code -> glyph index
    std::vector<uint64_t> pairs;
    std::string nameBytes;              // version 0x10001: name data
    std::vector<uint64_t> nameRecords;  //
};

// Adds a glyph for a character code; returns its index.
inline uint32_t AddVtfChar(VtfFont& font, uint32_t code, const VtfGlyph& glyph) {
    font.glyphs.push_back(glyph);
    const auto index = static_cast<uint32_t>(font.glyphs.size() - 1);
    font.charGlyph[code] = index;
    return index;
}

// A box from (x0, y0) to (x1, y1) in em units: four inner vertices, and with
// a fringe of `fringePixels` four fringe vertices pushed outward diagonally,
// each bolding outward (a, b = the corner's outward direction).
inline VtfGlyph MakeBoxGlyph(float x0, float y0, float x1, float y1, float advance,
                             float fringePixels = 0.0f) {
    VtfGlyph g;
    g.advanceX = advance;
    const float sx[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const float sy[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float px[4] = {x0, x0, x1, x1};
    const float py[4] = {y0, y1, y1, y0};
    for (int i = 0; i < 4; ++i) {
        VtfVertex v;
        v.x = px[i];
        v.y = py[i];
        v.a = VtfFixed(sx[i]);
        v.b = VtfFixed(sy[i]);
        g.vertices.push_back(v);
    }
    g.indices = {0, 1, 2, 0, 2, 3};
    if (fringePixels > 0.0f) {
        for (int i = 0; i < 4; ++i) {
            VtfVertex v = g.vertices[static_cast<size_t>(i)];
            // Pixels, x to the right and y up as the glyph's own axes.
            v.c = VtfFixed(sx[i] * fringePixels);
            v.d = VtfFixed(sy[i] * fringePixels);
            g.vertices.push_back(v);
        }
        // Each edge i -> i+1: inner i, fringe i, fringe i+1; inner i, fringe
        // i+1, inner i+1.
        for (uint16_t i = 0; i < 4; ++i) {
            const auto j = static_cast<uint16_t>((i + 1) % 4);
            const uint16_t fi = static_cast<uint16_t>(4 + i);
            const uint16_t fj = static_cast<uint16_t>(4 + j);
            g.indices.insert(g.indices.end(), {i, fi, fj, i, fj, j});
        }
    }
    return g;
}

// ---- The sections of a file

struct VtfPageRecord {
    uint32_t plane = 0;
    uint32_t firstBlock = 0;
    int16_t blockOffset[512];
    VtfPageRecord() { std::fill(std::begin(blockOffset), std::end(blockOffset), int16_t{-1}); }
};
struct VtfBlockRecord {
    uint32_t firstGlyph = 0;
    int8_t glyphOffset[128];
    VtfBlockRecord() { std::fill(std::begin(glyphOffset), std::end(glyphOffset), int8_t{-1}); }
};
struct VtfGlyphRecord {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint16_t vertexCount = 0;
    uint16_t spare = 0;
    float advanceX = 0.0f;
    float advanceY = 0.0f;
};

struct VtfImage {
    uint32_t version = 0x10001;
    uint8_t fontBlock[112] = {};
    std::vector<VtfPageRecord> pages;
    std::vector<VtfBlockRecord> blocks;
    std::vector<VtfGlyphRecord> glyphs;
    std::string nameBytes;
    std::vector<uint64_t> nameRecords;
    std::vector<uint64_t> pairs;
    std::vector<VtfVertex> vertices;
    std::vector<uint16_t> indices;
    // Counts written in the header in place of the real ones (tests of
    // damaged files); negative: the real count.
    int64_t headerCounts[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

inline void SetVtfBlockFloat(uint8_t* block, size_t offset, float v) {
    std::memcpy(block + offset, &v, 4);
}

// Lays the font out: one page per plane used (in plane order), one block per
// run of 128 characters used, glyph offsets relative to the run's lowest
// glyph. Glyph indices of a run must lie within 127 of each other.
inline VtfImage BuildVtfImage(const VtfFont& font) {
    VtfImage image;
    image.version = font.version;
    SetVtfBlockFloat(image.fontBlock, 0, font.height);
    SetVtfBlockFloat(image.fontBlock, 4, font.ascent);
    SetVtfBlockFloat(image.fontBlock, 8, font.descent);
    SetVtfBlockFloat(image.fontBlock, 16, font.lineGap);
    std::memcpy(image.fontBlock + 40, &font.defaultGlyph, 4);
    // Runs of 128 characters by (plane, run).
    std::map<uint32_t, std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>> planes;
    for (const auto& [code, glyph] : font.charGlyph)
        planes[code >> 16][(code >> 7) & 511].push_back({code & 127, glyph});
    for (const auto& [plane, runs] : planes) {
        VtfPageRecord page;
        page.plane = plane;
        page.firstBlock = static_cast<uint32_t>(image.blocks.size());
        int16_t offset = 0;
        for (const auto& [run, chars] : runs) {
            VtfBlockRecord block;
            uint32_t lowest = chars.front().second;
            for (const auto& c : chars)
                lowest = std::min(lowest, c.second);
            block.firstGlyph = lowest;
            for (const auto& [low, glyph] : chars)
                block.glyphOffset[low] = static_cast<int8_t>(glyph - lowest);
            image.blocks.push_back(block);
            page.blockOffset[run] = offset++;
        }
        image.pages.push_back(page);
    }
    for (const VtfGlyph& g : font.glyphs) {
        VtfGlyphRecord r;
        r.firstIndex = static_cast<uint32_t>(image.indices.size());
        r.indexCount = static_cast<uint32_t>(g.indices.size());
        r.firstVertex = static_cast<uint32_t>(image.vertices.size());
        r.vertexCount = static_cast<uint16_t>(g.vertices.size());
        r.spare = g.spare;
        r.advanceX = g.advanceX;
        r.advanceY = g.advanceY;
        image.glyphs.push_back(r);
        image.vertices.insert(image.vertices.end(), g.vertices.begin(), g.vertices.end());
        image.indices.insert(image.indices.end(), g.indices.begin(), g.indices.end());
    }
    image.pairs = font.pairs;
    image.nameBytes = font.nameBytes;
    image.nameRecords = font.nameRecords;
    return image;
}

inline std::vector<uint8_t> WriteVtfImage(const VtfImage& image) {
    ByteWriter w;
    const bool names = image.version == 0x10001 && !image.nameBytes.empty() && !image.nameRecords.empty();
    const uint64_t real[8] = {image.pages.size(),     image.blocks.size(),      image.glyphs.size(),
                              image.nameBytes.size(), image.nameRecords.size(), image.pairs.size(),
                              image.vertices.size(),  image.indices.size()};
    auto count = [&](int i) {
        return static_cast<uint32_t>(image.headerCounts[i] >= 0 ? static_cast<uint64_t>(image.headerCounts[i])
                                                                : real[i]);
    };
    w.U32(0x56464E54u).U32(image.version).U32(count(0)).U32(count(1)).U32(count(2));
    if (image.version == 0x10001) {
        w.U32(count(3)).U32(count(4)).U32(count(5)).U32(count(6)).U32(count(7)).Zeros(24);
    } else {
        w.U32(count(5)).U32(count(6)).U32(count(7)).Zeros(32);
    }
    w.Raw(image.fontBlock, sizeof(image.fontBlock));
    for (const VtfPageRecord& p : image.pages)
        w.U32(p.plane).U32(p.firstBlock).Raw(p.blockOffset, sizeof(p.blockOffset));
    for (const VtfBlockRecord& b : image.blocks)
        w.U32(b.firstGlyph).Raw(b.glyphOffset, sizeof(b.glyphOffset));
    for (const VtfGlyphRecord& g : image.glyphs)
        w.U32(g.firstIndex)
            .U32(g.indexCount)
            .U32(g.firstVertex)
            .U16(g.vertexCount)
            .U16(g.spare)
            .F32(g.advanceX)
            .F32(g.advanceY);
    if (names) {
        w.Bytes(image.nameBytes);
        for (uint64_t n : image.nameRecords)
            w.U64(n);
    }
    for (uint64_t p : image.pairs)
        w.U64(p);
    for (const VtfVertex& v : image.vertices)
        w.F32(v.x).F32(v.y).U16(v.a).U16(v.b).U16(v.c).U16(v.d);
    for (uint16_t i : image.indices)
        w.U16(i);
    return w.bytes();
}

inline std::vector<uint8_t> WriteVtf(const VtfFont& font) {
    return WriteVtfImage(BuildVtfImage(font));
}

// A small test font: the default glyph (a hollow-less box), the digits with
// the advances given (default: 0.5 em each, "1" 0.3 em), ':' 0.25 em, the
// space 0.25 em without shape, 'A' to 'Z' and 'a' to 'z' as boxes 0.55 em
// wide, and the euro sign U+20AC (0.7 em). Every shape has a fringe of one
// pixel.
inline VtfFont MakeTestVtfFont() {
    VtfFont font;
    font.glyphs.push_back(MakeBoxGlyph(0.05f, 0.0f, 0.45f, 0.7f, 0.5f, 1.0f));
    for (uint32_t d = 0; d < 10; ++d) {
        const float advance = d == 1 ? 0.3f : 0.5f;
        AddVtfChar(font, '0' + d, MakeBoxGlyph(0.05f, 0.0f, advance - 0.05f, 0.7f, advance, 1.0f));
    }
    AddVtfChar(font, ':', MakeBoxGlyph(0.1f, 0.1f, 0.15f, 0.5f, 0.25f, 1.0f));
    VtfGlyph space;
    space.advanceX = 0.25f;
    AddVtfChar(font, ' ', space);
    for (uint32_t c = 'A'; c <= 'Z'; ++c)
        AddVtfChar(font, c, MakeBoxGlyph(0.05f, 0.0f, 0.5f, 0.7f, 0.55f, 1.0f));
    for (uint32_t c = 'a'; c <= 'z'; ++c)
        AddVtfChar(font, c, MakeBoxGlyph(0.05f, 0.0f, 0.5f, 0.5f, 0.55f, 1.0f));
    AddVtfChar(font, 0x20AC, MakeBoxGlyph(0.05f, 0.0f, 0.65f, 0.7f, 0.7f, 1.0f));
    return font;
}

}  // namespace bm::test
