#pragma once
// Writers of the front end's resource files: TGA images of every depth and
// row order the front end reads, and bitmap fonts (".btf"). Header-only, so
// that tests, fuzz targets and the data-pack tool share them.
//
//   BitmapFontWriter font;
//   font.Glyph('A', {...}).Page(pixels);
//   std::vector<uint8_t> bytes = font.Build();

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

// ---- TGA -------------------------------------------------------------------------

struct TgaLayout {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 32;           // 8, 16, 24 or 32
    uint8_t imageType = 0;        // 0: 3 for 8 bits, else 2
    bool topFirst = false;        // descriptor bit 5
    uint8_t descriptorExtra = 0;  // further descriptor bits (refused files)
    std::string identifier;       // the identifier field
    uint16_t mapLength = 0;       // a colour map of that many entries (type 1) ...
    uint8_t mapEntryBits = 24;    // ... of these bits each, filled with 0x5A
};

// A TGA file of the given pixel bytes, rows given top row first in the
// file's own pixel layout (depth / 8 bytes a pixel, B, G, R[, A]); the rows
// are stored in the order the layout asks for.
inline std::vector<uint8_t> WriteTga(const TgaLayout& layout, const std::vector<uint8_t>& topDownBytes) {
    ByteWriter w;
    w.U8(static_cast<uint8_t>(layout.identifier.size()));
    w.U8(layout.mapLength != 0 ? 1 : 0);
    w.U8(layout.imageType != 0 ? layout.imageType : (layout.depth == 8 ? 3 : 2));
    w.U16(0).U16(layout.mapLength).U8(layout.mapLength != 0 ? layout.mapEntryBits : 0);
    w.U16(0).U16(0).U16(layout.width).U16(layout.height).U8(layout.depth);
    w.U8(static_cast<uint8_t>((layout.topFirst ? 0x20 : 0) | layout.descriptorExtra));
    w.Bytes(layout.identifier);
    if (layout.mapLength != 0) {
        const size_t mapBytes = static_cast<size_t>((layout.mapEntryBits + 7) / 8) * layout.mapLength;
        std::vector<uint8_t> map(mapBytes, 0x5A);
        w.Raw(map.data(), map.size());
    }
    const size_t rowBytes = static_cast<size_t>(layout.width) * (layout.depth / 8);
    for (uint16_t r = 0; r < layout.height; ++r) {
        const uint16_t from = layout.topFirst ? r : static_cast<uint16_t>(layout.height - 1 - r);
        const size_t at = from * rowBytes;
        if (at + rowBytes <= topDownBytes.size()) w.Raw(topDownBytes.data() + at, rowBytes);
    }
    return w.bytes();
}

// A 32-bit TGA (bottom row first) of 0xAARRGGBB pixels given top row first.
inline std::vector<uint8_t> WriteTgaArgb(uint16_t width, uint16_t height, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> bytes(argb.size() * 4);
    std::memcpy(bytes.data(), argb.data(), bytes.size());
    TgaLayout layout;
    layout.width = width;
    layout.height = height;
    return WriteTga(layout, bytes);
}

// An 8-bit grey TGA (coverage), bottom row first.
inline std::vector<uint8_t> WriteTgaGrey(uint16_t width, uint16_t height, const std::vector<uint8_t>& grey) {
    TgaLayout layout;
    layout.width = width;
    layout.height = height;
    layout.depth = 8;
    return WriteTga(layout, grey);
}

// ---- Bitmap fonts ------------------------------------------------------------------

// One glyph of a bitmap font: its character (or none, for named glyphs),
// its page, box in pixels (y up) and texel rectangle (y down), advance in
// ems and kerning class.
struct BtfGlyph {
    int32_t codePoint = -1;  // -1: reached only by its name
    int16_t page = 0;
    int16_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    uint16_t texLeft = 0, texTop = 0, texRight = 0, texBottom = 0;
    uint16_t kerningClass = 0xFFFF;
    float advance = 0.5f;
    float verticalAdvance = 0.0f;
    std::string name;  // glyph name (for glyph fonts); empty: none
};

class BitmapFontWriter {
public:
    // Page pixel format 0x48888 (A8R8G8B8), 0x40888, 0x20555 or 0x10008 (A8).
    BitmapFontWriter& Pages(uint32_t pixelFormat, uint16_t width, uint16_t height) {
        format_ = pixelFormat;
        pageWidth_ = width;
        pageHeight_ = height;
        return *this;
    }
    BitmapFontWriter& Scale(uint16_t pixelsPerEm, uint16_t stretchPercent = 100) {
        scale_ = pixelsPerEm;
        stretch_ = stretchPercent;
        return *this;
    }
    BitmapFontWriter& Metrics(float nominalSize, float ascent, float descent, float lineGap) {
        nominal_ = nominalSize;
        ascent_ = ascent;
        descent_ = descent;
        lineGap_ = lineGap;
        return *this;
    }
    BitmapFontWriter& DefaultGlyph(int32_t glyph) {
        defaultGlyph_ = glyph;
        return *this;
    }
    BitmapFontWriter& Glyph(const BtfGlyph& g) {
        glyphs_.push_back(g);
        return *this;
    }
    BitmapFontWriter& Kerning(uint16_t left, uint16_t right, float adjustment) {
        pairs_[(uint32_t{left} << 16) | right] = adjustment;
        return *this;
    }
    // The bytes of one page, width x height x bytes per pixel, top row first.
    BitmapFontWriter& Page(std::vector<uint8_t> bytes) {
        pages_.push_back(std::move(bytes));
        return *this;
    }
    // Version 0x10000 (no glyph names) instead of 0x10001.
    BitmapFontWriter& OldVersion() {
        oldVersion_ = true;
        return *this;
    }
    // No character tables at all (every character shows the default glyph).
    BitmapFontWriter& NoTables() {
        noTables_ = true;
        return *this;
    }

