// The bitmap-font file (".btf"): a 64-byte header, the metrics block, the
// character tables, the glyph records, the glyph names, the kerning pairs
// and the page images.

#include <algorithm>

#include "frontend/ui/resources.h"
#include "platform/byte_source.h"
#include "platform/log.h"

namespace bm {

namespace {

// Loads a bitmap font from a byte source in one forward pass and refuses it at the first
// inconsistency. ReadBitmapFont decodes the header, then passes the font and the source to
// ReadFontTables and ReadFontNamesAndPairs, which each consume their own stretch; it reads the
// glyph records between them and the pages last. Nothing seeks back, so the order of the calls
// must stay the order of the file. Checks that need counts or records read later wait for
// CheckFontIndices. Failures go through RefuseFont, and fontKind becomes 1 only after the last
// page image is made.
constexpr uint32_t kBitmapFontMagic = 0x42464E54;  // "TNFB"
constexpr uint32_t kFontHeaderBytes = 64;
// Plane number and first block, 4 bytes each, then 512 offsets of 2 bytes: 8 + 1024 = 1032.
constexpr uint32_t kPlaneTableBytes = 1032;
// The first glyph in 4 bytes, then 128 glyph offsets of one byte.
constexpr uint32_t kBlockRecordBytes = 132;
// The last field read starts at 0x18 and takes 4 bytes, which ends the record at 28.
constexpr uint32_t kBitmapGlyphBytes = 28;
constexpr uint32_t kAuxRecordBytes = 8;
constexpr uint32_t kKerningPairBytes = 8;

// Returns false so that a reader can log and give up in one statement. Only fontKind is reset:
// tables and pages read before the failure stay in the font, so callers must go by the result or
// by fontKind, not by what the vectors hold. The name is printed with its length because a
// string_view need not end in a zero.
bool RefuseFont(RscFont* font, std::string_view name, const char* why) {
    font->fontKind = 0;
    LogLine("Front end: font \"%.*s\" refused: %s\n", static_cast<int>(name.size()), name.data(), why);
    return false;
}

// The metrics block and the character tables, with every block offset
// checked against the block count (the glyph offsets are checked once the
// glyph count is known, CheckFontIndices).
bool ReadFontTables(RscFont* font, ByteSource& source, uint32_t planeCount, uint32_t blockCount,
                    std::string_view name) {
    if (!source.ReadExact(font->metrics, kFontMetricsBytes))
        return RefuseFont(font, name, "metrics cut short");
    // Plane tables point into the block records, so one is no use without the other. Both counts
    // at 0 pass.
    if ((planeCount == 0) != (blockCount == 0))
        return RefuseFont(font, name, "plane tables without blocks or blocks without plane tables");
    // Tested before the resizes, so that a count the file cannot back is refused without
    // allocating for it.
    if (!RecordsFit(source, planeCount, kPlaneTableBytes) ||
        !RecordsFit(source, blockCount, kBlockRecordBytes))
        return RefuseFont(font, name, "character tables larger than the file");
    font->planes.resize(planeCount);
    bool ok = ReadRecords(source, planeCount, kPlaneTableBytes, [&](const uint8_t* r, uint64_t i) {
        FontPlaneTable& t = font->planes[i];
        t.planeNumber = LoadU32(r);
        t.firstBlock = LoadU32(r + 4);
        for (size_t k = 0; k < 512; ++k)
            t.blockOffset[k] = LoadI16(r + 8 + 2 * k);
    });
    if (!ok) return RefuseFont(font, name, "plane tables cut short");
    font->blocks.resize(blockCount);
    ok = ReadRecords(source, blockCount, kBlockRecordBytes, [&](const uint8_t* r, uint64_t i) {
        FontBlockRecord& b = font->blocks[i];
        b.firstGlyph = LoadU32(r);
        // The offsets are single bytes, so they can be copied whole with no byte order to convert.
        std::memcpy(b.glyphOffset, r + 4, 128);
    });
    if (!ok) return RefuseFont(font, name, "block records cut short");
    for (const FontPlaneTable& t : font->planes) {
        // CheckFontIndices later uses planeNumber as an index into planeIndex and relies on this
        // range.
        if (t.planeNumber >= static_cast<uint32_t>(kFontPlaneCount))
            return RefuseFont(font, name, "plane number above 16");
        for (const int16_t offset : t.blockOffset) {
            // Negative offsets are not indices and are skipped. The sum is made in 64 bits because
            // a firstBlock close to 2^32 would otherwise wrap round to a small, valid-looking
            // number. With 5 blocks and firstBlock 3, offset 1 gives 4 and passes, offset 2 gives
            // 5 and is refused.
            if (offset >= 0 && uint64_t{t.firstBlock} + static_cast<uint64_t>(offset) >= blockCount)
                return RefuseFont(font, name, "block offset beyond the block records");
        }
    }
    return true;
}

// The glyph names (when both counts are there) and the kerning pairs.
bool ReadFontNamesAndPairs(RscFont* font, ByteSource& source, uint32_t auxByteCount, uint32_t auxRecordCount,
                           uint32_t pairCount, std::string_view name) {
    // A version 0x10000 header leaves both counts at 0, so such a font has no glyph names.
    if (auxByteCount != 0 && auxRecordCount != 0) {
        if (!RecordsFit(source, auxByteCount, 1) || !RecordsFit(source, auxRecordCount, kAuxRecordBytes))
            return RefuseFont(font, name, "glyph names larger than the file");
        font->auxBytes.resize(auxByteCount);
        if (!source.ReadExact(font->auxBytes.data(), auxByteCount))
            return RefuseFont(font, name, "glyph names cut short");
        font->auxRecords.resize(auxRecordCount);
        const bool ok =
            ReadRecords(source, auxRecordCount, kAuxRecordBytes, [&](const uint8_t* r, uint64_t i) {
                font->auxRecords[i].nameOffset = LoadU32(r);
                font->auxRecords[i].value = LoadU32(r + 4);
            });
        if (!ok) return RefuseFont(font, name, "glyph name records cut short");
        // Every name must end inside the names: the last byte ends the last.
        if (font->auxBytes.back() != 0) return RefuseFont(font, name, "glyph names not terminated");
        for (const FontAuxRecord& r : font->auxRecords) {
            // As the final byte is a zero, an offset below the count always reaches a terminator:
            // with 10 bytes, offset 9 is an empty name and offset 10 is refused.
            if (r.nameOffset >= auxByteCount)
                return RefuseFont(font, name, "glyph name offset beyond the names");
        }
    }
    if (!RecordsFit(source, pairCount, kKerningPairBytes))
        return RefuseFont(font, name, "kerning pairs larger than the file");
    font->kerningPairs.resize(pairCount);
    const bool ok = ReadRecords(source, pairCount, kKerningPairBytes, [&](const uint8_t* r, uint64_t i) {
        font->kerningPairs[i].key = LoadU32(r);
        font->kerningPairs[i].adjustment = LoadF32(r + 4);
    });
    if (!ok) return RefuseFont(font, name, "kerning pairs cut short");
    return true;
}

// Every glyph offset of the blocks, the default glyph and every named glyph
// must be a glyph of the font.
bool CheckFontIndices(RscFont* font, std::string_view name) {
    // Needs the blocks, glyphs and name records all in place, so it runs after the last of them is
    // read.
    const uint64_t glyphCount = font->glyphs.size();
    for (const FontBlockRecord& b : font->blocks) {
        for (const int8_t offset : b.glyphOffset) {
            if (offset >= 0 && uint64_t{b.firstGlyph} + static_cast<uint64_t>(offset) >= glyphCount)
                return RefuseFont(font, name, "glyph offset beyond the glyphs");
        }
    }
    // In a font without glyphs no default can be in range, so an empty font is refused here.
    const int32_t fallback = font->DefaultGlyph();
    if (fallback < 0 || static_cast<uint64_t>(fallback) >= glyphCount)
        return RefuseFont(font, name, "default glyph beyond the glyphs");
    // Fewer names than glyphs, or none, pass.
    if (font->auxRecords.size() > glyphCount) return RefuseFont(font, name, "more glyph names than glyphs");
    // Maps a plane number to its place in planes. If two tables carry the same number, the later
    // one wins.
    for (size_t i = 0; i < font->planes.size(); ++i)
        font->planeIndex[font->planes[i].planeNumber] = static_cast<int32_t>(i);
    return true;
}

}  // namespace

bool ReadBitmapFont(RscBitmapFont* font, ByteSource& source, bool gamma, ResourceManager* manager,
                    std::string_view name) {
    font->fontKind = 0;
    // Tested before any byte is read, since the pages can only be made through the manager.
    if (manager == nullptr) return RefuseFont(font, name, "no resource manager for its pages");
    uint8_t h[kFontHeaderBytes];
    if (!source.ReadExact(h, kFontHeaderBytes)) return RefuseFont(font, name, "header cut short");
    if (LoadU32(h) != kBitmapFontMagic) return RefuseFont(font, name, "not a bitmap font");
    const uint32_t version = LoadU32(h + 4);
    if (version != 0x10000 && version != 0x10001) return RefuseFont(font, name, "unknown version");
    const uint32_t planeCount = LoadU32(h + 0x08);
    const uint32_t blockCount = LoadU32(h + 0x0C);
    const uint32_t glyphCount = LoadU32(h + 0x10);
    uint32_t auxByteCount = 0, auxRecordCount = 0, pairCount, pageCount, pixelFormat;
    uint16_t pageWidth, pageHeight, glyphScale, stretch;
    // Version 0x10001 has two more words, at 0x14 and 0x18, for the glyph names. Each later field
    // therefore sits 8 bytes further on than in 0x10000: pairCount is at 0x1C instead of 0x14.
    if (version == 0x10001) {
        auxByteCount = LoadU32(h + 0x14);
        auxRecordCount = LoadU32(h + 0x18);
        pairCount = LoadU32(h + 0x1C);
        pageCount = LoadU32(h + 0x20);
        pixelFormat = LoadU32(h + 0x24);
        pageWidth = LoadU16(h + 0x28);
        pageHeight = LoadU16(h + 0x2A);
        glyphScale = LoadU16(h + 0x2C);
        stretch = LoadU16(h + 0x2E);
    } else {
        pairCount = LoadU32(h + 0x14);
        pageCount = LoadU32(h + 0x18);
        pixelFormat = LoadU32(h + 0x1C);
        pageWidth = LoadU16(h + 0x20);
        pageHeight = LoadU16(h + 0x22);
        glyphScale = LoadU16(h + 0x24);
        stretch = LoadU16(h + 0x26);
    }
    ImageFormat pageFormat;
    int32_t bytesPerPixel;
    switch (pixelFormat) {
        case 0x48888:
            pageFormat = ImageFormat::A8R8G8B8;
            bytesPerPixel = 4;
            break;
        case 0x40888:
            pageFormat = ImageFormat::X8R8G8B8;
            bytesPerPixel = 4;
            break;
        case 0x20555:
            pageFormat = ImageFormat::A1R5G5B5;
            bytesPerPixel = 2;
            break;
        case 0x10008:
            pageFormat = ImageFormat::A8;
            bytesPerPixel = 1;
            break;
        default:
            return RefuseFont(font, name, "unknown page pixel format");
    }
    // All three are divisors in the glyph conversion below. A stretch of 0 is let through, as it
    // is only a factor.
    if (pageWidth == 0 || pageHeight == 0 || glyphScale == 0)
        return RefuseFont(font, name, "page size or glyph scale of 0");

    if (!ReadFontTables(font, source, planeCount, blockCount, name)) return false;

    if (!RecordsFit(source, glyphCount, kBitmapGlyphBytes))
        return RefuseFont(font, name, "glyphs larger than the file");
    font->glyphs.resize(glyphCount);
    font->quads.resize(glyphCount);
    const float w = pageWidth;
    const float hgt = pageHeight;
    const float s = glyphScale;
    // The stretch is a percentage and acts on the horizontal box edges only: at glyphScale 32, a
    // stretch of 100 gives 1/32 and 50 gives 1/64.
    const float x = static_cast<float>(stretch) / (100.0f * s);
    // The record callback has no result to refuse with, so it notes a bad page here and the test
    // follows the loop.
    bool pageOk = true;
    const bool ok = ReadRecords(source, glyphCount, kBitmapGlyphBytes, [&](const uint8_t* r, uint64_t i) {
        FontGlyphMetrics& m = font->glyphs[i];
        m.kerningClass = LoadU16(r + 0x12);
        m.advance = LoadF32(r + 0x14);
        m.verticalAdvance = LoadF32(r + 0x18);
        BitmapGlyphQuad& q = font->quads[i];
        q.page = LoadI16(r);
        // A negative page passes, so a glyph may be without one.
        if (q.page >= 0 && static_cast<uint32_t>(q.page) >= pageCount) pageOk = false;
        // Box edges move outwards by half a unit before scaling, with top taken as the larger
        // value and bottom as the smaller. At scale 32 and stretch 100, left 4 and right 12 become
        // 3.5/32 and 12.5/32.
        q.boxLeft = (static_cast<float>(LoadI16(r + 0x02)) - 0.5f) * x;
        q.boxTop = (static_cast<float>(LoadI16(r + 0x04)) + 0.5f) / s;
        q.boxRight = (static_cast<float>(LoadI16(r + 0x06)) + 0.5f) * x;
        q.boxBottom = (static_cast<float>(LoadI16(r + 0x08)) - 0.5f) / s;
        // The texture edges widen by the same half unit, so the box and its piece of the page grow
        // together. Dividing by the page size gives fractions: on a page 256 wide, 10 and 20
        // become 9.5/256 and 20.5/256.
        q.texLeft = (static_cast<float>(LoadU16(r + 0x0A)) - 0.5f) / w;
        q.texTop = (static_cast<float>(LoadU16(r + 0x0C)) - 0.5f) / hgt;
        q.texRight = (static_cast<float>(LoadU16(r + 0x0E)) + 0.5f) / w;
        q.texBottom = (static_cast<float>(LoadU16(r + 0x10)) + 0.5f) / hgt;
    });
    if (!ok) return RefuseFont(font, name, "glyphs cut short");
    if (!pageOk) return RefuseFont(font, name, "glyph on a page the font lacks");

    if (!ReadFontNamesAndPairs(font, source, auxByteCount, auxRecordCount, pairCount, name)) return false;
    if (!CheckFontIndices(font, name)) return false;

    // Needs 64 bits: a page of 65535 by 65535 at 4 bytes a pixel is well past 2^32.
    const uint64_t pageBytes = uint64_t{pageWidth} * pageHeight * static_cast<uint64_t>(bytesPerPixel);
    if (!RecordsFit(source, pageCount, pageBytes))
        return RefuseFont(font, name, "pages larger than the file");
    // One ImageData serves all pages and only its pixels change from round to round, so an image
    // must not depend on this buffer after CreateFromData returns.
    ImageData page;
    page.width = pageWidth;
    page.height = pageHeight;
    page.bytesPerPixel = bytesPerPixel;
    page.rowPitch = bytesPerPixel * pageWidth;
    page.format = pageFormat;
    page.gamma = gamma ? 1 : 0;
    // A font without pages holds its page size only as a number: the buffer
    // is made only when a page's bytes are there to fill it.
    if (pageCount != 0) page.pixels.resize(static_cast<size_t>(pageBytes));
    font->pages.reserve(pageCount);
    for (uint32_t i = 0; i < pageCount; ++i) {
        if (!source.ReadExact(page.pixels.data(), pageBytes)) return RefuseFont(font, name, "page cut short");
        RscImage* image = manager->CreateFromData(page);
        if (image == nullptr) return RefuseFont(font, name, "page image not made");
        font->pages.push_back(image);
    }
    font->fontKind = 1;
    return true;
}

}  // namespace bm
