// Vector fonts (".vtf") as front-end resources: the HUD's reader of the
// format reads and checks the file, and its tables become the font record
// that the text layout and the painter share with bitmap fonts.

#include <cstring>

#include "frontend/ui/resources.h"
#include "hud/core/vector_font.h"

namespace bm {

bool ReadVectorFont(RscVectorFont* font, ByteSource& source, std::string_view name) {
    font->fontKind = 0;
    VectorFont read;
    if (!ReadVecFont(source, name, read)) return false;
    std::memcpy(font->metrics, read.fontBlock, kFontMetricsBytes);
    font->planes.resize(read.pages.size());
    for (size_t i = 0; i < read.pages.size(); ++i) {
        font->planes[i].planeNumber = read.pages[i].plane;
        font->planes[i].firstBlock = read.pages[i].firstBlock;
        std::memcpy(font->planes[i].blockOffset, read.pages[i].blockOffset, sizeof read.pages[i].blockOffset);
    }
    std::memcpy(font->planeIndex, read.planeTable, sizeof font->planeIndex);
    font->blocks.resize(read.blocks.size());
    for (size_t i = 0; i < read.blocks.size(); ++i) {
        font->blocks[i].firstGlyph = read.blocks[i].firstGlyph;
        std::memcpy(font->blocks[i].glyphOffset, read.blocks[i].glyphOffset,
                    sizeof read.blocks[i].glyphOffset);
    }
    font->glyphs.resize(read.glyphs.size());
    font->geometry.resize(read.glyphs.size());
    for (size_t i = 0; i < read.glyphs.size(); ++i) {
        const VecFontGlyph& g = read.glyphs[i];
        font->glyphs[i] = {g.advanceX, g.advanceY, g.spare};
        font->geometry[i] = {g.firstIndex, g.indexCount, g.firstVertex, g.vertexCount};
    }
    // A pair as stored: the key in the low word, the adjustment in the high.
    font->kerningPairs.resize(read.pairs.size());
    for (size_t i = 0; i < read.pairs.size(); ++i) {
        const uint64_t pair = read.pairs[i];
        font->kerningPairs[i].key = static_cast<uint32_t>(pair);
        const auto bits = static_cast<uint32_t>(pair >> 32);
        std::memcpy(&font->kerningPairs[i].adjustment, &bits, 4);
    }
    font->vertices.resize(read.vertices.size());
    for (size_t i = 0; i < read.vertices.size(); ++i) {
        const VecFontVertex& v = read.vertices[i];
        font->vertices[i] = {v.x, v.y, v.a, v.b, v.c, v.d, static_cast<uint8_t>(v.fringe ? 1 : 0)};
    }
    font->indices = std::move(read.indices);
    font->fontKind = 2;
    return true;
}

}  // namespace bm