    std::vector<uint8_t> Build() const {
        // Character tables: plane 0 only, one block per run of 128 code
        // points that holds a glyph.
        std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> runs;  // run -> (offset, glyph)
        if (!noTables_) {
            for (size_t i = 0; i < glyphs_.size(); ++i) {
                const int32_t c = glyphs_[i].codePoint;
                if (c >= 0 && c < 0x10000)
                    runs[static_cast<uint32_t>(c) >> 7].push_back(
                        {static_cast<uint32_t>(c) & 127, static_cast<uint32_t>(i)});
            }
        }
        // Names: sorted, one record per glyph index from 0 (glyph fonts name
        // every glyph in name order; here the names are sorted with their
        // glyphs, so name order is glyph order when every glyph is named).
        std::string auxBytes;
        std::vector<uint32_t> auxOffsets;
        bool named = !oldVersion_;
        for (const BtfGlyph& g : glyphs_)
            named = named && !g.name.empty();
        if (named) {
            for (const BtfGlyph& g : glyphs_) {
                auxOffsets.push_back(static_cast<uint32_t>(auxBytes.size()));
                auxBytes += g.name;
                auxBytes.push_back('\0');
            }
        }
        const uint32_t planeCount = runs.empty() ? 0 : 1;
        const uint32_t blockCount = static_cast<uint32_t>(runs.size());
        const uint32_t bpp = format_ == 0x10008 ? 1 : format_ == 0x20555 ? 2 : 4;
        ByteWriter w;
        w.U32(0x42464E54).U32(oldVersion_ ? 0x10000 : 0x10001).U32(planeCount).U32(blockCount);
        w.U32(static_cast<uint32_t>(glyphs_.size()));
        if (!oldVersion_)
            w.U32(static_cast<uint32_t>(auxBytes.size())).U32(static_cast<uint32_t>(auxOffsets.size()));
        w.U32(static_cast<uint32_t>(pairs_.size())).U32(static_cast<uint32_t>(pages_.size())).U32(format_);
        w.U16(pageWidth_).U16(pageHeight_).U16(scale_).U16(stretch_);
        w.Zeros(64 - w.size());
        // Metrics.
        const size_t metrics = w.size();
        w.F32(nominal_).F32(ascent_).F32(descent_).F32(0.0f).F32(lineGap_);
        w.Zeros(metrics + 40 - w.size());
        w.I32(defaultGlyph_);
        w.Zeros(metrics + 112 - w.size());
        if (planeCount != 0) {
            w.U32(0).U32(0);
            std::vector<int16_t> offsets(512, -1);
            int16_t b = 0;
            for (const auto& run : runs)
                offsets[run.first] = b++;
            w.Raw(offsets.data(), offsets.size() * 2);
            for (const auto& run : runs) {
                uint32_t first = run.second.front().second;
                for (const auto& e : run.second)
                    first = e.second < first ? e.second : first;
                std::vector<int8_t> glyphOffsets(128, -1);
                for (const auto& e : run.second)
                    glyphOffsets[e.first] = static_cast<int8_t>(e.second - first);
                w.U32(first);
                w.Raw(glyphOffsets.data(), 128);
            }
        }
        for (const BtfGlyph& g : glyphs_) {
            w.U16(static_cast<uint16_t>(g.page))
                .U16(static_cast<uint16_t>(g.boxLeft))
                .U16(static_cast<uint16_t>(g.boxTop));
            w.U16(static_cast<uint16_t>(g.boxRight)).U16(static_cast<uint16_t>(g.boxBottom));
            w.U16(g.texLeft).U16(g.texTop).U16(g.texRight).U16(g.texBottom).U16(g.kerningClass);
            w.F32(g.advance).F32(g.verticalAdvance);
        }
        if (!auxOffsets.empty()) {
            w.Bytes(auxBytes);
            for (uint32_t o : auxOffsets)
                w.U32(o).U32(0);
        }
        for (const auto& p : pairs_)
            w.U32(p.first).F32(p.second);
        const size_t pageBytes = size_t{pageWidth_} * pageHeight_ * bpp;
        for (const std::vector<uint8_t>& page : pages_) {
            std::vector<uint8_t> bytes = page;
            bytes.resize(pageBytes, 0);
            w.Raw(bytes.data(), bytes.size());
        }
        return w.bytes();
    }

private:
    uint32_t format_ = 0x10008;
    uint16_t pageWidth_ = 16;
    uint16_t pageHeight_ = 16;
    uint16_t scale_ = 16;
    uint16_t stretch_ = 100;
    float nominal_ = 1.0f;
    float ascent_ = 0.8f;
    float descent_ = 0.2f;
    float lineGap_ = 0.2f;
    int32_t defaultGlyph_ = 0;
    bool oldVersion_ = false;
    bool noTables_ = false;
    std::vector<BtfGlyph> glyphs_;
    std::map<uint32_t, float> pairs_;
    std::vector<std::vector<uint8_t>> pages_;
};

}  // namespace bm::test
