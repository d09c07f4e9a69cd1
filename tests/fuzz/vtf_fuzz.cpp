// Vector fonts (.vtf): the reader on the bytes in memory, then every
// character of the code page looked up and measured, and the digits evened
// out as the HUD's fonts are.

#include <string>

#include "hud/core/vector_font.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/vtf_writer.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    VectorFont font;
    if (!ReadVecFont(source, "fuzz.vtf", font)) return;
    std::string all(256, ' ');
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<char>(i);
    static_cast<void>(MeasureVecFontText(font, all, 1.0f));
    for (uint32_t c = 0; c < 256; ++c) {
        static_cast<void>(FindVecFontGlyph(font, kWindows1252ToUnicode[c]));
        static_cast<void>(FindVecFontGlyphInFirstPage(font, kWindows1252ToUnicode[c]));
    }
    static_cast<void>(FindVecFontGlyph(font, 0x10FFFF));
    EvenOutVecFontDigits(font);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    // Small fonts: every truncation and overwrite of a seed is a run.
    test::VtfFont font;
    font.glyphs.push_back(test::MakeBoxGlyph(0.05f, 0.0f, 0.45f, 0.7f, 0.5f, 1.0f));
    test::AddVtfChar(font, '0', test::MakeBoxGlyph(0.05f, 0.0f, 0.45f, 0.7f, 0.5f));
    test::AddVtfChar(font, '1', test::MakeBoxGlyph(0.05f, 0.0f, 0.25f, 0.7f, 0.3f, 1.0f));
    test::AddVtfChar(font, 0x20AC, test::MakeBoxGlyph(0.05f, 0.0f, 0.65f, 0.7f, 0.7f, 1.0f));
    std::vector<std::vector<uint8_t>> seeds = {test::WriteVtf(font)};
    font.version = 0x10000;
    font.pairs = {0x12345678ull};
    seeds.push_back(test::WriteVtf(font));
    font.version = 0x10001;
    font.nameBytes = "Sans";
    font.nameRecords = {3};
    test::AddVtfChar(font, 0x1F600, test::MakeBoxGlyph(0.0f, 0.0f, 0.5f, 0.5f, 0.6f, 1.0f));
    seeds.push_back(test::WriteVtf(font));
    return seeds;
}

}  // namespace bm::fuzz
