// Vector fonts: reading .vtf files with every count, offset and index
// checked, the glyph lookup, the code page and the text width.

#include "hud/core/vector_font.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vtf_writer.h"

namespace bm {
namespace {

// The tests build a font with the writer helpers, sometimes spoil its sections, turn it into bytes
// and parse these from memory through this function; only the game-file test goes through
// LoadVecFont and a real file. The path passed here is just a label, and the damage test expects
// to find it in the log when a font is refused. A font that loads is then checked through the
// glyph lookup, the decoded vertices and the text width, where glyph 0 stands in for characters
// the font lacks.
bool Read(const std::vector<uint8_t>& bytes, VectorFont& font) {
    MemorySource source(bytes);
    return ReadVecFont(source, "stdstuff\\Test.vtf", font);
}

TEST(VectorFont, ReadsTheSectionsOfAWrittenFont) {
    const test::VtfFont written = test::MakeTestVtfFont();
    VectorFont font;
    ASSERT_TRUE(Read(test::WriteVtf(written), font));
    EXPECT_FALSE(font.Empty());
    EXPECT_FLOAT_EQ(font.height, 1.2f);
    EXPECT_FLOAT_EQ(font.ascent, 0.9f);
    EXPECT_FLOAT_EQ(font.descent, 0.3f);
    EXPECT_EQ(font.glyphs.size(), written.glyphs.size());
    // The table gives the page index for each plane, with -1 for a plane that has no page.
    EXPECT_EQ(font.planeTable[0], 0);
    EXPECT_EQ(font.planeTable[1], -1);
    EXPECT_EQ(FindVecFontGlyph(font, 'A'), written.charGlyph.at('A'));
    EXPECT_EQ(FindVecFontGlyph(font, 0x20AC), written.charGlyph.at(0x20AC));
    // Characters the font does not have take the default glyph.
    EXPECT_EQ(FindVecFontGlyph(font, '#'), 0u);
    // The low 16 bits of 0x10041 are those of 'A', so a lookup that dropped the plane would
    // wrongly find the 'A' glyph. 0x3000 lies in plane 0, which does have a page, and still has to
    // end at the default glyph.
    EXPECT_EQ(FindVecFontGlyph(font, 0x10041), 0u);
    EXPECT_EQ(FindVecFontGlyph(font, 0x3000), 0u);
    EXPECT_EQ(FindVecFontGlyphInFirstPage(font, 'A'), written.charGlyph.at('A'));
}

// Coordinates are 16-bit fixed point with zero at 0x8000 and 1024 steps to the unit: 0x8400 is
// 0x400 above zero and gives 1.0, and stored 0 gives -32768 / 1024 = -32. A vertex is inner only
// when c and d are both zero.
TEST(VectorFont, DecodesFringeOffsetsAndMarksInnerVertices) {
    test::VtfFont written;
    test::VtfGlyph g;
    g.advanceX = 0.5f;
    // An inner vertex, a fringe vertex and one whose offset is stored as
    // zero in only one of c and d (still a fringe vertex).
    g.vertices = {{0.0f, 0.0f, 0x8000, 0x8000, 0x8000, 0x8000},
                  {0.25f, 0.5f, test::VtfFixed(-1.0f), test::VtfFixed(0.5f), test::VtfFixed(1.5f),
                   test::VtfFixed(-0.75f)},
                  {0.5f, 0.0f, 0x8000, 0x8000, 0x8000, 0x8400}};
    g.indices = {0, 1, 2};
    // No character is added for this glyph, so the test reads the vertex list directly instead of
    // going through the lookup.
    written.glyphs.push_back(g);
    VectorFont font;
    ASSERT_TRUE(Read(test::WriteVtf(written), font));
    ASSERT_EQ(font.vertices.size(), 3u);
    EXPECT_FALSE(font.vertices[0].fringe);
    EXPECT_EQ(font.vertices[0].c, 0.0f);
    EXPECT_EQ(font.vertices[0].d, 0.0f);
    EXPECT_TRUE(font.vertices[1].fringe);
    EXPECT_FLOAT_EQ(font.vertices[1].x, 0.25f);
    EXPECT_FLOAT_EQ(font.vertices[1].y, 0.5f);
    EXPECT_FLOAT_EQ(font.vertices[1].a, -1.0f);
    EXPECT_FLOAT_EQ(font.vertices[1].b, 0.5f);
    EXPECT_FLOAT_EQ(font.vertices[1].c, 1.5f);
    EXPECT_FLOAT_EQ(font.vertices[1].d, -0.75f);
    // Only d is non-zero here, so testing c alone would take this vertex for an inner one.
    EXPECT_TRUE(font.vertices[2].fringe);
    EXPECT_FLOAT_EQ(font.vertices[2].d, 1.0f);
    // Stored 0 is -32, the lowest value.
    EXPECT_FLOAT_EQ(DecodeVecFontFixed(0), -32.0f);
}

TEST(VectorFont, TheOlderVersionWithoutPairsAndNamesLoads) {
    test::VtfFont written = test::MakeTestVtfFont();
    written.version = 0x10000;
    VectorFont font;
    ASSERT_TRUE(Read(test::WriteVtf(written), font));
    EXPECT_EQ(FindVecFontGlyph(font, 'z'), written.charGlyph.at('z'));
    // With names and pairs in the newer version the sections after them
    // still line up.
    written.version = 0x10001;
    // Seven name bytes make a section of odd length, so any slip in how far the reader advances
    // shifts what it reads next.
    written.nameBytes = "Regular";
    written.nameRecords = {1, 2};
    written.pairs = {0x0041005600000000ull};
    // The same font object is read into again, so the counts checked below have to come from the
    // second file alone.
    ASSERT_TRUE(Read(test::WriteVtf(written), font));
    EXPECT_EQ(font.pairs.size(), 1u);
    EXPECT_EQ(FindVecFontGlyph(font, 'z'), written.charGlyph.at('z'));
    // The advance is compared as well as the glyph number, because a shifted glyph section could
    // keep the right index and still hold wrong values.
    EXPECT_FLOAT_EQ(font.glyphs[FindVecFontGlyph(font, 'z')].advanceX, 0.55f);
}

// A damage done to the sections of a good font, and whether the font must
// still load.
struct Damage {
    const char* what;
    // Changes the sections and header counts before they are turned into bytes, so a count can be
    // made to disagree with the data it describes.
    std::function<void(test::VtfImage&)> apply;
    bool loads;
};

TEST(VectorFont, DamagedSectionsAreRefusedWithTheFileNamed) {
    const test::VtfFont written = test::MakeTestVtfFont();
    const uint32_t a = written.charGlyph.at('A');
    // The damages cover ranges, signed offsets, header counts and the version. Two of them must
    // still load: a page on an unusable plane, and a font with neither pages nor blocks.
    const std::vector<Damage> cases = {
        {"glyph indices past the index section", [&](test::VtfImage& i) { i.glyphs[a].firstIndex = 100000; },
         false},
        {"glyph index count past the section",
         [&](test::VtfImage& i) { i.glyphs[a].indexCount = static_cast<uint32_t>(i.indices.size()) + 3; },
         false},
        {"glyph vertices past the vertex section",
         [&](test::VtfImage& i) { i.glyphs[a].firstVertex = 0xFFFFFFF0u; }, false},
        {"an index past its glyph's vertices",
         [&](test::VtfImage& i) { i.indices[i.glyphs[a].firstIndex] = 8; }, false},
        {"index count of no whole triangles", [&](test::VtfImage& i) { i.glyphs[a].indexCount = 4; }, false},
        {"glyph offset past the glyphs", [](test::VtfImage& i) { i.blocks[0].glyphOffset[65] = 120; }, false},
        {"negative glyph offset before the first glyph",
         [](test::VtfImage& i) { i.blocks[0].glyphOffset[65] = -5; }, false},
        {"block offset past the blocks", [](test::VtfImage& i) { i.pages[0].blockOffset[3] = 7; }, false},
        {"first block past the blocks", [](test::VtfImage& i) { i.pages[0].firstBlock = 0x7FFFFFFF; }, false},
        {"default glyph past the glyphs",
         [](test::VtfImage& i) {
             // The font block is raw bytes, so the glyph number is copied in at its offset of 40.
             const uint32_t bad = 5000;
             std::memcpy(i.fontBlock + 40, &bad, 4);
         },
         false},
        {"a page above plane 16 is ignored", [](test::VtfImage& i) { i.pages[0].plane = 17; }, true},
        {"pages without blocks",
         [](test::VtfImage& i) {
             i.pages.clear();
             i.headerCounts[0] = 0;
         },
         false},
        {"no pages and no blocks loads as an empty font",
         [](test::VtfImage& i) {
             i.pages.clear();
             i.blocks.clear();
         },
         true},
        {"no vertices", [](test::VtfImage& i) { i.headerCounts[6] = 0; }, false},
        {"a count larger than the file", [](test::VtfImage& i) { i.headerCounts[6] = 0x10000000; }, false},
        {"a huge page count", [](test::VtfImage& i) { i.headerCounts[0] = 0xFFFFFFFFll; }, false},
        {"unknown version", [](test::VtfImage& i) { i.version = 0x10002; }, false},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh image and its own log capture, so neither a damage nor a
        // message carries over from the case before.
        test::VtfImage image = test::BuildVtfImage(written);
        c.apply(image);
        test::LogCapture log;
        VectorFont font;
        EXPECT_EQ(Read(test::WriteVtfImage(image), font), c.loads);
        if (!c.loads) {
            // A refusal must leave nothing half read in the font: it reports itself empty and
            // holds no glyphs.
            EXPECT_TRUE(font.Empty());
            EXPECT_TRUE(font.glyphs.empty());
            EXPECT_NE(log.Text().find("stdstuff\\Test.vtf"), std::string::npos) << log.Text();
        }
    }
}

TEST(VectorFont, APageAboveThePlanesLeavesItsCharactersToTheDefaultGlyph) {
    test::VtfImage image = test::BuildVtfImage(test::MakeTestVtfFont());
    // Unicode planes end at 16, so 40 has no place in the plane table. The page is skipped, plane
    // 0 is left without one, and even 'A' ends at glyph 0.
    image.pages[0].plane = 40;
    VectorFont font;
    ASSERT_TRUE(Read(test::WriteVtfImage(image), font));
    EXPECT_EQ(font.planeTable[0], -1);
    EXPECT_EQ(FindVecFontGlyph(font, 'A'), 0u);
}

TEST(VectorFont, EveryTruncationIsRefused) {
    test::VtfFont written = test::MakeTestVtfFont();
    // Pairs, name bytes and name records are filled in so that some of the cuts fall inside these
    // sections too.
    written.pairs = {1, 2};
    written.nameBytes = "Name";
    written.nameRecords = {7};
    const std::vector<uint8_t> bytes = test::WriteVtf(written);
    test::LogCapture log;
    // Runs from the empty file to one byte short of the whole, and stops at the first length that
    // is wrongly accepted.
    for (size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        VectorFont font;
        ASSERT_FALSE(Read(cut, font)) << n;
        ASSERT_TRUE(font.Empty()) << n;
    }
    // The uncut bytes load, which shows that the refusals above came from the cuts and not from
    // the font itself.
    VectorFont font;
    EXPECT_TRUE(Read(bytes, font));
}

TEST(VectorFont, LoadsFromAGameFileAndRefusesAMissingOne) {
    const test::TempDir dir;
    dir.Write("stdstuff/Test.vtf", test::WriteVtf(test::MakeTestVtfFont()));
    // The font path is relative, so the temporary folder has to be the current directory while
    // loading. The file is written with a forward slash and asked for with a backslash.
    const test::ScopedCurrentDir here(dir.path());
    VectorFont font;
    EXPECT_TRUE(LoadVecFont("stdstuff\\Test.vtf", font));
    EXPECT_FALSE(font.Empty());
    // The font still holds the first file at this point, so a failed load has to clear it as well
    // as return false.
    EXPECT_FALSE(LoadVecFont("stdstuff\\Missing.vtf", font));
    EXPECT_TRUE(font.Empty());
}

TEST(VectorFont, TheCodePageMapsTheEuroAndLeavesTheUndefinedBytesOut) {
    // Bytes 0x80 and 0x9F map to code points far from their own values, while 0x41 and 0xE9 map to
    // themselves. 0xFFFF marks a byte with no character.
    EXPECT_EQ(kWindows1252ToUnicode[0x80], 0x20ACu);
    EXPECT_EQ(kWindows1252ToUnicode[0x9F], 0x0178u);
    EXPECT_EQ(kWindows1252ToUnicode[0x41], 0x41u);
    EXPECT_EQ(kWindows1252ToUnicode[0xE9], 0xE9u);
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(kWindows1252ToUnicode[b], 0xFFFFu) << b;
    VectorFont font;
    // Bytes from 0x80 up are negative where char is signed, so the measuring has to index the code
    // page with the unsigned value.
    ASSERT_TRUE(Read(test::WriteVtf(test::MakeTestVtfFont()), font));
    // Byte 0x80 is measured with the euro glyph, 0x81 with the default one.
    EXPECT_FLOAT_EQ(MeasureVecFontText(font, "\x80", 10.0f), 7.0f);
    // 0x81 maps to 0xFFFF, which this font lacks, so the default advance counts: 0.5 x 10 = 5.
    EXPECT_FLOAT_EQ(MeasureVecFontText(font, "\x81", 10.0f), 5.0f);
}

TEST(VectorFont, MeasuresTheSumOfTheAdvancesNeverBelowZero) {
    VectorFont font;
    EXPECT_EQ(MeasureVecFontText(font, "12", 10.0f), 0.0f);  // empty font
    test::VtfFont written = test::MakeTestVtfFont();
    // An advance of -2 moves the pen backwards, which is how the sum can fall below zero.
    test::VtfGlyph back = test::MakeBoxGlyph(0.0f, 0.0f, 0.1f, 0.1f, -2.0f);
    test::AddVtfChar(written, '<', back);
    ASSERT_TRUE(Read(test::WriteVtf(written), font));
    EXPECT_EQ(MeasureVecFontText(font, "", 10.0f), 0.0f);
    // The advances are 0.55 for 'A', 0.25 for the space and 0.3 for '1', each times the size of
    // 10, which makes 11.
    EXPECT_FLOAT_EQ(MeasureVecFontText(font, "A 1", 10.0f), 5.5f + 2.5f + 3.0f);
    // A line feed is measured like any other character (the default glyph).
    EXPECT_FLOAT_EQ(MeasureVecFontText(font, "A\nA", 10.0f), 5.5f + 5.0f + 5.5f);
    // The sum is -20 + 5.5 = -14.5 and is returned as 0.
    EXPECT_EQ(MeasureVecFontText(font, "<A", 10.0f), 0.0f);
}

TEST(VectorFont, EvenedOutDigitsMakeEveryTimeEquallyWide) {
    VectorFont font;
    ASSERT_TRUE(Read(test::WriteVtf(test::MakeTestVtfFont()), font));
    // Both texts have three digits and one colon, so any difference in width comes from the
    // digits. Without this check the equality below could hold for a font whose digits were even
    // from the start.
    EXPECT_LT(MeasureVecFontText(font, "1:05", 20.0f), MeasureVecFontText(font, "8:88", 20.0f));
    const uint32_t one = FindVecFontGlyph(font, '1');
    // Has to be read before the digits are evened out, since that moves the vertices in place.
    const float before = font.vertices[font.glyphs[one].firstVertex].x;
    EvenOutVecFontDigits(font);
    EXPECT_FLOAT_EQ(MeasureVecFontText(font, "1:05", 20.0f), MeasureVecFontText(font, "8:88", 20.0f));
    // The narrow "1" moved right by half of what it gained.
    EXPECT_FLOAT_EQ(font.vertices[font.glyphs[one].firstVertex].x, before + 0.1f);
    // The advance of '1' grows from 0.3 to 0.5, and half of the 0.2 gained is the 0.1 shift
    // checked above, which keeps the digit centred in its wider cell.
    EXPECT_FLOAT_EQ(font.glyphs[one].advanceX, 0.5f);
}

}  // namespace
}  // namespace bm
